#include "IICommonType2Dlg.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Array.h"
#include "IIAmplificationOrSpeedDlg.h"
#include "IIConnectionDlg.h"
#include "IIStylusDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
constexpr int kT2MinPoints = 8;
constexpr int kT2ZolyStep = 17;
}  // namespace

BEGIN_MESSAGE_MAP(CIICommonType2Dlg, CIICommonMeasurementDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_GAUGE_SCAN_END, &CIICommonType2Dlg::OnScanEnd)
ON_MESSAGE(WM_GAUGE_POSITION, &CIICommonType2Dlg::OnPosition)
ON_MESSAGE(WM_GAUGE_ALTITUDE, &CIICommonType2Dlg::OnAltitude)
ON_MESSAGE(WM_GAUGE_LINK_FAILED, &CIICommonType2Dlg::OnLinkFailedMessage)
ON_MESSAGE(WM_GAUGE_NOT_CONFIRMED, &CIICommonType2Dlg::OnNotConfirmedMessage)
ON_BN_CLICKED(IDC_T2_STYLUS, &CIICommonType2Dlg::OnStylus)
ON_BN_CLICKED(IDC_T2_CONNECTION, &CIICommonType2Dlg::OnConnection)
ON_BN_CLICKED(IDC_T2_MAGNIFICATION, &CIICommonType2Dlg::OnMagnification)
ON_BN_CLICKED(IDC_T2_SPEED, &CIICommonType2Dlg::OnSpeed)
END_MESSAGE_MAP()

CIICommonType2Dlg::CIICommonType2Dlg(UINT nIDTemplate, CWnd* pParent) : CIICommonMeasurementDialog(nIDTemplate, pParent) {}

CIICommonType2Dlg::~CIICommonType2Dlg() {
  if (m_pDriver && m_pDriver->m_pDialog == this) m_pDriver->m_pDialog = nullptr;
}

BOOL CIICommonType2Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver || !m_ProfileView.m_hWnd) {
    m_bEnded = TRUE;
    EndDialog(3);
    return TRUE;
  }
  if (CWnd* w = GetDlgItem(IDC_T2_SPEED)) w->EnableWindow(m_bSpeedButtonEnabled);
  if (CWnd* w = GetDlgItem(IDC_T2_MAGNIFICATION)) w->EnableWindow(m_bMagnificationButtonEnabled);
  m_pDriver->m_pDialog = this;
  const CString section = m_pDriver->GetSection();
  CString def;
  m_pDriver->GetDefaultMagnification(def);
  m_strAmplification = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, section, u"Amplification", def);
  m_pDriver->GetDefaultSpeed(def);
  m_strSpeed = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, section, u"Speed", def);
  m_nCurrentStylus = CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, section, u"CurrentStylus", 1);
  LoadCalibrationInfo();
  m_pDriver->m_bAcquiring = FALSE;
  // A link left running (another dialog of ours) is ended before this one starts.
  m_pDriver->m_Library.StopAllProcess();
  m_pDriver->m_Library.FinishCom();
  if (!m_pDriver->InitComPort()) {
    ShowMaskableMessageBoxById(IDS_GAUGE_PORT_FAILED, MB_OK | MB_ICONERROR, TRUE);
    m_bEnded = TRUE;
    EndDialog(3);
    return TRUE;
  }
  m_pDriver->m_bAcquiring = FALSE;
  SetTimer(IDT_GAUGE_POLL, GAUGE_POLL_MS);
  return TRUE;
}

void CIICommonType2Dlg::RestartPolling() {
  if (m_hWnd) SetTimer(IDT_GAUGE_POLL, GAUGE_POLL_MS);
}

CString CIICommonType2Dlg::GetAmplificationKey(const CString& strMagnification) const {
  return m_pDriver->GetSection() + u"\\Stylus" + FormatNumberWithPrefs(m_nCurrentStylus) +
         u"\\AmplificationCalibration\\" + strMagnification;
}

CString CIICommonType2Dlg::GetSpeedKey(const CString& strSpeed) const {
  return m_pDriver->GetSection() + u"\\SpeedCalibration\\" + strSpeed;
}

CString CIICommonType2Dlg::GetDistanceKey(const CString& strSpeed) const {
  return m_pDriver->GetSection() + u"\\DistanceCalibration\\" + strSpeed;
}

TCalibrationRecord CIICommonType2Dlg::ReadCalibrationRecord(const CString& strKey) {
  TCalibrationRecord r;
  r.nStatus = CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, strKey, u"Status", 1);
  r.dValue = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, strKey, u"Value", 1.0);
  r.strDate = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, strKey, u"Date", CString());
  // A factor that would scale the profile to nothing, a mirror or infinity is no calibration.
  if ((r.nStatus != 2 && r.nStatus != 3) || !std::isfinite(r.dValue) || r.dValue <= 0.0) {
    r.nStatus = 1;
    r.dValue = 1.0;
  }
  return r;
}

void CIICommonType2Dlg::LoadCalibrationInfo() {
  SpyLogPrintf(u"INFOS: loading calibration information for speed %s an amplification %s\n", m_strSpeed.GetString(),
               m_strAmplification.GetString());
  m_Amplification = ReadCalibrationRecord(GetAmplificationKey());
  if (m_pDriver->GetSpeedCount() != 0) {
    m_SpeedRecord = ReadCalibrationRecord(GetSpeedKey());
    m_Distance = ReadCalibrationRecord(GetDistanceKey());
    // The speed factor multiplies a scan's points: one that would take the driver's longest scan, at its
    // finest step (a quarter of a micrometre), past what its travel can count is no calibration.
    constexpr double kFinestPointsPerMm = 4000.0;
    if (m_SpeedRecord.dValue * m_pDriver->m_dMaxLength * kFinestPointsPerMm > INT_MAX / 2) {
      m_SpeedRecord.nStatus = 1;
      m_SpeedRecord.dValue = 1.0;
    }
  }
  m_dSpeedCalibration = m_SpeedRecord.dValue;
}

void CIICommonType2Dlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_GAUGE_POLL) {
    CIICommonMeasurementDialog::OnTimer(nIDEvent);
    return;
  }
  if (!m_pDriver || m_pDriver->m_bAcquiring) return;
  const BOOL accepted = m_bPollPosition ? m_pDriver->AskForGaugePosition() : m_pDriver->AskForGaugeAltitude();
  // The reply restarts the timer.
  if (accepted) KillTimer(IDT_GAUGE_POLL);
  m_bPollPosition = !m_bPollPosition;
}

void CIICommonType2Dlg::OnDestroy() {
  KillTimer(IDT_GAUGE_POLL);
  CIICommonMeasurementDialog::OnDestroy();
}

LRESULT CIICommonType2Dlg::OnPosition(WPARAM, LPARAM) {
  if (m_pDriver) m_pDriver->GetInfo();
  RestartPolling();
  return 0;
}

LRESULT CIICommonType2Dlg::OnAltitude(WPARAM, LPARAM) {
  // Reading the altitude empties the library's received values: the answer to the last poll, handled
  // once a run's scan has begun, would take the scan's first values with it. A run polls nothing.
  if (m_pDriver && m_pDriver->m_bAcquiring) return 0;
  ShowAltitude(m_pDriver ? m_pDriver->GetAltitude() : 0);
  RestartPolling();
  return 0;
}

// Every scan's values come through here: a measurement is the whole scan of this run, else no profile
// and the reason said.
LRESULT CIICommonType2Dlg::OnScanEnd(WPARAM, LPARAM) {
  if (!m_pDriver) return 0;
  const int n = m_pDriver->m_nPointCount;
  int copied = 0;
  std::unique_ptr<int[]> values = m_pDriver->ReadScanValues(n + 1, copied);
  if (!values || n < kT2MinPoints || copied < n) {
    SpyLogPrintf(u"ERROR: %s, the scan gave %d values of its %d points.\n", m_pDriver->GetName().GetString(),
                 values ? copied : 0, n);
    EndRun(FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 1));
    return 0;
  }
  OnScanValues(values.get(), n);
  return 0;
}

LRESULT CIICommonType2Dlg::OnLinkFailedMessage(WPARAM wParam, LPARAM) {
  m_nLinkFailure = wParam;
  OnLinkFailed();
  return 0;
}

void CIICommonType2Dlg::OnLinkFailed() {
  SpyLogPrintf(u"ERROR: CIICommonType2Dlg, the gauge library reports a failed or silent link.\n");
  EndRun(GaugeFailureText(m_nLinkFailure, 0));
}

CString CIICommonType2Dlg::GaugeFailureText(WPARAM nReason, LPARAM nBytes) {
  switch (nReason) {
    case GAUGE_END_TIME_OUT:
      return FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::clamp<LPARAM>(nBytes, 0, 0x7FFFFFFF)));
    case GAUGE_END_TOO_MANY_VALUES:
    case GAUGE_END_MALFORMED:
    case GAUGE_END_UNASKED: return FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 1);
    default: return LoadStringById(IDS_GAUGE_PORT_FAILED);
  }
}

LRESULT CIICommonType2Dlg::OnNotConfirmedMessage(WPARAM wParam, LPARAM lParam) {
  // With no run under way this is a poll given up: its answer would have restarted the polls, and on
  // a line that keeps talking no silence report ever does.
  if (!m_pDriver || !m_pDriver->m_bAcquiring) {
    RestartPolling();
    return 0;
  }
  // Only the library's give-up on a move or scan in flight ends the run; a command a stop dropped
  // (the run's own stop included) says nothing of the run.
  if (wParam == 0) return 0;
  EndRun(GaugeFailureText(wParam, lParam));
  return 0;
}

void CIICommonType2Dlg::EndRun(const CString& strWhy) {
  const BOOL running = m_pDriver && m_pDriver->m_bAcquiring;
  if (m_pDriver) m_pDriver->m_bRelink = TRUE;
  if (m_pDriver) m_pDriver->AbortMeasure();
  if (running && GetProfile())
    ShowMeasuredProfile();
  else
    EnableControls(TRUE);
  m_strStatus = strWhy;
  // A run ended so gave nothing new: the trace says why, in the words of the status line. A profile
  // already taken (a return move after the scan failed) is kept.
  if (running) {
    if (GetProfile())
      SpyLogPrintf(u"ERROR: %s, the move after the scan ends: %s", m_pDriver->GetName().GetString(), m_strStatus.GetString());
    else
      SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_pDriver->GetName().GetString(), m_strStatus.GetString());
  }
  // A dialog without a status line (calibration) says it in a box.
  if (GetDlgItem(IDC_T2_STATUS))
    SetDlgItemText(IDC_T2_STATUS, m_strStatus);
  else if (running)
    ShowMaskableMessageBox(m_strStatus, MB_OK | MB_ICONERROR, TRUE);
  RestartPolling();
}

CKXMatrix16* CIICommonType2Dlg::BuildProfile(const int* pValues, int nCount, double dXStep, double dZStep) const {
  if (!pValues || nCount < kT2MinPoints) return nullptr;
  auto* profile = new CKXMatrix16(nCount, 1);
  LONG* samples = profile->GetSamples();
  for (int i = 0; i < nCount; ++i) samples[i] = pValues[i];
  SetMicrometreProfileAxes(*profile, dXStep, dZStep, CurrentComputationContext());
  return profile;
}

void CIICommonType2Dlg::OnScanValues(const int* pValues, int nCount) {
  const double z = m_pDriver->GetZResolution() * (m_bCalibrationMode ? m_pDriver->m_dZFactor : m_Amplification.dValue);
  double x = m_pDriver->m_dStep;
  if (m_bCalibrationMode && m_SpeedRecord.dValue > 0) x /= m_SpeedRecord.dValue;
  if (CKXMatrix16* profile = BuildProfile(pValues, nCount, x, z)) SetProfile(profile);
  m_pDriver->AbortMeasure();
  ShowMeasuredProfile();
}

// ---- the buttons ----

void CIICommonType2Dlg::OnMagnification() {
  CIIAmplificationOrSpeedDlg dlg(this, CIIAmplificationOrSpeedDlg::MODE_MAGNIFICATION);
  if (dlg.DoModal() != IDOK) return;
  m_strAmplification = dlg.GetSelection();
  LoadCalibrationInfo();
  RefreshCalibrationDisplay();
  UpdateData(FALSE);
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, m_pDriver->GetSection(), u"Amplification",
                                        m_strAmplification);
  m_pDriver->SendMagnification();
}

void CIICommonType2Dlg::OnSpeed() {
  CIIAmplificationOrSpeedDlg dlg(this, CIIAmplificationOrSpeedDlg::MODE_SPEED);
  if (dlg.DoModal() != IDOK) return;
  m_strSpeed = dlg.GetSelection();
  LoadCalibrationInfo();
  RefreshCalibrationDisplay();
  UpdateData(FALSE);
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, m_pDriver->GetSection(), u"Speed", m_strSpeed);
}

void CIICommonType2Dlg::OnStylus() {
  CIIStylusDlg dlg(this, m_pDriver);
  if (dlg.DoModal() != IDOK) return;
  m_nCurrentStylus = dlg.m_nCurrentStylus + 1;
  UpdateStylusText();
  LoadCalibrationInfo();
  RefreshCalibrationDisplay();
  UpdateData(FALSE);
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, m_pDriver->GetSection(), u"CurrentStylus", m_nCurrentStylus);
}

void CIICommonType2Dlg::OnConnection() {
  CIIConnectionDlg dlg(this);
  dlg.m_nPort = m_pDriver->GetComPort();
  dlg.m_bProtocolChoice = m_pDriver->HasComProtocolSetting();
  dlg.m_nProtocol = dlg.m_bProtocolChoice ? m_pDriver->m_nComProtocol - 1 : -1;
  dlg.m_bFrequencyChoice = m_pDriver->HasMainsFrequencySetting();
  dlg.m_nFrequency = dlg.m_bFrequencyChoice ? (m_pDriver->m_nComFrequency == 60 ? 1 : 0) : -1;
  if (dlg.DoModal() != IDOK) return;
  KillTimer(IDT_GAUGE_POLL);
  m_pDriver->m_Library.StopAllProcess();
  m_pDriver->m_Library.FinishCom();
  if (dlg.m_nPort >= 0) m_pDriver->SetComPort(dlg.m_nPort);
  if (m_pDriver->HasComProtocolSetting() && dlg.m_nProtocol >= 0) m_pDriver->SetComProtocol(dlg.m_nProtocol + 1);
  if (!m_pDriver->InitComPort()) ShowMaskableMessageBoxById(IDS_GAUGE_PORT_FAILED, MB_OK | MB_ICONERROR, TRUE);
  RestartPolling();
  if (m_pDriver->HasMainsFrequencySetting()) {
    const int before = m_pDriver->m_nComFrequency;
    m_pDriver->SetComFrequency(dlg.m_nFrequency == 1 ? 60 : 50);
    if (m_pDriver->GetInstrumentId() == kT2ZolyStep && before != m_pDriver->m_nComFrequency) {
      // The other mains frequency has other speeds: the default one, with its own calibration.
      m_pDriver->GetDefaultSpeed(m_strSpeed);
      LoadCalibrationInfo();
      RefreshCalibrationDisplay();
      UpdateData(FALSE);
      SetDlgItemText(IDC_T2_SPEED_TEXT, m_strSpeed);
      CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, m_pDriver->GetSection(), u"Speed", m_strSpeed);
    }
  }
}
