#include "IIKorvaneKV7.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>

#include "CommPort.h"
#include "Controls.h"
#include "DateTime.h"
#include "FileSystem.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "KorvaneKV7Reply.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "SerialPortList.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr int kKv7Id = 23;
constexpr int kKv7Picture = 781;
constexpr const WCHAR* kKv7BridgeText = u"CP2101 USB to UART Bridge Controller";
constexpr int kKv7BridgeTextLength = 36;
constexpr int kKv7MaxTraverse = 15000;
constexpr int kKv7MinSamples = 8;
// A running gauge stream sends its levels several times a second: a line quiet this long has none.
constexpr int kKv7StreamListenMs = 600;
constexpr double kKv7RoughnessZ = 0.175;
constexpr double kKv7ContourZ = 35.0 / 12.0;

KorvaneKV7DialogRunner g_pfnRunner = nullptr;
KorvaneKV7DownloadRunner g_pfnDownloadRunner = nullptr;
KorvaneKV7CalibrationRunner g_pfnCalibrationRunner = nullptr;

CString Kv7Trimmed(CString s) {
  s.Trim();
  return s;
}

// The decimal number at the start of the text (0 when none).
int Kv7LeadingNumber(const CString& s) {
  int n = 0, i = 0;
  while (i < s.GetLength() && s[i] >= u'0' && s[i] <= u'9' && n < 100000) n = n * 10 + (s[i++] - u'0');
  return n;
}

// The port number in a bridge's friendly name: what follows the bridge's text, as "(COM7)".
int BridgePortNumber(const CString& strFriendlyName) {
  if (strFriendlyName.Find(kKv7BridgeText) < 0) return 0;
  CString rest = Kv7Trimmed(strFriendlyName.Mid(kKv7BridgeTextLength));
  if (rest.GetLength() >= 2 && rest[0] == u'(' && rest[rest.GetLength() - 1] == u')') rest = rest.Mid(1, rest.GetLength() - 2);
  if (rest.Left(3) == u"COM") rest = Kv7Trimmed(rest.Mid(3));
  return Kv7LeadingNumber(rest);
}

CString Kv7WithDots(UINT nID) { return LoadStringById(nID) + u" ..."; }

}  // namespace

BOOL CIIKorvaneKV7::s_bInStep = FALSE;

void SetKorvaneKV7DialogRunner(KorvaneKV7DialogRunner pfnRunner) { g_pfnRunner = pfnRunner; }
void SetKorvaneKV7DownloadRunner(KorvaneKV7DownloadRunner pfnRunner) { g_pfnDownloadRunner = pfnRunner; }
void SetKorvaneKV7CalibrationRunner(KorvaneKV7CalibrationRunner pfnRunner) { g_pfnCalibrationRunner = pfnRunner; }

CIIKorvaneKV7::CIIKorvaneKV7() : CIIKorvaneInstrument(kKv7Id, u"Korvane KV-7", kKv7Picture) {
  m_nPollPeriod = 100;
  SetNorm(NORM_ISO_DIN);
  try {
    CSerInfoArray ports;
    FindSerialPortByFriendlyName(ports, FALSE);
    for (INT_PTR i = 0; i < ports.GetSize(); ++i)
      if (const int n = BridgePortNumber(ports[i].FriendlyName); n > 0) m_arrAllowedPorts.push_back(n);
  } catch (...) {
    m_arrAllowedPorts.clear();
  }
  if (m_arrAllowedPorts.empty()) m_arrAllowedPorts = {1, 2, 3, 4, 5, 6, 7, 8};
  m_arrAllowedSpeeds = {4800, 9600, 19200, 38400, 57600, 115200};
  m_arrAllowedParities = {'N'};
  m_arrAllowedStopBits = {1};
  m_arrAllowedDataBits = {8};
  m_nComPort = 4;
  m_nComSpeed = 115200;
  m_cComParity = 'N';
  m_nComBitsData = 8;
  m_nComBitsStop = 1;
  m_bXon = FALSE;
  m_nCharDelay = CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, m_strSection, u"CharDelay", 10);
  m_nMaxErrorCount = std::max(5, CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, m_strSection, u"MaxErrorCount", 5));
}

CIIKorvaneKV7::~CIIKorvaneKV7() {
  Disconnect();
  ClearDownloaded();
}

// ---- settings ----

void CIIKorvaneKV7::SetNorm(int nNorm) {
  if (nNorm < NORM_ISO_DIN || nNorm > NORM_ISO12085) AfxThrowUserException();
  m_nNorm = nNorm;
  if (nNorm == NORM_ISO12085)
    m_arLengths = {1.0, 2.0, 4.0, 8.0, 16.0};
  else
    m_arLengths = {0.5, 1.5, 4.8, 15.0};
  m_dMinTraverseLength = m_arLengths.front();
  m_dMaxTraverseLength = m_arLengths.back();
  m_dTraverseLength = m_arLengths.front();
}

int CIIKorvaneKV7::FindLengthIndex() const {
  for (size_t i = 0; i < m_arLengths.size(); ++i)
    if (IsNearlyEqual(m_arLengths[i], m_dTraverseLength)) return static_cast<int>(i);
  return -1;
}

BOOL CIIKorvaneKV7::SetTraverseLength(double dLength) {
  m_dTraverseLength = dLength;
  return TRUE;
}

void CIIKorvaneKV7::SetZFactor(double d) {
  m_dZFactor = d;
  m_bZFactor = TRUE;
}

void CIIKorvaneKV7::SetLengthFactor(double d) {
  m_dLengthFactor = d;
  m_bLengthFactor = TRUE;
}

void CIIKorvaneKV7::SetPreTravel(double d) {
  m_dPreTravel = d;
  m_bPreTravel = TRUE;
}

CString CIIKorvaneKV7::GetStylusModeName(int nMode, BOOL bTranslated) const {
  const UINT id = nMode == STYLUS_ROUGHNESS ? IDS_ROUGHNESS : nMode == STYLUS_CONTOUR ? IDS_CONTOUR : 0;
  if (!id) return CString();
  if (bTranslated) return LoadStringById(id);
  CString s;
  s.LoadString(id);
  return s;
}

void CIIKorvaneKV7::FillStylusCombo(CComboBox* pCombo, BOOL bSelectCurrent) const {
  if (!pCombo) return;
  for (int mode : {STYLUS_ROUGHNESS, STYLUS_CONTOUR}) {
    const int at = pCombo->AddString(GetStylusModeName(mode, TRUE));
    pCombo->SetItemData(at, static_cast<DWORD_PTR>(mode));
    if (bSelectCurrent && mode == m_nStylus) pCombo->SetCurSel(at);
  }
}

void CIIKorvaneKV7::LoadSettings() {
  m_dTraverseLength = ReadUserRegistryDouble(m_strSection, u"Lt", 4.8);
  const int norm = static_cast<int>(ShellGetProfileInt(m_strSection, u"Norm", m_nNorm));
  m_nNorm = norm >= NORM_ISO_DIN && norm <= NORM_ISO12085 ? norm : NORM_ISO_DIN;
  m_nStylus = static_cast<int>(ShellGetProfileInt(m_strSection, u"Stylus", m_nStylus));
}

void CIIKorvaneKV7::SaveSettings() const {
  CRegistryHelpers::WriteUserRegistryDouble(m_strSection, u"Lt", m_dTraverseLength);
  ShellWriteProfileInt(m_strSection, u"Norm", m_nNorm);
  ShellWriteProfileInt(m_strSection, u"Stylus", m_nStylus);
}

void CIIKorvaneKV7::ApplyStylus() {
  const CString section = m_strSection + u"\\" + GetStylusModeName(m_nStylus, FALSE);
  const double ra = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, section, u"RaCalibration", 0.0);
  m_bZFactor = !std::isnan(ra) && ra >= 0.01 && ra <= 10.0;
  if (m_bZFactor) m_dZFactor = ra;
  const double pre = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, section, u"AccelerationCalibration", -1.0);
  m_bPreTravel = !std::isnan(pre) && pre != -1.0;
  if (m_bPreTravel) m_dPreTravel = pre;
  const double sm = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, section, u"SmCalibartion", 0.0);
  m_bLengthFactor = !std::isnan(sm) && sm >= 0.5 && sm <= 1.5;
  if (m_bLengthFactor) m_dLengthFactor = sm;
}

void CIIKorvaneKV7::SaveCalibration() const {
  // The tracer's values go in together: an interrupted write leaves the old calibration or the new.
  CRegistryWriteGroup group;
  const CString section = m_strSection + u"\\" + GetStylusModeName(m_nStylus, FALSE);
  if (m_bZFactor) CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, section, u"RaCalibration", m_dZFactor);
  if (m_bPreTravel) CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, section, u"AccelerationCalibration", m_dPreTravel);
  if (m_bLengthFactor) CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, section, u"SmCalibartion", m_dLengthFactor);
}

// ---- the dialog ----

void CIIKorvaneKV7::ResetAcquisition() {
  m_arReceived.clear();
  m_arSamples.clear();
  m_nConsumed = 0;
  m_nScanned = 0;
  m_nStep = 0;
  m_nErrorCount = 0;
  m_bWaitingForAck = FALSE;
  m_bLiftMessagePending = TRUE;
  m_strStatusText.Empty();
  m_strFailure.Empty();
  m_nLastRefusal = -1;
  m_nRunBytes = 0;
  BeginStep(0);
}

BOOL CIIKorvaneKV7::OpenMeasurementDialog(CWnd* pParent) {
  ResetAcquisition();
  m_arSteps.clear();
  LoadSettings();
  ApplyStylus();
  LoadPortSettings();
  TKorvaneKV7DialogData data;
  LoadDialogData(data);
  const INT_PTR result = g_pfnRunner ? g_pfnRunner(this, pParent, data) : IDCANCEL;
  Disconnect();
  SaveSettings();
  SavePortSettings();
  SaveDialogData(data);
  return result == IDOK;
}

// ---- the line ----

int CIIKorvaneKV7::Hear(BYTE* pBuffer, int nMax) {
  const int got = ReceiveBytes(pBuffer, nMax);
  if (got > 0) m_dwHeard = Now();
  return got;
}

DWORD CIIKorvaneKV7::Silence() const { return m_bOwed ? Now() - m_dwHeard : 0; }

void CIIKorvaneKV7::DrainPort() {
  BYTE chunk[1024];
  // A line that never stops talking would hold the drain for ever: past the largest answer, what
  // still comes is left to the next exchange's give-up time.
  for (int total = 0, got; total < MAX_ANSWER && (got = Hear(chunk, sizeof chunk)) > 0;) total += got;
}

BOOL CIIKorvaneKV7::OnPortOpened(CString& strFailure) {
  // A silence heard on another port or at another speed says nothing of this link.
  if (m_nOwedPort != m_nComPort || m_nOwedSpeed != m_nComSpeed) m_bOwed = FALSE;
  if (!SendCommandNoAnswer('K')) {
    strFailure = u"SendCommand(KV7_SetMeasurementExtern) failed";
    return FALSE;
  }
  DrainPort();
  // A stream whose stop was never acknowledged may still run: it is stopped now, or nothing else can
  // be read on this line. The stop is a toggle, so the line is looked at first: a quiet one is a
  // stopped stream (the instrument was reset or reconnected meanwhile), which the toggle would start.
  if (m_bGaugeStreaming && !LineTalks()) {
    SpyLogWrite(u"INFOS: CIIKorvaneKV7, the gauge stream left running has stopped: the line is quiet.");
    m_bGaugeStreaming = FALSE;
  }
  if (m_bGaugeStreaming && !SendCommandNoAnswer('J')) {
    strFailure = u"SendCommand(KV7_StopGaugeStream) failed";
    return FALSE;
  }
  m_bGaugeStreaming = FALSE;
  return TRUE;
}

BOOL CIIKorvaneKV7::LineTalks() {
  BYTE chunk[256];
  const DWORD start = Now();
  do {
    if (Hear(chunk, sizeof chunk) > 0) {
      DrainPort();
      return TRUE;
    }
    Wait(10);
  } while (Now() - start < static_cast<DWORD>(kKv7StreamListenMs));
  return FALSE;
}

CString CIIKorvaneKV7::PortFailureDetail(DWORD dwCode) const { return u" (" + QFormatSystemMessage(dwCode) + u")"; }

void CIIKorvaneKV7::Disconnect() {
  if (!IsPortOpen()) return;
  DrainPort();
  // A stop that went unacknowledged leaves the stream marked as running, for the next opening to stop.
  if (m_bGaugeStreaming && SendCommandNoAnswer('J')) m_bGaugeStreaming = FALSE;
  // Once the instrument took the end of remote mode, it owes nothing of it.
  if (SendCommandNoAnswer('L')) m_bOwed = FALSE;
  static const BYTE kKv7End[2] = {0x00, 0x01};
  SendBytes(kKv7End, 2);
  ClosePort();
}

BOOL CIIKorvaneKV7::CheckAnswer(const BYTE* p, int n, int* pnCode) const {
  if (pnCode) *pnCode = -1;
  if (m_bWaitingForAck && Now() - m_dwEscTime > ACK_TIMEOUT_MS) return TRUE;
  if (n < 3) return FALSE;
  if (p[0] == ACK) {
    static const char kKv7Error[] = "ERROR:";
    return n >= 7 && std::equal(kKv7Error, kKv7Error + 6, p + 1);
  }
  if (p[0] != NAK) return FALSE;
  // The refusal is the frame NAK, code, EOT; or NAK and two bytes while no EOT has come.
  const bool refusal = (p[1] != EOT && p[2] == EOT) || (n == 3 && p[1] != EOT && p[2] != EOT);
  if (refusal && pnCode) *pnCode = p[1];
  return refusal;
}

BOOL CIIKorvaneKV7::SendCommand(BYTE nCode, int nParam1, int nParam2) {
  if (!m_bWaitingForAck) {
    const BYTE esc = ESC;
    m_bEscapeWritten = SendBytes(&esc, 1) == 1;
    m_dwEscTime = Now();
    m_bWaitingForAck = TRUE;
    // The silence counts from the first escape of those still unanswered, across exchanges and
    // openings of the port, until the instrument is heard.
    if (!m_bOwed) {
      m_bOwed = TRUE;
      m_dwHeard = m_dwEscTime;
      m_nOwedPort = m_nComPort;
      m_nOwedSpeed = m_nComSpeed;
    }
    return 0;
  }
  if (Unread() < 1) return 0;
  const BYTE front = m_arReceived[static_cast<size_t>(m_nConsumed)];
  if (front != ACK) SpyLogPrintf(u"WARNING: SendCommand() waiting for ACK (0x%02X) but received 0x%02X", ACK, front);
  BYTE frame[4];
  int size = 0;
  frame[size++] = nCode;
  if (nParam1 >= 0) {
    frame[size++] = static_cast<BYTE>(nParam1);
    if (nParam2 >= 0) frame[size++] = static_cast<BYTE>(nParam2);
  }
  frame[size++] = ETX;
  int written = 0;
  for (int i = 0; i < size; ++i) {
    written += SendBytes(frame + i, 1);
    if (i + 1 < size && m_nCharDelay > 0) Wait(static_cast<DWORD>(m_nCharDelay));
  }
  m_bWaitingForAck = FALSE;
  return written == size;
}

BOOL CIIKorvaneKV7::SendCommandEx(BYTE nCode, int nParam, std::vector<BYTE>& answer) {
  // The exchange works on the caller's buffer: the stepped buffer is left alone.
  std::vector<BYTE> saved;
  saved.swap(m_arReceived);
  const int savedConsumed = m_nConsumed, savedScanned = m_nScanned;
  m_arReceived = answer;
  m_nConsumed = 0;
  m_bWaitingForAck = FALSE;
  const DWORD start = Now();
  DWORD sent = 0;
  BOOL result = FALSE;
  BYTE chunk[1024];
  auto receive = [&]() {
    int total = 0;
    // At most an answer's worth per call, so that the give-up time is looked at between calls.
    for (int got; total < MAX_ANSWER && (got = Hear(chunk, sizeof chunk)) > 0;) {
      m_arReceived.insert(m_arReceived.end(), chunk, chunk + got);
      total += got;
    }
    return total;
  };
  bool frameSent = SendCommand(nCode, nParam) != 0;
  // A line that takes no byte is gone: nothing can acknowledge an escape that never left.
  if (!m_bEscapeWritten) {
    SpyLogPrintf(u"ERROR: SendCommandEx() the escape of command 0x%02X could not be written, given up", nCode);
    goto done;
  }
  while (!frameSent) {
    Wait(static_cast<DWORD>(m_nPollPeriod));
    receive();
    int code = -1;
    if (CheckAnswer(m_arReceived.data(), static_cast<int>(m_arReceived.size()), &code)) {
      SpyLogPrintf(u"ERROR: SendCommandEx() an error occured (code %d) !", code);
      goto done;
    }
    if (Now() - start > static_cast<DWORD>(GIVE_UP_MS)) {
      SpyLogPrintf(u"ERROR: SendCommandEx() no ACK for command 0x%02X within %d ms, given up", nCode, GIVE_UP_MS);
      goto done;
    }
    // An instrument silent past the longest an acknowledge may take, while it owed one or an answer, is
    // taken for gone: the escape went out as ever, and one look tells whether it came back.
    if (const DWORD silent = Silence(); silent > ACK_TIMEOUT_MS) {
      SpyLogPrintf(u"ERROR: SendCommandEx() no ACK for command 0x%02X, the instrument silent for %u ms, given up", nCode,
                   static_cast<unsigned>(silent));
      goto done;
    }
    frameSent = SendCommand(nCode, nParam) != 0;
  }
  // The answer is in at its end mark, an EOT after its first byte, however late a busy instrument or
  // machine brings it: a pause says nothing of it. A line that stays silent, or chatters on without
  // one (gauge levels), is left after the give-up time, so that the caller never hangs on it.
  sent = Now();
  for (size_t looked = 1, got = 0;;) {
    if (m_arReceived.size() > looked &&
        std::find(m_arReceived.begin() + static_cast<std::ptrdiff_t>(looked), m_arReceived.end(), EOT) != m_arReceived.end()) {
      m_bOwed = FALSE;
      break;
    }
    looked = std::max<size_t>(1, m_arReceived.size());
    if (Now() - sent > static_cast<DWORD>(GIVE_UP_MS)) {
      if (got > 0)
        SpyLogPrintf(u"WARNING: SendCommandEx() the line still talks %d ms after command 0x%02X, left", GIVE_UP_MS, nCode);
      else
        SpyLogPrintf(u"WARNING: SendCommandEx() no end of the answer to command 0x%02X within %d ms, left", nCode, GIVE_UP_MS);
      break;
    }
    Wait(static_cast<DWORD>(m_nPollPeriod));
    got = static_cast<size_t>(receive());
  }
  // What came is said unless it is one frame, the ACK and a body closed by its only EOT.
  if (const size_t n = m_arReceived.size();
      n < 2 || m_arReceived.front() != ACK || std::find(m_arReceived.begin(), m_arReceived.end(), EOT) != m_arReceived.end() - 1)
    SpyLogPrintf(u"WARNING: SendCommandEx() the answer to command 0x%02X is no frame (%d bytes)", nCode, static_cast<int>(n));
  result = TRUE;
done:
  m_bWaitingForAck = FALSE;
  answer.swap(m_arReceived);
  m_arReceived.swap(saved);
  m_nConsumed = savedConsumed;
  m_nScanned = savedScanned;
  return result;
}

BOOL CIIKorvaneKV7::SendCommandNoAnswer(BYTE nCode, int nParam) {
  std::vector<BYTE> discarded;
  return SendCommandEx(nCode, nParam, discarded);
}

// ---- the measurement sequence ----

int CIIKorvaneKV7::TraverseMicrometres() const {
  double x = m_dTraverseLength;
  if (m_bPreTravel && m_nCalibrationMode != 2) x += m_dPreTravel;
  if (m_bLengthFactor && m_nCalibrationMode == 0) x *= m_dLengthFactor;
  const double rounded = std::round(x * 1000.0);
  if (!(rounded < kKv7MaxTraverse)) return kKv7MaxTraverse;
  return rounded < 0 ? 0 : SaturatedLong(rounded);
}

BOOL CIIKorvaneKV7::StartMeasurement() {
  // Whatever becomes of this run, the last one's samples are not its profile.
  ResetAcquisition();
  // Whether a stream was left running, before the opening's own exchanges change what is known.
  const BOOL streaming = m_bGaugeStreaming;
  if (!InitComPort()) {
    FailRun(LoadStringById(streaming ? IDS_MEASURE_FAIL_STREAMING : IDS_MEASURE_UNABLE_TO_START));
    return FALSE;
  }
  BuildMeasurementSequence();
  return TRUE;
}

void CIIKorvaneKV7::BuildMeasurementSequence() {
  m_nStep = 0;
  m_arSteps = {&CIIKorvaneKV7::SendNorm, &CIIKorvaneKV7::OnAnswer, &CIIKorvaneKV7::SendStart, &CIIKorvaneKV7::OnAnswer,
               &CIIKorvaneKV7::SendMemory, &CIIKorvaneKV7::OnAnswer, &CIIKorvaneKV7::SendLength, &CIIKorvaneKV7::OnAnswer,
               &CIIKorvaneKV7::SendLastSetUp, &CIIKorvaneKV7::OnAnswer};
  if (m_nStylus == STYLUS_ROUGHNESS || m_nStylus == STYLUS_CONTOUR)
    m_arSteps.insert(m_arSteps.end(), {&CIIKorvaneKV7::SendMeasure, &CIIKorvaneKV7::OnAnswer, &CIIKorvaneKV7::SendPoints,
                                       &CIIKorvaneKV7::OnPointsAnswer});
  m_arSteps.insert(m_arSteps.end(), {&CIIKorvaneKV7::SendReturn, &CIIKorvaneKV7::OnAnswer});
  // The profile's X step follows the traverse that was sent: past the cap it covers less.
  double wanted = m_dTraverseLength;
  if (m_bPreTravel && m_nCalibrationMode != 2) wanted += m_dPreTravel;
  if (m_bLengthFactor && m_nCalibrationMode == 0) wanted *= m_dLengthFactor;
  m_dSentRatio = wanted * 1000.0 > kKv7MaxTraverse ? kKv7MaxTraverse / (wanted * 1000.0) : 1.0;
}

int CIIKorvaneKV7::SendNorm(const BYTE*, int) {
  m_strStatusText = LoadStringById(IDS_KV7_UPDATING_CONFIGURATION);
  return SendCommand('T', m_nNorm);
}

int CIIKorvaneKV7::SendStart(const BYTE*, int) { return SendCommand('U', 0); }

int CIIKorvaneKV7::SendMemory(const BYTE*, int) {
  const int old = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, m_strSection, u"Use Old Memory Command", 0);
  return SendCommand(old == 1 ? 'V' : 'Y', 0);
}

int CIIKorvaneKV7::SendLength(const BYTE*, int) {
  const int n = TraverseMicrometres();
  return SendCommand('a', n & 0xFF, (n >> 8) & 0xFF);
}

int CIIKorvaneKV7::SendLastSetUp(const BYTE*, int) { return SendCommand('Q', 0); }

int CIIKorvaneKV7::SendMeasure(const BYTE*, int) {
  m_strStatusText = LoadStringById(IDS_MEASURE_STARTING);
  return SendCommand(m_nStylus == STYLUS_ROUGHNESS ? '>' : 'H');
}

int CIIKorvaneKV7::SendPoints(const BYTE*, int) { return SendCommand(m_nStylus == STYLUS_ROUGHNESS ? '<' : 'I'); }

int CIIKorvaneKV7::SendReturn(const BYTE*, int) {
  if (m_nStylus == STYLUS_CONTOUR && m_bLiftMessagePending && !m_bWaitingForAck) {
    m_bLiftMessagePending = FALSE;
    MessageBoxById(IDS_KV7_LIFT_CONTOUR, MB_OK, IDS_KV7_LIFT_CONTOUR);
  }
  m_strStatusText = Kv7WithDots(IDS_KV7_MOVING_BACK);
  return SendCommand('M');
}

int CIIKorvaneKV7::FindFrameEnd() {
  const int size = static_cast<int>(m_arReceived.size());
  int at = std::max(m_nScanned, m_nConsumed + 1);
  for (; at < size; ++at)
    if (m_arReceived[static_cast<size_t>(at)] == EOT) {
      m_nScanned = at;
      return at;
    }
  m_nScanned = at;
  return -1;
}

void CIIKorvaneKV7::Consume(int n) {
  // Only answers are consumed: the instrument owes nothing until the next escape.
  m_bOwed = FALSE;
  m_nConsumed = std::min(m_nConsumed + n, static_cast<int>(m_arReceived.size()));
  m_nScanned = std::max(m_nScanned, m_nConsumed);
}

int CIIKorvaneKV7::OnAnswer(const BYTE*, int) {
  const int end = FindFrameEnd();
  if (end < 0) return 0;
  Consume(end + 1 - m_nConsumed);
  return 1;
}

int CIIKorvaneKV7::OnAnswer2(const BYTE* p, int n) { return OnAnswer(p, n); }

int CIIKorvaneKV7::OnPointsAnswer(const BYTE* p, int n) {
  if (n < 5 || p[0] != ACK) return 0;
  const int resolution = p[1];
  // The byte between the resolution and the count is always 0: anything else is no data answer.
  if (p[2] != 0) return -1;
  const int count = p[3] | (p[4] << 8);
  const int total = 2 * count + 6;
  // The count tells the answer's time on the line: a slow one carries it whole within its bound.
  StepCarries(static_cast<unsigned long long>(total));
  const double percent = std::clamp(std::round(100.0 * n / total), 0.0, 100.0);
  CString progress;
  progress.Format(u" (%d %%)", SaturatedLong(percent));
  m_strStatusText = LoadStringById(IDS_KV7_RETRIEVING_POINTS) + progress;
  if (n < total) return 0;
  // A resolution of 0 gives no Z step, and an answer not closed by its EOT where the count says is
  // not the answer of that count.
  if (resolution == 0 || p[total - 1] != EOT) return -1;
  m_nZResolution = resolution;
  m_arSamples.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto raw = static_cast<unsigned short>(p[5 + 2 * i] | (p[6 + 2 * i] << 8));
    m_arSamples[static_cast<size_t>(i)] = static_cast<short>(-static_cast<short>(raw));
  }
  Consume(total);
  return 1;
}

int CIIKorvaneKV7::OnStoredLengthAnswer(const BYTE*, int) {
  const int end = FindFrameEnd();
  if (end < 0) return 0;
  const TKorvaneKV7Reply reply(m_arReceived.data() + m_nConsumed, end + 1 - m_nConsumed);
  CString text = Kv7Trimmed(reply.GetDataText());
  if (text.Left(3).CompareNoCase(u"Lt=") == 0) text = Kv7Trimmed(text.Mid(3));
  // The number at the start; unit letters after it are left.
  const std::string narrow = text.ToUtf8();
  char* stop = nullptr;
  const double mm = std::strtod(narrow.c_str(), &stop);
  if (stop == narrow.c_str() || !std::isfinite(mm) || mm <= 0.0) AfxThrowUserException();
  m_dTraverseLength = mm;
  Consume(end + 1 - m_nConsumed);
  return 1;
}

BOOL CIIKorvaneKV7::IsAnswerStep(StepHandler h) const {
  return h == &CIIKorvaneKV7::OnAnswer || h == &CIIKorvaneKV7::OnAnswer2 || h == &CIIKorvaneKV7::OnPointsAnswer ||
         h == &CIIKorvaneKV7::OnStoredLengthAnswer;
}

void CIIKorvaneKV7::StepError() {
  ++m_nErrorCount;
  if (m_nErrorCount > m_nMaxErrorCount) {
    SpyLogPrintf(u"ERROR: too many errors occurred when measuring (step %d) !", m_nStep);
    AfxThrowUserException();
  }
  SpyLogPrintf(u"WARNING: an error occurred when measuring (step %d), will retry up to %d times", m_nStep, m_nMaxErrorCount);
  if (!m_bWaitingForAck) {
    m_nStep = std::max(0, m_nStep - 1);
    while (m_nStep > 0 && IsAnswerStep(m_arSteps[static_cast<size_t>(m_nStep)])) --m_nStep;
  }
  m_arReceived.clear();
  m_nConsumed = 0;
  m_nScanned = 0;
  m_bWaitingForAck = FALSE;
}

BOOL CIIKorvaneKV7::FetchData() {
  if (s_bInStep) return FALSE;
  s_bInStep = TRUE;
  try {
    if (m_nStep < 0 || m_nStep >= static_cast<int>(m_arSteps.size())) AfxThrowUserException();
    BYTE chunk[READ_CHUNK];
    if (const int got = Hear(chunk, READ_CHUNK); got > 0) {
      m_arReceived.insert(m_arReceived.end(), chunk, chunk + got);
      m_nRunBytes += static_cast<unsigned>(got);
    }
    const BYTE* unread = m_arReceived.data() + m_nConsumed;
    const int n = Unread();
    int done = 0;
    int code = -1;
    if (n > MAX_ANSWER || CheckAnswer(unread, n, &code)) {
      m_nLastRefusal = code;
      done = -1;
    } else {
      done = (this->*m_arSteps[static_cast<size_t>(m_nStep)])(unread, n);
    }
    BOOL finished = FALSE;
    if (done < 0) {
      StepError();
    } else if (done > 0) {
      finished = ++m_nStep == static_cast<int>(m_arSteps.size());
      BeginStep(m_nRunBytes);
    }
    // The step's time-out counts from its start: a retry, or a line that never stops talking, does
    // not put it off.
    if (!finished && StepOverdue(m_nRunBytes)) {
      FailTimeout(m_nRunBytes);
      AfxThrowUserException();
    }
    s_bInStep = FALSE;
    return finished;
  } catch (CUserException&) {
  } catch (std::bad_alloc&) {
    SpyLogWrite(u"ERROR: CIIKorvaneKV7::FetchData(), out of memory, the measurement ends");
  }
  // Retries that ended on the instrument's refusal say its code.
  if (m_nLastRefusal >= 0)
    FailErrorCode(m_nLastRefusal);
  else
    FailMalformed(m_nStep);
  s_bInStep = FALSE;
  return TRUE;
}

CKXMatrix16* CIIKorvaneKV7::ReturnProfile() {
  // Points of a run that ended in an error are no measurement, however many had come.
  if (!m_strFailure.IsEmpty()) return nullptr;
  const int total = static_cast<int>(m_arSamples.size());
  if (total < kKv7MinSamples || m_nZResolution <= 0) return nullptr;
  const double length = m_dTraverseLength * m_dSentRatio;
  int n = total;
  if (m_bPreTravel && m_dPreTravel != 0.0 && m_nCalibrationMode != 2 && m_dTraverseLength > 0.0)
    n = SaturatedRound(total * (1.0 - m_dPreTravel / m_dTraverseLength));
  if (n < 2 || n > total || !(length > 0.0)) return nullptr;
  auto* profile = new CKXMatrix16(n, 1);
  LONG* samples = profile->GetSamples();
  const short* from = m_arSamples.data() + (total - n);
  for (int i = 0; i < n; ++i) samples[i] = -static_cast<LONG>(from[i]);
  double z = 1.0 / m_nZResolution;
  if (m_nStylus == STYLUS_ROUGHNESS) z *= kKv7RoughnessZ;
  else if (m_nStylus == STYLUS_CONTOUR) z *= kKv7ContourZ;
  if (m_bZFactor && m_nCalibrationMode != 1 && m_nCalibrationMode != 4) z *= m_dZFactor;
  SetMeasuredProfileAxes(*profile, length / (n - 1), u"mm", z, u"um", u"um", 1.0);
  profile->ApplyUnitPreferences(CurrentComputationContext());
  return profile;
}

// ---- gauge and norm ----

int CIIKorvaneKV7::ReadGaugeSignal() {
  try {
    if (!IsPortOpen()) {
      if (!InitComPort()) return 0;
      if (!SendCommandNoAnswer('J')) return 0;
      m_bGaugeStreaming = TRUE;
      Wait(static_cast<DWORD>(m_nGaugeSettle));
    }
    std::vector<BYTE> bytes;
    BYTE chunk[1024];
    for (int got; (got = Hear(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    double sum = 0.0;
    int count = 0;
    long long number = -1;
    for (BYTE b : bytes) {
      if (b >= '0' && b <= '9') {
        number = std::min<long long>((number < 0 ? 0 : number) * 10 + (b - '0'), 1000000000LL);
      } else if (number >= 0) {
        sum += static_cast<double>(number);
        ++count;
        number = -1;
      }
    }
    return count ? SaturatedRound(sum / count) : 0;
  } catch (CUserException&) {
    return 0;
  }
}

BOOL CIIKorvaneKV7::DetectIso12085Support(BOOL bForce) {
  CWaitCursor wait;
  const LONGLONG now = static_cast<LONGLONG>(std::time(nullptr));
  if (!bForce && RecentIso12085Answer(now, m_bCanIso12085)) return m_bCanIso12085;
  try {
    if (!InitComPort()) AfxThrowUserException();
    const BYTE cr = 0x0D;
    if (SendBytes(&cr, 1) != 1) AfxThrowUserException();
    BYTE chunk[1024];
    do {
      Wait(static_cast<DWORD>(m_nDetectDrain));
    } while (Hear(chunk, sizeof chunk) > 0);
    Wait(static_cast<DWORD>(m_nDetectDelay));
    SendCommandNoAnswer('3');
    std::vector<BYTE> answer;
    SendCommandEx('3', -1, answer);
    const TKorvaneKV7Reply norm(answer);
    if (!norm.IsComplete()) AfxThrowUserException();
    const CString text = norm.GetDataText();
    if (text != u"ISO12085") {
      if (text != u"ISO&DIN" && text != u"JIS") AfxThrowUserException();
      std::vector<BYTE> tried;
      if (!SendCommandEx('T', NORM_ISO12085, tried)) AfxThrowUserException();
      const TKorvaneKV7Reply reply(tried);
      if (tried.empty() || !reply.IsComplete()) AfxThrowUserException();
      // A refusal of the norm is an answer too, but a no.
      if (reply.m_nLeadByte != ACK || CheckAnswer(tried.data(), static_cast<int>(tried.size()))) AfxThrowUserException();
      SendCommandNoAnswer('T', text == u"JIS" ? NORM_JIS : NORM_ISO_DIN);
    }
    m_bCanIso12085 = TRUE;
    KeepIso12085Answer(now, TRUE);
  } catch (CUserException&) {
    m_bCanIso12085 = FALSE;
    if (m_nNorm == NORM_ISO12085) SetNorm(NORM_ISO_DIN);
  }
  Disconnect();
  return m_bCanIso12085;
}

// ---- the instrument's memory ----

BOOL CIIKorvaneKV7::OpenDownloadDialog(CWnd* pParent, CKXDocument* pDocument) {
  if (!g_pfnDownloadRunner || !pDocument) return FALSE;
  ResetAcquisition();
  m_arSteps.clear();
  LoadSettings();
  ApplyStylus();
  LoadPortSettings();
  return g_pfnDownloadRunner(this, pParent, pDocument) == IDOK;
}

int CIIKorvaneKV7::QueryStoredCount() {
  std::vector<BYTE> answer;
  if (!SendCommandEx('6', -1, answer)) return -1;
  // The exchange ends at the answer's EOT: an answer without it was cut short, and the digits that
  // came may be the start of a larger count.
  const TKorvaneKV7Reply reply(answer);
  if (!reply.IsComplete()) return -1;
  const CString text = Kv7Trimmed(reply.GetDataText());
  if (text.IsEmpty() || text[0] < u'0' || text[0] > u'9') return 0;
  // A count past what an instrument's memory holds is no answer: it would fill the list for ever.
  for (int i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (i >= 5) return -1;
  const int n = Kv7LeadingNumber(text);
  return n > MAX_STORED ? -1 : n;
}

BOOL CIIKorvaneKV7::DeleteStoredProfiles() {
  std::vector<BYTE> answer;
  if (!SendCommandEx('D', -1, answer)) return FALSE;
  return TKorvaneKV7Reply(answer).IsComplete();
}

int CIIKorvaneKV7::BuildDownloadSequence(const std::vector<int>& arPositions) {
  ResetAcquisition();
  m_nDownloadPosition = 0;
  m_arPositions = arPositions;
  // What a failed download left is replaced, not added to.
  ClearDownloaded();
  m_dwLastByte = Now();
  m_dSentRatio = 1.0;
  m_arSteps = {&CIIKorvaneKV7::SendStart, &CIIKorvaneKV7::OnAnswer};
  for (size_t i = 0; i < arPositions.size(); ++i)
    m_arSteps.insert(m_arSteps.end(), {&CIIKorvaneKV7::SendStoredProfile, &CIIKorvaneKV7::OnPointsAnswer,
                                       &CIIKorvaneKV7::SendStoredLength, &CIIKorvaneKV7::OnStoredLengthAnswer,
                                       &CIIKorvaneKV7::AppendDownloaded});
  return 1;
}

int CIIKorvaneKV7::SendStoredProfile(const BYTE*, int) {
  if (m_nDownloadPosition < 0 || m_nDownloadPosition >= static_cast<int>(m_arPositions.size())) AfxThrowUserException();
  m_arSamples.clear();
  return SendCommand('X', m_arPositions[static_cast<size_t>(m_nDownloadPosition)] & 0xFF);
}

int CIIKorvaneKV7::SendStoredLength(const BYTE*, int) { return SendCommand('7'); }

int CIIKorvaneKV7::AppendDownloaded(const BYTE*, int) {
  // A stored profile that makes none (too few points) ends the download: the bank takes no empty entry.
  std::unique_ptr<CKXMatrix16> profile(ReturnProfile());
  if (!profile) AfxThrowUserException();
  m_arDownloaded.push_back(profile.get());
  profile.release();
  m_arSamples.clear();
  ++m_nDownloadPosition;
  return 1;
}

BOOL CIIKorvaneKV7::StepDownload(int& nPercent, int& bMore) {
  const int steps = static_cast<int>(m_arSteps.size());
  auto percent = [&]() { return steps ? m_nStep * 100 / steps : 100; };
  nPercent = percent();
  if (s_bInStep) return TRUE;
  s_bInStep = TRUE;
  BOOL result = TRUE;
  try {
    BYTE chunk[READ_CHUNK];
    if (const int got = Hear(chunk, READ_CHUNK); got > 0) {
      m_arReceived.insert(m_arReceived.end(), chunk, chunk + got);
      m_nRunBytes += static_cast<unsigned>(got);
      m_dwLastByte = Now();
    }
    // An instrument that hung up or fell silent would keep the dialog waiting for ever.
    if (Now() - m_dwLastByte > static_cast<DWORD>(m_nDataTimeout)) {
      SpyLogPrintf(u"Data timeout: no data received for %d ms.", m_nDataTimeout);
      FailTimeout(m_nRunBytes);
      AfxThrowUserException();
    }
    const int n = Unread();
    int code = -1;
    if (n > MAX_ANSWER || CheckAnswer(m_arReceived.data() + m_nConsumed, n, &code)) {
      m_nLastRefusal = code;
      StepError();
    } else {
      if (m_nStep < 0 || m_nStep >= steps) AfxThrowUserException();
      if ((this->*m_arSteps[static_cast<size_t>(m_nStep)])(m_arReceived.data() + m_nConsumed, n) > 0) {
        ++m_nStep;
        BeginStep(m_nRunBytes);
      }
      nPercent = percent();
      if (m_nStep >= steps) bMore = 0;
    }
    // As in a measurement, a step's time-out counts from its start however much the line talks.
    if (bMore && StepOverdue(m_nRunBytes)) {
      FailTimeout(m_nRunBytes);
      AfxThrowUserException();
    }
  } catch (CUserException&) {
    result = FALSE;
  } catch (std::bad_alloc&) {
    SpyLogWrite(u"ERROR: CIIKorvaneKV7::StepDownload(), out of memory, the download ends");
    result = FALSE;
  }
  if (!result) {
    // Retries that ended on the instrument's refusal say its code; the first reason stands.
    if (m_nLastRefusal >= 0)
      FailErrorCode(m_nLastRefusal);
    else
      FailMalformed(m_nStep);
  }
  s_bInStep = FALSE;
  return result;
}

void CIIKorvaneKV7::ClearDownloaded() {
  for (CKXMatrix16* p : m_arDownloaded) delete p;
  m_arDownloaded.clear();
}

int CIIKorvaneKV7::TakeDownloadedProfiles(std::vector<CKXMatrix16*>& arTarget) {
  for (CKXMatrix16* p : arTarget) delete p;
  arTarget = std::move(m_arDownloaded);
  m_arDownloaded.clear();
  return 1;
}

// ---- calibration ----

BOOL CIIKorvaneKV7::OpenCalibrationDialog(CWnd* pParent) {
  if (!g_pfnCalibrationRunner) return FALSE;
  ResetAcquisition();
  m_arSteps.clear();
  LoadSettings();
  LoadPortSettings();
  g_pfnCalibrationRunner(this, pParent);
  // Later measurements apply every factor again.
  SetCalibrationMode(0);
  ApplyStylus();
  return TRUE;
}

BOOL CIIKorvaneKV7::ValidateCalibration(int nType, double dExpectedMm, double dMeasuredMm, double* pdFactor) {
  // A measured value of 0 (or none) gives no factor: expected / 0 would be stored.
  if (!std::isfinite(dExpectedMm) || !std::isfinite(dMeasuredMm) || dMeasuredMm <= 0.0 || dExpectedMm <= 0.0) return FALSE;
  const double factor = dExpectedMm / dMeasuredMm;
  if (!std::isfinite(factor)) return FALSE;
  if (nType == 1 || nType == 4)
    SetZFactor(factor);
  else if (nType == 3 || nType == 5)
    SetLengthFactor(factor);
  else
    return FALSE;
  SaveCalibration();
  if (pdFactor) *pdFactor = factor;
  return TRUE;
}
