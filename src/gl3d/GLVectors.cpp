/*
 * Small helpers for float vectors held in plain arrays: comparison, scaling, a 4 x 4 transform and
 * a colour conversion.
 */
#include "GLVectors.h"

#include "Utilities.h"

BOOL Vec4Equal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

BOOL Vec4Differ(const float* a, const float* b) { return !Vec4Equal(a, b); }

// An n of 0 or less compares nothing and gives TRUE.
BOOL FloatsNearlyEqual(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!IsNearlyEqual(a[i], b[i])) return FALSE;
  return TRUE;
}

BOOL Vec3NearlyEqual(const float* a, const float* b) { return FloatsNearlyEqual(a, b, 3); }

void ScaleVec3(float* out, const float* v, float s) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] * s;
}

void DivideVec4(float* out, const float* v, float s) {
  // There is no test for zero, so s must not be 0.
  const float k = 1.f / s;
  for (int i = 0; i < 4; ++i) out[i] = v[i] * k;
}

void TransformVec4(float* out, const float* v, const float* m) {
  float r[4];
  // The matrix is stored by columns, as OpenGL does: m[12] to m[14] are the translation, added in
  // full when v[3] is 1.
  for (int i = 0; i < 4; ++i) r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
  for (int i = 0; i < 4; ++i) out[i] = r[i];  // out may be v
}

COLORREF PremultipliedColorRef(const BYTE* rgba) {
  // Widened to UINT, the largest product, 255 * 255 = 65025, fits easily.
  const UINT a = rgba[3];
  return RGB(rgba[0] * a / 255, rgba[1] * a / 255, rgba[2] * a / 255);
}
