// Archiving a 4096 x 4096 surface with its point mask, and reading it back, at the document
// compression levels 0 (raw), 1 and 9. The surface is smooth with noise, the mask mostly measured
// with a few non-measured discs, as instruments deliver them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Archive.h"
#include "DocumentServices.h"
#include "File.h"
#include "KXMatrix16.h"

namespace {

constexpr int kSide = 4096;

const CKXMatrix16& Surface() {
  static const std::unique_ptr<CKXMatrix16> pSurface = [] {
    auto m = std::make_unique<CKXMatrix16>(kSide, kSide);
    // One generator serves the noise first and the disc positions afterwards, so changing the
    // number of noise draws also moves the discs.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 40.0);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        m->At(i, j) = static_cast<LONG>(20000.0 * std::sin(i * 0.003) * std::cos(j * 0.002) + noise(rng));
    m->NewMask();
    CMask& mask = *m->GetMask();
    mask.Fill(MASK_MEASURED);
    for (int d = 0; d < 40; ++d) {
      // Radii run from 5 to 44 points. A centre may lie near an edge, hence the clamped bounds of
      // the two loops below; discs may overlap, which merely marks a point twice.
      const int cx = static_cast<int>(rng() % kSide), cy = static_cast<int>(rng() % kSide), r = 5 + d;
      for (int y = std::max(0, cy - r); y < std::min(kSide, cy + r); ++y)
        for (int x = std::max(0, cx - r); x < std::min(kSide, cx + r); ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) mask.Cell(x, y) = MASK_NOT_MEASURED;
    }
    m->RecomputeZRange();
    return m;
  }();
  return *pSurface;
}

std::vector<BYTE> StoreSurface(int nLevel) {
  CMemFile file(64 * 1024 * 1024);
  {
    CArchive ar(&file, CArchive::store);
    CFixedDocumentServices services(CURRENT_DOCUMENT_FORMAT_VERSION, nLevel);
    {
      // The inner block detaches the services before the archive is closed and while both objects
      // still exist.
      CArchiveServicesScope scope(ar, services);
      ar.WriteObject(&Surface());
    }
    // Closing flushes what the archive still buffers into the file; the length read below would
    // otherwise miss the tail.
    ar.Close();
  }
  const size_t n = static_cast<size_t>(file.GetLength());
  // Copies the bytes out, since the file and its buffer end with this function.
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + n);
}

void BM_StoreSurfaceWithMask(benchmark::State& state) {
  const int nLevel = static_cast<int>(state.range(0));
  // Builds the static surface before timing starts, or the first pass would pay for it.
  Surface();
  size_t nBytes = 0;
  for (auto _ : state) {
    const std::vector<BYTE> bytes = StoreSurface(nLevel);
    nBytes = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["archive_MB"] = static_cast<double>(nBytes) / (1024.0 * 1024.0);
  // Counts 5 bytes a point, 4096 * 4096 * 5 = 80 MiB a pass, whatever the compression level.
  // Throughput thus refers to a fixed amount of data and compares across levels; the archive's
  // real size is in the counter above.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 5);
}
BENCHMARK(BM_StoreSurfaceWithMask)->Arg(0)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_LoadSurfaceWithMask(benchmark::State& state) {
  const int nLevel = static_cast<int>(state.range(0));
  // Stored once, outside the loop, so only reading is timed.
  std::vector<BYTE> bytes = StoreSurface(nLevel);
  for (auto _ : state) {
    // A new file and archive each pass, so reading restarts at the first byte.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CFixedDocumentServices services(CURRENT_DOCUMENT_FORMAT_VERSION, nLevel);
    CArchiveServicesScope scope(ar, services);
    // The pointer owns the object read and frees it at the end of the pass, before the scope,
    // services and archive go; that release is timed too.
    std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(CKXMatrix16)));
    benchmark::DoNotOptimize(p.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 5);
}
BENCHMARK(BM_LoadSurfaceWithMask)->Arg(0)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
