/*
 * Plays two measuring instruments on pseudo-terminals, so that a program can talk to them as to a
 * serial line. Each simulator opens a terminal pair in Start and runs Serve on its own thread;
 * Stop raises a flag, joins that thread and only then closes the descriptors. One simulator sends
 * a stored file when Send raises a request flag. The other gathers incoming bytes into lines,
 * hands each to Command and answers with frames built by the free S4P functions, which hold no
 * state. Faults are put in while a reply is built or while it is written.
 */
#include "PrfS4PSims.h"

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

// Gives up when the simulator stops: a line nobody reads no longer blocks it.
void WriteAll(int fd, const uint8_t* p, size_t n, const std::atomic<bool>& stop) {
  // The master is non-blocking, so write may take only part of the bytes or fail with EAGAIN while
  // the line is full. The stop flag is tested on every turn so that Stop can join the thread.
  while (n > 0 && fd >= 0 && !stop) {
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

// A pseudo-terminal pair whose line is raw from the start.
bool OpenRawPair(int& master, int& slave, std::string& path) {
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios t{};
  tcgetattr(slave, &t);
  // Without raw mode the terminal would echo the instrument's bytes back to it, translate CR and
  // LF, and treat 0x03 as an interrupt key instead of data.
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  path = name;
  return true;
}

// High byte first: 500 goes out as 01 F4. The masks keep the low 16 bits.
void PutBE16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// Junk that holds no frame head.
const std::vector<uint8_t> kGarbage = {0x55, 0xAA, '#', 0x0D, 0x7B, 0x20, 0x0A, 0x00, 0x7D};

}  // namespace

// ---- Form ZolyVelk+ ----

CZolyVelkPlusSim::CZolyVelkPlusSim(TZolyVelkOptions options) : m_Options(std::move(options)) {}

CZolyVelkPlusSim::~CZolyVelkPlusSim() { Stop(); }

bool CZolyVelkPlusSim::Start() {
  if (!OpenRawPair(m_nMaster, m_nSlave, m_strPath)) return false;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

// The join comes before the closes because Serve uses both descriptors. The -1 makes a second
// call, such as the destructor's, do nothing.
void CZolyVelkPlusSim::Stop() {
  m_bStop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

void CZolyVelkPlusSim::Send() { m_bSendNow = true; }

// m_bSent is cleared before the request is raised; the other way round, a quick transmission could
// set it and have it wiped here. The request is a flag, not a count, so two calls before Serve
// looks give one transmission.
void CZolyVelkPlusSim::Send(std::vector<uint8_t> content) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Options.content = std::move(content);
  }
  m_bSent = false;
  m_bSendNow = true;
}

void CZolyVelkPlusSim::Serve() {
  while (!m_bStop) {
    // What the program writes is never answered; it is drained so the line does not fill.
    uint8_t sink[256];
    pollfd p{m_nMaster, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) (void)!read(m_nMaster, sink, sizeof sink);
    // Taking and clearing the request in one step keeps one that arrives during a transmission for
    // the next turn.
    if (!m_bSendNow.exchange(false)) continue;
    std::vector<uint8_t> c;
    {
      // A copy is sent, so the lock is not held while writing and new content cannot change a
      // transmission under way.
      std::lock_guard<std::mutex> lock(m_Lock);
      c = m_Options.content;
    }
    // 1000 bytes in chunks of 300 go out as 300, 300, 300 and 100.
    const size_t chunk = m_Options.nChunk ? m_Options.nChunk : std::max<size_t>(c.size(), 1);
    if (m_Options.bHangUp) {
      WriteAll(m_nMaster, c.data(), c.size() / 2, m_bStop);
      m_nBytesSent += c.size() / 2;
      AwaitRead(m_nSlave, m_bStop, 10000);
      std::lock_guard<std::mutex> lock(m_Lock);
      close(m_nMaster);
      close(m_nSlave);
      m_nMaster = m_nSlave = -1;
      m_bSent = true;
      return;
    }
    // Empty content leaves the loop even when endless, which would otherwise spin without writing.
    do {
      for (size_t at = 0; at < c.size() && !m_bStop; at += chunk) {
        const size_t n = std::min(chunk, c.size() - at);
        WriteAll(m_nMaster, c.data() + at, n, m_bStop);
        m_nBytesSent += n;
        if (m_Options.nPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nPauseMs));
      }
    } while (m_Options.bEndless && !m_bStop && !c.empty());
    m_bSent = true;
  }
}

// ---- Perthometer S4P ----

std::vector<int16_t> S4PSamples(int nPoints) {
  // No randomness: the same index gives the same value, so a shorter profile is the start of a
  // longer one. Magnitudes stay below 3450, well inside 16 bits; index 1 gives 149.9 + 313.3 + 13,
  // rounded to 476.
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(std::max(nPoints, 0)));
  for (int i = 0; i < nPoints; ++i)
    out.push_back(static_cast<int16_t>(std::lround(3000.0 * std::sin(i * 0.05) + 400.0 * std::sin(i * 0.9) + (i * 13) % 50)));
  return out;
}

// The sum wraps at 65536 and is then read as signed: 30000 and 10000 add up to 40000, returned as
// -25536.
int S4PProfileChecksum(const std::vector<int16_t>& values) {
  uint16_t sum = 0;
  for (int16_t v : values) sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(v));
  return static_cast<int16_t>(sum);
}

// Longer text is cut, so the frame is 3 + 20 + 5 = 28 bytes whatever the text; Command relies on
// that length when it cuts a reply short.
std::vector<uint8_t> S4PTextFrame(const std::string& text) {
  std::string t = text.substr(0, 20);
  t.resize(20, ' ');
  const std::string frame = "{\r\n" + t + "\r\n}\r\n";
  return std::vector<uint8_t>(frame.begin(), frame.end());
}

// A block takes 10 + 2N bytes, 1010 for 500 values. Negative values enter the checksum as their
// unsigned 16-bit form: a single -1 gives 1 + 65535, which wraps to 0.
std::vector<uint8_t> S4PDataBlock(const std::vector<int16_t>& values, int nChecksumDelta) {
  std::vector<uint8_t> out = {0x7B, 0x0D, 0x0A};
  const int n = static_cast<int>(values.size());
  PutBE16(out, n);
  unsigned sum = static_cast<unsigned>(n);
  for (int16_t v : values) {
    PutBE16(out, static_cast<uint16_t>(v));
    sum += static_cast<uint16_t>(v);
  }
  PutBE16(out, static_cast<int>((sum + static_cast<unsigned>(nChecksumDelta)) & 0xFFFF));
  out.insert(out.end(), {0x7D, 0x0D, 0x0A});
  return out;
}

// 1200 points in blocks of 500 give blocks of 500, 500 and 200. Every header repeats the total of
// 1200 and the checksum of the whole profile, not of its block. No points give an empty reply.
std::vector<uint8_t> S4PProfileReply(const TS4POptions& o) {
  const std::vector<int16_t> values = S4PSamples(o.nPoints);
  int checksum = S4PProfileChecksum(values);
  if (o.eFault == ES4PFault::ProfileChecksum) checksum += 1;
  char header[32];
  std::snprintf(header, sizeof header, "PR  %d %d %d", o.nTypeCode, o.nPoints, checksum);
  std::vector<uint8_t> out;
  // A block size below 1 would keep the loop from advancing.
  const size_t block = static_cast<size_t>(std::max(o.nBlock, 1));
  for (size_t at = 0; at < values.size(); at += block) {
    std::vector<int16_t> part(values.begin() + static_cast<long>(at),
                              values.begin() + static_cast<long>(std::min(values.size(), at + block)));
    const bool last = at + block >= values.size();
    // Added before the block is built, so its own count and checksum cover the extra values: a
    // last block of 200 says 205, while the header still says 1200.
    if (last && o.eFault == ES4PFault::Overlong) part.insert(part.end(), {1, 2, 3, 4, 5});
    if (o.eFault == ES4PFault::Garbage) out.insert(out.end(), kGarbage.begin(), kGarbage.end());
    const std::vector<uint8_t> h = S4PTextFrame(header);
    out.insert(out.end(), h.begin(), h.end());
    if (o.eFault == ES4PFault::Garbage) out.insert(out.end(), kGarbage.begin(), kGarbage.end());
    const std::vector<uint8_t> b = S4PDataBlock(part, o.eFault == ES4PFault::BlockChecksum ? 1 : 0);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// An unknown name also returns None; only ok tells it from "none".
ES4PFault ParseS4PFault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "none") return ES4PFault::None;
  if (name == "block-checksum") return ES4PFault::BlockChecksum;
  if (name == "profile-checksum") return ES4PFault::ProfileChecksum;
  if (name == "garbage") return ES4PFault::Garbage;
  if (name == "overlong") return ES4PFault::Overlong;
  if (name == "lt0") return ES4PFault::LtZero;
  if (name == "silence") return ES4PFault::Silence;
  if (name == "hangup") return ES4PFault::HangUp;
  if (name == "flood") return ES4PFault::Flood;
  ok = false;
  return ES4PFault::None;
}

CS4PSim::CS4PSim(TS4POptions options) : m_Options(std::move(options)) {}

CS4PSim::~CS4PSim() { Stop(); }

bool CS4PSim::Start() {
  if (!OpenRawPair(m_nMaster, m_nSlave, m_strPath)) return false;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

void CS4PSim::Stop() {
  m_bStop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

std::vector<uint8_t> CS4PSim::Received() {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Received;
}

// A piece size takes precedence over the baud rate. With pieces of 10, a 28-byte frame goes out as
// 10, 10 and 8, with a pause after each.
void CS4PSim::Write(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  if (m_Options.eFault == ES4PFault::Garbage) out = kGarbage;
  out.insert(out.end(), bytes.begin(), bytes.end());
  if (m_Options.nPiece == 0) {
    if (m_Options.nBaud > 0)
      WritePaced(m_nMaster, out.data(), out.size(), m_Options.nBaud, 10, m_bStop);
    else
      WriteAll(m_nMaster, out.data(), out.size(), m_bStop);
    return;
  }
  for (size_t at = 0; at < out.size() && !m_bStop; at += m_Options.nPiece) {
    WriteAll(m_nMaster, out.data() + at, std::min(m_Options.nPiece, out.size() - at), m_bStop);
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nPieceDelayMs));
  }
}

// The branches run from the narrowest match to the widest: "EXT PR 1" must be tested before "EXT
// PR ", and both before "EXT ", or the profile request would get a mere acknowledgement. Text
// without "EXT " in front gets no answer.
void CS4PSim::Command(const std::string& line) {
  if (line.rfind("EXT PR 1", 0) == 0 && line.size() == 8) {
    if (m_Options.eFault == ES4PFault::Silence) return;
    const std::vector<uint8_t> reply = S4PProfileReply(m_Options);
    if (m_Options.eFault == ES4PFault::Flood) {
      m_bFlooding = true;  // before the half answer: the driver may give up on it at once
      WriteAll(m_nMaster, reply.data(), std::min<size_t>(reply.size(), 28), m_bStop);
      FloodLine(m_nMaster, m_bStop);
      m_bFlooding = false;
      return;
    }
    if (m_Options.eFault == ES4PFault::HangUp) {
      // The first header and half of the first block, then the line drops once the program has read them.
      const size_t upTo = std::min(reply.size(), 28 + static_cast<size_t>(std::min(m_Options.nBlock, m_Options.nPoints)));
      // With 500 values per block this is 528 bytes: the 28 of the header and 500 of the block's
      // 1010.
      WriteAll(m_nMaster, reply.data(), upTo, m_bStop);
      AwaitRead(m_nSlave, m_bStop, 10000);
      close(m_nMaster);
      close(m_nSlave);
      // Keeps Stop from closing these numbers again, when they may already belong to another file.
      // Serve leaves its loops once m_bHungUp is set.
      m_nMaster = m_nSlave = -1;
      m_bHungUp = true;
      return;
    }
    // The garbage fault's junk is already inside the reply.
    const ES4PFault fault = m_Options.eFault;
    // Write puts junk in front of whatever it sends under this fault, so the fault is lifted for
    // this one call and restored for later commands.
    if (fault == ES4PFault::Garbage) m_Options.eFault = ES4PFault::None;
    Write(reply);
    m_Options.eFault = fault;
  } else if (line.rfind("EXT PR ", 0) == 0) {
    // The format choice is not answered.
  } else if (line == "EXT LT") {
    // 12 + 5 + 1 + 2 characters fill the 20 of the frame exactly, and the value starts in the same
    // column as in the PT answer.
    const std::string value = m_Options.eFault == ES4PFault::LtZero ? "0.000" : m_Options.strLt;
    Write(S4PTextFrame("LT          " + value.substr(0, 5) + " " + m_Options.strUnit.substr(0, 2)));
  } else if (line == "EXT PT") {
    Write(S4PTextFrame("PT          2.000 um"));
  } else if (line.rfind("EXT ", 0) == 0) {
    Write({0x7B, 0x0D, 0x0A, 0x7D, 0x0D, 0x0A});
  }
}

// The line outlives each read, so a command may arrive in several parts.
void CS4PSim::Serve() {
  std::string line;
  while (!m_bStop && !m_bHungUp) {
    pollfd p{m_nMaster, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
      // In these states poll returns at once instead of waiting, and the loop would run hot
      // without the sleep.
      if (p.revents & (POLLHUP | POLLERR)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    uint8_t buf[512];
    const ssize_t got = read(m_nMaster, buf, sizeof buf);
    if (got <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    {
      // The lock covers only the append, so Received can be called while a long reply is being
      // written.
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Received.insert(m_Received.end(), buf, buf + got);
    }
    for (ssize_t i = 0; i < got && !m_bHungUp; ++i) {
      // A wake byte also discards a half-typed command.
      if (buf[i] == 0x03) {
        ++m_nWakes;
        line.clear();
      } else if (buf[i] == 0x0D) {
        Command(line);
        // Characters beyond 64 are dropped until the next CR. A line feed is not skipped: sent
        // after a CR, it becomes the first character of the next command, which then matches
        // nothing.
        line.clear();
      } else if (line.size() < 64) {
        line.push_back(static_cast<char>(buf[i]));
      }
    }
  }
}

}  // namespace instrument_sims
