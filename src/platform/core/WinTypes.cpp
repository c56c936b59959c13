/*
 * Scales an integer through a 64-bit product, which two 32-bit factors cannot overflow.
 */
#include "WinTypes.h"

#include <climits>

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long num = static_cast<long long>(nNumber) * nNumerator;
  long long den = nDenominator;
  // Leaves the sign on num alone: MulDiv(5, 1, -2) becomes -5 / 2 and gives -3.
  if (den < 0) { num = -num; den = -den; }
  // round half away from zero
  long long q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
  if (q > INT_MAX || q < INT_MIN) return -1;
  return static_cast<int>(q);
}
