// The extraction line of the profile extraction dialog moved on a 4096 x 4096 surface: the Y of the
// oblique line's current point typed (the line moved, the profile extracted again along it and the
// preview redrawn), against the polyline profile kernel alone on the same line. Run briefly with
// --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "../BenchContext.h"
#include "AppGui.h"
#include "CustomEdit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "PolylineProfiles.h"
#include "ProfileExtractionDlg.h"
#include "ProfileExtractionOperator.h"
#include "resource.h"

namespace {

constexpr int kSide = 4096;

struct TExtractionFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> surface;
  CProfileExtractionDialogRecord record;
  CProfExtractionDlg dlg{0, nullptr, nullptr};
  TExtractionFixture() {
    QEnsureApplication();
    surface = std::make_unique<CKXMatrix16>(kSide, kSide);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) surface->At(i, j) = (i * 7 + j * 13) % 4096;
    surface->RecomputeZRange();
    record.m_pInput = surface.get();
    record.m_nSnakeType = SNAKE_OBLIQUE_SEGMENT;
    record.m_points = {CRealPoint(0.1, 0.2), CRealPoint(0.9, 0.7)};
    dlg.SetRecord(record);
    dlg.Create(IDD_PROFILE_EXTRACTION, nullptr);
    dlg.ShowWindow(SW_SHOW);
  }
};

TExtractionFixture& Fixture() {
  static TExtractionFixture f;
  return f;
}

void BM_LineMovedInTheDialog(benchmark::State& state) {
  TExtractionFixture& f = Fixture();
  int k = 0;
  for (auto _ : state) {
    f.dlg.m_YEdit.SetInt(1000 + (k++ % 2000));
    f.dlg.m_YEdit.CommitText();
    f.dlg.SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, IDC_PX_Y);
    benchmark::DoNotOptimize(f.dlg.m_pResult.get());
  }
}
BENCHMARK(BM_LineMovedInTheDialog)->Unit(benchmark::kMillisecond);

void BM_PolylineKernelAlone(benchmark::State& state) {
  TExtractionFixture& f = Fixture();
  int k = 0;
  for (auto _ : state) {
    const CRealPoint line[2] = {CRealPoint(0.1, (1000 + (k++ % 2000)) / double(kSide - 1)), CRealPoint(0.9, 0.7)};
    auto profile = ExtractProfileSeries(f.surface.get(), 2, line, FALSE, nullptr, BenchContext());
    benchmark::DoNotOptimize(profile.get());
  }
}
BENCHMARK(BM_PolylineKernelAlone)->Unit(benchmark::kMillisecond);

}  // namespace
