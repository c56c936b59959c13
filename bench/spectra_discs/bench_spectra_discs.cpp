// Discs seen from above, the component table of a surface and the averaged density of a long
// profile, each beside the plain work it stands on.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "../BenchContext.h"
#include "../shapes/BenchSurfaces.h"
#include "AveragedPsd.h"
#include "ComplexMatrix.h"
#include "DiscKernels.h"
#include "Resample.h"
#include "Spectrum.h"
#include "SpectrumComponentExport.h"

namespace {

// Makes synthetic discs, surfaces and profiles with known axes, then times each study next to a
// simpler job on the same input. Inputs are made before the timed loops, while results and files
// are produced inside them. The axis helper gives X and Y the same step in mm and Z a step of 1e-6
// mm; the disc maker then overrides Y, so it has to call the helper first.
void SetAxes(CKXBaseMatrix& m, double dXStep, double dXOffset) {
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m.SetStepUnit(axis, u"mm");
    m.SetLengthUnit(axis, u"mm");
    m.SetUnitRatio(axis, 1.0);
  }
  m.SetStep(AXIS_X, dXStep);
  m.SetStep(AXIS_Y, dXStep);
  m.SetAxisOffset(AXIS_X, dXOffset);
  m.SetStep(AXIS_Z, 1e-6);
}

// 360 lines of 1000 points, radius 0..10 mm, a wavy cone.
std::unique_ptr<CDiscMatrix> MakeDisc() {
  auto d = std::make_unique<CDiscMatrix>(1000, 360);
  SetAxes(*d, 0.01, 0.0);
  // The lines are angles, not lengths: 360 lines at 1 degree make one full turn.
  d->SetStepUnit(AXIS_Y, u"°");
  d->SetLengthUnit(AXIS_Y, u"°");
  d->SetStep(AXIS_Y, 1.0);
  // The cone rises 1000 units per point, so 999000 units or 0.999 mm at the rim, with a wave of
  // 5000 units (0.005 mm) on top.
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 1000; ++x) d->At(x, y) = std::lround(1000.0 * x + 5000.0 * std::sin(y * 0.1 + x * 0.01));
  d->RecomputeZRange();
  return d;
}

std::unique_ptr<CKXMatrix16> MakeMatrix(int nx, int ny) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  SetAxes(*m, 0.001, 0.0);
  // The remainder adds a repeatable roughness of 0 to 300 units without a random generator. It is
  // computed in int: the longest profile here reaches 99999 * 7919 = 791892081, which still fits
  // 32 bits, but much larger sizes would overflow.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = std::lround(3000.0 * std::sin(x * 0.05) + 2000.0 * std::cos(y * 0.03) + (x * 7919 + y * 104729) % 301);
  m->RecomputeZRange();
  return m;
}

std::string TempPath(const char* name) {
  // The process id keeps two runs at the same time from writing to one file.
  return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

void BM_DiscToSurface(benchmark::State& state) {
  auto disc = MakeDisc();
  for (auto _ : state) benchmark::DoNotOptimize(DiscToSurface(disc.get(), 1024, state.range(0) != 0));
}
BENCHMARK(BM_DiscToSurface)->ArgName("interpolated")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Reference: the same samples resampled bilinearly to 1024 x 1024.
void BM_DiscSamplesResampled(benchmark::State& state) {
  auto disc = MakeDisc();
  // Copying through the base type leaves a plain matrix, so the resampling sees lines and columns
  // instead of angles and radii.
  CKXMatrix16 plain(*static_cast<CKXMatrix16*>(disc.get()));
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> out;
    ResampleMatrix16(&plain, out, 1024, 1024, 0, FALSE, FALSE, FALSE, nullptr, BenchContext());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DiscSamplesResampled)->Unit(benchmark::kMillisecond);

void BM_ComponentExport(benchmark::State& state) {
  auto m = MakeMatrix(1024, 1024);
  const std::string path = TempPath("q_bench_components_");
  for (auto _ : state) {
    // A new export object per iteration, so that nothing computed earlier is reused.
    CSpectrumComponentExport e(m.get());
    e.Compute();
    e.Write(CString::FromUtf8(path), FALSE);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ComponentExport)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reference: the transform of the same surface and the same numbers written with plain printf.
void BM_TransformAndPlainWrite(benchmark::State& state) {
  auto m = MakeMatrix(1024, 1024);
  const std::string path = TempPath("q_bench_plain_");
  for (auto _ : state) {
    std::unique_ptr<CKXComplexMatrix> c;
    MatrixToPaddedComplex(-1, -1, m.get(), c);
    c->Transform(1);
    // Mode "w" empties the file, so each iteration writes its full 1024 x 512 = 524288 lines.
    FILE* f = std::fopen(path.c_str(), "w");
    for (int r = 0; r < 1024; ++r)
      for (int i = 0; i < 512; ++i) {
        const double re = c->Re(i, r), im = c->Im(i, r);
        // 1.024 mm is 1024 points of 0.001 mm; dividing by i + 1 gives 1.024 down to 0.002 and
        // avoids a division by zero at i = 0.
        std::fprintf(f, "%d\t%d\t%g\t%g\t%g\t%g\t%g\t%g\t%g\r\n", i, r, 1.024 / (i + 1), 1.024 / (r + 1), 0.5, std::hypot(re, im),
                     std::atan2(im, re), re, im);
      }
    std::fclose(f);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_TransformAndPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AveragedPsd(benchmark::State& state) {
  // A single line of 100000 points at 0.001 mm, so 100 mm long; with y at 0 the cosine term is a
  // constant 2000.
  auto p = MakeMatrix(100000, 1);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeAveragedPsd(p.get(), 10, 5, TRUE));
}
BENCHMARK(BM_AveragedPsd)->Unit(benchmark::kMillisecond);

// A surface: 2 x 3/4 ny row parts, each windowed, resampled and transformed.
void BM_AveragedPsdSurface(benchmark::State& state) {
  auto s = MakeBenchSurface(1024);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeAveragedPsd(s.get(), 0, 0, TRUE));
}
BENCHMARK(BM_AveragedPsdSurface)->Unit(benchmark::kMillisecond);

}  // namespace
