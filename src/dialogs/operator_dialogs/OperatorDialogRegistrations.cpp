// The operator dialogs of the program, one registration each.
#include "BinaryThresholdDlg.h"
#include "C2DFrequenciesEditionDlg.h"
#include "C2DThresholdDlg.h"
#include "C2DZoomDlg.h"
#include "CZoomDlg.h"
#include "DiscOperators.h"
#include "LevellingDlg.h"
#include "LevellingOperator.h"
#include "LineCorrectionDlg.h"
#include "LineCorrectionOperator.h"
#include "OperatorDialogRunners.h"
#include "FourierTransformModulousDlg.h"
#include "FrequenciesEditionDlg.h"
#include "FrequenciesEditionOperator.h"
#include "ProfileLevellingDlg.h"
#include "RotationDlg.h"
#include "RotationOperator.h"
#include "ThresholdDlg.h"
#include "ThresholdingOperator.h"
#include "SpectrumOperator.h"
#include "ZoomOperator.h"
#include "ValueDialogs.h"

namespace {

// The angle of a surface converted into a disc, and the other single numbers operators ask.
INT_PTR RunGetValueDialog(CGetValueDialogRecord& record, int /*nMacroMode*/, CWnd* pParent) {
  CGetValueDialog dlg(pParent);
  dlg.m_strPrompt = record.m_strPrompt;
  dlg.m_strUnit = record.m_strUnit;
  dlg.m_dValue = record.m_dValue;
  dlg.m_dMin = record.m_dMin;
  dlg.m_dMax = record.m_dMax;
  const INT_PTR nResult = dlg.DoModal();
  if (nResult == IDOK) record.m_dValue = dlg.m_dValue;
  return nResult;
}

}  // namespace

void RegisterOperatorDialogs() {
  RegisterOperatorDialog<CGetValueDialogRecord>(u"CGetValueDialog", &RunGetValueDialog);
  RegisterOperatorDialog<CLevellingDlg, CLevellingDialogRecord>(u"CLevellingDlg");
  RegisterOperatorDialog<C2DLevellingDlg, CLevellingDialogRecord>(u"C2DLevellingDlg");
  RegisterOperatorDialog<CLineCorrectionDlg, CLineCorrectionDialogRecord>(u"CLineCorrectionDlg");
  RegisterOperatorDialog<CBinaryThresholdDlg, CBinaryThresholdDialogRecord>(u"CBinaryThresholdDlg");
  RegisterOperatorDialog<C2DZoomDlg, CZoomDialogRecord>(u"C2DZoomDlg");
  RegisterOperatorDialog<CZoomDlg, CZoomDialogRecord>(u"CZoomDlg");
  RegisterOperatorDialog<CThresholdDlg, CThresholdDialogRecord>(u"CThresholdDlg");
  RegisterOperatorDialog<C2DThresholdDlg, CThresholdDialogRecord>(u"C2DThresholdDlg");
  RegisterOperatorDialog<CFourierTransformModulousDlg, CSpectrumDialogRecord>(u"CFourierTransformModulousDlg");
  RegisterOperatorDialog<CRotationDlg, CRotationDialogRecord>(u"CRotationDlg");
  RegisterOperatorDialog<CFrequenciesEditionDlg, CFrequenciesEditionDialogRecord>(u"CFrequenciesEditionDlg");
  RegisterOperatorDialog<C2DFrequenciesEditionDlg, CFrequenciesEditionDialogRecord>(u"C2DFrequenciesEditionDlg");
}
