/*
 * Runs a profile measurement on a serial instrument from window timers, so the dialog stays
 * responsive while the driver collects bytes. Starting a run or waiting for one arms IDT_GET_DATA,
 * whose ticks poll the driver until FetchData reports the transfer complete. Completion, time-out
 * and a second button press all meet in EndAcquisition, which stops the polling, takes over the
 * profile and chooses the status text. m_bMeasuring marks a run in progress and decides whether a
 * press starts or stops.
 */
#include "IIMeasurementType1Dlg.h"

#include <algorithm>

#include "InstrumentInterfaceObjectType1.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "resource.h"

namespace {
constexpr int kPortCount = 4;
constexpr UINT kAbortStatusMs = 3000;
constexpr UINT kTimeoutStatusMs = 5000;
}  // namespace

BEGIN_MESSAGE_MAP(CIIMeasurementType1Dlg, CIICommonMeasurementDialog)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementType1Dlg::OnBtnStartMeasurement)
ON_BN_CLICKED(IDC_MEAS_WAIT, &CIIMeasurementType1Dlg::OnWaitForProfile)
ON_CBN_SELCHANGE(IDC_MEAS_PORT, &CIIMeasurementType1Dlg::OnPortChanged)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIIMeasurementType1Dlg::CIIMeasurementType1Dlg(UINT nIDTemplate, CWnd* pParent) : CIICommonMeasurementDialog(nIDTemplate, pParent) {}

void CIIMeasurementType1Dlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonMeasurementDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_MEAS_PORT, m_nPortIndex);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_MEAS_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
}

BOOL CIIMeasurementType1Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  // The list is filled before UpdateData(FALSE) below, because a selection by index needs its
  // entry to exist.
  for (int i = 1; i <= kPortCount; ++i) {
    CString text;
    text.Format(u"COM %d", i);
    SendDlgItemMessage(IDC_MEAS_PORT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
  }
  CIICommonMeasurementDialog::OnInitDialog();
  // Code 3 ends the dialog before the lines below use the driver without a check.
  if (!m_pDriver) {
    EndDialog(3);
    return TRUE;
  }
  // The stored value is the zero-based list index, so 0, the default, selects "COM 1". The driver
  // gets it at once, since a run may start without the user touching the list.
  m_nPortIndex = static_cast<int>(ShellGetProfileInt(u"Profilers\\" + m_pDriver->GetName(), u"ComPort", 0));
  m_pDriver->SetComPort(m_nPortIndex);
  UpdateData(FALSE);
  EnableControls(TRUE);
  return TRUE;
}

// FALSE means a run is on: the start button becomes the stop button and so is not greyed with the
// others. OK also needs a profile, so m_pProfile must be settled before the call.
void CIIMeasurementType1Dlg::EnableControls(BOOL bEnable) {
  if (CWnd* start = GetDlgItem(IDC_MEAS_START)) {
    start->SetWindowText(LoadStringById(bEnable ? IDS_MEASURE_START_PROFILE : IDS_MEASURE_BUTTON_STOP));
    start->EnableWindow(m_pDriver && m_pDriver->CanStartMeasurement());
  }
  for (UINT id : {static_cast<UINT>(IDC_MEAS_WAIT), static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDC_MEAS_PORT),
                  static_cast<UINT>(IDC_MEAS_CHANGE_POST), static_cast<UINT>(IDC_MEAS_CHANGE_IDENTITY)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
}

// Both the member and the control are written, so that a later UpdateData(FALSE) does not bring
// back an older text. An ID of 0 clears the line.
void CIIMeasurementType1Dlg::ShowStatus(UINT nID) {
  m_strStatus = nID ? LoadStringById(nID) : CString();
  SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
}

void CIIMeasurementType1Dlg::OnPortChanged() {
  UpdateData(TRUE);
  if (m_pDriver) m_pDriver->SetComPort(m_nPortIndex);
}

void CIIMeasurementType1Dlg::OnBtnStartMeasurement() {
  // Reads the typed comment first; the UpdateData(FALSE) further down would otherwise write the
  // old one over it.
  UpdateData(TRUE);
  if (m_bMeasuring) {
    EndAcquisition(IDT_USER_ABORT);
    SpyLogWrite(CString(u"INFOS: CIIMeasurementType1Dlg::OnBtnStartMeasurement(), trying to abort a measurement"));
    return;
  }
  EnableControls(FALSE);
  SetProfile(nullptr);
  DisplayMeasuredProfile();
  m_strStatus = LoadStringById(IDS_MEASURE_STARTING);
  UpdateData(FALSE);
  m_bMeasuring = TRUE;
  if (m_pDriver) m_pDriver->StartMeasurement();
  // A failed timer is only logged: without ticks nothing is fetched, and the run lasts until the
  // time-out or a button press.
  if (!SetTimer(IDT_GET_DATA, static_cast<UINT>(m_nStepPeriod)))
    SpyLogWrite(CString(u"ERROR: unable to start timer IDT_GET_DATA"));
  // A time-out of 0 means no limit.
  if (m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_nDataTimeout));
  SpyLogWrite(CString(u"INFOS: CIIMeasurementType1Dlg::OnBtnStartMeasurement(), trying to start a measurement"));
}

void CIIMeasurementType1Dlg::OnWaitForProfile() {
  UpdateData(TRUE);
  if (m_bMeasuring) {
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  SetProfile(nullptr);
  DisplayMeasuredProfile();
  // Unlike a commanded start, no IDT_DATA_TIMEOUT is armed, so the wait goes on until a profile
  // arrives or the user presses a button again.
  if (!SetTimer(IDT_GET_DATA, static_cast<UINT>(m_nStepPeriod)))
    SpyLogWrite(CString(u"ERROR: unable to start timer IDT_GET_DATA"));
  m_bMeasuring = TRUE;
  if (m_pDriver) m_pDriver->WaitForMeasure();
}

void CIIMeasurementType1Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GET_DATA:
      if (!m_bMeasuring || !m_pDriver || !m_pDriver->IsDataAvailable()) return;
      if (!m_pDriver->HasReceivedData()) ShowStatus(IDS_MEASURE_RECEIVING);
      // FALSE means the transfer is not finished yet, and the next tick goes on with it.
      if (m_pDriver->FetchData()) {
        ShowStatus(IDS_MEASURE_FORMATTING);
        // Paints the status now, because the Sleep that follows holds up this thread's messages.
        UpdateWindow();
        Sleep(static_cast<DWORD>(m_nSettleMs));
        EndAcquisition(IDT_NORMAL_END);
      }
      return;
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      // A WM_TIMER already queued survives KillTimer; the flag keeps it from ending a run twice.
      if (m_bMeasuring) EndAcquisition(nIDEvent);
      return;
    case IDT_CLEAR_STATUS:
      ShowStatus(0);
      return;
    default:
      CIICommonMeasurementDialog::OnTimer(nIDEvent);
  }
}

void CIIMeasurementType1Dlg::EndAcquisition(UINT_PTR nReason) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  if (!m_pDriver) return;
  m_pDriver->AbortMeasure();
  // Null for a driver of another class, which then skips the steps that use a failure text.
  auto* type1 = dynamic_cast<CInstrumentInterfaceObjectType1*>(m_pDriver);
  // Bytes that never made a whole answer are a time-out as much as silence is.
  if (type1 && nReason == IDT_DATA_TIMEOUT && type1->m_strFailure.IsEmpty() && type1->BytesReceived() > 0) {
    // The count is capped before the cast to int: 3000000000 bytes would turn negative, and are
    // shown as 2147483647.
    type1->m_strFailure = FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<ULONGLONG>(type1->BytesReceived(), 0x7FFFFFFF)));
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_pDriver->GetName().GetString(), type1->m_strFailure.GetString());
  }
  SetProfile(m_pDriver->ReturnProfile());
  m_bMeasuring = FALSE;
  DisplayMeasuredProfile();
  ShowStatus(0);
  // The order matters: a recorded failure text wins and gets no clearing timer, then comes a run
  // without data, then a finished transfer without a profile.
  if (!m_pProfile && type1 && !type1->m_strFailure.IsEmpty()) {
    // Why the run gave nothing stays in view until the next one.
    m_strStatus = type1->m_strFailure;
    SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
  } else if (!m_pDriver->HasReceivedData()) {
    if (nReason == IDT_DATA_TIMEOUT) {
      ShowStatus(IDS_MEASURE_TIMEOUT);
      SetTimer(IDT_CLEAR_STATUS, kTimeoutStatusMs);
    } else if (nReason == IDT_USER_ABORT) {
      ShowStatus(IDS_MEASURE_ABORTED);
      SetTimer(IDT_CLEAR_STATUS, kAbortStatusMs);
    }
  } else if (!m_pProfile && nReason == IDT_NORMAL_END) {
    // The transfer ended but gave nothing to show (a file no reader takes, a bad checksum).
    ShowStatus(IDS_MEASUREMENT_FAILED);
    SetTimer(IDT_CLEAR_STATUS, kTimeoutStatusMs);
  }
  EnableControls(TRUE);
  UpdateData(FALSE);
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
}

void CIIMeasurementType1Dlg::OnDestroy() {
  // A dialog closed while measuring (Escape) leaves no port open behind it.
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  KillTimer(IDT_CLEAR_STATUS);
  // The driver is stopped directly, not through EndAcquisition, which would also fetch the
  // profile, rewrite the controls and sleep.
  if (m_bMeasuring && m_pDriver) m_pDriver->AbortMeasure();
  m_bMeasuring = FALSE;
  CIICommonMeasurementDialog::OnDestroy();
}
