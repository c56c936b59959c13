// Grain measures of drawn shapes (discs, stretched pixels, orientations, labels without pixels),
// grain volumes over a surface, the split by codes that never reach, and the record's archive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BinaryMatrix.h"
#include "GrainMeasures.h"
#include "KernelTestHelpers.h"
#include "ProxyBarGraph.h"
#include "SurfaceFixtures.h"
#include "objects_fixture.h"

namespace {

using objects_test::B;
using objects_test::Bytes;

CBinaryMatrix Labels(int nx, int ny, const std::vector<POINT>& points, LONG nValue = 1) {
  CBinaryMatrix img(nx, ny);
  for (const POINT& p : points) img.At(p.x, p.y) = nValue;
  img.SetZRange(nValue < 0 ? nValue : 0, nValue < 0 ? 0 : nValue);
  return img;
}

std::vector<POINT> Disc(int cx, int cy, int r) {
  std::vector<POINT> v;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) v.push_back({x, y});
  return v;
}

CGrainMeasures Measure(const CBinaryMatrix& img, CGrainMeasures g = {}) {
  ComputeGrainMeasures(&img, 1, g);
  ComputeGrainPerimeter(&img, 1, g);
  ComputeGrainDiameters(&img, 1, g);
  return g;
}

// A record whose every field differs, so that a swap of two fields shows.
CGrainMeasures Distinct() {
  CGrainMeasures g;
  g.m_nLabel = 7, g.m_nPixelCount = 12, g.m_dArea = 1.5, g.m_nSeedX = 3, g.m_nSeedY = 4;
  g.m_dCentroidX = 2.25, g.m_dCentroidY = 3.5;
  g.m_nMinX = 1, g.m_nMinY = 2, g.m_nMaxX = 5, g.m_nMaxY = 6;
  double* const d[] = {&g.m_dOrientation, &g.m_dEquivalentDiameter, &g.m_dMeanDiameter, &g.m_dMinDiameter,
                       &g.m_dMinDiameterAngle, &g.m_dMaxDiameter, &g.m_dMaxDiameterAngle, &g.m_dPerimeter,
                       &g.m_dFormFactor, &g.m_dAspectRatio, &g.m_dRoundness, &g.m_dCompactness};
  for (int i = 0; i < 12; ++i) *d[i] = 10.5 + i;
  return g;
}

B Fields(const CGrainMeasures& g) {
  B b;
  b.i32(g.m_nLabel).i32(g.m_nPixelCount).f64(g.m_dArea).i32(g.m_nSeedX).i32(g.m_nSeedY);
  b.f64(g.m_dCentroidX).f64(g.m_dCentroidY).i32(g.m_nMinX).i32(g.m_nMinY).i32(g.m_nMaxX).i32(g.m_nMaxY);
  for (int i = 0; i < 12; ++i) b.f64(10.5 + i);
  return b;
}

void ExpectSame(const CGrainMeasures& a, const CGrainMeasures& b) {
  EXPECT_EQ(a.m_nLabel, b.m_nLabel);
  EXPECT_EQ(a.m_nPixelCount, b.m_nPixelCount);
  EXPECT_EQ(a.m_nSeedY, b.m_nSeedY);
  EXPECT_EQ(a.m_dCentroidY, b.m_dCentroidY);
  EXPECT_EQ(a.m_nMaxY, b.m_nMaxY);
  EXPECT_EQ(a.m_dOrientation, b.m_dOrientation);
  EXPECT_EQ(a.m_dCompactness, b.m_dCompactness);
}

}  // namespace

TEST(GrainShapes, DiscsStretchedPixelsAndOrientations) {
  // The chords end on the first pixel outside, so the longest passes the diameter by a few pixels.
  for (int r : {6, 15, 40}) {
    SCOPED_TRACE(r);
    const double dLow = r / (r + 2.0);
    const CGrainMeasures g = Measure(Labels(2 * r + 5, 2 * r + 5, Disc(r + 2, r + 2, r)));
    EXPECT_NEAR(g.m_dArea, M_PI * r * r, 2.0 * r + 1);  // within one pixel row
    EXPECT_NEAR(g.m_dEquivalentDiameter, 2.0 * r, 0.5);
    EXPECT_GE(g.m_dMaxDiameter, 2.0 * r);
    EXPECT_LE(g.m_dMaxDiameter, 2.0 * r + 4);
    EXPECT_GT(g.m_dRoundness, dLow * dLow);
    EXPECT_LT(g.m_dRoundness, 1.0);
    EXPECT_GT(g.m_dCompactness, dLow);
    EXPECT_LT(g.m_dCompactness, 1.0);
    EXPECT_NEAR(g.m_dFormFactor, 1.0, 0.15);
  }

  // Rows twice as tall as columns: the 3 x 3 square covers 18 square steps and its rows count double.
  CBinaryMatrix tall = Labels(9, 9, {{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}});
  tall.SetStepUnit(AXIS_X, u"\u00B5m");
  tall.SetStepUnit(AXIS_Y, u"\u00B5m");
  tall.SetStep(AXIS_X, 1.0);
  tall.SetStep(AXIS_Y, 2.0);
  const CGrainMeasures t = Measure(tall);
  EXPECT_DOUBLE_EQ(t.m_dArea, 18.0);
  EXPECT_NEAR(t.m_dPerimeter, 2 * 2 + 2 + std::sqrt(5.0) * 3, 1e-9);
  // On those pixels a falling diagonal of pixels falls two steps of X per step: its axis is at
  // 180 - atan(2) degrees.
  CBinaryMatrix tallDiagonal = Labels(8, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  tallDiagonal.SetStepUnit(AXIS_X, u"\u00B5m");
  tallDiagonal.SetStepUnit(AXIS_Y, u"\u00B5m");
  tallDiagonal.SetStep(AXIS_X, 1.0);
  tallDiagonal.SetStep(AXIS_Y, 2.0);
  EXPECT_NEAR(Measure(tallDiagonal).m_dOrientation, 180 - std::atan(2.0) * 180 / M_PI, 1e-9);

  struct Case {
    const char* pszName;
    std::vector<POINT> points;
    double dOrientation, dTolerance;
  };
  const Case cases[] = {
      {"falling diagonal", {{0, 0}, {1, 1}, {2, 2}}, 135, 1e-9},
      {"rising diagonal", {{0, 2}, {1, 1}, {2, 0}}, 45, 1e-9},
      {"nearly vertical", {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}, {4, 6}}, 90, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    EXPECT_NEAR(Measure(Labels(8, 8, c.points)).m_dOrientation, c.dOrientation, c.dTolerance);
  }
}

// The major axis of filled ellipses, counter-clockwise from +x with row 0 at the top. Axis-aligned
// ones have no cross moment and are decided by the larger spread; a disc has no major axis and the
// record keeps what it held.
TEST(GrainShapes, EllipseOrientations) {
  auto Ellipse = [](double dDegrees, double a, double b) {
    // Exact axes at 0 and 90 degrees, so that the drawn pixels are symmetric.
    const double t = dDegrees * M_PI / 180;
    const double c = dDegrees == 90 ? 0 : std::cos(t), s = dDegrees == 0 ? 0 : std::sin(t);
    std::vector<POINT> v;
    for (int y = 0; y < 41; ++y)
      for (int x = 0; x < 41; ++x) {
        const double dx = x - 20, dy = y - 20;
        const double u = dx * c - dy * s, w = dx * s + dy * c;
        if (u * u / (a * a) + w * w / (b * b) <= 1) v.push_back({x, y});
      }
    return v;
  };
  struct Case {
    double dDrawn, a, b, dExpected, dTolerance;
  };
  const Case cases[] = {
      {0, 15, 5, 0, 0},      {30, 15, 5, 30, 1.5},  {90, 15, 5, 90, 0}, {135, 15, 5, 135, 1.5},
      {0, 15, 15, 33, 0},  // disc
      {0, 3, 0.5, 0, 0},     {90, 3, 0.5, 90, 0},  // single rows and columns of pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dDrawn);
    SCOPED_TRACE(c.b);
    CGrainMeasures held;
    held.m_dOrientation = 33;
    EXPECT_NEAR(Measure(Labels(41, 41, Ellipse(c.dDrawn, c.a, c.b)), held).m_dOrientation, c.dExpected, c.dTolerance);
  }
  // Pixels twice as tall as wide: a square of pixels is a grain stretched along Y.
  CBinaryMatrix tall = Labels(9, 9, {{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}});
  tall.SetStepUnit(AXIS_X, u"\u00B5m");
  tall.SetStepUnit(AXIS_Y, u"\u00B5m");
  tall.SetStep(AXIS_X, 1.0);
  tall.SetStep(AXIS_Y, 2.0);
  EXPECT_EQ(Measure(tall).m_dOrientation, 90);
}

TEST(GrainShapes, LabelsWithoutPixelsAndCodesThatNeverReach) {
  std::vector<CGrainMeasures> grains;
  int nCount = 0;
  // Label 2 has no pixel: its record is cleared but for the label, its neighbours measured.
  CBinaryMatrix gap = Labels(6, 6, {{0, 0}, {1, 0}});
  gap.At(4, 4) = 3;
  gap.SetZRange(0, 3);
  ASSERT_TRUE(ComputeAllGrainMeasures(&gap, grains, nCount, nullptr));
  ASSERT_EQ(nCount, 3);
  EXPECT_EQ(grains[1].m_nLabel, 2);
  EXPECT_EQ(grains[1].m_nPixelCount, 0);
  EXPECT_EQ(grains[1].m_dMaxDiameter, 0);
  EXPECT_EQ(grains[1].m_dPerimeter, 0);
  EXPECT_EQ(grains[2].m_nPixelCount, 1);
  EXPECT_GT(grains[0].m_dPerimeter, 0);

  // Codes outside 1..11 never reach, whatever the threshold: every grain goes to the other image.
  for (int nCode : {0, 12, 13, 14}) {
    SCOPED_TRACE(nCode);
    CBinaryMatrix* reached = nullptr;
    CBinaryMatrix* notReached = nullptr;
    ASSERT_TRUE(SplitGrainsByThreshold(&gap, reached, notReached, grains, nCode, -1e300, nullptr));
    std::unique_ptr<CBinaryMatrix> a(reached), b(notReached);
    EXPECT_EQ(reached->GetZMax(), 0);
    EXPECT_EQ(notReached->GetZMax(), 2);
    EXPECT_EQ(notReached->At(4, 4), 2);
  }
}

TEST(GrainVolume, HeightAndVolumeAboveTheLevel) {
  // Heights 0..10 along the columns (1 um by 1 um points, 1 nm per sample step); the grain covers
  // columns 6..8 of rows 1 and 2. Level at half the range: 5.
  auto surface = fixtures::Metric(k2test::MakeSurface(11, 4, [](int x, int) { return static_cast<LONG>(x); }));
  CBinaryMatrix labels = Labels(11, 4, {{6, 1}, {7, 1}, {8, 1}, {6, 2}, {7, 2}, {8, 2}, {1, 1}});
  labels.At(1, 1) = 2;  // another grain inside the box's rows stays out
  CGrainMeasures g;
  ComputeGrainMeasures(&labels, 1, g);
  double dHeight = -1, dVolume = -1;
  ASSERT_TRUE(ComputeGrainVolume(surface.get(), &labels, dHeight, dVolume, 0.5, g));
  EXPECT_NEAR(dHeight, 3 * 1.0 / 1000.0, 1e-12);  // 3 nm in micrometres
  // (1 + 2 + 3) x 2 rows of 1 nm over 1 um x 1 um, in cubic millimetres.
  EXPECT_NEAR(dVolume, 12 * 1e-6 * 1e-3 * 1e-3, 1e-20);

  // A grain below the level counts negative.
  ASSERT_TRUE(ComputeGrainVolume(surface.get(), &labels, dHeight, dVolume, 0.9, g));  // level 9
  EXPECT_NEAR(dHeight, -1e-3, 1e-12);
  EXPECT_NEAR(dVolume, -12 * 1e-12, 1e-20);

  // Different sizes, a null image or a grain without pixels in its box: nothing measured.
  auto other = fixtures::Metric(k2test::MakeSurface(10, 4, [](int x, int) { return static_cast<LONG>(x); }));
  EXPECT_FALSE(ComputeGrainVolume(other.get(), &labels, dHeight, dVolume, 0.5, g));
  EXPECT_EQ(dHeight, 0);
  EXPECT_EQ(dVolume, 0);
  EXPECT_FALSE(ComputeGrainVolume(nullptr, &labels, dHeight, dVolume, 0.5, g));
  CGrainMeasures empty;
  empty.m_nLabel = 5;
  dHeight = dVolume = -1;
  EXPECT_TRUE(ComputeGrainVolume(surface.get(), &labels, dHeight, dVolume, 0.5, empty));
  EXPECT_EQ(dHeight, 0);
  EXPECT_EQ(dVolume, 0);
}

TEST(GrainMeasuresArchive, InlineAndObjectForms) {
  const CGrainMeasures g = Distinct();
  const Bytes fields = Fields(g).v;
  const Bytes inlineForm = B(Fields(g)).zeros(64).v;
  // Inline: always the 216 bytes.
  CGrainMeasures copy = g;
  EXPECT_EQ(objects_test::Store([&](CArchive& ar) { copy.Serialize(ar); }), inlineForm);

  // Object form: the class record of schema 2, then the same bytes; load and store again unchanged.
  const Bytes objectForm = B().newClass("CGrainMeasures", 2).bytes(inlineForm).v;
  EXPECT_EQ(objects_test::StoreObject(&g), objectForm);
  std::unique_ptr<CGrainMeasures> loaded(objects_test::LoadObject<CGrainMeasures>(objectForm));
  ASSERT_TRUE(loaded);
  ExpectSame(*loaded, g);
  EXPECT_EQ(objects_test::StoreObject(loaded.get()), objectForm);

  // Read inline, the record ends after the compactness; an older document's object has no reserve.
  struct Case {
    const char* pszName;
    Bytes bytes;
    int nVersion;
    bool bObject;
  };
  const Case cases[] = {
      {"inline", B().bytes(fields).i32(99).v, 42, false},
      {"object of format 1", B().newClass("CGrainMeasures", 2).bytes(fields).i32(99).v, 1, true},
      {"object of schema 1", B().newClass("CGrainMeasures", 1).bytes(fields).i32(99).v, 42, true},
      {"object of format 2", B().newClass("CGrainMeasures", 2).bytes(inlineForm).i32(99).v, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CGrainMeasures read;
    LONG nNext = 0;
    objects_test::Load(
        c.bytes,
        [&](CArchive& ar) {
          if (c.bObject) {
            std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(CGrainMeasures)));
            ASSERT_TRUE(p);
            read = *static_cast<CGrainMeasures*>(p.get());
          } else {
            read.Serialize(ar);
          }
          ar >> nNext;
        },
        c.nVersion);
    ExpectSame(read, g);
    EXPECT_EQ(nNext, 99);
  }

  // A truncated record is the end-of-file error.
  const Bytes truncated(objectForm.begin(), objectForm.end() - 10);
  EXPECT_EQ(objects_test::LoadCause(truncated), CArchiveException::endOfFile);
}
