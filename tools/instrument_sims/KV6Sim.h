// Korvane KV-6 on a pseudo-terminal. Commands are ASCII lines ended by CR; the instrument answers
// as soon as a line is in:
//   CR alone                      -> nothing (the wake-up)
//   "VER?"                        -> the version text, CR
//   "NORM?"                       -> "ISO&DIN", "JIS" or "ISO12085", CR
//   "NORM%d" "LT%d" "LCOFF" "RNG2" "mm" "FMT1"
//                                 -> CR from firmware 1.04 on, nothing before; "NORM2" without
//                                    ISO 12085 -> "ERROR: NORM", CR
//   "STM"                         -> the end of the tracing, "MEASURED", CR, LF
//   "DMP?"                        -> the dump of the firmware's layout, ending CR LF
// Faults act on the answer to one command (named by its text); an error answer ("ERRORn:RS232",
// or "ERRORn: RS232" for n 4 to 7) can stand in for the answer to one command.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InstrumentSims.h"

namespace instrument_sims {

// Noise: 300 bytes of noise without a CR in place of the answer.
enum class EKV6Fault { None, Stall, Cut, Garbage, Silence, HangUp, Flood, Noise };

struct TKV6Options {
  std::string strVersion = "1.04";
  bool bIso12085 = true;
  int nNorm = 0;
  int nPoints = 3000;
  int nTracingMs = 100;
  EKV6Fault eFault = EKV6Fault::None;
  std::string strFaultAt = {};
  // The error answer sent in place of the answer to strErrorAt: 0 to 3 "ERRORn:RS232", 4 to 7 the same
  // codes as "ERRORn: RS232", 8 and above a code past the manual's, "ERRORn:RS232".
  int nError = -1;
  std::string strErrorAt = {};
  // Answers go out in pieces of this many bytes with a pause between them (0: at once), as a busy
  // instrument or line gives them.
  size_t nPiece = 0;
  int nPieceDelayMs = 50;
  TFlood flood = {};  // the shape of EKV6Fault::Flood
  int nBaud = 0;      // answers paced at this speed, 7E1 (0: as fast as the line takes them)
};

// The firmware class of a version text (256, 260, 262).
int KV6FirmwareClass(const std::string& strVersion);
// The heights of a measurement (within the 7-bit pairs' range).
std::vector<int16_t> KV6Samples(int nPoints);
// The dump as the firmware class sends it, closing CR LF included.
std::vector<uint8_t> KV6Dump(int nClass, const std::vector<int16_t>& samples);
// The n-th error answer (see TKV6Options::nError).
std::string KV6ErrorText(int n);
EKV6Fault ParseKV6Fault(const std::string& name, bool& ok);

class CKV6Sim {
 public:
  explicit CKV6Sim(TKV6Options options = {});
  ~CKV6Sim();
  CKV6Sim(const CKV6Sim&) = delete;
  CKV6Sim& operator=(const CKV6Sim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  bool HungUp() const { return m_bHungUp.load(); }
  // True while a flood goes out: a flood only moves on as the program reads it.
  bool Flooding() const { return m_bFlooding.load(); }
  // Every line received, without its CR ("" for the wake-up).
  std::vector<std::string> Received() const;
  int CurrentNorm() const { return m_nNorm.load(); }

 private:
  void Serve();
  void OnLine(const std::string& line);
  void Answer(const std::string& command, std::vector<uint8_t> body);
  void Write(const std::vector<uint8_t>& bytes);
  void HangUpNow();

  TKV6Options m_Options;
  int m_nClass = 256;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<bool> m_bFlooding{false};
  std::atomic<int> m_nNorm{0};
  bool m_bSilent = false;
  std::string m_strLine;
  mutable std::mutex m_Lock;
  std::vector<std::string> m_arrReceived;
};

}  // namespace instrument_sims
