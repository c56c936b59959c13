/*
 * Read-only measurements that walk a grid once or a few times, gather sums or extremes, and turn
 * them into results at the end. Plane fits work on raw samples and point indices, while the line
 * fit and the areas scale by the axis steps, and the region functions convert the chosen height
 * for display. Points are selected by the matrix's own mask, by a label grid or by both, and a
 * grid is used for labels only if its size matches the matrix. Outputs are given their fallback
 * values before the first early return, except in the mask-based plane fit and the profile shift,
 * which then leave them alone.
 */
#include "SmallMeasurements.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Units.h"

namespace {

bool Measured(const CMask* pMask, int x, int y) { return !pMask || pMask->IsMeasured(x, y); }

bool GridFits(const CKXMatrix16* p, const CMask* pGrid) {
  return pGrid && pGrid->GetNx() == p->m_nx && pGrid->GetNy() == p->m_ny;
}

// Area of the triangle of three points.
double TriangleArea(const double* a, const double* b, const double* c) {
  // Half the length of the cross product of two edges: the points (0,0,0), (1,0,0) and (0,1,0)
  // give 0.5.
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

}  // namespace

int FindBestProfileShift(const CKXMatrix16* pReference, const CKXMatrix16* pOther, int& nShift) {
  if (pReference == nullptr || pOther == nullptr || pReference->m_nx != pOther->m_nx) return 0;
  const int n = pReference->m_nx;
  const CMask* pm1 = pReference->GetMask();
  const CMask* pm2 = pOther->GetMask();
  double dBest = std::numeric_limits<double>::infinity();
  int nBest = 0;
  // Integer division truncates towards zero, so the range is symmetric: 10 points try -2 to 2, and
  // fewer than 4 points try 0 alone.
  for (int s = -n / 4; s <= n / 4; ++s) {
    // Keeps both i and i + s inside the profile. For n = 8, s = 2 pairs reference points 0..5 with
    // 2..7 of the other, and s = -2 pairs 2..7 with 0..5.
    const int i0 = s <= 0 ? -s : 0, i1 = s <= 0 ? n - 1 : n - 1 - s;
    double dCost = 0;
    long long nPairs = 0;
    for (int i = i0; i <= i1; ++i) {
      if (!Measured(pm1, i, 0) || !Measured(pm2, i + s, 0)) continue;
      dCost += std::abs(static_cast<double>(pReference->At(i, 0)) - pOther->At(i + s, 0));
      ++nPairs;
    }
    if (nPairs > 0 && dCost < dBest) {
      dBest = dCost;
      nBest = s;
    }
  }
  // s says where the reference's point lies in the other profile, so moving that profile back
  // takes the opposite sign: a feature at 10 in the reference and 12 in the other gives s = 2 and
  // nShift = -2. Without a single measured pair the shift is 0 and the call still succeeds.
  nShift = -nBest;
  return 1;
}

void FitLeastSquaresPlane(const CKXMatrix16* pStudiable, double& dSlopeX, double& dIntercept, double& dSlopeY,
                          int /*nFlags*/) {
  // The output order differs between the two functions: here the intercept comes between the
  // slopes, there it comes last.
  FitPlaneClosedForm(pStudiable, dSlopeX, dSlopeY, dIntercept, pStudiable ? pStudiable->GetMask() : nullptr);
}

void FitPlaneClosedForm(const CKXMatrix16* pStudiable, double& a, double& b, double& c, const CMask* pMask) {
  a = b = c = 0;
  if (pStudiable == nullptr) return;
  const int nx = pStudiable->m_nx, ny = pStudiable->m_ny;
  const bool bProfile = ny == 1;
  // A mask of another size is ignored and the fit then takes every point.
  if (pMask && pMask->GetNx() == nx && pMask->GetNy() == ny) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        if (!pMask->IsMeasured(x, y)) continue;
        const double z = pStudiable->At(x, y);
        n += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
        sz += z, sxz += x * z, syz += y * z;
      }
    if (n == 0) return;
    if (bProfile) {
      // The denominator is 0 when a single point is measured; the slope is then 0 and the
      // intercept is that point's sample.
      const double den = n * sxx - sx * sx;
      a = den != 0 ? (n * sxz - sx * sz) / den : 0.0;
      c = (sz - a * sx) / n;
      return;
    }
    // Cramer's rule; a singular system (points on one line) counts its determinant as 1.
    auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                   double m22) {
      return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    double D = det3(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
    if (D == 0) D = 1;
    a = det3(sxz, sxy, sx, syz, syy, sy, sz, sy, n) / D;
    b = det3(sxx, sxz, sx, sxy, syz, sy, sx, sz, n) / D;
    c = det3(sxx, sxy, sxz, sxy, syy, syz, sx, sy, sz) / D;
    return;
  }
  // On a full grid the sums of x, y and their squares follow from the sizes, so three sums over
  // the samples are enough.
  double S = 0, Sx = 0, Sy = 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double z = pStudiable->At(x, y);
      S += z, Sx += x * z, Sy += y * z;
    }
  const double X = nx, Y = ny;
  if (bProfile) {
    // With one point X * X - 1 would be 0 in the slope's divisor; the sample itself is the
    // intercept.
    if (nx < 2) {
      c = S;
      return;
    }
    // For samples 0, 1, 2: X = 3, S = 3 and Sx = 5, so a = 6 * (10 - 6) / 24 = 1 and c = (30 - 30)
    // / 12 = 0.
    a = 6 * (2 * Sx - (X - 1) * S) / (X * (X * X - 1));
    c = (2 * (2 * X - 1) * S - 6 * Sx) / (X * (X + 1));
    return;
  }
  a = nx > 1 ? 6 * (2 * Sx - (X - 1) * S) / (Y * X * (X * X - 1)) : 0.0;
  b = ny > 1 ? 6 * (2 * Sy - (Y - 1) * S) / (X * Y * (Y * Y - 1)) : 0.0;
  // X * Y * (X - 1) / 2 is the sum of x over the grid, so this is the mean sample less the slopes
  // at the mean position.
  c = (S - a * X * Y * (X - 1) / 2 - b * X * Y * (Y - 1) / 2) / (X * Y);
}

int FitLineWithDetermination(const CKXMatrix16* pProfile, int nFirst, int nEnd, double& dSlope, double& dIntercept,
                             double& dR2) {
  dSlope = dIntercept = dR2 = MEASURE_NO_VALUE;
  if (pProfile == nullptr) return 0;
  const int nx = pProfile->m_nx;
  // Clamping keeps indices inside the profile. A start at or past the end gives an empty range,
  // which the count test below turns into a 0 result.
  const int i0 = std::clamp(nFirst == -1 ? 0 : nFirst, 0, nx), i1 = std::clamp(nEnd == -1 ? nx : nEnd, 0, nx);
  const double x0 = pProfile->GetAxisOffsetMm(AXIS_X), dx = pProfile->GetStepMm(AXIS_X);
  const double z0 = pProfile->GetAxisOffsetMm(AXIS_Z), dz = pProfile->GetStepMm(AXIS_Z);
  const CMask* pMask = pProfile->GetMask();
  double n = 0, mx = 0, mz = 0, mxx = 0, mxz = 0, mzz = 0;
  for (int i = i0; i < i1; ++i) {
    if (!Measured(pMask, i, 0)) continue;
    const double x = x0 + dx * i, z = z0 + dz * pProfile->At(i, 0);
    n += 1, mx += x, mz += z, mxx += x * x, mxz += x * z, mzz += z * z;
  }
  if (n < 2) return 0;
  mx /= n, mz /= n, mxx /= n, mxz /= n, mzz /= n;
  // The sums have become means, so these are variances and a covariance. Points (0,0), (1,1),
  // (2,1) give varx = 2/3, cov = 1/3 and varz = 2/9, hence slope 0.5, intercept 1/6 and r2 0.75.
  const double varx = mxx - mx * mx, cov = mxz - mx * mz, varz = mzz - mz * mz;
  // Zero when the positions coincide, as with a zero step; the negated test also refuses NaN.
  if (!(varx > 0)) return 0;
  dSlope = cov / varx;
  // The same as mz - dSlope * mx, written out in the means.
  dIntercept = (mz * mxx - mxz * mx) / varx;
  if (varz > 0) dR2 = cov * cov / (varx * varz);
  return 1;
}

void ComputeAreasOfHeights(const CKXMatrix16* pSurface, const CMask* pLabels, BYTE excludedLabel, double& dProjected,
                           double& dDeveloped) {
  dProjected = dDeveloped = 0;
  if (pSurface == nullptr) return;
  const int nx = pSurface->m_nx, ny = pSurface->m_ny;
  const bool bGrid = GridFits(pSurface, pLabels);
  const double sx = pSurface->GetStepMm(AXIS_X), sy = pSurface->GetStepMm(AXIS_Y), sz = pSurface->GetStepMm(AXIS_Z);
  const CMask* pMask = pSurface->GetMask();
  // Indices are held at the border, so an edge point repeats its own samples where neighbours are
  // lacking.
  auto h = [&](int x, int y) {
    return static_cast<double>(pSurface->At(std::clamp(x, 0, nx - 1), std::clamp(y, 0, ny - 1)));
  };
  long long nCount = 0;
  double dSum = 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if ((bGrid && pLabels->Cell(x, y) == excludedLabel) || !Measured(pMask, x, y)) continue;
      ++nCount;
      // The cell's corners, each at the mean height of the four samples around it.
      const int cdx[4] = {-1, 1, 1, -1}, cdy[4] = {-1, -1, 1, 1};
      double corners[4][3];
      for (int k = 0; k < 4; ++k) {
        // The corner's four samples start at the smaller index: corner (-1, -1) reads columns x -
        // 1 and x of rows y - 1 and y. Adjacent cells compute the same height for a shared corner,
        // so the developed surface has no gaps.
        const int xa = std::min(x, x + cdx[k]), ya = std::min(y, y + cdy[k]);
        const double z = (h(xa, ya) + h(xa + 1, ya) + h(xa, ya + 1) + h(xa + 1, ya + 1)) / 4;
        corners[k][0] = cdx[k] * sx / 2;
        corners[k][1] = cdy[k] * sy / 2;
        corners[k][2] = z * sz;
      }
      const double centre[3] = {0, 0, h(x, y) * sz};
      // Four triangles fan out from the centre. On level ground each is a quarter of sx * sy, so
      // the developed area then equals the projected one.
      for (int k = 0; k < 4; ++k) dSum += TriangleArea(centre, corners[k], corners[(k + 1) % 4]);
    }
  const double f = UnitToMillimetreFactor(pSurface->GetLengthUnit(AXIS_X));
  // Without a usable unit factor both areas stay 0.
  if (!(f > 0)) return;
  // The steps are in mm, so the areas are divided by the squared factor: with a factor of 0.001, 1
  // mm2 becomes 1,000,000 square units.
  dProjected = static_cast<double>(nCount) * sx * sy / (f * f);
  dDeveloped = dSum / (f * f);
}

int FitPlaneOverMask(const CKXMatrix16* pSurface, const CMask* pMask, BYTE value, double& a, double& b, double& c) {
  if (pSurface == nullptr || !GridFits(pSurface, pMask)) return 0;
  const CMask* pOwn = pSurface->GetMask();
  // An own mask of another size is ignored, because the loop below reads both masks with the same
  // row offset.
  if (pOwn && !GridFits(pSurface, pOwn)) pOwn = nullptr;
  const int nx = pSurface->m_nx, ny = pSurface->m_ny;
  // Sums about the first point taken, so that the normal equations keep their precision on large
  // grids; the sums of x and y are integers and exact.
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, sxz = 0, syz = 0;
  const BYTE* cells = pMask->GetCells();
  const BYTE* own = pOwn ? pOwn->GetCells() : nullptr;
  bool bOrigin = false;
  double z0 = 0;
  for (int y = 0; y < ny; ++y) {
    const INT_PTR row = pMask->CellIndex(0, y);
    const LONG* samples = pSurface->GetSamples() + static_cast<size_t>(y) * nx;
    // y is constant along a row, so the sums involving y are formed from the row totals, with a
    // single multiplication per row.
    double rowN = 0, rowSx = 0, rowSxx = 0, rowSz = 0, rowSxz = 0;
    for (int x = 0; x < nx; ++x) {
      if (cells[row + x] != value || (own && own[row + x] != MASK_MEASURED)) continue;
      if (!bOrigin) z0 = samples[x], bOrigin = true;
      const double z = samples[x] - z0;
      rowN += 1, rowSx += x, rowSxx += double(x) * x, rowSz += z, rowSxz += x * z;
    }
    n += rowN, sx += rowSx, sxx += rowSxx, sz += rowSz, sxz += rowSxz;
    sy += rowN * y, syy += rowN * y * y, sxy += rowSx * y, syz += rowSz * y;
  }
  if (n < 3) return 0;
  // Centred normal equations of the slopes (Cramer's rule on the 2 x 2 system).
  const double Sxx = sxx - sx * sx / n, Syy = syy - sy * sy / n, Sxy = sxy - sx * sy / n;
  const double Sxz = sxz - sx * sz / n, Syz = syz - sy * sz / n;
  const double D = Sxx * Syy - Sxy * Sxy;
  // D is 0 when the points lie on one line: (0,0), (1,1), (2,2) give Sxx = Syy = Sxy = 2.
  // Comparing it with Sxx * Syy makes the test independent of the grid's size, and points in a
  // single row fail it too since Syy is 0.
  if (!(D > 1e-9 * Sxx * Syy) || !std::isfinite(D)) return 0;
  a = (Sxz * Syy - Syz * Sxy) / D;
  b = (Syz * Sxx - Sxz * Sxy) / D;
  // The fit ran on samples less z0, which is added back here.
  c = z0 + (sz - a * sx - b * sy) / n;
  return 1;
}

void FindRegionExtremes(const CKXMatrix16* pStudiable, const CMask* pLabels, BYTE label, double& dLowX, double& dLowY,
                        double& dLowZ, double& dHighX, double& dHighY, double& dHighZ,
                        const IZDisplayConversion& display) {
  dLowX = dLowY = dLowZ = dHighX = dHighY = dHighZ = MEASURE_NO_VALUE;
  if (pStudiable == nullptr || !GridFits(pStudiable, pLabels)) return;
  bool bAny = false;
  int lx = 0, ly = 0, hx = 0, hy = 0;
  for (int y = 0; y < pStudiable->m_ny; ++y)
    for (int x = 0; x < pStudiable->m_nx; ++x) {
      if (pLabels->Cell(x, y) != label) continue;
      const LONG z = pStudiable->At(x, y);
      // Strict comparisons keep the first of equal heights, and !bAny lets the first labelled
      // point replace the placeholder (0, 0), which may not carry the label. The label alone
      // decides which points take part.
      if (!bAny || z < pStudiable->At(lx, ly)) lx = x, ly = y;
      if (!bAny || z > pStudiable->At(hx, hy)) hx = x, hy = y;
      bAny = true;
    }
  if (!bAny) return;
  const double sx = pStudiable->GetStepInLengthUnits(AXIS_X), sy = pStudiable->GetStepInLengthUnits(AXIS_Y);
  const double ox = pStudiable->m_bXAbsolute ? pStudiable->GetAxisOffset(AXIS_X) : 0.0;
  const double oy = pStudiable->m_bYAbsolute ? pStudiable->GetAxisOffset(AXIS_Y) : 0.0;
  dLowX = lx * sx + ox, dLowY = ly * sy + oy;
  dHighX = hx * sx + ox, dHighY = hy * sy + oy;
  dLowZ = display.RawToDisplayValue(*pStudiable, pStudiable->At(lx, ly));
  dHighZ = display.RawToDisplayValue(*pStudiable, pStudiable->At(hx, hy));
}

double MeanRegionHeight(const CKXMatrix16* pStudiable, const CMask* pLabels, BYTE label,
                        const IZDisplayConversion& display) {
  if (pStudiable == nullptr || pStudiable->m_ny < 1 || !GridFits(pStudiable, pLabels)) return MEASURE_NO_VALUE;
  long long nSum = 0, n = 0;
  for (int y = 0; y < pStudiable->m_ny; ++y)
    for (int x = 0; x < pStudiable->m_nx; ++x)
      if (pLabels->Cell(x, y) == label) nSum += pStudiable->At(x, y), ++n;
  if (n == 0) return MEASURE_NO_VALUE;
  // The mean of LONG samples lies within LONG, so the cast loses nothing but the fraction, already
  // cut towards zero: -3 and -4 give -3.
  return display.RawToDisplayValue(*pStudiable, static_cast<LONG>(nSum / n));
}
