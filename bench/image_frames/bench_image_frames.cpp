// The image frames on large studiables: a series frame's animation step (the next member's picture
// made and shown) on a series of 100 surfaces of 1024 x 1024 points beside the image of one member
// alone, and the photo frame's lit picture of a 4096 x 4096 surface beside the lighting kernel alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "DIB.h"
#include "ImageSeriesReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "PhotoReserve.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// Returns a new n x n surface that the caller must own. Heights are a cosine of amplitude 1000
// with 37 periods across and 11 + k down, plus a texture of 0 to 49, so each k gives a different
// member of a series. The lengths follow n - 1 intervals: 1024 points give 1.023 mm.
CKXMatrix16* Waves(int n, int k) {
  auto* m = new CKXMatrix16(n, n);
  m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 0.001 * (n - 1), 0.001 * (n - 1), FALSE, 0.001);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      m->At(i, j) = std::lround(1000 * std::cos(2 * M_PI * (37.0 * i / n - (11.0 + k) * j / n)) + (i * 7 + j * 3) % 50);
  m->RecomputeZRange();
  return m;
}

struct TDocument {
  CKXDocument doc;
  TDocument() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
  }
};

TDocument& SeriesDocument() {
  // Built at the first call and kept until the process ends, so both series benchmarks share the
  // same 100 surfaces, about 105 million samples, and pay for them once.
  static TDocument* d = [] {
    auto* t = new TDocument;
    auto* s = new CKXMatrix16Series(0);
    for (int k = 0; k < 100; ++k) s->InsertProfile(k, Waves(1024, k));
    t->doc.AddToBank(nullptr, s, FALSE);
    return t;
  }();
  return *d;
}

// Shows bank item 0, so the document must already hold it. Document, position and rectangle are
// set before InitReserve. The frame keeps a plain pointer to the document, which must outlive it;
// the static documents here do.
template <class TFrame>
std::unique_ptr<TFrame> FrameOn(CKXDocument& doc) {
  auto f = std::make_unique<TFrame>();
  f->m_pDocument = &doc;
  f->m_nBankPosition = 0;
  f->SetRect(CRect(0, 0, 400, 400));
  f->InitReserve();
  return f;
}

void BM_SeriesAnimationStep(benchmark::State& state) {
  auto f = FrameOn<CImageSeriesReserve>(SeriesDocument().doc);
  f->m_bAnimation = TRUE;
  for (auto _ : state) {
    // The timer's command is sent by hand, so the steps follow one another without waiting for a
    // timer.
    f->OnCommand(ID_VIEW_ANIMATION_TIMER);
    benchmark::DoNotOptimize(f->m_pImageCache.get());
  }
  f->m_bAnimation = FALSE;
}

void BM_MemberImageAlone(benchmark::State& state) {
  auto f = FrameOn<CImageSeriesReserve>(SeriesDocument().doc);
  // Taken once before the loop: each iteration images the same member.
  const CKXMatrix16* member = f->GetShownMatrix();
  for (auto _ : state) {
    std::unique_ptr<CDIB> image(MakeSurfaceImage(f->m_pZDisplay.get(), 1, 1, nullptr, 0, 0, member));
    benchmark::DoNotOptimize(image.get());
  }
}

TDocument& PhotoDocument() {
  static TDocument* d = [] {
    auto* t = new TDocument;
    t->doc.AddToBank(nullptr, Waves(4096, 0), FALSE);
    return t;
  }();
  return *d;
}

void BM_LitPhoto(benchmark::State& state) {
  auto f = FrameOn<CPhotoReserve>(PhotoDocument().doc);
  f->m_bAlgoMac = FALSE;
  for (auto _ : state) benchmark::DoNotOptimize(f->InvalidateResults());
}

void BM_LitImageAlone(benchmark::State& state) {
  auto* m = dynamic_cast<CKXMatrix16*>(PhotoDocument().doc.m_Bank.GetItemAt(0)->m_pStudiable);
  for (auto _ : state) {
    // The picture is freed inside the iteration, so its release is timed as well.
    std::unique_ptr<CDIB> image(MakeLitSurfaceImage(m, FALSE, FALSE, nullptr, 130, 30, 4.0, 1.0));
    benchmark::DoNotOptimize(image.get());
  }
}

// Each frame's benchmark is followed by its reference, so the two times stand together in the
// report.
BENCHMARK(BM_SeriesAnimationStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberImageAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LitImageAlone)->Unit(benchmark::kMillisecond);

}  // namespace
