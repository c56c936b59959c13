/*
 * Lets the user pick one magnification or speed and shows its calibration status, date and lamp.
 * OnInitDialog fills the list from the calibration dialog's driver and selects that dialog's
 * current value. RefreshStatus then reads the record stored for the selection, at the start and
 * after each change in the list.
 */
#include "IIAmplificationOrSpeedDlg.h"

#include "Array.h"
#include "Controls.h"
#include "IICommonType2Dlg.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIAmplificationOrSpeedDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_AOS_COMBO, &CIIAmplificationOrSpeedDlg::OnSelChange)
END_MESSAGE_MAP()

CIIAmplificationOrSpeedDlg::CIIAmplificationOrSpeedDlg(CIICommonType2Dlg* pCalibrationDialog, int nMode)
    : CBaseDialog(IDD_AMPLIFICATION_OR_SPEED, pCalibrationDialog), m_nMode(nMode), m_pCalibrationDialog(pCalibrationDialog) {}

void CIIAmplificationOrSpeedDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_CBString(pDX, IDC_AOS_COMBO, m_strSelection);
  DDX_Text(pDX, IDC_AOS_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_AOS_DATE, m_strDate);
}

BOOL CIIAmplificationOrSpeedDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pCalibrationDialog || !m_pCalibrationDialog->m_pDriver ||
      (m_nMode != MODE_MAGNIFICATION && m_nMode != MODE_SPEED)) {
    // Without a driver or a valid mode there is nothing to list, and RefreshStatus would use the
    // null dialog pointer.
    EndDialog(3);
    return TRUE;
  }
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AOS_COMBO));
  CStringArray names;
  const CString title = LoadStringById(m_nMode == MODE_MAGNIFICATION ? IDS_MAGNIFICATION_TITLE : IDS_SPEED_TITLE);
  if (m_nMode == MODE_MAGNIFICATION) {
    m_pCalibrationDialog->m_pDriver->GetMagnifications(names);
    m_strSelection = m_pCalibrationDialog->m_strAmplification;
  } else {
    m_pCalibrationDialog->m_pDriver->GetSpeeds(names);
    m_strSelection = m_pCalibrationDialog->m_strSpeed;
  }
  combo->ResetContent();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) combo->AddString(names[i]);
  // A name missing from the list gives -1, which clears the selection; RefreshStatus then keeps
  // m_strSelection and looks up that name.
  combo->SetCurSel(combo->FindStringExact(-1, m_strSelection));
  SetDlgItemText(IDC_AOS_LABEL, title + u":");
  SetWindowText(title);
  if (CWnd* place = GetDlgItem(IDC_AOS_LAMP)) {
    CRect rc;
    place->GetWindowRect(&rc);
    // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's
    // client coordinates.
    ScreenToClient(&rc);
    place->ShowWindow(SW_HIDE);
    m_Lamp.Create(this, IDC_AOS_LAMP, rc);
  }
  RefreshStatus();
  return TRUE;
}

// Needs a non-null calibration dialog, which OnInitDialog checks before the first call.
void CIIAmplificationOrSpeedDlg::RefreshStatus() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_AOS_COMBO));
  const int at = combo ? combo->GetCurSel() : -1;
  if (at >= 0) combo->GetLBText(at, m_strSelection);
  const CString key = m_nMode == MODE_MAGNIFICATION ? m_pCalibrationDialog->GetAmplificationKey(m_strSelection)
                                                    : m_pCalibrationDialog->GetSpeedKey(m_strSelection);
  const TCalibrationRecord record = CIICommonType2Dlg::ReadCalibrationRecord(key);
  m_strDate = record.strDate;
  // The record's status goes to the lamp unchanged, so its values must match the lamp's states: 2
  // calibrated, 3 default, and others show red. The texts below follow the same numbers.
  if (m_Lamp.m_hWnd) m_Lamp.SetState(record.nStatus, TRUE);
  m_strStatus = LoadStringById(record.nStatus == 2   ? IDS_CALIBRATION_DONE
                               : record.nStatus == 3 ? IDS_CALIBRATION_BY_DEFAULT
                                                     : IDS_CALIBRATION_NONE);
  SetDlgItemText(IDC_AOS_STATUS, m_strStatus);
  SetDlgItemText(IDC_AOS_DATE, m_strDate);
}

void CIIAmplificationOrSpeedDlg::OnSelChange() { RefreshStatus(); }
