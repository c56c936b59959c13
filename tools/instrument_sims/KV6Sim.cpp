/*
 * Gathers bytes from the master side of a pseudo-terminal into lines ended by CR and answers them
 * by their text. Serve fills m_strLine, OnLine records the finished line and builds the regular
 * answer, and Answer alters it by the chosen error or fault and sends it. The firmware class,
 * worked out once from the version text, decides the dump layout and whether plain commands are
 * acknowledged. All this happens on the serving thread; what other threads read meanwhile is
 * atomic or, for the received lines, guarded by m_Lock.
 */
#include "KV6Sim.h"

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
#include <cstdlib>

namespace instrument_sims {

namespace {

constexpr uint8_t kKv6Cr = 0x0D, kKv6Lf = 0x0A;

// Keeps on until all bytes are out or a lasting error ends it. A descriptor of -1, as HangUpNow
// leaves it, writes nothing.
void Kv6WriteAll(int fd, const uint8_t* p, size_t n) {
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

std::vector<uint8_t> Kv6Line(const std::string& s) {
  std::vector<uint8_t> out(s.begin(), s.end());
  out.push_back(kKv6Cr);
  return out;
}

}  // namespace

// Whole part times 256 plus the two decimals, rounded down to a known class: "1.04" gives 256 + 4
// = 260, "1.05" gives 261 and so 260, "1.06" gives 262. The 1e-6 makes up for decimals that binary
// holds slightly too low. Text without a leading number counts as 0, class 256.
int KV6FirmwareClass(const std::string& strVersion) {
  const double x = std::atof(strVersion.c_str());
  const int code = static_cast<int>(x) * 256 + static_cast<int>((x - static_cast<int>(x)) * 100.0 + 1e-6);
  return code >= 262 ? 262 : code >= 260 ? 260 : 256;
}

// Heights stay within 1800 + 260 + 28 = 2088 either way, far inside the -16384 to 16383 a 7-bit
// pair can carry. The same index always gives the same height.
std::vector<int16_t> KV6Samples(int nPoints) {
  std::vector<int16_t> out;
  for (int i = 0; i < nPoints; ++i)
    out.push_back(static_cast<int16_t>(std::lround(1800.0 * std::sin(i * 0.011) + 260.0 * std::sin(i * 0.37) + (i * 13) % 29)));
  return out;
}

std::vector<uint8_t> KV6Dump(int nClass, const std::vector<int16_t>& samples) {
  const size_t k = samples.size();
  std::vector<uint8_t> out;
  if (nClass == 262) {
    out.assign(6000, 0x20);
    // Taking the low part as 0 to 127 even for negative heights makes the division below exact:
    // 300 becomes 44 and 2, and -5 becomes 123 and -1, as -1 * 128 + 123 is -5.
    for (int16_t s : samples) {
      // The 7-bit pair: the low 7 bits, then the rest.
      const int low = ((s % 128) + 128) % 128;
      out.push_back(static_cast<uint8_t>(low));
      out.push_back(static_cast<uint8_t>(static_cast<int8_t>((s - low) / 128)));
    }
  } else if (nClass == 260) {
    // Points from byte 7000; the count the host takes is a quarter of the dump less 500.
    out.assign(std::max<size_t>(4 * k + 1998, 7000 + 2 * k), 0x20);
    // For 3000 points the size is 13998, with CR LF 14000, and 14000 / 4 - 500 gives 3000 back.
    // Below 2501 points the other term of the max applies and keeps room for the writes here.
    for (size_t i = 0; i < k; ++i) {
      out[7000 + 2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
      out[7001 + 2 * i] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
    }
  } else {
    // Point i starts at byte 2002 + 4 * i, low byte first, and two zero bytes fill up its four.
    out.assign(2002, 0x20);
    for (int16_t s : samples) {
      out.push_back(static_cast<uint8_t>(s & 0xFF));
      out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      out.push_back(0);
      out.push_back(0);
    }
  }
  out.push_back(kKv6Cr);
  out.push_back(kKv6Lf);
  return out;
}

// For example 2 gives "ERROR2:RS232", 5 gives "ERROR1: RS232" with a blank, and 9 gives
// "ERROR9:RS232".
std::string KV6ErrorText(int n) {
  if (n >= 8) return "ERROR" + std::to_string(n) + ":RS232";
  return "ERROR" + std::to_string(n % 4) + (n >= 4 ? ": RS232" : ":RS232");
}

// An unknown name returns None as well, so the caller has to look at ok.
EKV6Fault ParseKV6Fault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "none") return EKV6Fault::None;
  if (name == "stall") return EKV6Fault::Stall;
  if (name == "cut") return EKV6Fault::Cut;
  if (name == "garbage") return EKV6Fault::Garbage;
  if (name == "silence") return EKV6Fault::Silence;
  if (name == "hangup") return EKV6Fault::HangUp;
  if (name == "flood") return EKV6Fault::Flood;
  if (name == "noise") return EKV6Fault::Noise;
  ok = false;
  return EKV6Fault::None;
}

CKV6Sim::CKV6Sim(TKV6Options options) : m_Options(std::move(options)) {
  // Reads m_Options, not the parameter, which has been moved from by now.
  m_nClass = KV6FirmwareClass(m_Options.strVersion);
  m_nNorm = m_Options.nNorm;
}

CKV6Sim::~CKV6Sim() { Stop(); }

bool CKV6Sim::Start() {
  char path[256] = {};
  if (openpty(&m_nMaster, &m_nSlave, path, nullptr, nullptr) != 0) return false;
  termios t{};
  tcgetattr(m_nSlave, &t);
  // Without raw mode the terminal would hand the program the instrument's CR as LF, and no answer
  // would end as it should.
  cfmakeraw(&t);
  tcsetattr(m_nSlave, TCSANOW, &t);
  m_strPath = path;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

// The join comes before the closes, as the thread works on these descriptors. It can take as long
// as a running tracing pause.
void CKV6Sim::Stop() {
  m_bStop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

std::vector<std::string> CKV6Sim::Received() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arrReceived;
}

// Runs on the serving thread. The -1 values keep Stop from closing twice, and m_bHungUp ends the
// loops in Serve.
void CKV6Sim::HangUpNow() {
  close(m_nMaster);
  close(m_nSlave);
  m_nMaster = m_nSlave = -1;
  m_bHungUp = true;
}

void CKV6Sim::Write(const std::vector<uint8_t>& bytes) { Kv6WriteAll(m_nMaster, bytes.data(), bytes.size()); }

void CKV6Sim::Answer(const std::string& command, std::vector<uint8_t> body) {
  if (m_bSilent) return;
  // Comes before the fault, so a fault set for the same command acts on the error text.
  if (m_Options.nError >= 0 && command == m_Options.strErrorAt) body = Kv6Line(KV6ErrorText(m_Options.nError));
  if (command == m_Options.strFaultAt) {
    switch (m_Options.eFault) {
      case EKV6Fault::Stall:
        // All but the closing kKv6Cr kKv6Lf, then nothing more.
        if (body.size() >= 2) body.resize(body.size() - 2);
        // Affects later answers only: the shortened body still goes out below. Nothing lowers the
        // flag again, so further lines are recorded but not answered.
        m_bSilent = true;
        break;
      case EKV6Fault::Cut:
        body.resize(body.size() / 2);
        m_bSilent = true;
        break;
      case EKV6Fault::Garbage: {
        std::vector<uint8_t> junk;
        // The bytes run 17, 70, 123 and so on, with no CR among them, so the junk runs straight
        // into the intact answer behind it.
        for (int i = 0; i < 37; ++i) junk.push_back(static_cast<uint8_t>((i * 53 + 17) & 0xFF));
        body.insert(body.begin(), junk.begin(), junk.end());
        break;
      }
      case EKV6Fault::Silence:
        m_bSilent = true;
        return;
      case EKV6Fault::Noise: {
        body.clear();
        uint32_t x = 2463534242u;
        while (body.size() < 300) {
          x ^= x << 13;
          x ^= x >> 17;
          x ^= x << 5;
          // Skipped bytes do not count, so the body still reaches 300.
          if ((x & 0xFF) != kKv6Cr) body.push_back(static_cast<uint8_t>(x & 0xFF));
        }
        break;
      }
      case EKV6Fault::Flood:
        // Half the answer, then bytes without end.
        m_bFlooding = true;  // before the half answer: the driver may give up on it at once
        Kv6WriteAll(m_nMaster, body.data(), body.size() / 2);
        FloodLine(m_nMaster, m_bStop, size_t{64} << 20, m_Options.flood);
        m_bFlooding = false;
        m_bSilent = true;
        return;
      case EKV6Fault::HangUp:
        Kv6WriteAll(m_nMaster, body.data(), body.size() / 3);
        // Gives the program time to take the third of the answer, since the hang-up discards what
        // is still unread.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HangUpNow();
        return;
      default:
        break;
    }
  }
  // Ten bits a character: start, seven data, parity, stop. With a speed set, nPiece has no effect.
  if (m_Options.nBaud > 0) return WritePaced(m_nMaster, body.data(), body.size(), m_Options.nBaud, 10, m_bStop);
  for (size_t at = 0; at < body.size() && !m_bStop;) {
    // With nPiece 4096 a dump of 14000 bytes goes out as three full pieces and one of 1712. The
    // pause falls between pieces, not after the last.
    const size_t n = m_Options.nPiece ? std::min(m_Options.nPiece, body.size() - at) : body.size();
    Kv6WriteAll(m_nMaster, body.data() + at, n);
    at += n;
    if (at < body.size()) std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nPieceDelayMs));
  }
}

void CKV6Sim::OnLine(const std::string& line) {
  {
    // Recorded before any answer, so lines that get none show up in Received too. The lock is
    // released before the slow sending starts.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_arrReceived.push_back(line);
  }
  const bool acknowledges = m_nClass != 256;
  if (line.empty()) return;
  if (line == "VER?") return Answer(line, Kv6Line(m_Options.strVersion));
  if (line == "NORM?") {
    const int norm = m_nNorm.load();
    return Answer(line, Kv6Line(norm == 2 ? "ISO12085" : norm == 1 ? "JIS" : "ISO&DIN"));
  }
  // Only these three exact texts change the norm; "NORM3" or "NORM12" fall through to the plain
  // acknowledgement.
  if (line.rfind("NORM", 0) == 0 && line.size() == 5 && line[4] >= '0' && line[4] <= '2') {
    const int norm = line[4] - '0';
    if (norm == 2 && !m_Options.bIso12085) return Answer(line, Kv6Line("ERROR: NORM"));
    m_nNorm = norm;
    // Class 256 passes an empty body on, so a fault set for this command still takes effect.
    return Answer(line, acknowledges ? std::vector<uint8_t>{kKv6Cr} : std::vector<uint8_t>{});
  }
  if (line == "STM") {
    // Holds up the only thread: lines sent meanwhile wait in the terminal and are answered
    // afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nTracingMs));
    std::vector<uint8_t> end = Kv6Line("MEASURED");
    end.push_back(kKv6Lf);
    return Answer(line, end);
  }
  if (line == "DMP?") return Answer(line, KV6Dump(m_nClass, KV6Samples(m_Options.nPoints)));
  // LT, LCOFF, RNG2, mm, FMT1 and whatever else: the acknowledgement.
  Answer(line, acknowledges ? std::vector<uint8_t>{kKv6Cr} : std::vector<uint8_t>{});
}

void CKV6Sim::Serve() {
  while (!m_bStop && !m_bHungUp) {
    pollfd p{m_nMaster, POLLIN, 0};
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
    for (ssize_t i = 0; i < got && !m_bHungUp; ++i) {
      if (buf[i] == kKv6Cr) {
        // Copied and cleared first, so the next line starts empty whatever OnLine does.
        const std::string line = m_strLine;
        m_strLine.clear();
        OnLine(line);
      } else if (m_strLine.size() < 256) {
        m_strLine += static_cast<char>(buf[i]);
      }
    }
  }
}

}  // namespace instrument_sims
