#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "Saturated.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr long long kMax64 = std::numeric_limits<long long>::max();
constexpr long long kMin64 = std::numeric_limits<long long>::min();
constexpr LONG kMax32 = std::numeric_limits<LONG>::max();
constexpr LONG kMin32 = std::numeric_limits<LONG>::min();
const double kTwo63 = std::ldexp(1.0, 63);
// The largest double below 2^63: still in the 64-bit range, and exact.
const double kBelowTwo63 = std::nextafter(kTwo63, 0.0);

struct Row {
  const char* what;
  double x;
  LONG round32;
  long long round64;
  LONG trunc32;
  long long trunc64;
};

// The edges of both ranges, the halves, and the values that are no number; what lies past an end is
// held at that end, NaN gives 0.
const Row kRows[] = {
    {"+0.5", 0.5, 1, 1, 0, 0},
    {"-0.5", -0.5, -1, -1, 0, 0},
    {"2.5 (away from zero, not to even)", 2.5, 3, 3, 2, 2},
    {"-2.5", -2.5, -3, -3, -2, -2},
    {"just below a half", 0.49999999999999994, 0, 0, 0, 0},
    {"-0", -0.0, 0, 0, 0, 0},
    {"+inf", kInf, kMax32, kMax64, kMax32, kMax64},
    {"-inf", -kInf, kMin32, kMin64, kMin32, kMin64},
    {"NaN", kNaN, 0, 0, 0, 0},
    {"-NaN", -kNaN, 0, 0, 0, 0},
    {"+2^63", kTwo63, kMax32, kMax64, kMax32, kMax64},
    {"-2^63", -kTwo63, kMin32, kMin64, kMin32, kMin64},
    {"below +2^63", kBelowTwo63, kMax32, static_cast<long long>(kBelowTwo63), kMax32,
     static_cast<long long>(kBelowTwo63)},
    {"-2^63 - 2048", -kTwo63 - 2048.0, kMin32, kMin64, kMin32, kMin64},
    {"1e308", 1e308, kMax32, kMax64, kMax32, kMax64},
    {"2^31 - 1.5 rounds to the end", 2147483646.5, kMax32, 2147483647LL, 2147483646, 2147483646LL},
    {"2^31 - 0.5 rounds past it", 2147483647.5, kMax32, 2147483648LL, kMax32, 2147483647LL},
    {"-2^31 - 0.5", -2147483648.5, kMin32, -2147483649LL, kMin32, -2147483648LL},
    {"-2^31 - 0.4", -2147483648.4, kMin32, -2147483648LL, kMin32, -2147483648LL},
    {"2^31", 2147483648.0, kMax32, 2147483648LL, kMax32, 2147483648LL},
};

}  // namespace

TEST(Saturated, EdgesAndNoNumbersAreHeldToTheRange) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(SaturatedRound(r.x), r.round32);
    EXPECT_EQ(SaturatedRoundLongLong(r.x), r.round64);
    EXPECT_EQ(SaturatedLong(r.x), r.trunc32);
    EXPECT_EQ(SaturatedLongLong(r.x), r.trunc64);
  }
}

// In range the helpers give what the standard's rounding and the cast give, halves and near-halves too.
TEST(Saturated, InRangeTheyAreTheStandardsRoundingAndCast) {
  std::mt19937_64 rng(197);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 20000; ++k) {
    // Magnitudes spread over the whole 64-bit range, and halves of integers near the 32-bit ends.
    const double scale = std::ldexp(1.0, static_cast<int>(rng() % 63));
    double x = unit(rng) * scale;
    if (k % 4 == 0) x = std::floor(x) + 0.5;
    if (k % 4 == 1) x = std::nextafter(std::floor(x) + 0.5, k % 8 == 1 ? kInf : -kInf);
    SCOPED_TRACE(x);
    ASSERT_LT(std::fabs(x), kTwo63);
    EXPECT_EQ(SaturatedRoundLongLong(x), std::llround(x));
    EXPECT_EQ(SaturatedLongLong(x), static_cast<long long>(x));
    if (std::fabs(x) < 2147483647.0) {
      EXPECT_EQ(SaturatedLong(x), static_cast<LONG>(x));
      if (std::fabs(std::round(x)) <= 2147483647.0) EXPECT_EQ(SaturatedRound(x), std::lround(x));
    }
  }
}
