/*
 * Plays an instrument on the master side of a pseudo-terminal and supplies line helpers that take
 * only a descriptor and a stop flag, so other simulators use them too. Start opens the pair and
 * launches Serve on its own thread; Serve watches for the wake-up or a SendBlock request and calls
 * Reply. Reply handles a flood or hang-up itself and otherwise sends what MorvaticReply built,
 * paced, whole or in pieces. Other threads talk to the serving thread through atomics. Stop raises
 * m_bStop, joins the thread and only then closes the descriptors, because the thread uses them
 * without a lock.
 */
#include "InstrumentSims.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace instrument_sims {

namespace {
// A minimum: 499 zeros and a 0x01 do nothing, 700 zeros and a 0x01 wake the instrument.
constexpr int kWakeUpZeros = 500;

// Loops because write may take only part of the bytes. An interrupted or full line is tried again
// after 1 ms; on other errors the rest is dropped and the caller gets no sign of it.
void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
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
}  // namespace

void WritePaced(int fd, const uint8_t* p, size_t n, int nBaud, int nBitsPerChar, const std::atomic<bool>& stop) {
  if (nBaud <= 0) return WriteAll(fd, p, n);
  const auto start = std::chrono::steady_clock::now();
  // At 9600 baud and 10 bits a character this is 0.96 bytes per ms. The max keeps a zero bit count
  // from dividing by zero.
  const double bytesPerMs = nBaud / (1000.0 * std::max(nBitsPerChar, 1));
  size_t sent = 0;
  while (sent < n && !stop) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Reckoned from the start, not from the last round. At 0.96 bytes per ms, 10 ms give 9.6, cut
    // to 9, plus 1 makes 10 bytes due; the 1 lets the first byte go at once.
    const size_t due = std::min(n, static_cast<size_t>(ms * bytesPerMs) + 1);
    if (due > sent) {
      WriteAll(fd, p + sent, due - sent);
      sent = due;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FloodLine(int fd, const std::atomic<bool>& stop, size_t nMaxBytes, TFlood flood) {
  uint8_t chunk[4096];
  // The shifts below would keep a zero state at zero for good, so the seed must not be 0. Being
  // fixed, it gives the same bytes on every run.
  uint32_t state = 0x2545F491u;
  struct stat st;
  // Sockets take per-call flags in send, which also turn a vanished peer into EPIPE instead of a
  // signal. Other descriptors have to be switched to non-blocking by hand.
  const bool socket = fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  for (size_t sent = 0; fd >= 0 && !stop && sent < nMaxBytes && (flood.nMaxMs <= 0 || elapsedMs() < flood.nMaxMs);) {
    size_t size = sizeof chunk;
    if (flood.nBytesPerSecond > 0) {
      // What the pace allows by now, a piece at a time: a slow line never stops, it only trickles.
      const auto due = static_cast<size_t>(elapsedMs() * flood.nBytesPerSecond / 1000);
      if (due <= sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // With 300 bytes due and 250 sent the chunk shrinks to 50; after a long stall it is still at
      // most 4096 per round.
      size = std::min(size, due - sent);
    }
    for (size_t i = 0; i < size; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      chunk[i] = flood.nFill >= 0 ? static_cast<uint8_t>(flood.nFill) : static_cast<uint8_t>(state >> 24);
    }
    pollfd p{fd, POLLOUT, 0};
    // The short timeout brings the loop back to the stop flag and the limits even while nobody
    // reads the line.
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLOUT)) continue;
    ssize_t w;
    if (socket) {
      w = send(fd, chunk, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      // The peer is gone: nobody is left to flood.
      if (w < 0 && (errno == EPIPE || errno == ECONNRESET)) return;
    } else {
      // Room for some bytes is not room for the whole chunk, so a blocking write could hang here
      // and miss the stop flag. The old flags go back right after, since the simulator also reads
      // through this descriptor.
      const int flags = fcntl(fd, F_GETFL);
      fcntl(fd, F_SETFL, flags | O_NONBLOCK);
      w = write(fd, chunk, size);
      fcntl(fd, F_SETFL, flags);
    }
    if (w > 0) sent += static_cast<size_t>(w);
    else if (w < 0 && errno != EAGAIN && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void AwaitRead(int nTerminal, const std::atomic<bool>& stop, int nMaxMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
  // Polling the terminal side first moves what was written into its input queue, so no input there
  // means read, not still in transit.
  for (pollfd p{nTerminal, POLLIN, 0}; !stop && std::chrono::steady_clock::now() < end; p.revents = 0) {
    // Zero means nothing is waiting to be read. The poll only looks and takes nothing, so the
    // program still gets every byte.
    if (poll(&p, 1, 0) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The block is five bytes longer than the increments: 200 points give 0x00 0xC8, the density, 200
// increments and the trailer, 205 bytes.
std::vector<uint8_t> MorvaticBlock(const std::vector<int8_t>& increments, int nDensity) {
  const int n = static_cast<int>(increments.size());
  std::vector<uint8_t> block;
  block.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  block.push_back(static_cast<uint8_t>(n & 0xFF));
  block.push_back(static_cast<uint8_t>(static_cast<int8_t>(nDensity)));
  for (int8_t d : increments) block.push_back(static_cast<uint8_t>(d));
  // As an increment 0x80 would be -128, which MorvaticIncrements never produces: its clamp stops
  // at -127.
  block.push_back(0x80);
  block.push_back(0x80);
  return block;
}

std::vector<int8_t> MorvaticIncrements(int nPoints) {
  std::vector<int8_t> out;
  double previous = 0;
  for (int i = 0; i < nPoints; ++i) {
    const double z = 40.0 * std::sin(i * 0.08) + ((i * 7) % 5) - 2;
    const int step = static_cast<int>(std::lround(z - previous));
    out.push_back(static_cast<int8_t>(step < -127 ? -127 : step > 127 ? 127 : step));
    // Adds the rounded step, not z, so rounding errors do not pile up. The first heights -2, 3.2
    // and 8.4 give the steps -2, 5 and 5, and previous runs -2, 3, 8.
    previous += out.back();
  }
  return out;
}

// HangUp and Flood yield the whole block here; Reply deals with both before it gets this far.
std::vector<uint8_t> MorvaticReply(const TMorvaticOptions& options) {
  std::vector<uint8_t> block = MorvaticBlock(MorvaticIncrements(options.nPoints), options.nDensity);
  switch (options.eFault) {
    case EFault::CutBlock:
      // For 200 points 102 of 205 bytes remain, while the count in front still promises 200.
      block.resize(block.size() / 2);
      break;
    case EFault::ExtraBytes:
      block.insert(block.end(), {0x11, 0x22, 0x33});
      break;
    case EFault::Garbage: {
      // A count far beyond what follows.
      std::vector<uint8_t> junk = {0x7F, 0xF3, 0x05};
      // The count reads 0x7FF3, 32755 points, yet only these 40 bytes follow the density.
      for (int i = 0; i < 40; ++i) junk.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
      return junk;
    }
    case EFault::Silence:
      return {};
    default:
      break;
  }
  return block;
}

// An unknown name also returns None, so only ok tells it apart from "none". Names match exactly,
// case included.
EFault ParseFault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "none") return EFault::None;
  if (name == "cut") return EFault::CutBlock;
  if (name == "extra") return EFault::ExtraBytes;
  if (name == "garbage") return EFault::Garbage;
  if (name == "silence") return EFault::Silence;
  if (name == "hangup") return EFault::HangUp;
  if (name == "flood") return EFault::Flood;
  ok = false;
  return EFault::None;
}

CMorvaticSim::CMorvaticSim(TMorvaticOptions options) : m_Options(options) {}

CMorvaticSim::~CMorvaticSim() { Stop(); }

bool CMorvaticSim::Start() {
  char path[256] = {};
  if (openpty(&m_nMaster, &m_nSlave, path, nullptr, nullptr) != 0) return false;
  // The line is raw from the start: no echo of what the program writes before it sets the line up.
  termios t{};
  tcgetattr(m_nSlave, &t);
  cfmakeraw(&t);
  tcsetattr(m_nSlave, TCSANOW, &t);
  m_strPath = path;
  // Started last: the thread uses m_nMaster at once and expects the line to be set up.
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

// A second call finds no thread to join and both descriptors at -1, so the destructor may follow
// an explicit Stop. m_bStop is not lowered again: an object serves once.
void CMorvaticSim::Stop() {
  m_bStop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

// Only leaves a request, so the line is written by the serving thread alone. Two calls before
// Serve looks yield one block.
void CMorvaticSim::SendBlock() { m_bSendNow = true; }

void CMorvaticSim::Send(const uint8_t* p, size_t n) {
  WriteAll(m_nMaster, p, n);
  m_nBytesOut += n;
}

void CMorvaticSim::Reply() {
  if (m_Options.eFault == EFault::Flood) {
    // A flood raises neither m_nBytesOut nor m_nRepliesOut.
    FloodLine(m_nMaster, m_bStop, size_t{64} << 20, m_Options.flood);
    return;
  }
  if (m_Options.eFault == EFault::HangUp) {
    // Half the block, then the line drops once the program has read it.
    const std::vector<uint8_t> block = MorvaticBlock(MorvaticIncrements(m_Options.nPoints), m_Options.nDensity);
    Send(block.data(), block.size() / 2);
    AwaitRead(m_nSlave, m_bStop, 10000);
    std::lock_guard<std::mutex> lock(m_WriteLock);
    close(m_nMaster);
    close(m_nSlave);
    // Set to -1 so that Stop does not close the same numbers again.
    m_nMaster = m_nSlave = -1;
    m_bHungUp = true;
    ++m_nRepliesOut;
    return;
  }
  const std::vector<uint8_t> reply = MorvaticReply(m_Options);
  if (m_Options.nBaud > 0) {
    // Ten bits a character: start bit, eight data bits, stop bit.
    WritePaced(m_nMaster, reply.data(), reply.size(), m_Options.nBaud, 10, m_bStop);
    m_nBytesOut += reply.size();
  } else if (m_Options.nPiece == 0) {
    Send(reply.data(), reply.size());
  } else {
    // A reply of 205 bytes with nPiece 100 goes out as 100, 100 and 5, with a pause after each.
    for (size_t at = 0; at < reply.size(); at += m_Options.nPiece) {
      Send(reply.data() + at, std::min(m_Options.nPiece, reply.size() - at));
      std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nPieceDelayMs));
    }
  }
  // The empty reply of EFault::Silence counts too.
  ++m_nRepliesOut;
}

void CMorvaticSim::Serve() {
  // Kept across reads, because a wake-up may arrive in several parts.
  int zeros = 0;
  while (!m_bStop && !m_bHungUp) {
    // Reads and clears in one step: a request made while Reply runs stays for the next round.
    if (m_bSendNow.exchange(false)) Reply();
    if (m_bHungUp) break;
    pollfd p{m_nMaster, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
      // The terminal side closed by the program reads as a hang-up until it is opened again.
      if (p.revents & (POLLHUP | POLLERR)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    uint8_t buf[512];
    const ssize_t got = read(m_nMaster, buf, sizeof buf);
    if (got <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (buf[i] == 0) {
        ++zeros;
      } else if (buf[i] == 1 && zeros >= kWakeUpZeros) {
        zeros = 0;
        ++m_nWakeUps;
        Reply();
        if (m_bHungUp) return;
      } else {
        // Any other byte, or a 0x01 that comes too early, starts the count afresh.
        zeros = 0;
      }
    }
  }
}

}  // namespace instrument_sims
