// Instrument simulators: each opens a pseudo-terminal pair and answers on its master side as the
// instrument would on its serial line; the program opens the terminal side as its port.
//
// Morvatic 3+ / 25: after a wake-up (at least 500 zero bytes, then 0x01) the instrument sends one
// block: the point count (high byte, low byte), the density in points per micrometre, one signed
// height increment per point, and the trailer 0x80 0x80. A measurement started on the instrument
// sends the block unprompted (SendBlock). Faults change what goes out.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace instrument_sims {

enum class EFault { None, CutBlock, ExtraBytes, Garbage, Silence, HangUp, Flood };

// A hostile line that never stops talking: bytes of no frame, written without blocking until the stop
// flag is raised or nMaxBytes went out, so the simulator's thread always ends when it is stopped.
// A flood may be paced like a slow serial line (nBytesPerSecond, 0: as fast as the line takes it), last
// a set time (nMaxMs, 0: until stopped) and repeat one byte (nFill, -1: bytes of no pattern).
struct TFlood {
  int nBytesPerSecond = 0;
  int nMaxMs = 0;
  int nFill = -1;
};
void FloodLine(int fd, const std::atomic<bool>& stop, size_t nMaxBytes = size_t{64} << 20, TFlood flood = {});

// Writes the bytes no faster than a serial line at nBaud carries them (nBitsPerChar a character; a
// pseudo-terminal itself does not pace), by a schedule that slow polls do not drift; nBaud 0 writes
// them at once. Ends early when stop is raised.
void WritePaced(int fd, const uint8_t* p, size_t n, int nBaud, int nBitsPerChar, const std::atomic<bool>& stop);

// Until the program has read what waits on the terminal side of a line, the stop flag is raised or
// nMaxMs went by. A pseudo-terminal's hang-up discards input its reader has not taken yet, which a
// serial line does not: a simulator that hangs up waits on this first.
void AwaitRead(int nTerminal, const std::atomic<bool>& stop, int nMaxMs);

struct TMorvaticOptions {
  int nPoints = 200;
  int nDensity = 2;
  EFault eFault = EFault::None;
  // Written in pieces of this many bytes with a pause between them (0: all at once).
  size_t nPiece = 0;
  int nPieceDelayMs = 30;
  TFlood flood = {};  // the shape of EFault::Flood
  int nBaud = 0;      // the reply paced at this speed, 8N1 (0: as fast as the line takes it)
};

// The block for the increments, as the instrument sends it.
std::vector<uint8_t> MorvaticBlock(const std::vector<int8_t>& increments, int nDensity);
// A reproducible profile: a slow wave with a little roughness.
std::vector<int8_t> MorvaticIncrements(int nPoints);
// The bytes a fault sends in place of the block (the block itself without fault).
std::vector<uint8_t> MorvaticReply(const TMorvaticOptions& options);
EFault ParseFault(const std::string& name, bool& ok);

class CMorvaticSim {
 public:
  explicit CMorvaticSim(TMorvaticOptions options = {});
  ~CMorvaticSim();
  CMorvaticSim(const CMorvaticSim&) = delete;
  CMorvaticSim& operator=(const CMorvaticSim&) = delete;

  // Opens the pair and starts serving; false when no pseudo-terminal can be made.
  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  // A measurement started on the instrument: the reply goes out now.
  void SendBlock();
  int WakeUps() const { return m_nWakeUps.load(); }
  bool HungUp() const { return m_bHungUp.load(); }
  // Bytes written to the line so far, and the replies that went out whole (a hang-up's once the line
  // dropped): with them a test waits until the program has read all there is to read.
  size_t BytesOut() const { return m_nBytesOut.load(); }
  int RepliesOut() const { return m_nRepliesOut.load(); }
  const TMorvaticOptions& Options() const { return m_Options; }

 private:
  void Serve();
  void Reply();
  void Send(const uint8_t* p, size_t n);

  TMorvaticOptions m_Options;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bSendNow{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<int> m_nWakeUps{0};
  std::atomic<size_t> m_nBytesOut{0};
  std::atomic<int> m_nRepliesOut{0};
  std::mutex m_WriteLock;
};

}  // namespace instrument_sims
