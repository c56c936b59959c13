// Galvor Tester G2400 on a pseudo-terminal. Commands end with CR; a parameter follows its command
// as DEL, text, CR. Answers are framed by CR LF:
//   wake-up character + CR        -> CR LF (only for the one character it listens for)
//   "MI", DEL "M"                 -> CR LF CR LF
//   "LT", DEL length x 100        -> CR LF CR LF
//   "MESS"                        -> CR LF DC3 DC1 CR LF (after the tracing time)
//   "POUT"                        -> CR LF, each height in µm followed by CR LF, then CR LF
//   "SMBD"                        -> CR LF, the measuring-condition lines joined by CR LF, CR LF
//   "SPNR"                        -> CR LF, the number of stored profiles, CR LF
//   "SPIX", DEL number            -> CR LF, 7 bytes, point count (int16 LE), samples (int16 LE), CR LF
//   "SKOP"                        -> CR LF, one name per stored profile joined by CR LF, CR LF
// A fault replaces the answer to one command (named as sent, "SPIX2" for the second profile).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InstrumentSims.h"

namespace instrument_sims {

enum class EG2400Fault { None, Error, Cut, Garbage, NegativeCount, Silence, HangUp, Flood };

struct TG2400Options {
  int nWakeUpIndex = 0;  // the character of the table it answers, 0..9
  int nProfiles = 3;
  int nPoints = 240;  // points of each stored profile
  int nValues = 400;  // heights of a direct measurement
  int nRange = 80;
  bool bMicrometre = true;
  std::string strLength = "4.0";  // the traverse length in the conditions block
  std::vector<std::string> arrConditions = {};  // replaces the conditions block's lines when not empty
  int nTracingMs = 200;  // between "MESS" and its answer
  int nProfileAnswerMs = 0;  // before each stored profile's answer ("SPIX n")
  EG2400Fault eFault = EG2400Fault::None;
  std::string strFaultAt = {};  // "SPIX2", "POUT", ...
  int nErrorCode = 2;      // for EG2400Fault::Error
  int nFaultFrom = 1;      // the fault hits the command's answers from this one on (1-based)
  TFlood flood = {};       // the shape of EG2400Fault::Flood
  int nBaud = 0;           // answers paced at this speed, 7E1 (0: as fast as the line takes them)
};

// The wake-up characters in the order the program tries them.
extern const uint8_t kG2400WakeUpChars[10];
// The conditions block's lines for the options (range, length, unit flag, k = 0, padding lines).
std::vector<std::string> G2400Conditions(const TG2400Options& options);
// Raw samples of stored profile n (1-based).
std::vector<int16_t> G2400Samples(int nProfile, int nPoints);
// The heights of a direct measurement, in µm, as the instrument prints them.
std::vector<std::string> G2400Heights(int nValues);
// The name of stored profile n as SKOP sends it.
std::string G2400ProfileName(int nProfile);
EG2400Fault ParseG2400Fault(const std::string& name, bool& ok);

class CG2400Sim {
 public:
  explicit CG2400Sim(TG2400Options options = {});
  ~CG2400Sim();
  CG2400Sim(const CG2400Sim&) = delete;
  CG2400Sim& operator=(const CG2400Sim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  bool HungUp() const { return m_bHungUp.load(); }
  // True while a flood goes out: a flood only moves on as the program reads it.
  bool Flooding() const { return m_bFlooding.load(); }
  // Every command and parameter received (a parameter without its DEL, after "=").
  std::vector<std::string> Received() const;
  // The bytes received, as they came.
  std::vector<uint8_t> RawReceived() const;

 private:
  void Serve();
  void OnLine(const std::string& line);
  void Answer(const std::string& key, std::vector<uint8_t> reply);
  void HangUpNow();

  TG2400Options m_Options;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<bool> m_bFlooding{false};
  bool m_bSilent = false;
  std::vector<std::pair<std::string, int>> m_arrAnswered;  // how often each command was answered
  std::string m_strPending;  // the command waiting for its parameter
  std::string m_strLine;
  mutable std::mutex m_Lock;
  std::vector<std::string> m_arrReceived;
  std::vector<uint8_t> m_arrRaw;
};

}  // namespace instrument_sims
