/*
 * Plays a gauge, and if asked its scanning stage, behind a pseudo-terminal that the library opens
 * as a port. One thread serves the line: each pass sends what the stage owes, then reads bytes,
 * which Parse turns into commands and Answer replies to. StageFrame only records a scan or counted
 * move; later StageTick passes stream its values and send the closing acknowledgement. Tests steer
 * all this from their own threads through atomic fields, Send and Hangup. m_mutex and m_readMutex
 * protect the descriptors, m_stage the motion and scan state, and stage code releases m_stage
 * before it writes or reports.
 */
#include "GaugeSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Shared by all simulators in the process, so that two alive at once get different numbers: the
// first gets 20, the next 21.
std::atomic<int> g_nextComPort{20};

}  // namespace

// The condition is tested before the clock, so a timeout of 0 still succeeds if it already holds.
// It runs on the calling thread, and its own running time is not cut short.
bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The slave end stays open here too, so the master does not see a hang-up whenever the library
// closes its port. The thread starts last because it uses the descriptors and the line settings at
// once.
CGaugeSimulator::CGaugeSimulator(int nModel) : m_nModel(nModel) {
  char name[128];
  if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  m_slavePath = name;
  // Raw at once: the default line discipline would echo what the simulator sends.
  termios t{};
  tcgetattr(m_slave, &t);
  cfmakeraw(&t);
  tcsetattr(m_slave, TCSANOW, &t);
  // Send relies on this: on a full line write fails at once and Send waits in short polls instead.
  fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
  m_thread = std::thread([this] { Run(); });
}

CGaugeSimulator::~CGaugeSimulator() {
  m_bStop = true;
  // Join before closing: the serving thread may still be using the descriptors.
  m_thread.join();
  if (m_master >= 0) close(m_master);
  if (m_slave >= 0) close(m_slave);
  // The terminal is gone: a port left pointing at it would be offered as a real one.
  for (int n : m_mappedPorts) unsetenv(("QUORLANDS_COM" + std::to_string(n)).c_str());
}

short CGaugeSimulator::MapToComPort() {
  const short n = static_cast<short>(g_nextComPort++);
  MapToComPort(n);
  return n;
}

void CGaugeSimulator::MapToComPort(short nPort) {
  // The last argument replaces an existing value, which lets a second terminal take over a port
  // number already in use.
  setenv(("QUORLANDS_COM" + std::to_string(nPort)).c_str(), m_slavePath.c_str(), 1);
  m_mappedPorts.push_back(nPort);
}

// Holds m_mutex for the whole message, so no other sender or burst can put bytes inside it.
// Returns once the terminal has taken every byte; after a hang-up the bytes are dropped silently.
void CGaugeSimulator::Send(const std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lk(m_mutex);
  std::size_t done = 0;
  while (done < bytes.size() && m_master >= 0) {
    const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd p{m_master, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
}

// Asks the slave end, whose input queue holds what was written to the master. Gives 0 after a
// hang-up.
std::size_t CGaugeSimulator::Unread() {
  std::lock_guard<std::mutex> lk(m_mutex);
  int n = 0;
  if (m_slave < 0 || ioctl(m_slave, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

// On Linux the master reports the slave's settings, so this shows what the library set on its own
// end. After a hang-up the call fails and the zeroed structure gives 0.
unsigned CGaugeSimulator::LineFlags() {
  std::lock_guard<std::mutex> lk(m_mutex);
  termios t{};
  tcgetattr(m_master, &t);
  return t.c_cflag;
}

// Takes m_readMutex before m_mutex; code that ever needs both must keep this order. The serving
// thread calls it too, from StageTick, so neither lock may be held there.
void CGaugeSimulator::Hangup() {
  std::lock_guard<std::mutex> reading(m_readMutex);
  std::lock_guard<std::mutex> lk(m_mutex);
  close(m_slave);
  m_slave = -1;
  close(m_master);
  m_master = -1;
}

void CGaugeSimulator::SetHandshakeAnswer(const std::vector<BYTE>& answer) {
  std::lock_guard<std::mutex> lk(m_mutex);
  m_handshakeAnswer = answer;
}

std::vector<TSimCommand> CGaugeSimulator::Commands() { return m_commands.Copy(); }

std::vector<BYTE> CGaugeSimulator::Raw() { return m_raw.Copy(); }

// nCount is the total since construction, not the number of new commands: with 5 already logged,
// wait for 6 to catch the next one.
bool CGaugeSimulator::WaitForCommands(std::size_t nCount, int nTimeoutMs) {
  return WaitUntil([&] { return m_commands.Size() >= nCount; }, nTimeoutMs);
}

bool CGaugeSimulator::WaitForRaw(std::size_t nCount, int nTimeoutMs) {
  return WaitUntil([&] { return m_raw.Size() >= nCount; }, nTimeoutMs);
}

void CGaugeSimulator::Run() {
  while (!m_bStop) {
    int fd;
    {
      std::lock_guard<std::mutex> lk(m_readMutex);
      fd = m_master;
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // Stage and burst work comes before the poll because a pass without input ends there. With an
    // idle line the poll's 5 ms set the pace of the ticks.
    if (m_bStage) StageTick();
    if (m_bFlood) FloodBurst(fd);
    if (m_bAltitudeStream) AltitudeBurst(fd);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
    BYTE buf[256];
    ssize_t n = 0;
    {
      // Not under m_mutex: a test that writes or reads the line state holds that one, and a test
      // preempted there on a loaded machine would make the answer later than the library waits for it.
      std::lock_guard<std::mutex> lk(m_readMutex);
      // A hang-up may have come since the poll; the closed descriptor's number could by then
      // belong to another file.
      if (m_master != fd) continue;
      n = read(fd, buf, sizeof buf);
    }
    std::vector<TSimCommand> done;
    // Everything read is parsed and logged before the first answer goes out, so a test that sees
    // an answer finds its command in the log. A failed read gives n = -1 and the loop does
    // nothing.
    for (ssize_t i = 0; i < n; ++i) Parse(buf[i], done);
    for (const TSimCommand& cmd : done) Answer(cmd);
  }
}

// One chunk of junk, written without blocking: a line the library stops reading never holds this thread.
void CGaugeSimulator::FloodBurst(int fd) {
  BYTE chunk[4096];
  for (BYTE& b : chunk) {
    // A xorshift generator: a state other than zero never becomes zero, and every simulator
    // produces the same junk sequence.
    m_nFloodState ^= m_nFloodState << 13;
    m_nFloodState ^= m_nFloodState >> 17;
    m_nFloodState ^= m_nFloodState << 5;
    b = static_cast<BYTE>(m_nFloodState >> 24);
  }
  std::lock_guard<std::mutex> lk(m_mutex);
  if (m_master != fd) return;
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const ssize_t w = write(fd, chunk, sizeof chunk);
  if (w > 0) m_nFlooded += static_cast<std::size_t>(w);
  fcntl(fd, F_SETFL, flags);
}

// Altitude frames as fast as the line takes them, without blocking; a frame the full line cut is
// finished in the next burst, so that the frames stay in step.
void CGaugeSimulator::AltitudeBurst(int fd) {
  BYTE chunk[3 * 1366];
  for (std::size_t i = 0; i < sizeof chunk; i += 3) {
    chunk[i] = 0x1E;
    chunk[i + 1] = static_cast<BYTE>(i);
    chunk[i + 2] = 0x40;
  }
  std::lock_guard<std::mutex> lk(m_mutex);
  if (m_master != fd) return;
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Example: if 1000 bytes have gone out, 1000 % 3 = 1, so the burst starts at the second byte of
  // a frame. Leaving 3 bytes off the length keeps the write inside the chunk for a phase of 1 or
  // 2.
  const std::size_t phase = m_nStreamedBytes % 3;
  const ssize_t w = write(fd, chunk + phase, sizeof chunk - 3);
  if (w > 0) m_nStreamedBytes += static_cast<std::size_t>(w);
  fcntl(fd, F_SETFL, flags);
}

// The frame state lives in members, so a frame split over several reads is still put together.
// Inside a frame 0x0A is plain data; a frame is logged only when its 17th byte, the command code,
// has come.
void CGaugeSimulator::Parse(BYTE b, std::vector<TSimCommand>& done) {
  m_raw.Append(b);
  if (m_inFrame) {
    m_pending.push_back(b);
    if (m_pending.size() == 17) {
      done.push_back({0x0A, m_pending});
      m_pending.clear();
      m_inFrame = false;
      m_commands.Append(done.back());
    }
  } else if (b == 0x0A) {
    m_inFrame = true;
  } else {
    done.push_back({b, {}});
    m_commands.Append(done.back());
  }
}

// The order of the tests matters: silence beats everything, the handshake of model 0 is answered
// even with acknowledgements off or refusals pending, and refusals come before the m_bAutoAck
// test.
void CGaugeSimulator::Answer(const TSimCommand& cmd) {
  auto lo = [](int v) { return static_cast<BYTE>(v); };
  auto mid = [](int v) { return static_cast<BYTE>(v >> 8); };
  auto hi = [](int v) { return static_cast<BYTE>(v >> 16); };
  if (m_bSilent) return;
  if (cmd.frame.empty()) {
    if (!m_bAutoAck && !(m_bAckStop && cmd.nAddress == 0xEE)) return;
    if (cmd.nAddress == 0xEE) {
      if (m_bStage) {
        ++m_nStageSteps;
        std::lock_guard<std::mutex> lk(m_stage);
        // Drops the scan or move in progress: its own acknowledgement is never sent and its travel
        // is not added to the position. A traverse driven by the output ports runs on.
        m_nToStream = 0;
        m_nPendingAck = 0;
        if (m_bLateStopAck) {
          ++m_nHeldStopAcks;
          return;
        }
      }
      Send({10, 0xEE, 0});
    } else if (cmd.nAddress == 0x14 || cmd.nAddress == 0x1E) {
      const int raw = m_bStage ? StageAltitudeRaw() : m_nAltitudeRaw.load();
      // The request byte is echoed, then the value low byte first: raw 0x1234 asked with 0x14
      // gives 14 34 12.
      Send({cmd.nAddress, lo(raw), mid(raw)});
    }
    return;
  }
  // With refusals pending the stage must not act, since the frame is about to be refused and will
  // be asked for again.
  if (m_bStage && m_nModel == 1 && m_bAutoAck && m_nNaks == 0) {
    const BYTE code = cmd.frame[16];
    if (code == 0x52 || code == 0x53) {
      StageFrame(cmd);  // acknowledged when carried out
      return;
    }
    // A port frame takes effect at once and goes on to the ordinary acknowledgement below.
    if (code == 0x51) StageFrame(cmd);
  }
  const BYTE code = cmd.frame[16];
  if (m_nModel == 0 && code == 0x76) {
    std::vector<BYTE> answer;
    {
      std::lock_guard<std::mutex> lk(m_mutex);
      // Copied out because Send locks m_mutex itself.
      answer = m_handshakeAnswer;
    }
    Send(answer);
    return;
  }
  if (m_nNaks > 0) {
    --m_nNaks;
    Send({10, 0x0A, 0});
    return;
  }
  if (!m_bAutoAck) return;
  if (code == 0x78) {
    if (m_nModel == 0) {
      const int x = m_nX, y = m_nY, z = m_nZ;
      // Groups of three bytes, each led by its number. The coordinates are split into 24 bits: x =
      // 0x012345 sends 01 in group 11, then 45 23 in group 12. Negative values go as two's
      // complement.
      Send({11, hi(x), hi(y), 16, hi(z), 0, 12, lo(x), mid(x), 13, lo(y), mid(y), 14, lo(z), mid(z), 15,
            static_cast<BYTE>(m_nKey.load()), static_cast<BYTE>(m_nStopsByte.load())});
    } else {
      const int period = m_nPeriod;
      Send({12, lo(period), mid(period), 13, static_cast<BYTE>(m_nPorts[0].load()),
            static_cast<BYTE>(m_nPorts[1].load()), 14, static_cast<BYTE>(m_nPorts[2].load()),
            static_cast<BYTE>(m_nPorts[3].load()), 15, static_cast<BYTE>(m_nKey.load()), 0});
    }
  }
  Send({10, code, 0});
}

// ---- the scanning stage ----

namespace {
constexpr double kTraverseUmPerS = 1000.0;  // the traverse's speed under a held motion
constexpr int kPointsPerTick = 64;          // scan points sent per pass of the serving loop
// Low byte first: 0x10, 0x27, 0x00 gives 10000.
int Get3(const std::vector<BYTE>& f, int i0, int i1, int i2) { return f[i0] | f[i1] << 8 | f[i2] << 16; }
}  // namespace

// Runs on the serving thread, so a slow callback delays the line. Call it without m_stage held: a
// callback may ask for PositionUm, which takes that lock.
void CGaugeSimulator::Report(const std::string& line) {
  if (m_pfnReport) m_pfnReport(line);
}

int CGaugeSimulator::HeldStopAcks() {
  std::lock_guard<std::mutex> lk(m_stage);
  return m_nHeldStopAcks;
}

// Position at the last change of direction plus the travel since: 500 µm, driven west for 0.2 s,
// gives 300. A scan or counted move adds its travel only when it ends.
double CGaugeSimulator::PositionUm() {
  std::lock_guard<std::mutex> lk(m_stage);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
  return m_dPosUm + m_nDirection * s * kTraverseUmPerS;
}

int CGaugeSimulator::StageAltitudeRaw() {
  if (!m_bDriftAltitude) return m_nAltitudeRaw;
  // The library maps raw r to r + 32768 (below 32768): a wave of the full range over 8 s.
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  // At t = 2 s the altitude is 60768, sent as raw 28000; at t = 6 s it is 4768, sent as raw 37536.
  const int altitude = 32768 + static_cast<int>(28000 * std::sin(t * 2 * M_PI / 8.0));
  return altitude >= 32768 ? altitude - 32768 : altitude + 32768;
}

void CGaugeSimulator::StageFrame(const TSimCommand& cmd) {
  const std::vector<BYTE>& f = cmd.frame;
  const BYTE code = f[16];
  std::string report;
  {
    std::lock_guard<std::mutex> lk(m_stage);
    const auto now = std::chrono::steady_clock::now();
    if (code == 0x51) {
      // Output ports: a = f[12], b = f[13]. 0xFB/0xF7 drives east, 0xFB/0xFB west; anything else stops.
      int direction = 0;
      if (f[12] == 0xFB && f[13] == 0xF7) direction = 1;
      else if (f[12] == 0xFB && f[13] == 0xFB) direction = -1;
      // A repeated pattern changes nothing, so parameter frames sent again during a motion neither
      // restart it nor count as a step.
      if (direction != m_nDirection) {
        ++m_nStageSteps;
        // Must come before m_since and m_nDirection change: it adds the finished stretch with the
        // old direction, such as 1500 µm after 1.5 s east.
        m_dPosUm += m_nDirection * std::chrono::duration<double>(now - m_since).count() * kTraverseUmPerS;
        m_since = now;
        m_nDirection = direction;
        char line[96];
        if (direction == 0)
          std::snprintf(line, sizeof line, "stopped at %.0f um", m_dPosUm);
        else
          std::snprintf(line, sizeof line, "moving %s from %.0f um", direction > 0 ? "east" : "west", m_dPosUm);
        report = line;
      }
    } else if (code == 0x52) {
      // Scan: B points at bytes 7..9 (one more value than points is sent), speed word at 10..11.
      const int points = Get3(f, 7, 8, 9);
      ++m_nStageSteps;
      const int limit = m_nScanPointLimit;
      m_nToStream = limit >= 0 ? std::min(points + 1, limit) : points + 1;
      m_nStreamed = 0;
      m_bMidScanAckSent = false;
      m_nPendingAck = 0x52;
      m_dPendingTravelUm = points;
      // Speed word at 10..11 (65536 less the ticks of the stage's 921,600 Hz timer between two
      // points), dead distance at 4..6.
      m_dTickS = (65536 - (f[10] | f[11] << 8)) / 921600.0;
      m_valuesFrom = now;
      if (m_bPaced)
        m_valuesFrom += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(Get3(f, 4, 5, 6) * m_dTickS));
      if (m_bSilentRunUp)
        m_valuesFrom += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(3.25 + 0.5 * points * m_dTickS));
      char line[64];
      std::snprintf(line, sizeof line, "scan of %d points", points);
      report = line;
    } else if (code == 0x53) {
      // Counted move: B steps at bytes 4..6, direction byte 0xFB (back) or 0xFF at 13.
      const int steps = Get3(f, 4, 5, 6);
      ++m_nStageSteps;
      m_nToStream = 0;
      m_nPendingAck = 0x53;
      m_ackAt = now + std::chrono::milliseconds(m_nMoveMs.load());
      // Replaces the fixed m_nMoveMs: 3600 steps at speed word 64512 take 3600 x 1024 / 921600 = 4
      // s.
      if (m_bPaced)
        m_ackAt = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                            steps * (65536 - (f[10] | f[11] << 8)) / 921600.0));
      m_dPendingTravelUm = f[13] == 0xFB ? -steps : steps;
      char line[64];
      std::snprintf(line, sizeof line, "move of %d steps %s", steps, f[13] == 0xFB ? "back" : "forward");
      report = line;
    }
  }
  if (!report.empty()) Report(report);
}

// Decides under m_stage what is due and sends it after the lock is released, because Send can wait
// on a full line and PositionUm takes m_stage again.
void CGaugeSimulator::StageTick() {
  std::vector<BYTE> out;
  std::vector<BYTE> lateAcks;  // sent after this tick's values
  BYTE ack = 0;
  bool scanDone = false, moveDone = false, hangUp = false;
  {
    std::lock_guard<std::mutex> lk(m_stage);
    const int endless = m_nEndless;
    const auto now = std::chrono::steady_clock::now();
    if ((m_nPendingAck == 0x52 || m_nPendingAck == 0x53) && endless != kEndlessNone) {
      // Valid frames without end; the stop byte alone ends them. A move has no values: it reports.
      if (endless == kEndlessReports || m_nPendingAck == 0x53) {
        const int period = m_nPeriod;
        out = {12, static_cast<BYTE>(period), static_cast<BYTE>(period >> 8), 13, static_cast<BYTE>(m_nPorts[0].load()),
               static_cast<BYTE>(m_nPorts[1].load())};
      } else if (endless == kEndlessValues || now >= m_nextTrickle) {
        const int n = endless == kEndlessValues ? kPointsPerTick : 1;
        for (int i = 0; i < n; ++i) out.insert(out.end(), {0x1E, static_cast<BYTE>(m_nStreamed + i), 0x10});
        m_nStreamed += n;
        m_nextTrickle = now + std::chrono::milliseconds(m_nTrickleMs.load());
      }
    } else if (m_nPendingAck == 0x52 && now >= m_valuesFrom) {
      int n = std::min(kPointsPerTick, m_nToStream - m_nStreamed);
      if (m_bPaced) {
        const double s = std::chrono::duration<double>(now - m_valuesFrom).count();
        // Counted from the first value's time, so a late tick catches up: with 2 ms per value and
        // 101 ms gone, 51 are due, and if 20 were sent this tick adds 31. The +1 is the value due
        // at time zero.
        const int due = m_dTickS > 0 ? static_cast<int>(s / m_dTickS) + 1 : m_nToStream;
        n = std::max(0, std::min(n, due - m_nStreamed));
      }
      const int half = std::max(1, m_nToStream / 2);
      // Stops exactly at half, so the count sent before the line dies does not depend on the tick
      // size: 1001 values end at 500.
      if (m_bHangUpMidScan) n = std::max(0, std::min(n, half - m_nStreamed));
      for (int i = 0; i < n; ++i) {
        const int k = m_nStreamed + i;
        // A roughness-like trace: two waves and a step; raw r is read as r + 32768.
        const int h = static_cast<int>(6000 * std::sin(k * 0.05) + 2500 * std::sin(k * 0.31) + (k % 700 < 350 ? 0 : 4000));
        // Negative heights wrap to 16 bits: -1 becomes 65535, which is read as 32767, just below
        // the middle at 32768.
        const int raw = h >= 0 ? h : h + 65536;
        out.insert(out.end(), {0x1E, static_cast<BYTE>(raw & 0xFF), static_cast<BYTE>((raw >> 8) & 0xFF)});
      }
      m_nStreamed += n;
      if (m_bHangUpMidScan && m_nStreamed >= half && m_nStreamed < m_nToStream) {
        hangUp = true;
      } else if (m_nStreamed >= m_nToStream) {
        ack = 0x52;
        // Cleared here so that the acknowledgement goes out once; the next tick finds nothing
        // pending.
        m_nPendingAck = 0;
        m_dPosUm += m_dPendingTravelUm;
        scanDone = true;
      }
    } else if (m_nPendingAck == 0x53 && !m_bHoldMoves && std::chrono::steady_clock::now() >= m_ackAt) {
      ack = 0x53;
      m_nPendingAck = 0;
      m_dPosUm += m_dPendingTravelUm;
      moveDone = true;
    }
    // Halfway through a scan (its pending end cleared in this tick when it was the last of it).
    if (!m_bMidScanAckSent && (m_nPendingAck == 0x52 || scanDone) && m_nStreamed >= std::max(1, m_nToStream / 2)) {
      // Marked only when there is something to send, so a code or a held stop that turns up in the
      // second half still goes out during this scan.
      if (m_nMidScanAck != 0 || m_nHeldStopAcks > 0) m_bMidScanAckSent = true;
      for (; m_nHeldStopAcks > 0; --m_nHeldStopAcks) lateAcks.insert(lateAcks.end(), {10, 0xEE, 0});
      if (m_nMidScanAck != 0) lateAcks.insert(lateAcks.end(), {10, static_cast<BYTE>(m_nMidScanAck.load()), 0});
    }
  }
  // The order on the line is fixed: values, late acknowledgements, then either the hang-up or the
  // acknowledgement that ends the run.
  if (!out.empty()) {
    Send(out);
    ++m_nStageSteps;
  }
  if (!lateAcks.empty()) Send(lateAcks);
  if (hangUp) {
    m_bHangUpMidScan = false;
    Hangup();
    // Set after the hang-up, so a test that sees it finds the line already closed.
    m_bHungUp = true;
    return;
  }
  if (ack != 0) {
    Send({10, ack, 0});
    ++m_nStageSteps;
  }
  if (scanDone) {
    // Raised after the acknowledgement was written, so a test waiting on the count knows it has
    // gone out.
    ++m_nScans;
    Report("scan done");
  }
  if (moveDone) {
    ++m_nMoves;
    char line[64];
    std::snprintf(line, sizeof line, "move done at %.0f um", PositionUm());
    Report(line);
  }
}
