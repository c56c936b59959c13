#include "TiltRotation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "NumbersPrefs.h"
#include "Utilities.h"

namespace {

struct TPoint {
  double x, y, z;
};

// Sets the X (or Y) step so that one step is dStepMm millimetres, keeping the axis's units.
void SetStepMm(CKXMatrix16& m, SHORT nAxis, double dStepMm) {
  const double dOld = m.GetStepMm(nAxis);
  if (dOld > 0.0 && dStepMm > 0.0) m.SetStep(nAxis, m.GetStep(nAxis) * dStepMm / dOld);
}

// Profile: the rotated points in source order (monotonic in X for any tilt below 90 degrees),
// linearly interpolated onto nx equidistant positions.
CKXMatrix16* GridProfile(const CKXMatrix16* pSrc, const std::vector<TPoint>& cloud) {
  const int nx = pSrc->m_nx;
  std::vector<TPoint> pts(cloud);
  std::stable_sort(pts.begin(), pts.end(), [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
  const double x0 = pts.front().x, x1 = pts.back().x;
  if (!(x1 > x0) || nx < 2) return nullptr;
  const double s = (x1 - x0) / (nx - 1);
  std::unique_ptr<CKXMatrix16> out(static_cast<CKXMatrix16*>(pSrc->Clone()));
  out->DeleteMask();
  const double zmm = pSrc->GetStepMm(3);
  size_t k = 0;
  for (int i = 0; i < nx; ++i) {
    const double x = x0 + i * s;
    while (k + 2 < pts.size() && pts[k + 1].x < x) ++k;
    const TPoint& a = pts[k];
    const TPoint& b = pts[std::min(k + 1, pts.size() - 1)];
    const double t = b.x > a.x ? std::clamp((x - a.x) / (b.x - a.x), 0.0, 1.0) : 0.0;
    out->At(i, 0) = RoundToLong((a.z + t * (b.z - a.z)) / zmm);
  }
  SetStepMm(*out, 1, s);
  return out.release();
}

// Surface: every point goes to its nearest node of an nx by ny grid over the cloud's extent; a node
// takes the mean of its points, and nodes that receive none are non-measured.
CKXMatrix16* GridSurface(const CKXMatrix16* pSrc, const std::vector<TPoint>& cloud) {
  const int nx = pSrc->m_nx, ny = pSrc->m_ny;
  double x0 = cloud[0].x, x1 = x0, y0 = cloud[0].y, y1 = y0;
  for (const TPoint& p : cloud) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  if (!(x1 > x0) || !(y1 > y0) || nx < 2 || ny < 2) return nullptr;
  const double sx = (x1 - x0) / (nx - 1), sy = (y1 - y0) / (ny - 1);
  std::vector<double> sum(static_cast<size_t>(nx) * ny, 0.0);
  std::vector<int> count(sum.size(), 0);
  for (const TPoint& p : cloud) {
    const int i = std::clamp(static_cast<int>(std::lround((p.x - x0) / sx)), 0, nx - 1);
    const int j = std::clamp(static_cast<int>(std::lround((p.y - y0) / sy)), 0, ny - 1);
    sum[static_cast<size_t>(j) * nx + i] += p.z;
    ++count[static_cast<size_t>(j) * nx + i];
  }
  std::unique_ptr<CKXMatrix16> out(static_cast<CKXMatrix16*>(pSrc->Clone()));
  out->DeleteMask();
  const double zmm = pSrc->GetStepMm(3);
  bool bHoles = false;
  for (size_t k = 0; k < sum.size(); ++k) {
    if (count[k]) out->GetSamples()[k] = RoundToLong(sum[k] / count[k] / zmm);
    else bHoles = true;
  }
  if (bHoles) {
    auto mask = std::make_unique<CMask>(nx, ny);
    mask->Fill(MASK_MEASURED);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (!count[static_cast<size_t>(j) * nx + i]) {
          mask->Cell(i, j) = MASK_NOT_MEASURED;
          out->At(i, j) = 0;
        }
    out->SetMask(mask.release());
  }
  SetStepMm(*out, 1, sx);
  SetStepMm(*out, 2, sy);
  return out.release();
}

}  // namespace

CKXMatrix16* RotateStudiableByTilt(const CKXMatrix16* pMatrix, double a, double b) {
  if (!pMatrix) return nullptr;
  if (IsNearlyEqual(a, 0.0) && IsNearlyEqual(b, 0.0)) return static_cast<CKXMatrix16*>(pMatrix->Clone());
  const double sx = pMatrix->GetStepMm(1), sy = pMatrix->GetStepMm(2), sz = pMatrix->GetStepMm(3);
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  const bool bSurface = ny > 1;
  const CMask* pMask = pMatrix->GetMask();
  std::vector<TPoint> cloud;
  cloud.reserve(static_cast<size_t>(nx) * ny);
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const bool bMeasured = !pMask || pMask->Cell(j, i) == MASK_MEASURED;
      if (!bMeasured && bSurface) continue;
      const double z = bMeasured ? pMatrix->At(j, i) : 0.0;
      TPoint p{z * sz * sa + j * sx * ca, i * sy, z * sz * ca - j * sx * sa};
      if (bSurface && b != 0.0) {
        const double y2 = cb * p.y + sb * p.z, z2 = cb * p.z - sb * p.y;
        p.y = y2, p.z = z2;
      }
      cloud.push_back(p);
    }
  if (cloud.size() < 2) return nullptr;
  std::unique_ptr<CKXMatrix16> out(bSurface ? GridSurface(pMatrix, cloud) : GridProfile(pMatrix, cloud));
  if (!out) return nullptr;
  if (!IsMetricSystem()) out->ConvertToImperial();
  if (pMask && !bSurface) {
    // Non-measured runs of the source stay non-measured, narrowed by one point at each end.
    auto mask = std::make_unique<CMask>(out->m_nx, 1);
    mask->Fill(MASK_MEASURED);
    const double x0 = std::min_element(cloud.begin(), cloud.end(), [](const TPoint& p, const TPoint& q) {
                        return p.x < q.x;
                      })->x;
    const double s = out->GetStepMm(1);
    const int n = static_cast<int>(cloud.size());
    for (int f = 0; f < nx;) {
      if (pMask->Cell(f, 0) == MASK_MEASURED) {
        ++f;
        continue;
      }
      int e = f;
      while (e < nx && pMask->Cell(e, 0) != MASK_MEASURED) ++e;
      const double xa = cloud[std::clamp(f - 1, 0, n - 1)].x, xb = cloud[std::clamp(e, 0, n - 1)].x;
      const int c0 = std::max(0, RoundToLong((xa - x0) / s) + 1);
      const int c1 = std::min(out->m_nx - 1, RoundToLong((xb - x0) / s) - 1);
      for (int c = c0; c <= c1; ++c) mask->Cell(c, 0) = MASK_NOT_MEASURED;
      f = e;
    }
    out->SetMask(mask.release());
  } else if (pMask && bSurface && out->GetMask()) {
    DilateMaskWithEllipse(out->GetMask(), 2, 2);
  }
  out->CompactZRange();
  out->ApplyUnitPreferences();
  return out.release();
}
