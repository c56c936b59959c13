#include "IIMorvatic3Plus.h"

#include <algorithm>

#include "DateTime.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "LineTime.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "SpyLog.h"
#include "UnitNormalisation.h"
#include "resource.h"

namespace {

constexpr int kIdMorvatic25 = 24;
constexpr DWORD kMaxRead = 25001;
constexpr int kMinPoints = 8;
constexpr int kWakeUpZeros = 500;
constexpr int kBaud = 9600;

// The length the block announces: both count bytes unsigned, plus head and trailer.
size_t ExpectedLength(const std::vector<BYTE>& buffer) {
  return static_cast<size_t>(buffer[0]) * 256 + buffer[1] + 5;
}

}  // namespace

CIIMorvatic3Plus::CIIMorvatic3Plus(int nId) {
  m_nInstrumentId = nId == kIdMorvatic25 ? kIdMorvatic25 : 11;
  m_strName = nId == kIdMorvatic25 ? u"Morvatic 25" : u"Morvatic 3+";
  m_nPictureId = nId == kIdMorvatic25 ? 887 : 553;
  m_strSection = u"Profilers\\" + m_strName;
}

CIIMorvatic3Plus::~CIIMorvatic3Plus() { AbortMeasure(); }

void CIIMorvatic3Plus::ClosePort() {
  if (m_hPort) CloseCommPort(m_hPort);
  m_hPort = nullptr;
}

BOOL CIIMorvatic3Plus::InitComPort() {
  ClosePort();
  CString name, failure;
  name.Format(u"COM%d", m_nComPort + 1);
  CString definition;
  definition.Format(u"COM%d: baud=%d parity=%c data=%d stop=%d", m_nComPort + 1, kBaud, 'N', 8, 1);
  DCB dcb{};
  m_hPort = OpenCommPort(name);
  if (m_hPort == INVALID_HANDLE_VALUE) {
    m_hPort = nullptr;
    failure = u"CreateFile failed! (";
  } else if (!SetCommMask(m_hPort, EV_RXCHAR)) {
    failure = u"SetCommMask failed! (";
  } else if (!GetCommState(m_hPort, &m_SavedState)) {
    failure = u"GetCommState failed! (";
  } else if (dcb = m_SavedState, !BuildCommDCB(definition, &dcb)) {
    failure = u"BuildCommDCB failed! (error code ";
  } else if (dcb.BaudRate = CBR_9600, !SetCommState(m_hPort, &dcb)) {
    failure = u"SetCommState failed! (";
  } else {
    DWORD errors = 0;
    COMSTAT stat{};
    // Reads return at once with what waits: the dialog polls.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
    if (!ClearCommError(m_hPort, &errors, &stat))
      failure = u"ClearCommError failed! (";
    else if (!PurgeComm(m_hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
      failure = u"PurgeComm failed! (";
    else if (SetCommTimeouts(m_hPort, &timeouts))
      return TRUE;
    else
      failure = u"SetCommTimeouts failed! (";
  }
  const CString code = FormatNumberWithPrefs(static_cast<double>(GetLastError()));
  failure += code;
  if (failure.Find(u"BuildCommDCB") == 0) failure += u", dcbString:" + definition;
  SpyLogWrite(failure + u")");
  ClosePort();
  return FALSE;
}

void CIIMorvatic3Plus::RaiseRts() {
  DCB dcb{};
  if (!m_hPort || !GetCommState(m_hPort, &dcb)) return;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  SetCommState(m_hPort, &dcb);
}

void CIIMorvatic3Plus::WakeUp() {
  const BYTE zero = 0, one = 1;
  DWORD written = 0;
  // The instrument wakes on a slow stream of zeros: one byte per write, as it expects.
  for (int i = 0; i < kWakeUpZeros && m_hPort; ++i) WriteCommPort(m_hPort, &zero, 1, &written);
  if (m_hPort) WriteCommPort(m_hPort, &one, 1, &written);
  m_Buffer.clear();
}

BOOL CIIMorvatic3Plus::StartMeasurement() {
  // The last block is not this measurement's, even when the port does not open.
  m_Buffer.clear();
  m_bComplete = false;
  m_strFailure.Empty();
  // The request is the step's start.
  m_dwStepStart = GetTickCount();
  m_bStepTimed = true;
  if (!InitComPort()) return FALSE;
  WakeUp();
  RaiseRts();
  return TRUE;
}

BOOL CIIMorvatic3Plus::WaitForMeasure() {
  m_Buffer.clear();
  m_bComplete = false;
  m_strFailure.Empty();
  // Waiting for a measurement started on the instrument has no bound: the step starts with its first bytes.
  m_bStepTimed = false;
  if (!InitComPort()) return FALSE;
  RaiseRts();
  m_Buffer.clear();
  return TRUE;
}

BOOL CIIMorvatic3Plus::AbortMeasure() {
  if (m_hPort) SetCommState(m_hPort, &m_SavedState);
  ClosePort();
  return TRUE;
}

BOOL CIIMorvatic3Plus::StepOverdue() const {
  // The block's count, once it came, tells its time on the line: the longest one outlasts the silence
  // bound.
  const size_t carries = m_Buffer.size() < 2 ? 0 : ExpectedLength(m_Buffer);
  const long long bound = StepBoundMs(carries, kBaud, LineBitsPerChar(8, 'N', 1), m_nStepTimeoutMs);
  return m_bStepTimed && bound > 0 && static_cast<long long>(GetTickCount() - m_dwStepStart) > bound;
}

BOOL CIIMorvatic3Plus::IsDataAvailable() {
  if (!m_hPort) return FALSE;
  // A block that stopped short has nothing more to read, yet its step must still end.
  if (!m_Buffer.empty() && StepOverdue()) return TRUE;
  DWORD errors = 0;
  COMSTAT stat{};
  return ClearCommError(m_hPort, &errors, &stat) && stat.cbInQue > 0;
}

BOOL CIIMorvatic3Plus::FetchData() {
  DWORD errors = 0;
  COMSTAT stat{};
  DWORD got = 0;
  if (m_hPort && ClearCommError(m_hPort, &errors, &stat) && stat.cbInQue > 0) {
    BYTE chunk[kMaxRead];
    if (!ReadCommPort(m_hPort, chunk, std::min<DWORD>(stat.cbInQue, kMaxRead), &got)) got = 0;
    if (got > 0 && !m_bStepTimed) {
      m_dwStepStart = GetTickCount();
      m_bStepTimed = true;
    }
    m_Buffer.insert(m_Buffer.end(), chunk, chunk + got);
  }
  SpyLogPrintf(u"%04d bytes received\n", static_cast<int>(got));
  const size_t n = m_Buffer.size() < 2 ? 0 : ExpectedLength(m_Buffer);
  if (m_Buffer.size() < 2 || m_Buffer.size() < n) {
    // A line that keeps talking, slowly or in a block that never closes, ends with the step's time-out
    // as a silent one does.
    if (m_Buffer.empty() || !StepOverdue()) return FALSE;
    m_strFailure = FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<size_t>(m_Buffer.size(), 0x7FFFFFFF)));
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_strName.GetString(), m_strFailure.GetString());
    return TRUE;
  }
  // Bytes past the announced block belong to no profile: the block is complete at its length.
  if (m_Buffer.size() > n) {
    SpyLogPrintf(u"WARNING: CIIMorvatic3Plus::FetchData(), %d bytes past the end of the block ignored\n",
                 static_cast<int>(m_Buffer.size() - n));
    m_Buffer.resize(n);
  }
  SpyLogPrintf(u"All data received, total %d bytes\n", static_cast<int>(n));
  // The trailer closes the block where its count says: without it the count does not describe what
  // came (a flood, a block cut and run into another), and no profile is made of it.
  if (m_Buffer[n - 2] != 0x80 || m_Buffer[n - 1] != 0x80) {
    m_strFailure = FormatStringById(IDS_MEASURE_FAIL_MALFORMED, 1);
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_strName.GetString(), m_strFailure.GetString());
    return TRUE;
  }
  m_bComplete = true;
  return TRUE;
}

CKXMatrix16* CIIMorvatic3Plus::ReturnProfile() {
  // Only a block that came whole in this run: never the part of one a time-out left.
  if (!m_bComplete || m_Buffer.size() < 2) return nullptr;
  const int count = static_cast<signed char>(m_Buffer[0]) * 256 + m_Buffer[1];
  SpyLogPrintf(u"MSB=%d LSB=%d Nb points=%d\n", static_cast<int>(m_Buffer[0]), static_cast<int>(m_Buffer[1]), count);
  if (count < kMinPoints || m_Buffer.size() < static_cast<size_t>(count) + 3) return nullptr;
  const int density = static_cast<signed char>(m_Buffer[2]);
  SpyLogPrintf(u"%d points by micron.\n", density);
  // A faulty instrument's density would give an infinite or negative step.
  if (density <= 0) {
    SpyLogPrintf(u"ERROR: CIIMorvatic3Plus::ReturnProfile(), invalid density %d, no profile\n", density);
    return nullptr;
  }
  auto* profile = new CKXMatrix16(count, 1);
  LONG* samples = profile->GetSamples();
  LONG z = 0;
  for (int i = 0; i < count; ++i) {
    z += static_cast<signed char>(m_Buffer[3 + static_cast<size_t>(i)]);
    samples[i] = z;
  }
  if (m_Buffer.size() >= static_cast<size_t>(count) + 5)
    SpyLogPrintf(u"Last bytes received: 0x%02X 0x%02X\nShould be 0x80 0x80\n", static_cast<int>(m_Buffer[3 + count]),
                 static_cast<int>(m_Buffer[4 + count]));
  else
    SpyLogPrintf(u"Not enough data to read the last bytes\n");
  SetMeasuredProfileAxes(*profile, 1.0 / density, u"um", 10.0, u"nm", u"nm", 1.0);
  if (IsMetricSystem())
    NormaliseMatrixUnits(*profile, CurrentComputationContext());
  else
    ConvertMatrixToImperial(*profile, CurrentComputationContext());
  return profile;
}
