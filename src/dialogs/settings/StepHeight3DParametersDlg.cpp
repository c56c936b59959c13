/*
 * Extends the displayed-values dialog with a levelling check box. DoDataExchange runs the base
 * exchange first, then moves m_bLevel to the box when loading and back from it when saving.
 */
#include "StepHeight3DParametersDlg.h"

#include "resource.h"

IMPLEMENT_DYNAMIC(C3DStepHeightParametersDlg, CSelectParamStyleDlg)

C3DStepHeightParametersDlg::C3DStepHeightParametersDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent)
    : CSelectParamStyleDlg(IDD_3D_STEP_HEIGHT_PARAMETERS, values, pParent) {}

void C3DStepHeightParametersDlg::DoDataExchange(CDataExchange* pDX) {
  CSelectParamStyleDlg::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PSTYLE_LEVEL, m_bLevel);
}

BOOL C3DStepHeightParametersDlg::OnInitDialog() {
  CSelectParamStyleDlg::OnInitDialog();
  AddHintTextColor(IDC_SH3D_NOTE);
  return TRUE;
}
