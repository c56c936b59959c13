/*
 * Answers framed commands on the master side of a pseudo-terminal: ESC opens a frame and is met at
 * once with ACK or NAK, then come the command byte, its parameters and ETX. Serve feeds bytes to
 * OnByte, which assembles the frame; OnFrame records it and chooses the reply; Answer adds EOT and
 * applies delays, faults and pacing. Between reads Serve also sends level lines while 'J' has
 * streaming switched on. One thread does all of this, so a pause anywhere holds up everything
 * else. Once m_bSilent is set, frames are still recorded, but acknowledgements, answers and levels
 * stop.
 */
#include "KV7Sim.h"

#include "InstrumentSims.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace instrument_sims {

namespace {

constexpr uint8_t ESC = 0x1B, ACK = 0x06, NAK = 0x15, ETX = 0x03, EOT = 0x04;

// Goes on after partial writes, waits 1 ms on a full line and gives up on lasting errors. A
// descriptor of -1 writes nothing.
void Kv7WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0 && fd >= 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The bytes of the text without a terminator; Answer appends the EOT.
std::vector<uint8_t> Kv7Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

// Heights depend on the index alone, so repeated reads match and a shorter profile is the
// beginning of a longer one. They stay within 900 + 120 + 22 = 1042 either way.
std::vector<int16_t> KV7Samples(int nPoints) {
  std::vector<int16_t> out;
  for (int i = 0; i < nPoints; ++i)
    out.push_back(static_cast<int16_t>(std::lround(900.0 * std::sin(i * 0.013) + 120.0 * std::sin(i * 0.41) + (i * 17) % 23)));
  return out;
}

// Swings between 548 and 3548: tick 0 gives 2048, tick 1 gives 2562.
int KV7Level(int nTick) { return static_cast<int>(std::lround(2048.0 + 1500.0 * std::sin(nTick * 0.35))); }

// An unknown name gives None with ok false; with "none" ok stays true.
EKV7Fault ParseKV7Fault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "none") return EKV7Fault::None;
  if (name == "error") return EKV7Fault::ErrorBody;
  if (name == "cut") return EKV7Fault::Cut;
  if (name == "garbage") return EKV7Fault::Garbage;
  if (name == "silence") return EKV7Fault::Silence;
  if (name == "hangup") return EKV7Fault::HangUp;
  if (name == "flood") return EKV7Fault::Flood;
  ok = false;
  return EKV7Fault::None;
}

// The parameter bytes each command takes.
size_t Kv7ParameterCount(char cCode) {
  switch (cCode) {
    case 'a':
      return 2;
    case 'T':
    case 'U':
    case 'V':
    case 'Y':
    case 'Q':
    case 'X':
      return 1;
    // Unknown codes count as having no parameter, so the first ETX after them closes the frame.
    default:
      return 0;
  }
}

double KV7StoredLength(int nPosition) { return 1.5 * nPosition; }

CKV7Sim::CKV7Sim(TKV7Options options) : m_Options(std::move(options)) {
  // Starting values only: commands change these members later and leave m_Options as it was.
  m_nNorm = m_Options.nNorm;
  m_nMemory = m_Options.nMemory;
}

CKV7Sim::~CKV7Sim() { Stop(); }

bool CKV7Sim::Start() {
  char path[256] = {};
  if (openpty(&m_nMaster, &m_nSlave, path, nullptr, nullptr) != 0) return false;
  termios t{};
  tcgetattr(m_nSlave, &t);
  // Raw mode is vital for this protocol: a cooked terminal would take EOT as end of file and ETX
  // as an interrupt instead of passing them on.
  cfmakeraw(&t);
  tcsetattr(m_nSlave, TCSANOW, &t);
  m_strPath = path;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

void CKV7Sim::Stop() {
  m_bStop = true;
  // Joined before the closes, because the thread reads and writes these descriptors without a
  // lock.
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

std::vector<std::string> CKV7Sim::Received() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arrReceived;
}

// Called on the serving thread. With both descriptors at -1, Stop has nothing left to close.
void CKV7Sim::HangUpNow() {
  close(m_nMaster);
  close(m_nSlave);
  m_nMaster = m_nSlave = -1;
  m_bHungUp = true;
}

void CKV7Sim::Write(const std::vector<uint8_t>& bytes) { Kv7WriteAll(m_nMaster, bytes.data(), bytes.size()); }

void CKV7Sim::Answer(char cCode, std::vector<uint8_t> body) {
  if (m_bSilent) return;
  // strLateAt is a set of command codes, and each one found in it is answered late.
  if (m_Options.nLateAnswerMs > 0 && m_Options.strLateAt.find(cCode) != std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nLateAnswerMs));
  // Added before the faults, so a cut loses it too: "JIS" and EOT are four bytes, of which "JI"
  // remains. An empty body becomes a lone EOT.
  body.push_back(EOT);
  if (m_Options.strFaultAt.size() == 1 && m_Options.strFaultAt[0] == cCode) {
    switch (m_Options.eFault) {
      case EKV7Fault::ErrorBody:
        // Replaces the whole body, the EOT included, and so needs a new one.
        body = Kv7Text("ERROR: 12");
        body.push_back(EOT);
        break;
      case EKV7Fault::Cut:
        body.resize(body.size() / 2);
        m_bSilent = true;
        break;
      case EKV7Fault::Garbage: {
        std::vector<uint8_t> junk;
        // The bytes run 17, 70, 123 and so on, with no EOT among them, so they do not end the
        // answer early.
        for (int i = 0; i < 37; ++i) junk.push_back(static_cast<uint8_t>((i * 53 + 17) & 0xFF));
        body.insert(body.begin(), junk.begin(), junk.end());
        break;
      }
      case EKV7Fault::Silence:
        m_bSilent = true;
        return;
      case EKV7Fault::Flood:
        // Half the answer, then bytes without end; a flood of one byte stands in for all of it.
        if (m_Options.flood.nFill < 0) Kv7WriteAll(m_nMaster, body.data(), body.size() / 2);
        FloodLine(m_nMaster, m_bStop, size_t{64} << 20, m_Options.flood);
        m_bSilent = true;
        return;
      case EKV7Fault::HangUp:
        Kv7WriteAll(m_nMaster, body.data(), body.size() / 3);
        // Lets the program read the third already written before the hang-up discards the rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HangUpNow();
        return;
      default:
        break;
    }
  }
  // Ten bits a character are reckoned here. A set speed takes the place of sending in pieces.
  if (m_Options.nBaud > 0) return WritePaced(m_nMaster, body.data(), body.size(), m_Options.nBaud, 10, m_bStop);
  for (size_t at = 0; at < body.size() && !m_bStop;) {
    // Without nPiece the whole body is one piece and the loop runs once.
    const size_t n = m_Options.nPiece ? std::min(m_Options.nPiece, body.size() - at) : body.size();
    Kv7WriteAll(m_nMaster, body.data() + at, n);
    at += n;
    if (at < body.size()) std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nPieceDelayMs));
  }
}

void CKV7Sim::OnFrame() {
  // ESC followed directly by ETX is neither recorded nor answered.
  if (m_arFrame.empty()) return;
  const char code = static_cast<char>(m_arFrame[0]);
  {
    std::string entry(1, code);
    // Parameters are written as decimal numbers: 'X' with byte 3 is recorded as "X 3".
    for (size_t i = 1; i < m_arFrame.size(); ++i) entry += " " + std::to_string(m_arFrame[i]);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_arrReceived.push_back(entry);
  }
  // OnByte has already sent the NAK; the code and EOT complete the refusal. The command is
  // recorded but not carried out, and Answer with its faults is bypassed.
  if (m_bRefused) {
    m_bRefused = false;
    Write({static_cast<uint8_t>(m_Options.nNakCode), EOT});
    return;
  }
  // -1 stands for a missing parameter and fails the range checks below.
  const int param = m_arFrame.size() > 1 ? m_arFrame[1] : -1;
  switch (code) {
    case 'T':
      if (param == 2 && !m_Options.bIso12085) {
        Answer(code, Kv7Text("ERROR: norm"));
        return;
      }
      // Other values leave the norm alone but still get the plain answer.
      if (param >= 0 && param <= 2) m_nNorm = param;
      Answer(code, {});
      return;
    case '3': {
      const int norm = m_nNorm.load();
      Answer(code, Kv7Text(norm == 2 ? "ISO12085" : norm == 1 ? "JIS" : "ISO&DIN"));
      return;
    }
    case 'J':
      // The answer goes out before the switch, and as levels come from the same thread, none can
      // fall inside it. The next 'J' turns streaming off again.
      Answer(code, {});
      m_bStreaming = !m_bStreaming.load();
      return;
    case '>':
    case 'H':
      std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nTracingMs));
      Answer(code, {});
      return;
    case '6':
      Answer(code, Kv7Text(std::to_string(m_nMemory.load())));
      return;
    case 'D':
      m_nMemory = 0;
      Answer(code, {});
      return;
    case '7': {
      char text[32];
      // Uses the position last named by 'X': position 3 gives "Lt=4.50 mm".
      std::snprintf(text, sizeof text, "Lt=%.2f mm", KV7StoredLength(m_nLastPosition));
      Answer(code, Kv7Text(text));
      return;
    }
    case 'X':
      m_nLastPosition = param;
      // Positions count from 1. After 'D' has emptied the memory each of them is refused.
      if (param < 1 || param > m_nMemory.load()) {
        Answer(code, Kv7Text("ERROR: memory"));
        return;
      }
      [[fallthrough]];
    case '<':
    case 'I': {
      // Four bytes lead: resolution, zero and the point count, low byte first, so 3000 points are
      // 0xB8 0x0B. With two bytes a height and the EOT that makes 6005 bytes. A height byte may
      // equal EOT, so a reader has to go by the count.
      std::vector<uint8_t> body = {static_cast<uint8_t>(m_Options.nResolution), 0,
                                   static_cast<uint8_t>(m_Options.nPoints & 0xFF),
                                   static_cast<uint8_t>((m_Options.nPoints >> 8) & 0xFF)};
      for (int16_t s : KV7Samples(m_Options.nPoints)) {
        body.push_back(static_cast<uint8_t>(s & 0xFF));
        body.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      }
      Answer(code, body);
      return;
    }
    default:
      Answer(code, {});
  }
}

void CKV7Sim::OnByte(uint8_t b) {
  if (m_bInFrame) {
    // Parameters are binary: a parameter byte equal to ETX is no end of the frame.
    const bool parameter = !m_arFrame.empty() && m_arFrame.size() < 1 + Kv7ParameterCount(static_cast<char>(m_arFrame[0]));
    // For 'X' with parameter 3 the frame holds one byte of two when the 3 arrives, so it is
    // stored; the next 3 finds the frame full and closes it. An ESC inside a frame is stored like
    // any other byte.
    if (b == ETX && !parameter) {
      m_bInFrame = false;
      OnFrame();
      m_arFrame.clear();
    } else {
      m_arFrame.push_back(b);
    }
    return;
  }
  // Between frames anything but ESC is ignored.
  if (b != ESC) return;
  // Counts from 1 and goes on while silent; the slow and refused ranges below refer to this
  // number.
  const int escape = ++m_nEscapes;
  m_bInFrame = true;
  m_arFrame.clear();
  if (m_bSilent) return;
  if (m_Options.nStreamingAckDelayMs > 0 && m_bStreaming)
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nStreamingAckDelayMs));
  // With nSlowEscape 3 and nSlowCount 2 the third and fourth ESC are acknowledged late. This delay
  // adds to the streaming one.
  if (m_Options.nSlowEscape > 0 && escape >= m_Options.nSlowEscape && escape < m_Options.nSlowEscape + m_Options.nSlowCount)
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nAckDelayMs));
  const bool refused = m_Options.nNakEscape > 0 && escape >= m_Options.nNakEscape &&
                       escape < m_Options.nNakEscape + m_Options.nNakCount;
  if (refused) {
    // The refusal's code follows once the frame is in: NAK, code, EOT.
    Write({NAK});
    // Remembered for OnFrame, which sends the rest of the refusal when the frame closes.
    m_bRefused = true;
  } else {
    Write({ACK});
  }
}

void CKV7Sim::Serve() {
  auto lastLevel = std::chrono::steady_clock::now();
  while (!m_bStop && !m_bHungUp) {
    if (m_bStreaming && !m_bSilent &&
        std::chrono::steady_clock::now() - lastLevel >= std::chrono::milliseconds(m_Options.nLevelPeriodMs)) {
      // Set to the present time instead of moved on by one period, so after a long tracing one
      // level goes out, not a burst of missed ones.
      lastLevel = std::chrono::steady_clock::now();
      // Levels are plain decimal text with CR LF and no EOT. They go past Answer, so its pacing
      // and faults do not touch them.
      Write(Kv7Text(std::to_string(KV7Level(m_nLevelTick++)) + "\r\n"));
    }
    pollfd p{m_nMaster, POLLIN, 0};
    // The 10 ms limit brings the loop round for the next level and the stop flag when no input
    // comes, so levels may go out a little later than their period.
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    uint8_t buf[512];
    const ssize_t got = read(m_nMaster, buf, sizeof buf);
    if (got <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Stops at a hang-up, since the bytes left over belong to a line that is gone.
    for (ssize_t i = 0; i < got && !m_bHungUp; ++i) OnByte(buf[i]);
  }
}

}  // namespace instrument_sims
