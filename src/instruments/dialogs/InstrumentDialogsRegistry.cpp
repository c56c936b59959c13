#include "InstrumentDialogsRegistry.h"

#include "IIMeasurementType1Dlg.h"
#include "InstrumentRegistry.h"
#include "PasswordDlg.h"
#include "resource.h"

namespace {

std::unique_ptr<IInstrumentDialog> MakeType1Dialog(CInstrumentInterfaceObject* pDriver, CWnd* pParent) {
  auto dlg = std::make_unique<CIIMeasurementType1Dlg>(IDD_MEASUREMENT_TYPE1, pParent);
  dlg->m_pDriver = pDriver;
  dlg->m_pInstrument = pDriver;
  return dlg;
}

INT_PTR AskCalibrationPassword(CWnd* pParent, const CString& strPrompt, BOOL bNewOnly, CString& strTyped, CString& strNew,
                               CString& strConfirmation, BOOL& bNewEntered) {
  CPasswordDlg dlg(pParent, CPasswordDlg::PURPOSE_LOCK);
  dlg.m_strPrompt = strPrompt;
  dlg.m_bNewPasswordOnly = bNewOnly;
  dlg.m_bShowChangeButton = !bNewOnly;
  const INT_PTR result = dlg.DoModal();
  strTyped = dlg.m_strPassword;
  strNew = dlg.m_strNewPassword;
  strConfirmation = dlg.m_strConfirmation;
  bNewEntered = dlg.m_bNewPasswordEntered;
  return result;
}

}  // namespace

void RegisterInstruments() {
  RegisterInstrumentDrivers();
  SetType1DialogFactory(&MakeType1Dialog);
  ProfilerServices().pfnAskPassword = &AskCalibrationPassword;
}
