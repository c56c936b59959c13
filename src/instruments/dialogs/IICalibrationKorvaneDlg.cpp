/*
 * Runs one timed calibration trace, from the button click to a finished profile. OnStart prepares
 * the driver and sets two timers: IDT_GET_DATA polls through OnStepTimer, and IDT_DATA_TIMEOUT
 * fires unless arriving bytes put it off. Normal end, time-out and user stop all meet in
 * EndMeasurement, which stops the timers, aborts the driver, takes its profile and has the derived
 * dialog work out a value. m_bMeasuring guards that path, so a late tick cannot end a run twice.
 * The derived dialog must have attached its controls before a run.
 */
#include "IICalibrationKorvaneDlg.h"

#include "IIMeasurementKorvaneDlg.h"
#include "IIMeasurementType1Dlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

// The standard is traced under ISO & DIN over this length.
constexpr double kKorvaneStandardLengthMm = 4.8;

}  // namespace

BEGIN_MESSAGE_MAP(CIICalibrationKorvaneDlg, CBaseDialog)
ON_BN_CLICKED(IDC_MEAS_START, &CIICalibrationKorvaneDlg::OnStart)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIICalibrationKorvaneDlg::OnConfigure)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIICalibrationKorvaneDlg::CIICalibrationKorvaneDlg(UINT nIDTemplate, BOOL bMetric, CIIKorvaneInstrument* pDriver, CWnd* pParent)
    : CBaseDialog(nIDTemplate, pParent), m_bMetric(bMetric), m_pKorvane(pDriver) {}

CIICalibrationKorvaneDlg::~CIICalibrationKorvaneDlg() = default;

// The first caption is read from the control itself, so the button must already be subclassed when
// this is called.
void CIICalibrationKorvaneDlg::SetUpStartButton() {
  m_StartButton.GetWindowText(m_StartButton.m_strText1);
  m_StartButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
}

// Killing and setting the timer restarts the full period. A driver time-out of 0 means that none
// is set, and a run then waits without limit.
void CIICalibrationKorvaneDlg::ArmDataTimeout() {
  KillTimer(IDT_DATA_TIMEOUT);
  if (m_pKorvane->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_pKorvane->m_nDataTimeout));
}

// The same button starts and stops: a click during a run ends it as a user abort.
void CIICalibrationKorvaneDlg::OnStart() {
  if (m_bMeasuring) {
    EndMeasurement(IDT_USER_ABORT);
    return;
  }
  // The button switched its own caption to "STOP" when clicked.
  EnableControls(FALSE);
  ClearForRun();
  LogLine(LoadStringById(IDS_MEASURE_STARTING));
  m_pKorvane->SetNorm(CIIKorvaneInstrument::NORM_ISO_DIN);
  m_pKorvane->SetTraverseLength(kKorvaneStandardLengthMm);
  BeforeRun();
  m_bMeasuring = TRUE;
  // Taken before the start, so that bytes arriving at once already count as this run's.
  m_nBytesAtStart = m_pKorvane->GetBytesRead();
  if (m_pKorvane->StartMeasurement()) {
    SetTimer(IDT_GET_DATA, static_cast<UINT>(m_pKorvane->m_nPollPeriod));
    ArmDataTimeout();
  } else {
    EndMeasurement(IDT_USER_ABORT);
  }
}

void CIICalibrationKorvaneDlg::OnStepTimer() {
  if (!m_bMeasuring || !m_pKorvane->IsPortOpen()) return;
  if (!m_pKorvane->HasReceivedData()) LogLine(LoadStringById(IDS_MEASURE_RECEIVING));
  // Only bytes that arrive put the time-out off: a silent instrument runs into it.
  const unsigned long long before = m_pKorvane->GetBytesRead();
  // The count is compared on both sides of this call, so a poll that brought no bytes leaves the
  // time-out running.
  const BOOL finished = m_pKorvane->FetchData();
  if (m_pKorvane->GetBytesRead() != before) ArmDataTimeout();
  if (finished) {
    LogLine(LoadStringById(IDS_MEASURE_FORMATTING));
    if (m_nSettleMs > 0) Sleep(static_cast<DWORD>(m_nSettleMs));
    EndMeasurement(IDT_NORMAL_END);
    return;
  }
  LogLine(m_pKorvane->m_strStatusText);
}

void CIICalibrationKorvaneDlg::EndMeasurement(UINT_PTR nCode) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  // Read before the abort, so that it tells how the run itself stood.
  const BOOL received = m_pKorvane->HasReceivedData();
  m_pKorvane->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  if (nCode == IDT_DATA_TIMEOUT)
    SpyLogPrintf(u"Data timeout: no data received for %d ms.", m_pKorvane->m_nDataTimeout);
  else if (nCode == IDT_USER_ABORT)
    SpyLogWrite(u"User aborted measurement.");
  else
    SpyLogWrite(u"Normal end of transmission.");
  // Bytes that never made a whole answer are a time-out as much as silence is.
  if (nCode == IDT_DATA_TIMEOUT && m_pKorvane->GetBytesRead() != m_nBytesAtStart)
    m_pKorvane->FailTimeout(m_pKorvane->GetBytesRead() - m_nBytesAtStart);
  // The dialog takes ownership of the returned profile. A null result leaves m_pMeasured empty,
  // which the checks below treat as a failed run.
  m_pMeasured.reset(m_pKorvane->ReturnProfile());
  UpdateMeasuredValue();
  // A run the instrument ended without a profile (an error answer, an answer that is none) says so.
  if (!m_pMeasured && nCode == IDT_NORMAL_END) MessageBoxById(IDS_MEASUREMENT_FAILED, MB_OK, IDS_MEASUREMENT_FAILED);
  // Why the run gave nothing, in the run's log.
  if (!m_pMeasured && !m_pKorvane->m_strFailure.IsEmpty()) {
    LogLine(m_pKorvane->m_strFailure);
  } else if (!received) {
    if (nCode == IDT_DATA_TIMEOUT) LogLine(LoadStringById(IDS_MEASURE_TIMEOUT));
    if (nCode == IDT_USER_ABORT) LogLine(LoadStringById(IDS_MEASURE_ABORTED));
  }
  m_StartButton.Reset();
  m_bMeasuring = FALSE;
  EnableControls(TRUE);
}

void CIICalibrationKorvaneDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GET_DATA:
      OnStepTimer();
      break;
    // These IDs serve both as timer events and as the end codes of EndMeasurement. With no run
    // going, a leftover tick only removes its timer.
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      if (m_bMeasuring) EndMeasurement(nIDEvent);
      else KillTimer(nIDEvent);
      break;
    default:
      CBaseDialog::OnTimer(nIDEvent);
  }
}

void CIICalibrationKorvaneDlg::OnConfigure() {
  if (!ConfigureKorvanePort(m_pKorvane, this)) return;
  ShellWriteProfileInt(m_pKorvane->GetSection(), u"ComPort", m_pKorvane->GetComPort());
}

void CIICalibrationKorvaneDlg::OnDestroy() {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  // The driver is aborted directly, without EndMeasurement, so closing the window brings no log
  // line, message box or evaluation.
  if (m_bMeasuring && m_pKorvane) m_pKorvane->AbortMeasure();
  m_bMeasuring = FALSE;
  CBaseDialog::OnDestroy();
}
