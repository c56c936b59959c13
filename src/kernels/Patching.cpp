/*
 * Places surfaces on a common grid and averages them where they overlap. Offsets and steps are
 * first brought to millimetres to find the bounding box and the common steps; a surface whose
 * steps differ is replaced by a resampled copy. Each cell then gathers a sum and a count of the
 * heights that fall on it, in common Z steps from height zero. The means become samples, shifted
 * through the Z offset if they leave the LONG range. A cancel or a failed resampling throws a user
 * exception, caught at the end to return null.
 */
#include "Patching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Exceptions.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "UnitFamilies.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

double OffsetMm(const CKXMatrix16& m, SHORT nAxis) {
  return m.GetAxisOffset(nAxis) * UnitToMillimetreFactor(m.GetLengthUnit(nAxis));
}

// Undoes the sample coding: sample 200 with ratio 2, step 0.5 µm and offset 10 µm is 60 µm, or
// 0.06 mm.
double HeightMm(const CKXMatrix16& m, LONG z) {
  return (z / m.m_dZRatio * m.m_dZStep + m.m_dZOffset) * UnitToMillimetreFactor(m.m_strZLengthUnit);
}

// The placement origin of a surface along one axis of the result.
int Origin(double dOffsetMm, double dMin, double dStep, int n, int nResult) {
  // Rounding up can push the far edge past the grid, and the surface is then moved back: 100
  // points at position 50.4 of 150 would start at 51 and end one too far, so they start at 50.
  int c0 = IsNearlyEqual(dOffsetMm, dMin) ? 0 : FirstIndexAtOrAfter((dOffsetMm - dMin) / dStep);
  if (c0 + n > nResult) c0 = nResult - n;
  return std::max(c0, 0);
}

}  // namespace

// The tolerance keeps rounding noise from costing a step: 3.0000004 gives 3, while 3.2 gives 4.
int FirstIndexAtOrAfter(double q) { return SaturatedLong(std::ceil(q - 1e-6)); }

std::unique_ptr<CKXMatrix16> PatchSurfaces(const std::vector<const CKXMatrix16*>& surfaces, int& nNaturalColumns,
                                           int& nNaturalRows, BOOL bSize, int nColumns, int nRows, BOOL bImperial,
                                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  nNaturalColumns = nNaturalRows = 0;
  if (surfaces.empty()) return nullptr;
  for (const CKXMatrix16* p : surfaces)
    if (p == nullptr) return nullptr;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_PROGRESS_PATCHING);
  std::unique_ptr<CKXMatrix16> pResult;
  try {
    if (surfaces.size() == 1) {
      pResult.reset(static_cast<CKXMatrix16*>(surfaces[0]->Clone()));
      nNaturalColumns = pResult->m_nx;
      nNaturalRows = pResult->m_ny;
    } else {
      double xmin = std::numeric_limits<double>::max(), ymin = xmin, zlo = xmin;
      double xmax = std::numeric_limits<double>::lowest(), ymax = xmax, zhi = xmax;
      double sx = 0.0, sy = 0.0, sz = std::numeric_limits<double>::max();
      for (const CKXMatrix16* p : surfaces) {
        const double ox = OffsetMm(*p, AXIS_X), oy = OffsetMm(*p, AXIS_Y);
        xmin = std::min(xmin, ox);
        ymin = std::min(ymin, oy);
        xmax = std::max(xmax, ox + (p->m_nx - 1) * p->GetStepMm(AXIS_X));
        ymax = std::max(ymax, oy + (p->m_ny - 1) * p->GetStepMm(AXIS_Y));
        sx = std::max(sx, p->GetStepMm(AXIS_X));
        sy = std::max(sy, p->GetStepMm(AXIS_Y));
        sz = std::min(sz, p->GetStepMm(AXIS_Z));
        zlo = std::min(zlo, HeightMm(*p, p->GetZMin()));
        zhi = std::max(zhi, HeightMm(*p, p->GetZMax()));
      }
      if (!(sx > 0.0) || !(sy > 0.0) || !(sz > 0.0)) return nullptr;
      // Coarsens the Z step when the heights would span too many levels: 10 mm in steps of 1e-9 mm
      // is 1e10 steps, so the step becomes about 9.3e-9 mm.
      if ((zhi - zlo) / sz > 1073741823.0) sz = (zhi - zlo) / 1073741823.0;
      const double xext = xmax - xmin, yext = ymax - ymin;
      // Written before the size test below, so the caller learns the natural size even when that
      // test returns null.
      nNaturalColumns = SaturatedLong(xext / sx) + 1;
      nNaturalRows = SaturatedLong(yext / sy) + 1;
      const int nx = bSize ? nColumns : nNaturalColumns, ny = bSize ? nRows : nNaturalRows;
      if (nx < 2 || ny < 2) return nullptr;
      // The steps are derived again so that the first and last points fall on the edges of the
      // box: 1 mm in 51 columns gives 0.02 mm.
      sx = xext / (nx - 1);
      sy = yext / (ny - 1);
      if (!(sx > 0.0) || !(sy > 0.0)) return nullptr;

      // Every surface brought to the common steps; resampled copies live in `owned`.
      std::vector<std::unique_ptr<CKXMatrix16>> owned(surfaces.size());
      // Entries point at the caller's surfaces until a resampled copy takes their place, so owned
      // must live as long as work is read.
      std::vector<const CKXMatrix16*> work(surfaces);
      const int nCount = static_cast<int>(work.size());
      for (int k = 0; k < nCount; ++k) {
        level.SetStage(k * 50.0 / nCount, 100);
        const CKXMatrix16& s = *work[k];
        if (IsNearlyEqual(s.GetStepMm(AXIS_X), sx) && IsNearlyEqual(s.GetStepMm(AXIS_Y), sy) &&
            IsNearlyEqual(s.GetStepMm(AXIS_Z), sz))
          continue;
        const double lx = (s.m_nx - 1) * s.GetStepMm(AXIS_X), ly = (s.m_ny - 1) * s.GetStepMm(AXIS_Y);
        const double lz = (static_cast<double>(s.GetZMax()) - s.GetZMin()) * s.GetStepMm(AXIS_Z);
        const int nLevels = SaturatedLong(std::min(lz / sz + 1.0, 2147483647.0));
        if (!ResampleMatrix16(&s, owned[k], SaturatedLong(lx / sx) + 1, SaturatedLong(ly / sy) + 1, nLevels,
                              FALSE, TRUE, TRUE, pfnMessage, context, level) ||
            !owned[k])
          AfxThrowUserException();
        work[k] = owned[k].get();
      }

      pResult = std::make_unique<CKXMatrix16>(nx, ny);
      CKXMatrix16& r = *pResult;
      std::fill_n(r.GetSamples(), r.GetSampleCount(), 0);
      r.NewMask();
      r.GetMask()->Fill(MASK_MEASURED);
      const CKXMatrix16& first = *surfaces[0];
      const double steps[3] = {sx, sy, sz};
      // Indexing steps with a - 1 relies on the axis codes of X, Y and Z being 1, 2 and 3.
      for (SHORT a = AXIS_X; a <= AXIS_Z; ++a) {
        const CString strBase = GetUnitFamilyBaseUnit(first.GetLengthUnit(a));
        r.SetStep(a, steps[a - 1]);
        r.SetStepUnit(a, strBase);
        r.SetLengthUnit(a, strBase);
        r.SetUnitRatio(a, 1.0);
      }
      r.m_dXOffset = xmin;
      r.m_dYOffset = ymin;

      std::vector<double> sum(r.GetSampleCount(), 0.0);
      std::vector<int> count(r.GetSampleCount(), 0);
      double stage = 50.0;
      for (int k = 0; k < nCount; ++k) {
        stage = std::min(stage + 50.0 / nCount, 100.0);
        level.SetStage(stage, 100);
        const CKXMatrix16& s = *work[k];
        const int c0 = Origin(OffsetMm(s, AXIS_X), xmin, sx, s.m_nx, nx);
        const int r0 = Origin(OffsetMm(s, AXIS_Y), ymin, sy, s.m_ny, ny);
        CNewProxyBagraphLevel inner(level);
        inner.SetStage(100, 100);
        // Adding the offset in steps puts surfaces with different Z offsets on one level: 0.01 mm
        // at 0.0001 mm per step adds 100 to each sample.
        const double zoff = OffsetMm(s, AXIS_Z) / s.GetStepMm(AXIS_Z);
        const CMask* pMask = s.GetMask();
        const int w = std::min(s.m_nx, nx - c0), h = std::min(s.m_ny, ny - r0);
        for (int i = 0; i < w; ++i) {
          if (i % 10 == 0 && !inner.SetProgress(i, s.m_nx)) AfxThrowUserException();
          for (int j = 0; j < h; ++j) {
            if (pMask && pMask->Cell(i, j) == MASK_NOT_MEASURED) continue;
            const size_t c = static_cast<size_t>(r0 + j) * nx + (c0 + i);
            sum[c] += s.At(i, j) + zoff;
            ++count[c];
          }
        }
      }
      double hi = std::numeric_limits<double>::lowest(), lo = std::numeric_limits<double>::max();
      for (size_t c = 0; c < sum.size(); ++c) {
        // An uncovered cell keeps the sum 0, which lies inside the LONG range and so cannot cause
        // a shift.
        if (count[c] == 0)
          r.GetMask()->Cell(static_cast<int>(c % nx), static_cast<int>(c / nx)) = MASK_NOT_MEASURED;
        else
          sum[c] /= count[c];
        hi = std::max(hi, sum[c]);
        lo = std::min(lo, sum[c]);
      }
      double shift = 0.0;
      // The highest mean is brought down to 2147483647 and the offset takes up the difference, so
      // real heights stay the same. Only one end is corrected, which relies on the cap on the Z
      // range above.
      if (hi > 2147483647.0) {
        shift = hi - 2147483647.0;
        r.m_dZOffset = shift * r.GetStepInLengthUnits(AXIS_Z);
      } else if (lo < -2147483648.0) {
        shift = lo + 2147483648.0;  // negative: the sums are raised
        r.m_dZOffset = shift * r.GetStepInLengthUnits(AXIS_Z);
      }
      LONG* out = r.GetSamples();
      // The fraction is dropped towards zero, 2.9 to 2 and -2.9 to -2; the clamp catches uncovered
      // zeros that the shift carried out of range.
      for (size_t c = 0; c < sum.size(); ++c)
        out[c] = SaturatedLong(std::clamp(std::trunc(sum[c] - shift), -2147483648.0, 2147483647.0));

      bool bZ = true, bX = true, bY = true;
      for (const CKXMatrix16* p : surfaces) {
        bZ = bZ && p->m_bZAbsolute;
        bX = bX && p->m_bXAbsolute;
        bY = bY && p->m_bYAbsolute;
      }
      r.m_bZAbsolute = bZ;
      r.m_bXAbsolute = r.m_bYAbsolute = bX && bY;
      const double fx = UnitToMillimetreFactor(r.m_strXLengthUnit), fy = UnitToMillimetreFactor(r.m_strYLengthUnit);
      r.m_dXOffset = fx != 0.0 ? xmin / fx : xmin;
      r.m_dYOffset = fy != 0.0 ? ymin / fy : ymin;
    }
    pResult->FillNonMeasuredWithMinimum();
    pResult->CompactZRange(context);
    if (bImperial) ConvertMatrixToImperial(*pResult, context);
    return pResult;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return nullptr;
}
