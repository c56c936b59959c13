/*
 * Turns the raw height bytes of an OPD surface into 32-bit heights in two passes. The first
 * decodes the values and finds the smallest and largest valid height; the second needs those
 * limits to scale the floats or to choose the fill value of the invalid integers. The mask and the
 * Z scale are written only after the last check that can return null, so a refused array leaves
 * both untouched.
 */
#include "OpdDecoders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "Mask.h"
#include "Utilities.h"

namespace {

// Puts the bytes together least significant first, whatever the byte order or alignment rules of
// the machine.
uint32_t LoadU32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The bounds are strict, so rounding an accepted value cannot leave 32 bits.
bool Fits32(double v) { return std::isfinite(v) && v < 2147483647.0 && v > -2147483648.0; }

}  // namespace

std::unique_ptr<LONG[]> DecodeOpdFloatHeights(int nc, int nr, double* pZScale, CMask& mask, double x,
                                              std::span<const BYTE> values) {
  if (nc <= 0 || nr <= 0) return nullptr;
  const size_t n = static_cast<size_t>(nc) * static_cast<size_t>(nr);
  // Divides the byte count instead of multiplying n, which could overflow.
  if (values.size() / 4 < n) return nullptr;
  std::unique_ptr<double[]> z(new (std::nothrow) double[n]);
  std::unique_ptr<LONG[]> out(new (std::nothrow) LONG[n]);
  if (!z || !out) return nullptr;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t k = 0; k < n; ++k) {
    const float v = std::bit_cast<float>(LoadU32(values.data() + 4 * k));
    if (std::isnan(v) || v >= 1e38f) {
      z[k] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    z[k] = x * static_cast<double>(v);
    if (!std::isfinite(z[k])) return nullptr;
    lo = std::min(lo, z[k]);
    hi = std::max(hi, z[k]);
  }
  // Also refuses an array without valid values, where lo is still infinity and hi minus infinity.
  if (!(hi > lo)) return nullptr;
  // Heights from 2 to 10 give a scale of 2000, and a height of 5 becomes 6000.
  const double scale = 16000.0 / (hi - lo);
  if (!std::isfinite(scale)) return nullptr;
  for (size_t k = 0; k < n; ++k) {
    const int col = static_cast<int>(k / nr), row = static_cast<int>(k % nr);
    if (std::isnan(z[k])) {
      out[k] = 0;
      mask.Cell(col, row) = MASK_NOT_MEASURED;
    } else {
      out[k] = RoundToLong((z[k] - lo) * scale);
    }
  }
  if (pZScale) *pZScale = scale;
  return out;
}

std::unique_ptr<LONG[]> DecodeOpdShortHeights(int nc, int nr, SHORT q, double* pZScale, CMask& mask, double x,
                                              std::span<const BYTE> values) {
  if (nc <= 0 || nr <= 0 || q == 0) return nullptr;
  const size_t n = static_cast<size_t>(nc) * static_cast<size_t>(nr);
  if (values.size() / 2 < n) return nullptr;
  std::unique_ptr<LONG[]> out(new (std::nothrow) LONG[n]);
  if (!out) return nullptr;
  LONG lo = std::numeric_limits<LONG>::max(), hi = std::numeric_limits<LONG>::min();
  bool bAny = false;
  for (size_t k = 0; k < n; ++k) {
    const SHORT v = static_cast<SHORT>(values[2 * k] | values[2 * k + 1] << 8);
    if (v == 32767) continue;
    const double d = x * v / q;
    if (!Fits32(d)) return nullptr;
    out[k] = RoundToLong(d);
    lo = std::min(lo, out[k]);
    hi = std::max(hi, out[k]);
    bAny = true;
  }
  if (!bAny || hi == lo) return nullptr;
  // The fill value lo - 2 must not wrap below the smallest LONG.
  if (lo < std::numeric_limits<LONG>::min() + 2) return nullptr;
  for (size_t k = 0; k < n; ++k) {
    const SHORT v = static_cast<SHORT>(values[2 * k] | values[2 * k + 1] << 8);
    if (v != 32767) continue;
    out[k] = lo - 2;
    mask.Cell(static_cast<int>(k / nr), static_cast<int>(k % nr)) = MASK_NOT_MEASURED;
  }
  if (pZScale) *pZScale = 1.0;
  return out;
}
