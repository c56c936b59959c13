/*
 * Reads one roughness profile over a serial line, with the program asking for each part in turn.
 * FetchData is polled and runs one StepExchange per call: it reads the bytes waiting, then the
 * current phase sends a command or tries to take a frame from the front of m_Received. Headers
 * give scale, expected count and checksum, blocks fill m_Samples, and ReturnProfile builds a
 * matrix once the counts agree. StartMeasurement has to run first, as it resets phase, buffers and
 * step clock. A rejected frame loses just its head and the search goes on, while Fail ends the
 * run.
 */
#include "IIPerthometerS4P.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "DateTime.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "LineTime.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "SpyLog.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "resource.h"

namespace {

constexpr DWORD kMaxS4PRead = 8192;
constexpr BYTE kWake = 0x03;
constexpr BYTE kHead[3] = {0x7B, 0x0D, 0x0A};
constexpr BYTE kBinaryTail[3] = {0x7D, 0x0D, 0x0A};
constexpr BYTE kTextTail[5] = {0x0D, 0x0A, 0x7D, 0x0D, 0x0A};
constexpr size_t kTextFrame = 28;
constexpr size_t kTextLength = 20;
// The binary block format, asked for in every exchange.
constexpr int kProfileFormat = 2;
constexpr int kMinSamples = 8;
// More than this waiting unread means the line carries no frames we can read.
constexpr size_t kMaxUnread = 4u << 20;
// Z step of one count: the range's factor over 16384.
constexpr double kZPerCount = 6.103515625e-05;

// The high byte comes first, so 0x01 0x2C reads as 300. The result is 0 to 65535; a caller that
// wants a signed sample narrows it to int16_t itself.
int ReadBE16(const BYTE* p) { return (p[0] << 8) | p[1]; }

}  // namespace

CIIPerthometerS4P::CIIPerthometerS4P() {
  m_nInstrumentId = 20;
  m_strName = u"Phertometer S4P";
  m_strFullName = u"Mahr Phertometer S4P";
  m_nPictureId = 646;
  m_strSection = u"Profilers\\" + m_strName;
  m_nComSpeed = 9600;
  m_cComParity = 'N';
  m_nComBitsData = 8;
  m_nComBitsStop = 1;
}

CIIPerthometerS4P::~CIIPerthometerS4P() { m_pMeasurementDialog.reset(); }

BOOL CIIPerthometerS4P::OpenMeasurementDialog(CWnd* pParent) {
  // The speed chosen last time is offered again.
  LoadPortSettings();
  const BOOL result = CInstrumentInterfaceObjectType3::OpenMeasurementDialog(pParent);
  SavePortSettings();
  return result;
}

// Clears what an earlier run left before the port is set up; the first command goes out when a
// poll finds phase 0. m_Received and m_nConsumed have to be reset together, because Unread
// subtracts one from the other as size_t and would wrap to a huge number.
BOOL CIIPerthometerS4P::StartMeasurement() {
  m_Received.clear();
  m_Samples.clear();
  m_dTraverseLength = 0;
  m_dZFactor = 0;
  m_nPhase = 0;
  m_nConsumed = 0;
  m_nExpectedSamples = 0;
  m_nProfileChecksum = 0;
  m_bFailed = FALSE;
  m_bReceivedAny = FALSE;
  m_nSkipped = 0;
  m_nBytesReceived = 0;
  m_strFailure.Empty();
  m_dwStepStart = GetTickCount();
  m_nStepCarries = 0;
  m_bStepTimed = TRUE;
  return InitComPort();
}

BOOL CIIPerthometerS4P::AbortMeasure() {
  if (m_hPort) {
    DWORD written = 0;
    WriteCommPort(m_hPort, &kWake, 1, &written);
    SetCommState(m_hPort, &m_SavedState);
  }
  ClosePort();
  return TRUE;
}

void CIIPerthometerS4P::WriteCommand(const char* pszText) {
  if (!m_hPort) return;
  std::string line(pszText);
  line.push_back('\r');
  DWORD written = 0;
  WriteCommPort(m_hPort, line.data(), static_cast<DWORD>(line.size()), &written);
}

void CIIPerthometerS4P::ReadPort() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!m_hPort || !ClearCommError(m_hPort, &errors, &stat) || stat.cbInQue == 0) return;
  BYTE chunk[kMaxS4PRead];
  DWORD got = 0;
  if (!ReadCommPort(m_hPort, chunk, std::min<DWORD>(stat.cbInQue, kMaxS4PRead), &got)) got = 0;
  m_Received.insert(m_Received.end(), chunk, chunk + got);
  m_nBytesReceived += got;
}

void CIIPerthometerS4P::Consume(size_t n) { m_nConsumed += static_cast<int>(std::min(n, Unread())); }

void CIIPerthometerS4P::Accept(size_t n) {
  Consume(n);
  m_nSkipped = 0;
}

void CIIPerthometerS4P::Fail(const CString& strWhy) {
  SpyLogWrite(u"ERROR: CIIPerthometerS4P, " + strWhy + u": no profile");
  // The first reason stays: FetchData sets its time-out text before it calls here. The message
  // quotes the phase that failed, so it is built before m_nPhase becomes PHASE_DONE.
  if (m_strFailure.IsEmpty()) {
    m_strFailure = FormatStringById(IDS_MEASURE_FAIL_MALFORMED, m_nPhase);
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_strName.GetString(), m_strFailure.GetString());
  }
  m_bFailed = TRUE;
  m_nPhase = PHASE_DONE;
}

// Erases nothing, only counts bytes as consumed. With 41 7B 0D unread, the 41 is skipped and 7B 0D
// is kept as a possible head cut by the end of the read; the answer is FALSE until the third byte
// comes.
BOOL CIIPerthometerS4P::AtFrameHead() {
  const BYTE* data = m_Received.data() + m_nConsumed;
  const size_t size = Unread();
  // The first place where a head starts, or where what remains could still become one.
  size_t at = 0;
  for (; at < size; ++at) {
    const size_t n = std::min<size_t>(3, size - at);
    if (std::equal(data + at, data + at + n, kHead)) break;
  }
  if (at > 0) {
    SpyLogPrintf(u"WARNING: CIIPerthometerS4P, %d bytes skipped before a frame\n", static_cast<int>(at));
    Consume(at);
    m_nSkipped += at;
  }
  return Unread() >= 3;
}

// Gives up just the three head bytes, not the whole frame: the rest may contain the start of a
// good frame, which AtFrameHead then finds. The bytes count in m_nSkipped, so a stream of bad
// frames still reaches the limit in StepExchange.
void CIIPerthometerS4P::DropFrame(const char* pszWhat) {
  SpyLogPrintf(u"WARNING: CIIPerthometerS4P, %S not accepted, waiting for the next frame\n", pszWhat);
  Consume(sizeof kHead);
  m_nSkipped += sizeof kHead;
}

BOOL CIIPerthometerS4P::TextFrame(std::string& text) {
  // Every answer declares what it carries: on the slowest line even a text frame takes a second.
  m_nStepCarries = kTextFrame;
  if (!AtFrameHead() || Unread() < kTextFrame) return FALSE;
  const BYTE* data = m_Received.data() + m_nConsumed;
  if (!std::equal(kTextTail, kTextTail + sizeof kTextTail, data + 3 + kTextLength)) {
    DropFrame("a text frame without its tail");
    return FALSE;
  }
  text.assign(reinterpret_cast<const char*>(data + 3), kTextLength);
  return TRUE;
}

// The text starts with the two-letter parameter name, has the number in characters 12 to 16 and
// the unit in the last two. With bKeep FALSE the reply is only taken off the line, its value
// unchecked.
BOOL CIIPerthometerS4P::StepLengthReply(const char* pszPrefix, BOOL bKeep) {
  std::string text;
  if (!TextFrame(text)) return FALSE;
  if (text.compare(0, 2, pszPrefix) != 0) {
    DropFrame("a reply of another parameter");
    return FALSE;
  }
  const std::string digits = text.substr(12, 5);
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  std::string unit = text.substr(kTextLength - 2);
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (bKeep) {
    const double length = value * UnitToMillimetreFactor(CString::FromUtf8(unit));
    // A length of 0 or less would give every point the same X, or a mirrored axis.
    if (end == digits.c_str() || !std::isfinite(length) || length <= 0) {
      DropFrame("a traverse length that is not positive");
      return FALSE;
    }
    m_dTraverseLength = length;
  }
  Accept(kTextFrame);
  return TRUE;
}

BOOL CIIPerthometerS4P::StepHeader() {
  std::string text;
  if (!TextFrame(text)) return FALSE;
  int type = 0, count = 0, checksum = 0;
  if (std::sscanf(text.c_str(), "PR  %d %d %d", &type, &count, &checksum) != 3 || count < 0) {
    DropFrame("a header that is not PR and three integers");
    return FALSE;
  }
  static const char16_t* const kKinds[] = {u"D", u"G", u"P", u"W", u"R"};
  // The type packs two digits: 21 is kind 2 (P) in range 1, so the factor is 0.025. Beyond its
  // bounds check the kind is only logged; the range sets the scale.
  const int kind = type / 10;
  if (kind < 0 || kind > 4) {
    DropFrame("a header of an unknown profile type");
    return FALSE;
  }
  SpyLogWrite(CString(u"Receiving profile type : ") + kKinds[kind]);
  const int range = type % 10;
  double factor = 0;
  if (range == 1)
    factor = 0.025;
  else if (range == 2 || range == 5)
    factor = 0.25;
  else if (range == 6)
    factor = 2.5;
  if (factor == 0) {
    DropFrame("a header of an unknown range");
    return FALSE;
  }
  m_dZFactor = factor;
  m_nExpectedSamples = count;
  m_nProfileChecksum = checksum;
  Accept(kTextFrame);
  return TRUE;
}

BOOL CIIPerthometerS4P::StepBlock() {
  if (!AtFrameHead() || Unread() < 6) return FALSE;
  const BYTE* data = m_Received.data() + m_nConsumed;
  const size_t n = static_cast<size_t>(ReadBE16(data + 3));
  // Head 3, count 2, samples 2 each, checksum 2 and tail 3: 100 samples make 210 bytes. The length
  // goes to m_nStepCarries before the block is complete, so the time-out allows for a long block
  // on a slow line.
  const size_t length = 2 * n + 10;
  m_nStepCarries = length;
  if (Unread() < length) return FALSE;
  if (!std::equal(kBinaryTail, kBinaryTail + sizeof kBinaryTail, data + length - 3)) {
    DropFrame("a data block without its tail");
    return FALSE;
  }
  if (m_Samples.size() + n > static_cast<size_t>(m_nExpectedSamples)) {
    // Fail sets PHASE_DONE, and returning FALSE keeps StepExchange from overwriting it.
    Fail(CString(u"a data block takes the samples past the header's count"));
    return FALSE;
  }
  // The block's sum starts from its sample count and is compared modulo 65536. A mismatch here is
  // only logged; the checksum from the header decides in ReturnProfile.
  unsigned sum = static_cast<unsigned>(n);
  for (size_t i = 0; i < n; ++i) {
    const int v = ReadBE16(data + 5 + 2 * i);
    m_Samples.push_back(static_cast<int16_t>(v));
    sum += static_cast<unsigned>(v);
  }
  if ((sum & 0xFFFF) != static_cast<unsigned>(ReadBE16(data + 5 + 2 * n))) SpyLogWrite(CString(u"Invalid block checksum"));
  Accept(length);
  return TRUE;
}

BOOL CIIPerthometerS4P::FetchData() {
  const int phase = m_nPhase;
  const BOOL done = StepExchange();
  const long long bound =
      StepBoundMs(m_nStepCarries, m_nComSpeed, LineBitsPerChar(m_nComBitsData, m_cComParity, m_nComBitsStop), m_nStepTimeoutMs);
  // Any change of phase restarts the clock, so the limit applies to one step and not to the whole
  // exchange. The tick difference below is taken in DWORD, so it stays right when GetTickCount
  // wraps.
  if (m_nPhase != phase) {
    m_dwStepStart = GetTickCount();
    m_nStepCarries = 0;
  } else if (!done && m_bStepTimed && bound > 0 && static_cast<long long>(GetTickCount() - m_dwStepStart) > bound) {
    m_strFailure = m_nBytesReceived > 0
                       ? FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, static_cast<int>(std::min<ULONGLONG>(m_nBytesReceived, 0x7FFFFFFF)))
                       : LoadStringById(IDS_MEASURE_TIMEOUT);
    SpyLogPrintf(u"ERROR: %s, the run ends without a profile: %s", m_strName.GetString(), m_strFailure.GetString());
    Fail(CString(u"no step within the time-out"));
    return TRUE;
  }
  return done;
}

BOOL CIIPerthometerS4P::StepExchange() {
  ReadPort();
  if (!m_Received.empty()) m_bReceivedAny = TRUE;
  // What earlier steps took is dropped, so a long exchange holds only what is still to be read.
  m_Received.erase(m_Received.begin(), m_Received.begin() + m_nConsumed);
  m_nConsumed = 0;
  // Bytes skipped in search of a frame count too: a line of garbage is dropped as it comes, and would
  // otherwise be searched for ever.
  if (m_nPhase != PHASE_DONE && Unread() + m_nSkipped > kMaxUnread) Fail(CString(u"too much data without a frame"));
  SpyLogPrintf(u"Phase %d\n", m_nPhase);
  char command[32];
  switch (m_nPhase) {
    case 0:
      if (m_hPort) {
        DWORD written = 0;
        WriteCommPort(m_hPort, &kWake, 1, &written);
      }
      std::snprintf(command, sizeof command, "EXT %d", 1 + 2 + (m_cComParity == 'N' ? 4 : 0));
      WriteCommand(command);
      m_nPhase = 1;
      break;
    case 1:
      m_nStepCarries = 6;
      if (AtFrameHead() && Unread() >= 6) {
        const BYTE* data = m_Received.data() + m_nConsumed;
        if (std::equal(kBinaryTail, kBinaryTail + 3, data + 3)) {
          Accept(6);
          m_nPhase = 2;
        } else {
          DropFrame("an acknowledgement that is not empty");
        }
      }
      break;
    case 2:
      WriteCommand("EXT LT");
      m_nPhase = 3;
      break;
    case 3:
      if (StepLengthReply("LT", TRUE)) m_nPhase = 4;
      break;
    case 4:
      WriteCommand("EXT PT");
      m_nPhase = 5;
      break;
    case 5:
      if (StepLengthReply("PT", FALSE)) m_nPhase = 6;
      break;
    case 6:
      std::snprintf(command, sizeof command, "EXT PR %d 0", kProfileFormat);
      WriteCommand(command);
      m_nPhase = 7;
      break;
    case 7:
      // No answer is awaited after the format command; this request simply follows on the next
      // poll.
      WriteCommand("EXT PR 1");
      m_nPhase = 8;
      break;
    case 8:
      if (StepHeader()) m_nPhase = 9;
      break;
    case 9:
      // Each block has a header of its own before it, so until the count is reached the exchange
      // goes back to phase 8: with 4000 expected and 1000 taken it waits for another header.
      if (StepBlock())
        m_nPhase = m_Samples.size() == static_cast<size_t>(m_nExpectedSamples) ? static_cast<int>(PHASE_DONE) : 8;
      break;
    default:
      break;
  }
  return m_nPhase == PHASE_DONE;
}

CKXMatrix16* CIIPerthometerS4P::ReturnProfile() {
  const int count = static_cast<int>(m_Samples.size());
  if (m_bFailed || count != m_nExpectedSamples || count < kMinSamples) return nullptr;
  try {
    auto profile = std::make_unique<CKXMatrix16>(count, 1);
    LONG* s = profile->GetSamples();
    // Summed in 16 bits and compared as signed: a total of 40000 has to match a header value of
    // -25536.
    uint16_t sum = 0;
    for (int i = 0; i < count; ++i) {
      s[i] = m_Samples[static_cast<size_t>(i)];
      sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(m_Samples[static_cast<size_t>(i)]));
    }
    if (static_cast<int16_t>(sum) != m_nProfileChecksum) {
      SpyLogWrite(CString(u"Invalid profile checksum"));
      return nullptr;
    }
    // The length covers the gaps between points, one fewer than the points: 4 mm over 4001 samples
    // gives 0.001 mm. In Z, a factor of 0.25 makes one count 0.25 / 16384, about 0.0000153 mm.
    SetMeasuredProfileAxes(*profile, m_dTraverseLength / (count - 1), u"mm", m_dZFactor * kZPerCount, u"mm", u"mm",
                           1.0);
    if (IsMetricSystem())
      NormaliseMatrixUnits(*profile, CurrentComputationContext());
    else
      ConvertMatrixToImperial(*profile, CurrentComputationContext());
    // The unique_ptr frees the matrix on an early exit or exception; only here does it pass to the
    // caller.
    return profile.release();
  } catch (std::bad_alloc&) {
  } catch (CUserException&) {
  }
  return nullptr;
}
