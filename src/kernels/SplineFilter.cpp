/*
 * Splits a profile or surface into a smooth part and the remainder. The line solver sets up one
 * symmetric five-diagonal system per line, factors it and solves it in time proportional to the
 * line length. The matrix routine runs it along the rows and, for a surface, along the columns of
 * that result. Filtering covers the full source and the end margins are dropped afterwards, so the
 * kept points still feel the data beyond them.
 */
#include "SplineFilter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "EndEffects.h"
#include "SpyLog.h"
#include "Utilities.h"

BOOL SplineFilterLine(const double* z, int n, double a, double beta, double* w) {
  if (!z || !w || n < 1 || !(a > 0.0)) return FALSE;
  const double pi = std::acos(-1.0);
  const double s = 2.0 * std::sin(pi / a);
  const double alpha2 = 1.0 / (s * s);
  const double t = beta * alpha2, q = (1.0 - beta) * alpha2 * alpha2;
  // Band of A = I + t P + q Q, built from the free-end difference operators so that short lines
  // (fewer than three points) get the right matrix too.
  std::vector<double> d0(n, 1.0), d1(n, 0.0), d2(n, 0.0);
  // The terms added to a row of A sum to zero, here and in the next loop, so a constant line comes
  // out unchanged. With n = 1 neither loop runs and w equals z.
  for (int k = 0; k + 1 < n; ++k) {
    d0[k] += t;
    d0[k + 1] += t;
    d1[k] -= t;
  }
  for (int k = 0; k + 2 < n; ++k) {
    d0[k] += q;
    d0[k + 1] += 4.0 * q;
    d0[k + 2] += q;
    d1[k] -= 2.0 * q;
    d1[k + 1] -= 2.0 * q;
    d2[k] += q;
  }
  // Cholesky A = L L^T in place: l0 diagonal, l1[i] = L(i, i-1), l2[i] = L(i, i-2).
  std::vector<double>& l0 = d0;
  std::vector<double> l1(n, 0.0), l2(n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (i >= 2) l2[i] = d2[i - 2] / l0[i - 2];
    if (i >= 1) l1[i] = (d1[i - 1] - (i >= 2 ? l2[i] * l1[i - 1] : 0.0)) / l0[i - 1];
    const double v = d0[i] - l1[i] * l1[i] - l2[i] * l2[i];
    // Written so that a NaN pivot fails as well as a zero or negative one.
    if (!(v > 0.0)) return FALSE;
    l0[i] = std::sqrt(v);
  }
  // Solves L y = z downwards, then L^T w = y upwards; w holds y between the two loops.
  for (int i = 0; i < n; ++i) {
    double y = z[i];
    if (i >= 1) y -= l1[i] * w[i - 1];
    if (i >= 2) y -= l2[i] * w[i - 2];
    w[i] = y / l0[i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double y = w[i];
    if (i + 1 < n) y -= l1[i + 1] * w[i + 1];
    if (i + 2 < n) y -= l2[i + 2] * w[i + 2];
    w[i] = y / l0[i];
  }
  return TRUE;
}

BOOL SplineFilterStudiable(const CKXMatrix16* pSource, const CMask* pSourceMask, CKXMatrix16** ppWaviness,
                           BOOL bWaviness, CKXMatrix16** ppRoughness, BOOL bRoughness, BOOL bCutEnds, BOOL bCompactZ,
                           double dCutoffMm, const TFilterPrefs& prefs, const CComputationContext& context) {
  if (!pSource || (!bWaviness && !bRoughness)) return FALSE;
  // Old results go first, so a later failure leaves the slots null. The source must therefore not
  // sit in either slot.
  for (CKXMatrix16** pp : {ppWaviness, ppRoughness})
    if (pp) {
      delete *pp;
      *pp = nullptr;
    }
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  const bool bSurface = ny > 1;
  // A cut-off of 0.8 mm at a step of 0.01 mm gives 80 steps; one that rounds to 0 steps is refused
  // below.
  const LONG nCutX = RoundToLong(dCutoffMm / pSource->GetStepMm(1));
  const LONG nCutY = bSurface ? RoundToLong(dCutoffMm / pSource->GetStepMm(2)) : 0;
  const double c1 = prefs.spline.c1, c2 = prefs.spline.c2;
  int left = 0, right = 0, top = 0, bottom = 0;
  if (bCutEnds) {
    auto margin = [](LONG nCut, double c) { return static_cast<int>(RoundToLong(std::clamp(nCut * c, 0.0, kMaxEndCutMargin))); };
    left = margin(nCutX, c1);
    right = margin(nCutX, c2);
    top = margin(nCutY, c1);
    bottom = margin(nCutY, c2);
  }
  const int nxOut = nx - left - right, nyOut = ny - top - bottom;
  if (nxOut < 2 || (bSurface && nyOut < 2) || nyOut < 1 || nCutX <= 0 || (bSurface && nCutY <= 0)) {
    SpyLogPrintf(u"Spline Filter: cut-off too large for the surface.");
    return FALSE;
  }
  const double beta = prefs.dSplineBeta;
  auto wav = std::make_unique<CKXMatrix16>(nxOut, nyOut);
  auto rough = std::make_unique<CKXMatrix16>(nxOut, nyOut);
  wav->CopyHeader(pSource, FALSE);
  rough->CopyHeader(pSource, FALSE);

  std::vector<double> z(static_cast<size_t>(nx)), w(static_cast<size_t>(nx));
  if (!bSurface) {
    for (int i = 0; i < nx; ++i) z[i] = pSource->At(i, 0);
    if (!SplineFilterLine(z.data(), nx, nCutX, beta, w.data())) return FALSE;
    for (int s = left; s < nx - right; ++s) {
      wav->At(s - left, 0) = RoundToLong(w[s]);
      rough->At(s - left, 0) = RoundToLong(z[s] - w[s]);
    }
  } else {
    std::vector<double> rows(static_cast<size_t>(nx) * ny);
    for (int r = 0; r < ny; ++r) {
      for (int i = 0; i < nx; ++i) z[i] = pSource->At(i, r);
      if (!SplineFilterLine(z.data(), nx, nCutX, beta, &rows[static_cast<size_t>(r) * nx])) return FALSE;
    }
    std::vector<double> col(static_cast<size_t>(ny)), out(static_cast<size_t>(ny));
    // Only the columns that survive the cut are solved, but over their full height. The row
    // results stay in double, so the waviness is rounded once.
    for (int c = left; c < nx - right; ++c) {
      for (int r = 0; r < ny; ++r) col[r] = rows[static_cast<size_t>(r) * nx + c];
      if (!SplineFilterLine(col.data(), ny, nCutY, beta, out.data())) return FALSE;
      for (int r = top; r < ny - bottom; ++r) wav->At(c - left, r - top) = RoundToLong(out[r]);
    }
    for (int r = 0; r < nyOut; ++r)
      for (int c = 0; c < nxOut; ++c) {
        // Uses the waviness already rounded, so both parts add up to the source unless the clamp
        // acts. The difference of two LONGs can overflow, hence 64 bits.
        const long long d = static_cast<long long>(pSource->At(c + left, r + top)) - wav->At(c, r);
        rough->At(c, r) = static_cast<LONG>(std::clamp<long long>(d, INT32_MIN, INT32_MAX));
      }
  }
  for (CKXMatrix16* m : {wav.get(), rough.get()}) {
    if (bCutEnds) {
      SetIndexRangeAfterCut(left, m, 1, right);
      if (bSurface) SetIndexRangeAfterCut(top, m, 2, bottom);
    }
    if (pSourceMask) m->SetMask(NewShiftedMask(*pSourceMask, nxOut, nyOut, -left, -top));
    if (bCompactZ) m->CompactZRange(context);
    else m->RecomputeZRange();
    if (bCutEnds) {
      m->m_dXOffset += m->XFromMm(dCutoffMm * c1);
      if (bSurface) m->m_dYOffset += m->YFromMm(dCutoffMm * c1);
    }
  }
  rough->m_dZOffset = 0.0;
  rough->m_bZAbsolute = FALSE;
  if (bWaviness && ppWaviness) *ppWaviness = wav.release();
  if (bRoughness && ppRoughness) *ppRoughness = rough.release();
  return TRUE;
}
