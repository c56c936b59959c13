// The radial scan lines of a disc of 3,600 rows (a line every tenth of a degree) laid over a frame,
// against computing the same table of sines and cosines alone. The lines should stay within twice
// the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DiscMatrix.h"
#include "StressImport.h"

namespace {

constexpr int kRows = 3600;

// A frame of 1,000 pixels a side.
class CPixels : public IDiscLineView {
 public:
  void FractionsToLine(double x0, double y0, double x1, double y1, int line[6]) const override {
    line[0] = static_cast<int>(x0 * 1000);
    line[1] = static_cast<int>(y0 * 1000);
    line[2] = static_cast<int>(x1 * 1000);
    line[3] = static_cast<int>(y1 * 1000);
    line[4] = line[5] = 0;
  }
};

std::unique_ptr<CDiscMatrix> MakeDisc() {
  auto d = std::make_unique<CDiscMatrix>(500, kRows);
  d->SetStepUnit(1, u"mm");
  d->SetLengthUnit(1, u"mm");
  d->SetStep(1, 0.3);
  d->SetAxisOffset(1, -50);
  d->SetStepUnit(2, u"deg");
  d->SetLengthUnit(2, u"deg");
  d->SetUnitRatio(2, 1.0);
  d->SetStep(2, 0.1);
  return d;
}

void BM_DiscRadialLines(benchmark::State& state) {
  const std::unique_ptr<CDiscMatrix> disc = MakeDisc();
  const CPixels view;
  std::vector<TDiscLine> lines;
  for (auto _ : state) {
    if (!ComputeDiscRadialLines(disc.get(), view, lines)) state.SkipWithError("no lines");
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_DiscRadialLines);

void BM_SineCosineTable(benchmark::State& state) {
  std::vector<double> table(2 * kRows);
  const double step = 0.1 * 3.14159265358979323846 / 180;
  for (auto _ : state) {
    double theta = 0;
    for (int i = 0; i < kRows; ++i, theta += step) {
      table[2 * i] = std::cos(theta);
      table[2 * i + 1] = std::sin(theta);
    }
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_SineCosineTable);

}  // namespace
