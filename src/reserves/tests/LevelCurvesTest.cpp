#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "DIB.h"
#include "KXMatrix16.h"
#include "LevelCurves.h"
#include "Mask.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// nx x ny samples of f(row, column), one raw count per micrometre
std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, const std::function<LONG(int, int)>& f) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) m->At(j, i) = f(i, j);
  m->RecomputeZRange();
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  return m;
}

// the index at (x, y) counted from the top
BYTE Top(const CDIB& d, int x, int y) { return *d.GetPixelAddress(x, d.Height() - 1 - y); }

std::unique_ptr<CDIB> DrawLevels(const CKXMatrix16& m, int w, int h, BOOL bImage, int nLevels, int nLine = 6) {
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(&m, prefs);
  CLevelCurves curves;
  curves.Setup(&prefs, &m, w, h, bImage);
  CDC dc;
  EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
  return std::unique_ptr<CDIB>(curves.Draw(&dc, nLine, nLevels));
}

TEST(LevelCurves, RampDrawsOneLinePerLevelOnCellSidesOnly) {
  // columns 0, 10, ..., 50 over a 4 x 4 pixel cell per sample: level step 10, colour step 49
  auto m = Surface(6, 5, [](int, int j) { return LONG(10 * j); });
  auto d = DrawLevels(*m, 26, 22, FALSE, 4);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Width(), 26);
  std::unique_ptr<RGBQUAD[]> table(d->GetColorTable());
  EXPECT_EQ(table[253].rgbRed, 255);  // the background colour (white)
  // the left side of every interior cell of column j (1..4) in the colour of level j; the border samples
  // are never examined, and the top of the range (column 5) gets no line
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 26; ++x) {
      int expected = 253;
      if (y >= 6 && y <= 18 && x >= 6 && x <= 18 && (x - 2) % 4 == 0) expected = (x - 2) / 4 * 49;
      ASSERT_EQ(Top(*d, x, y), expected) << x << "," << y;
    }
}

TEST(LevelCurves, FlatSurfacesAndSmallRanges) {
  auto flat = Surface(6, 6, [](int, int) { return LONG(7); });
  auto d = DrawLevels(*flat, 30, 30, FALSE, 5);
  ASSERT_TRUE(d);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(Top(*d, x, y), 253);
  // a range of 3 counts under 5 levels: step 1, so every count is a level
  auto small = Surface(5, 4, [](int, int j) { return LONG(j < 2 ? 0 : j - 1); });
  d = DrawLevels(*small, 22, 18, FALSE, 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(Top(*d, 10, 8), 249 / 5 * 1);  // left side of column 2: level 1
  EXPECT_EQ(Top(*d, 14, 8), 249 / 5 * 2);  // column 3: level 2
  // more levels than colour indices: bounded, no division by a zero colour step
  d = DrawLevels(*small, 22, 18, FALSE, 100000);
  ASSERT_TRUE(d);
}

TEST(LevelCurves, LocalTopIsFramedAndStaircaseBecomesDiagonal) {
  // a single peak: four crossing sides and no ring edge give the cell's four sides
  // (a border sample of 100 puts 60 in the first of the two bands)
  auto peak = Surface(5, 5, [](int i, int j) { return LONG(i + j == 0 ? 100 : i == 2 && j == 2 ? 60 : 0); });
  auto d = DrawLevels(*peak, 22, 22, FALSE, 1);
  ASSERT_TRUE(d);
  for (int t = 10; t <= 14; ++t) {
    EXPECT_EQ(Top(*d, t, 10), 124);
    EXPECT_EQ(Top(*d, t, 14), 124);
    EXPECT_EQ(Top(*d, 10, t), 124);
    EXPECT_EQ(Top(*d, 14, t), 124);
  }
  EXPECT_EQ(Top(*d, 12, 12), 253);
  // a step along the anti-diagonal: each corner cell gets a rising diagonal, one straight line
  auto step = Surface(8, 8, [](int i, int j) { return LONG(i + j == 14 ? 100 : i + j >= 7 ? 60 : 0); });
  d = DrawLevels(*step, 34, 34, FALSE, 1);
  ASSERT_TRUE(d);
  int count = 0;
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 34; ++x) {
      if (Top(*d, x, y) == 253) continue;
      ASSERT_EQ(Top(*d, x, y), 124);
      ASSERT_EQ(x + y, 36) << x << "," << y;
      ++count;
    }
  EXPECT_EQ(count, 25);  // from (6, 30) to (30, 6)
}

TEST(LevelCurves, OverTheImageEveryLineTakesTheLineColour) {
  auto m = Surface(6, 5, [](int, int j) { return LONG(10 * j); });
  auto d = DrawLevels(*m, 26, 22, TRUE, 4, 0);
  ASSERT_TRUE(d);
  std::unique_ptr<RGBQUAD[]> table(d->GetColorTable());
  EXPECT_EQ(table[253].rgbRed, 0);  // black lines
  for (int x : {6, 10, 14, 18}) EXPECT_EQ(Top(*d, x, 12), 253);
  // between the lines the stretched surface image: its index grows to the right
  EXPECT_LT(Top(*d, 8, 12), Top(*d, 20, 12));
  EXPECT_NE(Top(*d, 8, 12), 253);
}

TEST(LevelCurves, ImageFunctionPaintsNonMeasuredPointsUnlessColourSeven) {
  auto m = Surface(6, 5, [](int, int j) { return LONG(10 * j); });
  auto mask = std::make_unique<CMask>(6, 5);
  mask->Fill(MASK_MEASURED);
  mask->Cell(0, 0) = MASK_NOT_MEASURED;
  m->SetMask(mask.release());
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m.get(), prefs);
  // -5 slices give 4 levels
  std::unique_ptr<CDIB> d(MakeLevelCurvesImage(m.get(), 26, 22, &prefs, FALSE, 6, -5, 32));
  ASSERT_TRUE(d);
  EXPECT_EQ(Top(*d, 0, 0), 255);
  EXPECT_EQ(Top(*d, 25, 21), 253);
  EXPECT_EQ(Top(*d, 18, 12), 4 * 49);
  std::unique_ptr<RGBQUAD[]> table(d->GetColorTable());
  EXPECT_EQ(RGB(table[255].rgbRed, table[255].rgbGreen, table[255].rgbBlue) & 0xFFFFFF, GetStandardColor(32) & 0xFFFFFF);
  d.reset(MakeLevelCurvesImage(m.get(), 26, 22, &prefs, FALSE, 7, -5, 32));
  ASSERT_TRUE(d);
  EXPECT_EQ(Top(*d, 0, 0), 253);
  EXPECT_EQ(MakeLevelCurvesImage(nullptr, 26, 22, &prefs, FALSE, 6, -5, 32), nullptr);
  // sizes without room for the cells, any level count
  EXPECT_EQ(MakeLevelCurvesImage(m.get(), 0, 22, &prefs, FALSE, 6, -5, 32), nullptr);
  d.reset(MakeLevelCurvesImage(m.get(), 1, 1, &prefs, TRUE, 6, INT_MIN, 32));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Width(), 1);
}

}  // namespace
