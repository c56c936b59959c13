// The texture frames drawn at 96 dpi (pictures beside the test binary): the rosace's labels at their
// anchors, the isotropy strip split at its threshold, the density's area filled under its curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Axis.h"
#include "DSPReserve.h"
#include "DIB.h"
#include "IsotropyReserve.h"
#include "RosaceReserve.h"
#include "SnakeDrawing.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {

const CRect kTextureFrame(10, 10, 450, 410);

COLORREF Colour(int i) { return GetStandardColor(i) & 0xFFFFFF; }

// The box of the pixels of the colour within the window; empty when there is none.
CRect PixelsOf(const Picture& p, COLORREF c, const CRect& window) {
  CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (int y = std::max(0, static_cast<int>(window.top)); y < std::min(p.img.height(), static_cast<int>(window.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(window.left)); x < std::min(p.img.width(), static_cast<int>(window.right)); ++x)
      if (p.At(x, y) == c) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box.left == INT_MAX ? CRect() : box;
}

}  // namespace

class TexturePicturesTest : public FrequencyTest {
 protected:
  void SetUp() override {
    FrequencyTest::SetUp();
    RegisterSnakeDrawing();
  }
};

TEST_F(TexturePicturesTest, RosaceViewsAndLabelAnchors) {
  AddSurface(256, 256, [](int i, int j) {
    return 1000 * std::cos(2 * kPi * (13 * i + 8 * j) / 256.0) + 400 * std::cos(2 * kPi * 20 * j / 256.0);
  });
  auto f = NewFrame<CRosaceReserve>(LastPosition(), kTextureFrame);
  TMainWindowPresent main;
  f->m_nTextColor = 12;  // a colour of its own for the labels
  struct Case {
    BOOL cartesian, lines;
    const char* name;
  } cases[] = {{FALSE, TRUE, "rosace_polar_lines.png"}, {FALSE, FALSE, "rosace_polar.png"},
               {TRUE, TRUE, "rosace_cartesian_lines.png"}, {TRUE, FALSE, "rosace_cartesian.png"}};
  for (const Case& c : cases) {
    f->m_bCartesianView = c.cartesian;
    f->m_bLines = c.lines;
    Picture p(460, 460);
    f->DoDrawings(&p.dc, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom);
    p.Save(c.name);
    if (c.cartesian) continue;
    CRect graph;
    f->GetLayoutRect(&graph, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom,
                     CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH, TRUE);
    // Each label stands against its anchor: left of it from 0 to 80 degrees, centred at 90, right
    // of it from 100 on, its bottom on the anchor's row.
    for (int deg = 0; deg <= 180; deg += 10) {
      SCOPED_TRACE(deg);
      const CPoint a = CRosaceReserve::PolarLabelAnchor(graph, deg);
      const CRect window(deg < 90 ? a.x : a.x - 30, a.y - 14, deg > 90 ? a.x : a.x + 30, a.y);
      const CRect text = PixelsOf(p, Colour(12), window);
      ASSERT_FALSE(text.IsRectEmpty());
      if (deg < 90) EXPECT_LE(text.left - a.x, 1);
      if (deg > 90) EXPECT_LE(a.x - text.right, 1);
      if (deg == 90) EXPECT_LE(std::abs((text.left + text.right) / 2 - a.x), 2);
      EXPECT_LE(a.y - text.bottom, 3);
      // Nothing of the label beyond its anchor.
      const CRect beyond = deg < 90 ? CRect(a.x - 6, a.y - 14, a.x, a.y + 4) : deg > 90 ? CRect(a.x + 1, a.y - 14, a.x + 6, a.y + 4) : CRect(a.x - 20, a.y + 1, a.x + 20, a.y + 6);
      EXPECT_TRUE(PixelsOf(p, Colour(12), beyond).IsRectEmpty());
    }
  }
}

TEST_F(TexturePicturesTest, IsotropyStripSplitsAtTheThreshold) {
  AddSurface(128, 128, [](int i, int j) { return 900 * std::cos(2 * kPi * (i + 2 * j) / 32.0); });
  auto f = NewFrame<CIsotropyReserve>(LastPosition(), kTextureFrame);
  for (double t : {0.2, 0.55}) {
    SCOPED_TRACE(t);
    f->m_nHighThreshold = t;
    f->BuildCentralLobe();
    f->UpdateSliceColourTable();
    Picture p(460, 460);
    f->DoDrawings(&p.dc, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom);
    p.Save(t == 0.2 ? "isotropy_threshold_02.png" : "isotropy_threshold_055.png");
    CRect full;
    f->GetLayoutRect(&full, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom,
                     CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH, TRUE);
    const int x = full.right - CIsotropyReserve::kStripTextWidth - 10;
    const int k = static_cast<int>(std::lround(t / f->ThresholdRange() * 249));
    ASSERT_EQ(k, f->SliceSplit());
    // Strip row i (from the bottom) in the middle of the rows it covers on the page.
    auto rowY = [&](int i) { return full.bottom - 1 - static_cast<int>((i + 0.5) * full.Height() / 250.0); };
    EXPECT_EQ(Colour(f->m_nLowSliceColor), p.At(x, rowY(k - 1)));
    EXPECT_EQ(Colour(f->m_nHighSliceColor), p.At(x, rowY(k)));
    EXPECT_EQ(Colour(f->m_nLowSliceColor), p.At(x, rowY(2)));
    EXPECT_EQ(Colour(f->m_nHighSliceColor), p.At(x, rowY(247)));
    // The marker's tip touches the strip at the threshold's height.
    EXPECT_EQ(Colour(f->m_nTextColor), p.At(x + 10 + 2, f->MarkerY(full)));
    // The lobe's outline in its colour over the image.
    EXPECT_FALSE(PixelsOf(p, Colour(f->m_nCentralLobeColor), full).IsRectEmpty());
  }
}

TEST_F(TexturePicturesTest, DensityFilledUnderItsCurveAtTwoZooms) {
  AddProfile(2001, [](int i) { return 900 * std::sin(2 * kPi * i / 40.0) + 500 * std::sin(2 * kPi * i / 23.0); });
  auto f = NewFrame<CDSPReserve>(LastPosition(), kTextureFrame);
  TMainWindowPresent main;
  for (int zoom : {0, 2}) {
    SCOPED_TRACE(zoom);
    f->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
    f->OnCommand(KX_FIRST_AUTO_COMMAND + zoom);
    ASSERT_EQ(zoom, f->m_Zoom);
    ASSERT_TRUE(f->m_pZoomedSpectrum);
    Picture p(460, 460);
    f->DoDrawings(&p.dc, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom);
    p.Save(zoom == 0 ? "density_zoom0.png" : "density_zoom2.png");
    CRect inner;
    f->GetLayoutRect(&inner, kTextureFrame.left, kTextureFrame.top, kTextureFrame.right, kTextureFrame.bottom,
                     CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH, TRUE);
    inner.DeflateRect(1, 1);
    // The region between the curve and the bottom edge, built here from the curve's samples as the
    // frame maps them: each column is filled below its lowest curve point and clear above its highest.
    double scale = 0, offset = 0;
    f->m_pZDisplay->ComputeSampleMapping(f->m_pZoomedSpectrum.get(), inner.bottom, inner.top, scale, offset);
    const CKXMatrix16& s = *f->m_pZoomedSpectrum;
    const double W = inner.Width() + 1;
    const double px = W / (s.GetNx() - 1);
    int checked = 0;
    for (int i = 1; i + 1 < s.GetNx(); ++i) {
      const int x = inner.left + static_cast<int>(std::lround(i * px));
      if (x + 1 >= inner.right) continue;
      const auto y = [&](int k) { return std::clamp<LONG>(std::lround(s.At(k, 0) * scale + offset), inner.top, inner.bottom); };
      const int span = std::max(1, static_cast<int>(std::ceil(1.0 / px)));
      LONG low = y(i), high = y(i);
      for (int k = std::max(0, i - span); k <= std::min(s.GetNx() - 1, i + span); ++k) low = std::max(low, y(k)), high = std::min(high, y(k));
      if (low + 2 < inner.bottom - 1) {
        EXPECT_EQ(Colour(f->m_FillingColor), p.At(x, (low + 2 + inner.bottom - 1) / 2)) << x;
        ++checked;
      }
      if (high - 2 > inner.top + 1 && f->m_GraphBkColor != kNoColourEntry) {
        EXPECT_NE(Colour(f->m_FillingColor), p.At(x, (inner.top + 1 + high - 2) / 2)) << x;
      }
    }
    if (zoom == 2) {
      EXPECT_GT(checked, 3);
    }
    // Peak labels stand on two levels in the top margin.
    ASSERT_GE(f->m_nPeakCount, 2);
  }
}
