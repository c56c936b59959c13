/*
 * Pins down the arithmetic of rectangles, points and sizes, through both the CRect, CPoint and
 * CSize classes and the free functions on plain RECTs, and ends with the rounding of MulDiv.
 * Simple rules are checked with single expectations, and rules with many cases run through local
 * tables whose rows hold inputs and expected results. Several tests change one rectangle step by
 * step, so each expected value there depends on the calls above it and the order of statements
 * matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "Geometry.h"

// Lets a failed expectation print a rectangle as its four edges. It sits outside the unnamed
// namespace because argument-dependent lookup searches the namespace of RECT, the global one.
std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

TEST(Geometry, PtInRectExcludesRightAndBottom) {
  const CRect r(10, 20, 30, 40);
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_TRUE(r.PtInRect(CPoint(29, 39)));
  EXPECT_FALSE(r.PtInRect(CPoint(30, 25)));
  EXPECT_FALSE(r.PtInRect(CPoint(15, 40)));
  EXPECT_FALSE(r.PtInRect(CPoint(9, 25)));
  EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
  EXPECT_FALSE(CRect(5, 5, 5, 9).PtInRect(CPoint(5, 6)));  // empty contains nothing
}

TEST(Geometry, EmptyNullAndNormalize) {
  EXPECT_TRUE(CRect().IsRectNull());
  EXPECT_TRUE(CRect().IsRectEmpty());
  EXPECT_TRUE(CRect(5, 5, 5, 10).IsRectEmpty());
  EXPECT_TRUE(CRect(10, 0, 0, 10).IsRectEmpty());  // inverted counts as empty
  EXPECT_FALSE(CRect(1, 1, 1, 1).IsRectNull());
  CRect r(10, 40, 0, 20);
  // Swaps each inverted pair on its own: left 10 and right 0 change places, and so do top 40 and
  // bottom 20.
  r.NormalizeRect();
  EXPECT_EQ(r, CRect(0, 20, 10, 40));
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 20);
  EXPECT_EQ(r.Size(), CSize(10, 20));
  EXPECT_EQ(CRect(-5, -5, 0, 0).CenterPoint(), CPoint(-2, -2));  // truncates toward zero
}

TEST(Geometry, IntersectAndUnion) {
  // hasInter is the expected return of IntersectRect. UnionRect needs no such field, since each
  // row has at least one non-empty operand and so must return TRUE.
  struct Case {
    RECT a, b, inter, uni;
    BOOL hasInter;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}, TRUE},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}, FALSE},     // edges touch only
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, {0, 0, 30, 30}, FALSE},
      {{5, 5, 8, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 8, 8}, FALSE},            // empty operand ignored
      {{40, 40, 40, 50}, {5, 5, 8, 8}, {0, 0, 0, 0}, {5, 5, 8, 8}, FALSE},
  };
  for (const auto& c : cases) {
    // Starts from values no row expects, so a failed intersection must actively write zeros to
    // pass.
    RECT out{-1, -1, -1, -1};
    EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.hasInter) << c.a << c.b;
    EXPECT_EQ(CRect(out), CRect(c.inter)) << c.a << c.b;
    EXPECT_TRUE(UnionRect(&out, &c.a, &c.b));
    EXPECT_EQ(CRect(out), CRect(c.uni)) << c.a << c.b;
    EXPECT_EQ(CRect(c.a) & c.b, CRect(c.inter));
    EXPECT_EQ(CRect(c.a) | c.b, CRect(c.uni));
  }
  RECT out;
  // With both operands empty there is nothing to enclose: the result is FALSE and an all-zero
  // rectangle.
  EXPECT_FALSE(UnionRect(&out, CRect(), CRect(3, 3, 3, 3)));
  EXPECT_EQ(CRect(out), CRect());

  CRect r(0, 0, 10, 10);  // the destination may be a source
  r &= CRect(2, 3, 20, 20);
  EXPECT_EQ(r, CRect(2, 3, 10, 10));
  r |= CRect(-1, 0, 1, 1);
  EXPECT_EQ(r, CRect(-1, 0, 10, 10));
}

TEST(Geometry, SubtractOnlyWhereTheResultIsARectangle) {
  const RECT src{0, 0, 10, 10};
  // A cut changes the source only if it spans a full side; ok is FALSE only when nothing remains.
  struct Case {
    RECT cut, want;
    BOOL ok;
  } cases[] = {
      {{-5, -5, 15, 4}, {0, 4, 10, 10}, TRUE},   // top band
      {{-5, 6, 15, 15}, {0, 0, 10, 6}, TRUE},    // bottom band
      {{-5, -5, 3, 15}, {3, 0, 10, 10}, TRUE},   // left band
      {{7, -5, 15, 15}, {0, 0, 7, 10}, TRUE},    // right band
      {{2, 2, 5, 5}, {0, 0, 10, 10}, TRUE},      // hole: unchanged
      {{-5, 3, 15, 6}, {0, 0, 10, 10}, TRUE},    // middle band: unchanged
      {{20, 20, 30, 30}, {0, 0, 10, 10}, TRUE},  // disjoint
      {{-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE},   // covered
  };
  for (const auto& c : cases) {
    CRect out;
    EXPECT_EQ(out.SubtractRect(&src, &c.cut), c.ok) << c.cut;
    EXPECT_EQ(out, CRect(c.want)) << c.cut;
  }
}

TEST(Geometry, InflateDeflateOffsetMove) {
  CRect r(10, 10, 20, 20);
  r.InflateRect(1, 2);
  EXPECT_EQ(r, CRect(9, 8, 21, 22));
  r.DeflateRect(CSize(1, 2));
  EXPECT_EQ(r, CRect(10, 10, 20, 20));
  // The four amounts push left, top, right and bottom outward separately: 10-1, 10-2, 20+3, 20+4.
  r.InflateRect(1, 2, 3, 4);
  EXPECT_EQ(r, CRect(9, 8, 23, 24));
  const RECT margins{1, 2, 3, 4};
  r.DeflateRect(&margins);
  EXPECT_EQ(r, CRect(10, 10, 20, 20));
  // A RECT pointer operand is read as four margins, not as a position: plus grows and minus
  // shrinks, giving 10+1, 10+2, 20-3, 20-4.
  EXPECT_EQ(r + &margins, CRect(9, 8, 23, 24));
  EXPECT_EQ(r - &margins, CRect(11, 12, 17, 16));
  r.OffsetRect(CPoint(5, -5));
  EXPECT_EQ(r, CRect(15, 5, 25, 15));
  r -= CSize(5, -5);
  EXPECT_EQ(r, CRect(10, 10, 20, 20));
  EXPECT_EQ(r + CPoint(1, 1), CRect(11, 11, 21, 21));
  // Moving keeps the 10 by 10 size, so right and bottom follow to 7 and 14.
  r.MoveToXY(CPoint(-3, 4));
  EXPECT_EQ(r, CRect(-3, 4, 7, 14));
  r.MoveToX(0);
  EXPECT_EQ(r, CRect(0, 4, 10, 14));

  r.TopLeft() = CPoint(1, 2);  // the corners are views into the rectangle
  r.BottomRight().Offset(1, 1);
  EXPECT_EQ(r, CRect(1, 2, 11, 15));
  EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));

  RECT raw;
  // The edges go from 1,2,3,4 to 2,3,4,5 by the offset, then to 1,2,5,6 by the inflation.
  EXPECT_TRUE(SetRect(&raw, 1, 2, 3, 4));
  EXPECT_TRUE(OffsetRect(&raw, 1, 1));
  EXPECT_TRUE(InflateRect(&raw, 1, 1));
  EXPECT_TRUE(EqualRect(&raw, CRect(1, 2, 5, 6)));
  EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
}

TEST(Geometry, PointAndSizeArithmetic) {
  EXPECT_EQ(CPoint(DWORD(0x0002FFFF)), CPoint(-1, 2));  // packed coordinates are signed
  EXPECT_EQ(CPoint(5, 7) - CPoint(2, 3), CSize(3, 4));
  EXPECT_EQ(CPoint(5, 7) - CSize(2, 3), CPoint(3, 4));
  EXPECT_EQ(-CPoint(1, -2), CPoint(-1, 2));
  CPoint p(1, 1);
  p += CSize(2, 3);
  p -= CPoint(1, 1);
  EXPECT_EQ(p, CPoint(2, 3));
  CSize s(4, 5);
  s -= CSize(1, 1);
  // s is (3, 4) by now. The right operand decides the result type: a size, a moved point or a
  // moved rectangle.
  EXPECT_EQ(s + CSize(1, 0), CSize(4, 4));
  EXPECT_EQ(s + CPoint(1, 1), CPoint(4, 5));
  EXPECT_EQ(s + CRect(0, 0, 1, 1), CRect(3, 4, 4, 5));
}

TEST(WinTypes, MulDivRoundsHalfAwayFromZeroWithA64BitIntermediate) {
  // 10*3/4 is 7.5 and gives 8, while 9/4 is 2.25 and gives 2. A zero divisor or a result beyond
  // int gives -1.
  struct Case {
    int n, num, den, want;
  } cases[] = {
      {10, 3, 4, 8},   {-10, 3, 4, -8},  {5, -3, 2, -8},          {5, 3, -2, -8},
      {10, 1, 4, 3},   {9, 1, 4, 2},     {INT_MAX, 2, 2, INT_MAX}, {INT_MAX, 2, 1, -1},  // overflow
      {1, 1, 0, -1},   {0, 5, 7, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}

}  // namespace
