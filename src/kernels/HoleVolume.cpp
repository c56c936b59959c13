/*
 * Adds up, point by point, the gap between a surface and a cover laid over a hole, and separately
 * splits a relief into horizontal slices. The hole functions differ in how they make the cover,
 * from straight lines or a fitted form; both feed THoleSums in raw Z steps and leave the
 * conversion to millimetres to FinishHole. The slice statistics take one pass over the measured
 * points, then divide by their number.
 */
#include "HoleVolume.h"

#include <algorithm>
#include <memory>

#include "FormFit.h"
#include "NoValue.h"
#include "Utilities.h"

void THoleVolumeResults::SetNoValue() {
  dVoidArea = dVoidVolume = dMeanVoidDepth = dMaxVoidDepth = NO_VALUE;
  dMaterialArea = dMaterialVolume = dMeanMaterialHeight = dMaxMaterialHeight = NO_VALUE;
}

namespace {

// Sums of the distances of the points to the cover, in Z steps.
struct THoleSums {
  long long nVoid = 0, nMaterial = 0;
  double dVoid = 0, dMaterial = 0;
  double dMaxVoid = 0, dMaxMaterial = 0;

  // A point exactly on the cover counts on neither side. The two sides never cancel out: a cover
  // at 12 over heights 4 and 15 gives a void of 8 and a material of 3.
  void Add(double cover, double z) {
    if (cover > z) {
      ++nVoid;
      dVoid += cover - z;
      dMaxVoid = std::max(dMaxVoid, cover - z);
    } else if (cover < z) {
      ++nMaterial;
      dMaterial += z - cover;
      dMaxMaterial = std::max(dMaxMaterial, z - cover);
    }
  }
};

int FinishHole(const CKXMatrix16& s, const THoleSums& sums, THoleVolumeResults& r) {
  if (sums.nVoid <= 0 && sums.nMaterial <= 0) {
    r.SetNoValue();
    return 0;
  }
  const double nx = s.m_nx, ny = s.m_ny;
  // The cell area is reduced so that all nx * ny points together cover (nx - 1) * (ny - 1) steps:
  // 11 x 11 points 0.1 mm apart add up to 1 mm^2, not 1.21. A single row or column makes it 0,
  // hence the tests before the divisions below.
  const double a = s.GetStepMm(AXIS_X) * s.GetStepMm(AXIS_Y) * ((nx - 1) / nx) * ((ny - 1) / ny);
  const double zMm = s.GetStepMm(AXIS_Z);
  const double v = a * zMm;
  r.dVoidArea = static_cast<double>(sums.nVoid) * a;
  r.dVoidVolume = v * sums.dVoid;
  r.dMeanVoidDepth = r.dVoidArea != 0 ? r.dVoidVolume / r.dVoidArea : 0.0;
  r.dMaxVoidDepth = sums.nVoid > 0 ? sums.dMaxVoid * zMm : 0.0;
  r.dMaterialArea = static_cast<double>(sums.nMaterial) * a;
  r.dMaterialVolume = v * sums.dMaterial;
  r.dMeanMaterialHeight = r.dMaterialArea != 0 ? r.dMaterialVolume / r.dMaterialArea : 0.0;
  r.dMaxMaterialHeight = sums.nMaterial > 0 ? sums.dMaxMaterial * zMm : 0.0;
  return 1;
}

// One line along each column (bColumns) or row: position k along the line, line index x.
int HoleVolumeAlongLines(const CKXMatrix16* pSurface, const CMask* pHole, BYTE outside, THoleVolumeResults& r,
                         bool bColumns) {
  if (pSurface == nullptr || pHole == nullptr || pHole->GetNx() != pSurface->m_nx ||
      pHole->GetNy() != pSurface->m_ny) {
    r.SetNoValue();
    return 0;
  }
  const CMask* pMask = pSurface->GetMask();
  const int nLines = bColumns ? pSurface->m_nx : pSurface->m_ny;
  const int nLength = bColumns ? pSurface->m_ny : pSurface->m_nx;
  auto hole = [&](int x, int k) { return bColumns ? pHole->Cell(x, k) : pHole->Cell(k, x); };
  auto cell = [&](int x, int k) { return bColumns ? pMask->Cell(x, k) : pMask->Cell(k, x); };
  auto z = [&](int x, int k) { return static_cast<double>(bColumns ? pSurface->At(x, k) : pSurface->At(k, x)); };
  THoleSums sums;
  for (int x = 0; x < nLines; ++x) {
    int k = 0;
    while (k < nLength) {
      if (hole(x, k) == outside) {
        ++k;
        continue;
      }
      int l = k;
      int e = l + 1;
      while (e < nLength && hole(x, e) != outside) ++e;
      // The scan must go on from the run's own end, because e may be pulled back below to find a
      // measured anchor.
      const int resume = e;
      if (e >= nLength) e = nLength - 1;
      k = resume;
      if (pMask != nullptr) {
        while (l < e && cell(x, l) == MASK_NOT_MEASURED) ++l;
        while (e > l && cell(x, e) == MASK_NOT_MEASURED) --e;
      }
      if (l >= e) continue;  // nothing to lay a line on
      const double zl = z(x, l);
      // For hole cells 2..4 and outside cell 5 with heights 10, 4, 4, 16 the slope is 2, the cover
      // reads 10, 12, 14, 16, and the two middle points add voids of 8 and 10.
      const double E = (z(x, e) - zl) / (e - l);
      for (int i = l; i <= e; ++i) {
        if (pMask != nullptr && cell(x, i) != MASK_MEASURED) continue;
        sums.Add(zl + E * (i - l), z(x, i));
      }
    }
  }
  return FinishHole(*pSurface, sums, r);
}

}  // namespace

int HoleVolumeAlongColumns(const CKXMatrix16* pSurface, const CMask* pHoleMask, BYTE outside,
                           THoleVolumeResults& results) {
  return HoleVolumeAlongLines(pSurface, pHoleMask, outside, results, true);
}

int HoleVolumeAlongRows(const CKXMatrix16* pSurface, const CMask* pHoleMask, BYTE outside,
                        THoleVolumeResults& results) {
  return HoleVolumeAlongLines(pSurface, pHoleMask, outside, results, false);
}

int HoleVolumeUnderForm(const CKXMatrix16* pSurface, const CMask* pHoleMask, int nDegree, BYTE outside,
                        THoleVolumeResults& results, const CProxyBarGraph& progress) {
  if (pSurface == nullptr || pHoleMask == nullptr || pHoleMask->GetNx() != pSurface->m_nx ||
      pHoleMask->GetNy() != pSurface->m_ny)
    return 0;
  const CMask* pMask = pSurface->GetMask();
  // Non-measured points are marked in a copy used for the fit alone; the loop below still asks the
  // original mask which cells belong to the hole.
  CMask fit(*pHoleMask);
  if (pMask != nullptr) fit.SetWhereOtherEquals(*pMask, MASK_NOT_MEASURED, MASK_NOT_MEASURED, nullptr, FALSE);
  CKXMatrix16* pForm = nullptr;
  FitAndRemoveForm(nDegree, pSurface, &pForm, &fit, &progress, nullptr);
  // Takes ownership before any test, so the form is freed on every return. Its size is checked
  // because the loop indexes it with the surface's coordinates.
  std::unique_ptr<CKXMatrix16> form(pForm);
  if (!form || form->m_nx != pSurface->m_nx || form->m_ny != pSurface->m_ny) return 0;
  THoleSums sums;
  for (int y = 0; y < pSurface->m_ny; ++y)
    for (int x = 0; x < pSurface->m_nx; ++x) {
      if (pHoleMask->Cell(x, y) == outside) continue;
      if (pMask != nullptr && !pMask->IsMeasured(x, y)) continue;
      sums.Add(form->At(x, y), pSurface->At(x, y));
    }
  return FinishHole(*pSurface, sums, results);
}

int SliceStatistics(const CKXMatrix16* pSurface, double dLowerFraction, double dUpperFraction, double share[3],
                    double voidRatio[3], double materialRatio[3], double voidVolume[3], double materialVolume[3]) {
  if (pSurface == nullptr) return 0;
  const double zmin = pSurface->GetZMin();
  const double zmax = pSurface->GetZMax();
  // The planes are rounded to whole sample steps and the thicknesses w follow from the rounded
  // planes. With zmin 0, zmax 1000 and fractions 0.2 and 0.7, b is 200, t is 700 and w is 200,
  // 500, 300.
  const double b = zmin + RoundToLong((zmax - zmin) * dLowerFraction);
  const double t = zmin + RoundToLong((zmax - zmin) * dUpperFraction);
  const double w[3] = {b - zmin, t - b, zmax - t};
  double count[3] = {0, 0, 0}, material[3] = {0, 0, 0}, voids[3] = {0, 0, 0};
  double N = 0;
  const CMask* pMask = pSurface->GetMask();
  for (int y = 0; y < pSurface->m_ny; ++y)
    for (int x = 0; x < pSurface->m_nx; ++x) {
      if (pMask != nullptr && !pMask->IsMeasured(x, y)) continue;
      const double z = pSurface->At(x, y);
      N += 1;
      // A height equal to a plane belongs to the slice above it. With planes at 200 and 700, a
      // height of 450 adds 200 of material to slice 0, 250 of material and 250 of void to slice 1,
      // and 300 of void to slice 2: in each slice the two add up to w[k].
      if (z < b) {
        count[0] += 1;
        material[0] += z - zmin;
        voids[0] += b - z;
        voids[1] += w[1];
        voids[2] += w[2];
      } else if (z < t) {
        count[1] += 1;
        material[0] += w[0];
        material[1] += z - b;
        voids[1] += t - z;
        voids[2] += w[2];
      } else {
        count[2] += 1;
        material[0] += w[0];
        material[1] += w[1];
        material[2] += z - t;
        voids[2] += zmax - z;
      }
    }
  // Without measured points every sum is 0, and dividing by 1 gives zeros instead of a division by
  // zero.
  if (N == 0) N = 1;
  const double zStep = pSurface->GetStepInLengthUnits(AXIS_Z);
  for (int k = 0; k < 3; ++k) {
    share[k] = count[k] * 100 / N;
    voidVolume[k] = zStep * voids[k] / N;
    materialVolume[k] = zStep * material[k] / N;
    // The thickness is 0 on a flat surface or where two planes coincide, and the ratio is then set
    // to 0.
    voidRatio[k] = w[k] != 0 ? voids[k] * 100 / (N * w[k]) : 0.0;
    materialRatio[k] = w[k] != 0 ? material[k] * 100 / (N * w[k]) : 0.0;
  }
  auto noValue = [&](int k) {
    share[k] = voidRatio[k] = materialRatio[k] = voidVolume[k] = materialVolume[k] = NO_VALUE;
  };
  // Comes after the loop so that it overwrites the computed values. A single plane is obtained
  // with an upper fraction of 1, which keeps slices 0 and 1, or a lower fraction of 0, which keeps
  // slices 1 and 2.
  if (dUpperFraction >= 1) noValue(2);
  if (dLowerFraction >= 1 || dUpperFraction <= 0) noValue(1);
  if (dLowerFraction <= 0) noValue(0);
  return 1;
}
