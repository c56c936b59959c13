// Grain perimeters and chord diameters of small drawn grains, every measure of a labelled image, and
// the split of the grains by a threshold on one measure, a cancel included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BinaryMatrix.h"
#include "GrainMeasures.h"
#include "ProxyBarGraph.h"

namespace {

// Label 1 on the listed points of an image of unit square pixels.
CBinaryMatrix Image(int nx, int ny, const std::vector<POINT>& points) {
  CBinaryMatrix img(nx, ny);
  for (const POINT& p : points) img.At(p.x, p.y) = 1;
  img.SetZRange(0, 1);
  return img;
}

std::vector<POINT> Rect(int x0, int y0, int x1, int y1) {
  std::vector<POINT> v;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) v.push_back({x, y});
  return v;
}

class CCancelling : public IBarGraph {
 public:
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0; }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 0; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return TRUE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0;
};

}  // namespace

// On pixels of any aspect the outline runs along the surface: a column more on a rectangle adds two
// X steps to its perimeter (its top and bottom), a row more two Y steps.
TEST(GrainPerimeterAndDiameters, EachColumnOrRowAddsTwoOfItsOwnSteps) {
  const struct {
    double dx, dy;
  } pixels[] = {{1, 1}, {1, 2}, {3, 1}};
  for (const auto& px : pixels) {
    SCOPED_TRACE(testing::Message() << px.dx << " x " << px.dy);
    auto perimeter = [&](int w, int h) {
      CBinaryMatrix img = Image(12, 12, Rect(2, 2, 1 + w, 1 + h));
      img.SetStepUnit(AXIS_X, u"\u00B5m");
      img.SetStepUnit(AXIS_Y, u"\u00B5m");
      img.SetStep(AXIS_X, px.dx);
      img.SetStep(AXIS_Y, px.dy);
      CGrainMeasures g;
      ComputeGrainMeasures(&img, 1, g);
      ComputeGrainPerimeter(&img, 1, g);
      return g.m_dPerimeter;
    };
    for (int k = 3; k <= 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(perimeter(k + 1, 4) - perimeter(k, 4), 2 * px.dx, 1e-9);
      EXPECT_NEAR(perimeter(4, k + 1) - perimeter(4, k), 2 * px.dy, 1e-9);
    }
  }
}

TEST(GrainPerimeterAndDiameters, SmallGrains) {
  struct Case {
    const char* pszName;
    std::vector<POINT> points;
    double dPerimeter, dMinDiameter, dMaxDiameter;  // a maximum of 0: not checked
  };
  const double r2 = std::sqrt(2.0);
  const Case cases[] = {
      {"3 x 3 square", Rect(3, 3, 5, 5), 4 + 3 * r2, 4, 4 * r2},
      {"bar of three", Rect(3, 4, 5, 4), r2 + 2, 2, 0},
      {"one pixel", {{4, 4}}, 0, 2, 2 * r2},
      {"bar on the border", Rect(0, 0, 2, 0), r2 + 2, 1, 0},  // the vertical chord ends on the border
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    CBinaryMatrix img = Image(9, 9, c.points);
    CGrainMeasures g;
    ComputeGrainMeasures(&img, 1, g);
    ComputeGrainPerimeter(&img, 1, g);
    ComputeGrainDiameters(&img, 1, g);
    EXPECT_NEAR(g.m_dPerimeter, c.dPerimeter, 1e-9);
    EXPECT_NEAR(g.m_dMinDiameter, c.dMinDiameter, 1e-6);
    if (c.dMaxDiameter > 0) {
      EXPECT_NEAR(g.m_dMaxDiameter, c.dMaxDiameter, 1e-6);
      EXPECT_NEAR(g.m_dAspectRatio, c.dMaxDiameter / c.dMinDiameter, 1e-6);
      EXPECT_NEAR(g.m_dCompactness, g.m_dEquivalentDiameter / c.dMaxDiameter, 1e-6);
    }
    if (c.dPerimeter > 0) {
      EXPECT_NEAR(g.m_dFormFactor, 4 * M_PI * g.m_dArea / (c.dPerimeter * c.dPerimeter), 1e-9);
    } else {
      EXPECT_EQ(g.m_dFormFactor, 0);  // a one-pixel grain keeps the cleared value
    }
  }
  // The square: form factor about 1.664; its first shortest chord is the vertical one.
  CBinaryMatrix square = Image(9, 9, Rect(3, 3, 5, 5));
  std::vector<CGrainMeasures> all;
  int nCount = 0;
  ASSERT_TRUE(ComputeAllGrainMeasures(&square, all, nCount, nullptr));
  ASSERT_EQ(nCount, 1);
  EXPECT_NEAR(all[0].m_dFormFactor, 1.664, 1e-3);
  EXPECT_EQ(all[0].m_dMinDiameterAngle, -90);
  EXPECT_EQ(all[0].m_dMaxDiameterAngle, -45);
}

TEST(GrainPerimeterAndDiameters, AllMeasuresAndTheSplit) {
  // Unlabelled grains of 1, 4 and 9 pixels: measured after labelling, in raster order.
  CBinaryMatrix img(12, 6);
  for (const auto& rect : {Rect(1, 1, 1, 1), Rect(3, 1, 4, 2), Rect(7, 1, 9, 3)})
    for (const POINT& p : rect) img.At(p.x, p.y) = BINARY_SET;
  img.SetZRange(BINARY_SET, 0);
  std::vector<CGrainMeasures> grains;
  int nCount = 0;
  ASSERT_TRUE(ComputeAllGrainMeasures(&img, grains, nCount, nullptr));
  ASSERT_EQ(nCount, 3);
  for (int i = 0; i < 3; ++i) {
    CGrainMeasures one;
    ComputeGrainMeasures(&img, i + 1, one);
    ComputeGrainDiameters(&img, i + 1, one);
    ComputeGrainPerimeter(&img, i + 1, one);
    EXPECT_EQ(grains[i].m_nLabel, i + 1);
    EXPECT_EQ(grains[i].m_dArea, one.m_dArea);
    EXPECT_EQ(grains[i].m_dOrientation, one.m_dOrientation);
    EXPECT_EQ(grains[i].m_dPerimeter, one.m_dPerimeter);
    EXPECT_EQ(grains[i].m_dMeanDiameter, one.m_dMeanDiameter);
  }
  CBinaryMatrix* reached = nullptr;
  CBinaryMatrix* notReached = nullptr;
  // Area 4 reaches the threshold 4.
  ASSERT_TRUE(SplitGrainsByThreshold(&img, reached, notReached, grains, 1, 4.0, nullptr));
  EXPECT_EQ(reached->GetZMax(), 2);
  EXPECT_EQ(notReached->GetZMax(), 1);
  EXPECT_EQ(reached->At(3, 1), 1);
  EXPECT_EQ(notReached->At(1, 1), 1);
  EXPECT_EQ(notReached->At(3, 1), 0);
  // A short array or a cancel leaves both outputs null.
  std::vector<CGrainMeasures> shortArray(grains.begin(), grains.begin() + 2);
  EXPECT_FALSE(SplitGrainsByThreshold(&img, reached, notReached, shortArray, 1, 4.0, nullptr));
  EXPECT_EQ(reached, nullptr);
  EXPECT_EQ(notReached, nullptr);
  CCancelling cancelling;
  IBarGraph* previous = SetCurrentBarGraph(&cancelling);
  EXPECT_FALSE(SplitGrainsByThreshold(&img, reached, notReached, grains, 1, 4.0, nullptr));
  EXPECT_FALSE(ComputeAllGrainMeasures(&img, grains, nCount, nullptr));
  SetCurrentBarGraph(previous);
  EXPECT_EQ(reached, nullptr);
  EXPECT_TRUE(grains.empty());
}
