#include "IIGalvorG2400.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "Exceptions.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"
#include "Saturated.h"

namespace {

constexpr int kId = 19;
constexpr int kPicture = 648;
constexpr double kDefaultLength = 1.5;
constexpr double kMinLength = 0.48;
constexpr double kMaxLength = 15.0;
constexpr int kReadChunk = 8192;
// The longest height the instrument prints, with its CR LF.
constexpr size_t kHeightLineBytes = 16;
constexpr int kMaxProfiles = 9999;
constexpr BYTE CR = 0x0D, LF = 0x0A, DEL = 0x7F;
constexpr BYTE kWakeUpChars[10] = {0x05, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A};
const CString kMicrometre = u"\u00B5m";
const CString kMicroinch = u"\u00B5in";

bool StartsWithCrLf(const BYTE* p, size_t n) { return n >= 2 && p[0] == CR && p[1] == LF; }
bool EndsWithCrLf(const BYTE* p, size_t n) { return n >= 2 && p[n - 2] == CR && p[n - 1] == LF; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The text of an answer as lines: double spaces collapsed, trimmed, split at each LF. A line keeps
// no trailing blank (the CR before its LF would end up in a member's name).
std::vector<std::string> AnswerLines(const BYTE* p, size_t n) {
  std::string text(reinterpret_cast<const char*>(p), n);
  for (size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
  text = Trim(text);
  std::vector<std::string> lines;
  for (;;) {
    const size_t lf = text.find('\n');
    if (lf == std::string::npos) break;
    lines.push_back(Trim(text.substr(0, lf)));
    text = Trim(text.substr(lf + 1));
  }
  lines.push_back(text);
  return lines;
}

// Base-10 integer from the leading part, as the C library reads it; saturates at the int range.
long long LeadingInteger(const std::string& s) {
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return v;
}

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

CString Latin1(const std::string& s) {
  CString out;
  for (unsigned char c : s) out += static_cast<WCHAR>(c);
  return out;
}

// Truncation toward zero that a product meant to be whole does not miss by a rounding error.
long long TruncateWhole(double v) { return SaturatedLongLong(v + (v < 0 ? -1e-9 : 1e-9)); }

[[noreturn]] void Malformed(const WCHAR* pszWhat) {
  SpyLogPrintf(u"ERROR: CIIGalvorG2400, malformed answer to %s, the job ends without result", pszWhat);
  AfxThrowUserException();
}

}  // namespace

int CIIGalvorG2400::s_nWakeUpRetries = 0;
short CIIGalvorG2400::s_nWakeUpIndex = 0;

CIIGalvorG2400::CIIGalvorG2400() {
  m_nInstrumentId = kId;
  m_strName = u"Galvor G2400";
  m_strFullName = u"Galvor Tester G2400";
  m_strSection = u"Profilers\\" + m_strName;
  m_nPictureId = kPicture;
  m_arrAllowedPorts = {1, 2, 3, 4, 5, 6};
  m_arrAllowedSpeeds = {4800, 9600};
  m_arrAllowedParities = {'N', 'E', 'O'};
  m_arrAllowedDataBits = {7, 8};
  m_arrAllowedStopBits = {1, 2};
  ResetSettings();
}

CIIGalvorG2400::~CIIGalvorG2400() = default;

void CIIGalvorG2400::ResetSettings() {
  m_nComSpeed = 9600;
  m_cComParity = 'N';
  m_nComBitsData = 8;
  m_nComBitsStop = 2;
  m_dMinTraverseLength = kMinLength;
  m_dMaxTraverseLength = kMaxLength;
  m_dTraverseLength = kDefaultLength;
  m_Buffer.clear();
  m_nReadPos = 0;
  m_nReceived = 0;
  m_arrValues.clear();
  m_strStatusText.Empty();
  m_bConnected = false;
  m_nMode = MODE_IDLE;
  m_nPhase = 0;
  m_nProfileTotal = 0;
  m_nCurrentProfile = 0;
  m_pSeries.reset();
}

BOOL CIIGalvorG2400::OpenMeasurementDialog(CWnd* pParent) {
  ResetSettings();
  LoadPortSettings();
  SetTraverseLength(ReadUserRegistryDouble(m_strSection, u"Lt", m_dTraverseLength));
  if (InstrumentDialogFactory make = GetType4DialogFactory())
    if (std::unique_ptr<IInstrumentDialog> dlg = make(this, pParent)) dlg->RunModal();
  AbortMeasure();
  SavePortSettings();
  CRegistryHelpers::WriteUserRegistryDouble(m_strSection, u"Lt", m_dTraverseLength);
  return TRUE;
}

void CIIGalvorG2400::ResetJob(int nMode) {
  m_Buffer.clear();
  m_nReadPos = 0;
  m_nReceived = 0;
  m_nPhase = 0;
  m_nMode = nMode;
  m_strStatusText.Empty();
  m_strFailure.Empty();
  m_bComplete = false;
  BeginStep(0);
}

BOOL CIIGalvorG2400::StartMeasurement() {
  if (!InitComPort()) return FALSE;
  ResetJob(MODE_MEASURE);
  m_arrValues.clear();
  return TRUE;
}

BOOL CIIGalvorG2400::WaitForMeasure() {
  if (!InitComPort()) return FALSE;
  ResetJob(MODE_DOWNLOAD);
  // The last download's series is not this one's, whatever becomes of it.
  m_pSeries.reset();
  m_nProfileTotal = 0;
  m_nCurrentProfile = 0;
  return TRUE;
}

BOOL CIIGalvorG2400::AbortMeasure() {
  ClosePort();
  m_nMode = MODE_IDLE;
  return TRUE;
}

// ---- the line ----

void CIIGalvorG2400::Consume(size_t n) {
  m_nReadPos += std::min(n, UnreadSize());
  // What the parsers are done with goes, so a long download does not keep every block.
  if (m_nReadPos == m_Buffer.size()) {
    m_Buffer.clear();
    m_nReadPos = 0;
  } else if (m_nReadPos >= 65536) {
    m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + static_cast<std::ptrdiff_t>(m_nReadPos));
    m_nReadPos = 0;
  }
}

void CIIGalvorG2400::ReadAvailableBytes() {
  BYTE chunk[kReadChunk];
  const int got = ReadPort(chunk, kReadChunk);
  if (got <= 0) return;
  m_Buffer.insert(m_Buffer.end(), chunk, chunk + got);
  m_nReceived += static_cast<unsigned>(got);
}

void CIIGalvorG2400::SendCommand(const char* pszText) {
  std::string bytes(pszText);
  bytes.push_back(static_cast<char>(CR));
  WritePort(bytes.data(), static_cast<int>(bytes.size()));
}

void CIIGalvorG2400::SendParameter(const CString& strText) {
  std::string bytes(1, static_cast<char>(DEL));
  for (int i = 0; i < strText.GetLength(); ++i) bytes.push_back(static_cast<char>(strText[i] & 0xFF));
  bytes.push_back(static_cast<char>(CR));
  WritePort(bytes.data(), static_cast<int>(bytes.size()));
}

BOOL CIIGalvorG2400::FetchData() {
  const int phase = m_nPhase;
  const bool connected = m_bConnected;
  try {
    ReadAvailableBytes();
    if (UnreadSize() > MAX_UNREAD) {
      SpyLogPrintf(u"ERROR: CIIGalvorG2400::FetchData(), %d bytes without a complete answer, the job ends",
                   static_cast<int>(UnreadSize()));
      FailMalformed(m_nPhase);
      return TRUE;
    }
    if (const int code = CheckErrorAnswer()) {
      FailErrorCode(code);
      AfxThrowUserException();
    }
    BOOL result = TRUE;
    if (!m_bConnected)
      result = WakeUp();
    else if (m_nMode == MODE_DOWNLOAD)
      result = StepDownload();
    else if (m_nMode == MODE_MEASURE)
      result = StepMeasurement();
    if (phase != m_nPhase) SpyLogPrintf(u"Incrementing system step from %d to %d.", phase, m_nPhase);
    // The wake-up's retries are one step: only a connection or an answer taken starts the next.
    if (m_bConnected && (!connected || phase != m_nPhase)) {
      BeginStep(m_nReceived);
    } else if (!result && StepOverdue(m_nReceived)) {
      FailTimeout(m_nReceived);
      return TRUE;
    }
    return result;
  } catch (CUserException&) {
    FailMalformed(phase);
    return TRUE;
  } catch (std::bad_alloc&) {
    SpyLogWrite(u"ERROR: CIIGalvorG2400::FetchData(), out of memory, the job ends");
    FailMalformed(phase);
    return TRUE;
  }
}

int CIIGalvorG2400::CheckErrorAnswer() {
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n < 11) return 0;
  const size_t at = StartsWithCrLf(p, n) ? 2 : 0;
  if (n < at + 9 || !EndsWithCrLf(p, n)) return 0;
  const std::string head(reinterpret_cast<const char*>(p + at), 9);
  if (head.compare(0, 7, "Error [") != 0 || head[8] != ']' || head[7] < '1' || head[7] > '4') return 0;
  SpyLogPrintf(u"Error [%d] occured between phase %d and phase %d of %s", head[7] - '0', m_nPhase - 1, m_nPhase,
               m_nMode == MODE_MEASURE ? u"measurement" : u"download");
  return head[7] - '0';
}

BOOL CIIGalvorG2400::WakeUp() {
  if (m_nPhase == 0) {
    const char text[2] = {static_cast<char>(kWakeUpChars[s_nWakeUpIndex % 10]), 0};
    SendCommand(text);
    m_nPhase = 1;
    return FALSE;
  }
  if (m_nPhase != 1) return TRUE;
  if (StartsWithCrLf(Unread(), UnreadSize())) {
    Consume(2);
    m_nPhase = 0;
    s_nWakeUpRetries = 0;
    s_nWakeUpIndex = 0;
    m_bConnected = true;
  } else if (++s_nWakeUpRetries > 2) {
    m_nPhase = 0;
    s_nWakeUpIndex = static_cast<short>((s_nWakeUpIndex + 1) % 10);
    s_nWakeUpRetries = 0;
  }
  return FALSE;
}

// ---- direct mode ----

BOOL CIIGalvorG2400::StepMeasurement() {
  switch (m_nPhase) {
    case 0:
      SendCommand("MI");
      SendParameter(u"M");
      Next();
      return FALSE;
    case 1:
    case 3:
      if (ExpectCrLfCrLf()) Next();
      return FALSE;
    case 2: {
      // A plain decimal integer: the instrument reads no digit grouping nor exponent.
      CString text;
      text.Format(u"%lld", TruncateWhole(m_dTraverseLength * 100.0));
      SpyLogPrintf(u"Sending command \"LT %s\".", text.GetString());
      SendCommand("LT");
      SendParameter(text);
      Next();
      return FALSE;
    }
    case 4:
      SendCommand("MESS");
      Next();
      return FALSE;
    case 5:
      if (ParseMessAnswer()) Next();
      return FALSE;
    case 6:
      SendCommand("POUT");
      Next();
      return FALSE;
    case 7:
      if (ParsePoutAnswer()) Next();
      return FALSE;
    default:
      m_bComplete = true;
      return TRUE;
  }
}

int CIIGalvorG2400::ExpectCrLf() {
  if (!StartsWithCrLf(Unread(), UnreadSize())) return 0;
  Consume(2);
  return 1;
}

int CIIGalvorG2400::ExpectCrLfCrLf() {
  const BYTE* p = Unread();
  if (UnreadSize() < 4 || !StartsWithCrLf(p, 2) || !StartsWithCrLf(p + 2, 2)) return 0;
  Consume(4);
  return 1;
}

int CIIGalvorG2400::ParseMessAnswer() {
  m_strStatusText = LoadStringById(IDS_MEASURING_PROFILE);
  static const BYTE kEnd[6] = {CR, LF, 0x13, 0x11, CR, LF};
  if (UnreadSize() < 6 || !std::equal(kEnd, kEnd + 6, Unread())) return 0;
  Consume(6);
  return 1;
}

int CIIGalvorG2400::ParsePoutAnswer() {
  m_strStatusText = LoadStringById(IDS_MEASURE_RECEIVING);
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n <= 5 || !StartsWithCrLf(p, n) || !EndsWithCrLf(p, n) || !EndsWithCrLf(p, n - 2)) {
    // The heights come uncounted: each one whole has its time on the line, and one more is awaited.
    const BYTE* last = p + n;
    while (last != p && last[-1] != LF) --last;
    if (last != p) StepCarries(static_cast<size_t>(last - p) + kHeightLineBytes);
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(p), n);
  Consume(n);
  size_t start = 2;
  for (size_t q = 2; q + 4 < n; ++q) {
    if (text[q] != '\r' || text[q + 1] != '\n') continue;
    const double v = std::strtod(text.substr(start, q - start).c_str(), nullptr);
    if (!std::isfinite(v)) {
      m_arrValues.clear();
      Malformed(u"POUT");
    }
    m_arrValues.push_back(v);
    start = q + 2;
    ++q;
  }
  return 1;
}

CKXMatrix16* CIIGalvorG2400::ReturnProfile() {
  // Only heights of a run that went to its end: never a part of one, nor the last run's.
  if (!m_bComplete || !m_strFailure.IsEmpty()) return nullptr;
  const size_t n = m_arrValues.size();
  if (n < 4) return nullptr;
  double lo = m_arrValues[0], hi = m_arrValues[0];
  for (size_t i = 1; i < n; ++i) {
    if (m_arrValues[i] < lo)
      lo = m_arrValues[i];
    else if (m_arrValues[i] > hi)
      hi = m_arrValues[i];
  }
  const double step = (hi - lo) * 0.00003125;
  if (step == 0.0) return nullptr;
  auto* profile = new CKXMatrix16(static_cast<int>(n), 1);
  LONG* samples = profile->GetSamples();
  for (size_t i = 0; i < n; ++i) samples[i] = SaturatedLong(m_arrValues[i] / step);
  SetMeasuredProfileAxes(*profile, m_dTraverseLength / static_cast<double>(n - 1), u"mm", step, u"um", u"mm", 1000.0);
  return profile;
}

// ---- off-line mode ----

BOOL CIIGalvorG2400::StepDownload() {
  switch (m_nPhase) {
    case 0:
      SendCommand("SMBD");
      Next();
      return FALSE;
    case 1:
      if (ParseSmbdAnswer()) Next();
      return FALSE;
    case 2:
      SendCommand("SPNR");
      Next();
      return FALSE;
    case 3:
      if (!ParseSpnrAnswer()) return FALSE;
      Next();
      if (m_nProfileTotal != 0) return FALSE;
      SpyLogWrite(u"CIIGalvorG2400, no stored profile, the download ends");
      return TRUE;
    case 4: {
      SendCommand("SPIX");
      ++m_nCurrentProfile;
      CString text;
      text.Format(u"%d", m_nCurrentProfile);
      SendParameter(text);
      Next();
      return FALSE;
    }
    case 5:
      if (!ParseSpixAnswer()) return FALSE;
      m_nPhase = m_nCurrentProfile == m_nProfileTotal ? 6 : 4;
      return FALSE;
    case 6:
      SendCommand("SKOP");
      Next();
      return FALSE;
    case 7:
      if (ParseSkopAnswer()) Next();
      return FALSE;
    default:
      m_bComplete = true;
      return TRUE;
  }
}

int CIIGalvorG2400::ParseSmbdAnswer() {
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n < 4 || !StartsWithCrLf(p, n) || !EndsWithCrLf(p, n)) return 0;
  // A slow line brings the block a line at a time: what ends in CR LF short of its lines is awaited,
  // and the step's bound ends a block that never comes whole.
  const std::vector<std::string> lines = AnswerLines(p + 2, n - 4);
  if (lines.size() < 6) return 0;
  const long long k = LeadingInteger(lines[5]);
  if (k > INT_MAX) Malformed(u"SMBD");
  if (static_cast<long long>(lines.size()) < k + 13) return 0;
  const long long range = LeadingInteger(lines[0]);
  if (range == 0) Malformed(u"SMBD");
  const double length = std::strtod(lines[2].c_str(), nullptr);
  if (!std::isfinite(length) || length < 0.0 || length > kMaxLength) Malformed(u"SMBD");
  m_nRangeCode = ClampToInt(range);
  m_dTraverseLength = length;
  m_strVerticalUnit = LeadingInteger(lines[4]) != 0 ? kMicrometre : kMicroinch;
  Consume(n);
  return 1;
}

int CIIGalvorG2400::ParseSpnrAnswer() {
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n < 4 || !StartsWithCrLf(p, n)) return 0;
  size_t end = 2;
  while (end + 1 < n && !(p[end] == CR && p[end + 1] == LF)) ++end;
  if (end + 1 >= n) return 0;
  const long long total = LeadingInteger(std::string(reinterpret_cast<const char*>(p + 2), end - 2));
  if (total < 0 || total > kMaxProfiles) Malformed(u"SPNR");
  Consume(end + 2);
  m_pSeries.reset();
  m_nProfileTotal = static_cast<int>(total);
  if (total != 0) m_pSeries = std::make_unique<CKXMatrix16Series>(m_nProfileTotal);
  return 1;
}

int CIIGalvorG2400::ParseSpixAnswer() {
  m_strStatusText = FormatStringById(IDS_DOWNLOADING_PROFILE, m_nCurrentProfile, m_nProfileTotal);
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n < 4) return 0;
  size_t at = 0;
  while (StartsWithCrLf(p + at, n - at)) at += 2;
  if (n - at < 2) return 0;
  const BYTE* b = p + at;
  const size_t rest = n - at;
  if (rest < 9) return 0;
  const int count = static_cast<int16_t>(static_cast<uint16_t>(b[7] | (b[8] << 8)));
  // Fewer than two points make no profile (and no X step): the block is not one.
  if (count < 2) Malformed(u"SPIX");
  const size_t need = 9 + 2 * static_cast<size_t>(count) + 2;
  StepCarries(at + need);
  if (rest < need) return 0;
  // The block ends where its count says, and nothing follows it: bytes past it, or no CR LF there,
  // mean the count does not describe what came.
  if (rest != need || !EndsWithCrLf(b, need)) Malformed(u"SPIX");

  CString stepUnit = m_strVerticalUnit;
  StepDownUnit(stepUnit);
  const double ratio = std::round(UnitToMillimetreFactor(m_strVerticalUnit) / UnitToMillimetreFactor(stepUnit));
  const double countSize = m_nRangeCode == 8 ? 0.001 : m_nRangeCode == 80 ? 0.01 : m_nRangeCode == 800 ? 0.1 : 1.0;
  auto profile = std::make_unique<CKXMatrix16>(count, 1);
  LONG* samples = profile->GetSamples();
  for (int i = 0; i < count; ++i) {
    const int raw = static_cast<int16_t>(static_cast<uint16_t>(b[9 + 2 * i] | (b[10 + 2 * i] << 8)));
    samples[i] = static_cast<LONG>(TruncateWhole(raw * ratio * countSize));
  }
  Consume(n);
  if (m_dTraverseLength == 0.0) m_dTraverseLength = 1.0;
  SetMeasuredProfileAxes(*profile, m_dTraverseLength / (count - 1), u"mm", 1.0, stepUnit, m_strVerticalUnit, ratio);
  if (m_pSeries && m_nCurrentProfile >= 1 && m_nCurrentProfile <= m_pSeries->GetMemberArraySize()) {
    m_pSeries->SetMember(m_nCurrentProfile - 1, profile.release());
    m_pSeries->UpdateSeries();
  }
  return 1;
}

int CIIGalvorG2400::ParseSkopAnswer() {
  const BYTE* p = Unread();
  const size_t n = UnreadSize();
  if (n < 4 || !StartsWithCrLf(p, n) || !EndsWithCrLf(p, n)) return 0;
  const std::vector<std::string> lines = AnswerLines(p + 2, n - 4);
  const INT_PTR members = m_pSeries ? m_pSeries->GetMemberArraySize() : 0;
  // A name a profile, however slowly they come.
  if (static_cast<INT_PTR>(lines.size()) < members) return 0;
  Consume(n);
  for (size_t i = 0; i < lines.size() && members > 0; ++i) {
    CKXMatrix16* member = m_pSeries->GetMember(std::min<INT_PTR>(static_cast<INT_PTR>(i), members - 1));
    if (member) member->SetName(Latin1(lines[i]));
  }
  return 1;
}

CKXObject* CIIGalvorG2400::ReturnProfileSeries() {
  bool complete = m_bComplete && m_strFailure.IsEmpty() && m_pSeries && m_pSeries->GetMemberArraySize() > 0;
  for (INT_PTR i = 0; complete && i < m_pSeries->GetMemberArraySize(); ++i) complete = m_pSeries->GetMember(i) != nullptr;
  if (!complete) {
    m_pSeries.reset();
    return nullptr;
  }
  return m_pSeries->Clone();
}
