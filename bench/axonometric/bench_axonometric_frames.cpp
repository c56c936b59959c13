// The continuous axonometric frame on a 1024 x 1024 surface: one rotation tick (the view turned and
// the frame drawn again) beside the drawer's rendering alone at the same size.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cmath>
#include <memory>

#include "ContinuousAxonometric.h"
#include "ContinuousReserve.h"
#include "DC.h"
#include "DIB.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "StandardColors.h"
#include "resource.h"

namespace {

struct TDocument {
  CKXDocument doc;
  TDocument() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    const int n = 1024;
    auto* m = new CKXMatrix16(n, n);
    // 1024 points span 1023 intervals, so a length of 0.001 * 1023 = 1.023 mm gives a spacing of
    // 0.001 mm.
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (n - 1), 0.001 * (n - 1), FALSE, 0.001);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) m->At(i, j) = std::lround(1000 * std::sin(0.05 * i) * std::cos(0.04 * j) + (i + j) % 30);
    m->RecomputeZRange();
    // The surface becomes item 0 of the bank, the position both benchmarks use.
    doc.AddToBank(nullptr, m, FALSE);
  }
};

TDocument& Document() {
  // Created on first use and never deleted, so the document's destructor does not run during
  // static destruction at exit.
  static TDocument* d = new TDocument;
  return *d;
}

void BM_ContinuousFrameRotationTick(benchmark::State& state) {
  auto f = std::make_unique<CContinuousReserve>();
  f->m_pDocument = &Document().doc;
  f->m_nBankPosition = 0;
  f->SetRect(CRect(0, 0, 400, 320));
  f->InitReserve();
  f->m_bRotating = TRUE;
  // The image is declared before the DC that draws into it, so it outlives the DC.
  QImage img(400, 320, QImage::Format_RGB32);
  CDC dc;
  dc.CreateOnImage(&img);
  for (auto _ : state) {
    // The timer command comes before the drawing, so that each frame shows the view already
    // turned.
    f->OnCommand(ID_VIEW_ANIMATION_TIMER);
    f->DoDrawings(&dc, 0, 0, 400, 320);
    benchmark::DoNotOptimize(f->m_pImageCache.get());
  }
  f->m_bRotating = FALSE;
  dc.DeleteDC();
}

void BM_ContinuousDrawerAlone(benchmark::State& state) {
  // The cast is unchecked and relies on TDocument having put a CKXMatrix16 at item 0.
  const auto* m = static_cast<const CKXMatrix16*>(Document().doc.m_Bank.GetItemAt(0)->m_pStudiable);
  int alpha = 45;
  for (auto _ : state) {
    // The first view is at 60 degrees; 345 wraps to 0, and the 24 views then repeat.
    alpha = (alpha + 15) % 360;
    CContinuousAxonometric d;
    d.InitContinuous(1, 320, m, alpha, 30, 400);
    d.m_nRenderingMode = 4;
    std::unique_ptr<CDIB> dib(d.Render(nullptr, nullptr, 27, 6, 4.0, 1.0));
    benchmark::DoNotOptimize(dib.get());
  }
}

BENCHMARK(BM_ContinuousFrameRotationTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinuousDrawerAlone)->Unit(benchmark::kMillisecond);

}  // namespace
