// The point mask: layout, whole-mask operations, flood fills against a naive reference, resampling
// and dilation.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "ComputationContext.h"
#include "Mask.h"
#include "resource.h"

namespace {

// A mask whose cell k holds k (mod 256), to see where cells come from.
CMask NumberedMask(int nx, int ny) {
  CMask m(nx, ny);
  for (UINT k = 0; k < m.GetCellCount(); ++k) m.GetCells()[k] = static_cast<BYTE>(k);
  return m;
}

CMask RandomMask(int nx, int ny, unsigned seed) {
  std::mt19937 rng(seed);
  CMask m(nx, ny);
  for (UINT k = 0; k < m.GetCellCount(); ++k) m.GetCells()[k] = (rng() % 100 < 55) ? MASK_MEASURED : MASK_NOT_MEASURED;
  return m;
}

// Breadth-first 4-connected fill over rows yFirst..yLast and all columns; returns the count.
INT_PTR ReferenceFill(CMask& m, int x, int y, BYTE value, int yFirst, int yLast) {
  const BYTE old = m.Cell(x, y);
  if (old == value) return 0;
  INT_PTR n = 0;
  std::deque<std::pair<int, int>> queue{{x, y}};
  m.Cell(x, y) = value;
  while (!queue.empty()) {
    auto [cx, cy] = queue.front();
    queue.pop_front();
    ++n;
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto& o : d) {
      const int nx = cx + o[0], ny = cy + o[1];
      if (nx < -1 || nx > m.GetNx() || ny < yFirst || ny > yLast) continue;
      if (m.Cell(nx, ny) != old) continue;
      m.Cell(nx, ny) = value;
      queue.push_back({nx, ny});
    }
  }
  return n;
}

}  // namespace

TEST(MaskLayout, CellsIncludeABorderRing) {
  CMask m(3, 2);
  EXPECT_EQ(20u, m.GetCellCount());
  EXPECT_EQ(6, m.CellIndex(0, 0));
  EXPECT_EQ(13, m.CellIndex(2, 1));
  EXPECT_EQ(0, m.CellIndex(-1, -1));
  EXPECT_EQ(19, m.CellIndex(3, 2));
  CMask profile(5, 1);
  EXPECT_EQ(21u, profile.GetCellCount());  // three rows of cells
}

TEST(MaskWhole, FillTouchesTheBorderAndTheTestsLookAtTheInterior) {
  CMask m(4, 3);
  m.Fill(MASK_NOT_MEASURED);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) m.Cell(x, y) = MASK_MEASURED;
  EXPECT_TRUE(m.IsUniform(MASK_MEASURED));
  EXPECT_EQ(0, m.CountValue(MASK_NOT_MEASURED));
  EXPECT_FALSE(m.ContainsValue(MASK_NOT_MEASURED));  // the border holds it, the interior not
  EXPECT_EQ(12, m.CountValue(MASK_MEASURED));
  m.Cell(3, 2) = MASK_NOT_MEASURED;
  EXPECT_FALSE(m.IsUniform(MASK_MEASURED));
  EXPECT_EQ(1, m.CountValue(MASK_NOT_MEASURED));
  EXPECT_TRUE(m.ContainsValue(MASK_NOT_MEASURED));  // the last interior cell
  EXPECT_FALSE(CMask(0, 0).ContainsValue(MASK_NOT_MEASURED));

  m.Fill(MASK_MEASURED);
  EXPECT_EQ(MASK_MEASURED, m.Cell(-1, -1));
  EXPECT_EQ(MASK_MEASURED, m.Cell(4, 3));
  EXPECT_TRUE(CMask(0, 0).IsUniform(7));

  m.Cell(0, 0) = 1;
  m.Cell(-1, 0) = 2;
  m.SwapValues(1, 2);
  EXPECT_EQ(2, m.Cell(0, 0));
  EXPECT_EQ(1, m.Cell(-1, 0));
}

TEST(MaskWhole, TwoMaskOperationsAndTheirBoxes) {
  CMask a(4, 3), b(4, 3);
  a.Fill(MASK_MEASURED);
  b.Fill(MASK_MEASURED);
  b.Cell(1, 1) = MASK_NOT_MEASURED;
  b.Cell(2, 2) = MASK_NOT_MEASURED;

  RECT box{100, 100, -100, -100};
  ASSERT_TRUE(a.SetWhereOtherEquals(b, 30, MASK_NOT_MEASURED, &box, TRUE));
  EXPECT_EQ(30, a.Cell(1, 1));
  EXPECT_EQ(30, a.Cell(2, 2));
  EXPECT_EQ(MASK_MEASURED, a.Cell(2, 1));
  EXPECT_EQ(1, box.left);
  EXPECT_EQ(1, box.top);
  EXPECT_EQ(2, box.right);
  EXPECT_EQ(2, box.bottom);

  // Keep only where both are 9; the box spans the cells kept (border included here).
  CMask c(4, 3);
  c.Fill(MASK_MEASURED);
  RECT keep{100, 100, -100, -100};
  ASSERT_TRUE(c.KeepWhereBothEqual(b, 0, MASK_MEASURED, &keep));
  EXPECT_EQ(0, c.Cell(1, 1));
  EXPECT_EQ(MASK_MEASURED, c.Cell(0, 0));
  EXPECT_EQ(-1, keep.left);
  EXPECT_EQ(-1, keep.top);
  EXPECT_EQ(4, keep.right);
  EXPECT_EQ(3, keep.bottom);
  EXPECT_TRUE(c.IsEqual(&c));
  EXPECT_FALSE(c.IsEqual(&b));
  EXPECT_FALSE(CMask(4, 3).IsEqual(nullptr));
}

TEST(MaskFill, FloodFromBorderLeavesEnclosedCells) {
  // A ring of 9 around a block of 22, with 22 outside the ring.
  CMask m(7, 7);
  m.Fill(MASK_NOT_MEASURED);
  for (int i = 1; i <= 5; ++i) {
    m.Cell(i, 1) = m.Cell(i, 5) = m.Cell(1, i) = m.Cell(5, i) = MASK_MEASURED;
  }
  m.FloodFromBorder(MASK_NOT_MEASURED, 30);
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) EXPECT_EQ(MASK_NOT_MEASURED, m.Cell(x, y));
  EXPECT_EQ(MASK_MEASURED, m.Cell(1, 3));
  EXPECT_EQ(30, m.Cell(0, 0));
  EXPECT_EQ(30, m.Cell(-1, -1));
  EXPECT_EQ(30, m.Cell(6, 6));
  EXPECT_EQ(9, m.CountValue(MASK_NOT_MEASURED));
}

TEST(MaskFill, ScanLineFillsMatchANaiveReference) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const int nx = 5 + static_cast<int>(seed * 7 % 40), ny = 1 + static_cast<int>(seed * 5 % 30);
    const CMask base = RandomMask(nx, ny, seed);
    std::mt19937 rng(seed * 977);
    const int x = static_cast<int>(rng() % (nx + 2)) - 1;
    const int y = static_cast<int>(rng() % ny);

    CMask got(base), want(base);
    INT_PTR nGot = -1;
    got.FloodFillCount(x, y, 50, nGot);
    EXPECT_EQ(ReferenceFill(want, x, y, 50, -1, ny), nGot) << seed;
    EXPECT_TRUE(got.IsEqual(&want)) << seed;

    CMask gotInterior(base), wantInterior(base);
    gotInterior.FloodFillInterior(x, y, 50);
    ReferenceFill(wantInterior, x, y, 50, 0, ny - 1);
    EXPECT_TRUE(gotInterior.IsEqual(&wantInterior)) << seed;
  }
  CMask m(3, 3);
  m.Fill(4);
  INT_PTR n = -1;
  m.FloodFillCount(0, 0, 4, n);
  EXPECT_EQ(0, n);
}

TEST(MaskFill, LargeSerpentineRegionNeedsNoRecursion) {
  // A one-cell-wide path winding through 1000 x 1000 points.
  const int n = 1000;
  CMask m(n, n);
  m.Fill(MASK_NOT_MEASURED);
  for (int y = 0; y < n; y += 2) {
    for (int x = 0; x < n; ++x) m.Cell(x, y) = MASK_MEASURED;
    if (y + 1 < n) m.Cell((y / 2) % 2 == 0 ? n - 1 : 0, y + 1) = MASK_MEASURED;
  }
  const INT_PTR nMeasured = m.CountValue(MASK_MEASURED);
  INT_PTR nCount = 0;
  m.FloodFillCount(0, 0, 40, nCount);
  EXPECT_EQ(nMeasured, nCount);
  EXPECT_EQ(0, m.CountValue(MASK_MEASURED));
}

TEST(MaskResample, BorderKeepsItsRoleAndInteriorTakesTheNearestCell) {
  const CMask old = NumberedMask(4, 2);
  std::unique_ptr<CMask> p(old.Resample(2, 1, nullptr));
  ASSERT_TRUE(p);
  ASSERT_EQ(2, p->GetNx());
  ASSERT_EQ(1, p->GetNy());
  // Columns: c(-1) = 0, c(0) = 0, c(1) = 2, c(2) = 3; row r(0) = 0.
  EXPECT_EQ(old.Cell(0, -1), p->Cell(-1, -1));
  EXPECT_EQ(old.Cell(2, -1), p->Cell(1, -1));
  EXPECT_EQ(old.Cell(3, -1), p->Cell(2, -1));
  EXPECT_EQ(old.Cell(-1, 0), p->Cell(-1, 0));
  EXPECT_EQ(old.Cell(0, 0), p->Cell(0, 0));
  EXPECT_EQ(old.Cell(2, 0), p->Cell(1, 0));
  EXPECT_EQ(old.Cell(4, 0), p->Cell(2, 0));
  EXPECT_EQ(old.Cell(2, 2), p->Cell(1, 1));  // new bottom row from the old bottom row

  std::unique_ptr<CMask> up(old.Resample(8, 5, nullptr));
  ASSERT_TRUE(up);
  EXPECT_EQ(old.Cell(1, 1), up->Cell(2, 3));  // c(2) = round(1) = 1, r(3) = round(1.2) = 1
  EXPECT_EQ(old.Cell(3, 1), up->Cell(7, 4));

  std::unique_ptr<CMask> same(old.Resample(4, 2, nullptr));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->IsEqual(&old));

  // A single-column source maps every new column to column 0.
  const CMask thin = NumberedMask(1, 3);
  std::unique_ptr<CMask> wide(thin.Resample(4, 3, nullptr));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(thin.Cell(0, 1), wide->Cell(x, 1));
}

namespace {

std::vector<TUserMessage> g_toldResample, g_toldThread;
void TellResample(const TUserMessage& m) { g_toldResample.push_back(m); }
void TellThread(const TUserMessage& m) { g_toldThread.push_back(m); }

}  // namespace

TEST(MaskResample, OutOfMemoryTellsTheReceiverItIsGiven) {
  g_toldResample.clear();
  g_toldThread.clear();
  CComputationContext thread;
  thread.SetMessageReceiver(TellThread);
  const CComputationScope scope(thread);
  const CMask old = NumberedMask(4, 2);
  // More cells than a mask counts: refused before anything is allocated.
  std::unique_ptr<CMask> p(old.Resample(1 << 17, 1 << 17, TellResample));
  EXPECT_FALSE(p);
  ASSERT_EQ(1u, g_toldResample.size());
  EXPECT_EQ(static_cast<UINT>(IDS_ERR_NOT_ENOUGH_MEMORY), g_toldResample[0].nId);
  EXPECT_TRUE(g_toldResample[0].bMaskable);
  // Without a receiver nothing is told, and never to the thread's.
  std::unique_ptr<CMask> q(old.Resample(1 << 17, 1 << 17, nullptr));
  EXPECT_FALSE(q);
  EXPECT_EQ(1u, g_toldResample.size());
  EXPECT_TRUE(g_toldThread.empty());
}

TEST(MaskDilate, EllipticalElements) {
  auto centred = [](int dx, int dy) {
    CMask m(9, 9);
    m.Fill(MASK_MEASURED);
    m.Cell(4, 4) = MASK_NOT_MEASURED;
    DilateMaskWithEllipse(&m, dx, dy);
    return m;
  };
  EXPECT_EQ(5, centred(1, 1).CountValue(MASK_NOT_MEASURED));  // centre and four neighbours
  EXPECT_EQ(9, centred(2, 2).CountValue(MASK_NOT_MEASURED));  // |i|,|j| <= 1 inside (i/2)^2+(j/2)^2 < 1
  EXPECT_EQ(3, centred(2, 1).CountValue(MASK_NOT_MEASURED));  // only the row
  EXPECT_EQ(1, centred(0, 0).CountValue(MASK_NOT_MEASURED));

  // At a corner the element is cut at the studiable's edge; the border is not stamped.
  CMask m(4, 4);
  m.Fill(MASK_MEASURED);
  m.Cell(0, 0) = MASK_NOT_MEASURED;
  DilateMaskWithEllipse(&m, 1, 1);
  EXPECT_EQ(3, m.CountValue(MASK_NOT_MEASURED));
  EXPECT_EQ(MASK_MEASURED, m.Cell(-1, 0));
  // Only cells 22 of the original stamp: no chain reaction along a row.
  EXPECT_EQ(MASK_MEASURED, m.Cell(2, 0));
}
