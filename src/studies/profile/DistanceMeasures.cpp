/*
 * Turns two bar positions, or one sample index, into numbers read off a profile, keeping no state
 * between calls. ComputePairDistances resets all thirteen values and fills those that need no fit;
 * FitPairDistances then overwrites only the three fitted ones, so it must run second on the same
 * array. Samples the profile's mask marks as unmeasured are left out of the mean, the fits and the
 * heights.
 */
#include "DistanceMeasures.h"

#include <cmath>
#include <memory>

#include "FormFit.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MeasurementViews.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// A profile without a mask counts as measured everywhere.
bool MeasuredAt(const CKXMatrix16& p, int k) {
  const CMask* mask = p.GetMask();
  return !mask || mask->Cell(k, 0) == MASK_MEASURED;
}

// Z length units per X length unit, so that heights and lengths combine.
double HeightToLengthFactor(const CKXMatrix16& p) {
  // With Z in µm and X in mm this gives 0.001 / 1 = 0.001. An X unit whose factor is zero falls
  // back to 1, which treats both units as equal.
  const double x = UnitToMillimetreFactor(p.GetLengthUnit(AXIS_X));
  return x != 0 ? UnitToMillimetreFactor(p.GetLengthUnit(AXIS_Z)) / x : 1.0;
}

// The factor makes the slope dimensionless: 1000 µm per mm times 0.001 is 1, hence 45 degrees.
double AngleOf(double f, double slope) { return std::atan2(f * slope, 1.0) * kDegreesPerRadian; }

}  // namespace

void ComputePairDistances(const CKXMatrix16& p, const CZAxisDisplayPrefs& display, const TDistanceBar& left,
                          const TDistanceBar& right, double v[DISTANCE_VALUE_COUNT]) {
  for (int i = 0; i < DISTANCE_VALUE_COUNT; ++i) v[i] = NO_VALUE;
  const int nx = p.GetNx();
  if (nx < 1) return;
  // There are nx - 1 steps between nx samples, so position 1.0 falls on the last one: 101 samples
  // with a step of 0.5 span 50.
  const double extent = (nx - 1) * p.GetStepInLengthUnits(AXIS_X);
  const double x1 = left.dPosition * extent, x2 = right.dPosition * extent;
  const int k1 = FractionToSampleIndex(left.dPosition, nx), k2 = FractionToSampleIndex(right.dPosition, nx);
  const bool m1 = MeasuredAt(p, k1), m2 = MeasuredAt(p, k2), both = m1 && m2;
  const double ratio = p.GetUnitRatio(AXIS_Z) != 0 ? p.GetUnitRatio(AXIS_Z) : 1.0;
  const double zStep = p.GetStep(AXIS_Z) / ratio;
  // A hidden bar reads as raw height 0, not as the profile's height.
  const LONG raw1 = left.bActive ? p.At(k1, 0) : 0, raw2 = right.bActive ? p.At(k2, 0) : 0;
  const double f = HeightToLengthFactor(p);

  // Signed: negative when the right bar stands left of the left one. The height difference is
  // signed the same way.
  v[DISTANCE_HORIZONTAL] = x2 - x1;
  const double dz = raw2 * zStep - raw1 * zStep;
  if (both) {
    v[DISTANCE_HEIGHT] = dz;
    // Lengths 3 mm across and 4000 µm up give 5 mm with a factor of 0.001.
    v[DISTANCE_OBLIQUE] = std::sqrt((x2 - x1) * (x2 - x1) + (f * dz) * (f * dz));
    // Two bars on one sample have no slope.
    if (k1 != k2 && x2 != x1) {
      double slope = dz / (x2 - x1);
      // Very small slopes are flattened before the angle is taken, so both read zero: 0.0004
      // becomes 0.
      if (std::fabs(slope) < 0.001) slope = 0;
      v[DISTANCE_SLOPE] = slope;
      v[DISTANCE_ANGLE] = AngleOf(f, slope);
    }
  }
  double sum = 0;
  long long count = 0;
  // Both end samples count. If the bars are crossed the loop does not run and the mean keeps no
  // value.
  for (int k = k1; k <= k2; ++k)
    if (MeasuredAt(p, k)) {
      sum += p.At(k, 0);
      ++count;
    }
  // The mean is cut toward zero in raw units before conversion: raw 3 and 4 give 3.
  if (count > 0) v[DISTANCE_MEAN_HEIGHT] = display.RawToDisplayValue(&p, SaturatedLong(std::trunc(sum / count)));
  // The offset shifts the two abscissas only; the distance between them is unaffected.
  const double offset = p.m_bXAbsolute ? p.GetAxisOffset(AXIS_X) : 0.0;
  v[DISTANCE_LEFT_X] = x1 + offset;
  v[DISTANCE_RIGHT_X] = x2 + offset;
  if (m1) v[DISTANCE_LEFT_Z] = display.RawToDisplayValue(&p, raw1);
  if (m2) v[DISTANCE_RIGHT_Z] = display.RawToDisplayValue(&p, raw2);
}

void FitPairDistances(const CKXMatrix16& p, const TDistanceBar& left, const TDistanceBar& right, CMask& fitMask,
                      const CProxyBarGraph& progress, double v[DISTANCE_VALUE_COUNT]) {
  v[DISTANCE_RADIUS] = v[DISTANCE_LS_SLOPE] = v[DISTANCE_LS_ANGLE] = NO_VALUE;
  const int nx = p.GetNx();
  if (nx < 1 || fitMask.GetNx() != nx || fitMask.GetNy() != 1) return;
  const int k1 = FractionToSampleIndex(left.dPosition, nx), k2 = FractionToSampleIndex(right.dPosition, nx);
  int used = 0;
  // The mask is shared between pairs, so samples of the previous pair must be cleared first.
  fitMask.Fill(MASK_NOT_MEASURED);
  for (int k = k1; k <= k2; ++k)
    if (MeasuredAt(p, k)) {
      fitMask.Cell(k, 0) = MASK_MEASURED;
      ++used;
    }
  CNewProxyBagraphLevel level(progress);
  level.SetStage(50, 100);
  // A circle needs three points, a line two on two samples: fewer is no fit at all.
  if (used >= 3) {
    CKXMatrix16* form = nullptr;
    double radius = 0;
    if (FitAndRemoveSphere(&p, &form, radius, &fitMask)) {
      // The radius is divided by the millimetres in one X unit: 2 with X in µm becomes 2000.
      const double mm = UnitToMillimetreFactor(p.GetLengthUnit(AXIS_X));
      v[DISTANCE_RADIUS] = mm != 0 ? radius / mm : radius;
    }
    // Only the radius is wanted; the form is released whether or not the fit succeeded.
    delete form;
  }
  level.SetStage(100, 100);
  if (used >= 2) {
    CKXMatrix16* form = nullptr;
    CPolynome line;
    const double dx = p.GetStepInLengthUnits(AXIS_X);
    if (FitAndRemoveForm(1, &p, &form, &fitMask, &level, nullptr, &line) && line.IsAllocated() && dx != 0) {
      // The coefficient is in raw Z steps per sample: 20 with a Z step of 0.01 and an X step of
      // 0.5 gives 0.4. Small slopes are not flattened here.
      const double slope = line.GetCoefficient(0, 1) * p.GetStepInLengthUnits(AXIS_Z) / dx;
      v[DISTANCE_LS_SLOPE] = slope;
      v[DISTANCE_LS_ANGLE] = AngleOf(HeightToLengthFactor(p), slope);
    }
    delete form;
  }
}

TProfilePoint ProfilePointAt(const CKXMatrix16& p, const CZAxisDisplayPrefs& display, int nIndex) {
  TProfilePoint pt;
  const int nx = p.GetNx();
  if (nx < 1) return pt;
  // Out-of-range indices move to the nearest end: with 100 samples, -3 becomes 0 and 120 becomes
  // 99.
  pt.nIndex = nIndex < 0 ? 0 : nIndex >= nx ? nx - 1 : nIndex;
  pt.dX = pt.nIndex * p.GetStepInLengthUnits(AXIS_X);
  pt.dZ = MeasuredAt(p, pt.nIndex) ? display.RawToDisplayValue(&p, p.At(pt.nIndex, 0)) : NO_VALUE;
  return pt;
}
