// The series of profiles frame of 500 profiles of 10,000 points repainted with its picture up to date
// (picture, axes, current profile and title), against one blit of a picture of the same size: the
// members must not be drawn again.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "DC.h"
#include "DIB.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileSeriesReserve.h"

namespace {

// Paints a profile series frame over and over into an off-screen image, beside a bare draw of the
// picture the frame keeps. SeriesFixture fills the document, initialises the frame and paints once
// before any timing, so both loops start with the picture built. The second benchmark borrows that
// picture from the frame and stops early if there is none.
constexpr int kSeriesProfiles = 500;
constexpr int kSeriesPoints = 10000;
const CRect kSeriesFrame(0, 0, 1000, 600);

struct SeriesFixture {
  CKXDocument doc;
  std::unique_ptr<CProfileSeriesReserve> frame;
  // One pixel larger each way, 1001 x 601, so that the right and bottom coordinates 1000 and 600
  // still lie inside the image.
  QImage img{kSeriesFrame.Width() + 1, kSeriesFrame.Height() + 1, QImage::Format_RGB32};
  CDC dc;
  SeriesFixture() {
    auto* s = new CKXMatrix16Series();
    for (int k = 0; k < kSeriesProfiles; ++k) {
      auto* m = new CKXMatrix16(kSeriesPoints, 1);
      // Each profile is shifted in phase and raised by k, so the curves differ: at i = 0, k = 0
      // gives 0 and k = 100 gives 941.
      for (int i = 0; i < kSeriesPoints; ++i) m->At(i, 0) = static_cast<LONG>(1000 * std::sin(i / 300.0 + k * 0.01) + k);
      m->SetStep(AXIS_X, 0.001);
      m->SetStep(AXIS_Z, 0.001);
      m->RecomputeZRange();
      s->InsertProfile(k, m);
    }
    doc.AddToBank(nullptr, s, FALSE);
    frame = std::make_unique<CProfileSeriesReserve>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->SetRect(kSeriesFrame);
    frame->InitReserve();
    dc.CreateOnImage(&img);
    Paint();  // builds the picture
  }
  // Releases the context while the image it draws on still exists, since members are destroyed
  // after this body.
  ~SeriesFixture() { dc.DeleteDC(); }
  void Paint() { frame->DoDrawings(&dc, kSeriesFrame.left, kSeriesFrame.top, kSeriesFrame.right, kSeriesFrame.bottom); }
};

SeriesFixture& TheSeries() {
  static SeriesFixture f;
  return f;
}

void BM_SeriesFrameRepaint(benchmark::State& state) {
  SeriesFixture& f = TheSeries();
  for (auto _ : state) {
    f.Paint();
    benchmark::DoNotOptimize(f.frame->m_pSeriesBitmap.get());
  }
  // Looks at the flag after the last repaint; if the picture was not valid, the times would not be
  // those of a repaint from a kept picture.
  if (!f.frame->m_bSeriesBitmapValid) state.SkipWithError("the picture was not kept");
}
BENCHMARK(BM_SeriesFrameRepaint)->Unit(benchmark::kMillisecond);

void BM_PictureBlit(benchmark::State& state) {
  SeriesFixture& f = TheSeries();
  CDIB* picture = f.frame->m_pSeriesBitmap.get();
  if (!picture) {
    state.SkipWithError("no picture");
    return;
  }
  // The target has the picture's own width and height, so no scaling is asked for.
  for (auto _ : state)
    picture->DrawInRect(&f.dc, 0, 0, picture->Width(), picture->Height(), 1, nullptr, FALSE, 253);
}
BENCHMARK(BM_PictureBlit)->Unit(benchmark::kMillisecond);

}  // namespace
