// Transforms of the complex matrices: one profile of 2^16 points, surfaces of 1024^2 and 4096^2,
// forward and inverse in turn so that the values stay bounded.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ComplexMatrix.h"
#include "FFT.h"

namespace {

// Times the Fourier transforms at three levels: the matrix classes in float and double, the
// separate fast passes over rows and columns, and single sequences of mixed length. Each benchmark
// fills its data once from a fixed seed, then transforms it in place, switching direction on every
// iteration. The matrix classes take the direction as 1 or 0, the fft functions as a sign of 1 or
// -1. The thread count is shared state, so the benchmarks that set it put 0 back at the end.
template <class M>
void FillRandom(M& m) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  // Each element is a real and an imaginary part side by side, hence twice the count. Adding 0
  // makes decltype give the plain value type; without it the type would be a reference, and the
  // cast from double to float would not compile.
  for (size_t i = 0; i < 2 * m.GetCount(); ++i) m.GetData()[i] = static_cast<decltype(m.GetData()[0] + 0)>(d(rng));
}

template <class M>
void BM_Transform(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0));
  const int ny = static_cast<int>(state.range(1));
  const int nThreads = static_cast<int>(state.range(2));
  fft::SetThreadCount(nThreads);
  M m(nx, ny);
  FillRandom(m);
  int nDirection = 1;
  for (auto _ : state) {
    m.Transform(nDirection);
    nDirection = 1 - nDirection;
    benchmark::DoNotOptimize(m.GetData());
  }
  // Counts complex points, not transforms: 1024 x 1024 gives 1,048,576 items per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(nx) * ny);
  fft::SetThreadCount(0);
}

// The float-arithmetic passes of the amplitude images, one thread: 0 rows, 1 columns, 2 both, 3 the
// route for real values.
void BM_FastPasses(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0));
  const int ny = static_cast<int>(state.range(1));
  const int nPass = static_cast<int>(state.range(2));
  fft::SetThreadCount(1);
  CKXComplexMatrix m(nx, ny);
  FillRandom(m);
  int nSign = 1;
  for (auto _ : state) {
    // Pass 2 enters both this branch and the next, rows first, so its time can be set against the
    // sum of passes 0 and 1.
    if (nPass == 0 || nPass == 2) fft::TransformRowsFast(m.GetData(), nx, ny, nSign);
    if (nPass == 1 || nPass == 2) fft::TransformColumnsFast(m.GetData(), nx, ny, nSign);
    if (nPass == 3) fft::TransformRealFast(m.GetData(), nx, ny, nSign);
    nSign = -nSign;
    benchmark::DoNotOptimize(m.GetData());
  }
  fft::SetThreadCount(0);
}

// One sequence of any length of small factors, forward and inverse in turn; powers of two among them
// run the radix-2 passes.
void BM_Smooth1D(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> v(2 * static_cast<size_t>(n));
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (double& x : v) x = d(rng);
  int nSign = 1;
  for (auto _ : state) {
    fft::TransformSmooth(v.data(), n, nSign);
    nSign = -nSign;
    for (double& x : v) x *= 1.0 / n;
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

}  // namespace

// Close lengths with different factors can be compared: 2048 is 2^11, 2058 is 2 * 3 * 7^3 and 2000
// is 2^4 * 5^3; likewise 4096 is 2^12 and 4116 is 2^2 * 3 * 7^3.
BENCHMARK(BM_Smooth1D)->Arg(2048)->Arg(2058)->Arg(2000)->Arg(4096)->Arg(4116)->Arg(1536)->Arg(3000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_FastPasses)
    ->Name("FastPasses")
    ->ArgNames({"nx", "ny", "pass"})
    ->Args({4096, 4096, 0})
    ->Args({4096, 4096, 1})
    ->Args({4096, 4096, 2})
    ->Args({4096, 4096, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Transform<CKXComplexMatrix>)->Name("Transform1D_float/65536")->Args({65536, 1, 0});
BENCHMARK(BM_Transform<CKXComplexMatrixDouble>)->Name("Transform1D_double/65536")->Args({65536, 1, 0});
// Wall time is needed here, because by default the CPU time covers the main thread alone and would
// miss work done on other threads.
BENCHMARK(BM_Transform<CKXComplexMatrix>)
    ->Name("Transform2D_float")
    ->ArgNames({"nx", "ny", "threads"})
    ->Args({1024, 1024, 1})
    ->Args({1024, 1024, 0})
    ->Args({4096, 4096, 1})
    ->Args({4096, 4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Transform<CKXComplexMatrixDouble>)
    ->Name("Transform2D_double")
    ->ArgNames({"nx", "ny", "threads"})
    ->Args({1024, 1024, 1})
    ->Args({1024, 1024, 0})
    ->Args({4096, 4096, 1})
    ->Args({4096, 4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
