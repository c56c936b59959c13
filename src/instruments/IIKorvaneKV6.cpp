#include "IIKorvaneKV6.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "CmdTarget.h"
#include "CommPort.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr int kKv6Id = 22;
constexpr int kKv6Picture = 667;
constexpr double kKv6CountsPerMicrometre = 33.0;
constexpr int kKv6DrainChunk = 1024;
// A version answer is a few characters: more without a CR is no version.
constexpr int kKv6VersionMax = 32;
// At most this much of an odd answer goes to the trace.
constexpr int kKv6LoggedMax = 96;

KorvaneKV6DialogRunner g_pfnMeasure = nullptr;
KorvaneKV6CalibrationRunner g_pfnCalibrate = nullptr;

bool Kv6StartsWith(const BYTE* p, int n, const char* text) {
  const int len = static_cast<int>(std::char_traits<char>::length(text));
  return n >= len && std::equal(text, text + len, reinterpret_cast<const char*>(p));
}

CString Kv6Bytes(const BYTE* p, int n) {
  CString s;
  for (int i = 0; i < n; ++i) s += static_cast<WCHAR>(p[i]);
  return s;
}

// What the instrument sent, fit for a text log line: printable ASCII as it is, anything else as \xNN.
CString Kv6Escaped(const BYTE* p, int n) {
  CString s;
  for (int i = 0; i < std::min(n, kKv6LoggedMax); ++i) {
    if (p[i] == '\\')
      s += u"\\\\";
    else if (p[i] >= 0x20 && p[i] < 0x7F)
      s += static_cast<WCHAR>(p[i]);
    else {
      CString hex;
      hex.Format(u"\\x%02X", static_cast<unsigned>(p[i]));
      s += hex;
    }
  }
  if (n > kKv6LoggedMax) s += u"...";
  return s;
}

// The bytes after the lines of a norm's name that open them: late answers to a "NORM?".
size_t Kv6AfterNormLines(const std::vector<BYTE>& bytes) {
  size_t at = 0;
  while (at < bytes.size() &&
         CIIKorvaneKV6::MatchNormName(bytes.data() + at, static_cast<int>(bytes.size() - at)) >= 0) {
    const auto cr = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), CIIKorvaneKV6::CR);
    if (cr == bytes.end()) return bytes.size();
    at = static_cast<size_t>(cr - bytes.begin()) + 1;
  }
  return at;
}

}  // namespace

BOOL CIIKorvaneKV6::s_bInStep = FALSE;
int CIIKorvaneKV6::s_nLastDumpLength = -1;
DWORD CIIKorvaneKV6::s_dwLastDumpChange = 0;

void SetKorvaneKV6DialogRunners(KorvaneKV6DialogRunner pfnMeasure, KorvaneKV6CalibrationRunner pfnCalibrate) {
  g_pfnMeasure = pfnMeasure;
  g_pfnCalibrate = pfnCalibrate;
}

CIIKorvaneKV6::CIIKorvaneKV6() : CIIKorvaneInstrument(kKv6Id, u"Korvane KV-6", kKv6Picture) {
  m_dRaCalibration = 1.0;
  m_bApplyCalibration = TRUE;
  ResetSettings();
}

CIIKorvaneKV6::~CIIKorvaneKV6() { Disconnect(); }

void CIIKorvaneKV6::ResetSettings() {
  m_nPollPeriod = 100;
  m_nDataTimeout = 50000;
  m_nWakeUpWait = 2500;
  m_nCharDelay = 200;
  m_nDumpStallLimit = 10000;
  m_nDrainGiveUp = 5000;
  m_nComSpeed = 9600;
  m_cComParity = 'E';
  m_nComBitsData = 7;
  m_nComBitsStop = 1;
  m_bXon = FALSE;
  m_arrAllowedPorts = {1, 2, 3, 4, 5, 6};
  m_arrAllowedSpeeds = {4800, 9600, 19200, 38400, 57600, 115200};
  m_arrAllowedParities = {'E'};
  m_arrAllowedDataBits = {7};
  m_arrAllowedStopBits = {1};
  m_nLengthIndex = 1;
  SetNorm(NORM_ISO_DIN);
  m_bIso12085 = FALSE;
  m_nPhase = -1;
  m_arReceived.clear();
  m_nReadPosition = 0;
  m_arPoints.clear();
  m_strVersion.Empty();
  m_nVersionCode = 0;
}

// ---- settings ----

void CIIKorvaneKV6::SetNorm(int nNorm) {
  // A norm the instrument does not know would leave no length to choose.
  m_nNorm = nNorm >= NORM_ISO_DIN && nNorm <= NORM_ISO12085 ? nNorm : NORM_ISO_DIN;
  if (m_nNorm == NORM_ISO12085)
    m_arLengths = {1.0, 2.0, 4.0, 8.0, 16.0};
  else
    m_arLengths = {0.48, 1.5, 4.8, 15.0};
  m_dMinTraverseLength = m_arLengths.front();
  m_dMaxTraverseLength = m_arLengths.back();
  SetLengthIndex(m_nLengthIndex);
}

void CIIKorvaneKV6::SetLengthIndex(int nIndex) {
  m_nLengthIndex = std::clamp(nIndex, 0, static_cast<int>(m_arLengths.size()) - 1);
  m_dTraverseLength = m_arLengths[static_cast<size_t>(m_nLengthIndex)];
}

double CIIKorvaneKV6::GetMeasurementLength() const { return m_arLengths[static_cast<size_t>(m_nLengthIndex)]; }

BOOL CIIKorvaneKV6::SetTraverseLength(double dLength) {
  for (size_t i = 0; i < m_arLengths.size(); ++i)
    if (m_arLengths[i] == dLength) {
      SetLengthIndex(static_cast<int>(i));
      return TRUE;
    }
  return FALSE;
}

void CIIKorvaneKV6::LoadSettings() {
  // The norm first: the stored index is one of that norm's lengths.
  SetNorm(static_cast<int>(ShellGetProfileInt(m_strSection, u"Norm", m_nNorm)));
  SetLengthIndex(static_cast<int>(ShellGetProfileInt(m_strSection, u"Lt", -1)));
  const double ra = CRegistryHelpers::ReadRegistryDouble(HKEY_LOCAL_MACHINE, m_strSection, u"RaCalibration", 1.0);
  m_dRaCalibration = std::isfinite(ra) && ra > 0.0 ? ra : 1.0;
}

void CIIKorvaneKV6::SaveSettings() const {
  CRegistryWriteGroup group;
  ShellWriteProfileInt(m_strSection, u"Lt", m_nLengthIndex);
  ShellWriteProfileInt(m_strSection, u"Norm", m_nNorm);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, m_strSection, u"RaCalibration", m_dRaCalibration);
}

// ---- the dialogs ----

BOOL CIIKorvaneKV6::OpenMeasurementDialog(CWnd* pParent) {
  TKorvaneKV6DialogData data;
  LoadSettings();
  LoadPortSettings();
  LoadDialogData(data);
  const INT_PTR result = g_pfnMeasure ? g_pfnMeasure(this, pParent, data) : IDCANCEL;
  SaveSettings();
  SavePortSettings();
  SaveDialogData(data);
  return result == IDOK;
}

BOOL CIIKorvaneKV6::OpenCalibrationDialog(CWnd* pParent) {
  LoadSettings();
  LoadPortSettings();
  if (g_pfnCalibrate) g_pfnCalibrate(this, pParent);
  return TRUE;
}

// ---- the line ----

LONGLONG CIIKorvaneKV6::CurrentTime() const { return static_cast<LONGLONG>(std::time(nullptr)); }

int CIIKorvaneKV6::SendCommandSlow(const CString& strCommand) {
  std::string bytes = strCommand.ToUtf8();
  bytes += static_cast<char>(CR);
  int written = 0;
  for (char c : bytes) {
    const BYTE b = static_cast<BYTE>(c);
    written += SendBytes(&b, 1);
    Wait(static_cast<DWORD>(m_nCharDelay));
  }
  return written;
}

std::vector<BYTE> CIIKorvaneKV6::DrainPort(int nPauseMs) {
  std::vector<BYTE> drained;
  BYTE chunk[kKv6DrainChunk];
  // A line that never stops talking is no answer to wait for: the drain ends at its give-up time (a
  // slow line that talks in every pause) or past MAX_UNREAD bytes (a fast one), and what still comes
  // is left to the phases' own bounds.
  const DWORD start = Now();
  for (int total = 0;;) {
    int round = 0;
    for (int got; total < MAX_UNREAD && (got = ReceiveBytes(chunk, kKv6DrainChunk)) > 0;) {
      drained.insert(drained.end(), chunk, chunk + got);
      round += got;
      total += got;
    }
    if (round > 0 && (total >= MAX_UNREAD || Now() - start > static_cast<DWORD>(m_nDrainGiveUp))) {
      SpyLogPrintf(u"WARNING: CIIKorvaneKV6::DrainPort(), the line still talks after %d bytes, left", total);
      break;
    }
    Wait(static_cast<DWORD>(nPauseMs));
    if (round == 0) break;
  }
  return drained;
}

std::vector<BYTE> CIIKorvaneKV6::AwaitAnswerLine(std::vector<BYTE>& pending, BOOL bAfterNormLines) {
  // An answer is a line: a pause that passes before it came, or a read that ends inside it, says
  // nothing of it. Late answers to "NORM?" that come first are no answer to what followed them.
  constexpr size_t kMax = 4096;
  BYTE chunk[kKv6DrainChunk];
  const DWORD start = Now();
  for (;;) {
    const size_t from = bAfterNormLines ? Kv6AfterNormLines(pending) : 0;
    const auto cr = std::find(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end(), CR);
    if (cr != pending.end() || pending.size() >= kMax || Now() - start > static_cast<DWORD>(m_nDrainGiveUp)) {
      // The line with its CR, or what came of it by the give-up; what follows is the next answer's.
      const auto end = cr != pending.end() ? cr + 1 : pending.end();
      std::vector<BYTE> line(pending.begin() + static_cast<std::ptrdiff_t>(from), end);
      pending.erase(pending.begin(), end);
      return line;
    }
    Wait(static_cast<DWORD>(std::max(m_nCharDelay, 1)));
    for (int got; pending.size() < kMax && (got = ReceiveBytes(chunk, kKv6DrainChunk)) > 0;)
      pending.insert(pending.end(), chunk, chunk + got);
  }
}

int CIIKorvaneKV6::ReadAvailableBytes() {
  BYTE chunk[READ_CHUNK];
  const int got = ReceiveBytes(chunk, READ_CHUNK);
  if (got > 0) m_arReceived.insert(m_arReceived.end(), chunk, chunk + got);
  return std::max(got, 0);
}

// ---- the answers ----

int CIIKorvaneKV6::ParseVersionAnswer(const CString& strText) {
  CString text = strText;
  text.Trim();
  const std::string narrow = text.ToUtf8();
  // Digits, one point, digits: anything else is no firmware's answer.
  const size_t point = narrow.find('.');
  const auto digits = [](const std::string& part) {
    return !part.empty() && part.size() <= 4 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (point == std::string::npos || !digits(narrow.substr(0, point)) || !digits(narrow.substr(point + 1)))
    return VERSION_REFUSED;
  const double x = std::strtod(narrow.c_str(), nullptr);
  const double major = std::trunc(x);
  // The hundredths of "1.06" are 5.99999... in binary: a hair more keeps them whole.
  const double hundredths = std::trunc((x - major) * 100.0 + 1e-6);
  return SaturatedLong(major) * 256 + SaturatedLong(hundredths);
}

int CIIKorvaneKV6::GetFirmwareClass() const {
  if (m_nVersionCode >= 262) return CLASS_262;
  if (m_nVersionCode >= 260) return CLASS_260;
  return CLASS_256;
}

BOOL CIIKorvaneKV6::IsErrorAnswer(const BYTE* p, int n) { return ErrorAnswerCode(p, n) >= 0; }

// "ERROR<code>:RS232" or "ERROR<code>: RS232", whatever the code: a code past the four the manual
// lists is an error still, never the answer the step waits for.
int CIIKorvaneKV6::ErrorAnswerCode(const BYTE* p, int n) {
  if (!Kv6StartsWith(p, n, "ERROR")) return -1;
  int i = 5;
  int code = 0;
  while (i < n && i < 5 + 6 && p[i] >= '0' && p[i] <= '9') code = code * 10 + (p[i++] - '0');
  if (i == 5 || i >= n || p[i] != ':') return -1;
  ++i;
  if (i < n && p[i] == ' ') ++i;
  return Kv6StartsWith(p + i, n - i, "RS232") ? code : -1;
}

int CIIKorvaneKV6::MatchNormName(const BYTE* p, int n) {
  if (Kv6StartsWith(p, n, "ISO&DIN")) return NORM_ISO_DIN;
  if (Kv6StartsWith(p, n, "JIS")) return NORM_JIS;
  if (Kv6StartsWith(p, n, "ISO12085")) return NORM_ISO12085;
  return -1;
}

unsigned long long CIIKorvaneKV6::DumpBytes(int nPoints) const {
  // Each layout's lead, its points, and the CR LF: the length from which it takes that many points.
  const unsigned long long n = static_cast<unsigned long long>(std::max(nPoints, 0));
  switch (GetFirmwareClass()) {
    case CLASS_256:
      return 2002 + 4 * n + 2;
    case CLASS_260:
      return std::max(4 * (n + 500), 7000 + 2 * n + 2) + 2;
    default:
      return 2 * (n + 3000) + 2;
  }
}

int CIIKorvaneKV6::OnReceiveDMPBinary(int nCount, const BYTE* p) {
  // Only a dump that came whole is one: a part of one, however long the wait, holds points of
  // unknown places along the traverse.
  if (nCount < 2 || p[nCount - 2] != CR || p[nCount - 1] != LF) return 0;
  // The bytes that may hold points: never the closing CR LF.
  const int data = nCount - 2;
  int received = 0, used = 0, lead = 0, stride = 2;
  switch (GetFirmwareClass()) {
    case CLASS_256:
      received = data / 4;
      if (data % 2) SpyLogWrite(u"CIIKorvaneKV6::OnReceiveDMPBinary(), invalid points count");
      used = data / 4 - 500;
      lead = 2002;
      stride = 4;
      break;
    case CLASS_260:
      received = nCount / 2;
      used = nCount / 4 - 500;
      lead = 7000;
      break;
    default:
      received = nCount / 2;
      used = data / 2 - 3000;
      lead = 6000;
      break;
  }
  SpyLogPrintf(u"CIIKorvaneKV6::OnReceiveDMPBinary(), received %d points.", received);
  // Every point read lies inside the bytes that arrived (the middle firmware's count can name more);
  // a dump shorter than its lead, or of too few points for a profile, is no measurement.
  const int fit = data >= lead + 2 ? (data - lead - 2) / stride + 1 : 0;
  used = std::clamp(used, 0, fit);
  if (used < MIN_POINTS) {
    SpyLogPrintf(u"ERROR: CIIKorvaneKV6::OnReceiveDMPBinary(), %d points in a dump of %d bytes", used, nCount);
    return -1;
  }
  SpyLogPrintf(u"CIIKorvaneKV6::OnReceiveDMPBinary(), %d points used.", used);
  std::vector<short> points(static_cast<size_t>(used));
  for (int i = 0; i < used; ++i) {
    const int at = lead + stride * i;
    // The low part of a 7-bit pair has no top bit: a byte with it is no point of a dump.
    if (GetFirmwareClass() == CLASS_262 && (p[at] & 0x80)) {
      SpyLogPrintf(u"ERROR: CIIKorvaneKV6::OnReceiveDMPBinary(), byte %d is no 7-bit pair's low part", at);
      return -1;
    }
    if (GetFirmwareClass() == CLASS_262)
      points[static_cast<size_t>(i)] =
          static_cast<short>(static_cast<signed char>(p[at + 1]) * 128 + static_cast<signed char>(p[at]));
    else
      points[static_cast<size_t>(i)] = static_cast<short>(static_cast<unsigned short>(p[at] | (p[at + 1] << 8)));
  }
  m_arPoints = std::move(points);
  return 1;
}

// ---- the measurement ----

BOOL CIIKorvaneKV6::StartMeasurement() {
  // The last run's points and version are not this run's, whatever becomes of it.
  m_arPoints.clear();
  m_strVersion.Empty();
  m_nVersionCode = 0;
  if (!InitComPort()) return FALSE;
  m_arReceived.clear();
  m_nReadPosition = 0;
  m_nPhase = 0;
  // The last run's words are not this run's.
  m_strStatusText.Empty();
  m_strFailure.Empty();
  BeginStep(0);
  s_nLastDumpLength = -1;
  s_dwLastDumpChange = Now();
  return TRUE;
}

BOOL CIIKorvaneKV6::FetchData() {
  if (s_bInStep) return FALSE;
  s_bInStep = TRUE;
  BOOL finished = TRUE;
  const int phase = m_nPhase;
  try {
    ReadAvailableBytes();
    if (IsErrorAnswer(m_arReceived.data() + m_nReadPosition, Unread())) {
      SpyLogPrintf(u"ERROR: CIIKorvaneKV6::FetchData(), the instrument answered %s",
                   Kv6Bytes(m_arReceived.data() + m_nReadPosition, std::min(Unread(), 13)).GetString());
      FailErrorCode(ErrorAnswerCode(m_arReceived.data() + m_nReadPosition, Unread()));
      AfxThrowUserException();
    }
    if (Unread() > MAX_UNREAD) {
      SpyLogPrintf(u"ERROR: CIIKorvaneKV6::FetchData(), %d bytes unread without an answer, the measurement ends", Unread());
      FailMalformed(m_nPhase);
      AfxThrowUserException();
    }
    if (m_nPhase < 0 || m_nPhase > LAST_PHASE) {
      SpyLogWrite(u"An error occurred with the Korvane KV6 system,the state machine is in an unauthorized state.");
      AfxThrowUserException();
    }
    if (m_nPhase == LAST_PHASE) {
      SpyLogWrite(u"Finished Measurement with success !");
    } else {
      RunPhase();
      finished = FALSE;
      if (m_nPhase != phase) {
        BeginStep(m_arReceived.size());
      } else if (StepOverdue(m_arReceived.size())) {
        FailTimeout(m_arReceived.size());
        AfxThrowUserException();
      }
    }
  } catch (CUserException&) {
    FailMalformed(phase);
    finished = TRUE;
  } catch (std::bad_alloc&) {
    SpyLogWrite(u"ERROR: CIIKorvaneKV6::FetchData(), out of memory, the measurement ends");
    FailMalformed(phase);
    finished = TRUE;
  }
  // A run that failed has no points, whatever it had taken before.
  if (!m_strFailure.IsEmpty()) m_arPoints.clear();
  s_bInStep = FALSE;
  return finished;
}

void CIIKorvaneKV6::RunPhase() {
  CString command;
  switch (m_nPhase) {
    case 0: {
      const BYTE cr = CR;
      SendBytes(&cr, 1);
      Wait(static_cast<DWORD>(m_nWakeUpWait));
      DrainPort(m_nCharDelay);
      SendCommandSlow(u"VER?");
      {
        // Whole lines drained answered the first request; a line the drain cut is finished by what
        // comes next, and read with it.
        const std::vector<BYTE> drained = DrainPort(m_nCharDelay);
        m_arReceived.insert(m_arReceived.end(), std::find(drained.rbegin(), drained.rend(), CR).base(), drained.end());
      }
      SendCommandSlow(u"VER?");
      break;
    }
    case 1:
      if (!ReadVersionAnswer()) return;
      break;
    case 2:
      m_strStatusText = LoadStringById(IDS_KV7_UPDATING_CONFIGURATION);
      command.Format(u"NORM%d", m_nNorm);
      SendCommandSlow(command);
      break;
    case 4:
      command.Format(u"LT%d", m_nLengthIndex);
      SendCommandSlow(command);
      break;
    case 6:
      if (m_nNorm == NORM_ISO12085) {
        m_nPhase = 8;
        return;
      }
      SendCommandSlow(u"LCOFF");
      break;
    case 8:
      SendCommandSlow(u"RNG2");
      break;
    case 10:
      SendCommandSlow(u"mm");
      break;
    case 12:
      m_strStatusText = LoadStringById(IDS_MEASURE_STARTING);
      SendCommandSlow(u"STM");
      break;
    case 13:
      // The end-of-tracing answer is taken whole: a slow line brings it in pieces, and a tail left
      // unread would be read as the next acknowledgement.
      if (Unread() <= 5 || (m_arReceived.back() != CR && m_arReceived.back() != LF)) return;
      ConsumeAll();
      break;
    case 14:
      SendCommandSlow(u"FMT1");
      break;
    case 16:
      m_strStatusText = LoadStringById(IDS_KV7_RETRIEVING_POINTS);
      SendCommandSlow(u"DMP?");
      break;
    case 17: {
      StepCarries(DumpBytes(m_nMaxDumpPoints));
      const int n = Unread();
      const DWORD now = Now();
      BOOL stalled = FALSE;
      if (n == s_nLastDumpLength) {
        const DWORD seconds = (now - s_dwLastDumpChange) / 1000;
        stalled = static_cast<int>((seconds % 60) * 1000) > m_nDumpStallLimit;
      } else {
        s_nLastDumpLength = n;
        s_dwLastDumpChange = now;
      }
      const int decoded = OnReceiveDMPBinary(n, m_arReceived.data() + m_nReadPosition);
      if (decoded < 0) AfxThrowUserException();
      if (decoded == 0) {
        if (!stalled) return;
        // A dump that stopped short stays one: it is never stretched into a profile.
        SpyLogPrintf(u"ERROR: CIIKorvaneKV6::FetchData(), the dump stopped after %d bytes without its end", n);
        FailTimeout(m_arReceived.size());
        AfxThrowUserException();
      }
      ConsumeAll();
      break;
    }
    default:
      // The acknowledgements: the oldest firmware gives none; the others a CR.
      if (GetFirmwareClass() != CLASS_256) {
        if (m_nPhase == 3) SkipRepeatedVersion();
        // The LF closing the answer before, come after it was taken, is no acknowledgement.
        while (Unread() > 0 && m_arReceived[static_cast<size_t>(m_nReadPosition)] == LF) ++m_nReadPosition;
        if (Unread() < 1) return;
        if (m_arReceived[static_cast<size_t>(m_nReadPosition)] != CR) return;
      }
      ConsumeAll();
      break;
  }
  ++m_nPhase;
}

BOOL CIIKorvaneKV6::ReadVersionAnswer() {
  const BYTE* p = m_arReceived.data() + m_nReadPosition;
  const int n = Unread();
  int end = n;
  while (end > 0 && p[end - 1] != CR) --end;
  if (end == 0) {
    if (n <= kKv6VersionMax) return FALSE;
    SpyLogPrintf(u"ERROR: CIIKorvaneKV6::FetchData(), no version in the answer \"%s\"", Kv6Escaped(p, n).GetString());
    AfxThrowUserException();
  }
  // Two requests were made: where two answers came, the first is the late one of the first request.
  int start = end - 1;
  while (start > 0 && p[start - 1] != CR) --start;
  if (start > 0) SpyLogPrintf(u"CIIKorvaneKV6::FetchData(), dropped before the version: \"%s\"", Kv6Escaped(p, start).GetString());
  const int version = ParseVersionAnswer(Kv6Bytes(p + start, end - 1 - start));
  if (version == VERSION_REFUSED) {
    SpyLogPrintf(u"ERROR: CIIKorvaneKV6::FetchData(), the version answer \"%s\" is no number, the measurement ends",
                 Kv6Escaped(p + start, end - 1 - start).GetString());
    AfxThrowUserException();
  }
  m_strVersion = Kv6Bytes(p + start, end - 1 - start);
  m_strVersion.Trim();
  m_nVersionCode = version;
  SpyLogPrintf(u"Sofware version : %s.", m_strVersion.GetString());
  m_nReadPosition += end;
  return TRUE;
}

void CIIKorvaneKV6::SkipRepeatedVersion() {
  // The second request's answer behind a late first one, or what follows the answer taken.
  std::string line = m_strVersion.ToUtf8();
  line += static_cast<char>(CR);
  while (Kv6StartsWith(m_arReceived.data() + m_nReadPosition, Unread(), line.c_str()))
    m_nReadPosition += static_cast<int>(line.size());
}

CKXMatrix16* CIIKorvaneKV6::ReturnProfile() {
  const int n = static_cast<int>(m_arPoints.size());
  if (n < MIN_POINTS) return nullptr;
  auto* profile = new CKXMatrix16(n, 1);
  LONG* samples = profile->GetSamples();
  // The instrument's heights point down.
  for (int i = 0; i < n; ++i) samples[i] = -static_cast<LONG>(m_arPoints[static_cast<size_t>(i)]);
  const double z = 1.0 / kKv6CountsPerMicrometre;
  SetMeasuredProfileAxes(*profile, GetMeasurementLength() / (n - 1), u"mm", m_bApplyCalibration ? z * m_dRaCalibration : z,
                         u"um", u"um", 1.0);
  return profile;
}

// ---- ISO 12085 ----

BOOL CIIKorvaneKV6::DetectIso12085(BOOL bProbe) {
  const LONGLONG now = CurrentTime();
  if (!bProbe) {
    RecentIso12085Answer(now, m_bIso12085);
    return m_bIso12085;
  }
  CWaitCursor wait;
  try {
    if (!InitComPort()) AfxThrowUserException();
    const BYTE cr = CR;
    if (SendBytes(&cr, 1) != 1) AfxThrowUserException();
    DrainPort(m_nProbeDrain);
    Wait(static_cast<DWORD>(m_nWakeUpWait));
    SendCommandSlow(u"NORM?");
    // Whole lines drained answered the first question; a line the drain cut is finished by what comes
    // next, and read with it.
    std::vector<BYTE> pending = DrainPort(m_nProbeDrain);
    pending.erase(pending.begin(), std::find(pending.rbegin(), pending.rend(), CR).base());
    SendCommandSlow(u"NORM?");
    // Each answer read below leaves what came after it in pending, for the next one.
    const std::vector<BYTE> norm = AwaitAnswerLine(pending, FALSE);
    const int current = MatchNormName(norm.data(), static_cast<int>(norm.size()));
    if (current < 0) AfxThrowUserException();
    SendCommandSlow(u"NORM2");
    // A late answer to the second "NORM?" says nothing of "NORM2": the line after it does.
    const std::vector<BYTE> answer = AwaitAnswerLine(pending, TRUE);
    if (answer.empty() || Kv6StartsWith(answer.data(), std::min<int>(5, static_cast<int>(answer.size())), "ERROR"))
      AfxThrowUserException();
    m_bIso12085 = TRUE;
    CString back;
    back.Format(u"NORM%d", current);
    SendCommandSlow(back);
    // The norm is back once the instrument says so.
    AwaitAnswerLine(pending, TRUE);
    KeepIso12085Answer(now, m_bIso12085);
  } catch (CUserException&) {
    m_bIso12085 = FALSE;
    if (m_nNorm == NORM_ISO12085) SetNorm(NORM_ISO_DIN);
  }
  Disconnect();
  return m_bIso12085;
}
