/*
 * Sets up the KV-6 measurement dialogs and passes the chosen traverse length to the driver as an
 * index into its list. The run, its timers and the validation come from the base class. The
 * simplified dialog's overrides first call the full dialog's, then add the operators, logos and
 * cut-offs.
 */
#include "IIMeasurementKorvaneKV6Dlg.h"

#include "Exceptions.h"
#include "Utilities.h"
#include "resource.h"

// ---- the full dialog ----

CIIMeasurementKorvaneKV6Dlg::CIIMeasurementKorvaneKV6Dlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneDlg(nIDTemplate, pParent) {}

CIIMeasurementKorvaneKV6Dlg::~CIIMeasurementKorvaneKV6Dlg() = default;

BOOL CIIMeasurementKorvaneKV6Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver || !m_ProfileView.m_hWnd || !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this)) {
    EndDialog(3);
    return TRUE;
  }
  // A calibration run leaves the factor off.
  m_pDriver->m_bApplyCalibration = TRUE;
  try {
    m_pDriver->DetectIso12085(FALSE);
    SetUpStartButton();
    FillNorms();
    SelectDriverNorm();
    SetStatus(CString());
    EnableControls(TRUE);
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV6Dlg::OnLengthChanged() {
  // The driver holds the chosen length: the list offers no other.
  const int at = Combo(IDC_KV7_LENGTH)->GetCurSel();
  if (at >= 0 && m_pDriver) m_pDriver->SetLengthIndex(at);
}

// ---- the simplified dialog ----

CIIMeasurementKorvaneKV6BasicDlg::CIIMeasurementKorvaneKV6BasicDlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneKV6Dlg(nIDTemplate, pParent) {}

BOOL CIIMeasurementKorvaneKV6BasicDlg::OnInitDialog() {
  CIIMeasurementKorvaneKV6Dlg::OnInitDialog();
  // The full dialog returns TRUE even after it has failed, so the driver pointer and the Start
  // button's window show whether its set-up got far enough to go on.
  if (!m_pDriver || !m_StartButton.m_hWnd) return TRUE;
  try {
    InitSimplifiedLists();
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV6BasicDlg::EnableControls(BOOL bEnable) {
  CIIMeasurementKorvaneKV6Dlg::EnableControls(bEnable);
  EnableSimplifiedControls(bEnable);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnLengthChanged() {
  CIIMeasurementKorvaneKV6Dlg::OnLengthChanged();
  // The cut-offs depend on the length, so they follow the driver's update.
  UpdateCutoffs();
}
