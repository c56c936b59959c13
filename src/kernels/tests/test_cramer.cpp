/*
 * Checks the solving of small linear systems and the steps that lead to them. A system's size is
 * set first, then its rows are allocated and loaded, each row ending with its right-hand side, and
 * only then is it solved. Polynomials are written as text terms, which are parsed, squared and
 * differentiated; normal equations of the same shape are filled from a table of power sums.
 * Expected values are small enough to verify by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Cramer.h"

namespace {

// The coefficient count must be set before the call, since allocation sizes the rows from it. Row
// i holds its coefficients and then, in the last column, the right-hand side.
void LoadSystem(tCramer& c, const std::vector<std::vector<double>>& rows) {
  ASSERT_TRUE(c.AllocateSystem());
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t k = 0; k < rows[i].size(); ++k) c.GetRow(static_cast<int>(i))[k] = rows[i][k];
}

}  // namespace

TEST(CramerSolver, SolvesTheFourByFourSystemWithBothSolvers) {
  const std::vector<std::vector<double>> rows = {
      {2, 1, 10, 3, 9}, {1, 6, 1, 1, -5}, {1, 1, 4, 1, 2}, {2, 2, 3, -5, -26}};
  for (int pivoting = 0; pivoting < 2; ++pivoting) {
    // Each solver gets a freshly loaded system, because solving may reorder the rows it was given.
    tCramer c(4);
    LoadSystem(c, rows);
    ASSERT_TRUE(pivoting ? c.SolvePartialPivoting() : c.Solve());
    const double expected[4] = {3, -2, -1, 5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.GetSolution(i), expected[i], 1e-12) << i;
  }
}

// Row 0 starts with 0, so a lower row must replace it. Row 1 offers 100 and row 2 offers 1; row 2
// is taken because it comes last. The solution is all ones, for instance 100 + 1 + 0 = 101.
TEST(CramerSolver, ZeroPivotTakesTheLastLowerRowNotTheLargest) {
  tCramer c(3);
  LoadSystem(c, {{0, 1, 1, 2}, {100, 1, 0, 101}, {1, 0, 1, 2}});
  const double* pRow2 = c.GetRow(2);
  ASSERT_TRUE(c.Solve());
  EXPECT_EQ(c.GetRow(0), pRow2);  // rows are exchanged by their pointers
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.GetSolution(i), 1.0, 1e-12);
}

// The second row is twice the first, so eliminating it leaves 4 - 2 * 2 = 0 as pivot. Its
// right-hand side vanishes too, 6 - 2 * 3 = 0, yet a system with infinitely many solutions is
// still refused.
TEST(CramerSolver, SingularSystemsFail) {
  for (int pivoting = 0; pivoting < 2; ++pivoting) {
    tCramer c(2);
    LoadSystem(c, {{1, 2, 3}, {2, 4, 6}});
    EXPECT_FALSE(pivoting ? c.SolvePartialPivoting() : c.Solve());
  }
  tCramer none(2);
  EXPECT_FALSE(none.Solve());  // no matrix
}

TEST(CramerSolver, LifecycleRefusals) {
  tCramer c;
  EXPECT_FALSE(c.SetCoefficientCount(0));
  EXPECT_FALSE(c.FreeTerms());
  EXPECT_FALSE(c.FreeSystem());
  // The size can be set once; a second call is refused while the first size stands, as is a second
  // allocation.
  EXPECT_TRUE(c.SetCoefficientCount(2));
  EXPECT_FALSE(c.SetCoefficientCount(3));
  EXPECT_TRUE(c.AllocateSystem());
  EXPECT_FALSE(c.AllocateSystem());
  c.GetRow(1)[2] = 7.0;
  // Copy and assignment must duplicate the rows: writing 1.0 through the copy may not reach the
  // 7.0 of the original.
  tCramer copy(c);
  copy.GetRow(1)[2] = 1.0;
  EXPECT_EQ(c.GetRow(1)[2], 7.0);
  tCramer assigned;
  assigned = c;
  EXPECT_EQ(assigned.GetRow(1)[2], 7.0);
  EXPECT_TRUE(c.FreeSystem());
  EXPECT_EQ(c.GetRow(0), nullptr);
}

// Terms run through the powers of x for each rising power of y, and the total degree stays within
// d while m bounds y. For 2, 2 that gives 3 + 2 + 1 = 6 terms.
TEST(PolynomialExpression, MonomialOrderAndText) {
  struct Case {
    int d, m;
    const char16_t* text;
    LONG count;
  } cases[] = {
      {2, 0, u"a1+a2.x+a3.x^2", 3},
      {2, 2, u"a1+a2.x+a3.x^2+a4.y+a5.y.x+a6.y^2", 6},
      {1, 1, u"a1+a2.x+a3.y", 3},
  };
  for (const Case& c : cases) {
    LONG n = 0;
    CString s;
    BuildPolynomialExpression(n, s, c.d, c.m);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(s, CString(c.text));
  }
}

TEST(PolynomialExpression, ParseSquareAndDifferentiate) {
  LONG n = 0;
  tTermeList terms;
  ASSERT_TRUE(ParseTermExpression(n, CString(u"a1+3.a2.x^2-z"), terms));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(terms[1].coefficient, 3);
  EXPECT_EQ(terms[1].factors[1].exponent, 2);
  EXPECT_EQ(terms[2].coefficient, -1);
  // Three terms give nine products; equal ones are merged, leaving three squares and three doubled
  // cross terms, hence 6.
  ASSERT_TRUE(SquareTermExpression(terms, n));
  EXPECT_EQ(n, 6);
  LONG nd = 0;
  tTermeList d;
  DifferentiateTermExpression(n, terms, nd, d, u"a1");
  // d/da1 (a1 + 3 a2 x^2 - z)^2 = 2 a1 + 6 a2 x^2 - 2 z
  ASSERT_EQ(nd, 3);
  // The order of the derivative's terms is left open: each expected term sets its own bit, and 1 +
  // 2 + 4 = 7 shows that all three were met.
  int seen = 0;
  for (const tTerme& t : d) {
    if (t.nFactors == 1 && CString(t.factors[0].name) == CString(u"a1")) {
      seen |= 1;
      EXPECT_EQ(t.coefficient, 2);
    }
    if (t.nFactors == 2) {
      seen |= 2;
      EXPECT_EQ(t.coefficient, 6);
      EXPECT_EQ(t.factors[1].exponent, 2);
    }
    if (t.nFactors == 1 && CString(t.factors[0].name) == CString(u"z")) {
      seen |= 4;
      EXPECT_EQ(t.coefficient, -2);
    }
  }
  EXPECT_EQ(seen, 7);
  // Overlong names are refused rather than truncated.
  EXPECT_FALSE(ParseTermExpression(n, CString(u"a100+x"), terms));
}

TEST(NormalEquations, DegreeOneProfileIsTheDoubledOrdinarySystem) {
  tCramer c;
  int n = 0;
  ASSERT_TRUE(BuildPolynomialNormalEquations(1, 0, n, c));
  ASSERT_EQ(n, 2);
  std::vector<double> table(POWER_SUM_TABLE_SIZE, 0.0);
  // These sums fit x = 0..4: five points, 10 for x and 30 for x squared. Differentiating the
  // squared residual doubles them, so row 0 is 10, 20, 14.
  const double N = 5, Sx = 10, Sxx = 30, Sz = 7, Sxz = 11;
  table[PowerSumIndex(0, 0, 0)] = N;
  table[PowerSumIndex(1, 0, 0)] = Sx;
  table[PowerSumIndex(2, 0, 0)] = Sxx;
  table[PowerSumIndex(0, 0, 1)] = Sz;
  table[PowerSumIndex(1, 0, 1)] = Sxz;
  ASSERT_TRUE(c.FillFromPowerSums(table.data()));
  const double expected[2][3] = {{2 * N, 2 * Sx, 2 * Sz}, {2 * Sx, 2 * Sxx, 2 * Sxz}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.GetRow(i)[k], expected[i][k]) << i << "," << k;
}

// Degree 12 in both gives 13 * 14 / 2 = 91 terms; degree 13 would need 105, past the two-digit
// names. 41, 0 would need only 42, so it is the degree that is refused there. A refusal sets n to
// 0.
TEST(NormalEquations, LimitsOfNamesAndTable) {
  struct Case {
    int d, m;
    bool ok;
    int n;
  } cases[] = {{12, 12, true, 91}, {13, 13, false, 0}, {40, 0, true, 41}, {41, 0, false, 0}, {0, 0, false, 0}};
  for (const Case& k : cases) {
    tCramer c;
    int n = -1;
    EXPECT_EQ(BuildPolynomialNormalEquations(k.d, k.m, n, c) != 0, k.ok) << k.d;
    EXPECT_EQ(n, k.n) << k.d;
  }
}

TEST(NormalEquations, PowerSumOfTermName) {
  std::vector<double> table(POWER_SUM_TABLE_SIZE, 0.0);
  table[PowerSumIndex(2, 1, 0)] = 42.0;
  table[PowerSumIndex(1, 0, 1)] = 7.0;
  // The leading "a" is skipped, and a letter without a digit counts as power 1, so "ax2y" reads
  // the entry for x squared times y.
  EXPECT_EQ(PowerSumOfTermName(u"ax2y", table.data()), 42.0);
  EXPECT_EQ(PowerSumOfTermName(u"axz", table.data()), 7.0);
}
