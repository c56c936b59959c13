// q_instrument_sim <model> [--points N] [--density D] [--fault none|cut|extra|garbage|silence|hangup]
//                          [--piece BYTES]
// Opens a pseudo-terminal, prints its terminal's device path on one line and serves until SIGTERM or
// SIGHUP; SIGUSR1 sends a block as a measurement started on the instrument. Point QUORLANDS_COM<n>
// at the printed path. Models: morvatic3plus, morvatic25.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "InstrumentSims.h"

namespace {
volatile std::sig_atomic_t g_bEnd = 0;
volatile std::sig_atomic_t g_bSend = 0;
void OnEnd(int) { g_bEnd = 1; }
void OnSend(int) { g_bSend = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: q_instrument_sim morvatic3plus|morvatic25 [--points N] [--density D]\n"
               "       [--fault none|cut|extra|garbage|silence|hangup] [--piece BYTES]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string model = argv[1];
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
