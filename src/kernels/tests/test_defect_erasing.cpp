/*
 * Tests the rebuilding of missing or selected points, together with the grain measures and label
 * images that describe zones of points. Most tests punch holes in a plane or a short profile, set
 * up a step saying which points to treat, by which method and from which references, then run it
 * and compare heights and mask. The step changes the surface in place and returns 1 on success and
 * 0 on refusal, so tests that compare methods start each one from a new surface or a copy. One raw
 * height unit of these fixtures is 0.001 µm.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DefectErasing.h"
#include "GrainMeasures.h"
#include "KXMatrix16Series.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

using fixtures::HeightUm;
using fixtures::PlaneSurface;

namespace {

// Both corners are included. An existing mask is reused, so successive calls add holes instead of
// dropping earlier ones. The garbage height makes a wrong result obvious if an unmeasured point is
// ever read as a reference.
void Hole(CKXMatrix16& m, int x0, int y0, int x1, int y1, LONG garbage = -999999) {
  CMask* p = m.GetMask() ? m.GetMask() : AddMask(m);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      p->Cell(x, y) = MASK_NOT_MEASURED;
      m.At(x, y) = garbage;
    }
}

std::unique_ptr<CSnake> Polygon(std::initializer_list<CRealPoint> points) {
  // Static, so the address handed to the snake stays valid however long the snake lives.
  static const RECT kLimits = {0, 0, 10000, 10000};
  auto s = std::make_unique<CSnake>(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  for (const CRealPoint& p : points) s->AddPoint(p);
  return s;
}

}  // namespace

// Grain 1 is the 3 x 3 block of columns 2..4 and rows 1..3, so its centroid is 3 and its seed, (4,
// 3), is the last of its pixels in row order. The one-pass boxes must agree with the measures
// taken grain by grain.
TEST(GrainMeasures, OneGrainAndAllBoxesInOnePass) {
  CBinaryMatrix img(6, 5);
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) img.At(x, y) = 1;
  img.At(0, 0) = img.At(1, 1) = 2;  // diagonal pair: 135 degrees
  img.SetZRange(0, 3);             // label 3 has no pixel
  CGrainMeasures g;
  ComputeGrainMeasures(&img, 1, g);
  EXPECT_EQ(g.m_nPixelCount, 9);
  EXPECT_EQ(g.m_nMinX, 2);
  EXPECT_EQ(g.m_nMaxY, 3);
  EXPECT_EQ(g.m_nSeedX, 4);
  EXPECT_EQ(g.m_nSeedY, 3);
  EXPECT_DOUBLE_EQ(g.m_dCentroidX, 3);
  EXPECT_DOUBLE_EQ(g.m_dArea, 9);
  EXPECT_DOUBLE_EQ(g.m_dOrientation, 0);  // Sxy = 0: untouched
  CGrainMeasures d;
  ComputeGrainMeasures(&img, 2, d);
  EXPECT_NEAR(d.m_dOrientation, 135, 1e-9);

  std::vector<CGrainMeasures> all;
  ComputeGrainBoxes(&img, all);
  // The vector is sized by the Z maximum of the image, not by the labels found, so label 3 has an
  // entry with no pixels. Label k + 1 is stored at index k.
  ASSERT_EQ(all.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    CGrainMeasures one;
    ComputeGrainMeasures(&img, k + 1, one);
    EXPECT_EQ(all[k].m_nPixelCount, one.m_nPixelCount);
    EXPECT_EQ(all[k].m_nMinX, one.m_nMinX);
    EXPECT_EQ(all[k].m_nMaxX, one.m_nMaxX);
    EXPECT_EQ(all[k].m_nMinY, one.m_nMinY);
    EXPECT_EQ(all[k].m_nMaxY, one.m_nMaxY);
    EXPECT_EQ(all[k].m_nSeedX, one.m_nSeedX);
  }
  EXPECT_EQ(all[2].m_nPixelCount, 0);
}

TEST(GrainMeasures, MaskSurfaceByBinaryImage) {
  auto s = PlaneSurface(6, 4, 1, 10, 0);
  AddMask(*s)->Cell(1, 1) = MASK_NOT_MEASURED;
  CBinaryMatrix img(4, 4);
  img.At(1, 1) = img.At(2, 1) = img.At(3, 3) = 1;
  // With FALSE the image is laid on the surface cell by cell from the origin, whatever the
  // offsets. The 4 x 4 image is narrower than the surface; points beyond it come out unmeasured.
  auto m = MaskSurfaceByBinaryImage(s.get(), &img, FALSE, CurrentComputationContext());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMask()->CountValue(MASK_MEASURED), 2);  // (1, 1) was not measured
  EXPECT_TRUE(m->GetMask()->IsMeasured(2, 1));
  EXPECT_TRUE(m->GetMask()->IsMeasured(3, 3));

  // Offsets one surface step apart shift the image; far apart, nothing overlaps.
  img.SetAxisOffset(AXIS_X, 2 * s->GetStepInLengthUnits(AXIS_X));
  // The result is a separate surface: had the first call changed the source's mask, (4, 1) and (5,
  // 3) could not be measured here.
  m = MaskSurfaceByBinaryImage(s.get(), &img, TRUE, CurrentComputationContext());
  EXPECT_TRUE(m->GetMask()->IsMeasured(4, 1));
  EXPECT_TRUE(m->GetMask()->IsMeasured(5, 3));
  // The pixel at (1, 1) now falls on (3, 1), which is measured, so all three pixels count instead
  // of two.
  EXPECT_EQ(m->GetMask()->CountValue(MASK_MEASURED), 3);
  img.SetAxisOffset(AXIS_X, 100.0);
  m = MaskSurfaceByBinaryImage(s.get(), &img, TRUE, CurrentComputationContext());
  // No overlap is still a valid result: a surface with every point unmeasured, not a null pointer.
  EXPECT_EQ(m->GetMask()->CountValue(MASK_MEASURED), 0);
  EXPECT_EQ(MaskSurfaceByBinaryImage(nullptr, &img, TRUE, CurrentComputationContext()), nullptr);
}

TEST(EraseDefects, HolesOfAPlaneAreRebuilt) {
  auto ref = PlaneSurface(14, 12, 25, -40, 3000);
  for (int nMethod : {DEFECTS_SMOOTH, DEFECTS_LINE_OR_PLANE}) {
    auto s = PlaneSurface(14, 12, 25, -40, 3000);
    Hole(*s, 3, 3, 5, 4);
    // A hole of a single point stands beside the larger one, so that both sizes are rebuilt in the
    // same run.
    Hole(*s, 9, 8, 9, 8);
    CDefectsNMPOperation step;
    step.m_bNonMeasuredOnly = TRUE;
    step.m_nMethod = nMethod;
    step.m_nReferenceSource = DEFECTS_REFERENCE_WHOLE;
    ASSERT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 1);
    EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 0);
    // A fitted plane must give the plane back almost exactly. The smooth shape may stray by 0.03
    // µm, which is 30 raw units, a little more than the 25 between two columns.
    const double tol = nMethod == DEFECTS_LINE_OR_PLANE ? 1e-6 : 0.03;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 14; ++x) EXPECT_NEAR(HeightUm(*s, x, y), HeightUm(*ref, x, y), tol) << nMethod << x << y;
  }
}

TEST(EraseDefects, WithoutMaskOrFlagsAndWholeSurfaceValues) {
  auto s = PlaneSurface(5, 4, 3, 1, 7);
  const auto before = Samples(*s);
  CDefectsNMPOperation step;
  step.m_bNonMeasuredOnly = TRUE;
  // Having nothing to rebuild is a success that leaves the samples alone; only a missing surface
  // or step gives 0.
  EXPECT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 1);
  EXPECT_EQ(Samples(*s), before);
  EXPECT_EQ(EraseDefects(nullptr, &step, CurrentComputationContext()), 0);
  EXPECT_EQ(EraseDefects(s.get(), nullptr, CurrentComputationContext()), 0);

  step.m_bNonMeasuredOnly = FALSE;  // every point rebuilt
  step.m_nMethod = DEFECTS_NON_MEASURED;
  ASSERT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 1);
  // The surface had no mask, so the step had to create one; all 5 * 4 points are then marked.
  EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 20);

  // A new surface is needed, because the previous step left no measured point to serve as
  // reference.
  auto t = PlaneSurface(5, 4, 3, 1, 7);
  step.m_nMethod = DEFECTS_MEAN;
  step.m_nReferenceSource = DEFECTS_REFERENCE_WHOLE;
  ASSERT_EQ(EraseDefects(t.get(), &step, CurrentComputationContext()), 1);
  // Every point takes the one mean, so it is enough to compare each with the first.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_DOUBLE_EQ(HeightUm(*t, x, y), HeightUm(*t, 0, 0));
}

TEST(EraseDefects, SmallZonesAndDilation) {
  auto s = PlaneSurface(20, 10, 0, 0, 500);
  Hole(*s, 1, 1, 5, 2, 0);    // 10 points: treated
  Hole(*s, 10, 1, 12, 4, 0);  // 12 points: left alone
  CDefectsNMPOperation step;
  step.m_bNonMeasuredOnly = TRUE;
  step.m_bSmallZones = TRUE;
  // The limit is inclusive here: a zone of exactly 10 points is treated and one of 12 is not.
  // FillLabelledZones below treats only zones smaller than its limit.
  step.m_nSmallZoneSize = 10;
  step.m_nMethod = DEFECTS_MAXIMUM;
  ASSERT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 1);
  EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 12);
  EXPECT_TRUE(s->GetMask()->IsMeasured(3, 2));

  // A surface is dilated by at least one point: the ring around the left hole is rebuilt too.
  auto d = PlaneSurface(9, 9, 0, 0, 100);
  // This odd height touches the hole, so it disappears only if the dilation reaches it. The
  // minimum then gives 100, not the 0 stored in the hole, because unmeasured points are no
  // references.
  d->At(3, 4) = 555;
  Hole(*d, 4, 4, 4, 4, 0);
  // The heights were written straight into the samples, so the Z range is brought up to date
  // before the step runs.
  d->RecomputeZRange();
  CDefectsNMPOperation dil;
  dil.m_bNonMeasuredOnly = TRUE;
  dil.m_bDilation = TRUE;
  dil.m_dDilationDistance = 0.0001;  // a tenth of a step
  dil.m_nMethod = DEFECTS_MINIMUM;
  ASSERT_EQ(EraseDefects(d.get(), &dil, CurrentComputationContext()), 1);
  EXPECT_DOUBLE_EQ(HeightUm(*d, 3, 4), HeightUm(*d, 0, 0));

  // On a profile the same distance changes nothing: only the hole is rebuilt.
  auto p = fixtures::Metric(MakeProfile({100, 100, 555, 0, 100, 100}));
  AddMask(*p)->Cell(3, 0) = MASK_NOT_MEASURED;
  ASSERT_EQ(EraseDefects(p.get(), &dil, CurrentComputationContext()), 1);
  // The neighbour of the hole keeps its 555, and 555 - 100 = 455 raw units are 0.455 µm.
  EXPECT_DOUBLE_EQ(HeightUm(*p, 2, 0) - HeightUm(*p, 0, 0), 0.455);
  dil.m_dDilationDistance = std::nan("");
  // A distance that is not a number cannot be turned into points, so the step is refused.
  EXPECT_EQ(EraseDefects(p.get(), &dil, CurrentComputationContext()), 0);
}

TEST(EraseDefects, ProfileLinesAndCurves) {
  // Runs of holes are bridged from the measured points around them; the points kept stay.
  auto p = MakeProfile({0, 10, 20, -1, -1, -1, 60, 61, 80});
  CMask* pMask = AddMask(*p);
  for (int x = 3; x <= 5; ++x) pMask->Cell(x, 0) = MASK_NOT_MEASURED;
  // Copied while the holes are still open, so that the second method starts from the same input as
  // the first.
  auto curve = std::make_unique<CKXMatrix16>(*p);
  CDefectsNMPOperation step;
  step.m_bNonMeasuredOnly = TRUE;
  step.m_nMethod = DEFECTS_LINE_OR_PLANE;
  ASSERT_EQ(EraseDefects(p.get(), &step, CurrentComputationContext()), 1);
  const double z0 = HeightUm(*p, 0, 0);
  std::vector<double> heights;
  // Heights are taken relative to the first point and brought back to raw units. The line from 20
  // at x = 2 to 60 at x = 6 rises by 10 a point, giving 30, 40 and 50.
  for (int x = 0; x < 9; ++x) heights.push_back(std::round((HeightUm(*p, x, 0) - z0) * 1000));
  EXPECT_EQ(heights, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 61, 80}));

  step.m_nMethod = DEFECTS_SMOOTH;
  ASSERT_EQ(EraseDefects(curve.get(), &step, CurrentComputationContext()), 1);
  EXPECT_EQ(curve->GetMask()->CountValue(MASK_NOT_MEASURED), 0);
  const double c0 = HeightUm(*curve, 0, 0);
  // A curve need not pass through the middle of the line, so the gap's centre gets a tolerance of
  // 6 raw units around 40.
  EXPECT_NEAR((HeightUm(*curve, 4, 0) - c0) * 1000, 40, 6);
  EXPECT_NEAR((HeightUm(*curve, 7, 0) - c0) * 1000, 61, 1e-6);  // measured points stay

  // A segment whose first point is itself to be rebuilt starts from 0.
  auto q = MakeProfile({-5, 50, 50, 50});
  AddMask(*q)->Cell(0, 0) = MASK_NOT_MEASURED;
  step.m_nMethod = DEFECTS_LINE_OR_PLANE;
  ASSERT_EQ(EraseDefects(q.get(), &step, CurrentComputationContext()), 1);
  EXPECT_EQ(q->GetMask()->CountValue(MASK_NOT_MEASURED), 1);  // the end of a segment is not written
}

TEST(EraseDefects, SelectionShapesAndTheirReferences) {
  // Heights 100 * x; the selection's outline runs through columns 2 and 7 of a 10 x 10 surface.
  auto make = [] { return PlaneSurface(10, 10, 100, 0, 0); };
  // The inside excludes the outline: its extremes are columns 3 and 6, while the outline itself
  // reaches down to 2 and the whole surface up to 9.
  struct Case {
    int nMethod, nSource;
    double expectedX;  // the rebuilt height, in columns
  } cases[] = {{DEFECTS_MAXIMUM, DEFECTS_REFERENCE_INSIDE, 6},
               {DEFECTS_MINIMUM, DEFECTS_REFERENCE_INSIDE, 3},
               {DEFECTS_MINIMUM, DEFECTS_REFERENCE_OUTLINE, 2},
               {DEFECTS_MAXIMUM, DEFECTS_REFERENCE_WHOLE, 9}};
  for (const Case& c : cases) {
    auto s = make();
    const double h0 = HeightUm(*s, 0, 0);
    CDefectsNMPOperation step;
    step.m_bRegion = 1;
    // The corners are fractions of the surface: 0.25 and 0.75 land on columns 2 and 7.
    step.m_pSnake = Polygon({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}});
    step.m_nMethod = c.nMethod;
    step.m_nReferenceSource = c.nSource;
    ASSERT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 1) << c.nMethod << c.nSource;
    // A column is 100 raw units, or 0.1 µm, so multiplying by 10 turns a height into a column
    // number.
    EXPECT_NEAR((HeightUm(*s, 4, 4) - h0) * 10, c.expectedX, 1e-6) << c.nMethod << c.nSource;
    EXPECT_NEAR((HeightUm(*s, 0, 4) - h0) * 10, 0, 1e-6);  // outside the selection
    EXPECT_NEAR((HeightUm(*s, 9, 9) - h0) * 10, 9, 1e-6);
  }
  // No measured reference: the step fails and the surface stays.
  auto s = make();
  // The hole covers the whole surface, which leaves the mean without a single reference inside the
  // selection.
  Hole(*s, 0, 0, 9, 9, 0);
  const auto before = Samples(*s);
  CDefectsNMPOperation step;
  step.m_bRegion = 1;
  step.m_pSnake = Polygon({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}});
  step.m_nMethod = DEFECTS_MEAN;
  step.m_nReferenceSource = DEFECTS_REFERENCE_INSIDE;
  EXPECT_EQ(EraseDefects(s.get(), &step, CurrentComputationContext()), 0);
  EXPECT_EQ(Samples(*s), before);
}

TEST(EraseDefects, SeriesOfProfilesAndOtherKinds) {
  CKXMatrix16Series series;
  for (int i = 0; i < 3; ++i) {
    auto p = MakeProfile({10, 20, 0, 40, 50});
    AddMask(*p)->Cell(2, 0) = MASK_NOT_MEASURED;
    // The series takes over the released profile, so the test must not delete it.
    ASSERT_TRUE(series.InsertProfile(i, p.release()));
  }
  CDefectsNMPOperation step;
  step.m_bNonMeasuredOnly = TRUE;
  step.m_nMethod = DEFECTS_LINE_OR_PLANE;
  ASSERT_EQ(EraseDefectsOfStudiable(&series, &step, nullptr, nullptr, CurrentComputationContext()), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(series.GetMember(i)->GetMask()->CountValue(MASK_NOT_MEASURED), 0);
  CBinaryMatrix img(3, 3);
  // A binary image goes through as a success, not as an error, although the step is meant for
  // heights.
  EXPECT_EQ(EraseDefectsOfStudiable(&img, &step, nullptr, nullptr, CurrentComputationContext()), 1);
}

TEST(FillLabelledZones, KindsAndSmallZones) {
  auto s = PlaneSurface(8, 6, 10, 0, 0);
  Hole(*s, 2, 2, 2, 2, 0);
  Hole(*s, 5, 1, 6, 4, 0);  // 8 points
  std::unique_ptr<CBinaryMatrix> labels;
  // The label image is created by the call and handed back through the first argument; its Z
  // maximum is the number of zones found, here 2. The zone of 8 points is not below the limit of 8
  // and stays open.
  ASSERT_EQ(FillLabelledZones(labels, s.get(), 0, 2, TRUE, 8, FALSE, nullptr, CurrentComputationContext()), 1);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->GetZMax(), 2);
  EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 8);  // only zones of fewer than 8 points
  // The highest column is 7, and 7 * 10 = 70 raw units above column 0.
  EXPECT_DOUBLE_EQ(HeightUm(*s, 2, 2) - HeightUm(*s, 0, 0), 0.070);  // the Z maximum

  ASSERT_EQ(FillLabelledZones(labels, s.get(), 2, 1, FALSE, 0, FALSE, nullptr, CurrentComputationContext()), 1);
  // Without the size limit the zone left open by the first call is filled as well.
  EXPECT_EQ(s->GetMask()->CountValue(MASK_NOT_MEASURED), 0);

  auto p = MakeProfile({10, 20, 0, 0, 50, 60});
  AddMask(*p)->Cell(2, 0) = MASK_NOT_MEASURED;
  p->GetMask()->Cell(3, 0) = MASK_NOT_MEASURED;
  std::unique_ptr<CBinaryMatrix> none;
  ASSERT_EQ(FillLabelledZones(none, p.get(), 2, 3, FALSE, 0, FALSE, nullptr, CurrentComputationContext()), 1);
  const double z0 = HeightUm(*p, 0, 0);
  // The first point of the zone takes the height of its left neighbour and the last that of its
  // right one: 20 - 10 = 10 and 50 - 10 = 40 relative to the first point.
  EXPECT_NEAR((HeightUm(*p, 2, 0) - z0) * 1000, 10, 1e-6);  // from 20 to 50 over the zone
  EXPECT_NEAR((HeightUm(*p, 3, 0) - z0) * 1000, 40, 1e-6);
}

TEST(FillZoneByInverseDistance, ZoneSurroundedByOtherLabels) {
  auto s = MakeSurface(5, 5, [](int, int) { return 70; });
  CBinaryMatrix labels(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) labels.At(x, y) = 2;
  labels.At(2, 2) = 1;
  // The centre starts away from 70 so that the fill shows. Its references are all 70, and a
  // weighted mean of equal heights is that height whatever the distances.
  s->At(2, 2) = 0;
  EXPECT_EQ(CountNeighboursWithLabel(1, RECT{1, 1, 3, 3}, 2, labels, 1), 1);
  EXPECT_EQ(CountNeighboursWithLabel(1, RECT{1, 1, 0, 0}, 2, labels, 3), 1);  // empty: whole image
  ASSERT_EQ(FillZoneByInverseDistance(s.get(), labels, 1, RECT{2, 2, 2, 2}, nullptr), 1);
  EXPECT_EQ(s->At(2, 2), 70);
}
