// The 2-D transforms of bench_fft through a tuned library FFT (in-place, interleaved, measured plans),
// single-threaded and with as many threads as the matrices' transforms use by default.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <thread>

namespace {

// Times in-place 2-D complex transforms through FFTW in single and double precision. The Lib
// specialisations map each precision onto FFTW's separate fftwf_ and fftw_ function families, so
// one benchmark template serves both. A run allocates one buffer, plans both directions on it,
// fills it with seeded noise, and then executes one transform per iteration, alternating the
// direction.
template <class Real>
struct Lib;

template <>
struct Lib<float> {
  using Plan = fftwf_plan;
  using Complex = fftwf_complex;
  static Complex* Alloc(size_t n) { return fftwf_alloc_complex(n); }
  static void Free(Complex* p) { fftwf_free(p); }
  // FFTW takes the slowest-varying dimension first, so ny goes before nx for data whose x index
  // runs fastest. Passing p as both input and output makes the plan in-place.
  static Plan Make(int nx, int ny, Complex* p, int sign) { return fftwf_plan_dft_2d(ny, nx, p, p, sign, FFTW_MEASURE); }
  static void Execute(Plan p) { fftwf_execute(p); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <>
struct Lib<double> {
  using Plan = fftw_plan;
  using Complex = fftw_complex;
  static Complex* Alloc(size_t n) { return fftw_alloc_complex(n); }
  static void Free(Complex* p) { fftw_free(p); }
  static Plan Make(int nx, int ny, Complex* p, int sign) { return fftw_plan_dft_2d(ny, nx, p, p, sign, FFTW_MEASURE); }
  static void Execute(Plan p) { fftw_execute(p); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
};

template <class Real>
void BM_Reference2D(benchmark::State& state) {
  using L = Lib<Real>;
  const int nx = static_cast<int>(state.range(0));
  const int ny = static_cast<int>(state.range(1));
  const size_t n = static_cast<size_t>(nx) * ny;
  typename L::Complex* p = L::Alloc(n);
  typename L::Plan fwd = L::Make(nx, ny, p, FFTW_BACKWARD);  // e^(+i...), as the matrices' forward
  typename L::Plan inv = L::Make(nx, ny, p, FFTW_FORWARD);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  // The data goes in after both plans exist, because planning with FFTW_MEASURE overwrites the
  // array.
  for (size_t i = 0; i < n; ++i) {
    p[i][0] = static_cast<Real>(d(rng));
    p[i][1] = static_cast<Real>(d(rng));
  }
  bool bForward = true;
  for (auto _ : state) {
    L::Execute(bForward ? fwd : inv);
    bForward = !bForward;
    benchmark::DoNotOptimize(p);
  }
  // An item is one complex point, so a 1024 x 1024 run counts 1,048,576 per iteration, whichever
  // direction was executed.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  L::Destroy(fwd);
  L::Destroy(inv);
  L::Free(p);
}

}  // namespace

BENCHMARK(BM_Reference2D<float>)
    ->Name("Reference2D_float")
    ->ArgNames({"nx", "ny"})
    ->Args({1024, 1024})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Reference2D<double>)
    ->Name("Reference2D_double")
    ->ArgNames({"nx", "ny"})
    ->Args({1024, 1024})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
