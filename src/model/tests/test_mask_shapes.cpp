// Shapes drawn into point masks, region labels and outlines, checked against hand-drawn grids.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Geometry.h"
#include "KXMatrix16.h"
#include "MaskShapes.h"
#include "Snake.h"
#include "contour_text.h"

namespace {

// Grids are drawn row by row over the interior; '#' 9, '.' 22, '4' 4, 'I' and 'O' the inside and
// outside values of a test. The border ring takes the given value.
constexpr BYTE kIn = 50, kOut = 60;

// A character not listed passes through as its own code, so 'x' would put 120 into the cell.
BYTE CellOf(char c) {
  switch (c) {
    case '#':
      return MASK_MEASURED;
    case '.':
      return MASK_NOT_MEASURED;
    case '4':
      return MASK_OUTLINE;
    case 'I':
      return kIn;
    case 'O':
      return kOut;
    default:
      return static_cast<BYTE>(c);
  }
}

// The first row sets the width, so there must be at least one row and the others must not be
// shorter. Fill writes the border and the interior alike, which is why it comes before the cells
// are drawn.
CMask MakeMask(const std::vector<std::string>& rows, BYTE border = MASK_NOT_MEASURED) {
  CMask m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  m.Fill(border);
  for (int y = 0; y < m.GetNy(); ++y)
    for (int x = 0; x < m.GetNx(); ++x) m.Cell(x, y) = CellOf(rows[y][x]);
  return m;
}

// The reverse of MakeMask for the interior; the border ring is left out and needs its own checks.
// A value without a character becomes '?', which makes a comparison with a drawn grid fail instead
// of hiding the stray value.
std::vector<std::string> Interior(const CMask& m) {
  std::vector<std::string> rows;
  for (int y = 0; y < m.GetNy(); ++y) {
    std::string r;
    for (int x = 0; x < m.GetNx(); ++x) {
      const BYTE c = m.Cell(x, y);
      r += c == MASK_MEASURED       ? '#'
           : c == MASK_NOT_MEASURED ? '.'
           : c == MASK_OUTLINE      ? '4'
           : c == kIn               ? 'I'
           : c == kOut              ? 'O'
                                    : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

// Lists the (x, y) of matching cells, border included, row by row. Expected lists must therefore
// be sorted by y first and then x, whatever direction the line was drawn in.
std::vector<std::pair<int, int>> SetCells(const CMask& m, BYTE v) {
  std::vector<std::pair<int, int>> cells;
  for (int y = -1; y <= m.GetNy(); ++y)
    for (int x = -1; x <= m.GetNx(); ++x)
      if (m.Cell(x, y) == v) cells.emplace_back(x, y);
  return cells;
}

TContour Corners(std::initializer_list<std::pair<int, int>> pts) {
  TContour c;
  for (auto [x, y] : pts) c.push_back(POINT{x, y});
  return c;
}

// Point by point, so the starting corner, the direction and the closing point all count: the same
// outline begun at another corner is reported as different.
bool SameContour(const TContour& a, const TContour& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// Device limits fine enough that no two points of a test fall on the same pixel.
const RECT kLimits{0, 0, 10000, 10000};

// A shape whose band geometry is known to the rasteriser.
class CTestBand : public CSnake, public IObliqueBandGeometry {
 public:
  // The kind is set after the base constructor has run. Angle (in radians) and half width come
  // from the interface, apart from the stored points that the test adds.
  CTestBand(double a, double h) : CSnake(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0)), m_a(a), m_h(h) {
    m_nKind = SNAKE_OBLIQUE_BAND;
  }
  double GetBandAngle() const override { return m_a; }
  double GetBandHalfWidth() const override { return m_h; }
  double m_a, m_h;
};

// The caller owns the shape. The points are stored in the order given, and their meaning depends
// on the kind: polygon vertices for one, ends of half-axes for another.
CSnake* NewShape(int nKind, std::initializer_list<CRealPoint> pts) {
  CSnake* p = new CSnake(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  p->m_nKind = nKind;
  for (const CRealPoint& pt : pts) p->AddPoint(pt);
  return p;
}

}  // namespace

// The expected values follow trunc(f * n), with a result of 0 or less moved to -1 and anything
// above n cut to n. So 0.05 of 10 gives 0 and then -1, 0.999 of 10 gives 9, and 0.7 of 1 gives 0
// and then -1. Both -1 and n are border indices, since the interior runs from 0 to n - 1.
TEST(MaskShapes, FractionToMaskIndexPutsEndVerticesOnTheBorder) {
  struct Case {
    double f;
    int n;
    int expected;
  } cases[] = {{0.0, 10, -1},  {0.05, 10, -1}, {0.5, 10, 5}, {1.0, 10, 10}, {1.5, 10, 10},
               {-0.3, 10, -1}, {0.999, 10, 9}, {0.7, 1, -1}, {0.2, 6, 1}};
  for (const Case& c : cases) EXPECT_EQ(FractionToMaskIndex(c.f, c.n), c.expected) << c.f << " of " << c.n;
}

TEST(MaskShapes, LinesAreEightConnectedAndClamped) {
  CMask m(6, 6);
  m.Fill(0);
  // A diagonal takes one cell per column, and successive cells touch at their corners only.
  MaskDrawLine(m, 0, 0, 3, 3, 7);
  EXPECT_EQ(SetCells(m, 7), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));

  m.Fill(0);
  MaskDrawLine(m, 0, 0, 0, 2, 7);  // the first cell of a vertical segment is left to the previous one
  EXPECT_EQ(SetCells(m, 7), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));

  m.Fill(0);
  // Drawn from right to left, and both end cells are set, unlike the vertical segment above.
  MaskDrawLine(m, 4, 1, 1, 1, 7);
  EXPECT_EQ(SetCells(m, 7), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));

  m.Fill(0);
  MaskDrawLine(m, -5, 2, -5, 2, 7);  // one cell, clamped into the border column
  // Each coordinate is clamped by itself: 100 becomes border column 6 and -100 becomes border row
  // -1.
  MaskSetCellClamped(m, 100, -100, 8);
  EXPECT_EQ(SetCells(m, 7), (std::vector<std::pair<int, int>>{{-1, 2}}));
  EXPECT_EQ(SetCells(m, 8), (std::vector<std::pair<int, int>>{{6, -1}}));
}

// The corners land on cells trunc(8 * 0.2) = 1 and trunc(8 * 0.8) = 6 across, trunc(6 * 0.2) = 1
// and trunc(6 * 0.8) = 4 down. That outline has 16 cells and encloses 4 * 2 = 8.
TEST(MaskShapes, FillShapeOfARectangleMatchesTheDrawing) {
  CMask m(8, 6);
  const CRealPoint square[] = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
  // Starts at an impossible count, so a call that never wrote it would be noticed.
  INT_PTR nOutside = -1;
  MaskFillShape(m, kIn, square, 4, MASK_OUTLINE, kOut, nOutside);
  const std::vector<std::string> expected = {"OOOOOOOO", "O444444O", "O4IIII4O", "O4IIII4O", "O444444O", "OOOOOOOO"};
  EXPECT_EQ(Interior(m), expected);
  // The border ring counts as outside too: 80 cells less 16 and 8 leave 56.
  EXPECT_EQ(nOutside, 10 * 8 - 16 - 8);  // every cell but the outline and the inside
}

// 0 maps to index -1 and 1 to index n, so the outline covers the whole ring. No cell is left
// outside it, and the complete interior becomes inside.
TEST(MaskShapes, FillShapeOverTheWholeRangeDrawsOnTheBorder) {
  CMask m(5, 4);
  const CRealPoint all[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  INT_PTR nOutside = -1;
  MaskFillShape(m, kIn, all, 4, MASK_OUTLINE, kOut, nOutside);
  EXPECT_EQ(nOutside, 0);
  EXPECT_TRUE(m.IsUniform(kIn));
  EXPECT_EQ(m.Cell(-1, -1), MASK_OUTLINE);
  EXPECT_EQ(m.Cell(5, 2), MASK_OUTLINE);
}

TEST(MaskShapes, TriangleOutlineIsClosedAgainstTheFill) {
  // A diagonal edge must stop the 4-connected flood from the border.
  CMask m(9, 9);
  // 9 * 0.125 = 1.125 and 9 * 0.875 = 7.875, so the vertices are cells (1, 1), (7, 7) and (1, 7).
  // The slanted edge is a chain of cells touching at corners; a fill that also stepped diagonally
  // would slip through it and turn the 'I' cells into 'O'.
  const CRealPoint triangle[] = {{0.125, 0.125}, {0.875, 0.875}, {0.125, 0.875}};
  INT_PTR nOutside = 0;
  MaskFillShape(m, kIn, triangle, 3, MASK_OUTLINE, kOut, nOutside);
  const std::vector<std::string> expected = {"OOOOOOOOO", "O4OOOOOOO", "O44OOOOOO", "O4I4OOOOO", "O4II4OOOO",
                                             "O4III4OOO", "O4IIII4OO", "O4444444O", "OOOOOOOOO"};
  EXPECT_EQ(Interior(m), expected);
}

TEST(MaskShapes, SetFromSnakeRectangleAndBoundingRect) {
  CMask m(8, 6);
  std::unique_ptr<CSnake> p(NewShape(SNAKE_FREE_POLYGON, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}));
  RECT rc{};
  // The same square as in the rectangle fill above, hence again 8 cells inside and 16 of outline.
  // The outline keeps its own value, so it is counted as neither measured nor unmeasured.
  MaskSetFromSnake(m, p.get(), rc, MASK_MEASURED, MASK_NOT_MEASURED);
  EXPECT_EQ(m.CountValue(MASK_MEASURED), 8);
  EXPECT_EQ(m.CountValue(MASK_OUTLINE), 16);
  // left trunc(0.2 * 7) = 1, top trunc(0.2 * 5) = 1, right round(5.6) + 1 = 7, bottom round(4) + 1 = 5.
  EXPECT_EQ(rc.left, 1);
  EXPECT_EQ(rc.top, 1);
  EXPECT_EQ(rc.right, 7);
  EXPECT_EQ(rc.bottom, 5);

  // A null shape changes nothing.
  CMask before(m);
  MaskSetFromSnake(m, nullptr, rc, 1, 2);
  EXPECT_TRUE(m.IsEqual(&before));
}

// Fractions are scaled by the number of steps, n - 1 = 10, and the result is clipped to 0..10.
// Left is trunc(-5), cut to 0; right is round(20) + 1, cut to 10; bottom is round(3) + 1 = 4.
TEST(MaskShapes, BoundingRectIsClippedAndProfilesLoseARow) {
  const CRealPoint pts[] = {{-0.5, 0.0}, {2.0, 0.3}};
  CMask surface(11, 11);
  RECT rc{};
  MaskGetShapeBoundingRect(surface, pts, 2, rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right, 10);
  EXPECT_EQ(rc.bottom, 4);

  // One row means zero steps: bottom would be round(0) + 1 = 1 and is cut to the last row, 0.
  CMask profile(11, 1);
  MaskGetShapeBoundingRect(profile, pts, 2, rc);
  EXPECT_EQ(rc.right, 10);
  EXPECT_EQ(rc.bottom, 0);
}

// The centre takes x from the first point and y from the second: (0.5, 0.5), or (20, 20) in cells.
// The radius is 0.25 * 40 = 10.
TEST(MaskShapes, CircleFillsTheCellsInsideItsOutline) {
  constexpr int n = 40;
  CMask m(n, n);
  // Stored points: the end of the Y half-axis and the end of the X half-axis.
  std::unique_ptr<CSnake> p(NewShape(SNAKE_CIRCLE, {{0.5, 0.25}, {0.75, 0.5}}));
  RECT rc{};
  MaskSetFromSnake(m, p.get(), rc, MASK_MEASURED, MASK_NOT_MEASURED);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distances are measured from cell centres, hence the added 0.5. Cells between 8.5 and 11.5
      // are not checked, because there the outline and its rounding decide the value.
      const double r = std::hypot(x + 0.5 - 20.0, y + 0.5 - 20.0);
      if (r < 8.5) {
        EXPECT_EQ(m.Cell(x, y), MASK_MEASURED) << x << "," << y;
      } else if (r > 11.5) {
        EXPECT_EQ(m.Cell(x, y), MASK_NOT_MEASURED) << x << "," << y;
      }
    }
  // An 8-connected circle of radius 10 takes about 8 * 10 / sqrt(2) = 57 cells, so a much smaller
  // count would mean gaps.
  EXPECT_GT(m.CountValue(MASK_OUTLINE), 50);
  // Corners (0.25, 0.25) and (0.75, 0.75) of 39 steps.
  EXPECT_EQ(rc.left, 9);
  // Left and top are trunc(9.75) = 9; right and bottom are round(29.25) + 1 = 30.
  EXPECT_EQ(rc.top, 9);
  EXPECT_EQ(rc.right, 30);
  EXPECT_EQ(rc.bottom, 30);
}

TEST(MaskShapes, ObliqueBarAndBandFollowTheirGeometry) {
  CMask m(8, 4);
  // Four different values, so that a write to the rectangle by the bar would show.
  RECT rc{1, 2, 3, 4};
  // A vertical bar through the middle, 0.5 wide: columns trunc(8 * 0.25) + 1 .. + 4.
  std::unique_ptr<CSnake> bar(NewShape(SNAKE_OBLIQUE_BAR, {{0.5, 0.0}, {0.5, 1.0}, {0.25, 0.5}, {0.75, 0.5}}));
  MaskSetFromSnake(m, bar.get(), rc, kIn, kOut);
  EXPECT_EQ(Interior(m), (std::vector<std::string>{"OOOIIIIO", "OOOIIIIO", "OOOIIIIO", "OOOIIIIO"}));
  EXPECT_EQ(rc.left, 1);  // untouched
  // The border takes the outside value as well, and the interior shows no outline value for this
  // kind.
  EXPECT_EQ(m.Cell(-1, -1), kOut);

  // A vertical band of half width 0.3 around x = 0.5.
  CTestBand band(1.5707963267948966, 0.3);
  for (const CRealPoint& pt :
       {CRealPoint(0.5, 0.7), CRealPoint(0.5, 0.3), CRealPoint(0.2, 0.5), CRealPoint(0.8, 0.5), CRealPoint(0.5, 0.5)})
    band.AddPoint(pt);
  MaskSetFromSnake(m, &band, rc, kIn, kOut);
  EXPECT_EQ(Interior(m), (std::vector<std::string>{"OOIIIIIO", "OOIIIIIO", "OOIIIIIO", "OOIIIIIO"}));
}

// Labels count up from 33 in the order in which a row-by-row scan meets a new region, and each
// seed is the first cell of its region in that scan. Labels go into the grid, which is why the
// mask can be const.
TEST(MaskShapes, LabelsRegionsInRasterOrderWithoutTouchingTheMask) {
  const CMask m = MakeMask({"##..#", "#...#", "..#.#", "####."});
  const CMask before(m);
  CMaskRegionLabels grid;
  std::vector<LONG> labels;
  std::vector<POINT> seeds;
  ASSERT_EQ(MaskLabelRegionsOfValue(m, MASK_MEASURED, grid, labels, seeds), 3);
  EXPECT_EQ(labels, (std::vector<LONG>{33, 34, 35}));
  const std::vector<std::pair<int, int>> expectedSeeds = {{0, 0}, {4, 0}, {2, 2}};
  for (size_t k = 0; k < seeds.size(); ++k) {
    EXPECT_EQ(seeds[k].x, expectedSeeds[k].first);
    EXPECT_EQ(seeds[k].y, expectedSeeds[k].second);
  }
  EXPECT_EQ(grid.At(1, 0), 33);
  EXPECT_EQ(grid.At(0, 1), 33);
  // (4, 2) and (3, 3) touch at a corner only. Regions are 4-connected, so these keep the labels 34
  // and 35.
  EXPECT_EQ(grid.At(4, 2), 34);
  EXPECT_EQ(grid.At(0, 3), 35);  // (2, 2) reaches row 3 through (2, 3): one region
  EXPECT_EQ(grid.At(2, 2), 35);
  EXPECT_EQ(grid.At(2, 0), MASK_NO_LABEL);
  EXPECT_TRUE(m.IsEqual(&before));
}

TEST(MaskShapes, MoreThan223RegionsKeepDistinctLabels) {
  // 300 isolated cells: a byte counter from 33 would wrap and meet 4, 9 and 22.
  CMask m(40, 30);
  m.Fill(MASK_NOT_MEASURED);
  int n = 0;
  // Every second row and column: 20 cells in each of 15 rows, none sharing a side or a corner.
  for (int y = 0; y < 30; y += 2)
    for (int x = 0; x < 40 && n < 300; x += 2, ++n) m.Cell(x, y) = MASK_MEASURED;
  ASSERT_EQ(n, 300);

  CMaskRegionLabels grid;
  std::vector<LONG> labels;
  std::vector<POINT> seeds;
  ASSERT_EQ(MaskLabelRegionsOfValue(m, MASK_MEASURED, grid, labels, seeds), 300);
  // 33 + 299 = 332, beyond what a byte can hold.
  EXPECT_EQ(labels.back(), 332);
  std::set<LONG> seen;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const LONG l = grid.At(x, y);
      if (m.Cell(x, y) == MASK_MEASURED) {
        // insert reports false for a label already in the set, which would mean that two isolated
        // cells share it.
        EXPECT_TRUE(seen.insert(l).second) << "label " << l << " given twice";
        EXPECT_GE(l, 33);
      } else {
        EXPECT_EQ(l, MASK_NO_LABEL);
      }
    }
  // Every region traces as its own unit square, the last one too.
  TContour c;
  // The rectangle names its last column and row, 39 and 29, not one past them.
  ASSERT_TRUE(MaskTraceRegionContour(grid, RECT{0, 0, 39, 29}, 332, seeds.back(), c));
  // A lone cell gives its four corners without repeating the first; larger outlines end on their
  // starting point.
  EXPECT_EQ(c.size(), 4u);

  // Labels written into the cells stop where the bytes end instead of wrapping.
  CMask inPlace(m);
  CByteArray byteLabels;
  // Bytes 33 to 255 provide 223 labels. The call returns false when they run out, and the
  // remaining 77 regions keep their measured value.
  EXPECT_FALSE(MaskLabelRegionsOfValueInPlace(inPlace, MASK_MEASURED, byteLabels, seeds));
  EXPECT_EQ(byteLabels.GetSize(), 223);
  EXPECT_EQ(byteLabels[222], 255);
  EXPECT_EQ(inPlace.CountValue(MASK_MEASURED), 300 - 223);
  // No label may equal 4 or 22, or region cells would later pass for outline or unmeasured points.
  EXPECT_EQ(inPlace.CountValue(MASK_OUTLINE), 0);
  EXPECT_EQ(inPlace.CountValue(MASK_NOT_MEASURED), m.CountValue(MASK_NOT_MEASURED));
}

TEST(MaskShapes, TracesOutlinesAsCellCorners) {
  const CMask m = MakeMask({"#....", "..###", "..#..", ".....", "....#"});
  const RECT all{0, 0, 4, 4};
  TContour c;
  // A start of (-1, -1) asks for a search of the rectangle for the first matching cell, here (0,
  // 0). Any other start names the cell itself. Cell (x, y) lies between corners (x, y) and (x + 1,
  // y + 1), so corners can reach one past the last cell index.
  ASSERT_TRUE(MaskTraceRegionContour(m, all, MASK_MEASURED, POINT{-1, -1}, c));
  EXPECT_TRUE(SameContour(c, Corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}))) << ContourText(c);

  // An L: the corners of its outline, closed on its first point.
  ASSERT_TRUE(MaskTraceRegionContour(m, all, MASK_MEASURED, POINT{2, 1}, c));
  EXPECT_TRUE(SameContour(c, Corners({{2, 1}, {5, 1}, {5, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 1}}))) << ContourText(c);

  // The search runs in the rectangle only.
  ASSERT_TRUE(MaskTraceRegionContour(m, RECT{3, 3, 4, 4}, MASK_MEASURED, POINT{-1, -1}, c));
  EXPECT_TRUE(SameContour(c, Corners({{4, 4}, {5, 4}, {5, 5}, {4, 5}}))) << ContourText(c);

  // Column 1 has no measured cell in rows 2 to 4. c still holds the square from the previous call,
  // so its being empty shows that a failure clears it.
  EXPECT_FALSE(MaskTraceRegionContour(m, RECT{1, 2, 1, 4}, MASK_MEASURED, POINT{-1, -1}, c));
  EXPECT_TRUE(c.empty());
  // A start cell that does not hold the value fails too; there is no search for another one.
  EXPECT_FALSE(MaskTraceRegionContour(m, all, MASK_MEASURED, POINT{1, 0}, c));
  EXPECT_TRUE(c.empty());
}

TEST(MaskShapes, TracedOutlinesEncloseTheRegionAndItsHoles) {
  // Random blobs: the area of the outline of the largest region equals its cells plus the cells it
  // encloses (those the outside cannot reach through 8-connected steps).
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    // Widths run from 3 to 11 and heights from 3 to 10. The 72 combinations come round more than
    // twice in 200 trials.
    const int nx = 3 + trial % 9, ny = 3 + (trial / 9) % 8;
    CMask m(nx, ny);
    m.Fill(MASK_NOT_MEASURED);
    std::bernoulli_distribution on(0.55);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (on(rng)) m.Cell(x, y) = MASK_MEASURED;

    CMaskRegionLabels grid;
    std::vector<LONG> labels;
    std::vector<POINT> seeds;
    MaskLabelRegionsOfValue(m, MASK_MEASURED, grid, labels, seeds);
    // Every region of the trial is traced and checked, lone cells included.
    for (size_t k = 0; k < labels.size(); ++k) {
      TContour c;
      ASSERT_TRUE(MaskTraceRegionContour(grid, RECT{0, 0, nx - 1, ny - 1}, labels[k], seeds[k], c));
      // Twice the area by the shoelace formula, which stays in whole numbers. The modulo joins the
      // last point to the first, as a lone cell's open outline needs; for an outline already
      // closed that extra edge has no length and adds 0. A unit square gives 0 + 1 + 1 + 0 = 2.
      long long twiceArea = 0;
      for (size_t i = 0; i < c.size(); ++i) {
        const POINT& a = c[i];
        const POINT& b = c[(i + 1) % c.size()];
        twiceArea += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
      }
      // Reference: flood the complement of the region from outside the grid, 8-connected.
      std::vector<int> reached((nx + 2) * (ny + 2), 0);
      // Shifts by one for the ring around the grid: (-1, -1) is entry 0.
      auto idx = [&](int x, int y) { return (y + 1) * (nx + 2) + (x + 1); };
      // The bounds come first, so the grid is not asked about the ring; ring cells count as
      // outside the region.
      auto inRegion = [&](int x, int y) { return x >= 0 && y >= 0 && x < nx && y < ny && grid.At(x, y) == labels[k]; };
      std::vector<std::pair<int, int>> stack = {{-1, -1}};
      reached[idx(-1, -1)] = 1;
      while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            // The bounds must be tested before idx is used. The centre step, dx = dy = 0, ends
            // here as well, because its cell is already marked.
            if (u < -1 || v < -1 || u > nx || v > ny || reached[idx(u, v)] || inRegion(u, v)) continue;
            reached[idx(u, v)] = 1;
            stack.push_back({u, v});
          }
      }
      // Cells of the region and cells of its holes are both left unreached, and the outline should
      // contain exactly these.
      long long enclosed = 0;
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) enclosed += !reached[idx(x, y)];
      // The sign of the area depends on the direction of the trace, so only its size is compared.
      EXPECT_EQ(std::llabs(twiceArea), 2 * enclosed) << "trial " << trial << " region " << k << " " << ContourText(c);
    }
  }
}

TEST(MaskShapes, ExtractContoursGivesRegionsThenEnclosedHoles) {
  const CMask m = MakeMask({"......", ".####.", ".#..#.", ".####.", "......", "##...."});
  std::vector<TContour> contours;
  // Outlines of regions come first, in raster order, and the enclosed hole follows. The unmeasured
  // cells around the regions reach the edge of the mask and give no outline.
  ASSERT_TRUE(MaskExtractContours(m, RECT{0, 0, 6, 6}, 30, contours));
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_TRUE(SameContour(contours[0], Corners({{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}}))) << ContourText(contours[0]);
  EXPECT_TRUE(SameContour(contours[1], Corners({{0, 5}, {2, 5}, {2, 6}, {0, 6}, {0, 5}}))) << ContourText(contours[1]);
  EXPECT_TRUE(SameContour(contours[2], Corners({{2, 2}, {4, 2}, {4, 3}, {2, 3}, {2, 2}}))) << ContourText(contours[2]);

  // A sub-rectangle: the ring is cut open, so its inside is no longer a hole; corners stay in mask
  // coordinates.
  contours.clear();
  // Columns 2 to 5 and rows 1 to 3 cut off the ring's left side. The cells (2, 2) and (3, 2) now
  // lie open to the rectangle's edge, which leaves one region shaped like a reversed C.
  ASSERT_TRUE(MaskExtractContours(m, RECT{2, 1, 5, 3}, 30, contours));
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(contours[0].front().x, 2);
  EXPECT_EQ(contours[0].front().y, 1);

  // Refused are a negative edge, a right edge of 6 with a bottom of 5 (6 is accepted above
  // together with a bottom of 6), and a left edge beyond the right one.
  for (const RECT& bad : {RECT{-1, 0, 3, 3}, RECT{0, 0, 6, 5}, RECT{3, 0, 2, 2}}) {
    contours.clear();
    EXPECT_FALSE(MaskExtractContours(m, bad, 30, contours));
    EXPECT_TRUE(contours.empty());
  }
}

TEST(MaskShapes, AppendContourSnakesMakesShapesInFractions) {
  const CMask m = MakeMask({"....", ".##.", "....", "...."});
  CObList snakes;
  CSnake templ(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  // Without a matrix the call fails; the count of 1 further down shows that it left no shape in
  // the list.
  EXPECT_FALSE(MaskAppendContourSnakes(m, snakes, templ, nullptr, RECT{0, 0, 4, 4}, 30));
  CKXMatrix16 matrix(4, 4);
  ASSERT_TRUE(MaskAppendContourSnakes(m, snakes, templ, &matrix, RECT{0, 0, 4, 4}, 30));
  ASSERT_EQ(snakes.GetCount(), 1);
  // The list does not delete its elements, so the removed shape goes to a unique_ptr.
  std::unique_ptr<CSnake> p(static_cast<CSnake*>(snakes.RemoveHead()));
  ASSERT_GE(p->GetPointCount(), 4);
  // The two cells (1, 1) and (2, 1) have corners at x = 1 and x = 3; divided by 4 these give 0.25
  // and 0.75.
  EXPECT_DOUBLE_EQ(p->GetRealPoint(1).x, 0.25);
  EXPECT_DOUBLE_EQ(p->GetRealPoint(1).y, 0.25);
  EXPECT_DOUBLE_EQ(p->GetRealPoint(2).x, 0.75);
}

TEST(MaskShapes, MemberFormsGiveTheSameCellsAndOutlines) {
  // Drawing: each member applied to one mask, its free form to a copy; the cells must agree.
  const CRealPoint tri[3] = {CRealPoint(0.1, 0.2), CRealPoint(0.9, 0.3), CRealPoint(0.4, 0.95)};
  const CRealPoint portion[8] = {CRealPoint(0, 0),     CRealPoint(0, 0),    CRealPoint(0, 0),
                                 CRealPoint(0, 0),     CRealPoint(0.8, 0.5), CRealPoint(0.7, 0.5),
                                 CRealPoint(0.3, 0.4), CRealPoint(0.4, -0.3)};
  std::unique_ptr<CSnake> ellipse(NewShape(SNAKE_ELLIPSE, {{0.5, 0.2}, {0.2, 0.5}}));
  CMask a(12, 9), b(12, 9);
  // Both masks need the same content first, as the drawings add to what is there.
  a.Fill(kOut);
  b.Fill(kOut);
  INT_PTR nA = 0, nB = 0;
  RECT rcA{}, rcB{};
  // The calls build on each other and use different values, so one comparison at the end covers
  // them together. The order must be the same for a and b, because later shapes overwrite earlier
  // ones.
  a.FillShape(kIn, tri, 3, MASK_OUTLINE, kOut, nA);
  MaskFillShape(b, kIn, tri, 3, MASK_OUTLINE, kOut, nB);
  EXPECT_EQ(nA, nB);
  // The ends lie outside the 12 x 9 mask, and 20 below is beyond its last column, so the clamping
  // is compared too.
  a.DrawLine(-3, 2, 14, 7, 1);
  MaskDrawLine(b, -3, 2, 14, 7, 1);
  a.SetCellClamped(20, 4, 2);
  MaskSetCellClamped(b, 20, 4, 2);
  a.DrawPolygonOutline(tri, 3, 3);
  MaskDrawPolygonOutline(b, tri, 3, 3);
  a.DrawEllipseOutline(tri[0], tri[1], tri[2], 5);
  MaskDrawEllipseOutline(b, tri[0], tri[1], tri[2], 5);
  a.DrawFrequencyPortionOutline(portion, 6);
  MaskDrawFrequencyPortionOutline(b, portion, 6);
  a.GetShapeBoundingRect(tri, 3, rcA);
  MaskGetShapeBoundingRect(b, tri, 3, rcB);
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_TRUE(EqualRect(&rcA, &rcB));

  a.SetFromSnake(ellipse.get(), rcA, kIn, kOut);
  MaskSetFromSnake(b, ellipse.get(), rcB, kIn, kOut);
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_TRUE(EqualRect(&rcA, &rcB));
  // Equal masks say nothing about what they contain, so both values are looked for as well.
  EXPECT_GT(a.CountValue(kIn), 0);
  EXPECT_GT(a.CountValue(kOut), 0);

  // Regions and outlines.
  const CMask m = MakeMask({"##....", "#..##.", "...##.", "#.....", "......", "..####"});
  CMaskRegionLabels grid;
  std::vector<LONG> labels, freeLabels;
  std::vector<POINT> seeds, freeSeeds;
  EXPECT_EQ(m.LabelRegionsOfValue(MASK_MEASURED, grid, labels, seeds), 4);
  EXPECT_EQ(MaskLabelRegionsOfValue(m, MASK_MEASURED, grid, freeLabels, freeSeeds), 4);
  EXPECT_EQ(labels, freeLabels);

  TContour c, freeC;
  // This rectangle names the last cell, 5, while ExtractContours below is given 6 x 6 for the
  // whole mask.
  ASSERT_TRUE(m.TraceRegionContour(RECT{0, 0, 5, 5}, MASK_MEASURED, POINT{3, 1}, c));
  ASSERT_TRUE(MaskTraceRegionContour(m, RECT{0, 0, 5, 5}, MASK_MEASURED, POINT{3, 1}, freeC));
  EXPECT_TRUE(SameContour(c, freeC)) << ContourText(c);
  // Two equal outlines could both be wrong, so the result is also compared with corners worked out
  // by hand.
  EXPECT_TRUE(SameContour(c, Corners({{3, 1}, {5, 1}, {5, 3}, {3, 3}, {3, 1}}))) << ContourText(c);

  std::vector<TContour> contours, freeContours;
  ASSERT_TRUE(m.ExtractContours(RECT{0, 0, 6, 6}, 30, contours));
  ASSERT_TRUE(MaskExtractContours(m, RECT{0, 0, 6, 6}, 30, freeContours));
  ASSERT_EQ(contours.size(), freeContours.size());
  for (size_t k = 0; k < contours.size(); ++k) EXPECT_TRUE(SameContour(contours[k], freeContours[k]));

  CKXMatrix16 matrix(6, 6);
  CObList snakes;
  CSnake templ(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  EXPECT_FALSE(m.AppendContourSnakes(snakes, templ, nullptr, RECT{0, 0, 6, 6}, 30));
  ASSERT_TRUE(m.AppendContourSnakes(snakes, templ, &matrix, RECT{0, 0, 6, 6}, 30));
  // One shape per outline: four regions, and no holes in this mask.
  EXPECT_EQ(snakes.GetCount(), static_cast<INT_PTR>(contours.size()));
  while (!snakes.IsEmpty()) delete snakes.RemoveHead();

  // The byte labels land in the cells.
  CMask labelled(m);
  CByteArray byteLabels;
  // The overload taking a byte array writes into the mask itself, hence the copy. Four regions fit
  // easily into the 223 byte labels, so it returns true.
  EXPECT_TRUE(labelled.LabelRegionsOfValue(MASK_MEASURED, byteLabels, seeds));
  EXPECT_EQ(byteLabels.GetSize(), 4);
  // (4, 2) belongs to the second region found, the 2 x 2 block, so it carries the label at index
  // 1.
  EXPECT_EQ(labelled.Cell(4, 2), byteLabels[1]);
  EXPECT_EQ(labelled.CountValue(MASK_MEASURED), 0);
}
