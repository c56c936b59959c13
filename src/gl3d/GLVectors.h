// Small vector helpers of the 3-D view, on float triples and quadruples.
#pragma once

#include "WinTypes.h"

// Exact comparison of four floats.
BOOL Vec4Equal(const float* a, const float* b);
BOOL Vec4Differ(const float* a, const float* b);
// The program's near-equality of doubles on each of the three pairs.
BOOL Vec3NearlyEqual(const float* a, const float* b);
// The same over n floats; TRUE for n <= 0.
BOOL FloatsNearlyEqual(const float* a, const float* b, int n);
// out = v * s
void ScaleVec3(float* out, const float* v, float s);
// out = v * (1 / s)
void DivideVec4(float* out, const float* v, float s);
// out = m v, m a 4 x 4 column-major matrix.
void TransformVec4(float* out, const float* v, const float* m);
// Red, green and blue (0..255 each) times alpha / 255 (integer division), red in the low byte.
COLORREF PremultipliedColorRef(const BYTE* rgba);
