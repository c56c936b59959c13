// The pseudo-3-D drawings against images worked out by hand: 3 x 3 surfaces in 40 x 40 bitmaps, where
// the fit gives 7.2 pixels per sample (36 pixels over an extent of 3 + 2 at the worst azimuth), the
// columns fall on x 13, 20, 27 and, in the plan view, the rows 0, 1, 2 on bitmap rows 26, 19, 12
// counted from the bottom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "ContinuousAxonometric.h"
#include "DIB.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StudiableImages.h"
#include "WiredAxonometric.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// An image with rows counted from the bottom, as the drawings address them.
struct TImage {
  int w, h;
  std::vector<int> px;
  TImage(int width, int height, int fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  int& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  void Rect(int x0, int x1, int y0, int y1, int c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) At(x, y) = c;
  }
};

TImage FromDIB(const CDIB& d) {
  TImage t(d.Width(), d.Height(), 0);
  for (int y = 0; y < d.Height(); ++y)
    for (int x = 0; x < d.Width(); ++x) t.At(x, y) = *d.GetPixelAddress(x, y);
  return t;
}

::testing::AssertionResult SameImage(const TImage& expected, const CDIB* dib) {
  if (!dib) return ::testing::AssertionFailure() << "no bitmap";
  const TImage got = FromDIB(*dib);
  if (got.w != expected.w || got.h != expected.h) return ::testing::AssertionFailure() << "size differs";
  std::ostringstream s;
  int bad = 0;
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x) {
      const int g = got.px[static_cast<size_t>(y) * got.w + x], e = expected.px[static_cast<size_t>(y) * got.w + x];
      if (g != e && ++bad <= 12) s << " (" << x << ", " << y << "): " << g << " not " << e << ";";
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ:" << s.str();
  return ::testing::AssertionSuccess();
}

std::unique_ptr<CKXMatrix16> Grid(int nx, int ny, const std::function<LONG(int, int)>& f) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = f(i, j);
  m->RecomputeZRange();
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  return m;
}

void MaskOut(CKXMatrix16* m, int i, int j) {
  if (!m->GetMask()) {
    ASSERT_TRUE(m->NewMask());
    m->GetMask()->Fill(MASK_MEASURED);
  }
  m->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
}

std::unique_ptr<CDIB> Continuous(const CKXMatrix16* m, int mode, int az, int el, int w = 40, int h = 40, int step = 1,
                                 const CZAxisDisplayPrefs* prefs = nullptr) {
  CContinuousAxonometric a;
  a.InitContinuous(step, h, m, az, el, w);
  a.m_nRenderingMode = mode;
  return std::unique_ptr<CDIB>(a.Render(nullptr, prefs, 6, 2, 1.0, 4.0));
}

std::unique_ptr<CDIB> Wired(const CKXMatrix16* m, int mode, int az, int el, int w = 40, int h = 40, int step = 1) {
  CWiredAxonometric a;
  a.InitWired(m, az, el, w, h, step);
  return std::unique_ptr<CDIB>(a.Render(nullptr, nullptr, mode, 6, 2));
}

// The plan view's cells: the cell ending at sample (1, 1) fills x 13..19 and rows 19..26, the one at
// (2, 2) x 20..26 and rows 12..19 (the nearer row of cells overwrites the shared row 19); the front
// wall falls onto row 12 and the box edges along column 0 and row 2 cover it.
TImage PlanView(int c11, int c21, int c12, int c22) {
  TImage e(40, 40, 253);
  e.Rect(13, 19, 20, 26, c11);
  e.Rect(20, 26, 20, 26, c21);
  e.Rect(13, 19, 13, 19, c12);
  e.Rect(20, 26, 13, 19, c22);
  e.Rect(13, 27, 12, 12, 252);
  e.Rect(13, 13, 12, 26, 252);
  return e;
}

}  // namespace

TEST(ContinuousAxonometric, PlanViewsMatchHandComputedImages) {
  // heights i + 3j over 0..8: colours of 4, 5, 7, 8 are 125, 156, 218, 249 (halves round up)
  auto ramp = Grid(3, 3, [](int i, int j) { return i + 3 * j; });
  EXPECT_TRUE(SameImage(PlanView(125, 156, 218, 249), Continuous(ramp.get(), 3, 0, 0).get()));
  // a flat surface has no range: every colour 0
  auto flat = Grid(3, 3, [](int, int) { return 5; });
  EXPECT_TRUE(SameImage(PlanView(0, 0, 0, 0), Continuous(flat.get(), 3, 0, 0).get()));
  // the far corner (2, 2) non-measured: its cell becomes the floor (254); range 0..7 gives 142, 178, 249
  auto holed = Grid(3, 3, [](int i, int j) { return i + 3 * j; });
  MaskOut(holed.get(), 2, 2);
  holed->SetZRange(0, 7);
  EXPECT_TRUE(SameImage(PlanView(142, 178, 249, 254), Continuous(holed.get(), 3, 0, 0).get()));
}

TEST(ContinuousAxonometric, LitReliefColoursTheCellsFromItsUprightImage) {
  // Mode 5: the cell ending at (i, j) takes the lit image's pixel (i, ny - j - 1), the image lit from
  // minus the drawing's azimuth at 45 degrees with the two doubles handed in.
  auto m = Grid(3, 3, [](int i, int j) { return (i * 5 + j * j * 3) % 7; });
  std::unique_ptr<CDIB> lit(MakeLitSurfaceImage(m.get(), TRUE, FALSE, nullptr, 0, 45, 1.0, 4.0));
  ASSERT_TRUE(lit);
  auto at = [&](int i, int j) { return static_cast<int>(*lit->GetPixelAddress(i, 2 - j)); };
  EXPECT_TRUE(SameImage(PlanView(at(1, 1), at(2, 1), at(1, 2), at(2, 2)), Continuous(m.get(), 5, 0, 0).get()));
}

TEST(ContinuousAxonometric, ReservedEntriesNeverTakeTheDepthOffset) {
  // Depths over a user range of 14 for data 0..7: offset trunc(7 / 14 * 249) = 124 on height colours
  // (4 -> 71 + 124, 5 -> 89 + 124, 7 -> 125 + 124); the floor of the holed cell stays 254.
  auto holed = Grid(3, 3, [](int i, int j) { return i + 3 * j; });
  MaskOut(holed.get(), 2, 2);
  holed->SetZRange(0, 7);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(holed.get(), prefs);
  prefs.m_nDisplayType = 1;
  prefs.m_nRangeMode = 1;
  prefs.m_dUserMin = 0;
  prefs.m_dUserMax = 14;
  EXPECT_TRUE(SameImage(PlanView(195, 213, 249, 254), Continuous(holed.get(), 3, 0, 0, 40, 40, 1, &prefs).get()));
}

namespace {

// Records the facets filled, to check which walls a partly non-measured cell gets.
class CFacetRecorder : public CContinuousAxonometric {
 public:
  struct TFill {
    std::vector<std::pair<int, int>> corners;
    int colour;
  };
  void DrawFacet(int i, int j, LONG h, int k, CDIB* pDIB) override {
    visited.insert({i, j});
    CContinuousAxonometric::DrawFacet(i, j, h, k, pDIB);
  }
  void FillFacet(CDIB* pDIB, const TAxoPoint* p, int nColour, int nOffset) override {
    TFill f{{}, nColour};
    for (int k = 0; k < 4; ++k) f.corners.push_back({p[k].x, p[k].y});
    fills.push_back(f);
    CContinuousAxonometric::FillFacet(pDIB, p, nColour, nOffset);
  }
  std::set<std::pair<int, int>> visited;
  std::vector<TFill> fills;
};

}  // namespace

TEST(ContinuousAxonometric, WallsAndFloorOfAMaskedCell) {
  // Seen from the side (elevation 90: rows vanish, heights 0 and 8 on bitmap rows 13 and 25), the
  // masked centre leaves each of the four cells two, one or no walls in 250 and a floor in 254.
  auto m = Grid(3, 3, [](int i, int j) { return i == 1 && j == 1 ? 0 : 8; });
  MaskOut(m.get(), 1, 1);
  CFacetRecorder a;
  a.InitContinuous(1, 40, m.get(), 0, 90, 40);
  a.m_nRenderingMode = 3;
  std::unique_ptr<CDIB> d(a.Render(nullptr, nullptr, 6, 2, 1, 4));
  ASSERT_TRUE(d);
  using P = std::vector<std::pair<int, int>>;
  const std::vector<CFacetRecorder::TFill> expected = {
      // cell at (1, 1), itself masked: walls Q-P (edge-on) and Q-L, then the floor
      {P{{13, 25}, {13, 25}, {13, 13}, {13, 13}}, 250}, {P{{13, 25}, {20, 25}, {20, 13}, {13, 13}}, 250},
      {P{{13, 13}, {20, 13}, {20, 13}, {13, 13}}, 254},
      // (2, 1), its previous point masked: walls Q-L and C-L
      {P{{20, 25}, {27, 25}, {27, 13}, {20, 13}}, 250}, {P{{27, 25}, {27, 25}, {27, 13}, {27, 13}}, 250},
      {P{{20, 13}, {27, 13}, {27, 13}, {20, 13}}, 254},
      // (1, 2), the previous line's point masked: walls Q-P and P-C
      {P{{13, 25}, {13, 25}, {13, 13}, {13, 13}}, 250}, {P{{13, 25}, {20, 25}, {20, 13}, {13, 13}}, 250},
      {P{{13, 13}, {20, 13}, {20, 13}, {13, 13}}, 254},
      // (2, 2), the diagonal corner masked: walls P-C and L-C
      {P{{20, 25}, {27, 25}, {27, 13}, {20, 13}}, 250}, {P{{27, 25}, {27, 25}, {27, 13}, {27, 13}}, 250},
      {P{{20, 13}, {27, 13}, {27, 13}, {20, 13}}, 254},
  };
  ASSERT_EQ(a.fills.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(a.fills[k].corners, expected[k].corners) << "fill " << k;
    EXPECT_EQ(a.fills[k].colour, expected[k].colour) << "fill " << k;
  }
  // The front wall (row 2) and the box edges cover the front: the walls show between rows 14 and 25.
  TImage e(40, 40, 253);
  e.Rect(13, 26, 13, 25, 250);
  e.Rect(13, 13, 13, 25, 252);
  e.Rect(13, 27, 13, 13, 252);
  EXPECT_TRUE(SameImage(e, d.get()));
}

TEST(ContinuousAxonometric, ScanOrderStepsAndSmallBitmaps) {
  // Step 4 on 101 x 101 visits 0, 4, ..., 96 and the last index 100 on each axis.
  auto big = Grid(101, 101, [](int i, int j) { return (i * j) % 17; });
  CFacetRecorder a;
  a.InitContinuous(4, 200, big.get(), 30, 30, 200);
  std::unique_ptr<CDIB> d(a.Render(nullptr, nullptr, 6, 2, 1, 4));
  ASSERT_TRUE(d);
  std::set<int> is, js;
  for (const auto& [i, j] : a.visited) is.insert(i), js.insert(j);
  std::set<int> want;
  for (int k = 0; k <= 96; k += 4) want.insert(k);
  want.insert(100);
  EXPECT_EQ(is, want);
  EXPECT_EQ(js, want);
  EXPECT_EQ(a.visited.size(), want.size() * want.size());

  // Azimuth 45 scans the columns from the right, 44 the rows from the front.
  auto small = Grid(3, 3, [](int i, int j) { return i + j; });
  for (const auto& [az, first, second] :
       std::vector<std::tuple<int, std::pair<int, int>, std::pair<int, int>>>{{44, {0, 0}, {1, 0}},
                                                                            {45, {2, 0}, {2, 1}}}) {
    struct COrder : CContinuousAxonometric {
      std::vector<std::pair<int, int>> order;
      void DrawFacet(int i, int j, LONG h, int k, CDIB* p) override {
        order.push_back({i, j});
        CContinuousAxonometric::DrawFacet(i, j, h, k, p);
      }
    } o;
    o.InitContinuous(1, 40, small.get(), az, 30, 40);
    std::unique_ptr<CDIB> r(o.Render(nullptr, nullptr, 6, 2, 1, 4));
    ASSERT_GE(o.order.size(), 2u);
    EXPECT_EQ(o.order[0], first) << az;
    EXPECT_EQ(o.order[1], second) << az;
  }

  // A 20 x 20 bitmap draws the sides only: x 6, 10, 13 and rows 13, 9, 6 at 3.6 pixels per sample.
  auto ramp = Grid(3, 3, [](int i, int j) { return i + 3 * j; });
  TImage e(20, 20, 253);
  e.Rect(6, 6, 6, 13, 252);
  e.Rect(6, 13, 6, 6, 252);
  EXPECT_TRUE(SameImage(e, Continuous(ramp.get(), 3, 0, 0, 20, 20).get()));
}

TEST(ContinuousAxonometric, BlockWiderThanTheBitmapStillFitsIt) {
  // 101 x 101 samples into 100 x 100: the worst azimuth spans 141 + 2, so 90 / 143 pixels per sample;
  // the plan view spans 63 pixels from x 19 (centre 50 - 31) and rows 17 to 80.
  auto flat = Grid(101, 101, [](int, int) { return 0; });
  std::unique_ptr<CDIB> d = Continuous(flat.get(), 3, 0, 0, 100, 100);
  ASSERT_TRUE(d);
  int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (*d->GetPixelAddress(x, y) != 253) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  EXPECT_EQ(x0, 19);
  EXPECT_EQ(x1, 82);
  EXPECT_EQ(y0, 17);
  EXPECT_EQ(y1, 80);
}

TEST(Axonometric, SizesThatDrawNothingIndexNothingOutside) {
  auto one = Grid(1, 1, [](int, int) { return 3; });
  auto ramp = Grid(3, 3, [](int i, int j) { return i + 3 * j; });
  // a single sample: background only, in both drawings
  for (const auto& d : {Continuous(one.get(), 3, 30, 30), Wired(one.get(), 6, 30, 30)}) {
    ASSERT_TRUE(d);
    EXPECT_TRUE(SameImage(TImage(40, 40, 253), d.get()));
  }
  // an empty bitmap: no bitmap
  EXPECT_FALSE(Continuous(ramp.get(), 3, 30, 30, 0, 0));
  EXPECT_FALSE(Wired(ramp.get(), 6, 30, 30, 0, 40));
  // a step beyond the surface visits its first and last samples only
  CFacetRecorder a;
  a.InitContinuous(10, 40, ramp.get(), 30, 30, 40);
  std::unique_ptr<CDIB> d(a.Render(nullptr, nullptr, 6, 2, 1, 4));
  EXPECT_EQ(a.visited, (std::set<std::pair<int, int>>{{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
  // a projection stretched far past the bitmap (X scale 4) fills and walks only inside it
  for (int az : {0, 60, 135, 200, 300}) {
    CContinuousAxonometric c;
    c.InitContinuous(1, 30, ramp.get(), az, 40, 30);
    c.m_dXScale = 4;
    c.m_nRenderingMode = 0;
    std::unique_ptr<CDIB> r(c.Render(nullptr, nullptr, 6, 2, 1, 4));
    EXPECT_TRUE(r);
    CWiredAxonometric w;
    w.InitWired(ramp.get(), az, 40, 30, 30, 1);
    w.m_dXScale = 4;
    r.reset(w.Render(nullptr, nullptr, 1, 6, 2));
    EXPECT_TRUE(r);
  }
}

TEST(Axonometric, ProjectionAnglesAndScaleQuadrants) {
  auto m = Grid(3, 3, [](int i, int j) { return 8 * (i == 1 && j == 1); });
  CAxonometric* a = nullptr;
  CWiredAxonometric w;
  a = &w;
  a->Init(m.get(), 0, 0, 40, 40, 1);
  a->SetAngles(0, 0);
  // the plan view: X = column, Y = row, heights without effect
  EXPECT_EQ(a->ProjectPoint(2, 1, 8).x, 2);
  EXPECT_EQ(a->ProjectPoint(2, 1, 8).y, 1);
  EXPECT_EQ(a->ProjectPoint(2, 1, 0).y, 1);
  EXPECT_EQ(a->ProjectPoint(2, 1, 8).colour, 249);
  // elevation 90 keeps only the heights in Y
  a->SetAngles(0, 90);
  EXPECT_EQ(a->ProjectPoint(2, 1, 8).y, -8);
  EXPECT_EQ(a->ProjectPoint(0, 2, 0).y, 0);
  // scales of 350 and of a negative azimuth follow the quadrant 270 to 359: the Z label at the top
  // of corner (0, 2), the horizontal labels under the edges from (2, 2)
  for (int az : {350, -10, 280}) {
    CWiredAxonometric s;
    s.InitWired(m.get(), az, 30, 60, 60, 1);
    s.m_bWithScales = 1;
    std::unique_ptr<CDIB> d(s.Render(nullptr, nullptr, 6, 6, 2));
    ASSERT_TRUE(d);
    const TAxoPoint top = s.ProjectToBitmap(0, 2, 8);
    EXPECT_EQ(s.m_anchors[0].x, top.x) << az;
    EXPECT_EQ(s.m_anchors[0].y, top.y) << az;
    // in thousandths of the bitmap, the Z label 10 rows above its anchor, rows from the top
    POINT p[3];
    s.GetLabelAnchors(d.get(), p);
    EXPECT_EQ(p[0].x, top.x * 1000 / 60) << az;
    EXPECT_EQ(p[0].y, (60 - top.y - 10) * 1000 / 60) << az;
    EXPECT_EQ(p[1].y, (60 - s.m_anchors[1].y) * 1000 / 60) << az;
    s.GetLabelAnchors(nullptr, p);
    EXPECT_EQ(p[2].x, 0);
  }
}

TEST(WiredAxonometric, FlatMeshShowsTheWholeGrid) {
  // Lines of the three rows on bitmap rows 12, 19, 26 and of the columns on x 13, 20, 27, in black
  // (255) over the second colour (254); outside the block the edge background becomes 253.
  auto flat = Grid(3, 3, [](int, int) { return 5; });
  TImage e(40, 40, 253);
  e.Rect(13, 27, 12, 26, 254);
  for (int y : {19, 26}) e.Rect(13, 27, y, y, 255);
  for (int x : {20, 27}) e.Rect(x, x, 12, 26, 255);
  e.Rect(13, 27, 12, 12, 252);
  e.Rect(13, 13, 12, 26, 252);
  EXPECT_TRUE(SameImage(e, Wired(flat.get(), 6, 0, 0).get()));
}

TEST(WiredAxonometric, PeakHidesTheWiresBehindIt) {
  // Elevation 45, heights 0 but 8 at the centre, in height colours (mode 1). Rows 0, 1, 2 at height 0
  // fall on bitmap rows 22, 17, 12; the peak on row 22 at x 20. The far line (row 0, colour 0) is hidden
  // where the peak's two slopes rise to row 22: x 19 to 21 keep the slopes' colours.
  auto m = Grid(3, 3, [](int i, int j) { return i == 1 && j == 1 ? 8 : 0; });
  TImage e(40, 40, 253);
  e.Rect(13, 27, 12, 22, 254);
  e.Rect(13, 27, 12, 12, 0);   // the near line
  e.Rect(27, 27, 13, 22, 0);   // the right edge up to the far line
  e.Rect(13, 18, 22, 22, 0);   // the far line left of the peak
  e.Rect(22, 27, 22, 22, 0);   // and right of it
  // the left slope from (13, 17) to the peak, 4-connected, colour 249 k / 12
  const int left[][3] = {{13, 17, 0},   {14, 17, 20},  {14, 18, 41},  {15, 18, 62},  {15, 19, 83},
                         {16, 19, 103}, {17, 19, 124}, {17, 20, 145}, {18, 20, 166}, {18, 21, 186},
                         {19, 21, 207}, {19, 22, 228}, {20, 22, 249}};
  // the right slope down to (27, 17), colour 249 - 249 k / 12
  const int right[][3] = {{21, 22, 229}, {21, 21, 208}, {22, 21, 187}, {22, 20, 166}, {23, 20, 146},
                          {24, 20, 125}, {24, 19, 104}, {25, 19, 83},  {25, 18, 63},  {26, 18, 42},
                          {26, 17, 21},  {27, 17, 0}};
  for (const auto& p : left) e.At(p[0], p[1]) = p[2];
  for (const auto& p : right) e.At(p[0], p[1]) = p[2];
  // the wire from the near line up to the peak, colour 249 k / 10 (its foot on row 12 is hidden)
  for (int k = 1; k <= 10; ++k) e.At(20, 12 + k) = 249 * k / 10;
  e.Rect(13, 27, 12, 12, 252);
  e.Rect(13, 13, 12, 22, 252);
  EXPECT_TRUE(SameImage(e, Wired(m.get(), 1, 0, 45).get()));
}

TEST(WiredAxonometric, WiresFallToTheFloorAtAHole) {
  // The far corner (2, 0) non-measured: the segment of the far line to it runs along row 26 to the
  // floor, grey (250) in mode 2; in mode 6 in the second colour (254), which at the block's far edge
  // is background reached from the bitmap's top (253). The mesh keeps its black wires.
  auto m = Grid(3, 3, [](int, int) { return 5; });
  MaskOut(m.get(), 2, 0);
  auto curves = Wired(m.get(), 2, 0, 0);
  auto mesh = Wired(m.get(), 6, 0, 0);
  ASSERT_TRUE(curves && mesh);
  EXPECT_EQ(*curves->GetPixelAddress(24, 26), 250);
  EXPECT_EQ(*curves->GetPixelAddress(16, 26), 0);
  EXPECT_EQ(*mesh->GetPixelAddress(24, 26), 253);
  EXPECT_EQ(*mesh->GetPixelAddress(27, 22), 253);
  EXPECT_EQ(*mesh->GetPixelAddress(16, 26), 255);
  EXPECT_EQ(*mesh->GetPixelAddress(24, 19), 255);
}

TEST(Axonometric, PicturesOfBothDrawings) {
  // A bumpy surface with a hole, drawn as a frame would: palette on 0..249, saved beside the binary.
  auto m = Grid(64, 48, [](int i, int j) {
    return static_cast<LONG>(400 * std::sin(i * 0.15) * std::cos(j * 0.2) + 5 * i + 3 * j);
  });
  for (int j = 20; j < 26; ++j)
    for (int i = 30; i < 38; ++i) MaskOut(m.get(), i, j);
  CKXPaletteArray palettes;
  CreateDefaultPalettes(palettes);
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  std::string folder(exe);
  folder = folder.substr(0, folder.rfind('/'));
  struct TPicture {
    const char* name;
    bool wired;
    int mode;
  };
  for (const TPicture& p : {TPicture{"shaded", false, 0}, TPicture{"mesh_colours", false, 2},
                            TPicture{"colours", false, 3}, TPicture{"lit", false, 5}, TPicture{"wire_mesh", true, 6},
                            TPicture{"wire_curves", true, 2}}) {
    std::unique_ptr<CDIB> d;
    if (p.wired) {
      CWiredAxonometric w;
      w.InitWired(m.get(), 30, 35, 320, 240, 1);
      w.m_bWithScales = 1;
      d.reset(w.Render(nullptr, nullptr, p.mode, 6, 6));
    } else {
      CContinuousAxonometric c;
      c.InitContinuous(1, 240, m.get(), 30, 35, 320);
      c.m_nRenderingMode = p.mode;
      c.m_bWithScales = 1;
      d.reset(c.Render(nullptr, nullptr, 6, 8, 1, 4));
    }
    ASSERT_TRUE(d) << p.name;
    ASSERT_TRUE(ApplyPaletteToDIB(250, palettes[0], d.get(), 250, 0, 0));
    const std::string path = folder + "/axonometric_" + p.name + ".png";
    EXPECT_TRUE(d->SaveToFile(CString(path.c_str()), 4)) << path;
  }
  for (INT_PTR k = 0; k < palettes.GetSize(); ++k) delete palettes[k];
}
