// The image frame of a 4096 x 4096 surface drawn into 800 x 600 pixels (its image rebuilt, then the
// frame drawn), against the surface image alone; the transposed profile of 1,000,000 points drawn
// into 1600 pixels, against one polyline of 1600 points.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <vector>

#include "ChartDrawing.h"
#include "DC.h"
#include "DIB.h"
#include "GdiObject.h"
#include "ImageReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// Draws into memory images and times a full drawing path beside a simpler piece of work, once for
// a surface and once for a profile. The surface and its document are built on first use and shared
// by ImageFrame and SurfaceImageAlone, so both work on the same samples. A Canvas joins a QImage
// to a device context, which lets the drawing run without a window. Samples, canvases and pens are
// made before the timed loops.
struct Surface {
  CKXDocument doc;
  CKXMatrix16* m = nullptr;
  Surface() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    m = new CKXMatrix16(4096, 4096);
    for (int j = 0; j < 4096; ++j)
      for (int i = 0; i < 4096; ++i) m->At(i, j) = static_cast<LONG>(1000 * std::sin(i / 90.0) * std::cos(j / 70.0));
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    // The samples are written one by one through At, so the range is recomputed once, after the
    // last of them and before the document receives the surface.
    m->RecomputeZRange();
    doc.AddToBank(nullptr, m, FALSE);
  }
};

Surface& TheSurface() {
  static Surface s;
  return s;
}

struct Canvas {
  QImage img;
  CDC dc;
  Canvas(int w, int h) : img(w, h, QImage::Format_RGB32) {
    img.fill(Qt::white);
    dc.CreateOnImage(&img);
  }
  // The context draws on the pixels of img, so it is released here, before either member is
  // destroyed.
  ~Canvas() { dc.DeleteDC(); }
};

void ImageFrame(benchmark::State& state) {
  Surface& s = TheSurface();
  CImageReserve f;
  f.m_pDocument = &s.doc;
  f.m_nBankPosition = 0;
  f.SetRect(CRect(0, 0, 799, 599));
  f.InitReserve();
  Canvas c(800, 600);
  for (auto _ : state) {
    // Without this, later iterations could draw the image kept from the first one and leave its
    // rebuilding out of the time.
    f.InvalidateResults();
    f.Draw(&c.dc, f.GetRect());
  }
}
BENCHMARK(ImageFrame)->Unit(benchmark::kMillisecond);

void SurfaceImageAlone(benchmark::State& state) {
  Surface& s = TheSurface();
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(s.m, prefs);
  for (auto _ : state) {
    // The caller owns the returned image; freeing it is part of each timed iteration.
    std::unique_ptr<CDIB> d(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, s.m));
    benchmark::DoNotOptimize(d.get());
  }
}
BENCHMARK(SurfaceImageAlone)->Unit(benchmark::kMillisecond);

struct Profile {
  CKXMatrix16 m{1000000, 1};
  CZAxisDisplayPrefs prefs;
  Profile() {
    // The i % 97 term adds a sawtooth of 0 to 96 to the sine, so the curve stays rough within a
    // pixel: 1,000,000 points over 1600 pixels is 625 points each.
    for (int i = 0; i < 1000000; ++i) m.At(i, 0) = static_cast<LONG>(5000 * std::sin(i / 3000.0) + i % 97);
    m.SetStep(AXIS_X, 0.0001);
    m.SetStep(AXIS_Z, 0.001);
    m.RecomputeZRange();
    InitZAxisDisplayPrefs(&m, prefs);
  }
};

void TransposedProfile(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the number
  // of iterations; the million samples are made only once.
  static Profile p;
  Canvas c(1700, 400);
  const RECT r{0, 0, 1599, 399};
  for (auto _ : state) DrawProfileCurve(&p.m, &c.dc, 10, &p.prefs, 1, &r);
}
BENCHMARK(TransposedProfile)->Unit(benchmark::kMillisecond);

void PolylineOf1600Points(benchmark::State& state) {
  Canvas c(1700, 400);
  std::vector<POINT> pts(1600);
  for (int i = 0; i < 1600; ++i) pts[i] = POINT{i, 200 + static_cast<LONG>(150 * std::sin(i / 40.0))};
  CPen pen(PS_SOLID, 1, GetStandardColor(10));
  CPen* old = c.dc.SelectObject(&pen);
  for (auto _ : state) c.dc.Polyline(pts.data(), 1600);
  // The old pen goes back in before pen is destroyed at the end of the function, so the context is
  // not left holding a dead pen.
  c.dc.SelectObject(old);
}
BENCHMARK(PolylineOf1600Points)->Unit(benchmark::kMillisecond);

}  // namespace
