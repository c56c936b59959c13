/*
 * Turns vertices given as fractions of a surface into index positions, then walks between them in
 * steps of about one sample, either storing interpolated heights or only summing distance. Both
 * walks work on the caller's TPathState: the previous point and the first-point flag carry over
 * from one segment to the next, so segments must come in path order on a state that starts fresh.
 * The circle functions place points at equal angles around an ellipse, pass those on the surface
 * one by one through the same sampler and build a one-row profile with a mask where points are
 * missing.
 */
#include "ProfilePaths.h"

#include <algorithm>
#include <cmath>

#include "ProxyBarGraph.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInchesPerMm = 0.03937007874015748;
// A circle profile beyond this many points is refused (the shape lies far off the surface).
constexpr double kMaxCirclePoints = 1e7;

// With dx = 3, dy = 2 and r = 2 the Y part counts as 4 X steps and the result is 5. bSameSteps
// drops the factor, so it fits only surfaces whose two steps are equal.
double StepDistance(double dx, double dy, BOOL bSameSteps, double r) {
  return bSameSteps ? std::sqrt(dx * dx + dy * dy) : std::sqrt(dx * dx + dy * dy * r * r);
}

// Non-finite fractions are refused first because a NaN would pass through std::clamp unchanged.
// With 101 columns, xf = 0.25 gives x = 25 and xf = 1.2 is pulled back to 100.
bool VertexOf(const CKXMatrix16& s, double xf, double yf, double& x, double& y) {
  if (!std::isfinite(xf) || !std::isfinite(yf)) return false;
  x = std::clamp(xf * (s.m_nx - 1), 0.0, static_cast<double>(s.m_nx - 1));
  y = std::clamp(yf * (s.m_ny - 1), 0.0, static_cast<double>(s.m_ny - 1));
  return true;
}

// The points of the walk from the previous point to (x, y): equal steps, the last one the vertex.
template <class F>
bool Walk(const TPathState& state, double x, double y, const CProxyBarGraph* pLevel, F visit) {
  // The step count is the city-block distance: from (0, 0) to (3, 4) it is 7, so a step moves less
  // than one sample along either axis. The minimum of 1 makes a repeated vertex still be visited
  // once.
  const int n = std::max(1, static_cast<int>(RoundToLong(std::abs(x - state.dPrevX) + std::abs(y - state.dPrevY))));
  // The start is copied because visit moves state.dPrevX and dPrevY at every step; reading them
  // inside the loop would bend the interpolation.
  const double x0 = state.dPrevX, y0 = state.dPrevY;
  for (int k = 1; k <= n; ++k) {
    // The last step passes the vertex itself rather than the computed value, so rounding does not
    // build up from segment to segment.
    visit(k == n ? x : x0 + (x - x0) * k / n, k == n ? y : y0 + (y - y0) * k / n);
    if (pLevel && k % 5 == 0 && !pLevel->SetProgress(k, n)) return false;
  }
  return true;
}

}  // namespace

void AppendPathSample(const CKXMatrix16& s, TPathState& state, BOOL bSameSteps, double x, double y, double r) {
  // When full, the previous point is left alone too, so it still belongs to the last stored
  // sample.
  if (static_cast<int>(state.samples.size()) >= state.nCapacity) {
    state.bFull = TRUE;
    return;
  }
  TPathSample sample;
  // The distance builds on the last stored sample, so an emptied sample list restarts at 0 even
  // when bFirst is already FALSE.
  sample.dDistance = state.bFirst || state.samples.empty()
                         ? 0.0
                         : state.samples.back().dDistance + StepDistance(x - state.dPrevX, y - state.dPrevY, bSameSteps, r);
  const int nx = s.m_nx, ny = s.m_ny;
  // The cell's lower corner stops at nx - 2, so a point on the last column gets u = 1 and reads
  // the last sample as its right neighbour. On an axis with one sample both corners are index 0.
  const int i = std::clamp(SaturatedLong(std::floor(x)), 0, std::max(0, nx - 2));
  const int j = std::clamp(SaturatedLong(std::floor(y)), 0, std::max(0, ny - 2));
  const int i1 = std::min(i + 1, nx - 1), j1 = std::min(j + 1, ny - 1);
  const double u = x - i, v = y - j;
  const double z00 = s.At(i, j), z10 = s.At(i1, j), z01 = s.At(i, j1), z11 = s.At(i1, j1);
  const CMask* pMask = s.GetMask();
  // One non-measured corner makes the sample missing, even where that corner's weight is 0.
  sample.bMissing = pMask && !(pMask->IsMeasured(i, j) && pMask->IsMeasured(i1, j) && pMask->IsMeasured(i, j1) &&
                               pMask->IsMeasured(i1, j1));
  // With corners z00 = 0, z10 = 10, z01 = 20, z11 = 50 and u = v = 0.5 this gives 0 + 5 + 10 +
  // 0.25 * 20 = 20.
  sample.z = sample.bMissing ? s.GetZMin()
                             : RoundToLong(z00 + u * (z10 - z00) + v * (z01 - z00) + u * v * (z00 + z11 - z10 - z01));
  state.samples.push_back(sample);
  state.bFirst = FALSE;
  state.dPrevX = x;
  state.dPrevY = y;
}

int AppendPathSegment(TPathState& state, BOOL bSameSteps, double xf, double yf, double r, const CKXMatrix16& surface) {
  double x, y;
  if (!VertexOf(surface, xf, yf, x, y)) return 0;
  if (state.bFirst) {
    AppendPathSample(surface, state, bSameSteps, x, y, r);
    return 1;
  }
  CNewProxyBagraphLevel level;
  // On a cancel the samples appended so far stay in the state and the previous point is the last
  // one reached, so the segment is left partly done.
  if (!Walk(state, x, y, &level, [&](double px, double py) { AppendPathSample(surface, state, bSameSteps, px, py, r); })) {
    level.Reset();
    return 0;
  }
  // Needed when the buffer filled up on the way: AppendPathSample then stopped moving the previous
  // point, and the next segment must still start at this vertex.
  state.dPrevX = x;
  state.dPrevY = y;
  return 1;
}

void AccumulatePathStep(TPathState& state, BOOL bSameSteps, double x, double y, double r) {
  if (state.bFirst)
    state.dLength = 0;
  else
    state.dLength += StepDistance(x - state.dPrevX, y - state.dPrevY, bSameSteps, r);
  state.bFirst = FALSE;
  state.dPrevX = x;
  state.dPrevY = y;
}

void AccumulatePathSegment(TPathState& state, BOOL bSameSteps, double xf, double yf, double r,
                           const CKXMatrix16& surface) {
  double x, y;
  if (!VertexOf(surface, xf, yf, x, y)) return;
  if (state.bFirst) {
    AccumulatePathStep(state, bSameSteps, x, y, r);
    return;
  }
  // No progress level is passed, so this walk cannot be cancelled and always reaches the vertex.
  Walk(state, x, y, nullptr, [&](double px, double py) { AccumulatePathStep(state, bSameSteps, px, py, r); });
}

std::unique_ptr<CKXMatrix16> ExtractCircleProfile(const CSnake* pShape, const CKXMatrix16* pSurface,
                                                  BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context) {
  if (pShape == nullptr || pSurface == nullptr || pShape->GetDefiningPointCount() < 3) return nullptr;
  CRealPointArray pts;
  pShape->GetDefiningPoints(pts);
  const int nx = pSurface->m_nx, ny = pSurface->m_ny;
  const double dxmm = pSurface->GetStepMm(AXIS_X), dymm = pSurface->GetStepMm(AXIS_Y);
  // Written as negated comparisons so that a NaN step is refused as well as zero and negative
  // ones.
  if (!(dxmm > 0) || !(dymm > 0) || nx < 2 || ny < 2) return nullptr;
  const double X0 = pts[1].x * (nx - 1) * dxmm, Y0 = pts[1].y * (ny - 1) * dymm;
  // The first and third points each share one coordinate with the centre, so their difference
  // along an axis is that half-axis.
  const double rx = std::abs(pts[0].x - pts[2].x) * (nx - 1) * dxmm, ry = std::abs(pts[0].y - pts[2].y) * (ny - 1) * dymm;
  const double step = std::min(dxmm, dymm) / 2;
  // The perimeter is approximated by 2 pi times the root mean square of the half-axes, exact for a
  // circle. With both steps 0.01 mm and a radius of 1 mm, the spacing is 0.005 mm and 6.2832 /
  // 0.005 truncates to 1256 points.
  const double dCount = std::trunc(kTwoPi * std::sqrt((rx * rx + ry * ry) / 2) / step);
  if (!(dCount >= 1) || dCount > kMaxCirclePoints) return nullptr;
  const int n = SaturatedLong(dCount);

  auto pProfile = std::make_unique<CKXMatrix16>(n, 1);
  const bool bMetric = IsMetricLengthUnit(pSurface->GetLengthUnit(AXIS_X)) != 0;
  const CString strUnit = bMetric ? CString(u"mm") : CString(u"in");
  pProfile->SetStep(AXIS_X, bMetric ? step : step * kInchesPerMm);
  pProfile->SetStepUnit(AXIS_X, strUnit);
  pProfile->SetLengthUnit(AXIS_X, strUnit);
  pProfile->SetUnitRatio(AXIS_X, 1.0);
  pProfile->SetStep(AXIS_Z, pSurface->GetStep(AXIS_Z));
  pProfile->SetStepUnit(AXIS_Z, pSurface->GetStepUnit(AXIS_Z));
  pProfile->SetLengthUnit(AXIS_Z, pSurface->GetLengthUnit(AXIS_Z));
  pProfile->SetUnitRatio(AXIS_Z, pSurface->GetUnitRatio(AXIS_Z));
  pProfile->SetAxisOffset(AXIS_Z, pSurface->GetAxisOffset(AXIS_Z));
  pProfile->m_bZAbsolute = pSurface->m_bZAbsolute;
  auto pMask = std::make_unique<CMask>(n, 1);
  pMask->Fill(MASK_MEASURED);

  const BOOL bSame = dxmm == dymm;
  const double r = dymm / dxmm;
  // Room for one sample is enough because the list is cleared before each point; only the height
  // and the missing flag are used.
  TPathState state(1);
  bool bAnyMissing = false;
  for (int k = 0; k < n; ++k) {
    // The other direction visits the same angles in reverse: for n = 4 it runs 270, 180, 90, 0
    // degrees, so it starts one step before angle 0.
    const double a = kTwoPi * (bCounterClockwise ? k : n - 1 - k) / n;
    const double x = (X0 + rx * std::cos(a)) / dxmm, y = (Y0 + ry * std::sin(a)) / dymm;
    bool bMissing = true;
    LONG z = pSurface->GetZMin();
    if (x >= 0 && x <= nx - 1 && y >= 0 && y <= ny - 1) {
      state.samples.clear();
      AppendPathSample(*pSurface, state, bSame, x, y, r);
      bMissing = state.samples[0].bMissing;
      z = state.samples[0].z;
    }
    pProfile->At(k, 0) = z;
    if (bMissing) {
      pMask->Cell(k, 0) = MASK_NOT_MEASURED;
      bAnyMissing = true;
    }
  }
  if (bAnyMissing) {
    // The mask is handed over only when a point is missing; otherwise the profile stays without
    // one and the local mask is freed.
    pProfile->SetMask(pMask.release());
    pProfile->FillNonMeasuredWithMinimum();
  }
  if (bRecompute)
    pProfile->RecomputeZRange();
  else
    pProfile->CompactZRange(context);
  return pProfile;
}

std::unique_ptr<CKXMatrix16Series> ExtractCircleProfiles(const CKXMatrix16Series* pSeries, const CSnake* pShape,
                                                         BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context) {
  if (pSeries == nullptr) return nullptr;
  auto pResult = std::make_unique<CKXMatrix16Series>();
  CopyStudiableInfoToSeries(*pSeries, *pResult);
  const INT_PTR n = pSeries->GetMemberArraySize();
  CNewProxyBagraphLevel level;
  for (INT_PTR i = 0; i < n; ++i) {
    level.SetStage(100.0 * static_cast<double>(i) / static_cast<double>(n), 100);
    std::unique_ptr<CKXMatrix16> p = ExtractCircleProfile(pShape, pSeries->GetMember(i), bCounterClockwise, bRecompute, context);
    // Ownership passes to the series only once it accepts the profile; a refused one is freed by
    // p.
    if (p && pResult->InsertProfile(static_cast<int>(i), p.get())) p.release();
  }
  pResult->UpdateReferenceMember();
  pResult->RecomputeZRange();
  return pResult;
}
