// The one conversion of reals to integers: a plain cast of a value out of the target's range (NaN,
// infinities, huge values from a file, a setting or a user's entry) is undefined, so every such
// conversion of the program goes through these, or is named bounded beside the check that finds them.
#pragma once

#include <cmath>

#include "WinTypes.h"

// A real to 32 bits as a cast truncates it, toward zero, but held to the range (NaN gives 0);
// identical to the cast for every value in range.
constexpr LONG SaturatedLong(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(x);
}
// The same to 64 bits.
constexpr long long SaturatedLongLong(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775807.0) return 9223372036854775807LL;
  if (x <= -9223372036854775808.0) return -9223372036854775807LL - 1;
  return static_cast<long long>(x);
}
// Nearest integer, halves away from zero as std::lround rounds, held to 32 bits (NaN gives 0): the
// standard's rounding calls leave a value out of their range unspecified, so the program rounds through
// these; identical to std::lround for every value in range.
inline LONG SaturatedRound(double x) { return SaturatedLong(std::round(x)); }
// The same to 64 bits, as std::llround in range.
inline long long SaturatedRoundLongLong(double x) { return SaturatedLongLong(std::round(x)); }
