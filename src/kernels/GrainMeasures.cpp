#include "GrainMeasures.h"

#include <algorithm>
#include <cmath>

#include "Units.h"
#include "Utilities.h"

void CGrainMeasures::Clear() {
  m_nLabel = m_nPixelCount = 0;
  m_dArea = 0;
  m_nSeedX = m_nSeedY = 0;
  m_dCentroidX = m_dCentroidY = 0;
  m_nMinX = m_nMinY = m_nMaxX = m_nMaxY = 0;
  m_dOrientation = m_dEquivalentDiameter = m_dMeanDiameter = 0;
  m_dMinDiameter = m_dMinDiameterAngle = m_dMaxDiameter = m_dMaxDiameterAngle = 0;
  m_dPerimeter = m_dFormFactor = m_dAspectRatio = m_dRoundness = m_dCompactness = 0;
}

void CGrainMeasures::CopyFrom(const CGrainMeasures& o) {
  m_nLabel = o.m_nLabel;
  m_nPixelCount = o.m_nPixelCount;
  m_dArea = o.m_dArea;
  m_nSeedX = o.m_nSeedX;
  m_nSeedY = o.m_nSeedY;
  m_dCentroidX = o.m_dCentroidX;
  m_dCentroidY = o.m_dCentroidY;
  m_nMinX = o.m_nMinX;
  m_nMinY = o.m_nMinY;
  m_nMaxX = o.m_nMaxX;
  m_nMaxY = o.m_nMaxY;
  m_dOrientation = o.m_dOrientation;
  m_dEquivalentDiameter = o.m_dEquivalentDiameter;
  m_dMeanDiameter = o.m_dMeanDiameter;
  m_dMinDiameter = o.m_dMinDiameter;
  m_dMinDiameterAngle = o.m_dMinDiameterAngle;
  m_dMaxDiameter = o.m_dMaxDiameter;
  m_dMaxDiameterAngle = o.m_dMaxDiameterAngle;
  m_dPerimeter = o.m_dPerimeter;
  m_dFormFactor = o.m_dFormFactor;
  m_dAspectRatio = o.m_dAspectRatio;
  m_dRoundness = o.m_dRoundness;
  m_dCompactness = o.m_dCompactness;
}

void ComputeGrainMeasures(const CBinaryMatrix* pImage, int nLabel, CGrainMeasures& g) {
  if (pImage == nullptr) return;
  const int nx = pImage->m_nx, ny = pImage->m_ny;
  const double dx = pImage->GetStep(AXIS_X);
  const double dXmm = pImage->GetStep(AXIS_X) * UnitToMillimetreFactor(pImage->GetStepUnit(AXIS_X));
  const double dYmm = pImage->GetStep(AXIS_Y) * UnitToMillimetreFactor(pImage->GetStepUnit(AXIS_Y));
  const double r = dXmm != 0 ? dYmm / dXmm : 1.0;
  g.m_nLabel = nLabel;
  int minX = nx, minY = ny, maxX = 0, maxY = 0, seedX = 0, seedY = 0;
  long long n = 0;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < ny; ++y) {
    const LONG* row = pImage->GetSamples() + static_cast<size_t>(y) * pImage->m_nx;
    for (int x = 0; x < nx; ++x) {
      if (row[x] != nLabel) continue;
      seedX = x, seedY = y;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      ++n;
      sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
    }
  }
  g.m_nPixelCount = static_cast<int>(n);
  if (n == 0) return;  // no pixel: no centroid, no box
  g.m_nSeedX = seedX, g.m_nSeedY = seedY;
  g.m_nMinX = minX, g.m_nMinY = minY, g.m_nMaxX = maxX, g.m_nMaxY = maxY;
  g.m_dArea = static_cast<double>(n) * dx * dx * r;
  g.m_dCentroidX = sx / n;
  g.m_dCentroidY = sy / n;
  g.m_dEquivalentDiameter = std::sqrt(g.m_dArea * 1.2732395447351628);
  const double Sxx = sxx - sx * sx / n, Syy = r * r * (syy - sy * sy / n), Sxy = r * (sxy - sx * sy / n);
  if (Sxy != 0)
    g.m_dOrientation =
        90 + 57.29577951308232 * std::atan((Sxx - Syy + std::sqrt((Sxx - Syy) * (Sxx - Syy) + 4 * Sxy * Sxy)) / (2 * Sxy));
}

void ComputeGrainBoxes(const CBinaryMatrix* pImage, std::vector<CGrainMeasures>& grains) {
  grains.clear();
  if (pImage == nullptr || pImage->GetZMax() <= 0) return;
  const LONG nCount = pImage->GetZMax();
  grains.resize(static_cast<size_t>(nCount));
  for (LONG k = 0; k < nCount; ++k) {
    grains[k].m_nLabel = k + 1;
    grains[k].m_nMinX = pImage->m_nx;
    grains[k].m_nMinY = pImage->m_ny;
  }
  for (int y = 0; y < pImage->m_ny; ++y) {
    const LONG* row = pImage->GetSamples() + static_cast<size_t>(y) * pImage->m_nx;
    for (int x = 0; x < pImage->m_nx; ++x) {
      if (row[x] < 1 || row[x] > nCount) continue;
      CGrainMeasures& g = grains[row[x] - 1];
      ++g.m_nPixelCount;
      g.m_nSeedX = x, g.m_nSeedY = y;
      g.m_nMinX = std::min(g.m_nMinX, x), g.m_nMaxX = std::max(g.m_nMaxX, x);
      g.m_nMinY = std::min(g.m_nMinY, y), g.m_nMaxY = std::max(g.m_nMaxY, y);
    }
  }
  for (CGrainMeasures& g : grains)
    if (g.m_nPixelCount == 0) g.m_nMinX = g.m_nMinY = 0;
}

std::unique_ptr<CKXMatrix16> MaskSurfaceByBinaryImage(const CKXMatrix16* pSurface, const CKXMatrix<LONG>* pImage,
                                                      BOOL bAlignByOffsets) {
  if (pSurface == nullptr || pImage == nullptr) return nullptr;
  auto pCopy = std::make_unique<CKXMatrix16>(*pSurface);
  const CMask* pSource = pSurface->GetMask();
  if (pCopy->GetMask() == nullptr) pCopy->NewMask();
  CMask* pMask = pCopy->GetMask();
  pMask->Fill(MASK_NOT_MEASURED);
  int dX = 0, dY = 0;
  if (bAlignByOffsets) {
    const double sx = pSurface->GetStepMm(AXIS_X), sy = pSurface->GetStepMm(AXIS_Y);
    const double fx = sx != 0 ? (pImage->GetAxisOffsetMm(AXIS_X) - pSurface->GetAxisOffsetMm(AXIS_X)) / sx : 0;
    const double fy = sy != 0 ? (pImage->GetAxisOffsetMm(AXIS_Y) - pSurface->GetAxisOffsetMm(AXIS_Y)) / sy : 0;
    dX = RoundToLong(fx);
    dY = RoundToLong(fy);
  }
  // Surface points x0..x1 (exclusive) and y0..y1 meet image points x - dX, y - dY.
  const long long x0 = std::max(0, dX), y0 = std::max(0, dY);
  const long long x1 = std::min<long long>(pSurface->m_nx, static_cast<long long>(pImage->m_nx) + dX);
  const long long y1 = std::min<long long>(pSurface->m_ny, static_cast<long long>(pImage->m_ny) + dY);
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) {
      const int xi = static_cast<int>(x), yi = static_cast<int>(y);
      if (pImage->At(static_cast<int>(x - dX), static_cast<int>(y - dY)) != 0 && (!pSource || pSource->IsMeasured(xi, yi)))
        pMask->Cell(xi, yi) = MASK_MEASURED;
    }
  pCopy->FillNonMeasuredWithMinimum();
  pCopy->CompactZRange();
  return pCopy;
}
