// Series, discs and surfaces converted into one another: identities, a cone seen from above, the
// half-turn of diameters closed, the line nearest an angle, and cancels that leave nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "DiscKernels.h"
#include "FakeBarGraph.h"
#include "KernelTestHelpers.h"
#include "Mask.h"
#include "SeriesKernels.h"
#include "SurfaceFixtures.h"
#include "resource.h"
#include "ComputationContext.h"

namespace disc_conversions_test {

using k2test::MakeSurface;

// A meridian disc: nx points from radius r0 (mm) by dStep mm, ny lines dAngle degrees apart; Z in
// steps of 0.1 µm.
std::unique_ptr<CDiscMatrix> MakeMeridians(int nx, int ny, double r0, double dStep, double dAngle,
                                           const std::function<LONG(int, int)>& f) {
  auto d = std::make_unique<CDiscMatrix>(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
    d->SetUnitRatio(axis, 1.0);
  }
  d->SetStep(AXIS_X, dStep);
  d->SetAxisOffset(AXIS_X, r0);
  d->SetStep(AXIS_Z, 1e-4);
  d->SetStepUnit(AXIS_Y, u"°");
  d->SetLengthUnit(AXIS_Y, u"°");
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, dAngle);
  d->SetAxisOffset(AXIS_Y, 0.0);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) d->At(x, y) = f(x, y);
  d->RecomputeZRange();
  return d;
}

struct CBarGraphScope {
  explicit CBarGraphScope(IBarGraph* p) : m_pSaved(SetCurrentBarGraph(p)) {}
  ~CBarGraphScope() { SetCurrentBarGraph(m_pSaved); }
  IBarGraph* m_pSaved;
};

TEST(DiscConversions, ProfilesOneDegreeApartToDiscAndBack) {
  const int P = 40, L = 360;
  auto series = std::make_unique<CKXMatrix16Series>(L);
  for (int k = 0; k < L; ++k)
    series->SetMember(k, fixtures::Metric(MakeSurface(P, 1, [k](int x, int) { return 3 * x - k * x % 17; })).release());
  series->m_strSeriesLengthUnit = u"°";
  series->m_strSeriesStepUnit = u"°";
  series->m_dSeriesStep = 1.0;
  ASSERT_TRUE(IsPolarSeries(series.get()));
  std::unique_ptr<CDiscMatrix> disc = MakeDiscMatrixIfPolar(series.get());
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->GetStudiableType(), STUDIABLE_DISC);
  EXPECT_DOUBLE_EQ(disc->GetStep(AXIS_Y), 1.0);
  EXPECT_DOUBLE_EQ(disc->GetAxisOffset(AXIS_Y), 0.0);
  std::unique_ptr<CKXMatrix16Series> back = DiscToSeriesIfDisc(disc.get(), FALSE, CurrentComputationContext());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetMemberArraySize(), L);
  for (int k = 0; k < L; ++k)
    for (int i = 0; i < P; ++i) ASSERT_EQ(back->GetMember(k)->At(i, 0), series->GetMember(k)->At(i, 0)) << k << "," << i;
  // Only meridian discs come apart.
  auto surface = fixtures::Metric(MakeSurface(4, 4, [](int, int) { return 0; }));
  EXPECT_FALSE(DiscToSeriesIfDisc(surface.get(), FALSE, CurrentComputationContext()));
  EXPECT_FALSE(DiscToSeriesIfDisc(nullptr, TRUE, CurrentComputationContext()));
  series->m_strSeriesLengthUnit = u"mm";
  EXPECT_FALSE(MakeDiscMatrixIfPolar(series.get()));
}

TEST(DiscConversions, ConesSeenFromAboveWithinOneStep) {
  // z = |r| in steps of 0.1 µm: a full turn of radii, and a half-turn of diameters whose seam
  // between the last line and the first (reversed) must not leave a wedge.
  struct Case {
    const char* name;
    int nx, ny;
    double r0, angle;
  } cases[] = {{"radii", 101, 360, 0.0, 1.0}, {"diameters", 201, 180, -1.0, 1.0}, {"coarse diameters", 41, 12, -1.0, 15.0}};
  for (const Case& c : cases) {
    const double step = 0.01 * 100 / (c.nx - 1) * (c.r0 < 0 ? 2 : 1);
    auto disc = MakeMeridians(c.nx, c.ny, c.r0, step, c.angle,
                              [&](int x, int) { return std::lround(std::fabs(c.r0 + x * step) / 1e-4); });
    const int n = 65;
    std::unique_ptr<CKXMatrix16> s = DiscToSurface(disc.get(), n, TRUE);
    ASSERT_TRUE(s) << c.name;
    ASSERT_EQ(s->GetNx(), n);
    ASSERT_TRUE(s->GetMask());
    int inside = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double r = std::hypot(-1.0 + i * 2.0 / (n - 1), 1.0 - j * 2.0 / (n - 1));
        const BYTE cell = s->GetMask()->Cell(i, j);
        if (r > 1.0 + 1e-9) {
          EXPECT_EQ(cell, MASK_NOT_MEASURED) << c.name << " " << i << "," << j;
          EXPECT_EQ(s->At(i, j), 0);
        } else if (r < 0.999) {
          ++inside;
          ASSERT_EQ(cell, MASK_MEASURED) << c.name << " " << i << "," << j;
          // Linear along the radius; between lines the chord lies a little inside the circle.
          const double tolerance = c.angle > 5.0 ? r * (1.0 - std::cos(c.angle * M_PI / 360.0)) / 1e-4 + 1.0 : 1.0;
          EXPECT_NEAR(s->At(i, j), r / 1e-4, tolerance) << c.name << " " << i << "," << j;
        }
      }
    EXPECT_GT(inside, 3000) << c.name;
  }
}

TEST(DiscConversions, LineNearestAnAngle) {
  auto diameters = MakeMeridians(11, 36, -1.0, 0.2, 5.0, [](int x, int y) { return (y + 1) * x; });
  auto radii = MakeMeridians(11, 36, 0.0, 0.1, 5.0, [](int x, int y) { return (y + 1) * x; });
  auto single = MakeMeridians(11, 1, 0.0, 0.1, 5.0, [](int x, int y) { return (y + 1) * x; });
  struct Case {
    const CDiscMatrix* disc;
    double angle;
    int row;
  } cases[] = {
      {diameters.get(), 51.0, 10},   {diameters.get(), 410.0, 10}, {diameters.get(), -310.0, 10},
      {diameters.get(), 200.0, 4},   // the diameter half a turn away
      {diameters.get(), 358.0, 35},  // half a turn away lies past the last line: the nearest is kept
      {radii.get(), 300.0, 35},      // a half-covered disc of radii clamps
      {radii.get(), 360.0 + 175.0, 35}, {single.get(), 123.0, 0},
  };
  for (const Case& c : cases) {
    double angleOut = -1.0;
    std::unique_ptr<CKXMatrix16> p = ExtractProfileFromDisc(c.disc, c.angle, CurrentComputationContext(), &angleOut);
    ASSERT_TRUE(p) << c.angle;
    EXPECT_EQ(p->GetNy(), 1);
    // Each line has its own slope, whatever Z offset compacting chose.
    EXPECT_EQ(p->At(3, 0) - p->At(0, 0), 3 * (c.row + 1)) << c.angle;
    EXPECT_DOUBLE_EQ(angleOut, c.row * 5.0) << c.angle;
  }
  EXPECT_FALSE(ExtractProfileFromDisc(diameters.get(), NAN, CurrentComputationContext()));
  EXPECT_FALSE(ExtractProfileFromDisc(nullptr, 0.0, CurrentComputationContext()));
}

TEST(DiscConversions, CancelLeavesNothing) {
  auto series = std::make_unique<CKXMatrix16Series>(10);
  for (int k = 0; k < 10; ++k)
    series->SetMember(k, fixtures::Metric(MakeSurface(8, 1, [](int x, int) { return x; })).release());
  series->m_strSeriesLengthUnit = u"°";
  series->m_strSeriesStepUnit = u"°";
  series->m_dSeriesStep = 36.0;
  auto disc = MakeMeridians(11, 36, 0.0, 0.1, 10.0, [](int x, int) { return x; });
  for (int nCancelAt : {1, 5}) {
    CFakeBarGraph bars(nCancelAt);
    CBarGraphScope scope(&bars);
    EXPECT_FALSE(SeriesToDisc(series.get())) << nCancelAt;
    EXPECT_EQ(bars.m_nDepth, 0);
    CFakeBarGraph bars2(nCancelAt);
    SetCurrentBarGraph(&bars2);
    EXPECT_FALSE(DiscToSurface(disc.get(), 16, TRUE)) << nCancelAt;
    EXPECT_EQ(bars2.m_nDepth, 0);
    EXPECT_EQ(bars2.m_nTextId, UINT(IDS_PROGRESS_EXTRACTING_SURFACE));
  }
  CFakeBarGraph quiet;
  CBarGraphScope scope(&quiet);
  EXPECT_TRUE(SeriesToDisc(series.get()));
  EXPECT_EQ(quiet.m_nTextId, UINT(IDS_PROGRESS_EXTRACTING_MERIDIANS));
  EXPECT_EQ(quiet.m_nDepth, 0);
}

}  // namespace disc_conversions_test
