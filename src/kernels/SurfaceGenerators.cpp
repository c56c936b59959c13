/*
 * Fills a matrix the caller has already sized with synthetic heights, or alters the heights it
 * holds. A generator checks its arguments, sets the Z step (the formula keeps the matrix's own)
 * and computes heights counted in that step. Waves, slopes, the sphere and the holes go through
 * Fill or FillRows, which round the heights, turn those that cannot be computed into non-measured
 * points and then compact the Z range. Random heights are drawn on one thread in point order, so a
 * given seed repeats the same surface. The functions return 1 when done and 0 when they refuse
 * their arguments.
 */
#include "SurfaceGenerators.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "Formula.h"
#include "ParallelRows.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Marks a height that cannot be computed while the rows are filled; no clamped height takes it.
constexpr LONG kUnusable = std::numeric_limits<LONG>::min();

LONG ToSample(double z) {
  // Infinity is marked like NaN instead of being clamped, so it ends as a non-measured point and
  // not as a spike at the limit.
  if (!std::isfinite(z)) return kUnusable;
  return RoundToLong(std::clamp(z, -2147483647.0, 2147483647.0));
}

// Unusable samples become non-measured points of value 0.
void MarkUnusable(CKXMatrix16& m) {
  LONG* p = m.GetSamples();
  const size_t n = m.GetSampleCount();
  // Without a marker in the samples no mask is created.
  if (std::find(p, p + n, kUnusable) == p + n) return;
  CMask* pMask = m.GetMask();
  if (pMask == nullptr) {
    if (!m.NewMask()) throw std::bad_alloc();
    pMask = m.GetMask();
    // A new mask starts with every point measured; an existing one keeps its cells except where a
    // marker is found.
    pMask->Fill(MASK_MEASURED);
  }
  for (int y = 0; y < m.m_ny; ++y)
    for (int x = 0; x < m.m_nx; ++x)
      if (m.At(x, y) == kUnusable) {
        m.At(x, y) = 0;
        pMask->Cell(x, y) = MASK_NOT_MEASURED;
      }
}

// Every point from f(column, row), rows shared among threads; then compacted.
template <class F>
void Fill(CKXMatrix16& m, F f, const CComputationContext& context) {
  const int nx = m.m_nx;
  // f runs on several threads at once, so it may read shared values but must not change any. Each
  // call writes only its own row.
  RunRowsInParallel(0, m.m_ny, 40LL * nx, [&](int y) {
    LONG* row = m.GetSamples() + static_cast<size_t>(y) * nx;
    for (int x = 0; x < nx; ++x) row[x] = ToSample(f(x, y));
  });
  // Must come before compaction, or the marker, the lowest LONG, would enter the Z range as a real
  // height.
  MarkUnusable(m);
  m.CompactZRange(context);
}

// Row 0 from f(column), copied to every row.
template <class F>
void FillRows(CKXMatrix16& m, F f, const CComputationContext& context) {
  const int nx = m.m_nx;
  LONG* p = m.GetSamples();
  for (int x = 0; x < nx; ++x) p[x] = ToSample(f(x));
  // The height depends on the column alone, so f is evaluated nx times and not nx * ny times. Rows
  // lie one after another, nx samples apart.
  for (int y = 1; y < m.m_ny; ++y) std::memcpy(p + static_cast<size_t>(y) * nx, p, sizeof(LONG) * nx);
  MarkUnusable(m);
  m.CompactZRange(context);
}

bool Positive(double d) { return d > 0 && std::isfinite(d); }

double StepX(const CKXMatrix16& m) { return m.GetStepInLengthUnits(AXIS_X); }
double StepY(const CKXMatrix16& m) { return m.GetStepInLengthUnits(AXIS_Y); }
// Points are counted, but steps are measured: 101 points at 0.01 mm span 1 mm, and a single point
// has length 0.
double LengthXMm(const CKXMatrix16& m) { return m.GetStepMm(AXIS_X) * (m.m_nx - 1); }
double LengthYMm(const CKXMatrix16& m) { return m.GetStepMm(AXIS_Y) * (m.m_ny - 1); }

// Peak-to-valley height in Z steps of ZSpacing nm.
LONG WaveSteps(double dRange, double dZSpacing) { return RoundToLong(dRange * 1000.0 / dZSpacing); }

std::mt19937 SeededGenerator(const TRandomSeed& seed) {
  // A given seed repeats the sequence; otherwise the clock count starts it.
  if (seed) return std::mt19937(*seed);
  return std::mt19937(static_cast<unsigned int>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// The hole rectangle, in columns x0 .. x1-1 and rows y0 .. y1-1; false for sizes outside (0, 100).
struct THole {
  LONG fx, fy;
  int x0, x1, y0, y1;
};
bool MakeHole(const CKXMatrix16& m, double dSizeX, double dSizeY, THole& h) {
  // Tests for the accepted range and negates, so NaN is refused too.
  if (!(dSizeX > 0 && dSizeX < 100 && dSizeY > 0 && dSizeY < 100)) return false;
  h.fx = RoundToLong(dSizeX * m.m_nx * 0.01);
  h.fy = RoundToLong(dSizeY * m.m_ny * 0.01);
  // nx - fx and nx + fx are both even or both odd, so the two halves lose the same fraction and
  // the hole is exactly fx columns wide. 101 columns at 40 percent give fx = 40, x0 = 30 and x1 =
  // 70. A size that rounds to 0 points gives x0 = x1, an empty hole.
  h.x0 = (m.m_nx - h.fx) / 2;
  h.x1 = (m.m_nx + h.fx) / 2;
  h.y0 = (m.m_ny - h.fy) / 2;
  h.y1 = (m.m_ny + h.fy) / 2;
  return true;
}

// The surface around the hole stays at height 0 and inside is called only for points within the
// rectangle. A refusal comes before the matrix is touched.
template <class F>
int FillHole(CKXMatrix16* pMatrix, double dSizeX, double dSizeY, double dRange, F inside, const CComputationContext& context) {
  THole h;
  if (pMatrix == nullptr || !MakeHole(*pMatrix, dSizeX, dSizeY, h)) return 0;
  pMatrix->m_dZStep = dRange * GENERATOR_K1;
  Fill(*pMatrix, [&](int x, int y) -> double {
    if (x < h.x0 || x >= h.x1 || y < h.y0 || y >= h.y1) return 0.0;
    return inside(x, y, h);
  }, context);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- random deviates

CGaussianDeviates::CGaussianDeviates(const TRandomSeed& seed) : m_random(SeededGenerator(seed)) {}

// Polar method: an accepted pair of draws yields two independent deviates. One is returned and the
// other kept, so the next call takes no draw.
double CGaussianDeviates::GaussianRandomValue() {
  if (m_bPending) {
    m_bPending = false;
    return m_dPending;
  }
  double u, w, s;
  do {
    // Maps a draw of 0 .. 32767 onto -1 .. 1. Pairs outside the unit circle are rejected because
    // the transform below needs points spread evenly over the disc.
    u = 2.0 * Draw() / 32767.0 - 1.0;
    w = 2.0 * Draw() / 32767.0 - 1.0;
    s = u * u + w * w;
  } while (s > 1.0 || s == 0.0);  // s = 0 has no logarithm: draw again
  // With u = 0.6 and w = 0, s is 0.36 and f about 2.38: 0 is returned now and 1.43 by the next
  // call.
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  m_dPending = u * f;
  m_bPending = true;
  return w * f;
}

// ---------------------------------------------------------------- waves

int GenerateCircularSine(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(dZSpacing)) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = dZSpacing;
  // Half the peak-to-valley count, fraction kept: 2001 steps give 1000.5. The crest lies at column
  // nx / 2, row ny / 2.
  const double a = WaveSteps(dRange, dZSpacing) * 0.5;
  const double sx = StepX(m), sy = StepY(m);
  const int hx = m.m_nx / 2, hy = m.m_ny / 2;
  Fill(m, [&](int j, int i) {
    const double u = (j - hx) * sx, v = (i - hy) * sy;
    return a * std::cos(2 * kPi * std::sqrt(v * v + u * u) / dPeriod);
  }, context);
  return 1;
}

// The wave has a crest in column 0. A range of 2001 steps gives an amplitude of 1000, not the
// 1000.5 of GenerateCircularSine.
int GenerateSineX(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(dZSpacing)) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = dZSpacing;
  const double a = WaveSteps(dRange, dZSpacing) / 2;  // an integer half
  const double sx = StepX(m);
  FillRows(m, [&](int j) { return a * std::cos(2 * kPi * j * sx / dPeriod); }, context);
  return 1;
}

int GenerateOrientedSine(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, double dThetaDegrees, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(dZSpacing)) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = dZSpacing;
  const double a = WaveSteps(dRange, dZSpacing) / 2;
  // At 0 degrees the angle is 90, cx vanishes and the height varies along Y only. At 90 degrees cy
  // vanishes and the result matches GenerateSineX.
  const double angle = (dThetaDegrees + 90.0) * kPi / 180.0;
  const double cx = StepX(m) * std::cos(angle), cy = StepY(m) * std::sin(angle);
  Fill(m, [&](int j, int i) { return a * std::cos(2 * kPi * (cx * j - cy * i) / dPeriod); }, context);
  return 1;
}

int GenerateSineXPlusSineY(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dPeriod2, double dRange2, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(dPeriod2) || dRange + dRange2 == 0) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = (dRange + dRange2) * GENERATOR_K2;
  const double sx = StepX(m), sy = StepY(m);
  const int hx = m.m_nx / 2, hy = m.m_ny / 2;
  // Scales the two amplitudes so that together they reach 16000 steps for ranges of the same sign.
  // Ranges 3 and 1 give k = 8000 and waves of 12000 and 4000 steps. A zero sum was refused above
  // because it divides here.
  const double k = 32000.0 / (dRange + dRange2);
  Fill(m, [&](int j, int i) {
    return (dRange / 2 * std::sin(2 * kPi * (j - hx) * sx / dPeriod) +
            dRange2 / 2 * std::sin(2 * kPi * (i - hy) * sy / dPeriod2)) * k;
  }, context);
  return 1;
}

int GenerateRectangleX(CKXMatrix16* pMatrix, double dPeriod, double dCyclicRatio, double dRange, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(StepX(*pMatrix))) return 0;
  CKXMatrix16& m = *pMatrix;
  const double sx = StepX(m);
  // Period and high part in whole columns, limited first so that rounding stays within a LONG.
  // With p = 10 and h = 5, columns 0 to 5 of each period are at 16384 and columns 6 to 9 at
  // -16384.
  const LONG p = RoundToLong(std::min(dPeriod / sx, 2147483647.0));
  const LONG h = RoundToLong(std::min(dPeriod * dCyclicRatio / sx, 2147483647.0));
  if (p < 1) return 0;  // a period shorter than half a step has no points
  m.m_dZStep = dRange * GENERATOR_K1;
  FillRows(m, [&](int j) { return (j % p) > h ? -16384.0 : 16384.0; }, context);
  return 1;
}

int GenerateTriangleX(CKXMatrix16* pMatrix, double dPeriod, double dRange, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dPeriod) || !Positive(StepX(*pMatrix))) return 0;
  CKXMatrix16& m = *pMatrix;
  // The limit leaves room for the + 1, which also keeps e at 1 or more for the modulo below. A
  // period of 9 steps gives e = 10, f = 5 and g = 6553.4: the height falls from 16384 at r = 0 to
  // -16383 at r = 5, then climbs from -9830.6 at r = 6 to 9829.6 at r = 9.
  const LONG e = RoundToLong(std::min(dPeriod / StepX(m), 2147483646.0)) + 1;
  const LONG f = e / 2;
  const double g = 32767.0 / (e * 0.5);
  m.m_dZStep = dRange * GENERATOR_K1;
  FillRows(m, [&](int j) {
    const LONG r = j % e;
    return r > f ? g * (r - f) - 16384 : 16384 - g * r;
  }, context);
  return 1;
}

int GenerateSlopeX(CKXMatrix16* pMatrix, double dRange, BOOL bGeometricError, double dPickupLength,
                   double dPickupHeight, const CComputationContext& context) {
  if (pMatrix == nullptr) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = dRange * GENERATOR_K1;
  const int hx = m.m_nx / 2;
  if (!bGeometricError) {
    // Column nx / 2 gets height 0. With nx = 100 the heights run from -16383.5 to 16055.8.
    const double k = 32767.0 / m.m_nx;
    FillRows(m, [&](int j) { return k * (j - hx); }, context);
    return 1;
  }
  const double xLength = LengthXMm(m);
  const double sz = m.GetStepMm(AXIS_Z);
  if (!Positive(xLength) || !Positive(sz)) return 0;
  const double L = dPickupLength, H = dPickupHeight;
  // Rise over length as a plain ratio; the 0.001 takes the range from micrometres to millimetres.
  const double T = dRange * 0.001 / xLength;
  const double stepMm = m.GetStepMm(AXIS_X);
  FillRows(m, [&](int j) {
    const double G = (j - hx) * stepMm;
    // R is the smaller root of a quadratic which, with z = T * (G + R), reads (R - L)^2 + (z -
    // H)^2 = L^2 + H^2: the point (R, z) stays on a circle about (L, H) through the origin. R is
    // thus the sideways shift caused by the arc, 0 at the centre column when L + T * H is
    // positive. A negative discriminant gives NaN, which becomes a non-measured point.
    const double Q = -2 * L - 2 * T * H + 2 * T * T * G;
    const double R = (-Q - std::sqrt(Q * Q - 4 * (1 + T * T) * G * (T * T * G - 2 * T * H))) / (2 * (1 + T * T));
    return T * (G + R) / sz;
  }, context);
  return 1;
}

int GenerateSphere(CKXMatrix16* pMatrix, double dRadius, const CComputationContext& context) {
  if (pMatrix == nullptr || !Positive(dRadius)) return 0;
  CKXMatrix16& m = *pMatrix;
  const bool bProfile = m.m_ny < 2;
  const double lx = LengthXMm(m), ly = bProfile ? 0.0 : LengthYMm(m);
  if (lx > 2 * dRadius || (!bProfile && ly > 2 * dRadius)) return 0;
  const double e = bProfile ? lx : std::max(lx, ly);
  // Height of the cap whose chord is the longer side: radius 5 and side 6 give 5 * (1 - 0.8) = 1
  // mm.
  const double c = dRadius * (1 - std::cos(std::asin(e / (2 * dRadius))));
  // The cap is 0 for a matrix without extent, or when the radius is so large that the cosine
  // rounds to 1. The Z step would then be 0 and the heights are divided by it.
  if (!Positive(c)) return 0;
  m.SetStepUnit(AXIS_Z, u"\u00B5m");
  m.SetLengthUnit(AXIS_Z, u"mm");
  m.m_dZRatio = UnitToMillimetreFactor(u"mm") / UnitToMillimetreFactor(u"\u00B5m");
  m.m_dZStep = c * GENERATOR_K1;
  // Read after the Z unit and step are set, since the heights are counted in the new step.
  const double zMm = m.GetStepMm(AXIS_Z);
  const double sxMm = m.GetStepMm(AXIS_X), syMm = m.GetStepMm(AXIS_Y);
  const double r2 = dRadius * dRadius;
  Fill(m, [&](int j, int i) {
    const double dx = j * sxMm - lx / 2;
    const double dy = bProfile ? 0.0 : i * syMm - ly / 2;
    const double q = r2 - dx * dx - dy * dy;
    // Corners beyond the sphere have no height on it.
    if (q < 0) return std::numeric_limits<double>::quiet_NaN();
    // Gives c at the centre and 0 at the middle of the edges that end the longer side. Corners go
    // lower: radius 5 and sides of 6 give sqrt(7) + 1 - 5, about -1.35 mm.
    return (std::sqrt(q) + c - dRadius) / zMm;
  }, context);
  return 1;
}

// ---------------------------------------------------------------- holes

int GenerateRectangularVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context) {
  return FillHole(pMatrix, dHoleSizeX, dHoleSizeY, dRange, [](int, int, const THole&) { return -32768.0; }, context);
}

int GenerateCylindricalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context) {
  // Evaluated before FillHole can refuse a null matrix, hence the test here.
  const double ny = pMatrix ? pMatrix->m_ny : 0;
  return FillHole(pMatrix, dHoleSizeX, dHoleSizeY, dRange, [ny](int, int i, const THole& h) {
    // Only the row counts, so the trough runs along X. fy / 2 is an integer division, and the + 1
    // keeps the divisor above 0 and the edge rows inside the arc. With ny = 100 and fy = 40, row
    // 50 is 32767 deep and row 30, where t = -20 / 21, about 9990.
    const double t = (i - ny * 0.5) / (h.fy / 2 + 1);
    const double q = 1 - t * t;
    return q < 0 ? 0.0 : -std::trunc(std::sqrt(q) * 32767);
  }, context);
}

int GenerateEllipticalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context) {
  const double nx = pMatrix ? pMatrix->m_nx : 0, ny = pMatrix ? pMatrix->m_ny : 0;
  return FillHole(pMatrix, dHoleSizeX, dHoleSizeY, dRange, [nx, ny](int j, int i, const THole& h) {
    const double s = (j - nx * 0.5) / (h.fx / 2 + 1);
    const double t = (i - ny * 0.5) / (h.fy / 2 + 1);
    // Negative in the corners of the rectangle, which lie outside the ellipse and stay at height
    // 0.
    const double q = 1 - s * s - t * t;
    return q < 0 ? 0.0 : std::trunc(std::sqrt(q) * -32767);
  }, context);
}

int GeneratePyramidalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context) {
  const double nx = pMatrix ? pMatrix->m_nx : 0, ny = pMatrix ? pMatrix->m_ny : 0;
  return FillHole(pMatrix, dHoleSizeX, dHoleSizeY, dRange, [nx, ny](int j, int i, const THole& h) {
    const double fx = static_cast<double>(h.fx), fy = static_cast<double>(h.fy);
    // An fx or fy of 0 makes the hole empty, so this is not reached and nothing is divided by
    // zero.
    const double s = (j - nx * 0.5) / fx, t = (i - ny * 0.5) / fy;
    // s and t reach 0.5 in size at the edge, where kx turns them into fx / (fx + 1). With fx = 40
    // the first column of the hole has d = -40 / 41 and is still about 799 steps deep.
    const double kx = 2 * fx / (fx + 1), ky = 2 * fy / (fy + 1);
    double d;
    if (s == 0) {
      d = t > 0 ? -ky * t : ky * t;
    } else {
      const double w = std::atan2(t, s) * 180.0 / kPi;
      // The direction from the centre picks one of four faces, and d is minus the scaled distance
      // along that face's axis. The signs keep d at 0 or below on each of them.
      if (w > -45 && w <= 45) d = -kx * s;
      else if (w > 45 && w <= 135) d = -ky * t;
      else if (w > -135 && w <= -45) d = ky * t;
      else d = kx * s;
    }
    // 32767 steps deep at the centre, as deep as the other volumes.
    return -(1 + d) * 32767.0;
  }, context);
}

// ---------------------------------------------------------------- random and test heights

int GenerateGaussianRandom(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context, const TRandomSeed& seed) {
  if (pMatrix == nullptr) return 0;
  pMatrix->m_dZStep = dRange * GENERATOR_K2;
  CGaussianDeviates deviates(seed);
  LONG* p = pMatrix->GetSamples();
  // One standard deviation is 10000 steps. The deviates are finite because s = 0 is drawn again,
  // so no marker is needed.
  for (size_t k = 0; k < pMatrix->GetSampleCount(); ++k) p[k] = RoundToLong(deviates.GaussianRandomValue() * 10000);
  pMatrix->CompactZRange(context);
  return 1;
}

int GenerateLinearRandom(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context, const TRandomSeed& seed) {
  if (pMatrix == nullptr) return 0;
  pMatrix->m_dZStep = dRange * GENERATOR_K2;
  CGaussianDeviates deviates(seed);
  LONG* p = pMatrix->GetSamples();
  // Uniform draws, not Gaussian ones: heights run from 0 to 32000 steps and never go below 0.
  for (size_t k = 0; k < pMatrix->GetSampleCount(); ++k) p[k] = RoundToLong(deviates.Draw() / 32767.0 * 32000);
  pMatrix->CompactZRange(context);
  return 1;
}

int GenerateBcrTestPattern(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context) {
  if (pMatrix == nullptr) return 0;
  CKXMatrix16& m = *pMatrix;
  m.m_dZStep = dRange * GENERATOR_K2;
  const double sx = StepX(m), sy = StepY(m);
  // Two cosines of a varying phase, the first repeating every 6 length units and the second every
  // 24, so the pattern repeats every 24. The sum stays within 32000 steps either side of 0, and at
  // the origin both phases are 12.5 pi, giving height 0.
  Fill(m, [&](int j, int i) {
    const double x = j * sx, y = i * sy;
    return 16000 * (std::cos(12.5 * kPi * (std::cos(y * kPi / 3) + std::sin(x * kPi / 3))) +
                    std::cos(12.5 * kPi * (std::sin(x * kPi / 12) + std::cos(y * kPi / 12))));
  }, context);
  return 1;
}

int GenerateSurfaceFromFormula(CKXMatrix16* pMatrix, const CString& strEquation, const CComputationContext& context, const TRandomSeed& seed,
                               CString* pError) {
  if (pMatrix == nullptr) return 0;
  CFormula formula;
  if (formula.Parse(strEquation) != FORMULA_OK) {
    if (pError != nullptr) *pError = formula.GetErrorText();
    return 0;
  }
  if (seed) formula.SetRandomSeed(*seed);
  CKXMatrix16& m = *pMatrix;
  const double zMm = m.GetStepMm(AXIS_Z);
  if (!Positive(zMm)) return 0;
  const double lx = LengthXMm(m), ly = LengthYMm(m);
  const int nx = m.m_nx, ny = m.m_ny;
  // x starts at -lx / 2 and stops one nx-th short of lx / 2: nx = 4 and lx = 3 give -1.5, -0.75, 0
  // and 0.75. The formula's result is taken in millimetres, as it is divided by zMm.
  auto xAt = [&](int j) { return (static_cast<double>(j) / nx - 0.5) * lx; };
  auto yAt = [&](int i) { return (static_cast<double>(i) / ny - 0.5) * ly; };
  LONG* p = m.GetSamples();
  if (formula.UsesRandom()) {
    // One thread: "random" draws from the formula's one generator in point order.
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < nx; ++j) *p++ = ToSample(formula.Evaluate(xAt(j), yAt(i)) / zMm);
  } else {
    const CFeuille& root = *formula.m_pRoot;
    RunRowsInParallel(0, ny, 200LL * nx, [&](int i) {
      std::mt19937 unused;  // no node draws from it
      LONG* row = p + static_cast<size_t>(i) * nx;
      for (int j = 0; j < nx; ++j) row[j] = ToSample(root.Evaluate(xAt(j), yAt(i), unused) / zMm);
    });
  }
  MarkUnusable(m);
  m.CompactZRange(context);
  return 1;
}

// ---------------------------------------------------------------- modifiers

int AddSlopeX(CKXMatrix16* pMatrix, double dSlope, const CComputationContext& context) {
  if (pMatrix == nullptr) return 0;
  CKXMatrix16& m = *pMatrix;
  const double factor = UnitToMillimetreFactor(m.GetStepUnit(AXIS_Z));
  const double oldStepMm = m.GetStepMm(AXIS_Z);
  const double xLength = LengthXMm(m);
  const double zr = factor * (static_cast<double>(m.GetZMax()) - m.GetZMin()) * m.m_dZStep;
  // The slope counts in thousandths, micrometres per millimetre: 100 over 10 mm adds 1 mm.
  const double total = zr + xLength * dSlope * 0.001;
  // The step is kept while the total fits in 32767 steps. Otherwise it grows by total / zr, so the
  // new range takes as many steps as the old one did. A range of 1 mm at 0.00005 mm that becomes 2
  // mm would need 40000 steps; doubling the step brings it back to 20000.
  double newStep = m.m_dZStep;
  if (oldStepMm > 0 && total / oldStepMm > 32767) {
    // A flat matrix has no range to widen: the slope alone sets the step.
    newStep = zr > 0 ? m.m_dZStep * total / zr : total / (32767 * factor);
  }
  const double newStepMm = factor * newStep;
  if (!Positive(newStepMm)) return 0;
  const double sxMm = m.GetStepMm(AXIS_X);
  const int nx = m.m_nx;
  LONG* p = m.GetSamples();
  for (int i = 0; i < m.m_ny; ++i)
    for (int j = 0; j < nx; ++j, ++p) {
      // Rebuilds the height in millimetres with the old step before dividing by the new one. The
      // slope adds nothing in column 0, and the mask is not consulted.
      const LONG s = ToSample((oldStepMm * *p + j * sxMm * dSlope * 0.001) / newStepMm);
      *p = s == kUnusable ? 0 : s;
    }
  m.m_dZStep = newStep;
  m.CompactZRange(context);
  return 1;
}

int AddOutliers(CKXMatrix16* pMatrix, int nOutliers, const CComputationContext& context, const TRandomSeed& seed) {
  if (pMatrix == nullptr) return 0;
  CKXMatrix16& m = *pMatrix;
  CGaussianDeviates draws(seed);
  // Taken once before the loop, so outliers already placed do not raise later ones. Heights from
  // -300 to 500 give outliers of -600 and 1000.
  const LONG low = SaturatedLong(std::clamp(2.0 * m.GetZMin(), -2147483647.0, 2147483647.0));
  const LONG high = SaturatedLong(std::clamp(2.0 * m.GetZMax(), -2147483647.0, 2147483647.0));
  for (int k = 0; k < nOutliers; ++k) {
    // Three draws per outlier in a fixed order, so a seed repeats both places and signs. The same
    // point can be hit twice, leaving fewer outliers than asked for.
    const int r1 = draws.Draw(), r2 = draws.Draw(), r3 = draws.Draw();
    // nx - 1 maps the largest draw, 32767, to the last column and keeps the index in range.
    const int x = RoundToLong((m.m_nx - 1) * (r1 / 32767.0));
    const int y = RoundToLong((m.m_ny - 1) * (r2 / 32767.0));
    m.At(x, y) = r3 < 16384 ? low : high;
  }
  m.CompactZRange(context);
  return 1;
}
