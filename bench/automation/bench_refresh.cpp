// REFRESH of a bank of 100 surfaces of 1,000 x 1,000 points read from their files, against reading the
// same files alone. The refresh adds the replacing of the bank's studiables and should stay within
// 10 % of the reads. The files are fresh on disk at the start: run with --benchmark_min_time=10 or
// more, so that their writing back does not weigh on the first iterations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocWindows.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LogFileActions.h"
#include "VelkBridge.h"

namespace {

constexpr int kFiles = 100;
constexpr int kSide = 1000;

const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() / ("q-bench-refresh-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d + "/tmp");
    std::filesystem::permissions(d + "/tmp", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    setenv("TMPDIR", (d + "/tmp").c_str(), 1);
    CKXMatrix16 surface(kSide, kSide);
    for (size_t i = 0; i < surface.GetSampleCount(); ++i) surface.GetSamples()[i] = static_cast<LONG>((i * 37) % 4000);
    surface.RecomputeZRange();
    for (int k = 0; k < kFiles; ++k) SaveVelkObject(CString::FromUtf8(d + "/s" + std::to_string(k) + ".vlk"), &surface);
    // 200 MB of files: gone with the run.
    static struct Cleanup {
      std::string folder;
      ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{d};
    return d;
  }();
  return dir;
}

// Loads add to the bank rather than replace its first studiable.
class CAddingWindows : public IDocumentWindows {
 public:
  BOOL IsCommandAllowed(UINT nID) override { return nID != 50239; }
};

CString SurfacePath(int k) { return CString::FromUtf8(Folder() + "/s" + std::to_string(k) + ".vlk"); }

void BM_Refresh(benchmark::State& state) {
  CAddingWindows windows;
  IDocumentWindows* previous = SetDocumentWindows(&windows);
  auto doc = std::make_unique<CKXDocument>();
  doc->OnNewDocument();
  for (int k = 0; k < kFiles; ++k)
    if (!doc->LoadAndInsertSurface(SurfacePath(k), -1, nullptr)) state.SkipWithError("a surface did not load");
  if (doc->m_Bank.GetCount() != kFiles) state.SkipWithError("the bank does not hold every surface");
  for (auto _ : state) benchmark::DoNotOptimize(CLogFileActions::Refresh(doc.get(), 4));
  doc.reset();
  SetDocumentWindows(previous);
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);

void BM_LoadVelkFiles(benchmark::State& state) {
  Folder();
  // As the refresh holds the bank's studiables until every file is read again, the reads hold the
  // previous set until the new one is complete.
  std::vector<std::unique_ptr<CKXObject>> held(kFiles);
  for (auto _ : state) {
    std::vector<std::unique_ptr<CKXObject>> read(kFiles);
    for (int k = 0; k < kFiles; ++k) read[k].reset(LoadVelkFile(SurfacePath(k), TRUE, FALSE, FALSE));
    held.swap(read);
    benchmark::DoNotOptimize(held.data());
  }
}
BENCHMARK(BM_LoadVelkFiles)->Unit(benchmark::kMillisecond);

}  // namespace
