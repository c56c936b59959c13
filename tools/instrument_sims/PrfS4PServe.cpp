// The command lines of the Form ZolyVelk+ and Perthometer S4P simulators (see main.cpp):
//   q_instrument_sim zolyvelkplus --send FILE [--chunk BYTES] [--pause MS] [--endless 1]
//     sends the file, as it is then, on SIGUSR1 (the measurement ended on the instrument), as often
//     as asked;
//   q_instrument_sim s4p [--points N] [--block N] [--type T] [--lt MM] [--unit mm|um] [--piece BYTES] [--baud B]
//     [--fault none|block-checksum|profile-checksum|garbage|overlong|lt0|silence|hangup|flood]
// Both print the terminal's device path on one line and serve until SIGTERM or SIGHUP.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "PrfS4PSims.h"

namespace {
volatile std::sig_atomic_t g_bEndPrf = 0;
volatile std::sig_atomic_t g_bSendPrf = 0;
void OnEndPrf(int) { g_bEndPrf = 1; }
void OnSendPrf(int) { g_bSendPrf = 1; }

void CatchSignals() {
  std::signal(SIGTERM, OnEndPrf);
  std::signal(SIGHUP, OnEndPrf);
  std::signal(SIGINT, OnEndPrf);
  std::signal(SIGUSR1, OnSendPrf);
}

int PrfUsage() {
  std::fprintf(stderr,
               "usage: q_instrument_sim zolyvelkplus --send FILE [--chunk BYTES] [--pause MS] [--endless 1]\n"
               "       q_instrument_sim s4p [--points N] [--block N] [--type T] [--lt MM] [--unit mm|um]\n"
               "       [--piece BYTES] [--baud B] [--fault none|block-checksum|profile-checksum|garbage|overlong|lt0|silence|hangup|flood]\n");
  return 2;
}
}  // namespace

namespace {
bool ReadFile(const std::string& path, std::vector<uint8_t>& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "q_instrument_sim: cannot read %s\n", path.c_str());
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}
}  // namespace

int ServeZolyVelkPlus(int argc, char** argv) {
  instrument_sims::TZolyVelkOptions options;
  std::string file;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return PrfUsage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--send") {
      file = value;
    } else if (key == "--chunk" && number > 0) {
      options.nChunk = static_cast<size_t>(number);
    } else if (key == "--pause" && number >= 0 && number <= 60000) {
      options.nPauseMs = number;
    } else if (key == "--endless" && (value == "0" || value == "1")) {
      options.bEndless = value == "1";
    } else {
      return PrfUsage();
    }
  }
  if (file.empty()) return PrfUsage();
  CatchSignals();
  auto sim = std::make_unique<instrument_sims::CZolyVelkPlusSim>(options);
  if (!sim->Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim->DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEndPrf) {
    if (g_bSendPrf) {
      g_bSendPrf = 0;
      // Read now: the file may have been written since the simulator started.
      std::vector<uint8_t> content;
      if (ReadFile(file, content)) sim->Send(std::move(content));
    }
    usleep(20000);
  }
  sim->Stop();
  return 0;
}

int ServeS4P(int argc, char** argv) {
  instrument_sims::TS4POptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (i + 1 >= argc) return PrfUsage();
    const std::string value = argv[++i];
    const int number = std::atoi(value.c_str());
    if (key == "--points" && number >= 0 && number <= 65535) {
      options.nPoints = number;
    } else if (key == "--block" && number > 0 && number <= 65535) {
      options.nBlock = number;
    } else if (key == "--type" && number >= 0 && number <= 99) {
      options.nTypeCode = number;
    } else if (key == "--lt" && value.size() == 5) {
      options.strLt = value;
    } else if (key == "--unit" && value.size() == 2) {
      options.strUnit = value;
    } else if (key == "--piece" && number > 0) {
      options.nPiece = static_cast<size_t>(number);
    } else if (key == "--baud" && number > 0) {
      options.nBaud = number;
    } else if (key == "--fault") {
      bool ok = false;
      options.eFault = instrument_sims::ParseS4PFault(value, ok);
      if (!ok) return PrfUsage();
    } else {
      return PrfUsage();
    }
  }
  CatchSignals();
  instrument_sims::CS4PSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "q_instrument_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  std::printf("%s\n", sim.DevicePath().c_str());
  std::fflush(stdout);
  while (!g_bEndPrf && !sim.HungUp()) usleep(20000);
  sim.Stop();
  return 0;
}
