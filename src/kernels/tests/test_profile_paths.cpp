/*
 * Checks how paths given in fractions of a surface become height profiles. The low-level part
 * appends segments to a path state that gathers samples, distances and length from call to call,
 * so the order of the calls matters. On top of it come circle profiles taken from an ellipse shape
 * and profiles along polylines, both also run over a series to give one profile per member. Tilted
 * planes serve as surfaces because the expected height at any point follows from its coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Exceptions.h"
#include "FakeBarGraph.h"
#include "PolylineProfiles.h"
#include "ProfilePaths.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

using fixtures::HeightUm;
using fixtures::PlaneSurface;

namespace {

// An ellipse's defining points: end of the Y half-axis, centre, end of the X half-axis.
class CEllipseShape : public CSnake {
 public:
  // The centre comes second, between the two axis ends, and the Y half-axis ends at the smaller y.
  // All coordinates are fractions of the surface, so a radius of 0.25 is a quarter of its width or
  // height.
  CEllipseShape(CRealPoint c, double rx, double ry) : m_p{{c.x, c.y - ry}, c, {c.x + rx, c.y}} {}
  int GetDefiningPointCount() const override { return 3; }
  void GetDefiningPoints(CRealPointArray& points) const override {
    points.SetSize(3);
    for (int i = 0; i < 3; ++i) points[i] = m_p[i];
  }
  CRealPoint m_p[3];
};

}  // namespace

TEST(ProfilePaths, SegmentsClampSampleAndMeasure) {
  // Heights are 10 x + 100 y. Eleven points make 10 steps, so a fraction of 0.12 is position 1.2.
  auto s = PlaneSurface(11, 11, 10, 100, 0);
  TPathState state;
  ASSERT_EQ(AppendPathSegment(state, TRUE, -0.5, 0.0, 1.0, *s), 1);  // clamped onto the border
  ASSERT_EQ(state.samples.size(), 1u);
  EXPECT_EQ(state.samples[0].z, 0);
  ASSERT_EQ(AppendPathSegment(state, TRUE, 0.02, 0.0, 1.0, *s), 1);  // 0.2 of a step: one sample
  ASSERT_EQ(state.samples.size(), 2u);
  EXPECT_EQ(state.samples[1].z, 2);
  ASSERT_EQ(AppendPathSegment(state, TRUE, 0.12, 0.1, 1.0, *s), 1);  // one diagonal step
  // The state goes on from the previous point: from 0.2 to (1.2, 1) is one step in X and one in Y,
  // which adds sqrt(2) to the 0.2 already covered.
  EXPECT_NEAR(state.samples.back().dDistance, 0.2 + std::sqrt(2.0), 1e-12);
  EXPECT_EQ(state.samples.back().z, 12 + 100);
  // A NaN coordinate is reported as a failure, not clamped as the -0.5 above.
  EXPECT_EQ(AppendPathSegment(state, TRUE, std::nan(""), 0.1, 1.0, *s), 0);

  // Unequal steps scale the Y moves; the length walk adds the same distances.
  TPathState length;
  AccumulatePathSegment(length, FALSE, 0.0, 0.0, 2.0, *s);
  // 0.3 x 10 = 3 along X and 0.4 x 10 x 2 = 8 along Y, hence sqrt(9 + 64).
  AccumulatePathSegment(length, FALSE, 0.3, 0.4, 2.0, *s);
  EXPECT_NEAR(length.dLength, std::sqrt(9.0 + 64.0), 1e-9);

  // A sample next to a non-measured point is missing and holds the Z minimum.
  AddMask(*s)->Cell(5, 5) = MASK_NOT_MEASURED;
  TPathState holed;
  // At 4.5 the interpolation draws on points 4 and 5 of both axes, so it meets the hole at (5, 5);
  // the sample at (2, 2) is far from it.
  AppendPathSample(*s, holed, TRUE, 4.5, 4.5, 1.0);
  AppendPathSample(*s, holed, TRUE, 2.0, 2.0, 1.0);
  EXPECT_TRUE(holed.samples[0].bMissing);
  EXPECT_EQ(holed.samples[0].z, s->GetZMin());
  EXPECT_FALSE(holed.samples[1].bMissing);
}

TEST(ProfilePaths, CircleProfiles) {
  auto s = PlaneSurface(21, 21, 0, 0, 1234);
  CEllipseShape inside({0.5, 0.5}, 0.25, 0.25);
  auto p = ExtractCircleProfile(&inside, s.get(), TRUE, TRUE, CurrentComputationContext());
  ASSERT_NE(p, nullptr);
  const double r = 0.25 * 20 * 0.001;
  // The perimeter is cut into steps of 0.0005 mm and the count truncated: 2 pi x 0.005 / 0.0005 =
  // 62.8 gives 62 points.
  EXPECT_EQ(p->m_nx, static_cast<int>(2 * M_PI * r / 0.0005));
  EXPECT_EQ(p->GetMask(), nullptr);
  EXPECT_DOUBLE_EQ(p->GetStep(AXIS_X), 0.0005);
  EXPECT_EQ(p->GetStepUnit(AXIS_X), CString(u"mm"));
  for (int k = 0; k < p->m_nx; ++k) EXPECT_EQ(p->At(k, 0), 1234);

  // X runs from -0.3 to 1.3, but Y only from 0.2 to 0.8. A quarter of the way round, the path is
  // at an end of the Y axis and so back inside.
  CEllipseShape large({0.5, 0.5}, 0.8, 0.3);  // leaves the surface left and right
  p = ExtractCircleProfile(&large, s.get(), FALSE, TRUE, CurrentComputationContext());
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GetMask(), nullptr);
  EXPECT_FALSE(p->GetMask()->IsMeasured(p->m_nx - 1, 0));  // angle near 0: off the right edge
  EXPECT_TRUE(p->GetMask()->IsMeasured(p->m_nx / 4, 0));

  // A zero radius leaves no perimeter to sample.
  CEllipseShape point({0.5, 0.5}, 0, 0);
  EXPECT_EQ(ExtractCircleProfile(&point, s.get(), TRUE, TRUE, CurrentComputationContext()), nullptr);

  CKXMatrix16Series series;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(series.InsertProfile(i, PlaneSurface(21, 21, 0, 0, i).release()));
  auto profiles = ExtractProfilesFromStudiable(&series, &inside, TRUE, TRUE, CurrentComputationContext());
  auto* pProfiles = dynamic_cast<CKXMatrix16Series*>(profiles.get());
  ASSERT_NE(pProfiles, nullptr);
  EXPECT_EQ(pProfiles->GetMemberArraySize(), 3);
}

TEST(PolylineProfiles, RowsAndColumnsAreCopied) {
  auto s = fixtures::Metric(MakeSurface(10, 8, [](int x, int y) { return 100 * y + x; }));
  s->SetAxisOffset(AXIS_X, 1.0);
  // Here a fraction is multiplied by the number of points: 0.2 x 10 is column 2, 0.8 x 10 is
  // column 8 and 0.5 x 8 is row 4.
  const CRealPoint row[2] = {{0.2, 0.5}, {0.8, 0.5}};
  auto p = ExtractProfileAlongPolyline(s.get(), 2, row, TRUE, nullptr, CurrentComputationContext());
  ASSERT_EQ(p->m_nx, 7);  // columns 2 .. 8
  for (int k = 0; k < 7; ++k) EXPECT_EQ(p->At(k, 0), 400 + 2 + k);
  EXPECT_DOUBLE_EQ(p->GetAxisOffset(AXIS_X), 1.0 + s->GetXExtent() * 0.2);

  const CRealPoint back[2] = {{0.8, 0.5}, {0.2, 0.5}};
  p = ExtractProfileAlongPolyline(s.get(), 2, back, TRUE, nullptr, CurrentComputationContext());
  for (int k = 0; k < 7; ++k) EXPECT_EQ(p->At(k, 0), 408 - k);
  // Only a path along increasing X keeps the position on the surface as its offset; the reversed
  // one starts from 0.
  EXPECT_EQ(p->GetAxisOffset(AXIS_X), 0);

  // 1.0 x 10 would be column 10, so it is held at 9; the last point is then 100 x 7 + 9 = 709.
  const CRealPoint column[2] = {{1.0, 0.0}, {1.0, 1.0}};  // 1.0 is the last index
  p = ExtractProfileAlongPolyline(s.get(), 2, column, TRUE, nullptr, CurrentComputationContext());
  ASSERT_EQ(p->m_nx, 8);
  EXPECT_EQ(p->At(7, 0), 709);
}

TEST(PolylineProfiles, DiagonalOfATiltedPlaneIsLinear) {
  auto s = PlaneSurface(41, 41, 30, 40, 0);
  const CRealPoint diagonal[3] = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}};
  auto p = ExtractProfileAlongPolyline(s.get(), 3, diagonal, TRUE, nullptr, CurrentComputationContext());
  ASSERT_NE(p, nullptr);
  const double dStep = p->GetStepMm(AXIS_X);
  EXPECT_NEAR((p->m_nx - 1) * dStep, 40 * std::sqrt(2.0) * 0.001, 1e-9);
  // z rises by 70 nm per diagonal step of sqrt(2) um.
  const double dSlope = 70.0 / std::sqrt(2.0) / 1000.0;  // um per um
  // The tolerance is a little over 1 nm, as each of the two heights compared may be rounded by
  // half a nanometre.
  for (int k = 0; k < p->m_nx; ++k)
    EXPECT_NEAR(HeightUm(*p, k, 0) - HeightUm(*p, 0, 0), dSlope * k * dStep * 1000.0, 0.0011) << k;

  // Crossing a hole: the outputs next to it are non-measured.
  CMask* pMask = AddMask(*s);
  // Point 20 of 0 to 40 is the middle of the diagonal, hence the check at half the profile's
  // length.
  pMask->Cell(20, 20) = MASK_NOT_MEASURED;
  p = ExtractProfileAlongPolyline(s.get(), 3, diagonal, TRUE, nullptr, CurrentComputationContext());
  ASSERT_NE(p->GetMask(), nullptr);
  const int nMid = p->m_nx / 2;
  EXPECT_FALSE(p->GetMask()->IsMeasured(nMid, 0));
  EXPECT_TRUE(p->GetMask()->IsMeasured(0, 0));
  EXPECT_EQ(s->GetZMin(), 0);  // the surface is left as it was
}

TEST(PolylineProfiles, AbortsAndSeries) {
  auto s = PlaneSurface(100, 100, 1, 1, 0);
  const CRealPoint one[1] = {{0.5, 0.5}};
  // One point, or several at the same place, make a path without length, which throws instead of
  // returning null.
  EXPECT_THROW(ExtractProfileAlongPolyline(s.get(), 1, one, TRUE, nullptr, CurrentComputationContext()), CUserException);
  const CRealPoint same[3] = {{0.3, 0.3}, {0.3, 0.3}, {0.3, 0.3}};
  EXPECT_THROW(ExtractProfileAlongPolyline(s.get(), 3, same, TRUE, nullptr, CurrentComputationContext()), CUserException);

  // A path longer than the buffer fails instead of giving a shorter profile.
  std::vector<CRealPoint> zigzag;
  // 419 crossings of the whole width, about 99 steps each, make a path of more than 41000 steps.
  for (int i = 0; i < 420; ++i) zigzag.emplace_back(i % 2 ? 1.0 : 0.0, i / 419.0);
  EXPECT_THROW(ExtractProfileAlongPolyline(s.get(), static_cast<int>(zigzag.size()), zigzag.data(), TRUE, nullptr, CurrentComputationContext()),
               CUserException);

  CFakeBarGraph bar(1);
  // The fake bar stops the extraction, which shows as an exception. It is local to this test, so
  // the saved bar must be put back before the scope ends; EXPECT_THROW lets the test go on to that
  // line even when it fails.
  IBarGraph* pSaved = SetCurrentBarGraph(&bar);
  const CRealPoint diagonal[2] = {{0.0, 0.0}, {1.0, 0.9}};
  EXPECT_THROW(ExtractProfileAlongPolyline(s.get(), 2, diagonal, TRUE, nullptr, CurrentComputationContext()), CUserException);
  SetCurrentBarGraph(pSaved);

  CKXMatrix16Series series;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(series.InsertProfile(i, PlaneSurface(20, 20, i, 1, 0).release()));
  auto r = ExtractProfileSeries(&series, 2, diagonal, FALSE, nullptr, CurrentComputationContext());
  auto* pSeries = dynamic_cast<CKXMatrix16Series*>(r.get());
  ASSERT_NE(pSeries, nullptr);
  EXPECT_EQ(pSeries->GetMemberArraySize(), 3);
  EXPECT_EQ(pSeries->GetMember(0)->m_ny, 1);
  auto profile = MakeProfile({1, 2, 3});
  // A lone profile is not a series, and an empty series has nothing to extract: both give null
  // without throwing.
  EXPECT_EQ(ExtractProfileSeries(profile.get(), 2, diagonal, FALSE, nullptr, CurrentComputationContext()), nullptr);
  CKXMatrix16Series empty;
  EXPECT_EQ(ExtractProfileSeriesFromSeries(&empty, 2, diagonal, FALSE, nullptr, CurrentComputationContext()), nullptr);
}
