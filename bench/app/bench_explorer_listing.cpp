// The explorers' listing of a folder of 500 small own-format surfaces, against loading the same files
// one by one: the listing itself must stay a small share of what the thumbnails cost.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ExplorerFiles.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "VelkBridge.h"

namespace {

// Made once, removed when the benchmark ends.
struct TempFolder {
  std::filesystem::path path;
  ~TempFolder() {
    // With an error code remove_all reports a failure instead of throwing, and a throw out of a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& Folder() {
  static const TempFolder dir{[] {
    auto d = std::filesystem::temp_directory_path() / ("quorlands-bench-explorer-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    setenv("QUORLANDS_REGISTRY", d.c_str(), 1);
    auto m = std::make_unique<CKXMatrix16>(32, 32);
    // The samples repeat the ramp 0 to 96: sample 96 is 96 and sample 97 is 0 again.
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 97);
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    // The samples were written straight into the buffer, so the range is worked out from them
    // before the surface is saved.
    m->RecomputeZRange();
    for (int i = 0; i < 500; ++i)
      SaveVelkObject(CString::FromUtf8((d / ("s" + std::to_string(i) + ".vlk")).string()), m.get());
    return d;
  }()};
  return dir.path;
}

void ListFolder(benchmark::State& state) {
  // The first call of Folder() writes the 500 files, so it stays outside the timed loop.
  const CString folder = CString::FromUtf8(Folder().string());
  const auto extensions = ExplorerFilterExtensions(u"*.vlk");
  for (auto _ : state) benchmark::DoNotOptimize(ExplorerListFolder(folder, extensions));
}
BENCHMARK(ListFolder)->Unit(benchmark::kMillisecond);

void LoadEveryFile(benchmark::State& state) {
  const CString folder = CString::FromUtf8(Folder().string());
  // Listed once before the loop, so only the loading is timed, over the same files that ListFolder
  // finds.
  const auto files = ExplorerListFolder(folder, ExplorerFilterExtensions(u"*.vlk"));
  for (auto _ : state) {
    for (const CString& f : files) {
      CLoadingStudiableParams params(0);
      CObArray loaded;
      LoadStudiablesFromFile(f, loaded, FALSE, FALSE, 0, params);
      // The array holds plain pointers and does not delete its elements; without this each round
      // would leak 500 files' worth of objects.
      for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
    }
  }
}
BENCHMARK(LoadEveryFile)->Unit(benchmark::kMillisecond);

}  // namespace
