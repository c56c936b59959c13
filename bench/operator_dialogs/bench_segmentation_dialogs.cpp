// The segmentation dialogs at the sizes users meet. Partition levelling on a 2048 x 2048 surface: a
// zone click (levelling again over the selection) against the first segmentation. Grain sorting of
// 10^4 grains: one threshold step (a split) against the measuring that opens the dialog. Run briefly
// with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "AppGui.h"
#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "DocumentPalettes.h"
#include "GrainSortingDlg.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MotifOperators.h"
#include "PartitionLevellingDlg.h"
#include "resource.h"

namespace {

constexpr int kSide = 2048;

// Four tilted terraces, a quarter of the surface each; steps of 1 µm, Z in nm.
CKXMatrix16* Terraces() {
  auto* s = new CKXMatrix16(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      s->At(x, y) = 20 * x + 30 * y + ((x >= kSide / 2) + 2 * (y >= kSide / 2)) * 50000;
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  return s;
}

struct TPartitionFixture {
  view_test::CDocumentPalettes palettes;
  CKXDocument doc;
  std::unique_ptr<CPartitionLevellingOperator> op;
  std::unique_ptr<CPartitionLevellingDlg> dlg;
  TPartitionFixture() {
    QEnsureApplication();
    CKXMatrix16* surface = Terraces();
    doc.AddToBank(nullptr, surface, FALSE);
    op = std::make_unique<CPartitionLevellingOperator>(static_cast<UINT>(doc.m_Bank.GetIdOfStudiable(surface)));
    op->m_pBank = &doc.m_Bank, op->m_pDocument = &doc;
    CPartitionLevellingDialogRecord record(u"CPartitionLevellingDlg");
    record.m_pInput = surface;
    record.m_pOperator = op.get();
    dlg = std::make_unique<CPartitionLevellingDlg>(0, op.get(), nullptr);
    dlg->SetRecord(record);
    dlg->Create(IDD_PARTITION_LEVELLING, nullptr);
    dlg->ShowWindow(SW_SHOW);
  }
  // A point of the segmented view over the middle of a quarter.
  CPoint Quarter(int i) const {
    const CRect& rc = dlg->m_SegmentedView.m_rcClient;
    return CPoint(rc.Width() * (1 + 2 * (i % 2)) / 4, rc.Height() * (1 + 2 * (i / 2)) / 4);
  }
};

TPartitionFixture& PartitionFixture() {
  static TPartitionFixture f;
  return f;
}

void BM_PartitionZoneClick(benchmark::State& state) {
  TPartitionFixture& f = PartitionFixture();
  int k = 0;
  for (auto _ : state) f.dlg->SelectZone(0, f.Quarter(k++ % 4));
  state.counters["selected"] = static_cast<double>(f.dlg->m_SegmentedView.m_arrSelectedGrains.size());
}
BENCHMARK(BM_PartitionZoneClick)->Unit(benchmark::kMillisecond);

void BM_PartitionFirstSegmentation(benchmark::State& state) {
  TPartitionFixture& f = PartitionFixture();
  for (auto _ : state) {
    // As when the dialog opens: the smoothed gradient, its watershed, the pruning and the labels.
    f.op->PrepareGradient(3);
    f.dlg->ComputePartition(TRUE);
  }
}
BENCHMARK(BM_PartitionFirstSegmentation)->Unit(benchmark::kMillisecond);

// 100 x 100 square grains of 2 to 5 points a side, at a pitch of 8 points.
CBinaryMatrix* Grains() {
  auto* b = new CBinaryMatrix(800, 800);
  for (size_t i = 0; i < b->GetSampleCount(); ++i) b->GetSamples()[i] = 0;
  for (int gy = 0; gy < 100; ++gy)
    for (int gx = 0; gx < 100; ++gx) {
      const int side = 2 + (gx + gy) % 4;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) b->At(8 * gx + x, 8 * gy + y) = BINARY_SET;
    }
  b->SetStep(AXIS_X, 1.0), b->SetStep(AXIS_Y, 1.0);
  b->SetZRange(BINARY_SET, 0);
  return b;
}

struct TSortingFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CBinaryMatrix> image{Grains()};
  std::unique_ptr<CGrainSortingDlg> dlg;
  TSortingFixture() {
    QEnsureApplication();
    CGrainSortingDialogRecord record(u"CGrainSortingDlg");
    record.m_pInput = image.get();
    record.m_dThreshold = 9.0;
    record.m_bAboveImage = record.m_bBelowImage = TRUE;
    dlg = std::make_unique<CGrainSortingDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    dlg->Create(IDD_GRAIN_SORTING, nullptr);
    dlg->ShowWindow(SW_SHOW);
  }
};

TSortingFixture& SortingFixture() {
  static TSortingFixture f;
  return f;
}

void BM_GrainThresholdStep(benchmark::State& state) {
  TSortingFixture& f = SortingFixture();
  int k = 0;
  for (auto _ : state) {
    f.dlg->m_dThreshold = 4.0 + (k++ % 22);
    f.dlg->Split();
    f.dlg->ShowResults();
  }
  state.counters["grains"] = static_cast<double>(f.dlg->m_aGrains.size());
}
BENCHMARK(BM_GrainThresholdStep)->Unit(benchmark::kMillisecond);

void BM_GrainMeasuring(benchmark::State& state) {
  TSortingFixture& f = SortingFixture();
  for (auto _ : state) f.dlg->ComputeMeasures(FALSE);
}
BENCHMARK(BM_GrainMeasuring)->Unit(benchmark::kMillisecond);

}  // namespace
