#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

#include "ComputationContext.h"
#include "ContourAnalysis.h"
#include "NumbersPrefs.h"
#include "RegistryHelpers.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

using objects_test::B;

namespace {

constexpr double PI = 3.14159265358979323846;

CSegment Seg(CRealPoint a, CRealPoint b) {
  CSegment s;
  s.SetFromPoints(a, b);
  return s;
}

CArc Arc(CRealPoint c, double r, CRealPoint a, CRealPoint b, int orientation) {
  CArc arc;
  arc.m_ptCentre = c;
  arc.m_dRadius = r;
  arc.m_ptStart = a;
  arc.m_ptEnd = b;
  arc.m_nOrientation = orientation;
  return arc;
}

TEST(ContourElements, SegmentGeometry) {
  const CSegment s = Seg({0, 0}, {2, 2});
  EXPECT_NEAR(1 / std::sqrt(2.0), s.Distance({0, 1}, FALSE), 1e-15);
  EXPECT_NEAR(-1 / std::sqrt(2.0), s.Distance({1, 0}, FALSE), 1e-15);
  EXPECT_NEAR(1 / std::sqrt(2.0), s.Distance({1, 0}, TRUE), 1e-15);
  EXPECT_FALSE(s.IsWithinExtent({1, 5}));  // slope 1 tests y
  EXPECT_TRUE(s.IsNear({1, 1.01}, 0.02));
  EXPECT_NEAR(45, s.GetAngle(), 1e-12);
  // a steep falling line tests its extent on x
  const CSegment steep = Seg({0, 0}, {1, -3});
  EXPECT_TRUE(steep.IsWithinExtent({0.5, 100}));

  // intersections: parallel, vertical against slope 2, two ordinary lines
  EXPECT_EQ(CRealPoint(DBL_MAX, DBL_MAX), CSegment::Intersect(Seg({0, 0}, {1, 1}), Seg({0, 1}, {1, 2})));
  const CSegment vertical = Seg({3, 0}, {3, 5});
  EXPECT_EQ(0, vertical.m_dSlope);  // equal x keep the slope of a new segment
  const CRealPoint v = CSegment::Intersect(vertical, Seg({0, 0}, {1, 2}));
  EXPECT_DOUBLE_EQ(3, v.x);
  EXPECT_DOUBLE_EQ(6, v.y);
  EXPECT_EQ(CRealPoint(DBL_MAX, DBL_MAX), CSegment::Intersect(vertical, Seg({4, 0}, {4, 1})));
  const CRealPoint x = CSegment::Intersect(Seg({0, 0}, {1, 1}), Seg({0, 2}, {2, 0}));
  EXPECT_DOUBLE_EQ(1, x.x);
  EXPECT_DOUBLE_EQ(1, x.y);

  // a segment turned upright lies flat rather than dividing by zero
  CSegment r = Seg({0, 0}, {1, 0});
  r.Rotate(PI / 2);
  EXPECT_EQ(0, r.m_dSlope);
  EXPECT_NEAR(1, r.m_dIntercept, 1e-15);

  const CSegment d = Seg({0, 0}, {4, 0});
  const CRealPoint dir = d.GetDirectionFrom({1, 0});
  EXPECT_DOUBLE_EQ(1, dir.x);
  const std::vector<CRealPoint> pts{{0, 0.1}, {1, -0.3}, {2, 0.2}, {3, 0}};
  CSegment m = d;
  m.m_nEndIndex = 3;
  EXPECT_NEAR(0.5, m.GetPeakToValley(pts), 1e-15);
  EXPECT_NEAR(0.15, m.GetMeanDistance(pts), 1e-15);
  EXPECT_TRUE(m.IsWithinTolerance(pts, 0.31));
  EXPECT_FALSE(m.IsWithinTolerance(pts, 0.3));
}

TEST(ContourElements, ArcSweepWrapsAroundTheXAxis) {
  // lower half circle from 180 to 0 degrees, counterclockwise: the bottom lies within it
  const CArc lower = Arc({0, 0}, 1, {-1, 0}, {1, 0}, 1);
  EXPECT_TRUE(lower.IsInSweep({0, -1}));
  EXPECT_FALSE(lower.IsInSweep({0, 1}));
  EXPECT_EQ(CRealPoint(0, -1), lower.GetExtremePoint());
  EXPECT_TRUE(Arc({0, 0}, 1, {-1, 0}, {0.707, -0.707}, 1).IsInSweep({0, -1}));
  // 350 to 10 degrees counterclockwise crosses 0
  const double a = 10 * PI / 180;
  const CArc small = Arc({0, 0}, 1, {std::cos(-a), std::sin(-a)}, {std::cos(a), std::sin(a)}, 1);
  EXPECT_TRUE(small.IsInSweep({1, 0}));
  EXPECT_FALSE(small.IsInSweep({-1, 0}));
  EXPECT_TRUE(small.IsNear({1.01, 0}, 0.02));
  EXPECT_TRUE(small.IsNear({0.01, 0}, 0.02));  // near the centre
  // clockwise: the same points run the other way round
  const CArc crest = Arc({0, 0}, 1, {-1, 0}, {1, 0}, 0);
  EXPECT_TRUE(crest.IsInSweep({0, 1}));
  EXPECT_FALSE(crest.IsInSweep({0, -1}));
  EXPECT_EQ(CRealPoint(0, 1), crest.GetExtremePoint());

  const CArc valley = Arc({0, 2}, 2, {-2, 2}, {0, 0}, 1);
  EXPECT_NEAR(2 - std::sqrt(3.0), valley.Evaluate(1), 1e-12);
  EXPECT_NEAR(2 - std::sqrt(5.0), valley.Evaluate(3), 1e-12);  // beyond the radius: magnitude under the root
  EXPECT_NEAR(1, valley.Distance({0, 5}, FALSE), 1e-15);
  const CRealPoint pr = valley.Project({0, 5});
  EXPECT_NEAR(4, pr.y, 1e-15);
  EXPECT_EQ(CRealPoint(0, 2), valley.Project({0, 2}));
}

TEST(ContourElements, ArchiveRoundTripAndRepairedFlags) {
  CArc arc = Arc({1, 2}, 3, {4, 5}, {6, 7}, 0);
  arc.m_nID = 12;
  arc.m_nStartIndex = 3;
  arc.m_nEndIndex = 9;
  arc.m_bSelected = TRUE;
  arc.m_bVisible = FALSE;
  arc.m_nUseCount = 2;
  arc.m_strUnit = u"mm";
  std::unique_ptr<CArc> back(objects_test::LoadObject<CArc>(objects_test::StoreObject(&arc)));
  ASSERT_TRUE(back);
  EXPECT_EQ(12, back->m_nID);
  EXPECT_EQ(CRealPoint(1, 2), back->m_ptCentre);
  EXPECT_EQ(0, back->m_nOrientation);
  EXPECT_EQ(CRealPoint(6, 7), back->m_ptEnd);
  EXPECT_EQ(9, back->m_nEndIndex);
  EXPECT_TRUE(back->m_bSelected);
  EXPECT_FALSE(back->m_bVisible);
  EXPECT_EQ(2, back->m_nUseCount);
  EXPECT_TRUE(back->m_strUnit == CString(u"mm"));

  CSegment seg = Seg({0, 1}, {2, 5});
  std::unique_ptr<CSegment> s(objects_test::LoadObject<CSegment>(objects_test::StoreObject(&seg)));
  ASSERT_TRUE(s);
  EXPECT_EQ(2, s->m_dSlope);
  EXPECT_EQ(1, s->m_dIntercept);

  // an arc of schema 1 has no orientation; out-of-range flags are repaired
  auto base = [](B& b) {
    b.newClass("CContourObject", 1).f64(1).f64(2).i32(3).f64(4).f64(5).i32(6).i32(7).wide(u"mm");
    b.i32(9).i32(7).i32(1).zeros(52);
  };
  B old;
  old.newClass("CArc", 1);
  base(old);
  old.f64(0.5).f64(0.25).f64(2).zeros(64);
  std::unique_ptr<CArc> a1(objects_test::LoadObject<CArc>(old.v));
  ASSERT_TRUE(a1);
  EXPECT_EQ(1, a1->m_nOrientation);
  EXPECT_FALSE(a1->m_bSelected);
  EXPECT_TRUE(a1->m_bVisible);
  EXPECT_EQ(9, a1->m_nID);
  EXPECT_EQ(2, a1->m_dRadius);

  B point;
  point.newClass("CContourPoint", 1);
  base(point);
  point.zeros(64);
  std::unique_ptr<CContourPoint> p(objects_test::LoadObject<CContourPoint>(point.v));
  ASSERT_TRUE(p);
  EXPECT_EQ(3, p->m_nStartIndex);

  B truncated;
  truncated.newClass("CSegment", 1);
  base(truncated);
  truncated.f64(1);
  EXPECT_NE(-1, objects_test::LoadCause(truncated.v));
}

class ContourAnalysis : public RegistryTest {};

std::unique_ptr<CKXMatrix16> Profile(int n, const std::function<double(double)>& yOfXmm) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  const double dx = p->GetStepMm(1), dz = p->GetStepMm(3);
  for (int i = 0; i < n; ++i) p->GetSamples()[i] = static_cast<LONG>(std::lround(yOfXmm(i * dx) / dz));
  p->RecomputeZRange();
  return p;
}

TEST_F(ContourAnalysis, LineAndCircleFits) {
  auto flat = Profile(10, [](double) { return 0.0; });
  CContourAnalysis c(flat.get());
  c.m_Points = {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {4, 9}};
  double a = 0, b = 0;
  EXPECT_TRUE(c.FitLine(0, 5, a, b));
  EXPECT_NEAR(2, a, 1e-12);
  EXPECT_NEAR(1, b, 1e-12);
  EXPECT_TRUE(c.FitLine(0, 4, a, b));
  EXPECT_NEAR(2, a, 1e-12);
  EXPECT_FALSE(c.FitLine(3, 3, a, b));  // no point
  EXPECT_EQ(0, a);
  EXPECT_FALSE(c.FitLine(3, 4, a, b));  // one abscissa defines no line
  EXPECT_FALSE(c.FitLine(7, 9, a, b));

  c.m_Points.clear();
  for (int k = 0; k < 40; ++k) {
    const double t = PI * (1.1 + 0.8 * k / 39.0);
    c.m_Points.emplace_back(5 + 3 * std::cos(t), 2 + 3 * std::sin(t));
  }
  for (int first : {0, 10}) {
    double cx = 0, cy = 0, r = 0;
    c.FitCircle(first, 39, cx, cy, r);
    EXPECT_NEAR(5, cx, 1e-9);
    EXPECT_NEAR(2, cy, 1e-9);
    EXPECT_NEAR(3, r, 1e-9);
  }
  const CArc arc = c.MakeArc(0, 39);
  EXPECT_EQ(1, arc.m_nOrientation);  // its middle lies below the centre
  EXPECT_NEAR(3, arc.m_dRadius, 1e-9);
  int first = 5, last = 20;
  CArc grown = c.MakeArc(first, last);
  c.GrowArc(grown, first, last);
  EXPECT_EQ(0, first);
  EXPECT_EQ(39, last);
}

TEST_F(ContourAnalysis, SegmentsOfABentProfile) {
  // 2 mm of 2001 points: flat to 1 mm, then rising at 0.5
  auto bent = Profile(2001, [](double x) { return x < 1 ? 0.0 : 0.5 * (x - 1); });
  CContourAnalysis c(bent.get());
  c.m_dShortestSegment = 0.2;
  c.m_dTolerance = 0.002;
  ASSERT_TRUE(c.SegmentProfile());
  ASSERT_EQ(2u, c.m_Segments.size());
  const CSegment& s0 = c.m_Segments[0];
  const CSegment& s1 = c.m_Segments[1];
  EXPECT_NEAR(0, s0.m_dSlope, 1e-3);
  EXPECT_NEAR(0.5, s1.m_dSlope, 1e-2);
  EXPECT_EQ(0, s0.m_nStartIndex);
  EXPECT_EQ(2000, s1.m_nEndIndex);
  EXPECT_EQ(s0.m_nEndIndex, s1.m_nStartIndex);
  EXPECT_NEAR(1000, s0.m_nEndIndex, 60);
  EXPECT_EQ(1, s0.m_nID);
  EXPECT_EQ(2, s1.m_nID);
  // identifiers keep counting
  ASSERT_TRUE(c.Resegment());
  ASSERT_EQ(2u, c.m_Segments.size());
  EXPECT_EQ(3, c.m_Segments[0].m_nID);

  // a shortest segment as long as the profile: no window fits
  auto line = Profile(1001, [](double x) { return x; });
  CContourAnalysis none(line.get());
  none.Resegment();
  EXPECT_TRUE(none.m_Segments.empty());
  // a perfect line grows to both ends
  CSegment s = none.MakeSegment(400, 600);
  int first = 400, last = 600;
  none.GrowSegment(s, first, last);
  EXPECT_EQ(0, first);
  EXPECT_EQ(1000, last);
  EXPECT_NEAR(s.Evaluate(s.m_ptEnd.x), s.m_ptEnd.y, 1e-15);
  // periods rounding to 0 points still end
  none.m_dShortestSegment = 1e-6;
  none.Resegment();
  EXPECT_FALSE(none.m_Segments.empty());
  EXPECT_EQ(500, none.FindNearestPoint({0.5, 99}, TRUE));
  EXPECT_EQ(0, none.FindNearestPoint({-1, -1}, FALSE));
}

TEST_F(ContourAnalysis, SettingsAreTheOwnersAndGoWithCopies) {
  // The analysis reads and writes no setting: stored tolerances reach it only through the window
  // that owns it.
  const char16_t* const section = u"\\Settings\\Contour";
  CRegistryHelpers::WriteUserRegistryDouble(section, u"Tolerance", 0.5);
  auto p = Profile(10, [](double) { return 0.0; });
  {
    CContourAnalysis c(p.get());
    EXPECT_EQ(0.02, c.m_dTolerance);
    EXPECT_EQ(50, c.m_dLongestRadius);
    c.m_dTolerance = 0.005;
  }
  EXPECT_EQ(0.5, CRegistryHelpers::ReadUserRegistryDouble(section, u"Tolerance", 0)) << "written as it died";
  CContourAnalysis c(p.get());
  c.m_dTolerance = 0.005;
  c.m_nNextID = 7;
  c.m_Segments.push_back(c.MakeSegment(0, 5));
  CContourAnalysis copy(c);
  EXPECT_EQ(7, copy.m_nNextID);
  EXPECT_EQ(1u, copy.m_Segments.size());
  auto q = Profile(4, [](double) { return 0.0; });
  CContourAnalysis other(q.get());
  other = c;
  EXPECT_EQ(4, other.GetPointCount());
  EXPECT_EQ(7, other.m_nNextID);
  EXPECT_EQ(0.005, copy.m_dTolerance);
  EXPECT_EQ(0.005, other.m_dTolerance);
}

TEST_F(ContourAnalysis, ComputesWithWhatItsCallerGivesWhateverTheStoredAndThreadSettings) {
  // Stored settings that would change every result, and a thread whose settings are imperial: the
  // segmentation follows the tolerances the caller set, the index vector the caller's unit system.
  const char16_t* const section = u"\\Settings\\Contour";
  CRegistryHelpers::WriteUserRegistryDouble(section, u"Tolerance", 1.0);
  CRegistryHelpers::WriteUserRegistryDouble(section, u"ShortestSegment", 1.5);
  // 2 mm flat to 1 mm, then rising at 0.5: 0.25 mm at its end (made before the settings turn
  // imperial: a new matrix takes the axes of the thread's unit system)
  auto bent = Profile(2001, [](double x) { return x < 1 ? 0.0 : 0.5 * (x - 1); });
  struct TRestore {
    CNumbersPrefs& prefs;
    BOOL bMetric;
    ~TRestore() { prefs.m_bMetricSystem = bMetric; }
  } restore{GetNumbersPrefs(), GetNumbersPrefs().m_bMetricSystem};
  restore.prefs.m_bMetricSystem = FALSE;
  CComputationContext imperial;
  imperial.units.bMetricSystem = FALSE;
  CComputationScope threadImperial(imperial);
  struct Case {
    const char* what;
    double tolerance, shortest;
    size_t segments;
  } cases[] = {
      {"a tolerance the bend exceeds", 0.002, 0.2, 2},
      {"a tolerance the bend keeps within", 0.3, 0.2, 1},
  };
  for (const Case& k : cases) {
    CContourAnalysis c(bent.get());
    c.m_dTolerance = k.tolerance;
    c.m_dShortestSegment = k.shortest;
    ASSERT_TRUE(c.SegmentProfile());
    EXPECT_EQ(k.segments, c.m_Segments.size()) << k.what;
  }

  CContourAnalysis c(bent.get());
  CSegment whole = c.MakeSegment(0, 2000);
  CComputationContext metric;
  metric.units.bMetricSystem = TRUE;
  const CRealPoint mm = c.GetIndexVector(whole, metric), in = c.GetIndexVector(whole, imperial);
  const double dx = 2000 * bent->GetStepMm(1), dz = bent->GetStepMm(3) * (bent->GetSamples()[2000] - bent->GetSamples()[0]);
  EXPECT_DOUBLE_EQ(mm.x, dx);
  EXPECT_DOUBLE_EQ(mm.y, dz);
  EXPECT_NEAR(in.x, dx / 25.4, 1e-12 * dx);
  EXPECT_NEAR(in.y, dz / 25.4, 1e-12 * dz);
}

TEST_F(ContourAnalysis, EditingTheSelection) {
  auto line = Profile(1001, [](double x) { return 0.5 * x; });
  CContourAnalysis c(line.get());
  c.m_dShortestSegment = 0.1;  // 100 points
  EXPECT_FALSE(c.AddSegmentBetween({DBL_MAX, 0}, {0.5, 0}));
  ASSERT_TRUE(c.AddSegmentBetween({0.6, 0.3}, {0.4, 0.2}));  // right to left
  ASSERT_EQ(1u, c.m_Segments.size());
  EXPECT_EQ(0, c.m_Segments[0].m_nStartIndex);  // grown along the perfect line
  EXPECT_EQ(1000, c.m_Segments[0].m_nEndIndex);
  EXPECT_TRUE(c.m_Segments[0].m_bSelected);
  const int id = c.m_Segments[0].m_nID;
  EXPECT_EQ(1, id);

  // resizing keeps the identifier and the use count; the start at 0 stays at 0
  ASSERT_TRUE(c.AddRefElement(id));
  c.ResizeSelected(TRUE, TRUE);
  EXPECT_EQ(0, c.m_Segments[0].m_nStartIndex);
  c.ResizeSelected(FALSE, FALSE);
  EXPECT_EQ(990, c.m_Segments[0].m_nEndIndex);
  EXPECT_EQ(id, c.m_Segments[0].m_nID);
  EXPECT_EQ(1, c.m_Segments[0].m_nUseCount);
  EXPECT_EQ(&c.m_Segments[0], c.FindElementByID(id));

  // a used element survives deletion, selected
  c.DeleteSelected();
  ASSERT_EQ(1u, c.m_Segments.size());
  EXPECT_TRUE(c.m_Segments[0].m_bSelected);
  ASSERT_TRUE(c.ReleaseElement(id));
  c.DeleteSelected();
  EXPECT_TRUE(c.m_Segments.empty());
  EXPECT_FALSE(c.ReleaseElement(id));

  // merging the first two selected segments; those between stay
  for (int k = 0; k < 4; ++k) c.m_Segments.push_back(c.MakeSegment(k * 200, k * 200 + 150));
  c.m_Segments[1].m_bSelected = c.m_Segments[3].m_bSelected = TRUE;
  ASSERT_TRUE(c.MergeSelectedSegments());
  ASSERT_EQ(3u, c.m_Segments.size());
  EXPECT_EQ(200, c.m_Segments[1].m_nStartIndex);
  EXPECT_EQ(750, c.m_Segments[1].m_nEndIndex);
  EXPECT_EQ(400, c.m_Segments[2].m_nStartIndex);
  EXPECT_FALSE(c.MergeSelectedSegments());

  // hit tests: hidden segments are never found, hidden points are
  int idx = -1;
  EXPECT_TRUE(c.HitTestSegment({0.1, 0.05}, 0.01, idx));
  EXPECT_EQ(0, idx);
  c.m_Segments[0].m_bVisible = FALSE;
  EXPECT_FALSE(c.HitTestSegment({0.1, 0.05}, 0.01, idx));
  EXPECT_EQ(3, idx);
  ASSERT_TRUE(c.AddPointFromSegment(&c.m_Segments[0], 1));
  c.m_ContourPoints.back().m_bVisible = FALSE;
  EXPECT_TRUE(c.HitTestPoint(c.m_ContourPoints.back().m_ptStart, 0.01, idx));
  EXPECT_EQ(75, c.m_ContourPoints.back().m_nStartIndex);
  EXPECT_FALSE(c.AddPointFromElement(1, &c.m_Segments[0]));  // a segment has no centre
  EXPECT_TRUE(c.AddPointFromElement(3, &c.m_Segments[0]));
  EXPECT_EQ(2, c.CountSelectedPoints() + 2);
  EXPECT_EQ(3, c.UnselectAllSegments());

  // rotations by whole turns change nothing
  const std::vector<CRealPoint> before = c.m_Points;
  for (double a : {-2 * PI, 0.0, 4 * PI}) {
    c.RotateAll(a);
    EXPECT_EQ(before[500], c.m_Points[500]);
  }
  c.RotateAll(-PI / 2);
  EXPECT_NEAR(before[500].y, c.m_Points[500].x, 1e-12);  // turned by 3 pi / 2
  EXPECT_NEAR(-before[500].x, c.m_Points[500].y, 1e-12);

  CContourAnalysis other(line.get());
  EXPECT_TRUE(other.CopyFromSameProfile(c));
  EXPECT_EQ(c.m_nNextID, other.m_nNextID);
  auto different = Profile(1001, [](double x) { return x; });
  CContourAnalysis third(different.get());
  EXPECT_FALSE(third.CopyFromSameProfile(c));
}

TEST_F(ContourAnalysis, ArcsFromClicks) {
  // a circular valley of radius 1 mm centred at (1, 1), sampled every micrometre
  auto valley = Profile(2001, [](double x) { return 1 - std::sqrt(std::max(0.0, 1 - (x - 1) * (x - 1))); });
  CContourAnalysis c(valley.get());
  c.m_dShortestSegment = 0.2;
  c.AddArcAt({1, 0});
  ASSERT_EQ(1u, c.m_Arcs.size());
  const CArc& arc = c.m_Arcs[0];
  EXPECT_NEAR(1, arc.m_dRadius, 1e-3);
  EXPECT_NEAR(1, arc.m_ptCentre.x, 1e-3);
  EXPECT_EQ(1, arc.m_nOrientation);
  EXPECT_LE(arc.m_nStartIndex, 950);  // the seed range is 950 .. 1050
  EXPECT_GE(arc.m_nEndIndex, 1050);
  // two clicks on the same point widen the range before fitting
  c.AddArcBetween({1, 0}, {1, 0});
  ASSERT_EQ(2u, c.m_Arcs.size());
  EXPECT_NEAR(1, c.m_Arcs[1].m_dRadius, 1e-3);
  int idx = -1;
  EXPECT_TRUE(c.HitTestArc({1, 0.001}, 0.01, idx));
  EXPECT_TRUE(c.AddPointFromElement(2, &c.m_Arcs[0]));
  EXPECT_NEAR(0, c.m_ContourPoints.back().m_ptStart.y, 1e-3);
}

}  // namespace
