// Foreign files: SDF 32-bit 4096 x 4096 read and write, an XYZ cloud of 10^6 points, BSP gridding of
// 10^6 points, a keyword DAT surface of 2048 x 2048 samples, and a full detection pass over a file no
// detector accepts; a UA3 surface of 2048 x 2048 written, against the same values formatted into one
// buffer and written at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Array.h"
#include "BspFile.h"
#include "KXMatrix16.h"
#include "KeywordDatFile.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "ParallelFor.h"
#include "SdfFile.h"
#include "UbmAsciiFile.h"
#include "XyzFile.h"

namespace {

// A folder of this run, removed when the run ends (its files are large).
std::filesystem::path Folder() {
  static const std::filesystem::path p = [] {
    char tmpl[] = "/tmp/qbench-formats-XXXXXX";
    std::filesystem::path folder(mkdtemp(tmpl));
    // The settings the writers and loaders read and write are the run's own, not the user's.
    setenv("QUORLANDS_REGISTRY", (folder / "registry").c_str(), 1);
    return folder;
  }();
  // Registered after the path exists, so it runs while the path still does.
  static const int nCleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
  });
  (void)nCleanup;
  return p;
}

CString PathOf(const char* name) { return CString::FromUtf8((Folder() / name).string()); }

std::unique_ptr<CKXMatrix16> Surface(int n) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) m->At(i, j) = static_cast<LONG>(1000 * std::sin(i * 0.01) * std::cos(j * 0.013)) + i - j;
  m->RecomputeZRange();
  return m;
}

void BM_SdfWrite32(benchmark::State& state) {
  auto m = Surface(4096);
  for (auto _ : state) benchmark::DoNotOptimize(SaveSdfFile(SDF_EXPORT_INT32, PathOf("w.sdf"), m.get(), nullptr));
  state.SetBytesProcessed(state.iterations() * 4096LL * 4096 * 4);
}
BENCHMARK(BM_SdfWrite32)->Unit(benchmark::kMillisecond);

void BM_SdfRead32(benchmark::State& state) {
  auto m = Surface(4096);
  SaveSdfFile(SDF_EXPORT_INT32, PathOf("r.sdf"), m.get(), nullptr);
  for (auto _ : state) delete LoadSdfFile(PathOf("r.sdf"));
  state.SetBytesProcessed(state.iterations() * 4096LL * 4096 * 4);
}
BENCHMARK(BM_SdfRead32)->Unit(benchmark::kMillisecond);

// A binary SDF of n x n points, written once per size.
std::filesystem::path SdfOfSide(int n) {
  const std::string name = "side" + std::to_string(n) + ".sdf";
  if (!std::filesystem::exists(Folder() / name)) {
    auto m = Surface(n);
    SaveSdfFile(SDF_EXPORT_INT32, PathOf(name.c_str()), m.get(), nullptr);
  }
  return Folder() / name;
}

// The bound of every reader: the file's bytes read into memory, nothing else.
void BM_PlainRead(benchmark::State& state, int n) {
  const std::filesystem::path path = SdfOfSide(n);
  std::vector<char> bytes(std::filesystem::file_size(path));
  auto read = [&] {
    std::ifstream f(path, std::ios::binary);
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  read();  // the buffer's pages and the file's cache settled before the timing
  for (auto _ : state) {
    read();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The same file through the program's own entry point: detection, reader and the steps after a load.
void BM_LoadByDetection(benchmark::State& state, int n) {
  const CString path = CString::FromUtf8(SdfOfSide(n).string());
  auto load = [&] {
    CObArray results;
    CLoadingStudiableParams params;
    LoadStudiablesFromFile(path, results, TRUE, 0, 0, params);
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  };
  load();  // as above, once untimed
  for (auto _ : state) load();
}

// The same with the thread pool cut to the calling thread.
void BM_LoadByDetectionOneThread(benchmark::State& state, int n) {
  qpar::SetThreadCount(1);
  BM_LoadByDetection(state, n);
  qpar::SetThreadCount(0);
}
// Timed by the clock on the wall: a large load is read by the thread pool.
BENCHMARK_CAPTURE(BM_PlainRead, Sdf4096, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadByDetection, Sdf4096, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadByDetectionOneThread, Sdf4096, 4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainRead, Small128, 128)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadByDetection, Small128, 128)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Text SDF: the reader against the bound of any text reader, a number parser's pass over the same
// bytes (every integer of the data converted, nothing stored).
void BM_SdfText2048(benchmark::State& state) {
  auto m = Surface(2048);
  SaveSdfFile(SDF_EXPORT_TEXT, PathOf("t.sdf"), m.get(), nullptr);
  for (auto _ : state) delete LoadSdfFile(PathOf("t.sdf"));
  state.SetItemsProcessed(state.iterations() * 2048LL * 2048);
}
BENCHMARK(BM_SdfText2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SdfText2048OneThread(benchmark::State& state) {
  qpar::SetThreadCount(1);
  BM_SdfText2048(state);
  qpar::SetThreadCount(0);
}
BENCHMARK(BM_SdfText2048OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SdfTextParserBound2048(benchmark::State& state) {
  auto m = Surface(2048);
  SaveSdfFile(SDF_EXPORT_TEXT, PathOf("t.sdf"), m.get(), nullptr);
  std::ifstream f(Folder() / "t.sdf", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t data = text.find("\n*") + 3;
  for (auto _ : state) {
    long long sum = 0;
    const char* p = text.data() + data;
    const char* end = text.data() + text.size();
    while (p < end) {
      while (p < end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
      long v = 0;
      const auto r = std::from_chars(p, end, v);
      if (r.ptr == p) {
        ++p;
        continue;
      }
      sum += v;
      p = r.ptr;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2048LL * 2048);
}
BENCHMARK(BM_SdfTextParserBound2048)->Unit(benchmark::kMillisecond);

void BM_XyzCloud(benchmark::State& state) {
  {
    std::ofstream f(Folder() / "c.asc");
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 1000; ++x) f << x * 0.001 << ' ' << y * 0.001 << ' ' << std::sin(x * 0.01) * 0.002 << '\n';
  }
  for (auto _ : state) delete LoadXyzAsciiFile(PathOf("c.asc"), u"mm", u"mm", u"mm", nullptr, 1);
}
BENCHMARK(BM_XyzCloud)->Unit(benchmark::kMillisecond);

void BM_BspGridding(benchmark::State& state) {
  {
    std::ofstream f(Folder() / "g.bsp");
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 1000; ++x) f << x * 0.001 << ' ' << y * 0.001 << ' ' << std::sin(x * 0.01) * 0.002 << '\n';
    f << "END\n";
  }
  for (auto _ : state) delete LoadBspFile(PathOf("g.bsp"));
}
BENCHMARK(BM_BspGridding)->Unit(benchmark::kMillisecond);

void BM_KeywordDat(benchmark::State& state) {
  {
    std::ofstream f(Folder() / "k.dat");
    f << "FILETYPE=ASCIIFILE\nDATATYPE=INTEGERDATA\nNUMBERDATAINLINE=2048\nNUMBERDATALINES=2048\n"
         "SEPERATIONCHAR=;\nFULLRANGE=100\nINVALIDDATA=-32768\nSCANXSTEP=0.001\nSCANYSTEP=0.001\n**\n";
    for (int j = 0; j < 2048; ++j)
      for (int i = 0; i < 2048; ++i) f << static_cast<int>(10000 * std::sin(i * 0.01) * std::cos(j * 0.013)) << ";0\n";
  }
  for (auto _ : state) delete LoadKeywordDatFile(PathOf("k.dat"));
  state.SetItemsProcessed(state.iterations() * 2048LL * 2048);
}
BENCHMARK(BM_KeywordDat)->Unit(benchmark::kMillisecond);

void BM_DetectionPass(benchmark::State& state) {
  {
    std::ofstream f(Folder() / "unknown.bin", std::ios::binary);
    for (int k = 0; k < 65536; ++k) f.put(static_cast<char>(k * 7 + 1));
  }
  for (auto _ : state) benchmark::DoNotOptimize(IsImportableFile(PathOf("unknown.bin")));
}
BENCHMARK(BM_DetectionPass)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

void BM_UbmAsciiSurfaceWrite2048(benchmark::State& state) {
  auto m = Surface(2048);
  m->SetStepUnit(3, u"nm");
  m->SetStep(3, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(SaveUbmAsciiSurface(m.get(), PathOf("w.ua3"), nullptr));
}
BENCHMARK(BM_UbmAsciiSurfaceWrite2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same text made by snprintf into one buffer and written once.
void BM_UbmAsciiSurfaceFloor2048(benchmark::State& state) {
  auto m = Surface(2048);
  const double f = 0.001;
  for (auto _ : state) {
    std::string out;
    out.reserve(size_t(2048) * 2048 * 14);
    char buf[64];
    for (int j = 0; j < 2048; ++j)
      for (int i = 0; i < 2048; ++i) {
        const int n = std::snprintf(buf, sizeof buf, "%f%s", m->At(i, j) * f, i + 1 < 2048 ? ",  " : "\r\n");
        out.append(buf, size_t(n));
      }
    std::ofstream(PathOf("floor.ua3").ToUtf8(), std::ios::binary).write(out.data(), std::streamsize(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_UbmAsciiSurfaceFloor2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
