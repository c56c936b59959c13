/*
 * Turns scattered points into a regular matrix, either one row interpolated along X or a grid
 * filled with weighted averages. The point list owns the array and keeps its count apart from its
 * capacity; the cloud adds six bounds, from which both conversions derive their steps. The profile
 * path sorts the points and walks them with a cursor, while the surface path first maps them to
 * grid coordinates. Both work on the points in place, so after the surface path the cloud no
 * longer holds physical coordinates.
 */
#include "Cloud.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "Utilities.h"

// ---------------------------------------------------------------- point list

TPointXYZList::TPointXYZList(int nCapacity) {
  // A capacity of zero or less leaves the array null and the count 0; the first Add then
  // allocates.
  if (nCapacity > 0) {
    Reallocate(nCapacity);
    m_nCount = nCapacity;
  }
}

// Copies the whole old capacity, not just the counted points, and leaves the count alone. The new
// block is complete before it replaces the old one, so a failed allocation leaves the list as it
// was.
void TPointXYZList::Reallocate(int nCapacity) {
  std::unique_ptr<TPointXYZ[]> p(new TPointXYZ[static_cast<size_t>(nCapacity)]());
  const int nKeep = std::min(m_nCapacity, nCapacity);
  if (m_pPoints) std::copy(m_pPoints.get(), m_pPoints.get() + nKeep, p.get());
  m_pPoints = std::move(p);
  m_nCapacity = nCapacity;
}

void TPointXYZList::Add(double x, double y, double z) {
  if (m_nCount >= m_nCapacity) {
    // Checked before doubling, because 2 * m_nCapacity would overflow an int.
    if (m_nCapacity > INT_MAX / 2) throw std::bad_alloc();
    Reallocate(std::max(64, 2 * m_nCapacity));
  }
  m_pPoints[m_nCount++] = TPointXYZ{x, y, z};
}

void TPointXYZList::SetCount(int nCount) {
  if (nCount < 0) nCount = 0;
  if (nCount > m_nCapacity) {
    // A count of 100 gives room for 100 + 36 = 136 points, while 128 gives exactly 128. Lowering
    // the count frees nothing, and slots within the capacity keep their old values when it is
    // raised again.
    const long long nNew = static_cast<long long>(nCount) + nCount % 64;
    if (nNew > INT_MAX) throw std::bad_alloc();
    Reallocate(static_cast<int>(nNew));
  }
  m_nCount = nCount;
}

// ---------------------------------------------------------------- orders

namespace {

int CompareDifference(double d) {
  if (d == 0.0) return 0;
  return d < 0.0 ? -1 : 1;
}

// Grid cells per unit of a coordinate; 1 for an empty range, or when the factor would overflow.
double GridFactor(double dCells, double dMin, double dMax) {
  const double dRange = dMax - dMin;
  // Written as a negation so that a range that is not a number also ends here.
  if (!(dRange > 0.0)) return 1.0;
  const double f = dCells / dRange;
  return std::isfinite(f) ? f : 1.0;
}

// Number of distinct positions along an axis of sorted values: the extent over the mean gap between
// values more than the tolerance apart; 0 when there is no gap.
LONG CountPositions(const TPointXYZ* p, int n, double TPointXYZ::*coordinate, double dMin, double dMax,
                    double dTolerance) {
  // The points must be sorted on this coordinate. The reference moves only when a gap is counted,
  // so small steps add up until they pass the tolerance. Values 0, 0.1, 1, 1.1, 2 with tolerance
  // 0.5 give two gaps of 1 and the result 2 / 1 = 2.
  double dReference = p[0].*coordinate, dSum = 0.0;
  int nGaps = 0;
  for (int k = 1; k < n; ++k) {
    const double v = p[k].*coordinate;
    if (v - dReference > dTolerance) {
      dSum += v - dReference;
      ++nGaps;
      dReference = v;
    }
  }
  if (nGaps == 0 || !(dSum > 0.0)) return 0;
  return RoundToLong((dMax - dMin) / (dSum / nGaps));
}

void SetAxis(CKXMatrix16& m, SHORT nAxis, double dStep, const CString& strUnit) {
  m.SetStep(nAxis, dStep);
  m.SetUnitRatio(nAxis, 1.0);
  m.SetLengthUnit(nAxis, strUnit);
  m.SetStepUnit(nAxis, strUnit);
}

}  // namespace

int ComparePointsByX(const void* pFirst, const void* pSecond) {
  return CompareDifference(static_cast<const TPointXYZ*>(pFirst)->x - static_cast<const TPointXYZ*>(pSecond)->x);
}

int ComparePointsByY(const void* pFirst, const void* pSecond) {
  return CompareDifference(static_cast<const TPointXYZ*>(pFirst)->y - static_cast<const TPointXYZ*>(pSecond)->y);
}

// ---------------------------------------------------------------- cloud

void CCloud::ComputeBounds() {
  if (m_nCount <= 0) {
    m_dXMin = m_dXMax = m_dYMin = m_dYMax = m_dZMin = m_dZMax = 0.0;
    return;
  }
  const TPointXYZ& first = m_pPoints[0];
  m_dXMin = m_dXMax = first.x;
  m_dYMin = m_dYMax = first.y;
  m_dZMin = m_dZMax = first.z;
  auto widen = [](double v, double& dMin, double& dMax) {
    if (v > dMax) dMax = v;
    else if (v < dMin) dMin = v;
  };
  for (int k = 1; k < m_nCount; ++k) {
    const TPointXYZ& p = m_pPoints[k];
    widen(p.x, m_dXMin, m_dXMax);
    widen(p.y, m_dYMin, m_dYMax);
    widen(p.z, m_dZMin, m_dZMax);
  }
}

void CCloud::Normalize(int nx, int ny, int nz) {
  ComputeBounds();
  // Only a truly empty range keeps the factor 1: heights far from zero with a small spread are a
  // real range, which a relative comparison would flatten.
  const double sx = GridFactor(nx - 1.0, m_dXMin, m_dXMax);
  // X and Y use one less than the node count so that the extremes land on the first and last
  // nodes: 10..30 over 11 nodes has the factor 0.5, and 30 maps to 10.
  const double sy = GridFactor(ny - 1.0, m_dYMin, m_dYMax);
  // Z takes nz itself, in agreement with the step of range / nz that MakeSurface sets.
  const double sz = GridFactor(static_cast<double>(nz), m_dZMin, m_dZMax);
  for (int k = 0; k < m_nCount; ++k) {
    TPointXYZ& p = m_pPoints[k];
    p = TPointXYZ{sx * (p.x - m_dXMin), sy * (p.y - m_dYMin), sz * (p.z - m_dZMin)};
  }
}

void CCloud::SortByX() {
  // Points of equal X keep their order, and InterpolateZAtX takes the last of them as its left
  // neighbour.
  if (m_nCount > 1)
    std::stable_sort(m_pPoints.get(), m_pPoints.get() + m_nCount,
                     [](const TPointXYZ& a, const TPointXYZ& b) { return ComparePointsByX(&a, &b) < 0; });
}

void CCloud::SortByY() {
  if (m_nCount > 1)
    std::stable_sort(m_pPoints.get(), m_pPoints.get() + m_nCount,
                     [](const TPointXYZ& a, const TPointXYZ& b) { return ComparePointsByY(&a, &b) < 0; });
}

// Leaves the cloud sorted by Y, so it must be sorted by X again before InterpolateZAtX is used.
void CCloud::EstimateGridSize(double dTolerance, int& nx, int& ny) {
  nx = ny = 0;
  if (m_nCount <= 0) return;
  // A negative tolerance would count repeated positions as gaps of 0.
  if (!(dTolerance >= 0.0)) dTolerance = 0.0;
  ComputeBounds();
  SortByX();
  const LONG nxp = CountPositions(m_pPoints.get(), m_nCount, &TPointXYZ::x, m_dXMin, m_dXMax, dTolerance);
  SortByY();
  const LONG nyp = CountPositions(m_pPoints.get(), m_nCount, &TPointXYZ::y, m_dYMin, m_dYMax, dTolerance);
  // Both counts are scaled by one factor to keep their proportion: 20 by 10 positions for 800
  // points gives d = 2 and a grid of 40 by 20. An axis without gaps counts as 1 in the division
  // but still yields size 0.
  const double a = nxp ? nxp : 1, b = nyp ? nyp : 1;
  const double d = std::sqrt(m_nCount / (a * b));
  nx = RoundToLong(nxp * d);
  ny = RoundToLong(nyp * d);
}

double CCloud::InterpolateZAtX(double x, int& nCursor) const {
  if (m_nCount <= 0) return 0.0;
  int i = std::clamp(nCursor, 0, m_nCount);
  while (i < m_nCount && !(m_pPoints[i].x > x)) ++i;
  if (i == 0) return m_pPoints[0].z;
  if (i >= m_nCount) {
    nCursor = m_nCount;
    return m_pPoints[m_nCount - 1].z;
  }
  // The cursor stays on the left neighbour, so the next call, whose x must not be smaller, resumes
  // here instead of rescanning.
  nCursor = i - 1;
  const TPointXYZ& p0 = m_pPoints[i - 1];
  const TPointXYZ& p1 = m_pPoints[i];
  // The scan ensures p0.x <= x < p1.x, so the divisor is positive. Between (0, 4) and (2, 8), x =
  // 0.5 gives (1.5 * 4 + 0.5 * 8) / 2 = 5.
  return ((p1.x - x) * p0.z + (x - p0.x) * p1.z) / (p1.x - p0.x);
}

CKXMatrix16* CCloud::MakeProfile(int nx, int nz, const CProxyBarGraph& progress, BOOL bCompact,
                                 const CString& strXUnit, const CString& strZUnit, const CComputationContext& context) {
  if (nx <= 3 || nz <= 3 || m_nCount <= 3) return nullptr;
  try {
    ComputeBounds();
    SortByX();
    const double dXStep = std::fabs(m_dXMax - m_dXMin) / (nx - 1);
    if (!(dXStep > 0.0) || !std::isfinite(dXStep)) return nullptr;
    double dZStep = std::fabs(m_dZMax - m_dZMin) / nz;
    if (!(dZStep > 0.0) || !std::isfinite(dZStep)) {
      // One height for all: nz levels up to it, so that it is kept exactly.
      dZStep = m_dZMax != 0.0 && std::isfinite(m_dZMax) ? std::fabs(m_dZMax) / nz : 1.0;
    }
    // Absolute heights in samples, unless they would overflow them: then the lowest height becomes
    // the Z offset and the samples count from it, the heights unchanged.
    double dOrigin = 0.0;
    // Heights 5000 to 5000.001 with nz = 1000 have a step of 0.000001 and would need samples near
    // 5e9; counted from the lowest height they run from 0 to 1000.
    if (std::max(std::fabs(m_dZMin), std::fabs(m_dZMax)) / dZStep > 1073741824.0) dOrigin = m_dZMin;

    auto m = std::make_unique<CKXMatrix16>(nx, 1);
    SetAxis(*m, 1, dXStep, strXUnit);
    SetAxis(*m, 3, dZStep, strZUnit);
    m->m_dZOffset = dOrigin;
    {
      CNewProxyBagraphLevel level(progress);
      level.SetStage(100, 100);
      int nCursor = 0;
      for (int i = 0; i < nx; ++i) {
        if (i % 1024 == 0 && !level.SetProgress(i, nx)) return nullptr;
        const double z = InterpolateZAtX(m_dXMin + i * dXStep, nCursor);
        m->At(i, 0) = RoundToLong((z - dOrigin) / dZStep);
      }
    }
    if (bCompact) m->CompactZRange(context);
    else m->RecomputeZRange();
    return m.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CKXMatrix16* CCloud::MakeSurface(int nx, int ny, int nz, int nWindow, const CProxyBarGraph& progress,
                                 BOOL bCompact, const CString& strXUnit, const CString& strYUnit,
                                 const CString& strZUnit, const CComputationContext& context) {
  // 400 points give 40 by 40 nodes. A single zero size is not replaced and is refused below.
  if (nx == 0 && ny == 0) nx = ny = RoundToLong(2.0 * std::sqrt(static_cast<double>(std::max(m_nCount, 0))));
  if (nx < 2 || ny < 1 || nz < 1) return nullptr;
  // Integer halving: a window of 0 or 1 reaches the nearest node alone, 2 or 3 a block of 3 by 3.
  const int nHalf = std::max(nWindow, 0) / 2;
  try {
    Normalize(nx, ny, nz);  // the bounds stay those of the points before the mapping
    const double dXStep = (m_dXMax - m_dXMin) / (nx - 1);
    if (!(dXStep > 0.0) || !std::isfinite(dXStep)) return nullptr;
    double dYStep = 0.0;
    // With one row, Normalize has multiplied every finite Y offset by 0 or found no range, so the
    // points fall on row 0 and no Y step is needed.
    if (ny > 1) {
      dYStep = (m_dYMax - m_dYMin) / (ny - 1);
      if (!(dYStep > 0.0) || !std::isfinite(dYStep)) return nullptr;
    }
    double dZStep = (m_dZMax - m_dZMin) / nz;
    if (!(dZStep > 0.0) || !std::isfinite(dZStep)) dZStep = 1.0;  // one height: every sample is 0

    const size_t nCells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    std::vector<double> sums(nCells, 0.0), weights(nCells, 0.0);
    auto m = std::make_unique<CKXMatrix16>(nx, ny);
    if (!m->NewMask()) return nullptr;
    m->GetMask()->Fill(MASK_MEASURED);
    SetAxis(*m, 1, dXStep, strXUnit);
    if (ny > 1) SetAxis(*m, 2, dYStep, strYUnit);
    else {
      m->SetUnitRatio(2, 1.0);
      m->SetLengthUnit(2, strYUnit);
      m->SetStepUnit(2, strYUnit);
    }
    SetAxis(*m, 3, dZStep, strZUnit);

    CNewProxyBagraphLevel outer(progress);
    outer.SetStage(75, 100);
    {
      CNewProxyBagraphLevel inner(outer);
      inner.SetStage(100, 100);
      for (int k = 0; k < m_nCount; ++k) {
        if (k % 256 == 0 && !inner.SetProgress(k, m_nCount)) return nullptr;
        const TPointXYZ& p = m_pPoints[k];
        // One such value would spoil the sums of every node it reached.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const long long r0 = RoundToLong(p.y), c0 = RoundToLong(p.x);
        const long long rLast = std::min<long long>(r0 + nHalf, ny - 1);
        const long long cLast = std::min<long long>(c0 + nHalf, nx - 1);
        for (long long i = std::max<long long>(r0 - nHalf, 0); i <= rLast; ++i)
          for (long long j = std::max<long long>(c0 - nHalf, 0); j <= cLast; ++j) {
            // The added 1 keeps the weight finite on the node itself. It is squared below, so
            // height 10 at distance 0 (weight 1) and 20 at distance 1 (weight 0.25) average to 15
            // / 1.25 = 12.
            const double w = 1.0 / ((i - p.y) * (i - p.y) + (j - p.x) * (j - p.x) + 1.0);
            const size_t c = static_cast<size_t>(i) * nx + static_cast<size_t>(j);
            sums[c] += w * w * p.z;
            weights[c] += w * w;
          }
      }
    }
    outer.SetStage(100, 100);
    CNewProxyBagraphLevel rows(outer);
    rows.SetStage(100, 100);
    CMask* pMask = m->GetMask();
    for (int i = 0; i < ny; ++i) {
      for (int j = 0; j < nx; ++j) {
        const size_t c = static_cast<size_t>(i) * nx + j;
        // A lone point more than about 31.6 nodes away weighs less than this, so a wide window can
        // still leave nodes non-measured.
        if (weights[c] > 1e-6) {
          m->At(j, i) = RoundToLong(sums[c] / weights[c]);
        } else {
          m->At(j, i) = 0;
          pMask->Cell(j, i) = MASK_NOT_MEASURED;
        }
      }
      if (!rows.SetProgress(i, ny)) return nullptr;
    }
    if (bCompact) m->CompactZRange(context);
    else m->RecomputeZRange();
    return m.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    // Thrown by std::vector when the cell count exceeds what it can ever hold; treated like
    // exhausted memory.
    return nullptr;
  }
}
