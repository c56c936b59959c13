// Height decoders of the OPD surface reader: an array of 2-byte integers or 4-byte floats, column after
// column (value k * nr + r is column k, row r), becomes 32-bit heights with the invalid points marked
// non-measured in the mask, and the Z scale (samples per nanometre).
#pragma once

#include <memory>
#include <span>

#include "WinTypes.h"

class CMask;

// Floats not below 1e38, and NaN, are invalid. Valid values v become x * v, spread over 0 .. 16000:
// the Z scale is 16000 / (largest - smallest). Null when the bytes are short, when no two valid values
// differ, or when a scaled value is not finite.
std::unique_ptr<LONG[]> DecodeOpdFloatHeights(int nc, int nr, double* pZScale, CMask& mask, double x,
                                              std::span<const BYTE> values);
// 32767 is invalid. Valid values v become RoundToLong(x * v / q) in 32 bits; invalid ones the
// smallest result minus 2. The Z scale is 1. Null when the bytes are short, q is 0, no two valid
// values differ or a result leaves 32 bits.
std::unique_ptr<LONG[]> DecodeOpdShortHeights(int nc, int nr, SHORT q, double* pZScale, CMask& mask, double x,
                                              std::span<const BYTE> values);
