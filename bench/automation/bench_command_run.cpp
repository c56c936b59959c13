// 1,000 profiles of 1,000 points loaded into a new document: through a command list run by the
// interpreter, and by 1,000 direct calls of the document's load. The two should stay within 10 %.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LogFileActions.h"
#include "VelkBridge.h"

namespace {

// Writes identical profile files once, then loads them into a new document in two ways: as command
// lines given to the interpreter in a single call, and as direct calls of the document's load.
// Both prepare their paths before the loop and make and destroy the document with the timer
// paused, so the two times differ by what the interpreter adds.
constexpr int kFiles = 1000;
constexpr int kPoints = 1000;

// Settings and temporary files of a run of its own; the profiles written once.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = (std::filesystem::temp_directory_path() / ("q-bench-automation-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d + "/tmp");
    std::filesystem::permissions(d + "/tmp", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    CKXMatrix16 profile(kPoints, 1);
    // 37 and 1,000 share no factor, so the 1,000 points take each value from 0 to 999 once: point
    // 27 is 999, point 28 is 36.
    for (int i = 0; i < kPoints; ++i) profile.GetSamples()[i] = (i * 37) % 1000;
    profile.RecomputeZRange();
    for (int k = 0; k < kFiles; ++k) SaveVelkObject(CString::FromUtf8(d + "/p" + std::to_string(k) + ".vlk"), &profile);
    return d;
  }();
  return dir;
}

CString ProfilePath(int k) { return CString::FromUtf8(Folder() + "/p" + std::to_string(k) + ".vlk"); }

void BM_CommandList(benchmark::State& state) {
  CStringList lines;
  for (int k = 0; k < kFiles; ++k) lines.AddTail(u"LOAD_STUDIABLE \"" + ProfilePath(k) + u"\"");
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CKXDocument>();
    doc->OnNewDocument();
    state.ResumeTiming();
    // Handed over by address, so it is set again in each round and a change made by one run does
    // not reach the next.
    UINT interval = 3000;
    CLogFileActions actions;
    benchmark::DoNotOptimize(actions.RunCommands(lines, &interval, doc.get()));
    state.PauseTiming();
    // Freed here, while the timer is stopped; left to the end of the scope, the release of 1,000
    // loaded profiles would be timed.
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CommandList)->Unit(benchmark::kMillisecond);

void BM_DirectLoads(benchmark::State& state) {
  std::vector<CString> paths;
  for (int k = 0; k < kFiles; ++k) paths.push_back(ProfilePath(k));
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CKXDocument>();
    doc->OnNewDocument();
    state.ResumeTiming();
    for (const CString& p : paths) benchmark::DoNotOptimize(doc->LoadAndInsertSurface(p, -1, nullptr));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DirectLoads)->Unit(benchmark::kMillisecond);

}  // namespace
