// The pictures and masks made from a segmentation of a 4096 x 4096 egg-box surface of about 10,000
// motifs, against one copy of its samples and against the pruning run that precedes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "DIB.h"
#include "Lpe.h"

namespace {

// Builds one segmented surface on first use and lets the image and mask benchmarks read it, so
// their timings hold only the conversion from motifs to pixels. The sample copy gives the floor
// for touching every point once, and the run benchmark gives the cost of the step before. That one
// works on a segmentation of its own and leaves the shared one as it was.
constexpr int kSize = 4096;

// The segmentation is built on a raw pointer to the surface, so the surface is declared first and
// is destroyed last.
struct TSegmented {
  std::unique_ptr<CKXMatrix16> surface;
  std::unique_ptr<CLpe> lpe;
  TSegmented() {
    surface = std::make_unique<CKXMatrix16>(kSize, kSize);
    // One bump every 41 samples: 4096 / 41 is about 99.9 per axis, hence some 10,000 motifs.
    const double k = 2 * 3.14159265358979323846 / 41;
    std::vector<double> c(kSize);
    // The surface is a sum of one term in x and one in y, so a single table of 4096 cosines serves
    // all 16.8 million points.
    for (int i = 0; i < kSize; ++i) c[static_cast<size_t>(i)] = std::cos(k * i + 0.3);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        surface->At(x, y) = std::lround(10000 * (c[static_cast<size_t>(x)] + 1.01 * c[static_cast<size_t>(y)]));
    surface->RecomputeZRange();
    lpe = std::make_unique<CLpe>(surface.get(), 0, 16, 1.0);
    lpe->BuildDaleTree(CProxyBarGraph(nullptr), CComputationContext());
    lpe->Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
  }
};

const TSegmented& Segmented() {
  static const TSegmented s;
  return s;
}

void BM_SampleCopy(benchmark::State& state) {
  const CKXMatrix16& surface = *Segmented().surface;
  std::vector<LONG> copy(surface.GetSampleCount());
  for (auto _ : state) {
    std::memcpy(copy.data(), surface.GetSamples(), copy.size() * sizeof(LONG));
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SampleCopy)->Unit(benchmark::kMillisecond);

void BM_WatershedRunAlone(benchmark::State& state) {
  CLpe fresh(Segmented().surface.get(), 0, 16, 1.0);
  // The tree is built once outside the loop, so only the repeated Run and the motif count are
  // timed.
  fresh.BuildDaleTree(CProxyBarGraph(nullptr), CComputationContext());
  int nMotifs = 0;
  for (auto _ : state) {
    fresh.Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
    fresh.GetMotifCount(nMotifs);
  }
  state.counters["motifs"] = nMotifs;
}
BENCHMARK(BM_WatershedRunAlone)->Unit(benchmark::kMillisecond);

// The builder is a template argument, so one body times each method of this signature; the Arg
// value is passed on as its int parameter.
template <int (CLpe::*Build)(std::unique_ptr<CKXMatrix16>&, int, const CProxyBarGraph&) const>
void BM_MatrixBuilder(benchmark::State& state) {
  const CLpe& lpe = *Segmented().lpe;
  std::unique_ptr<CKXMatrix16> out;
  for (auto _ : state) {
    (lpe.*Build)(out, static_cast<int>(state.range(0)), CProxyBarGraph(nullptr));
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK_TEMPLATE(BM_MatrixBuilder, &CLpe::MakeLabelMatrix)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MatrixBuilder, &CLpe::MakeFilledMatrix)->Arg(-1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MatrixBuilder, &CLpe::MakeContourOverlay)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_MotifBinaryImage(benchmark::State& state) {
  const CLpe& lpe = *Segmented().lpe;
  std::unique_ptr<CBinaryMatrix> out;
  for (auto _ : state) {
    lpe.MakeMotifBinaryImage(out, CProxyBarGraph(nullptr));
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_MotifBinaryImage)->Unit(benchmark::kMillisecond);

void BM_MotifImage(benchmark::State& state) {
  const CLpe& lpe = *Segmented().lpe;
  for (auto _ : state) {
    // The picture lives for one iteration, so its release is timed too.
    std::unique_ptr<CDIB> dib(lpe.MakeMotifImage(nullptr));
    benchmark::DoNotOptimize(dib.get());
  }
}
BENCHMARK(BM_MotifImage)->Unit(benchmark::kMillisecond);

void BM_MotifMasks(benchmark::State& state) {
  const CLpe& lpe = *Segmented().lpe;
  std::unique_ptr<CMask> flooded, regions;
  for (auto _ : state) {
    lpe.MakeFloodedMask(flooded);
    lpe.MakeMotifRegionMask(regions, TRUE, TRUE);
    benchmark::DoNotOptimize(regions.get());
  }
}
BENCHMARK(BM_MotifMasks)->Unit(benchmark::kMillisecond);

}  // namespace
