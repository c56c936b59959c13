/*
 * Runs one acquisition at a time as a small state machine held in m_nMode. Start or Download sets
 * the mode, gives the driver its order and arms two window timers, one to fetch data and one to
 * detect silence. OnTimer feeds the driver until it reports the end; completion, time-out and a
 * second click on the button all meet in EndAcquisition, which takes the result from the driver,
 * levels it if asked and shows it. OnOK can then save that result, while OnDestroy stops a run
 * still going when the window closes.
 */
#include "IIMeasurementType4Dlg.h"

#include <cwchar>
#include <string>

#include "DocWindows.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LineCorrection.h"
#include "MeasurementIdentity.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "SpyLog.h"
#include "StudiableAccess.h"
#include "Sync.h"
#include "Units.h"
#include "resource.h"

namespace {
constexpr UINT kAbortShownMs = 3000;
constexpr UINT kTimeoutShownMs = 5000;

CKXMatrix16* AsProfile(CKXObject* p) { return dynamic_cast<CKXMatrix16*>(p); }
}  // namespace

BEGIN_MESSAGE_MAP(CIIMeasurementType4Dlg, CIICommonMeasurementDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementType4Dlg::OnStartMeasurement)
ON_BN_CLICKED(IDC_MEAS_DOWNLOAD, &CIIMeasurementType4Dlg::OnDownloadProfiles)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIIMeasurementType4Dlg::OnConfigurePort)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIIMeasurementType4Dlg::OnLengthChanged)
END_MESSAGE_MAP()

CIIMeasurementType4Dlg::CIIMeasurementType4Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric)
    : CIICommonMeasurementDialog(nIDTemplate, pParent), m_bMetric(bMetric) {}

CIIMeasurementType4Dlg::~CIIMeasurementType4Dlg() {
  // The series view is a member with its own window, so a window still existing here is destroyed
  // before the member itself goes.
  if (m_SeriesView.m_hWnd) m_SeriesView.DestroyWindow();
}

void CIIMeasurementType4Dlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonMeasurementDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_MEAS_STATUS, m_strStatus);
  DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
}

double CIIMeasurementType4Dlg::UnitFactor() const { return UnitToMillimetreFactor(m_bMetric ? u"mm" : u"in"); }

BOOL CIIMeasurementType4Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver) {
    // 3 differs from both IDOK and IDCANCEL, so the caller can tell a dialog that could not start
    // from one the user closed.
    EndDialog(3);
    return TRUE;
  }
  m_LengthEdit.SubclassDlgItem(IDC_MEAS_LENGTH, this);
  m_StartButton.SubclassDlgItem(IDC_MEAS_START, this);
  m_DownloadButton.SubclassDlgItem(IDC_MEAS_DOWNLOAD, this);
  SetDlgItemText(IDC_MEAS_LENGTH_UNIT, m_bMetric ? u"mm" : u"in");
  // The driver counts in millimetres and only the display is converted: 12.7 mm is shown as 0.5
  // when the unit is inches.
  m_LengthEdit.SetDouble(TRUE, m_pDriver->GetTraverseLength() / UnitFactor());
  m_strStatus.Empty();
  m_nMode = MODE_IDLE;
  // The idle captions come from the dialog template, so they must be read before a button can show
  // its second text, the stop caption.
  m_StartButton.GetWindowText(m_strStartCaption);
  m_DownloadButton.GetWindowText(m_strDownloadCaption);
  m_StartButton.m_strText1 = m_strStartCaption;
  m_DownloadButton.m_strText1 = m_strDownloadCaption;
  m_StartButton.m_strText2 = m_DownloadButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
  EnableControls(TRUE);
  CWnd* place = GetDlgItem(IDC_MEAS_VIEW_PLACE);
  CRect rc;
  if (place) {
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
  }
  if (!place || !m_SeriesView.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_MEAS_SERIES_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  m_SeriesView.ShowWindow(SW_HIDE);
  UpdateData(FALSE);
  return TRUE;
}

void CIIMeasurementType4Dlg::EnableControls(BOOL bEnable) {
  for (UINT id : {IDC_MEAS_CHANGE_IDENTITY, IDC_MEAS_COMMENT, IDC_MEAS_START, IDC_MEAS_DOWNLOAD, IDC_MEAS_CHANGE_POST,
                  IDC_MEAS_CONFIGURE, IDC_MEAS_LENGTH, static_cast<int>(IDCANCEL), static_cast<int>(ID_HELP)})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(bEnable);
  // OK needs a result as well as bEnable, so whoever changes m_pResult has to call this again for
  // the button to follow.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pResult != nullptr);
}

void CIIMeasurementType4Dlg::SetStatusText(UINT nID) {
  m_strStatus = nID ? LoadStringById(nID) : CString();
  SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
}

LRESULT CIIMeasurementType4Dlg::OnLengthChanged(WPARAM, LPARAM lParam) {
  if (lParam != IDC_MEAS_LENGTH || !m_pDriver) return 0;
  const double factor = UnitFactor();
  // Value and limits are all divided by the same factor, so the check is made in the unit the user
  // types. If the driver refuses the converted length, the edit goes back to the length the driver
  // still holds.
  double value = m_pDriver->GetTraverseLength() / factor;
  if (!m_LengthEdit.GetDoubleInRange(&value, m_pDriver->m_dMinTraverseLength / factor,
                                     m_pDriver->m_dMaxTraverseLength / factor))
    return 0;
  if (!m_pDriver->SetTraverseLength(value * factor)) m_LengthEdit.SetDouble(TRUE, m_pDriver->GetTraverseLength() / factor);
  return 0;
}

void CIIMeasurementType4Dlg::ClearViews() {
  m_pResult.reset();
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  m_SeriesView.SetStudiable(nullptr, TRUE, TRUE);
}

void CIIMeasurementType4Dlg::ArmDataTimeout() {
  // Restarting the timer makes it measure the time since the last bytes, not since the start. A
  // driver time-out of 0 means no limit, and only the user or the driver then ends the run.
  KillTimer(IDT_DATA_TIMEOUT);
  if (m_pDriver->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_pDriver->m_nDataTimeout));
}

void CIIMeasurementType4Dlg::StartPolling() {
  // The count is taken as a base because the end of the run compares against it, not against zero.
  m_nBytesAtStart = m_pDriver->GetBytesRead();
  SetTimer(IDT_GET_DATA, static_cast<UINT>(m_pDriver->m_nPollPeriod));
  ArmDataTimeout();
}

void CIIMeasurementType4Dlg::OnStartMeasurement() {
  UpdateData(TRUE);
  if (!m_pDriver) return;
  // The same button starts and stops: during a run its click arrives here again and ends the
  // acquisition as a user abort.
  if (m_nMode != MODE_IDLE) {
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  CString length, unit;
  GetDlgItemText(IDC_MEAS_LENGTH, length);
  GetDlgItemText(IDC_MEAS_LENGTH_UNIT, unit);
  const std::u16string text(length.GetString());
  const std::wstring wide(text.begin(), text.end());
  // The length is read again from the edit, with the unit shown beside it. Text that is no number
  // converts to 0, and it is left to SetTraverseLength to refuse it.
  const double mm = std::wcstod(wide.c_str(), nullptr) * UnitToMillimetreFactor(unit);
  if (!m_pDriver->SetTraverseLength(mm)) {
    SpyLogWrite(u"Trying to start the measurement with an invalid LT.");
    // The click has already turned the caption to "STOP"; nothing runs.
    m_StartButton.Reset();
    return;
  }
  EnableControls(FALSE);
  // Everything was just disabled; this button alone comes back, as the way to stop the run.
  GetDlgItem(IDC_MEAS_START)->EnableWindow(TRUE);
  ClearViews();
  SetStatusText(IDS_MEASURE_STARTING);
  m_nMode = MODE_DIRECT;
  m_pDriver->StartMeasurement();
  StartPolling();
}

void CIIMeasurementType4Dlg::OnDownloadProfiles() {
  // The comment typed so far is kept: the end of the download writes the members back.
  UpdateData(TRUE);
  if (!m_pDriver) return;
  if (m_nMode != MODE_IDLE) {
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  EnableControls(FALSE);
  GetDlgItem(IDC_MEAS_DOWNLOAD)->EnableWindow(TRUE);
  ClearViews();
  // The mode decides which result EndAcquisition asks for, and fetch ticks are ignored while it is
  // idle, so it is set before polling begins.
  m_nMode = MODE_DOWNLOAD;
  m_pDriver->WaitForMeasure();
  StartPolling();
}

void CIIMeasurementType4Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GET_DATA: {
      if (m_nMode == MODE_IDLE || !m_pDriver || !m_pDriver->IsDataAvailable()) return;
      if (!m_pDriver->HasReceivedData()) SetStatusText(IDS_MEASURE_RECEIVING);
      // Only a changed byte count re-arms the time-out. With 120 bytes read before and after
      // FetchData, the silence keeps counting.
      const unsigned long long before = m_pDriver->GetBytesRead();
      const BOOL finished = m_pDriver->FetchData();
      if (m_pDriver->GetBytesRead() != before) ArmDataTimeout();
      if (finished) {
        SetStatusText(IDS_MEASURE_FORMATTING);
        // Sleep holds up the message loop, so the status text has to be painted now or it would
        // not be seen during the pause.
        UpdateWindow();
        Sleep(static_cast<DWORD>(m_nSettleMs));
        EndAcquisition(IDT_NORMAL_END);
      } else if (!m_pDriver->m_strStatusText.IsEmpty()) {
        m_strStatus = m_pDriver->m_strStatusText;
        SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
      }
      return;
    }
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      if (m_nMode != MODE_IDLE) EndAcquisition(nIDEvent);
      else KillTimer(nIDEvent);
      return;
    case IDT_CLEAR_STATUS:
      // Once is enough: a later acquisition's texts stay.
      KillTimer(IDT_CLEAR_STATUS);
      SetStatusText(0);
      return;
    default:
      CIICommonMeasurementDialog::OnTimer(nIDEvent);
  }
}

// The timers go first so that no further tick is generated for this run. AbortMeasure is called
// for a normal end too, and the result is requested after it, so a driver must keep its data
// through that call. A time-out after some bytes reports their number: with 100 at the start and
// 137 now, FailTimeout receives 37. This happens before m_strFailure is read for the status line.
void CIIMeasurementType4Dlg::EndAcquisition(UINT_PTR nReason) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  if (!m_pDriver) return;
  m_pDriver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  if (nReason == IDT_DATA_TIMEOUT)
    SpyLogPrintf(u"Data timeout: no data received for %d ms.", m_pDriver->m_nDataTimeout);
  else if (nReason == IDT_USER_ABORT)
    SpyLogWrite(u"User aborted measurement.");
  else
    SpyLogWrite(u"Normal end of transmission.");
  // Bytes that never made a whole answer are a time-out as much as silence is.
  if (nReason == IDT_DATA_TIMEOUT && m_pDriver->GetBytesRead() != m_nBytesAtStart)
    m_pDriver->FailTimeout(m_pDriver->GetBytesRead() - m_nBytesAtStart);

  m_pResult.reset();
  if (m_nMode == MODE_DIRECT) {
    m_pResult.reset(m_pDriver->ReturnProfile());
  } else if (m_nMode == MODE_DOWNLOAD) {
    m_pResult.reset(m_pDriver->ReturnProfileSeries());
    if (CKXMatrix16Series* series = StudiableAsSeries(m_pResult.get());
        series && series->GetMemberArraySize() == 1 && series->GetMember(0)) {
      // A download holding a single profile is treated as a plain profile. The clone is made
      // before reset deletes the series that owns the member.
      m_pResult.reset(series->GetMember(0)->Clone());
    }
  }
  // Back to idle before any message box, so that a timer message still queued finds no run to end
  // a second time.
  m_nMode = MODE_IDLE;
  if (!m_pResult && nReason == IDT_NORMAL_END) ShowMaskableMessageBoxById(IDS_MEASUREMENT_FAILED, MB_OK, TRUE);

  if (m_pResult && m_Identity.m_bLevelProfile) {
    // Levelling is all or nothing: one missing member or one failure stops the loop and drops the
    // whole result, so a partly levelled series is never offered.
    bool levelled = true;
    if (CKXMatrix16Series* series = StudiableAsSeries(m_pResult.get())) {
      for (INT_PTR i = 0; levelled && i < series->GetMemberArraySize(); ++i)
        levelled = series->GetMember(i) && LevelMatrix16InPlace(series->GetMember(i), nullptr);
      if (levelled) series->UpdateSeries();
    } else {
      levelled = AsProfile(m_pResult.get()) && LevelMatrix16InPlace(AsProfile(m_pResult.get()), nullptr);
    }
    if (!levelled) m_pResult.reset();
  }
  ShowResult();

  m_StartButton.Reset();
  m_DownloadButton.Reset();
  SetStatusText(0);
  // A failure text from the driver takes precedence and has no timer to clear it. The time-out and
  // abort messages appear only when no data came, and IDT_CLEAR_STATUS removes them after 5 or 3
  // seconds.
  if (!m_pResult && !m_pDriver->m_strFailure.IsEmpty()) {
    // Why the run gave nothing stays in view until the next one.
    m_strStatus = m_pDriver->m_strFailure;
    SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
  } else if (!m_pDriver->HasReceivedData()) {
    if (nReason == IDT_DATA_TIMEOUT) {
      SetStatusText(IDS_MEASURE_TIMEOUT);
      SetTimer(IDT_CLEAR_STATUS, kTimeoutShownMs);
    } else if (nReason == IDT_USER_ABORT) {
      SetStatusText(IDS_MEASURE_ABORTED);
      SetTimer(IDT_CLEAR_STATUS, kAbortShownMs);
    }
  }
  // Comes after the result is settled, because the state of OK depends on m_pResult.
  EnableControls(TRUE);
  UpdateData(FALSE);
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
}

void CIIMeasurementType4Dlg::ShowResult() {
  CKXMatrix16Series* series = StudiableAsSeries(m_pResult.get());
  // At most one view receives data and the other is given null. Without a result the empty profile
  // view is the one shown.
  CKXMatrix16* profile = series ? nullptr : AsProfile(m_pResult.get());
  m_ProfileView.SetStudiable(profile, TRUE, TRUE);
  m_SeriesView.SetStudiable(series, TRUE, TRUE);
  m_ProfileView.ShowWindow(series ? SW_HIDE : SW_SHOW);
  m_SeriesView.ShowWindow(series ? SW_SHOW : SW_HIDE);
  m_ProfileView.Invalidate();
  m_SeriesView.Invalidate();
}

void CIIMeasurementType4Dlg::OnOK() {
  if (!m_pResult) return;
  UpdateData(TRUE);
  // The path must be known before writing, and the comment is set on the result and on each member
  // first so that it is there when the file is written. If writing fails the dialog stays open
  // with its result, and the user can try again.
  m_Identity.m_strPath = SaveMeasuredProfile(m_pInstrument, m_Identity);
  m_pResult->SetComment(m_strComment);
  if (CKXMatrix16Series* series = StudiableAsSeries(m_pResult.get()))
    for (INT_PTR i = 0; i < series->GetMemberArraySize(); ++i)
      if (CKXMatrix16* member = series->GetMember(i)) member->SetComment(m_strComment);
  if (!WriteMeasuredProfile(m_Identity.m_strPath, m_pResult.get())) {
    ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
    return;
  }
  CStringList lines(10);
  // The script is built from m_Identity after the path was stored there, and queued only once the
  // file has been written.
  BuildPostMeasurementScript(lines, m_Identity);
  DocWindows().QueueCommands(lines);
  EndDialog(IDOK);
}

void CIIMeasurementType4Dlg::OnConfigurePort() {
  if (!m_pDriver) return;
  CIISerialPortConfigurationDlg dlg(IDD_SERIAL_PORT_CONFIGURATION, this);
  dlg.m_arrPorts = m_pDriver->m_arrAllowedPorts;
  dlg.m_arrSpeeds = m_pDriver->m_arrAllowedSpeeds;
  dlg.m_arrParities = m_pDriver->m_arrAllowedParities;
  dlg.m_arrDataBits = m_pDriver->m_arrAllowedDataBits;
  dlg.m_arrStopBits = m_pDriver->m_arrAllowedStopBits;
  // The driver numbers ports from 0 and the configuration dialog from 1: port 2 in the driver
  // appears as 3, and 1 is subtracted on the way back. Nothing reaches the driver unless the user
  // confirms.
  dlg.m_nPort = m_pDriver->GetComPort() + 1;
  dlg.m_nSpeed = m_pDriver->GetComSpeed();
  dlg.m_cParity = m_pDriver->GetComParity();
  dlg.m_nDataBits = m_pDriver->GetComBitsData();
  dlg.m_nStopBits = m_pDriver->GetComBitsStop();
  if (dlg.DoModal() != IDOK) return;
  m_pDriver->SetComPort(dlg.m_nPort - 1);
  m_pDriver->SetComSpeed(dlg.m_nSpeed);
  m_pDriver->SetComParity(dlg.m_cParity);
  m_pDriver->SetComBitsData(dlg.m_nDataBits);
  m_pDriver->SetComBitsStop(dlg.m_nStopBits);
}

void CIIMeasurementType4Dlg::OnDestroy() {
  // A dialog closed while measuring (Escape) leaves no port open behind it.
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  KillTimer(IDT_CLEAR_STATUS);
  if (m_nMode != MODE_IDLE && m_pDriver) m_pDriver->AbortMeasure();
  m_nMode = MODE_IDLE;
  CIICommonMeasurementDialog::OnDestroy();
}
