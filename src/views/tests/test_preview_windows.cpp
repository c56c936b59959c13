// The small windows and previews of operator dialogs in a host window: bitmap, colour and palette
// windows; the rotation frame and the filter's cut-off over a surface; bearing-ratio curves with their
// threshold lines and two profiles on one scale.
#include <cmath>

#include "AbbottView.h"
#include "Axis.h"
#include "BearingCurve.h"
#include "DibView.h"
#include "SurfaceViewPreviews.h"
#include "Utilities.h"
#include "ViewTestHost.h"

using namespace view_test;

namespace {

class PreviewWindows : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(host.Make(420, 320)); }
  CDocumentPalettes palettes;
  CTestHost host;
};

COLORREF Inverted(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

COLORREF TableColour(const CDIB& d, int n) {
  RGBQUAD* t = d.GetColorTable();
  const COLORREF c = RGB(t[n].rgbRed, t[n].rgbGreen, t[n].rgbBlue);
  delete[] t;
  return c;
}

// A surface of nx by ny samples 1 µm apart in X and Y.
std::unique_ptr<CKXMatrix16> SquareStepSurface(int nx, int ny) {
  auto s = MakeSurface(nx, ny);
  s->m_dXStep = s->m_dYStep = 1;
  s->m_strXStepUnit = s->m_strYStepUnit = u"\u00B5m";
  return s;
}

std::unique_ptr<CKXMatrix16> RampProfile(int n, LONG top) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int i = 0; i < n; ++i) p->At(i, 0) = static_cast<LONG>(static_cast<long long>(top) * i / (n - 1));
  p->RecomputeZRange();
  return p;
}

}  // namespace

// ---- bitmap, colour and palette windows -----------------------------------------------------------

TEST_F(PreviewWindows, PaletteViewRunsAlongItsLongerSide) {
  CKXPalette* palette = palettes.m_list[0];
  COLORREF ramp[250];
  ASSERT_TRUE(palette->GetColours(250, ramp, 250, 0));
  struct Case {
    int w, h;
    int bw, bh;
  };
  for (Case c : {Case{100, 20, 250, 1}, Case{20, 100, 1, 250}}) {
    CPaletteView v;
    ASSERT_TRUE(v.Create(palette, 10, 10, 10 + c.w, 10 + c.h, &host, 1100));
    EXPECT_FALSE(v.IsWindowEnabled());
    ASSERT_TRUE(v.GetDIB());
    const CDIB& d = *v.GetDIB();
    ASSERT_EQ(d.Width(), c.bw);
    ASSERT_EQ(d.Height(), c.bh);
    // pixel i (bitmap row i, in the bitmap's row order, when upright) holds colour index i
    for (int i : {0, 1, 124, 249}) {
      EXPECT_EQ(*d.GetPixelAddress(c.bw > 1 ? i : 0, c.bw > 1 ? 0 : i), i);
      EXPECT_EQ(TableColour(d, i), ramp[i]) << i;
    }
    const QImage img = Grab(&v, c.w > c.h ? "palette_across" : "palette_upright");
    EXPECT_EQ(PixelOf(img, 0, 0), RGB(0, 0, 0));  // the frame
    if (c.w > c.h) {
      EXPECT_EQ(PixelOf(img, 1, 10), ramp[2]);
      EXPECT_EQ(PixelOf(img, 98, 10), ramp[245]);
    } else {
      // bottom-up rows, 2.5 to a pixel: colour 0 at the bottom of the window
      EXPECT_EQ(PixelOf(img, 10, 98), ramp[4]);
      EXPECT_EQ(PixelOf(img, 10, 1), ramp[247]);
    }
  }
  // A new palette is applied to the same bitmap.
  CPaletteView v;
  ASSERT_TRUE(v.Create(palette, 10, 10, 110, 30, &host, 1100));
  CDIB* before = v.GetDIB();
  v.SetPalette(palettes.m_list[1]);
  COLORREF other[250];
  ASSERT_TRUE(palettes.m_list[1]->GetColours(250, other, 250, 0));
  EXPECT_EQ(v.GetDIB(), before);
  EXPECT_EQ(TableColour(*v.GetDIB(), 200), other[200]);
}

TEST_F(PreviewWindows, ColourViewRepaintsAfterSetColourWithTheSameBitmap) {
  CColorView v;
  ASSERT_TRUE(v.Create(2, 10, 10, 50, 40, &host, 1101));
  QImage img = Grab(&v, "colour");
  EXPECT_EQ(PixelOf(img, 20, 15), GetStandardColor(2) & 0xFFFFFF);
  EXPECT_EQ(PixelOf(img, 0, 15), RGB(0, 0, 0));
  CDIB* bitmap = v.GetDIB();
  v.SetColour(11);
  EXPECT_EQ(v.GetDIB(), bitmap);
  EXPECT_EQ(v.GetColour(), 11);
  img = Grab(&v);
  EXPECT_EQ(PixelOf(img, 20, 15), GetStandardColor(11) & 0xFFFFFF);
}

TEST_F(PreviewWindows, BitmapViewDrawsABitmapAtItsSize) {
  // A 40 x 30 bitmap of four quadrants in a 40 x 30 window: each pixel where the bitmap has it.
  CDIB d;
  ASSERT_TRUE(d.Create(40, 30, 8));
  const COLORREF colours[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};
  for (int k = 0; k < 4; ++k) {
    RGBQUAD q{GetBValue(colours[k]), GetGValue(colours[k]), GetRValue(colours[k]), 0};
    d.SetColorTable(k, 1, &q);
  }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) *d.GetPixelAddress(x, y) = static_cast<BYTE>((x >= 20) + 2 * (y >= 15));
  CDibView v;
  ASSERT_TRUE(v.Create(&d, 10, 10, 50, 40, &host, 1102));
  EXPECT_EQ(v.GetDIB(), &d);
  const QImage img = Grab(&v, "bitmap");
  for (int y = 1; y < 29; ++y)
    for (int x = 1; x < 39; ++x) ASSERT_EQ(PixelOf(img, x, y), colours[(x >= 20) + 2 * (29 - y >= 15)]) << x << " " << y;
  for (int x = 0; x < 40; ++x) EXPECT_EQ(PixelOf(img, x, 29), RGB(0, 0, 0));
  // Resized, the bitmap is stretched into the new client area.
  v.MoveWindow(10, 10, 80, 60);
  EXPECT_EQ(v.m_rcClient, CRect(0, 0, 80, 60));
  const QImage wide = Grab(&v);
  EXPECT_EQ(PixelOf(wide, 70, 5), colours[3]);
  EXPECT_EQ(PixelOf(wide, 79, 5), RGB(0, 0, 0));
}

// ---- rotation and filter previews -----------------------------------------------------------------

TEST_F(PreviewWindows, RotationFrameCornersFollowTheAngleFromTheFramesOrigin) {
  auto s = SquareStepSurface(50, 50);
  CSurfaceViewRotation v;
  ASSERT_TRUE(v.Create(s.get(), 10, 10, 210, 210, 1, 1, 0.0, 0.0, &host, 1103));
  v.ComputeReferenceRect(10);
  v.SetNormalization(0);
  ASSERT_EQ(v.m_rcView, CRect(10, 10, 190, 190));
  v.SetResultSize(s.get());
  // Angle 0: the frame is the image less its last two pixels, from the view's origin.
  ASSERT_TRUE(v.ComputeRotatedFrame(s.get(), 0.0));
  const POINT square[4] = {{10, 10}, {10, 188}, {188, 188}, {188, 10}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v.m_ptCorners[k].x, square[k].x) << k;
    EXPECT_EQ(v.m_ptCorners[k].y, square[k].y) << k;
  }
  // The fractions count from the frame's origin: a margin of 10 still gives 0 and 1 exactly.
  double f[8];
  v.GetCornerFractions(f);
  const double unit[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(f[k], unit[k]) << k;
  // 30 degrees: the result's square of 49 x 49 samples turned by 30 degrees about the centre,
  // (-E, -t), (-E, t), (E, t), (E, -t) for corners 1 to 4, scaled by 178 / 49 pixels per sample.
  ASSERT_TRUE(v.ComputeRotatedFrame(s.get(), 30.0));
  const double a = 30 * M_PI / 180, m = 178.0 / 49, half = 24.5;
  const double sx[4] = {-1, -1, 1, 1}, sy[4] = {-1, 1, 1, -1};
  for (int k = 0; k < 4; ++k) {
    const double x = half + sx[k] * half * std::cos(a) - sy[k] * half * std::sin(a);
    const double y = half + sx[k] * half * std::sin(a) + sy[k] * half * std::cos(a);
    EXPECT_EQ(v.m_ptCorners[k].x, 10 + RoundToLong(m * x)) << k;
    EXPECT_EQ(v.m_ptCorners[k].y, 10 + RoundToLong(m * y)) << k;
  }
  v.GetCornerFractions(f);
  EXPECT_NEAR(f[0], (v.m_ptCorners[0].x - 10) / 180.0, 1e-12);
  EXPECT_NEAR(f[7], (v.m_ptCorners[3].y - 10) / 180.0, 1e-12);
  // A surface of one row has no frame.
  auto row = SquareStepSurface(50, 1);
  EXPECT_FALSE(v.ComputeRotatedFrame(row.get(), 30.0));
}

TEST_F(PreviewWindows, RotationFrameInvertsOnlyOutsideTheFrame) {
  auto s = SquareStepSurface(50, 50);
  CSurfaceView plain;
  CSurfaceViewRotation v;
  ASSERT_TRUE(plain.Create(s.get(), 0, 0, 200, 200, 1, 1, 0.0, 0.0, &host, 1104));
  ASSERT_TRUE(v.Create(s.get(), 205, 0, 405, 200, 1, 1, 0.0, 0.0, &host, 1105));
  v.SetResultSize(s.get());
  v.SetAngle(30.0);
  const QImage before = Grab(&v);
  v.ShowFrame(TRUE);
  const QImage framed = Grab(&v, "rotation_frame");
  const QImage reference = Grab(&plain);
  EXPECT_EQ(PixelOf(before, 8, 8), PixelOf(reference, 8, 8));  // no frame shown: as the plain view
  EXPECT_EQ(PixelOf(framed, 100, 100), PixelOf(reference, 100, 100));
  EXPECT_EQ(PixelOf(framed, 8, 8), Inverted(PixelOf(reference, 8, 8)));
  EXPECT_EQ(PixelOf(framed, 190, 190), Inverted(PixelOf(reference, 190, 190)));
}

TEST_F(PreviewWindows, FilterCutOffRectangleAtTheCentre) {
  // 101 x 51 samples 1 µm apart in a 200 x 100 view: the image is 198 pixels over 0.1 mm, so a
  // cut-off of 0.025 mm is round(49.5) = 50 pixels wide, and 50 high over 0.05 mm in 100 pixels.
  auto s = SquareStepSurface(101, 51);
  CSurfaceViewWithFilter v;
  ASSERT_TRUE(v.Create(s.get(), 10, 10, 210, 110, 1, 1, 0.0, 0.0, &host, 1106));
  v.SetNormalization(0);
  ASSERT_EQ(v.m_rcView, CRect(1, 0, 199, 100));
  v.SetCutOff(0.025);
  EXPECT_EQ(v.CutOffRect(), CRect(75, 25, 125, 75));
  const QImage img = Grab(&v, "filter_cut_off");
  EXPECT_EQ(PixelOf(img, 75, 50), RGB(0, 0, 0));        // black frame
  EXPECT_EQ(PixelOf(img, 74, 50), RGB(255, 255, 255));  // white frame outside it
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> none = {
      {"cut-off hidden", [&] { v.ShowCutOff(FALSE); }},
      {"suppressed", [&] { v.ShowCutOff(TRUE), v.m_bSuppressCutOff = TRUE; }},
  };
  for (const Case& c : none) {
    c.act();
    EXPECT_TRUE(v.CutOffRect().IsRectEmpty()) << c.name;
  }
  v.m_bSuppressCutOff = FALSE;
  // A surface of one column has no X length to scale by: nothing drawn, no division by zero.
  auto column = SquareStepSurface(1, 51);
  v.SetStudiable(column.get(), TRUE);
  EXPECT_TRUE(v.CutOffRect().IsRectEmpty());
  // In message mode nothing at all is painted.
  v.SetStudiable(s.get(), TRUE);
  v.ShowMessage();
  CDC mem;
  CBitmap bmp;
  CClientDC screen(&v);
  ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&screen, 200, 100));
  CBitmap* old = mem.SelectObject(&bmp);
  mem.FillSolidRect(0, 0, 200, 100, RGB(1, 2, 3));
  v.Draw(&mem);
  EXPECT_EQ(mem.GetPixel(100, 50), RGB(1, 2, 3));
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(1, 2, 3));
  mem.SelectObject(old);
}

// ---- bearing-ratio and double-profile views -------------------------------------------------------

TEST_F(PreviewWindows, AbbottLinesByHeightAndByRatio) {
  // A straight ramp has a straight bearing curve: the ratio at a depth fraction is that fraction.
  auto profile = RampProfile(1001, 1000);
  CKXMatrix16 density(101, 1), curve(101, 1);
  ASSERT_TRUE(ComputeAbbottCurve(&density, profile.get(), &curve));
  CAbbottView v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 310, 210, 1, 0.0, &host, 1107));
  v.SetFirstCurve(&curve);
  EXPECT_TRUE(v.m_bBlank);
  QImage img = Grab(&v, "abbott_blank");
  EXPECT_EQ(PixelOf(img, 150, 100), GetStandardColor(4) & 0xFFFFFF);
  struct Case {
    const char* name;
    std::function<void()> act;
    int line;
    double height, ratio;
  };
  const std::vector<Case> cases = {
      {"by height", [&] { v.SetLineByHeight(1, 0.3); }, 1, 0.3, 0.3},
      {"by height beyond the bottom", [&] { v.SetLineByHeight(1, 1.2); }, 1, 1.0, 1.0},
      {"by height above the top", [&] { v.SetLineByHeight(2, -0.5); }, 2, 0.0, 0.0},
      {"by ratio", [&] { v.SetLineByRatio(0.6, 2); }, 2, 0.6, 0.6},
      {"by ratio beyond 100 %", [&] { v.SetLineByRatio(1.5, 2); }, 2, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_NEAR(v.m_dHeight[c.line - 1], c.height, 0.011) << c.name;
    EXPECT_NEAR(v.m_dRatio[c.line - 1], c.ratio, 0.011) << c.name;
  }
  v.SetLineByHeight(1, 0.3);
  v.SetLineByRatio(0.7, 2);
  v.SetStudiable(profile.get(), TRUE, TRUE);
  // The plot is the frame (one pixel wider and higher) less 3 and 2 pixels, moved left: 2..297 x 2..199.
  EXPECT_EQ(CAbbottView::PlotRect(CRect(0, 0, 300, 200)), CRect(2, 2, 297, 199));
  const int y1 = 2 + static_cast<int>(197 * v.m_dHeight[0]);
  const int x1 = 2 + static_cast<int>(295 * v.m_dRatio[0]);
  struct Colours {
    int background;
    COLORREF line;
  };
  for (Colours c : {Colours{4, RGB(0, 0, 0)}, Colours{0, RGB(255, 255, 255)}}) {
    v.SetBackgroundColour(c.background);
    img = Grab(&v, c.background == 4 ? "abbott" : "abbott_black_background");
    EXPECT_EQ(PixelOf(img, 10, y1), c.line) << c.background;       // solid part, left of the curve
    EXPECT_EQ(PixelOf(img, x1, 190), c.line) << c.background;      // the drop to the bottom
  }
  // A second curve (of a profile with most of its material high up) is drawn under the first in its
  // own colour, and only while it is shown.
  auto other = RampProfile(1001, 1000);
  for (int i = 0; i < 1001; ++i) other->At(i, 0) = static_cast<LONG>(std::sqrt(i * 1000.0));
  other->RecomputeZRange();
  CKXMatrix16 density2(101, 1), curve2(101, 1);
  ASSERT_TRUE(ComputeAbbottCurve(&density2, other.get(), &curve2));
  v.SetSecondCurve(&curve2);
  v.SetSecondCurveColour(24);
  v.SetBackgroundColour(4);
  auto count = [](const QImage& im, COLORREF c) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) n += PixelOf(im, x, y) == c;
    return n;
  };
  const COLORREF second = GetStandardColor(24) & 0xFFFFFF;
  EXPECT_GT(count(Grab(&v, "abbott_two_curves"), second), 100);
  v.ShowSecondCurve(FALSE);
  EXPECT_EQ(count(Grab(&v), second), 0);
}

TEST_F(PreviewWindows, TwoProfilesShareOneScaleInTheFirstProfilesUnit) {
  // The first profile rises to 50 µm, the second to 0.1 mm: one axis from 0 to 100 µm.
  auto first = RampProfile(200, 50);
  first->m_strZLengthUnit = u"\u00B5m";
  first->m_strZStepUnit = u"\u00B5m";
  first->m_dZStep = 1;
  first->m_dZRatio = 1;
  auto second = RampProfile(200, 100);
  for (int i = 0; i < 200; ++i) second->At(i, 0) = 100 - second->At(i, 0);
  second->RecomputeZRange();
  second->m_strZLengthUnit = u"mm";
  second->m_strZStepUnit = u"mm";
  second->m_dZStep = 0.001;
  second->m_dZRatio = 1;
  CDoubleProfileView v;
  ASSERT_TRUE(v.Create(first.get(), 10, 10, 310, 210, 1, 0.0, &host, 1108));
  v.SetSecondProfile(second.get());
  v.m_nSecondColour = 2;
  const QImage img = Grab(&v, "double_profile");
  EXPECT_EQ(v.m_pZAxis->m_strUnit, CString(u"\u00B5m"));
  EXPECT_DOUBLE_EQ(v.m_pZAxis->m_dMin, 0.0);
  EXPECT_DOUBLE_EQ(v.m_pZAxis->m_dMax, 100.0);
  // Only the first profile again: its own range, not the one both shared.
  v.SetSecondProfile(nullptr);
  Grab(&v);
  EXPECT_DOUBLE_EQ(v.m_pZAxis->m_dMax, 50.0);
}
