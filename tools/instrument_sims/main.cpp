// q_instrument_sim <model> [--points N] [--density D] [--fault none|cut|extra|garbage|silence|hangup|flood]
//                          [--piece BYTES] [--baud B]
// q_instrument_sim g2400 [--wakeup INDEX] [--profiles N] [--points N] [--values N] [--range R]
//                        [--unit um|uin] [--length MM] [--baud B]
//                        [--fault error|cut|garbage|negative|silence|hangup|flood@COMMAND] [--error N]
//                        [--fault-from N] [--flood-rate BYTES_PER_S] [--flood-fill BYTE]
// q_instrument_sim gauge [--altitude A] [--scan-points N] [--speed-switch S] [--move-ms MS]
//                        [--fault silence|endless-values|endless-reports|trickle]
//                        [--port1|--port3|--port4|--port5|--port6 BYTE]
// q_instrument_sim kv7 [--iso12085 0|1] [--norm N] [--points N] [--resolution R] [--level-period MS] [--piece BYTES]
//                      [--memory N] [--baud B]
//                      [--fault error|cut|garbage|silence|hangup|flood@LETTER] [--nak ESCAPE[xCOUNT]]
//                      [--slow-ack ESCAPE@MS[xCOUNT]] [--slow-ack-streaming MS] [--late-answer LETTERS@MS]
//                      [--flood-rate BYTES_PER_S] [--flood-fill BYTE]
// q_instrument_sim kv6 [--firmware 1.02|1.04|1.06] [--iso12085 0|1] [--norm N] [--points N] [--baud B]
//                      [--fault stall|cut|garbage|silence|hangup|flood|noise@COMMAND] [--error N@COMMAND]
//                      [--flood-rate BYTES_PER_S] [--flood-fill BYTE]
// q_instrument_sim quantrel [--port N] [--speedup F] [--x MM] [--error OPERATION=CODE]
//                           [--fault cut|oversize|short|flood|silence|fewer@OPERATION]
// q_instrument_sim zolyvelkplus|s4p ...: see PrfS4PServe.cpp.
// --baud paces the answers at that line speed (a pseudo-terminal carries bytes as fast as they are
// written), so that a program set to a faster speed than the instrument's finds its line slow.
// Opens a pseudo-terminal, prints its terminal's device path on one line and serves until SIGTERM or
// SIGHUP; SIGUSR1 sends a block as a measurement started on the instrument (Morvatic); for the gauge,
// SIGUSR2 holds counted moves (reported "moves held") and SIGUSR1 lets them end ("moves released"). Point
// QUORLANDS_COM<n> at the printed path. Models: morvatic3plus, morvatic25, g2400, kv7, gauge
// (the gauge and scanning stage; it reports its traverse position, scans and moves on stdout). The
// quantrel model listens on the loopback interface instead and prints its port: point
// QUORLANDS_QUANTREL at it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "G2400Sim.h"
#include "GaugeSimulator.h"
#include "InstrumentSims.h"
#include "KV6Sim.h"
#include "KV7Sim.h"
#include "QuantrelSim.h"

namespace {
volatile std::sig_atomic_t g_bEnd = 0;
volatile std::sig_atomic_t g_bSend = 0;
void OnEnd(int) { g_bEnd = 1; }
void OnSend(int) { g_bSend = 1; }
volatile std::sig_atomic_t g_bHold = 0;
void OnHold(int) { g_bHold = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: q_instrument_sim morvatic3plus|morvatic25 [--points N] [--density D]\n"
               "       [--fault none|cut|extra|garbage|silence|hangup|flood] [--piece BYTES] [--baud B]\n"
               "       q_instrument_sim g2400 [--wakeup INDEX] [--profiles N] [--points N] [--values N]\n"
               "       [--range R] [--unit um|uin] [--length MM] [--baud B]\n"
               "       [--fault error|cut|garbage|negative|silence|hangup|flood@COMMAND] [--error N]\n"
               "       [--fault-from N] [--flood-rate BYTES_PER_S] [--flood-fill BYTE]\n"
               "       q_instrument_sim kv7 [--iso12085 0|1] [--norm N] [--points N] [--resolution R]\n"
               "       [--level-period MS] [--piece BYTES] [--fault error|cut|garbage|silence|hangup|flood@LETTER]\n"
               "       [--nak ESCAPE[xCOUNT]] [--slow-ack ESCAPE@MS[xCOUNT]] [--slow-ack-streaming MS] [--memory N]\n"
               "       [--late-answer LETTERS@MS] [--baud B]\n"
               "       [--flood-rate BYTES_PER_S] [--flood-fill BYTE]\n"
               "       q_instrument_sim kv6 [--firmware 1.02|1.04|1.06] [--iso12085 0|1] [--norm N] [--points N] [--baud B]\n"
               "       [--fault stall|cut|garbage|silence|hangup|flood|noise@COMMAND] [--error N@COMMAND]\n"
               "       [--flood-rate BYTES_PER_S] [--flood-fill BYTE]\n"
               "       q_instrument_sim gauge [--altitude A] [--scan-points N] [--speed-switch S]\n"
               "       [--move-ms MS] [--fault silence|endless-values|endless-reports|trickle]\n"
               "       [--port1|--port3|--port4|--port5|--port6 BYTE]\n"
               "       q_instrument_sim quantrel [--port N] [--speedup F] [--x MM] [--error OPERATION=CODE]\n"
               "       [--fault cut|oversize|short|flood|silence|fewer@OPERATION]\n");
  return 2;
}

// The shape of a flood fault: its pace and the byte it repeats.
bool ParseFlood(const std::string& key, int number, instrument_sims::TFlood& flood) {
  if (key == "--flood-rate" && number > 0) {
    flood.nBytesPerSecond = number;
    return true;
  }
  if (key == "--flood-fill" && number >= 0 && number <= 255) {
    flood.nFill = number;
    return true;
  }
  return false;
}

int ServeG2400(int argc, char** argv) {
  instrument_sims::TG2400Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--wakeup" && number >= 0 && number <= 9) {
      options.nWakeUpIndex = number;
    } else if (key == "--profiles" && number >= 0 && number <= 9999) {
      options.nProfiles = number;
    } else if (key == "--points" && number >= 0 && number <= 32767) {
      options.nPoints = number;
    } else if (key == "--baud" && number > 0) {
      options.nBaud = number;
    } else if (key == "--values" && number >= 0) {
      options.nValues = number;
    } else if (key == "--range") {
      options.nRange = number;
    } else if (key == "--unit" && (value == "um" || value == "uin")) {
      options.bMicrometre = value == "um";
    } else if (key == "--length") {
      options.strLength = value;
    } else if (key == "--error" && number >= 1 && number <= 4) {
      options.nErrorCode = number;
    } else if (key == "--fault-from" && number >= 1) {
      options.nFaultFrom = number;
    } else if (ParseFlood(key, number, options.flood)) {
    } else if (key == "--fault") {
      const size_t at = value.find('@');
      bool ok = false;
      options.eFault = instrument_sims::ParseG2400Fault(value.substr(0, at), ok);
      if (!ok || at == std::string::npos) return Usage();
      options.strFaultAt = value.substr(at + 1);
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  instrument_sims::CG2400Sim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEnd && !sim.HungUp()) usleep(20000);
  sim.Stop();
  return 0;
}
int ServeKV7(int argc, char** argv) {
  instrument_sims::TKV7Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--iso12085" && (value == "0" || value == "1")) {
      options.bIso12085 = value == "1";
    } else if (key == "--norm" && number >= 0 && number <= 2) {
      options.nNorm = number;
    } else if (key == "--points" && number >= 0 && number <= 65535) {
      options.nPoints = number;
    } else if (key == "--resolution" && number >= 0 && number <= 255) {
      options.nResolution = number;
    } else if (key == "--baud" && number > 0) {
      options.nBaud = number;
    } else if (key == "--piece" && number > 0) {
      options.nPiece = static_cast<size_t>(number);
    } else if (key == "--level-period" && number > 0) {
      options.nLevelPeriodMs = number;
    } else if (key == "--memory" && number >= 0 && number <= 255) {
      options.nMemory = number;
    } else if (key == "--nak" && number > 0) {
      options.nNakEscape = number;
      const size_t x = value.find('x');
      options.nNakCount = x == std::string::npos ? 1 : std::max(1, std::atoi(value.c_str() + x + 1));
    } else if (key == "--slow-ack" && number > 0 && value.find('@') != std::string::npos) {
      options.nSlowEscape = number;
      options.nAckDelayMs = std::atoi(value.c_str() + value.find('@') + 1);
      const size_t x = value.find('x');
      if (x != std::string::npos) options.nSlowCount = std::max(1, std::atoi(value.c_str() + x + 1));
    } else if (key == "--slow-ack-streaming" && number > 0) {
      options.nStreamingAckDelayMs = number;
    } else if (key == "--late-answer" && value.find('@') != std::string::npos) {
      options.strLateAt = value.substr(0, value.find('@'));
      options.nLateAnswerMs = std::atoi(value.c_str() + value.find('@') + 1);
    } else if (ParseFlood(key, number, options.flood)) {
    } else if (key == "--fault") {
      const size_t at = value.find('@');
      bool ok = false;
      options.eFault = instrument_sims::ParseKV7Fault(value.substr(0, at), ok);
      if (!ok || at == std::string::npos || value.size() != at + 2) return Usage();
      options.strFaultAt = value.substr(at + 1);
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  instrument_sims::CKV7Sim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEnd && !sim.HungUp()) usleep(20000);
  sim.Stop();
  return 0;
}
// The KV-6 model: the version it answers, whether it takes ISO 12085, faults and error answers.
int ServeKV6(int argc, char** argv) {
  instrument_sims::TKV6Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    const size_t at = value.find('@');
    if (key == "--firmware" && (value == "1.02" || value == "1.04" || value == "1.06")) {
      options.strVersion = value;
    } else if (key == "--iso12085" && (value == "0" || value == "1")) {
      options.bIso12085 = value == "1";
    } else if (key == "--norm" && number >= 0 && number <= 2) {
      options.nNorm = number;
    } else if (key == "--points" && number >= 0 && number <= 65535) {
      options.nPoints = number;
    } else if (key == "--baud" && number > 0) {
      options.nBaud = number;
    } else if (key == "--error" && at != std::string::npos && number >= 0 && number <= 99) {
      options.nError = number;
      options.strErrorAt = value.substr(at + 1);
    } else if (ParseFlood(key, number, options.flood)) {
    } else if (key == "--fault" && at != std::string::npos) {
      bool ok = false;
      options.eFault = instrument_sims::ParseKV6Fault(value.substr(0, at), ok);
      if (!ok) return Usage();
      options.strFaultAt = value.substr(at + 1);
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  instrument_sims::CKV6Sim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEnd && !sim.HungUp()) usleep(20000);
  sim.Stop();
  return 0;
}
int ServeQuantrel(int argc, char** argv) {
  instrument_sims::TQuantrelOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--port" && number >= 0 && number <= 65535) {
      options.nPort = number;
    } else if (key == "--speedup" && std::atof(value.c_str()) > 0) {
      options.dSpeedUp = std::atof(value.c_str());
    } else if (key == "--x" && std::atof(value.c_str()) >= 0 && std::atof(value.c_str()) <= 50) {
      options.dStartX = std::atof(value.c_str());
    } else if (key == "--error" && value.find('=') != std::string::npos) {
      options.mapErrors[number] = std::atoi(value.c_str() + value.find('=') + 1);
    } else if (key == "--fault") {
      const size_t at = value.find('@');
      bool ok = false;
      options.eFault = instrument_sims::ParseQuantrelFault(value.substr(0, at), ok);
      if (!ok || at == std::string::npos) return Usage();
      options.nFaultOperation = std::atoi(value.c_str() + at + 1);
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  instrument_sims::CQuantrelSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: cannot listen on the loopback interface: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%d\n", sim.Port());
  std::fflush(stdout);
  while (!g_bEnd) usleep(20000);
  sim.Stop();
  return 0;
}
// The gauge and scanning stage, as the gauge library's model 1 speaks to it.
int ServeGauge(int argc, char** argv) {
  int altitude = -1, scanPoints = -1, speedSwitch = 0, moveMs = 300;
  // Input ports 1, 3, 4, 5 and 6 as the drivers read them (magnification, speed, stops); -1 keeps
  // the default. A byte may be written in hexadecimal (0xFB).
  int ports[5] = {-1, -1, -1, -1, -1};
  bool silent = false;
  int endless = CGaugeSimulator::kEndlessNone;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--altitude" && number >= 0 && number <= 65535) {
      altitude = number;
    } else if (key == "--scan-points" && number >= 0) {
      scanPoints = number;
    } else if (key == "--speed-switch" && number >= 0 && number <= 7) {
      speedSwitch = number;
    } else if (key == "--move-ms" && number >= 0 && number <= 60000) {
      moveMs = number;
    } else if (key == "--fault" && value == "silence") {
      silent = true;
    } else if (key == "--fault" && value == "endless-values") {
      endless = CGaugeSimulator::kEndlessValues;
    } else if (key == "--fault" && value == "endless-reports") {
      endless = CGaugeSimulator::kEndlessReports;
    } else if (key == "--fault" && value == "trickle") {
      endless = CGaugeSimulator::kEndlessTrickle;
    } else if (key.rfind("--port", 0) == 0 && key.size() == 7 && std::strchr("13456", key[6])) {
      char* end = nullptr;
      const long byte = std::strtol(value.c_str(), &end, 0);
      if (!end || *end != 0 || byte < 0 || byte > 255) return Usage();
      ports[std::strchr("13456", key[6]) - "13456"] = static_cast<int>(byte);
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  CGaugeSimulator sim(1);
  sim.m_bStage = true;
  sim.m_bSilent = silent;
  sim.m_nEndless = endless;
  sim.m_nScanPointLimit = scanPoints;
  sim.m_nMoveMs = moveMs;
  if (altitude >= 0) {
    sim.m_bDriftAltitude = false;
    // The library reads raw r as r + 32768 below 32768.
    sim.m_nAltitudeRaw = altitude >= 32768 ? altitude - 32768 : altitude + 32768;
  }
  // Ports 3 and 6: every move allowed, the speed switch in bits 3 to 5 of port 6.
  sim.m_nPorts[1] = 0x30;
  sim.m_nKey = 0xC3 | (speedSwitch << 3);
  for (int i = 0; i < 4; ++i)
    if (ports[i] >= 0) sim.m_nPorts[i] = ports[i];
  if (ports[4] >= 0) sim.m_nKey = ports[4];
  sim.m_pfnReport = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  std::signal(SIGUSR1, OnSend);
  std::signal(SIGUSR2, OnHold);
  std::printf("%s\n", sim.SlavePath().c_str());
  std::fflush(stdout);
  while (!g_bEnd) {
    if (g_bHold) {
      g_bHold = 0;
      sim.m_bHoldMoves = true;
      sim.m_pfnReport("moves held");
    }
    if (g_bSend) {
      g_bSend = 0;
      sim.m_bHoldMoves = false;
      sim.m_pfnReport("moves released");
    }
    usleep(20000);
  }
  return 0;
}

}  // namespace

// The Form ZolyVelk+ and Perthometer S4P (PrfS4PServe.cpp).
int ServeZolyVelkPlus(int argc, char** argv);
int ServeS4P(int argc, char** argv);

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string model = argv[1];
  if (model == "zolyvelkplus") return ServeZolyVelkPlus(argc, argv);
  if (model == "s4p") return ServeS4P(argc, argv);
  if (model == "g2400") return ServeG2400(argc, argv);
  if (model == "kv7") return ServeKV7(argc, argv);
  if (model == "kv6") return ServeKV6(argc, argv);
  if (model == "gauge") return ServeGauge(argc, argv);
  if (model == "quantrel") return ServeQuantrel(argc, argv);
  if (model != "morvatic3plus" && model != "morvatic25") return Usage();
  instrument_sims::TMorvaticOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (key == "--points") {
      options.nPoints = std::atoi(value.c_str());
      if (options.nPoints < 0 || options.nPoints > 32767) return Usage();
    } else if (key == "--density") {
      options.nDensity = std::atoi(value.c_str());
    } else if (key == "--piece") {
      options.nPiece = static_cast<size_t>(std::atoi(value.c_str()));
    } else if (key == "--baud") {
      options.nBaud = std::atoi(value.c_str());
      if (options.nBaud <= 0) return Usage();
    } else if (key == "--fault") {
      bool ok = false;
      options.eFault = instrument_sims::ParseFault(value, ok);
      if (!ok) return Usage();
    } else {
      return Usage();
    }
  }
  std::signal(SIGTERM, OnEnd);
  std::signal(SIGHUP, OnEnd);
  std::signal(SIGINT, OnEnd);
  std::signal(SIGUSR1, OnSend);
  instrument_sims::CMorvaticSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEnd && !sim.HungUp()) {
    if (g_bSend) {
      g_bSend = 0;
      sim.SendBlock();
    }
    usleep(20000);
  }
  sim.Stop();
  return 0;
}
