/*
 * Connects the instrument drivers to their dialogs through function pointers, which
 * RegisterInstruments installs. The Make functions return a dialog that has not been opened and
 * belongs to the caller; the Run functions build one, run it modally and return its result. Where
 * instruments share a dialog template, the instrument id or the simplified flag picks the class.
 * The driver is handed over before the dialog opens, by constructor or by member.
 */
#include "InstrumentDialogsRegistry.h"

#include "IICalibrationKorvaneKV6Dlg.h"
#include "IICalibrationKorvaneKV7Dlg.h"
#include "IIDownloadKorvaneKV7.h"
#include "IIGalvorG2400.h"
#include "IIGalvorG2400Dlg.h"
#include "IIMeasurementKorvaneKV6Dlg.h"
#include "IIMeasurementKorvaneKV7Dlg.h"
#include "IICalibrationQuantrel3000Dlg.h"
#include "IIMeasurementQuantrel3000Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "IIPerthometerS4PDlg.h"
#include "IIMeasurementZolyStepDlg.h"
#include "IICalibrationGaugeDlgs.h"
#include "IIProfilersCalibrationDlg.h"
#include "IIMeasurementZolyVelk6Dlg.h"
#include "InstrumentRegistry.h"
#include "NumbersPrefs.h"
#include "PasswordDlg.h"
#include "resource.h"

namespace {

// The driver is stored twice, once for each member the dialog reads it through; both have to be
// set before it is run.
std::unique_ptr<IInstrumentDialog> MakeType1Dialog(CInstrumentInterfaceObject* pDriver, CWnd* pParent) {
  auto dlg = std::make_unique<CIIMeasurementType1Dlg>(IDD_MEASUREMENT_TYPE1, pParent);
  dlg->m_pDriver = pDriver;
  dlg->m_pInstrument = pDriver;
  return dlg;
}

std::unique_ptr<IInstrumentDialog> MakeType3Dialog(CInstrumentInterfaceObject* pDriver, CWnd* pParent) {
  // A driver of another type yields no dialog at all, so the caller has to allow for a null
  // result.
  auto* type3 = dynamic_cast<CInstrumentInterfaceObjectType3*>(pDriver);
  if (!type3) return nullptr;
  std::unique_ptr<CIIMeasurementType3Dlg> dlg;
  // Instrument 20 gets a class of its own on the same template as the others, so both classes have
  // to suit the controls of that template.
  if (pDriver->GetInstrumentId() == 20)
    dlg = std::make_unique<CIIPerthometerS4PDlg>(IDD_MEASUREMENT_TYPE3, pParent);
  else
    dlg = std::make_unique<CIIMeasurementType3Dlg>(IDD_MEASUREMENT_TYPE3, pParent);
  dlg->m_pDriver = pDriver;
  dlg->m_pType3Driver = type3;
  dlg->m_pInstrument = pDriver;
  return dlg;
}

std::unique_ptr<IInstrumentDialog> MakeType4Dialog(CInstrumentInterfaceObject* pDriver, CWnd* pParent) {
  // Checked before anything is built: the dialog needs the concrete driver type, and a different
  // one gives a null result.
  auto* galvor = dynamic_cast<CIIGalvorG2400*>(pDriver);
  if (!galvor) return nullptr;
  auto dlg = std::make_unique<CIIGalvorG2400Dlg>(IDD_MEASUREMENT_TYPE4, pParent, IsMetricSystem());
  dlg->m_pDriver = galvor;
  dlg->m_pGalvor = galvor;
  dlg->m_pInstrument = galvor;
  return dlg;
}

INT_PTR RunKorvaneKV7Dialog(CIIKorvaneKV7* pDriver, CWnd* pParent, TKorvaneKV7DialogData& data) {
  std::unique_ptr<CIIMeasurementKorvaneKV7Dlg> dlg;
  // Class and template go together: each variant expects the controls of its own template, so
  // change them as a pair.
  if (data.bSimplified)
    dlg = std::make_unique<CIIMeasurementKorvaneKV7BasicDlg>(IDD_MEASUREMENT_KV7_BASIC, pParent);
  else
    dlg = std::make_unique<CIIMeasurementKorvaneKV7Dlg>(IDD_MEASUREMENT_KV7, pParent);
  dlg->m_pDriver = pDriver;
  // The data belongs to the caller and is passed by reference, so whatever the dialog writes there
  // outlives the dialog, which is destroyed on return.
  return dlg->RunWithData(data);
}

INT_PTR RunType2Measurement(CInstrumentInterfaceObjectType2* pDriver, CWnd* pParent) {
  std::unique_ptr<CIIMeasurementType2Dlg> dlg;
  // The id alone selects the class, 14 and 17 having their own; the driver is not cast, so a wrong
  // id would go unnoticed here.
  if (pDriver->GetInstrumentId() == 14)
    dlg = std::make_unique<CIIMeasurementZolyVelk6Dlg>(IDD_MEASUREMENT_TYPE2, pParent, IsMetricSystem());
  else if (pDriver->GetInstrumentId() == 17)
    dlg = std::make_unique<CIIMeasurementZolyStepDlg>(IDD_MEASUREMENT_TYPE2, pParent, IsMetricSystem());
  else  // nothing of the generic dialog returns the gauge: "Automatic reverse" is not offered
    dlg = std::make_unique<CIIMeasurementType2Dlg>(IDD_MEASUREMENT_TYPE2, pParent, IsMetricSystem(), FALSE);
  dlg->m_pDriver = pDriver;
  // Set before DoModal, which returns only once the dialog has closed. The driver gets a bare
  // pointer; the dialog stays owned by the local unique_ptr and ends with this function.
  pDriver->m_pDialog = dlg.get();
  return dlg->DoModal();
}

INT_PTR RunType2Calibration(CInstrumentInterfaceObjectType2* pDriver, CWnd* pParent) {
  std::unique_ptr<CIIProfilersCalibrationDlg> dlg;
  // The same ids as in RunType2Measurement: an instrument that gets its own dialogs is added in
  // both places.
  if (pDriver->GetInstrumentId() == 14)
    dlg = std::make_unique<CIICalibrationZolyVelk6Dlg>(IDD_PROFILERS_CALIBRATION, pParent);
  else if (pDriver->GetInstrumentId() == 17)
    dlg = std::make_unique<CIICalibrationZolyStepDlg>(IDD_PROFILERS_CALIBRATION, pParent);
  else
    dlg = std::make_unique<CIIProfilersCalibrationDlg>(IDD_PROFILERS_CALIBRATION, pParent);
  dlg->m_pDriver = pDriver;
  pDriver->m_pDialog = dlg.get();
  return dlg->DoModal();
}

INT_PTR RunKorvaneKV7Download(CIIKorvaneKV7* pDriver, CWnd* pParent, CKXDocument* pDocument) {
  // The dialog lives on the stack for the length of the run, so nothing may keep a pointer to it
  // afterwards.
  CIIDownloadKorvaneKV7 dlg(pDriver, pDocument, pParent);
  return dlg.DoModal();
}

INT_PTR RunKorvaneKV7Calibration(CIIKorvaneKV7* pDriver, CWnd* pParent) {
  CIICalibrationKorvaneKV7Dlg dlg(IsMetricSystem(), pDriver, pParent);
  return dlg.DoModal();
}

INT_PTR RunKorvaneKV6Dialog(CIIKorvaneKV6* pDriver, CWnd* pParent, TKorvaneKV6DialogData& data) {
  std::unique_ptr<CIIMeasurementKorvaneKV6Dlg> dlg;
  // Chosen as for the KV7: the flag switches class and template together.
  if (data.bSimplified)
    dlg = std::make_unique<CIIMeasurementKorvaneKV6BasicDlg>(IDD_MEASUREMENT_KV6_BASIC, pParent);
  else
    dlg = std::make_unique<CIIMeasurementKorvaneKV6Dlg>(IDD_MEASUREMENT_KV6, pParent);
  dlg->m_pDriver = pDriver;
  return dlg->RunWithData(data);
}

INT_PTR RunKorvaneKV6Calibration(CIIKorvaneKV6* pDriver, CWnd* pParent) {
  CIICalibrationKorvaneKV6Dlg dlg(IsMetricSystem(), pDriver, pParent);
  return dlg.DoModal();
}

INT_PTR RunQuantrel3000Measurement(CIIQuantrel3000* pDriver, CWnd* pParent) {
  CIIMeasurementQuantrel3000Dlg dlg(pDriver, pParent);
  return dlg.DoModal();
}

INT_PTR RunQuantrel3000Calibration(CIIQuantrel3000* pDriver, CWnd* pParent) {
  CIICalibrationQuantrel3000Dlg dlg(pDriver, pParent);
  return dlg.DoModal();
}

// Runs the password dialog for the calibration and copies its fields out before it is destroyed.
// The copies are made whatever button closed it, so the caller has to look at the returned result
// before using them.
INT_PTR AskCalibrationPassword(CWnd* pParent, const CString& strPrompt, BOOL bNewOnly, CString& strTyped, CString& strNew,
                               CString& strConfirmation, BOOL& bNewEntered) {
  CPasswordDlg dlg(pParent, CPasswordDlg::PURPOSE_CALIBRATION);
  dlg.m_strPrompt = strPrompt;
  dlg.m_bNewPasswordOnly = bNewOnly;
  // The change button is offered only when an existing password is asked for; in the other mode a
  // new one is being entered anyway.
  dlg.m_bShowChangeButton = !bNewOnly;
  const INT_PTR result = dlg.DoModal();
  strTyped = dlg.m_strPassword;
  strNew = dlg.m_strNewPassword;
  strConfirmation = dlg.m_strConfirmation;
  bNewEntered = dlg.m_bNewPasswordEntered;
  return result;
}

}  // namespace

// Has to run before a driver opens a dialog, since the drivers reach the functions above only
// through the pointers installed here. The dialog tests call it before every test, so repeated
// calls must stay harmless.
void RegisterInstruments() {
  RegisterInstrumentDrivers();
  SetType1DialogFactory(&MakeType1Dialog);
  SetType3DialogFactory(&MakeType3Dialog);
  SetType4DialogFactory(&MakeType4Dialog);
  SetKorvaneKV7DialogRunner(&RunKorvaneKV7Dialog);
  SetType2MeasurementRunner(&RunType2Measurement);
  SetType2CalibrationRunner(&RunType2Calibration);
  SetKorvaneKV7DownloadRunner(&RunKorvaneKV7Download);
  SetKorvaneKV7CalibrationRunner(&RunKorvaneKV7Calibration);
  SetKorvaneKV6DialogRunners(&RunKorvaneKV6Dialog, &RunKorvaneKV6Calibration);
  SetQuantrel3000DialogRunners(&RunQuantrel3000Measurement, &RunQuantrel3000Calibration);
  // The password prompt goes into the profilers' table of services, not through a setter like the
  // others.
  ProfilerServices().pfnAskPassword = &AskCalibrationPassword;
}
