/*
 * Changes the point counts and Z levels of profiles, surfaces and discs while adjusting the steps
 * to match. ResampleMatrix16 does the central work: it may spread the heights, interpolates with
 * or without a mask, divides the heights to the wanted levels, then writes header, steps and Z
 * range. The functions after it derive counts and levels from the steps in millimetres and call
 * it, once per studiable or repeatedly for halving. ResampleDisc uses it for the radii only and
 * interpolates the angles itself. Results are handed out through unique_ptr, and a failed call
 * leaves no partial result.
 */
#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "ResampleAxis.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr double kRescaleLevels = 16777216.0;  // 2^24

// Stage plan and the failure path of ResampleMatrix16.
int Fail(std::unique_ptr<CKXMatrix16>& pResult, const CProxyBarGraph& level) {
  level.Reset();
  pResult.reset();
  return 0;
}

// Bilinear interpolation of an unmasked matrix; null on cancel.
std::unique_ptr<CKXMatrix16> Bilinear(const CKXMatrix16* pSource, int nxNew, int nyNew, double sx, double sy,
                                      const CProxyBarGraph& level) {
  // Each output index maps to i * sx in the source. Going from 5 to 9 columns, sx is 0.5 and
  // column 3 falls at 1.5, taking half of column 1 and half of column 2.
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  auto pOut = std::make_unique<CKXMatrix16>(nxNew, nyNew);
  const LONG* s = pSource->GetSamples();
  // Column taps are the same for every row.
  std::vector<int> ix0(static_cast<std::size_t>(nxNew)), ix1(static_cast<std::size_t>(nxNew));
  std::vector<double> wx0(static_cast<std::size_t>(nxNew)), wx1(static_cast<std::size_t>(nxNew));
  for (int i = 0; i < nxNew; ++i) {
    const double x = i * sx;
    ix0[i] = std::clamp(SaturatedLong(x), 0, nx - 1);
    ix1[i] = ix0[i] + 1;
    // At the last source column there is no right neighbour; the index is folded back to stay
    // inside the row and the full weight goes to the column itself.
    if (ix1[i] > nx - 1) {
      ix1[i] = nx - 1;
      wx0[i] = 1.0;
      wx1[i] = 0.0;
    } else {
      wx0[i] = ix1[i] - x;
      wx1[i] = x - ix0[i];
    }
  }
  for (int j = 0; j < nyNew; ++j) {
    int iy0, iy1;
    double wy0, wy1;
    // A single output row reads source row 0 twice at half weight, which keeps the sum of the
    // weights at 1.
    if (nyNew < 2) {
      iy0 = iy1 = 0;
      wy0 = wy1 = 0.5;
    } else {
      const double y = j * sy;
      iy0 = std::clamp(SaturatedLong(y), 0, ny - 1);
      iy1 = iy0 + 1;
      if (iy1 > ny - 1) {
        iy1 = ny - 1;
        wy0 = 1.0;
        wy1 = 0.0;
      } else {
        wy0 = iy1 - y;
        wy1 = y - iy0;
      }
    }
    const LONG* r0 = s + static_cast<std::size_t>(iy0) * nx;
    const LONG* r1 = s + static_cast<std::size_t>(iy1) * nx;
    LONG* out = pOut->GetSamples() + static_cast<std::size_t>(j) * nxNew;
    for (int i = 0; i < nxNew; ++i)
      out[i] = RoundToLong(wy1 * (wx1[i] * r1[ix1[i]] + wx0[i] * r1[ix0[i]]) +
                           wy0 * (wx1[i] * r0[ix1[i]] + wx0[i] * r0[ix0[i]]));
    if (j % 5 == 0 && !level.SetProgress(j, nyNew)) return nullptr;
  }
  return pOut;
}

// Subtracts in double because the difference of two LONGs can reach 4294967295, which a LONG
// cannot hold.
double ZRangeOf(const CKXMatrix16* p) { return static_cast<double>(p->GetZMax()) - static_cast<double>(p->GetZMin()); }

}  // namespace

int ResampleMatrix16(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int nNewColumns,
                     int nNewRows, int nZLevels, BOOL bShowLabel, BOOL bRescaleZ, BOOL bCompact,
                     PFN_USER_MESSAGE pfnMessage, const CComputationContext& context, const CProxyBarGraph& progress) {
  if (pSource == nullptr || nNewColumns < 1 || nNewRows < 1) {
    pResult.reset();
    return 0;
  }
  const double dLevels = nZLevels == 0 ? RESAMPLE_DEFAULT_Z_LEVELS : nZLevels;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  const bool bPlaceholder = pSource->HasNoUsableHeights() != 0;
  const double D = ZRangeOf(pSource);
  // A flat or placeholder source has nothing to re-quantise.
  const bool bRescale = bRescaleZ && !bPlaceholder && D > 0.0;
  try {
    CNewProxyBagraphLevel level(progress);
    if (bShowLabel) level.SetTextFromResource(IDS_PROGRESS_RESAMPLING);

    if (nNewColumns == nx && nNewRows == ny) {
      auto pCopy = std::make_unique<CKXMatrix16>(*pSource);
      if (bRescale) {
        // Dividing the samples by f and multiplying the Z step by f keeps the physical heights.
        // With a range of 64000 and 32000 levels, f is 2: sample 1000 becomes 500 and the step
        // doubles.
        const double f = D / dLevels;
        if (f != 1.0) {
          level.SetStage(100, 100);
          if (!DivideSamples(level, f, pCopy.get())) return Fail(pResult, level);
          pCopy->SetStep(AXIS_Z, pCopy->GetStep(AXIS_Z) * f);
        }
        if (bCompact) {
          pCopy->SetAxisOffset(AXIS_Z, pSource->GetAxisOffset(AXIS_Z));
          pCopy->CompactZRange(context);
        } else {
          pCopy->RecomputeZRange();
        }
      }
      // When nothing was re-quantised this is a plain copy that keeps the source's Z range.
      pResult = std::move(pCopy);
      return 1;
    }

    // W, F and S are the progress shares of interpolation, final division and spreading; in each
    // branch below S + W + F covers the full 100 or the final division is not run. P is the
    // divisor already applied to the working copy.
    double W = 70, F = 15, S = 0, P = 1;
    const CKXMatrix16* pWork = pSource;
    std::unique_ptr<CKXMatrix16> pWorkCopy;
    if (!bRescale) {
      W = 100;
    } else if (D < kRescaleLevels) {
      // Spread a small range over about 2^24 levels before interpolating.
      pWorkCopy = std::make_unique<CKXMatrix16>(*pSource);
      level.SetStage(15, 100);
      // P is below 1, so dividing by it enlarges the samples. Rounding after interpolation then
      // costs a small part of an original level instead of up to half of one.
      P = D / kRescaleLevels;
      if (!DivideSamples(level, P, pWorkCopy.get())) return Fail(pResult, level);
      pWork = pWorkCopy.get();
      S = 15;
    } else if (D == dLevels) {
      W = 100;
    } else {
      W = 80;
      F = 20;
    }

    // Intervals are divided, not points, so the first and last new columns land on the first and
    // last source columns. A single new column has no interval and uses position 0.
    const double sx = nNewColumns > 1 ? static_cast<double>(nx - 1) / (nNewColumns - 1) : 0.0;
    const double sy = nNewRows < 2 ? 1.0 : static_cast<double>(ny - 1) / (nNewRows - 1);

    std::unique_ptr<CKXMatrix16> pOut;
    // With a mask the two axes are resampled one after the other, and the column result is the
    // input of the row pass.
    if (pWork->GetMask()) {
      level.SetStage(S + W / 2, 100);
      auto pColumns = ResampleColumns(pWork, nNewColumns, level);
      if (!pColumns) return Fail(pResult, level);
      level.SetStage(S + W, 100);
      pOut = ResampleRows(pColumns.get(), nNewRows, level);
      if (!pOut) return Fail(pResult, level);
    } else {
      level.SetStage(S + W, 100);
      pOut = Bilinear(pWork, nNewColumns, nNewRows, sx, sy, level);
      if (!pOut) return Fail(pResult, level);
    }
    pWorkCopy.reset();
    pOut->SetNoUsableHeights(pSource->HasNoUsableHeights());

    if (bRescale) {
      // Takes out the earlier spreading so that both divisions together amount to D / dLevels. For
      // D = 1000 and 32000 levels, P is 1000 / 2^24 and g is 2^24 / 32000 = 524.288.
      const double g = (D / dLevels) / P;
      if (g != 1.0) {
        level.SetStage(S + W + F, 100);
        if (!DivideSamples(level, g, pOut.get())) return Fail(pResult, level);
      }
    }

    // The header goes in before the steps, since the steps set below must replace those of the
    // source.
    pOut->CopyHeader(pSource, FALSE);
    // The extent stays the same: 101 points at step 2 resampled to 51 get step 2 * 100 / 50 = 4. A
    // single new column has no interval to measure, so the step from the header stays.
    if (nNewColumns > 1) pOut->SetStep(AXIS_X, pSource->GetStep(AXIS_X) * (nx - 1) / (nNewColumns - 1));
    pOut->SetStep(AXIS_Y, pSource->GetStep(AXIS_Y) * sy);
    pOut->SetStep(AXIS_Z, bRescale ? pSource->GetStep(AXIS_Z) * D / dLevels : pSource->GetStep(AXIS_Z));
    pOut->SetAxisOffset(AXIS_X, pSource->GetAxisOffset(AXIS_X));
    pOut->SetAxisOffset(AXIS_Y, pSource->GetAxisOffset(AXIS_Y));
    pOut->SetAxisOffset(AXIS_Z, pSource->GetAxisOffset(AXIS_Z));
    if (bCompact)
      pOut->CompactZRange(context);
    else
      pOut->RecomputeZRange();
    // Replaced last because pResult may own pSource, which is read up to this point.
    pResult = std::move(pOut);
    return 1;
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    // The inner level has already gone out of scope here, so the caller's progress is reset
    // instead.
    progress.Reset();
    pResult.reset();
    return 0;
  }
}

BOOL ResampleToCommonStep(const CKXMatrix16* pProfile1, const CKXMatrix16* pProfile2,
                          std::unique_ptr<CKXMatrix16>& pOut1, std::unique_ptr<CKXMatrix16>& pOut2,
                          PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  // The outs are emptied before the profiles are read, so neither out may own an input.
  pOut1.reset();
  pOut2.reset();
  if (pProfile1 == nullptr || pProfile2 == nullptr) return FALSE;
  const double x1 = pProfile1->GetStepMm(AXIS_X), x2 = pProfile2->GetStepMm(AXIS_X);
  const double z1 = pProfile1->GetStepMm(AXIS_Z), z2 = pProfile2->GetStepMm(AXIS_Z);
  if (IsNearlyEqual(x1, x2) && IsNearlyEqual(z1, z2)) return TRUE;

  CNewProxyBagraphLevel level;
  double s = x1 < x2 ? x1 : x2;
  double sz = z1 < z2 ? z1 : z2;
  const double N = std::max({500000.0, static_cast<double>(pProfile1->m_nx), static_cast<double>(pProfile2->m_nx)});
  const double lx1 = pProfile1->GetXLengthMm(), lx2 = pProfile2->GetXLengthMm();
  // Enlarges the step until the longer profile fits. A length of 1000 mm at 0.001 mm would need
  // 1000000 points; with N = 500000 the step becomes 0.002 mm.
  if (lx1 / s > N) s = lx1 / N;
  if (N * s < lx2) s = lx2 / N;
  const double M = std::max({kRescaleLevels, ZRangeOf(pProfile1), ZRangeOf(pProfile2)});
  const double lz1 = ZRangeOf(pProfile1) * z1, lz2 = ZRangeOf(pProfile2) * z2;
  if (lz1 / sz > M) sz = lz1 / M;
  if (M * sz < lz2) sz = lz2 / M;

  struct Job {
    const CKXMatrix16* p;
    double dStepX, dStepZ, dLengthX, dLengthZ;
    std::unique_ptr<CKXMatrix16>* pOut;
  };
  const Job jobs[2] = {{pProfile1, x1, z1, lx1, lz1, &pOut1}, {pProfile2, x2, z2, lx2, lz2, &pOut2}};
  for (int i = 0; i < 2; ++i) {
    level.SetStage(50.0 * (i + 1), 100);
    const Job& j = jobs[i];
    const bool bZ = !IsNearlyEqual(j.dStepZ, sz);
    // A profile that matches both steps is skipped, which leaves its out null.
    if (IsNearlyEqual(j.dStepX, s) && !bZ) continue;
    const double dCount = std::trunc(j.dLengthX / s) + 1;
    // Choosing the level count fixes the new Z step. A range of 1000 at 0.002 with sz = 0.001
    // gives 2000 levels, and ResampleMatrix16 then sets the step to 0.002 * 1000 / 2000 = 0.001.
    const double dLevels = sz > 0 ? std::trunc(j.dLengthZ / sz) : 0;
    // The limits are tested in double before the conversion to LONG, and in this negated form they
    // also refuse NaN.
    if (!(dCount >= 1 && dCount <= 2147483647.0) || !(dLevels >= 0 && dLevels <= 2147483647.0) ||
        !ResampleMatrix16(j.p, *j.pOut, SaturatedLong(dCount), 1, SaturatedLong(dLevels), FALSE, bZ, TRUE,
                          pfnMessage, context, CProxyBarGraph())) {
      pOut1.reset();
      pOut2.reset();
      return FALSE;
    }
  }
  return TRUE;
}

int ResampleSurfaceToMatch(const CKXMatrix16* pA, const CKXMatrix16* pB, std::unique_ptr<CKXMatrix16>& pOutA,
                           std::unique_ptr<CKXMatrix16>& pOutB, BOOL bShowLabel, BOOL bRescaleZ,
                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context, const CProxyBarGraph& progress) {
  if (pA == nullptr || pB == nullptr) return 0;
  const int nKind = pA->GetStudiableType();
  if (nKind != pB->GetStudiableType() || (nKind != STUDIABLE_PROFILE && nKind != STUDIABLE_SURFACE)) return 0;

  // Emptied while pA and pB are still needed, so the outs must not own the inputs.
  pOutA.reset();
  pOutB.reset();
  CNewProxyBagraphLevel level(progress);
  auto fail = [&]() {
    pOutA.reset();
    pOutB.reset();
    return 0;
  };
  const double xa = pA->GetStepMm(AXIS_X), xb = pB->GetStepMm(AXIS_X);
  double s = xa < xb ? xa : xb;
  // A step of 0 would divide by zero in the counts below; with 1 the count becomes 0 and
  // ResampleMatrix16 refuses it.
  if (s == 0) s = 1;
  const double ya = pA->GetStepMm(AXIS_Y), yb = pB->GetStepMm(AXIS_Y);
  double sy = ya < yb ? ya : yb;
  if (sy == 0) sy = 1;
  // Counts scale with the step ratio: 100 points at 0.02 mm matched to 0.01 mm become 200.
  const double nxa = std::round(pA->m_nx * xa / s), nxb = std::round(pB->m_nx * xb / s);
  double nya = 1, nyb = 1;
  if (nKind == STUDIABLE_SURFACE) {
    nya = std::round(pA->m_ny * ya / sy);
    nyb = std::round(pB->m_ny * yb / sy);
  }
  for (double n : {nxa, nxb, nya, nyb})
    if (!(n <= 5000)) return fail();

  level.SetStage(50, 100);
  // Asking for as many levels as the source's own range keeps its Z step even when bRescaleZ is
  // set.
  if (!ResampleMatrix16(pA, pOutA, SaturatedLong(nxa), SaturatedLong(nya), SaturatedLong(ZRangeOf(pA)),
                        bShowLabel, bRescaleZ, TRUE, pfnMessage, context, level))
    return fail();
  const double fxA = UnitToMillimetreFactor(pOutA->GetStepUnit(AXIS_X));
  const double fyA = UnitToMillimetreFactor(pOutA->GetStepUnit(AXIS_Y));
  // Replaces the step derived from the extent, which would differ slightly between the two
  // results: 100 points at 0.02 turned into 200 give 0.02 * 99 / 199, about 0.00995, instead of
  // 0.01. Dividing by the factor converts millimetres to the unit of the result.
  pOutA->SetStep(AXIS_X, s / fxA);
  pOutA->SetStep(AXIS_Y, sy / fyA);

  level.SetStage(100, 100);
  if (!ResampleMatrix16(pB, pOutB, SaturatedLong(nxb), SaturatedLong(nyb), SaturatedLong(ZRangeOf(pB)),
                        bShowLabel, bRescaleZ, TRUE, pfnMessage, context, level))
    return fail();
  // Uses the factors of the first result because the second one takes over its X and Y step units
  // just below.
  pOutB->SetStep(AXIS_X, s / fxA);
  pOutB->SetLengthUnit(AXIS_X, pOutA->GetLengthUnit(AXIS_X));
  pOutB->SetStepUnit(AXIS_X, pOutA->GetStepUnit(AXIS_X));
  pOutB->SetUnitRatio(AXIS_X, pOutA->GetUnitRatio(AXIS_X));
  pOutB->SetStep(AXIS_Y, sy / fyA);
  pOutB->SetStepUnit(AXIS_Y, pOutA->GetStepUnit(AXIS_Y));
  pOutB->SetUnitRatio(AXIS_Y, pOutA->GetUnitRatio(AXIS_Y));
  return 1;
}

std::unique_ptr<CKXMatrix16> ResampleProfileForMotifs(const CKXMatrix16* pProfile, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pProfile == nullptr) return nullptr;
  constexpr double kMotifStep = 0.004;
  const double dStep = pProfile->GetStepMm(AXIS_X);
  if (!(dStep > 0)) return nullptr;
  double r = kMotifStep / dStep;
  std::unique_ptr<CKXMatrix16> pWork;
  if (r > 2) {
    const CKXMatrix16* pCurrent = pProfile;
    // Halving goes on while the step is more than twice too fine and at least two points would
    // remain. With 1000 points at 0.0005 mm, r goes from 8 to about 4 and then about 1.99 with 250
    // points left.
    while (r > 2 && pCurrent->m_nx / 2 >= 2) {
      std::unique_ptr<CKXMatrix16> pHalf;
      if (!ResampleMatrix16(pCurrent, pHalf, pCurrent->m_nx / 2, 1, SaturatedLong(ZRangeOf(pCurrent)), TRUE, TRUE,
                            TRUE, pfnMessage, context, CProxyBarGraph()))
        return nullptr;
      pWork = std::move(pHalf);  // the previous intermediate goes
      pCurrent = pWork.get();
      // Read back from the new step instead of halved, because (nx - 1) / (nx / 2 - 1) is not
      // exactly 2.
      r = kMotifStep / pCurrent->GetStepMm(AXIS_X);
    }
    // Reached when the profile is too short for even one halving.
    if (!pWork) pWork = std::make_unique<CKXMatrix16>(*pProfile);
  } else {
    pWork = std::make_unique<CKXMatrix16>(*pProfile);
  }
  if (r == 1.0) return pWork;
  // r below 1 adds points and r above 1 removes them. Three points with r = 10 round to 0, and the
  // result is null.
  const LONG nNew = RoundToLong(pWork->m_nx / r);
  if (nNew < 1) return nullptr;
  std::unique_ptr<CKXMatrix16> pOut;
  if (!ResampleMatrix16(pWork.get(), pOut, nNew, 1, SaturatedLong(ZRangeOf(pWork.get())), TRUE, TRUE, TRUE,
                        pfnMessage, context, CProxyBarGraph()))
    return nullptr;
  return pOut;
}

namespace {

// Radians per unit of an angle unit (degrees when the unit is not known).
double RadiansPerUnit(const CString& strUnit) {
  if (strUnit == u"rad" || strUnit == u"rd") return 1.0;
  if (strUnit == u"mrad") return 1e-3;
  if (strUnit == u"\u00B5rad") return 1e-6;
  return 3.14159265358979323846 / 180.0;
}

}  // namespace

int ResampleDisc(const CDiscMatrix* pDisc, std::unique_ptr<CDiscMatrix>& pOut, int nRadii, int nAngles,
                 PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  pOut.reset();
  if (pDisc == nullptr || nRadii < 1 || nAngles < 2 || pDisc->GetStudiableType() != STUDIABLE_DISC) return 0;
  const CDiscMatrix* pSource = pDisc;
  std::unique_ptr<CDiscMatrix> pRadial;
  if (nRadii != pDisc->m_nx) {
    std::unique_ptr<CKXMatrix16> p;
    if (!ResampleMatrix16(pDisc, p, nRadii, pDisc->m_ny, SaturatedLong(ZRangeOf(pDisc)), FALSE, FALSE, TRUE,
                          pfnMessage, context, CProxyBarGraph()))
      return 0;
    // The general resampler yields a plain matrix, so it is wrapped as a disc again; from here on
    // the source has nRadii columns, which the mirrored radius below relies on.
    pRadial = std::make_unique<CDiscMatrix>(*p);
    pSource = pRadial.get();
  }
  const int nRows = pSource->m_ny;
  const double dUnit = RadiansPerUnit(pSource->GetStepUnit(AXIS_Y));
  const double dOldStep = pSource->GetStep(AXIS_Y) * dUnit;  // radians
  if (!(dOldStep > 0)) return 0;
  // A negative X offset is taken as rows running through the centre on both sides, for which half
  // a turn covers the disc.
  const double dRange = pSource->GetAxisOffsetMm(AXIS_X) >= 0 ? 2 * 3.14159265358979323846 : 3.14159265358979323846;
  // A partial sector keeps its first and last angle: 10 rows of 10 degrees resampled to 19 give 90
  // / 18 = 5 degrees. A full range is divided by nAngles instead, so 36 angles over 180 degrees
  // end at 175 and the closing angle is not repeated.
  const double dNewStep = nRows * dOldStep < dRange ? (nRows - 1) * dOldStep / (nAngles - 1) : dRange / nAngles;

  auto pResult = std::make_unique<CDiscMatrix>(nRadii, nAngles);
  pResult->CopyHeader(pSource, FALSE);
  pResult->SetStep(AXIS_Y, dNewStep / dUnit);
  for (int t = 0; t < nAngles; ++t) {
    const double theta = t * dNewStep;
    // For 18 rows of 10 degrees, theta = 175 gives i = 17 and w = 0.5, so half the value comes
    // from the wrapped first row.
    const int i = std::clamp(SaturatedLong(theta / dOldStep), 0, nRows - 1);
    const double t0 = i * dOldStep, t1 = (i + 1) * dOldStep;
    const double w = (theta - t0) / (t1 - t0);
    for (int r = 0; r < nRadii; ++r) {
      const double z0 = pSource->At(r, i);
      // Past the last row the turn goes on through the centre: the first row at the mirrored radius.
      const double z1 = i + 1 < nRows ? pSource->At(r, i + 1) : pSource->At(nRadii - 1 - r, 0);
      pResult->At(r, t) = SaturatedLong(std::clamp((1 - w) * z0 + w * z1, -2147483648.0, 2147483647.0));
    }
  }
  pResult->RecomputeZRange();
  pOut = std::move(pResult);
  return 1;
}
