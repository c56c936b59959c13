// Mouse moves over a preview: 100,000 moves sent to an operator dialog, which finds the preview under
// the point and hands the move to it between its hooks, against the same moves given to the view
// itself. Run briefly with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "AppGui.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "TestOperatorDialog.h"

namespace {

constexpr int kMoves = 100000;

struct TFixture {
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> surface;
  CTestOperatorDlg dlg{0, nullptr, nullptr};
  CPoint origin;  // the view's top-left corner in the dialog's client area
  TFixture() {
    QEnsureApplication();
    surface = std::make_unique<CKXMatrix16>(256, 256);
    for (int j = 0; j < 256; ++j)
      for (int i = 0; i < 256; ++i) surface->At(i, j) = (i * 7 + j * 13) % 4096;
    surface->RecomputeZRange();
    dlg.m_pSource = surface.get();
    dlg.m_bRecord = FALSE;
    dlg.CreateModeless(nullptr);
    CRect rc;
    dlg.m_SourceView.GetWindowRect(&rc);
    dlg.ScreenToClient(&rc);
    origin = rc.TopLeft();
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_MovesThroughTheDialog(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state)
    for (int i = 0; i < kMoves; ++i) {
      const int x = f.origin.x + 10 + (i % 100), y = f.origin.y + 10 + (i % 80);
      f.dlg.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MovesThroughTheDialog)->Unit(benchmark::kMillisecond);

void BM_MovesToTheView(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state)
    for (int i = 0; i < kMoves; ++i) {
      const int x = 10 + (i % 100), y = 10 + (i % 80);
      f.dlg.m_SourceView.SetMousePosition(x, y);
      f.dlg.m_SourceView.OnMouseMove(0, x, y);
    }
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MovesToTheView)->Unit(benchmark::kMillisecond);

}  // namespace
