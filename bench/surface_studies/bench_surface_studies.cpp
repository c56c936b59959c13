// The bearing-ratio frame computing its curves on a 4096 x 4096 surface against the curve kernel
// alone, and 10,000 moves of the measuring cursor on such a surface against as many refreshes of
// its results list alone; the step height between two areas computed against one pass summing the
// samples of its two masks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AbbottReserve.h"
#include "BearingCurve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MeasurementReserve.h"
#include "MessageBoxes.h"
#include "Mask.h"
#include "StepHeight3DReserve.h"
#include "SurfaceStudyClasses.h"

namespace {

// The benchmarks share one lazily built document whose bank holds a single synthetic surface of
// 16,777,216 samples. Frames come from Fixture::Frame, which ties a new one to that document and
// surface, and the caller then runs InitReserve before using it. Each frame benchmark has a
// partner that does only the central part of the same work on the same samples, so the gap between
// the two is what the frame adds.
constexpr int kSide = 4096, kMoves = 10000;

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* surface = nullptr;
  Fixture() {
    // The process id in the folder name keeps runs made at the same time from sharing settings.
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-surface-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook([](const CString&, UINT, UINT) { return static_cast<int>(IDOK); });
    RegisterSurfaceStudyClasses();
    surface = new CKXMatrix16(kSide, kSide);
    // The wave stays within 10,000 either side of zero and the ramp adds 3 per column, up to
    // 12,285 at i = 4095, so the samples lie between -10,000 and 22,285.
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        surface->At(i, j) = static_cast<LONG>(10000 * std::sin(i * 0.01) * std::cos(j * 0.013) + 3 * i);
    // 4,096 points span 4,095 intervals, so a length of 4.095 gives a spacing of 0.001 mm.
    surface->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 4.095, 4.095, FALSE, 0.001);
    surface->RecomputeZRange();
    doc.AddToBank(nullptr, surface, FALSE);
  }
  // The caller owns the frame, while the document and surface stay with the fixture. Each call
  // draws a new reserve number from the document, so no two frames made here share one.
  template <class T>
  std::unique_ptr<T> Frame() {
    auto f = std::make_unique<T>();
    f->m_pDocument = &doc;
    f->m_nReserveId = doc.m_nNextReserveId++;
    f->m_nBankPosition = 0;
    f->SetRect(CRect(0, 0, 800, 600));
    return f;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_AbbottInitReserve(benchmark::State& state) {
  auto frame = Shared().Frame<CAbbottReserve>();
  for (auto _ : state) benchmark::DoNotOptimize(frame->InitReserve());
}
BENCHMARK(BM_AbbottInitReserve)->Unit(benchmark::kMillisecond);

void BM_ComputeAbbottCurveAlone(benchmark::State& state) {
  CKXMatrix16 curve(1001, 1), density(1001, 1);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeAbbottCurve(&density, Shared().surface, &curve));
}
BENCHMARK(BM_ComputeAbbottCurveAlone)->Unit(benchmark::kMillisecond);

void BM_CursorMoves(benchmark::State& state) {
  auto frame = Shared().Frame<CMeasurementReserve>();
  frame->InitReserve();
  const CRect image = frame->GetImageRect(frame->m_rect);
  // Read once, after InitReserve has placed the cursor; the press of each iteration is made at
  // this point.
  const CPoint p1 = frame->m_pCursor->GetDevicePointBuffer()[0];
  for (auto _ : state) {
    frame->OnLButtonDown(MK_LBUTTON, p1.x, p1.y);
    // Each move goes 1 pixel right and 7 down, wrapped at the image's size so that it stays
    // inside. In an image 300 high, k = 100 gives y = top + 700 % 300 = top + 100.
    for (int k = 0; k < kMoves; ++k)
      frame->OnMouseMove(MK_LBUTTON, image.left + k % image.Width(), image.top + (k * 7) % image.Height());
    frame->OnLButtonUp(0, 0, 0);
  }
}
BENCHMARK(BM_CursorMoves)->Unit(benchmark::kMillisecond);

void BM_ResultsTableAlone(benchmark::State& state) {
  auto frame = Shared().Frame<CMeasurementReserve>();
  frame->InitReserve();
  const CRect rb = frame->GetResultsRect();
  for (auto _ : state)
    for (int k = 0; k < kMoves; ++k) frame->UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}
BENCHMARK(BM_ResultsTableAlone)->Unit(benchmark::kMillisecond);

// The step height's Compute with two large areas (each a third of the surface) against one pass that
// only sums the samples under both masks: the computation should stay a small factor above it.
std::unique_ptr<C3DStepHeightReserve> StepFrame() {
  auto frame = Shared().Frame<C3DStepHeightReserve>();
  frame->InitReserve();
  for (int area = 0; area < 2; ++area) {
    const CRect image = frame->GetImageRect();
    auto shape = std::make_unique<CSnake>(&image, 1, 0, 1, 1, CRealPoint(0, 0));
    // The areas span 0.05 to 0.45 and 0.55 to 0.95 across, and 0.05 to 0.9 down: 0.4 x 0.85 = 34 %
    // of the image each, with a gap of 0.1 so that they do not overlap.
    const double x0 = area == 0 ? 0.05 : 0.55, x1 = x0 + 0.4;
    for (const CRealPoint& p : {CRealPoint(x0, 0.05), CRealPoint(x1, 0.05), CRealPoint(x1, 0.9), CRealPoint(x0, 0.9)})
      shape->AddPoint(p);
    frame->Shapes(area).push_back(std::move(shape));
  }
  // The shapes were pushed straight into the frame's lists, so the masks are built from them here,
  // once both areas are complete.
  frame->RebuildAreaMasks();
  return frame;
}

void BM_StepHeightCompute(benchmark::State& state) {
  auto frame = StepFrame();
  for (auto _ : state) {
    frame->ComputeResults();
    benchmark::DoNotOptimize(frame->Result(C3DStepHeightReserve::R_HEIGHT_DIFFERENCE));
  }
}
BENCHMARK(BM_StepHeightCompute)->Unit(benchmark::kMillisecond);

void BM_StepHeightMaskSumsAlone(benchmark::State& state) {
  auto frame = StepFrame();
  const CKXMatrix16& m = *Shared().surface;
  for (auto _ : state) {
    // Doubles, because some 5.7 million samples of up to 22,285 can add up to far more than 32
    // bits hold.
    double sums[2] = {0, 0};
    for (int area = 0; area < 2; ++area) {
      const CMask& mask = *frame->AreaMask(area);
      for (int j = 0; j < kSide; ++j) {
        const BYTE* cells = mask.GetCells() + mask.CellIndex(0, j);
        const LONG* row = m.GetSamples() + static_cast<size_t>(j) * kSide;
        for (int i = 0; i < kSide; ++i)
          if (cells[i] == MASK_NOT_MEASURED) sums[area] += row[i];
      }
    }
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_StepHeightMaskSumsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
