/*
 * Rewrites or masks the heights whose point in a second map, the intensity, lies below a
 * threshold. ApplyIntensityThreshold checks the maps and the treatment, converts the threshold to
 * a raw intensity level, hands over to one treatment and then recomputes the height range. The
 * treatments test points through Valid and work in place on the height map. They pair the maps by
 * row-major position without comparing sizes, so a direct caller must pass maps of equal size.
 */
#include "IntensityThreshold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Cloud.h"
#include "Utilities.h"

namespace {

bool Valid(const CKXMatrix16* pIntensity, size_t k, LONG level) { return pIntensity->GetSamples()[k] >= level; }

}  // namespace

void ZeroInvalidPoints(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level) {
  LONG* z = pHeights->GetSamples();
  for (size_t k = 0; k < pHeights->GetSampleCount(); ++k)
    if (!Valid(pIntensity, k, level)) z[k] = 0;
}

// Two passes are needed, because the minimum must be known before the first invalid point is
// overwritten. Heights 7, 3, 9 with the 3 invalid give a minimum of 7 and become 7, 7, 9.
void SetInvalidToValidMinimum(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level) {
  LONG* z = pHeights->GetSamples();
  LONG m = std::numeric_limits<LONG>::max();
  for (size_t k = 0; k < pHeights->GetSampleCount(); ++k)
    if (Valid(pIntensity, k, level)) m = std::min(m, z[k]);
  for (size_t k = 0; k < pHeights->GetSampleCount(); ++k)
    if (!Valid(pIntensity, k, level)) z[k] = m;
}

// Heights 5, 8, 6, 4 with the middle two invalid become 5, 5, 5, 4.
void HoldLastValidValue(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level) {
  LONG* z = pHeights->GetSamples();
  LONG c = 0;
  for (size_t k = 0; k < pHeights->GetSampleCount(); ++k) {
    if (Valid(pIntensity, k, level)) c = z[k];
    else z[k] = c;
  }
}

int MarkInvalidNonMeasured(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level) {
  // A new mask needs no fill, since the loop below writes every cell; what an existing mask held
  // is replaced as well.
  if (pHeights->GetMask() == nullptr && !pHeights->NewMask()) return 0;
  CMask* pMask = pHeights->GetMask();
  const int nx = pHeights->m_nx;
  for (int y = 0; y < pHeights->m_ny; ++y)
    for (int x = 0; x < nx; ++x)
      pMask->Cell(x, y) = Valid(pIntensity, static_cast<size_t>(y) * nx + x, level) ? MASK_MEASURED : MASK_NOT_MEASURED;
  return 1;
}

int RegridValidPoints(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level, const CComputationContext& context) {
  const int nx = pHeights->m_nx, ny = pHeights->m_ny;
  std::unique_ptr<CKXMatrix16> grid;
  try {
    CCloud cloud(nx * ny);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (Valid(pIntensity, static_cast<size_t>(y) * nx + x, level)) cloud.Add(x, y, pHeights->At(x, y));
    cloud.ComputeBounds();
    const long long range = static_cast<long long>(pHeights->GetZMax()) - pHeights->GetZMin();
    // At least one level keeps the division for zStep away from zero when the map is flat.
    const int nz = static_cast<int>(std::clamp<long long>(range, 1, std::numeric_limits<int>::max()));
    // Not compacted, so that the levels map back onto the heights the points had.
    grid.reset(cloud.MakeSurface(nx, ny, nz, 10, CProxyBarGraph(), FALSE, u"mm", u"mm", u"mm", context));
    if (!grid || grid->m_nx != nx || grid->m_ny != ny) return 0;
    // The bounds come from the valid points, but the number of levels from the range of the whole
    // map: a map range of 400 with valid points from 100 to 300 gives a step of 0.5, and level 50
    // becomes height 125.
    const double zStep = (cloud.m_dZMax - cloud.m_dZMin) / nz;
    const CMask* pGridMask = grid->GetMask();
    CMask* pMask = pHeights->GetMask();
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const bool bReached = pGridMask == nullptr || pGridMask->IsMeasured(x, y);
        pHeights->At(x, y) = bReached ? RoundToLong(cloud.m_dZMin + grid->At(x, y) * zStep) : 0;
        if (!bReached) {
          if (pMask == nullptr) {
            if (!pHeights->NewMask()) return 0;
            pMask = pHeights->GetMask();
            // Points passed earlier in the scan were reached, so the new mask starts as measured.
            pMask->Fill(MASK_MEASURED);
          }
          pMask->Cell(x, y) = MASK_NOT_MEASURED;
        }
      }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int ApplyIntensityThreshold(const CKXMatrix16* pIntensity, CKXMatrix16* pHeights, int nTreatment, double dThreshold, const CComputationContext& context) {
  if (pIntensity == nullptr || pHeights == nullptr) return 0;
  if (pIntensity->m_nx != pHeights->m_nx || pIntensity->m_ny != pHeights->m_ny) return 0;
  if (nTreatment < 0 || nTreatment > INTENSITY_NON_MEASURED) return 0;
  const double step = pIntensity->GetStepInLengthUnits(AXIS_Z);
  // With step 0.5, Z minimum 10 and threshold 20 the level is 20 / 0.5 + 10 = 50. A zero step
  // cannot be divided by, so the level is then the Z minimum itself.
  const double level = step != 0 ? dThreshold / step + pIntensity->GetZMin() : pIntensity->GetZMin();
  const LONG nLevel = RoundToLong(std::clamp(level, -2147483648.0, 2147483647.0));
  int nResult = 1;
  switch (nTreatment) {
    case INTENSITY_HOLD_LAST_VALID: HoldLastValidValue(pHeights, pIntensity, nLevel); break;
    case INTENSITY_VALID_MINIMUM: SetInvalidToValidMinimum(pHeights, pIntensity, nLevel); break;
    case INTENSITY_ZERO: ZeroInvalidPoints(pHeights, pIntensity, nLevel); break;
    case INTENSITY_REGRID: nResult = RegridValidPoints(pHeights, pIntensity, nLevel, context); break;
    case INTENSITY_NON_MEASURED: nResult = MarkInvalidNonMeasured(pHeights, pIntensity, nLevel); break;
    default: break;
  }
  pHeights->RecomputeZRange();
  return nResult;
}
