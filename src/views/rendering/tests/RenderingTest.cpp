#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <memory>

#include "CurveDescriptor.h"
#include "CurveDraw.h"
#include "DIB.h"
#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "GrainImages.h"
#include "KXPalette.h"
#include "GdiTestSupport.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "StudiableImages.h"
#include "ScratchFolder.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// The display settings the images read come from a private, empty store, never the user's.
const bool g_registry = [] {
  static const QScratchFolder dir("q_rendering_registry");  // removed at exit
  setenv("QUORLANDS_REGISTRY", dir.Path().c_str(), 1);
  return true;
}();

std::unique_ptr<CKXMatrix16> Ramp(int nx, int ny, LONG lo, LONG hi) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = nx > 1 ? lo + static_cast<LONG>((hi - lo) * static_cast<long long>(i) / (nx - 1)) : lo;
  m->SetZRange(lo, hi);
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  return m;
}

BYTE Top(const CDIB& d, int x, int y) { return *d.GetPixelAddress(x, d.Height() - 1 - y); }

TEST(SurfaceImage, EndsClampAndFlatSurfaces) {
  auto m = Ramp(11, 3, 0, 1000);
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  std::unique_ptr<CDIB> d(MakeSurfaceImage(&p, 1, 1, nullptr, 0, 0, m.get()));
  ASSERT_TRUE(d);
  EXPECT_EQ(Top(*d, 0, 0), 0);
  EXPECT_EQ(Top(*d, 10, 2), 249);
  // a range narrower than the data clamps at both ends
  p.m_nRangeMode = 1;
  p.m_nDisplayType = 2;
  p.m_dUserMin = 200;
  p.m_dUserMax = 800;
  d.reset(MakeSurfaceImage(&p, 1, 1, nullptr, 0, 0, m.get()));
  EXPECT_EQ(Top(*d, 1, 0), 0);
  EXPECT_EQ(Top(*d, 9, 0), 249);
  auto flat = Ramp(4, 4, 5, 5);
  CZAxisDisplayPrefs q;
  InitZAxisDisplayPrefs(flat.get(), q);
  d.reset(MakeSurfaceImage(&q, 1, 1, nullptr, 0, 0, flat.get()));
  ASSERT_TRUE(d);
  std::unique_ptr<RGBQUAD[]> t(d->GetColorTable());
  EXPECT_EQ(t[0].rgbRed, 255);
  EXPECT_EQ(Top(*d, 3, 3), 0);
  auto profile = Ramp(10, 1, 0, 10);
  EXPECT_EQ(MakeSurfaceImage(&p, 1, 1, nullptr, 0, 0, profile.get()), nullptr);
}

TEST(SurfaceImage, ZoomWindowAndTwoHalves) {
  auto m = Ramp(101, 101, 0, 100);
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  double zoom[4];
  std::unique_ptr<CDIB> d(MakeSurfaceImage(&p, 2, 2, zoom, 0.5, 0.5, m.get()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 51);
  EXPECT_EQ(d->Height(), 51);
  EXPECT_NEAR(zoom[0], (50 - 50.4999995) / 50.4999995, 1e-9);
  CMask marks(101, 101);
  marks.Fill(MASK_MEASURED);
  marks.Cell(100, 100) = 22;
  d.reset(MakeSurfaceImageWithMask(&p, 1, 1, nullptr, 0, 0, m.get(), &marks, 22));
  EXPECT_EQ(Top(*d, 100, 100), 124 + 125);
  EXPECT_EQ(Top(*d, 100, 99), 124);
}

TEST(Relief, TiltedPlaneAndUniformLight) {
  auto m = Ramp(8, 5, 0, 700);
  std::unique_ptr<CDIB> d(MakeShadedSurfaceImage(m.get(), FALSE, nullptr, FALSE));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 7);
  EXPECT_EQ(d->Height(), 4);
  // constant slope light plus a ramp of relative height
  EXPECT_LT(Top(*d, 0, 0), Top(*d, 6, 0));
  EXPECT_EQ(Top(*d, 3, 0), Top(*d, 3, 3));
  CMask marks(8, 5);
  marks.Fill(MASK_NOT_MEASURED);
  d.reset(MakeShadedSurfaceImage(m.get(), TRUE, &marks, TRUE));
  ASSERT_TRUE(d);
  for (int x = 0; x < 8; ++x) EXPECT_GE(Top(*d, x, 2), 125);
  // a tilted plane lights every point alike: no division by a zero spread of intensities
  d.reset(MakeLitSurfaceImage(m.get(), FALSE, FALSE, nullptr, 45, 30, 9, 1));
  ASSERT_TRUE(d);
  EXPECT_EQ(Top(*d, 2, 2), 0);
}

TEST(Overlays, OnePixelBitmapsAndProfileColumns) {
  CMask mask(5, 5);
  mask.Fill(MASK_MEASURED);
  std::unique_ptr<CDIB> d(MakeMaskOverlayImage(&mask, 1, 1, 1, 1, 0, 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->GetPixelAddress(0, 0), 249);
  CDIB one;
  ASSERT_TRUE(one.Create(1, 3, 8));
  one.Fill(253);
  CMask pm(4, 1);
  pm.Fill(MASK_NOT_MEASURED);
  d.reset(CloneDIB(&pm, &one, 32));
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->GetPixelAddress(0, 1), 249);
  CDIB src;
  ASSERT_TRUE(src.Create(10, 10, 8));
  *src.GetPixelAddress(7, 2) = 9;
  d.reset(CropDIB(&src, 2, 2, 0.5, 0));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 6);  // columns 4 to 9
  EXPECT_EQ(*d->GetPixelAddress(3, 2), 9);
}

TEST(Discs, TwoColumnDiscFillsWithoutDividingByZero) {
  CDiscMatrix disc(2, 36);
  disc.m_strXLengthUnit = disc.m_strXStepUnit = u"mm";
  disc.m_strYLengthUnit = disc.m_strYStepUnit = u"rad";
  disc.m_dXStep = 1;
  disc.m_dYStep = 6.283185307179586 / 36;
  disc.m_dZStep = disc.m_dZRatio = 1;
  disc.m_strZLengthUnit = u"µm";
  for (int j = 0; j < 36; ++j) disc.At(0, j) = 0, disc.At(1, j) = 10;
  disc.SetZRange(0, 10);
  ASSERT_EQ(disc.GetStudiableType(), STUDIABLE_DISC);
  std::unique_ptr<CDIB> d(MakeDiscImage(&disc, 20, 20, TRUE, 0, 6, nullptr));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 22);
  EXPECT_EQ(*d->GetPixelAddress(0, 21), 253);  // corner: background
  d.reset(MakeDiscImage(&disc, 20, 20, FALSE, 0, 6, nullptr));
  ASSERT_TRUE(d);
}

TEST(Discs, DegreesAndRadiansDrawTheSameDisc) {
  // A half turn of 18 radial lines, heights growing with the angle: in degrees it must not be read
  // as 170 radians.
  auto make = [](const char16_t* unit, double step) {
    auto disc = std::make_unique<CDiscMatrix>(20, 18);
    disc->m_strXLengthUnit = disc->m_strXStepUnit = u"mm";
    disc->m_strYLengthUnit = disc->m_strYStepUnit = unit;
    disc->m_dXStep = 1;
    disc->m_dYStep = step;
    disc->m_dZStep = disc->m_dZRatio = 1;
    disc->m_strZLengthUnit = u"µm";
    for (int j = 0; j < 18; ++j)
      for (int i = 0; i < 20; ++i) disc->At(i, j) = j * 10;
    disc->SetZRange(0, 170);
    return disc;
  };
  // The radian step as the degrees' conversion computes it, so that the seam at the last line falls
  // on the same side in both.
  const auto degrees = make(u"\u00B0", 10.0), radians = make(u"rad", 10.0 * (3.14159265358979323846 / 180.0));
  for (BOOL filled : {TRUE, FALSE}) {
    std::unique_ptr<CDIB> a(MakeDiscImage(degrees.get(), 60, 60, filled, 0, 6, nullptr));
    std::unique_ptr<CDIB> b(MakeDiscImage(radians.get(), 60, 60, filled, 0, 6, nullptr));
    ASSERT_TRUE(a && b);
    int differ = 0, inDisc = 0;
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x) {
        // Inside the half turn, away from its two edges (where the last bit of an angle decides).
        const double angle = std::atan2(y - a->Height() / 2, x - a->Width() / 2) * 180 / 3.141592653589793;
        if (angle < 5 || angle > 165) continue;
        differ += *a->GetPixelAddress(x, y) != *b->GetPixelAddress(x, y);
        inDisc += *a->GetPixelAddress(x, y) < 250;
      }
    EXPECT_EQ(differ, 0) << filled;
    if (filled) EXPECT_GT(inDisc, 500);
  }
}

TEST(Thumbnails, SeriesShowsItsFirstFourMembers) {
  CKXMatrix16Series s;
  for (int k = 0; k < 6; ++k) s.InsertProfile(k, Ramp(8, 8, 0, 10 * (k + 1)).release());
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(&s, p);
  std::unique_ptr<CDIB> d(MakeSurfaceSeriesThumbnail(&s, &p, CRect(0, 0, 40, 40)));
  ASSERT_TRUE(d);
  // tiles of 18 x 18 at offsets 1 (margins 2 / 2) with a frame of 255 around each
  EXPECT_EQ(Top(*d, 0, 0), 255);
  EXPECT_EQ(Top(*d, 20, 20), 255);
  EXPECT_LT(Top(*d, 30, 30), 250);
}

TEST(Curves, SymbolsEndOnePastAndNoClipRemains) {
  auto m = Ramp(5, 1, 0, 100);
  m->m_nWindowFirstColumn = 0;
  m->m_nWindowLastColumn = 4;
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  p.m_nRangeMode = 2;
  RgbCanvas c(60, 40);
  CCurveDescriptor st;
  st.m_bJoined = FALSE;
  st.m_bSymbols = TRUE;
  st.m_nSymbolKind = 1;
  st.m_nSymbolSize = 5;
  st.m_nColor = 0;
  CRect r(0, 0, 40, 30);
  c.dc.IntersectClipRect(0, 0, 50, 35);
  DrawCurve(m.get(), &c.dc, &p, 0, &r, 1.0, 0.0, st);
  // sample 2 at x 21, y 15: an upright cross of d = 2 whose arm runs to x + d + 1, last pixel left out
  EXPECT_EQ(c.At(19, 15), RGB(0, 0, 0));
  EXPECT_EQ(c.At(23, 15), RGB(0, 0, 0));
  EXPECT_EQ(c.At(24, 15), RGB(255, 255, 255));
  EXPECT_EQ(c.At(18, 15), RGB(255, 255, 255));
  EXPECT_EQ(c.At(21, 17), RGB(0, 0, 0));
  CRect box;
  c.dc.GetClipBox(&box);
  EXPECT_EQ(box, CRect(0, 0, 60, 40));  // DrawCurve leaves the context without clipping
}

// A frame rectangle read from a damaged document: edges whose difference leaves an int, or a width
// of billions of pixels. The curve draws within its samples' needs or not at all; nothing throws.
TEST(Curves, HostileRectanglesDrawNothingWrong) {
  auto m = Ramp(200, 1, 0, 100);
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  RgbCanvas c(60, 40);
  CCurveDescriptor st;
  st.m_nColor = 0;
  const CRect rects[] = {CRect(INT_MIN, 0, INT_MAX, 30), CRect(-5, 0, INT_MAX, 30), CRect(INT_MAX, 0, INT_MIN, 30),
                         CRect(0, INT_MIN, 40, INT_MAX), CRect(INT_MIN + 1, 0, INT_MIN + 2, 30)};
  for (const CRect& r : rects) {
    for (BOOL symbols : {FALSE, TRUE}) {
      st.m_bSymbols = symbols;
      EXPECT_NO_THROW(DrawCurve(m.get(), &c.dc, &p, 0, &r, 1.0, 0.0, st)) << r.left << " " << r.right;
    }
  }
}

TEST(Curves, ProfileImageDrawsEntryZeroOnTheBackground) {
  auto m = Ramp(50, 1, 0, 100);
  m->m_nWindowFirstColumn = 0;
  m->m_nWindowLastColumn = 49;
  CZAxisDisplayPrefs p;
  InitZAxisDisplayPrefs(m.get(), p);
  p.m_nRangeMode = 2;
  std::unique_ptr<CDIB> d(MakeProfileImage(m.get(), nullptr, &p, 30, 20, 10, 6));
  ASSERT_TRUE(d);
  int curve = 0, back = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) (Top(*d, x, y) == 0 ? curve : back) += Top(*d, x, y) == 0 || Top(*d, x, y) == 253;
  EXPECT_GT(curve, 20);
  EXPECT_GT(back, 400);
}

TEST(GrainImages, LabelsBecomeEntriesWithRowZeroOnTop) {
  CBinaryMatrix labels(4, 3);
  const LONG v[3][4] = {{0, 1, 2, -1}, {0, 0, 3, 3}, {2, 0, 0, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) labels.At(x, y) = v[y][x];
  // background code 7 is "no colour": index 253, left transparent by the frames
  std::unique_ptr<CDIB> d(BuildGrainImageDIB(&labels, 7, 11, 2, 32));
  ASSERT_TRUE(d);
  const BYTE want[3][4] = {{253, 1, 2, 1}, {253, 253, 1, 1}, {2, 253, 253, 253}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Top(*d, x, y), want[y][x]) << x << "," << y;
  std::unique_ptr<RGBQUAD[]> t(d->GetColorTable());
  EXPECT_EQ(t[253].rgbRed, 255);
  EXPECT_EQ(t[1].rgbBlue, 250);  // colour 11: 104, 162, 250
  EXPECT_EQ(t[2].rgbRed, 255);   // colour 32: red
  EXPECT_EQ(t[2].rgbGreen, 0);
  EXPECT_EQ(t[100].rgbRed, 100);  // the grey ramp elsewhere
  // Another background code uses entry 0; no highlight label means every grain is 1.
  std::unique_ptr<CDIB> plain(BuildGrainImageDIB(&labels, 0, 11, 0, 32));
  EXPECT_EQ(Top(*plain, 0, 0), 0);
  EXPECT_EQ(Top(*plain, 2, 0), 1);
  EXPECT_FALSE(BuildGrainImageDIB(nullptr, 0, 11, 0, 0));
}

TEST(GrainImages, SelectedLabelsAreHighlightedOnEntryZeroBackground) {
  CBinaryMatrix labels(4, 3);
  const LONG v[3][4] = {{0, 1, 2, 4}, {0, 0, 3, 3}, {2, 0, 0, 5}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) labels.At(x, y) = v[y][x];
  // Code 7 is no colour for the grain image only: here the background stays at entry 0, and a 0 in
  // the list selects no background.
  std::unique_ptr<CDIB> d(BuildGrainSelectionImageDIB(&labels, 7, 11, {3, 0, 2}, 32));
  ASSERT_TRUE(d);
  const BYTE want[3][4] = {{0, 1, 2, 1}, {0, 0, 2, 2}, {2, 0, 0, 1}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Top(*d, x, y), want[y][x]) << x << "," << y;
  std::unique_ptr<RGBQUAD[]> t(d->GetColorTable());
  EXPECT_EQ(t[0].rgbRed, 255);  // colour 7 at entry 0
  EXPECT_EQ(t[100].rgbRed, 100);  // the grey ramp untouched
  EXPECT_EQ(t[2].rgbGreen, 0);
  std::unique_ptr<CDIB> none(BuildGrainSelectionImageDIB(&labels, 0, 11, {}, 32));
  EXPECT_EQ(Top(*none, 2, 1), 1);
  EXPECT_FALSE(BuildGrainSelectionImageDIB(nullptr, 0, 11, {1}, 0));
}

TEST(Thumbnails, BinaryImagesAndSeriesOfProfiles) {
  CKXPalette palette;
  CBinaryMatrix labels(2, 2);
  labels.At(1, 0) = 1;
  labels.At(0, 1) = 2;
  std::unique_ptr<CDIB> g(MakeStudiableThumbnail(&labels, &palette, CRect(0, 0, 8, 6)));
  ASSERT_TRUE(g);
  ASSERT_EQ(g->Width(), 8);
  ASSERT_EQ(g->Height(), 6);
  // grains in colour 11 on colour 0, each image pixel stretched over a 4 x 3 block
  const BYTE want[2][2] = {{0, 1}, {1, 0}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Top(*g, x, y), want[y / 3][x / 4]) << x << "," << y;
  std::unique_ptr<RGBQUAD[]> t(g->GetColorTable());
  EXPECT_EQ(t[1].rgbGreen, 162);
  EXPECT_EQ(t[0].rgbGreen, 0);

  CKXMatrix16Series series;
  series.InsertProfile(0, Ramp(30, 1, 0, 100).release());
  series.InsertProfile(1, Ramp(30, 1, 100, 0).release());
  std::unique_ptr<CDIB> p(MakeStudiableThumbnail(&series, &palette, CRect(5, 5, 45, 25)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 40);
  std::unique_ptr<RGBQUAD[]> pt(p->GetColorTable());
  EXPECT_EQ(pt[0].rgbRed, 192);  // curves in colour 4 on white
  EXPECT_EQ(pt[253].rgbRed, 255);
  int curve = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) curve += Top(*p, x, y) == 0;
  EXPECT_GT(curve, 40);
}

}  // namespace
