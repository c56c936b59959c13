/*
 * Tilts a profile or surface by turning its samples into points in mm, rotating them and gridding
 * the cloud back to the original number of points. Angle a turns in the XZ plane, then b in the YZ
 * plane, for surfaces only. Non-measured points take two paths: a surface leaves them out of the
 * cloud, while a profile keeps them as placeholders and masks their runs again afterwards.
 */
#include "TiltRotation.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>
#include <vector>

#include "Cloud.h"
#include "ProxyBarGraph.h"
#include "UnitFamilies.h"
#include "UnitNormalisation.h"
#include "Utilities.h"

namespace {
// Z levels for gridding a profile, and the least used for a surface.
constexpr int kProfileLevels = 20000;
}  // namespace

// Angles are in radians. The caller owns the returned matrix, which is null for a null input or a
// failed gridding.
CKXMatrix16* RotateStudiableByTilt(const CKXMatrix16* pMatrix, double a, double b, BOOL bImperial,
                                   const CComputationContext& context) {
  if (!pMatrix) return nullptr;
  if (IsNearlyEqual(a, 0.0) && IsNearlyEqual(b, 0.0)) return static_cast<CKXMatrix16*>(pMatrix->Clone());
  const double sx = pMatrix->GetStepMm(1), sy = pMatrix->GetStepMm(2), sz = pMatrix->GetStepMm(3);
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  const bool bSurface = ny > 1;
  const CMask* pMask = pMatrix->GetMask();
  // A profile needs room for all its columns, since its non-measured ones enter the cloud too.
  int nPoints = nx * ny;
  if (bSurface && pMask) {
    nPoints = 0;
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < nx; ++j) nPoints += pMask->Cell(j, i) == MASK_MEASURED;
  }
  CCloud cloud(nPoints);
  // Rotated X of every source column, in source order: the profile's non-measured runs are placed
  // by their measured neighbours, whatever order the gridding sorts the cloud into.
  std::vector<double> columnX;
  if (!bSurface) columnX.resize(nx);
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  int k = 0;
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const bool bMeasured = !pMask || pMask->Cell(j, i) == MASK_MEASURED;
      if (!bMeasured && bSurface) continue;
      const double z = bMeasured ? pMatrix->At(j, i) : 0.0;
      // With a = 0.01, a point at x = 10 mm and height 0 moves to x = 9.9995 mm and z = -0.1 mm.
      TPointXYZ p{z * sz * sa + j * sx * ca, i * sy, z * sz * ca - j * sx * sa};
      if (bSurface && b != 0.0) {
        // Both values are computed before either is stored, as each needs the old y and z.
        const double y2 = cb * p.y + sb * p.z, z2 = cb * p.z - sb * p.y;
        p.y = y2, p.z = z2;
      }
      if (!bSurface) columnX[j] = p.x;
      cloud[k++] = p;
    }
  cloud.SetCount(k);

  const CProxyBarGraph noWindow(nullptr);
  const CString strX = GetUnitFamilyBaseUnit(pMatrix->GetStepUnit(1));
  const CString strY = GetUnitFamilyBaseUnit(pMatrix->GetStepUnit(2));
  const CString strZ = GetUnitFamilyBaseUnit(pMatrix->GetStepUnit(3));
  std::unique_ptr<CKXMatrix16> out;
  if (bSurface) {
    // The source's range in levels, but never coarser than the profile's gridding: a flat source
    // would otherwise leave its rotated heights a handful of levels.
    const long long nRange = static_cast<long long>(pMatrix->GetZMax()) - pMatrix->GetZMin();
    // A range of 500 is raised to 20000, and one beyond INT32_MAX is cut to it; the range is held
    // in 64 bits because the difference may not fit in 32.
    const int nLevels = static_cast<int>(std::clamp<long long>(nRange, kProfileLevels, INT32_MAX));
    out.reset(cloud.MakeSurface(nx, ny, nLevels, 3, noWindow, TRUE, strX, strY, strZ, context));
  } else {
    out.reset(cloud.MakeProfile(nx, kProfileLevels, noWindow, TRUE, strX, strZ, context));
  }
  if (!out) return nullptr;
  if (bImperial) ConvertMatrixToImperial(*out, context);
  if (pMask && !bSurface) {
    // Non-measured runs of the source stay non-measured, narrowed by one point at each end.
    auto mask = std::make_unique<CMask>(out->m_nx, 1);
    mask->Fill(MASK_MEASURED);
    const double x0 = cloud.m_dXMin;
    const double s = out->GetStepMm(1);
    for (int f = 0; f < nx;) {
      if (pMask->Cell(f, 0) == MASK_MEASURED) {
        ++f;
        continue;
      }
      int e = f;
      while (e < nx && pMask->Cell(e, 0) != MASK_MEASURED) ++e;
      // The measured neighbours on either side of the run; the clamp keeps the index valid when
      // the run touches an end of the profile.
      const double xa = columnX[std::clamp(f - 1, 0, nx - 1)], xb = columnX[std::clamp(e, 0, nx - 1)];
      // Neighbours landing on columns 4 and 8 mask columns 5 to 7. If the rotation brings them
      // onto adjacent columns, c0 exceeds c1 and nothing is masked.
      const int c0 = std::max(0, RoundToLong((xa - x0) / s) + 1);
      const int c1 = std::min(out->m_nx - 1, RoundToLong((xb - x0) / s) - 1);
      for (int c = c0; c <= c1; ++c) mask->Cell(c, 0) = MASK_NOT_MEASURED;
      f = e;
    }
    out->SetMask(mask.release());
  } else if (pMask && bSurface && out->GetMask()) {
    DilateMaskWithEllipse(out->GetMask(), 2, 2);
  }
  out->CompactZRange(context);
  out->NormaliseUnits(context);
  return out.release();
}
