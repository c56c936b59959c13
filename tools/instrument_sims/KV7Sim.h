// Korvane KV-7 on a pseudo-terminal. Every exchange: the host sends ESC, the instrument answers ACK
// (NAK when it refuses); the host sends the command byte, up to two parameters and ETX; the
// instrument answers the body and EOT:
//   'K' 'L' 'U' 'V' 'Y' 'a' 'Q' '>' 'H' 'M' 'D' -> EOT
//   'T' norm                                    -> EOT; "ERROR: norm" EOT for 2 without ISO 12085
//   '3'                                         -> the current norm's text ("ISO&DIN", "JIS", "ISO12085") EOT
//   '<' 'I'                                     -> resolution, 0, count (LE), samples (int16 LE), EOT
//   'J'                                         -> EOT, then gauge levels as decimal lines until the next 'J'
//   '6'                                         -> the count of stored profiles as decimal text, EOT
//   'X' position                                -> the stored profile's data answer, as for '<'
//   '7'                                         -> "Lt=" and the last stored profile's length in mm, EOT
//   'D'                                         -> EOT, and the memory is empty
// Bytes outside an exchange (the CR of the norm detection, the two bytes of a disconnection) are
// ignored. Faults act on the answer to one command (named by its letter), or on one escape; answers
// may come late or in pieces, as from an instrument busy with something else.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InstrumentSims.h"

namespace instrument_sims {

enum class EKV7Fault { None, ErrorBody, Cut, Garbage, Silence, HangUp, Flood };

struct TKV7Options {
  bool bIso12085 = true;  // takes the ISO 12085 norm
  int nNorm = 0;          // the norm it starts in
  int nPoints = 1000;
  int nMemory = 0;  // profiles stored in the instrument
  int nResolution = 20;
  EKV7Fault eFault = EKV7Fault::None;
  std::string strFaultAt = {};  // the command letter whose answer the fault replaces
  // Escapes from this one on (1-based, counted from the start) are refused with NAK, for this many.
  int nNakEscape = 0;
  int nNakCount = 1;
  int nNakCode = 7;
  // This escape (1-based) is acknowledged only after the delay.
  int nSlowEscape = 0;
  int nSlowCount = 1;  // escapes from nSlowEscape on acknowledged late
  int nAckDelayMs = 0;
  // Escapes that come while the gauge levels stream are acknowledged only after this delay (0: at once).
  int nStreamingAckDelayMs = 0;
  int nLevelPeriodMs = 150;
  int nTracingMs = 100;  // between a measurement command and its answer
  // A busy instrument: the answers to these command letters start only after the delay.
  std::string strLateAt = {};
  int nLateAnswerMs = 0;
  // Answers longer than this go out in pieces of it, with a pause between them (0: at once).
  size_t nPiece = 0;
  int nPieceDelayMs = 50;
  TFlood flood = {};  // the shape of EKV7Fault::Flood
  int nBaud = 0;      // answers paced at this speed, 8N1 (0: as fast as the line takes them)
};

// The samples of a measurement, as the instrument sends them.
std::vector<int16_t> KV7Samples(int nPoints);
// The gauge level streamed at tick n.
int KV7Level(int nTick);
// The length in mm of the profile stored at the 1-based position.
double KV7StoredLength(int nPosition);
EKV7Fault ParseKV7Fault(const std::string& name, bool& ok);

class CKV7Sim {
 public:
  explicit CKV7Sim(TKV7Options options = {});
  ~CKV7Sim();
  CKV7Sim(const CKV7Sim&) = delete;
  CKV7Sim& operator=(const CKV7Sim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  bool HungUp() const { return m_bHungUp.load(); }
  // Every command received: its letter, then its parameters as decimal numbers after blanks.
  std::vector<std::string> Received() const;
  int Escapes() const { return m_nEscapes.load(); }
  int CurrentNorm() const { return m_nNorm.load(); }
  int StoredCount() const { return m_nMemory.load(); }
  // Whether the gauge levels are streaming now.
  bool Streaming() const { return m_bStreaming.load(); }
  // The gauge levels streamed so far: the nth one sent was KV7Level(n - 1).
  int LevelsSent() const { return m_nLevelTick.load(); }
  // The instrument reset (or unplugged and plugged in again): whatever it streamed has stopped.
  void Reset() { m_bStreaming = false; }

 private:
  void Serve();
  void OnByte(uint8_t b);
  void OnFrame();
  void Answer(char cCode, std::vector<uint8_t> body);
  void Write(const std::vector<uint8_t>& bytes);
  void HangUpNow();

  TKV7Options m_Options;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<int> m_nEscapes{0};
  std::atomic<int> m_nNorm{0};
  std::atomic<int> m_nMemory{0};
  int m_nLastPosition = 1;
  bool m_bSilent = false;
  bool m_bInFrame = false;
  std::atomic<bool> m_bStreaming{false};
  bool m_bRefused = false;
  std::atomic<int> m_nLevelTick{0};
  std::vector<uint8_t> m_arFrame;
  mutable std::mutex m_Lock;
  std::vector<std::string> m_arrReceived;
};

}  // namespace instrument_sims
