/*
 * Checks the formula parser and evaluator from text to number: a text is parsed into a tree, which
 * is then evaluated at a given x and y. Tables of valid texts fix the functions, implicit products
 * and precedence, while a table of refused texts fixes the error code and position. Comparison
 * nodes are built straight from a hand-linked word list, without the parser. The last tests cover
 * depth limits, infinities and NaN, and repeatable random values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Formula.h"

namespace {

// A failed parse is recorded without stopping, since a fatal assertion cannot be used in a
// function that returns a value.
double Eval(const char16_t* psz, double x, double y) {
  CFormula f;
  EXPECT_EQ(f.Parse(psz), FORMULA_OK) << CString(psz).ToUtf8() << " " << f.GetErrorText().ToUtf8();
  return f.Evaluate(x, y);
}

}  // namespace

TEST(Formula, EveryFunctionAndOperator) {
  const double x = 0.3, y = 2.5;
  struct TCase {
    const char16_t* pszText;
    double dExpected;
  };
  // Negative arguments are written 0-y because a leading minus is refused. Halves round upwards
  // and negatives truncate after adding 0.5: -1.7 gives -1.2, then -1. An unknown function such as
  // foo still parses and yields 0.
  const TCase cases[] = {
      {u"sin(x)", std::sin(x)},        {u"cos(x)", std::cos(x)},       {u"tan(x)", std::tan(x)},
      {u"asin(x)", std::asin(x)},      {u"acos(x)", std::acos(x)},     {u"atan(y)", std::atan(y)},
      {u"exp(y)", std::exp(y)},        {u"log(y)", std::log(y)},       {u"sinh(x)", std::sinh(x)},
      {u"cosh(x)", std::cosh(x)},      {u"tanh(y)", std::tanh(y)},     {u"sqr(y)", 6.25},
      {u"sqrt(y)", std::sqrt(y)},      {u"abs(0-y)", 2.5},             {u"round(0-1.7)", -1.0},
      {u"round(2.5)", 3.0},            {u"trunc(0-1.7)", -1.0},        {u"frac(0-1.7)", std::fmod(-1.7, 1.0)},
      {u"identite(y)", 2.5},           {u"random(0)", 0.0},            {u"x*y", 0.75},
      {u"y/x", y / x},                 {u"x+y", 2.8},                  {u"x-y", x - y},
      {u"y^x", std::pow(y, x)},        {u"(pi)", std::numbers::pi},    {u"(x)", x},
      {u"(X)", x},                     {u"SIN(Y)", std::sin(y)},       {u"foo(x)", 0.0},
      {u"2*sin(x)+y", 2 * std::sin(x) + y},                            {u"sin(x+y)*cos(x-y)", std::sin(2.8) * std::cos(x - y)},
      {u"1+(x)*y", 1 + x * y},         {u"2 * ( x + 1 ) + y", 2 * 1.3 + 2.5},
  };
  for (const TCase& c : cases) EXPECT_NEAR(Eval(c.pszText, x, y), c.dExpected, 1e-12) << CString(c.pszText).ToUtf8();
}

TEST(Formula, ImplicitProductsPowersNumbersAndPrecedence) {
  struct TCase {
    const char16_t* pszText;
    double x, y, dExpected;
  };
  // A number after an operand is its power, so (x+1)2 at x = 2 is 9. Powers group from the left:
  // x^2^3 at x = 2 is (2^2)^3 = 64, not 2^8 = 256.
  const TCase cases[] = {
      {u"x2+y2", 3, 4, 25},          {u"2xy", 3, 4, 24},         {u"2 x", 3, 0, 6},
      {u"3sin(x)", 1, 0, 3 * std::sin(1.0)},                     {u"x(y+1)", 2, 3, 8},
      {u"(x+1)2", 2, 0, 9},          {u"(x)(y)", 2, 3, 6},       {u"1.5e-3*x", 1000, 0, 1.5},
      {u"2e2+x", 1, 0, 201},         {u"x^2^3", 2, 0, 64},       {u"10-x-y", 3, 4, 3},
      {u"12/x/y", 3, 2, 2},          {u"1+x*y^2", 2, 3, 19},     {u"0-x", 5, 0, -5},
      {u"yx", 2, 5, 10},
  };
  for (const TCase& c : cases) EXPECT_NEAR(Eval(c.pszText, c.x, c.y), c.dExpected, 1e-12) << CString(c.pszText).ToUtf8();
  CFormula f;
  ASSERT_EQ(f.Parse(u"2*(x+1)+y"), FORMULA_OK);
  // Brackets stay in the tree as an identite node around their content.
  EXPECT_EQ(f.ToText().ToUtf8(), "op+(op*(2,identite(op+(x,1))),y)");
}

TEST(Formula, ComparisonNodesFromTheirPrefixForm) {
  // The scanner drops > and <; the tree still knows them.
  const char* words[] = {"op>", "(", "x", ",", "y", ")"};
  // The list owns the words; the next and previous links are plain pointers, so it must outlive
  // both builds.
  std::vector<std::unique_ptr<CMot>> list;
  for (const char* w : words) {
    list.push_back(std::make_unique<CMot>(w, 0));
    if (list.size() > 1) {
      list[list.size() - 2]->m_pNext = list.back().get();
      list.back()->m_pPrev = list[list.size() - 2].get();
    }
  }
  std::mt19937 random(1);
  CFeuille gt;
  ASSERT_EQ(gt.Build(list.front().get(), list.back().get()), FORMULA_OK);
  EXPECT_EQ(gt.Evaluate(2, 1, random), 1.0);
  EXPECT_EQ(gt.Evaluate(1, 2, random), 0.0);
  // The same chain is built again with only its head word changed.
  list[0]->m_strText = "op<";
  CFeuille lt;
  ASSERT_EQ(lt.Build(list.front().get(), list.back().get()), FORMULA_OK);
  EXPECT_EQ(lt.Evaluate(1, 2, random), 1.0);
  EXPECT_EQ(lt.Evaluate(2, 2, random), 0.0);
}

TEST(Formula, InvalidTextsFailWithTheirPosition) {
  struct TCase {
    std::u16string text;
    int nCode;
    int nPosition;
  };
  // Positions count from zero: in "x+y)" the stray bracket is at 3.
  const std::vector<TCase> cases = {
      {u"x", FORMULA_TREE_FAILED, 0},
      {u"2", FORMULA_TREE_FAILED, 0},
      {u"", FORMULA_TREE_FAILED, 0},
      {u"-x", FORMULA_MALFORMED, 0},
      {u"sin(x", FORMULA_MALFORMED, 3},
      {u"x+y)", FORMULA_MALFORMED, 3},
      {u"x+", FORMULA_MALFORMED, 1},
      {u"x+*y", FORMULA_MALFORMED, 1},  // the product is read first: its left operand is "+"
      {u"x*cos", FORMULA_MALFORMED, 2},
      {u"sin x", FORMULA_TREE_FAILED, 0},
      {u"(x)+(y)+", FORMULA_MALFORMED, 7},
      {std::u16string(5000, u'x'), FORMULA_MALFORMED, FORMULA_MAX_LENGTH},
      {std::u16string(1200, u'(') + u"x" + std::u16string(1200, u')'), FORMULA_MALFORMED, 1000},
  };
  for (const TCase& c : cases) {
    CFormula f;
    EXPECT_EQ(f.Parse(c.text.c_str()), c.nCode) << CString(c.text.c_str()).ToUtf8();
    EXPECT_EQ(f.GetErrorPosition(), c.nPosition) << CString(c.text.c_str()).ToUtf8();
    EXPECT_FALSE(f.HasTree());
    EXPECT_EQ(f.Evaluate(1, 1), 0.0);
    EXPECT_NE(f.GetErrorText().Find(u"character"), -1);
  }
}

TEST(Formula, LongChainsAreBoundedAndDomainErrorsDoNotTrap) {
  std::u16string sum = u"1";
  for (int i = 0; i < 900; ++i) sum += u"+1";
  CFormula ok;
  ASSERT_EQ(ok.Parse(sum.c_str()), FORMULA_OK);
  EXPECT_EQ(ok.Evaluate(0, 0), 901.0);
  // This makes 1500 additions in 3001 characters, refused while building the tree rather than as
  // malformed text.
  for (int i = 0; i < 600; ++i) sum += u"+1";  // nested deeper than the bound
  CFormula deep;
  EXPECT_EQ(deep.Parse(sum.c_str()), FORMULA_TREE_FAILED);

  // At x = 1 the divisor is 0, so the IEEE results come through as values.
  EXPECT_TRUE(std::isinf(Eval(u"1/(x-x)", 1, 0)));
  EXPECT_TRUE(std::isnan(Eval(u"0/(x-x)", 1, 0)));
  EXPECT_TRUE(std::isinf(Eval(u"log(0*x)", 1, 0)));
  EXPECT_TRUE(std::isnan(Eval(u"sqrt(0-x)", 1, 0)));
  EXPECT_TRUE(std::isnan(Eval(u"asin(2)", 0, 0)));
}

TEST(Formula, RandomFollowsItsSeed) {
  CFormula a, b;
  ASSERT_EQ(a.Parse(u"random(x)"), FORMULA_OK);
  ASSERT_EQ(b.Parse(u"random(x)"), FORMULA_OK);
  a.SetRandomSeed(42);
  b.SetRandomSeed(42);
  bool bVaries = false;
  double first = a.Evaluate(10, 0);
  // This draw is discarded to keep b's generator in step with a's.
  b.Evaluate(10, 0);
  for (int i = 0; i < 20; ++i) {
    const double v = a.Evaluate(10, 0);
    EXPECT_EQ(v, b.Evaluate(10, 0));
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 10.0);
    // A constant generator would pass the equality and range checks, so at least one draw must
    // differ from the first.
    bVaries = bVaries || v != first;
  }
  EXPECT_TRUE(bVaries);
}
