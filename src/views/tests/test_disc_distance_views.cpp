// The disc view (round image, angular scale, the dotted line at an angle) and the two-bar distance
// view (distance between its bars, buffered paint equal to the plain one).
#include <cmath>

#include "DiscMatrix.h"
#include "DiscView.h"
#include "DistanceMeasurementProfileView.h"
#include "StudiableImages.h"
#include "Utilities.h"
#include "ViewTestHost.h"
#include "ZAxisDisplayPrefs.h"

using namespace view_test;

namespace disc_views_test {

// 60 lines 6° apart of 41 points; radii from r0 (mm), heights waving with angle and radius.
std::unique_ptr<CDiscMatrix> MakeDisc(double r0) {
  auto d = std::make_unique<CDiscMatrix>(41, 60);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
    d->SetUnitRatio(axis, 1.0);
  }
  d->SetStep(AXIS_X, 0.05);
  d->SetAxisOffset(AXIS_X, r0);
  d->SetStep(AXIS_Z, 1e-6);
  d->SetStepUnit(AXIS_Y, u"°");
  d->SetLengthUnit(AXIS_Y, u"°");
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, r0 < 0 ? 3.0 : 6.0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 41; ++x) d->At(x, y) = std::lround(1000 * std::sin(y * 0.2) + 40 * x);
  d->RecomputeZRange();
  return d;
}

class DiscViews : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(host.Make(640, 300)); }
  CDocumentPalettes palettes;
  CTestHost host;
};

bool IsDark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 60; }

// Dark pixels along the segment from the centre towards the angle, beyond the first 10 pixels.
int DarkAlong(const QImage& img, const CRect& rcImage, double angle, double sign) {
  const double cx = (rcImage.left + rcImage.right) / 2, cy = (rcImage.top + rcImage.bottom) / 2;
  const double rx = rcImage.Width() / 2.0 - 4;
  int n = 0;
  for (int k = 10; k < rx; ++k) {
    const int x = static_cast<int>(cx + sign * std::cos(angle) * k), y = static_cast<int>(cy - sign * std::sin(angle) * k);
    for (int dx = -1; dx <= 1; ++dx)
      if (IsDark(img, x + dx, y)) {
        ++n;
        break;
      }
  }
  return n;
}

TEST_F(DiscViews, DiscImageScaleAndLineAtAnAngle) {
  auto radii = MakeDisc(0.0);
  auto diameters = MakeDisc(-1.0);
  CDiscView a, b;
  ASSERT_TRUE(a.Create(radii.get(), 10, 10, 300, 290, 1, 1, 0.0, 0.0, &host, 1001));
  ASSERT_TRUE(b.Create(diameters.get(), 330, 10, 620, 290, 1, 1, 0.0, 0.0, &host, 1002));
  for (CDiscView* v : {&a, &b}) {
    v->m_bShowAngle = TRUE;
    v->m_dAngle = 30.0 * M_PI / 180.0;
  }
  const QImage ia = Grab(&a, "disc_radii_30"), ib = Grab(&b, "disc_diameters_30");
  ASSERT_FALSE(ia.isNull());
  EXPECT_EQ(a.m_rcImage, CRect(34, 28, 290 - 34, 280 - 28));
  // A radius from the rim to the centre; a whole diameter across the centre.
  const int towards = DarkAlong(ia, a.m_rcImage, a.m_dAngle, 1), away = DarkAlong(ia, a.m_rcImage, a.m_dAngle, -1);
  EXPECT_GT(towards, 40);
  EXPECT_LT(away, towards / 4);
  EXPECT_GT(DarkAlong(ib, b.m_rcImage, b.m_dAngle, -1), 40);
  // The grey margin and the sunken edge.
  EXPECT_EQ(PixelOf(ia, 5, 140), RGB(192, 192, 192));
  EXPECT_EQ(PixelOf(ia, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(ia, 289, 279), RGB(255, 255, 255));

  // The cached image is the disc image of the image rectangle in the view's palette, bit for bit.
  ASSERT_TRUE(a.GetImage());
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(radii.get(), prefs);
  std::unique_ptr<CDIB> ref(MakeDiscImage(radii.get(), a.m_rcImage.Width(), a.m_rcImage.Height(), TRUE, 25, 4, &prefs));
  ASSERT_TRUE(ref);
  ApplyPaletteToDIB(250, a.m_pPalette, ref.get());
  ASSERT_EQ(ref->Width(), a.GetImage()->Width());
  ASSERT_EQ(ref->Height(), a.GetImage()->Height());
  for (int y = 0; y < ref->Height(); ++y)
    for (int x = 0; x < ref->Width(); ++x) ASSERT_EQ(*ref->GetPixelAddress(x, y), *a.GetImage()->GetPixelAddress(x, y)) << x << "," << y;
  ASSERT_EQ(ref->GetColorTableSize(), a.GetImage()->GetColorTableSize());
  for (int i = 0; i < ref->GetColorTableSize(); ++i) {
    const RGBQUAD c = ref->GetColorTable()[i], d = a.GetImage()->GetColorTable()[i];
    ASSERT_TRUE(c.rgbRed == d.rgbRed && c.rgbGreen == d.rgbGreen && c.rgbBlue == d.rgbBlue) << i;
  }
}

TEST_F(DiscViews, ANonDiscShowsOnlyTheScaleAndEdge) {
  auto surface = MakeSurface(30, 30);
  CDiscView v;
  ASSERT_TRUE(v.Create(surface.get(), 10, 10, 250, 250, 1, 1, 0.0, 0.0, &host, 1003));
  EXPECT_EQ(v.GetDisc(), nullptr);
  const QImage img = Grab(&v, "disc_not_a_disc");
  EXPECT_EQ(v.GetImage(), nullptr);
  EXPECT_EQ(PixelOf(img, 100, 100), RGB(192, 192, 192));  // inside the scale, off its centre cross
}

TEST_F(DiscViews, DistanceBetweenTheTwoBarsAndBufferedPaint) {
  auto profile = std::make_unique<CKXMatrix16>(201, 1);
  for (int i = 0; i < 201; ++i) profile->At(i, 0) = std::lround(500 * std::sin(i * 0.1));
  profile->RecomputeZRange();
  profile->SetStepUnit(AXIS_X, u"µm");
  profile->SetLengthUnit(AXIS_X, u"mm");
  profile->SetUnitRatio(AXIS_X, 1000.0);
  profile->SetStep(AXIS_X, 5.0);  // 5 µm

  CDistanceMeasurementProfileView v;
  EXPECT_EQ(v.GetCursorDistanceMm(), 0.0);
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 310, 210, 1, 0.0, &host, 1004));
  EXPECT_EQ(v.GetCursorDistanceMm(), 0.0);  // no bars yet
  v.InitBars();
  ASSERT_EQ(v.m_arrBars1.size(), 2u);
  ASSERT_EQ(v.m_arrMovers1.size(), 1u);
  EXPECT_TRUE(v.m_arrBars2.empty());
  // Bars at 1/4 and 3/4: half of 200 steps of 5 µm.
  EXPECT_NEAR(v.GetCursorDistanceMm(), 0.5, 1e-12);
  // The first bar dragged to the left end of the plot.
  const CRect p = v.GetPlotRect();
  const int x = 50 + RoundToLong(v.m_arrBars1[0].m_dPosition * (p.right - 50));
  v.OnMouseDown(0, x, 100);
  v.OnMouseMove(0, 0, 100);
  v.OnMouseUp(0, 0, 100);
  EXPECT_EQ(v.m_arrBars1[0].m_dPosition, 0.0);
  EXPECT_NEAR(v.GetCursorDistanceMm(), 0.75, 1e-12);

  // The same bars in a plain measurement view paint the same pixels.
  CMeasurementProfileView plain;
  plain.m_nPairs1 = 1;
  plain.m_nPairs2 = 0;
  ASSERT_TRUE(plain.Create(profile.get(), 320, 10, 620, 210, 1, 0.0, &host, 1005));
  plain.InitBars();
  plain.m_arrBars1[0].SetPosition(0.0);
  for (size_t k = 0; k < 2; ++k) plain.m_arrBars1[k].m_bSelected = v.m_arrBars1[k].m_bSelected;
  plain.m_arrMovers1[0].m_bSelected = v.m_arrMovers1[0].m_bSelected;
  const QImage mine = Grab(&v, "distance_profile"), theirs = Grab(&plain, "distance_profile_plain");
  ASSERT_EQ(mine.size(), theirs.size());
  EXPECT_TRUE(mine == theirs);
}

}  // namespace disc_views_test
