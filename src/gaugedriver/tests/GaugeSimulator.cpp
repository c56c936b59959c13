/*
 * Plays the device on the master side of a pseudo-terminal. A background thread reads what the
 * library sends and passes it byte by byte to Parse, which groups the bytes into commands, records
 * them and hands each complete one to Answer. Answer picks the reply and writes it through Send,
 * the way a test puts its own bytes on the line. One mutex guards the descriptors, the records and
 * the handshake answer, while the settings tests change are atomics.
 */
#include "GaugeSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Counts up across simulators, so each mapping gets a number not handed out before in this
// process.
std::atomic<int> g_nextComPort{20};

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, int nTimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

CGaugeSimulator::CGaugeSimulator(int nModel) : m_nModel(nModel) {
  char name[128];
  if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  m_slavePath = name;
  // Raw at once: the default line discipline would echo what the simulator sends.
  termios t{};
  tcgetattr(m_slave, &t);
  cfmakeraw(&t);
  tcsetattr(m_slave, TCSANOW, &t);
  // Non-blocking, because reads and writes happen under the mutex and must not stall there.
  fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
  // Started last, when the descriptors and line settings it relies on are in place.
  m_thread = std::thread([this] { Run(); });
}

CGaugeSimulator::~CGaugeSimulator() {
  m_bStop = true;
  // Joined before the descriptors are closed, so the thread cannot poll a closed one.
  m_thread.join();
  if (m_master >= 0) close(m_master);
  if (m_slave >= 0) close(m_slave);
}

SHORT CGaugeSimulator::MapToComPort() {
  const int n = g_nextComPort++;
  setenv(("QUORLANDS_COM" + std::to_string(n)).c_str(), m_slavePath.c_str(), 1);
  return static_cast<SHORT>(n);
}

void CGaugeSimulator::Send(const std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lk(m_mutex);
  std::size_t done = 0;
  while (done < bytes.size() && m_master >= 0) {
    const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      // The line is full: wait up to 10 ms for room, then try the rest again.
      pollfd p{m_master, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
}

unsigned CGaugeSimulator::LineFlags() {
  std::lock_guard<std::mutex> lk(m_mutex);
  termios t{};
  tcgetattr(m_master, &t);
  return t.c_cflag;
}

void CGaugeSimulator::Hangup() {
  std::lock_guard<std::mutex> lk(m_mutex);
  close(m_slave);
  // The -1 makes Run idle, Send do nothing and the destructor skip a second close.
  m_slave = -1;
  close(m_master);
  m_master = -1;
}

void CGaugeSimulator::SetHandshakeAnswer(const std::vector<BYTE>& answer) {
  std::lock_guard<std::mutex> lk(m_mutex);
  m_handshakeAnswer = answer;
}

std::vector<TSimCommand> CGaugeSimulator::Commands() {
  std::lock_guard<std::mutex> lk(m_mutex);
  return m_commands;
}

std::vector<BYTE> CGaugeSimulator::Raw() {
  std::lock_guard<std::mutex> lk(m_mutex);
  return m_raw;
}

bool CGaugeSimulator::WaitForCommands(std::size_t nCount, int nTimeoutMs) {
  std::unique_lock<std::mutex> lk(m_mutex);
  return m_cv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs), [&] { return m_commands.size() >= nCount; });
}

bool CGaugeSimulator::WaitForRaw(std::size_t nCount, int nTimeoutMs) {
  std::unique_lock<std::mutex> lk(m_mutex);
  return m_cv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs), [&] { return m_raw.size() >= nCount; });
}

void CGaugeSimulator::Run() {
  while (!m_bStop) {
    int fd;
    {
      std::lock_guard<std::mutex> lk(m_mutex);
      fd = m_master;
    }
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // The 5 ms limit lets the loop notice m_bStop on a quiet line.
    if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
    BYTE buf[256];
    ssize_t n;
    {
      std::lock_guard<std::mutex> lk(m_mutex);
      // The poll ran without the mutex, so Hangup may have closed the terminal since.
      if (m_master < 0) continue;
      n = read(m_master, buf, sizeof buf);
    }
    for (ssize_t i = 0; i < n; ++i) Parse(buf[i]);
  }
}

void CGaugeSimulator::Parse(BYTE b) {
  TSimCommand done{};
  bool complete = false;
  {
    std::lock_guard<std::mutex> lk(m_mutex);
    m_raw.push_back(b);
    // Checked before the 0x0A test, since inside a frame that value is plain data.
    if (m_inFrame) {
      m_pending.push_back(b);
      if (m_pending.size() == 17) {
        done = {0x0A, m_pending};
        m_pending.clear();
        m_inFrame = false;
        complete = true;
      }
    } else if (b == 0x0A) {
      m_inFrame = true;
    } else {
      done = {b, {}};
      complete = true;
    }
    if (complete) m_commands.push_back(done);
  }
  m_cv.notify_all();
  // Called after the lock is released: Send takes the same mutex, which is not recursive.
  if (complete) Answer(done);
}

void CGaugeSimulator::Answer(const TSimCommand& cmd) {
  auto lo = [](int v) { return static_cast<BYTE>(v); };
  auto mid = [](int v) { return static_cast<BYTE>(v >> 8); };
  auto hi = [](int v) { return static_cast<BYTE>(v >> 16); };
  if (cmd.frame.empty()) {
    if (!m_bAutoAck) return;
    if (cmd.nAddress == 0xEE) {
      Send({10, 0xEE, 0});
    } else if (cmd.nAddress == 0x14 || cmd.nAddress == 0x1E) {
      const int raw = m_nAltitudeRaw;
      // An altitude of 1000 goes out as the address, 232 and 3.
      Send({cmd.nAddress, lo(raw), mid(raw)});
    }
    return;
  }
  const BYTE code = cmd.frame[16];
  // Comes before the refusals and the m_bAutoAck test, so neither setting affects the start-up.
  if (m_nModel == 0 && code == 0x76) {
    std::vector<BYTE> answer;
    {
      std::lock_guard<std::mutex> lk(m_mutex);
      answer = m_handshakeAnswer;
    }
    Send(answer);
    return;
  }
  // Each refused frame uses up one count; single bytes returned earlier and do not.
  if (m_nNaks > 0) {
    --m_nNaks;
    Send({10, 0x0A, 0});
    return;
  }
  if (!m_bAutoAck) return;
  if (code == 0x78) {
    if (m_nModel == 0) {
      const int x = m_nX, y = m_nY, z = m_nZ;
      // Groups of three bytes, a tag and two data bytes. An x of 70000 puts 1 in group 11 and 112,
      // 17 in group 12.
      Send({11, hi(x), hi(y), 16, hi(z), 0, 12, lo(x), mid(x), 13, lo(y), mid(y), 14, lo(z), mid(z), 15,
            static_cast<BYTE>(m_nKey.load()), static_cast<BYTE>(m_nStopsByte.load())});
    } else {
      const int period = m_nPeriod;
      Send({12, lo(period), mid(period), 13, static_cast<BYTE>(m_nPorts[0].load()),
            static_cast<BYTE>(m_nPorts[1].load()), 14, static_cast<BYTE>(m_nPorts[2].load()),
            static_cast<BYTE>(m_nPorts[3].load()), 15, static_cast<BYTE>(m_nKey.load()), 0});
    }
  }
  // Sent after the values, so they have arrived by the time the request is confirmed.
  Send({10, code, 0});
}
