/*
 * Turns a polar difference map into a stress map and a radius map, then measures bands and zones
 * on them. Each row is fitted by a polynomial whose curvature, times the factor from
 * StoneyStressFactor, gives the stress; the radii are then derived from the finished stress map,
 * so that one must be built first. Both maps store integer samples, and later steps read a value
 * back as step * sample + offset. The zone measurement passes each crossing to the single-line
 * one, which needs the difference map and the stress map together.
 */
#include "StressMaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DiscKernels.h"
#include "FormFit.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "Units.h"
#include "Utilities.h"

namespace {

double MmPerMicrometre() { return UnitToMillimetreFactor(u"µm"); }

// A unit whose factor is 0 counts as millimetres, so that it cannot wipe out the offset it
// multiplies.
double MapsUnitFactor(const CString& unit) {
  const double f = UnitToMillimetreFactor(unit);
  return f != 0 ? f : 1.0;
}

// Quantises the values into the map: a step of 1/65536 of their range, the samples about the middle
// of the range so that they stay small whatever the values' size (a radius of 1e9 µm varying by a few
// µm would not fit an integer sample otherwise). Equal values: step 1, the value in the Z offset.
// Without any value every sample takes nFill and the offset is 0.
void Quantise(CDiscMatrix& map, const std::vector<double>& values, const std::vector<char>& marked, LONG nFill) {
  // The bounds start crossed, so lo <= hi holds only once an unmarked value has been seen.
  double lo = STRESS_MAP_NO_VALUE, hi = -STRESS_MAP_NO_VALUE;
  for (size_t k = 0; k < values.size(); ++k)
    if (!marked[k]) {
      lo = std::min(lo, values[k]);
      hi = std::max(hi, values[k]);
    }
  const bool any = lo <= hi;
  // Values from 0 to 655.36 give a step of 0.01 and a middle of 327.68, so the samples run from
  // about -32768 to 32768.
  double step = any ? (hi - lo) / 65536.0 : 0.0;
  const double middle = any ? lo + (hi - lo) / 2 : 0.0;
  // The negated comparison also catches NaN, and a step of 0 would make the inverse below
  // infinite.
  if (!(step > 0) || !std::isfinite(step)) step = 1.0;
  map.m_dZStep = step;
  map.m_dZOffset = middle;
  map.m_dZRatio = 1.0;
  LONG* s = map.GetSamples();
  const double inverse = 1.0 / step;
  const size_t nx = static_cast<size_t>(map.m_nx);
  // Each row starts again from the fill, so no value leaks in from the row before. The width must
  // be at least 1 or the loop would not advance; BuildStressMaps refuses narrower maps.
  for (size_t start = 0; start < values.size(); start += nx) {
    // a point without value takes the one before it in its row, the fill at the row's start
    LONG previous = nFill;
    for (size_t k = start; k < start + nx && k < values.size(); ++k) {
      // With a fill of 0, a row of marked, marked, 7, marked becomes 0, 0, 7, 7.
      s[k] = marked[k] ? previous : SaturatedLong(std::trunc((values[k] - middle) * inverse));
      previous = s[k];
    }
  }
  map.m_bZAbsolute = 1;
  map.CompactZRange(CurrentComputationContext());
}

}  // namespace

// For 1 mm on 0.2 mm with an elasticity of 1, K is 1000 * 1000 / 200 / 6 = 833.3, or 8.33e-5 for
// MPa. A film thickness of 0 gives a K that is not finite, and BuildStressMaps then leaves every
// point without value.
double StoneyStressFactor(double dWaferThicknessMm, double dFilmThicknessMm, double dElasticity,
                          const CString& strUnit) {
  const double ts = dWaferThicknessMm / MmPerMicrometre(), tf = dFilmThicknessMm / MmPerMicrometre();
  double k = ts * ts / tf * dElasticity * (1.0 / 6.0);
  // One dyne/cm² is 0.1 Pa, hence 1e-7 MPa.
  if (strUnit == u"MPa") k *= 1e-7;
  return k;
}

BOOL BuildStressMaps(const CDiscMatrix& d, int nDegree, double dFactor, const CString& strUnit,
                     std::unique_ptr<CDiscMatrix>& pStress, std::unique_ptr<CDiscMatrix>& pRadius,
                     const CProxyBarGraph* pProgress) {
  // The slope and then its change each cost one column, which is why the maps are two columns
  // narrower.
  const int nx = d.m_nx, ny = d.m_ny, n = nx - 2;
  if (n < 1 || ny < 1 || nDegree < 1 || nDegree > MAX_PROFILE_FIT_DEGREE) return FALSE;
  const double um = MmPerMicrometre();
  // Heights and column steps are both in µm, so the slopes have no unit and the curvature is in
  // 1/µm, as K expects.
  const double dx = d.GetStepMm(AXIS_X) / um, dz = d.GetStepMm(AXIS_Z) / um;
  const double zoff = d.m_dZOffset * MapsUnitFactor(d.GetLengthUnit(AXIS_Z)) / um;
  const CProxyBarGraph outer = pProgress ? *pProgress : CProxyBarGraph();
  CNewProxyBagraphLevel level(outer);

  // All points start without value, so a row skipped after a failed fit needs no further handling.
  std::vector<double> sigma(static_cast<size_t>(n) * ny, STRESS_MAP_NO_VALUE);
  std::vector<double> a(static_cast<size_t>(nx)), b(static_cast<size_t>(nx - 1)), row;
  CKXMatrix16 line(nx, 1);
  line.CopyHeader(&d, FALSE);
  line.m_nx = nx;
  line.m_ny = 1;
  line.m_dXRatio = line.m_dYRatio = line.m_dZRatio = 1.0;
  line.m_dZOffset = d.m_dZOffset;
  const CProxyBarGraph silent;
  for (int r = 0; r < ny; ++r) {
    level.SetStage(r, ny);
    std::copy_n(d.GetSamples() + static_cast<size_t>(r) * nx, nx, line.GetSamples());
    line.CompactZRange(CurrentComputationContext());
    CKXMatrix16* form = nullptr;
    CPolynome poly;
    tCramer solver;
    // A line that cannot be fitted keeps its points without value.
    const int fitted = FitAndRemoveForm(nDegree, &line, &form, nullptr, &silent, &solver, &poly);
    // Released before the test, so a form handed out by a failed fit does not leak.
    delete form;
    if (!fitted) continue;
    // the row's polynomial once, then Horner at each column
    double cx = 0, sx = 1;
    poly.RowPolynomial(0, row, cx, sx);
    for (int i = 0; i < nx; ++i) {
      const double u = (i - cx) / sx;
      double z = 0;
      // The coefficients run from the constant upwards: {1, 2, 3} at u = 2 goes 3, 8, 17.
      for (size_t k = row.size(); k-- > 0;) z = z * u + row[k];
      a[static_cast<size_t>(i)] = z * dz + zoff;
    }
    for (int j = 0; j + 1 < nx; ++j) b[static_cast<size_t>(j)] = (a[static_cast<size_t>(j) + 1] - a[static_cast<size_t>(j)]) / dx;
    for (int j = 0; j < n; ++j) {
      // Uses heights j, j + 1 and j + 2, so column j of the stress map is centred on column j + 1
      // of the difference map.
      const double c = (b[static_cast<size_t>(j) + 1] - b[static_cast<size_t>(j)]) / dx;
      const double t = 1 + b[static_cast<size_t>(j)] * b[static_cast<size_t>(j)];
      // Curvature is c / (1 + b²)^1.5, the power written as t * sqrt(t). Heights 0, 1, 4 at step 1
      // give b = 1, c = 2 and a curvature of 2 / 2.83 = 0.71.
      const double s = dFactor * c / (t * std::sqrt(t));
      // An infinite or NaN stress stays marked, since it would spoil the range that Quantise
      // divides into steps.
      if (std::isfinite(s)) sigma[static_cast<size_t>(r) * n + j] = s;
    }
  }

  std::vector<char> sigmaMarked(sigma.size());
  for (size_t k = 0; k < sigma.size(); ++k) sigmaMarked[k] = sigma[k] == STRESS_MAP_NO_VALUE;
  auto stress = std::make_unique<CDiscMatrix>(n, ny);
  stress->CopyHeader(&d, FALSE);
  stress->m_nx = n;
  stress->m_ny = ny;
  stress->SetStepUnit(AXIS_Z, strUnit);
  stress->SetLengthUnit(AXIS_Z, strUnit);
  Quantise(*stress, sigma, sigmaMarked, 0);

  // Radii where the stress is too small (5 % of its range, or 0) are marked: their radius is huge.
  const double range = (stress->GetZMax() - stress->GetZMin()) / stress->m_dZRatio * stress->m_dZStep;
  const double threshold = range * 0.05;
  std::vector<double> radius(sigma.size(), STRESS_MAP_NO_VALUE);
  std::vector<char> radiusMarked(sigma.size(), 1);
  double sum = 0;
  size_t count = 0;
  for (size_t k = 0; k < sigma.size(); ++k) {
    // Reads the quantised map, not sigma, so points that were filled there take part with their
    // fill value.
    const double v = stress->m_dZStep * stress->GetSamples()[k] + stress->m_dZOffset;
    // A uniform stress has a threshold of 0, and only the second test then prevents a division by
    // 0.
    if (std::fabs(v) < threshold || v == 0) continue;
    radius[k] = dFactor / v;
    radiusMarked[k] = 0;
    sum += radius[k];
    ++count;
  }
  auto radii = std::make_unique<CDiscMatrix>(n, ny);
  radii->CopyHeader(&d, FALSE);
  radii->m_nx = n;
  radii->m_ny = ny;
  radii->SetStepUnit(AXIS_Z, u"µm");
  radii->SetLengthUnit(AXIS_Z, u"µm");
  // The fill of marked points is the mean radius; with none at all, the no-value marker.
  double lo = STRESS_MAP_NO_VALUE, hi = -STRESS_MAP_NO_VALUE;
  for (size_t k = 0; k < radius.size(); ++k)
    if (!radiusMarked[k]) {
      lo = std::min(lo, radius[k]);
      hi = std::max(hi, radius[k]);
    }
  LONG fill = -8888;
  if (count > 0) {
    // Repeats the step and middle that Quantise will find for these radii, because the fill is
    // given in samples. If that rule changes there, it must change here too.
    double step = (hi - lo) / 65536.0;
    if (!(step > 0) || !std::isfinite(step)) step = 1.0;
    const double middle = lo + (hi - lo) / 2;
    fill = SaturatedLong(std::trunc((sum / static_cast<double>(count) - middle) / step));
  }
  Quantise(*radii, radius, radiusMarked, fill);
  // The caller's maps are replaced only now, when both new ones are complete.
  pStress = std::move(stress);
  pRadius = std::move(radii);
  return TRUE;
}

TStressBands ComputeStressBands(const CDiscMatrix& stress) {
  TStressBands out;
  const int w = stress.m_nx, ny = stress.m_ny;
  // For 100 columns the band is 5 to 94 and the middle third 33 to 65; the upper bounds are
  // excluded.
  const int i0 = SaturatedRound(w * 0.05), i1 = SaturatedRound(w * 0.95);
  const int c0 = w / 3, c1 = (2 * w) / 3;
  auto v = [&](int j, int r) { return stress.m_dZStep * stress.At(j, r) + stress.m_dZOffset; };
  double avg = 0, centre = 0;
  out.dMaximum = i0 < w && ny > 0 ? v(i0, 0) : 0.0;
  for (int r = 0; r < ny; ++r)
    for (int j = 0; j < w; ++j) {
      const double x = v(j, r);
      if (j >= i0 && j < i1) {
        avg += x;
        // Values 3, -7, 5 give -7; of two equal magnitudes the first one met stays.
        if (std::fabs(out.dMaximum) < std::fabs(x)) out.dMaximum = x;
      }
      if (j >= c0 && j < c1) centre += x;
    }
  out.dAverage = (i1 - i0) * ny > 0 ? avg / ((i1 - i0) * static_cast<double>(ny)) : 0.0;
  // A single column gives c0 = c1 = 0, so the centre is 0 instead of a division by 0.
  out.dCentre = (c1 - c0) * ny > 0 ? centre / ((c1 - c0) * static_cast<double>(ny)) : 0.0;
  return out;
}

// The two columns may come in either order and are clamped to the map. A row outside the
// difference map leaves both results as the caller set them.
void MeasureStressLinePortion(int a, const CDiscMatrix& difference, const CDiscMatrix& stress, int nRow, int b,
                              double& dDeflectionMm, double& dStress) {
  const int last = difference.m_nx - 1;
  int start = std::clamp(std::min(a, b), 0, last), end = std::clamp(std::max(a, b), 0, last);
  // A stretch needs two points, so it grows by one column, inwards at the rim. A map of one column
  // ends up with start at -1 and is turned away below.
  if (start == end) {
    if (end == last) --start;
    else ++end;
  }
  if (start < 0 || nRow < 0 || nRow >= difference.m_ny) return;
  double sum = 0;
  for (int j = start; j < end; ++j) {
    // the stress map is two columns narrower: its last columns stand for the difference map's last ones
    const int k = std::min(j, stress.m_nx - 1);
    if (nRow < stress.m_ny) sum += stress.m_dZStep * stress.At(k, nRow) + stress.m_dZOffset;
  }
  dStress = sum / (end - start);
  // The heights include both ends, the stress mean does not include the last: columns 10 to 30
  // give 21 heights and 20 stresses.
  const int len = end - start + 1;
  CKXMatrix16 profile(len, 1);
  profile.CopyHeader(&difference, FALSE);
  profile.m_nx = len;
  profile.m_ny = 1;
  std::copy_n(difference.GetSamples() + static_cast<size_t>(nRow) * difference.m_nx + start, len,
              profile.GetSamples());
  profile.RecomputeZRange();
  CMask mask(len, 1);
  const int t = (5 * len) / 100;
  // no end region to level on (fewer than 20 points): the levelling has nothing to fit
  if (t == 0) return;
  // Only the two ends count for the levelling, so the bow between them survives as the deflection.
  for (int i = 0; i < len; ++i) mask.Cell(i, 0) = i < t || i >= len - t ? MASK_MEASURED : MASK_NOT_MEASURED;
  if (!LevelMatrix16InPlace(&profile, &mask)) return;
  LONG lo = 0, hi = 0;
  profile.GetMinMax(lo, hi);
  dDeflectionMm = static_cast<double>(hi - lo) * difference.GetStepMm(AXIS_Z);
}

void MeasureStressZone(const CDiscMatrix& difference, const CDiscMatrix& stress, CSnake& zone, double dLimit,
                       double& dDeflectionMm, double& dStress, int& nCount) {
  dDeflectionMm = dStress = 0;
  nCount = 0;
  std::vector<TDiscRadiusCrossing> records;
  if (!IntersectDiscRadiiWithSnake(&stress, &zone, records)) return;
  const int w = stress.m_nx;
  double deflections = 0, stresses = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const TDiscRadiusCrossing& r = records[i];
    // Written as a negated comparison so that a NaN length is skipped too. With a limit of 0.1, a
    // crossing from 0.40 to 0.45 is left out.
    if (!r.bIntersects || !(std::fabs(r.dP1 - r.dP2) > dLimit)) continue;
    double deflection = 0, s = 0;
    // The record's index is the row. On 100 stress columns, fractions 0.4 and 0.6 become columns
    // 40 and 60.
    MeasureStressLinePortion(SaturatedLong(w * r.dP2), difference, stress, static_cast<int>(i),
                             SaturatedLong(w * r.dP1), deflection, s);
    deflections += deflection;
    stresses += s;
    ++nCount;
  }
  if (nCount > 0) {
    dDeflectionMm = deflections / nCount;
    dStress = stresses / nCount;
  }
}
