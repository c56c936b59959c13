// A command file of 100,000 failing lines against one of 100,000 lines that do nothing (the language
// has no comments: "AUTOSAVE" is the line that succeeds and changes nothing that lasts), read from
// disk and run in the slices the main window uses. The failing file should cost at most three times
// the other; "longest_slice_ms" is how long the user's events wait at most between two slices.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CommandFile.h"
#include "LogFileActions.h"

namespace {

constexpr int kLines = 100000;
constexpr unsigned kSliceMs = 40;  // the main window's slice

const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() / ("q-bench-failing-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d + "/tmp");
    std::filesystem::permissions(d + "/tmp", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    for (const char* kind : {"failing", "quiet"}) {
      std::ofstream out(d + "/" + kind + ".log", std::ios::binary);
      for (int i = 0; i < kLines; ++i) out << (kind[0] == 'f' ? "FROBNICATE\n" : "AUTOSAVE\n");
    }
    return d;
  }();
  return dir;
}

void RunFile(benchmark::State& state, const char* kind) {
  const CString path = CString::FromUtf8(Folder() + "/" + kind + ".log");
  double longest = 0;
  for (auto _ : state) {
    CStringList lines;
    ReadCommandFile(lines, path);
    CLogFileActions actions;
    UINT interval = 3000;
    if (!actions.BeginRun(lines, nullptr)) state.SkipWithError("nothing to run");
    for (bool ended = false; !ended;) {
      const auto start = std::chrono::steady_clock::now();
      ended = actions.RunSlice(&interval, kSliceMs);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["longest_slice_ms"] = longest;
}

void BM_FailingLines(benchmark::State& state) { RunFile(state, "failing"); }
BENCHMARK(BM_FailingLines)->Unit(benchmark::kMillisecond);

void BM_QuietLines(benchmark::State& state) { RunFile(state, "quiet"); }
BENCHMARK(BM_QuietLines)->Unit(benchmark::kMillisecond);

}  // namespace
