#include "AngularSpectrum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

#include "Apodization.h"
#include "ComplexMatrix.h"
#include "Correlation.h"
#include "FFT.h"
#include "ParallelFor.h"
#include "Resample.h"
#include "Spectrum.h"
#include "Utilities.h"

int AngularClassOf(double fx, double fy) {
  int b;
  if (fx == 0.0)
    b = fy != 0.0 ? 360 : 0;
  else if (fy == 0.0)
    b = fx < 0.0 ? 720 : 0;
  else {
    const double a = std::atan(fy / fx);
    b = fx < 0.0 ? RoundToLong(a * 720.0 / std::numbers::pi) : RoundToLong((a / std::numbers::pi + 1.0) * 720.0);
  }
  return ((1080 - b) % ANGULAR_CLASSES + ANGULAR_CLASSES) % ANGULAR_CLASSES;
}

void SmoothAngularClasses(LONG* pValues, int n) {
  if (n <= 0) return;
  const std::vector<LONG> v(pValues, pValues + n);
  auto at = [&](int k) { return static_cast<std::int64_t>(v[((k % n) + n) % n]); };
  for (int k = 0; k < n; ++k)
    pValues[k] = static_cast<LONG>((at(k - 2) + 2 * at(k - 1) + 5 * at(k) + 2 * at(k + 1) + at(k + 2)) / 11);
}

int ComputeAngularSpectrum(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pImage,
                           std::unique_ptr<CKXMatrix16>& pResult, BOOL bSmooth, double dLower, double dUpper,
                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  pImage.reset();
  pResult.reset();
  if (pSurface == nullptr) return 0;
  const double lx = pSurface->GetXLengthMm(), ly = pSurface->GetYLengthMm();
  if (!(lx > 0.0) || !(ly > 0.0)) return 0;
  CNewProxyBagraphLevel level;
  try {
    level.SetStage(10, 100);
    std::unique_ptr<CKXMatrix16> pResampled;
    const double dLevels = static_cast<double>(pSurface->GetZMax()) - pSurface->GetZMin();
    if (!ResampleMatrix16(pSurface, pResampled, 512, 512, SaturatedLong(std::min(dLevels, 2147483647.0)), FALSE,
                          TRUE, TRUE, pfnMessage, context, level))
      return 0;
    level.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> pWindowed;
    if (!ApplyApodizationWindow(pResampled.get(), pWindowed, level, APODIZATION_HANN, context)) return 0;
    pResampled.reset();
    level.SetStage(30, 100);
    std::unique_ptr<CKXComplexMatrix> pComplex;
    if (!MatrixToPaddedComplex(-1, -1, pWindowed.get(), pComplex, level)) return 0;
    level.SetStage(80, 100);
    if (!pComplex->Transform2D(1, level)) return 0;
    level.SetStage(100, 100);
    std::unique_ptr<CKXMatrix16> pAmplitude;
    BuildAmplitudeSpectrumMatrix16(pComplex.get(), pAmplitude, pWindowed.get(), FALSE, context);
    pComplex.reset();
    if (!pAmplitude) return 0;
    const CKXMatrix16& A = *pAmplitude;
    const int nx = A.m_nx, ny = A.m_ny;
    // Amplitudes counted from the weakest bin: the image's samples are centred by its compaction.
    const double zFloor = A.GetZMin();
    const double E = 0.5 * std::min(nx / lx, ny / ly);
    std::vector<double> sum(ANGULAR_CLASSES, 0.0);
    std::vector<std::int64_t> count(ANGULAR_CLASSES, 0);
    for (int r = 0; r <= ny / 2; ++r)
      for (int c = 0; c < nx; ++c) {
        const double fy = (r - ny / 2) / ly, fx = (c - nx / 2) / lx;
        const double f = std::sqrt(fx * fx + fy * fy);
        if (!(E * dLower <= f && f < E * dUpper)) continue;
        const int k = AngularClassOf(fx, fy);
        ++count[k];
        sum[k] += static_cast<double>(A.At(c, r)) - zFloor;
      }
    auto p = std::make_unique<CKXMatrix16>(ANGULAR_CLASSES, 1);
    LONG* out = p->GetSamples();
    for (int k = 0; k < ANGULAR_CLASSES; ++k) out[k] = count[k] ? RoundToLong(sum[k] * 100.0 / count[k]) : 0;
    if (bSmooth) SmoothAngularClasses(out, ANGULAR_CLASSES);
    p->SetStep(AXIS_X, 0.25);
    p->SetStepUnit(AXIS_X, u"\u00B0");
    p->SetLengthUnit(AXIS_X, u"\u00B0");
    p->SetUnitRatio(AXIS_X, 1.0);
    p->SetStep(AXIS_Z, A.m_dZStep * 0.01);
    p->SetStepUnit(AXIS_Z, A.m_strZStepUnit);
    p->SetLengthUnit(AXIS_Z, A.m_strZLengthUnit);
    p->SetUnitRatio(AXIS_Z, A.m_dZRatio);
    p->RecomputeZRange();
    pResult = std::move(p);
    return 1;
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return 0;
}

namespace {

// The power of the mean-free, Hann-windowed heights summed per quarter-degree class of the
// direction a of the frequency (atan2 of its Y and X components, Y along the rows), over the
// frequencies from lower to upper fractions of the smaller Nyquist frequency: class k holds the
// direction 90 - k / 4 degrees, as the texture directions count them (0 to 180). False for a flat or
// too small surface.
// The class of every bin of the half plane 0 <= kx <= px / 2 of a px x py spectrum (-1 outside the
// band, and for the zero frequency), for one size, step ratio and band: the angle and radius of a
// bin cost an atan2 and a hypot, the same for every surface of that size. The last one is kept.
struct TClassTable {
  int px = 0, py = 0;
  double xs = 0, ys = 0, lower = 0, upper = 0;
  std::vector<std::int16_t> classes;  // row j (the frequency ky of j), column kx
};

std::shared_ptr<const TClassTable> ClassTableOf(int px, int py, double xs, double ys, double dLower, double dUpper) {
  static std::mutex lock;
  static std::shared_ptr<const TClassTable> last;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (last && last->px == px && last->py == py && last->xs == xs && last->ys == ys && last->lower == dLower &&
        last->upper == dUpper)
      return last;
  }
  auto t = std::make_shared<TClassTable>();
  t->px = px, t->py = py, t->xs = xs, t->ys = ys, t->lower = dLower, t->upper = dUpper;
  const int w = px / 2 + 1;
  t->classes.resize(static_cast<size_t>(w) * py);
  const double R = 0.5 * std::min(1.0 / xs, 1.0 / ys);
  auto rows = [&](int j) {
    const int ky = j <= py / 2 ? j : j - py;
    std::int16_t* row = t->classes.data() + static_cast<size_t>(j) * w;
    for (int kx = 0; kx < w; ++kx) {
      row[kx] = -1;
      if (kx == 0 && ky == 0) continue;
      const double fx = kx / (px * xs), fy = ky / (py * ys);
      const double f = std::hypot(fx, fy);
      if (f > R * dUpper || f < R * dLower) continue;
      double a = std::atan2(fy, fx) * 180.0 / std::numbers::pi;
      if (a <= -90.0) a += 180.0;
      if (a > 90.0) a -= 180.0;
      row[kx] = static_cast<std::int16_t>(SaturatedRound((90.0 - a) * 4.0) % ANGULAR_CLASSES);
    }
  };
  qpar::ParallelFor(py, rows);
  std::lock_guard<std::mutex> hold(lock);
  last = t;
  return t;
}

// The power of the mean-free, Hann-windowed heights summed per quarter-degree class of the
// direction a of the frequency (atan2 of its Y and X components, Y along the rows), over the
// frequencies from lower to upper fractions of the smaller Nyquist frequency: class k holds the
// direction 90 - k / 4 degrees, as the texture directions count them (0 to 180). The heights are
// zero-padded to powers of two, transformed in double as real values: the half plane kx >= 0 holds
// every power, the bin (kx, ky) standing for (-kx, -ky) too, of the same power and class. False for
// a flat or too small surface.
bool AngularPowerClasses(const CKXMatrix16* pSurface, double dLower, double dUpper, std::vector<double>& aps) {
  aps.assign(ANGULAR_CLASSES, 0.0);
  if (pSurface == nullptr || pSurface->m_nx < 2 || pSurface->m_ny < 2) return false;
  const double xs = pSurface->GetStepMm(1), ys = pSurface->GetStepMm(2);
  if (!(xs > 0.0) || !(ys > 0.0)) return false;
  const int nx = pSurface->m_nx, ny = pSurface->m_ny;
  const int px = PowerOfTwoAtLeast(nx), py = PowerOfTwoAtLeast(ny);
  double sum = 0.0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) sum += pSurface->At(i, j);
  const double mean = sum / (static_cast<double>(nx) * ny);
  // A Hann window keeps the borders of non-periodic data from adding power along the two axes.
  std::vector<double> wx(nx), wy(ny);
  for (int i = 0; i < nx; ++i) wx[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / nx);
  for (int j = 0; j < ny; ++j) wy[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (j + 0.5) / ny);
  const std::shared_ptr<const TClassTable> table = ClassTableOf(px, py, xs, ys, dLower, dUpper);
  // The rows' half spectra: pairs 0 .. px / 2 of each of the ny rows (the padding rows are zero).
  const int w = px / 2 + 1;
  const size_t rowStride = 2 * static_cast<size_t>(w);
  CSampleStorage<double> half = NewSampleStorage<double>(rowStride * ny);
  double* b = half.get();
  std::atomic<bool> bOutOfMemory{false};
  auto forwardRow = [&](int j) {
    double* row = b + static_cast<size_t>(j) * rowStride;
    std::fill_n(row, rowStride, 0.0);
    const LONG* z = pSurface->GetSamples() + static_cast<size_t>(j) * nx;
    for (int i = 0; i < nx; ++i) row[i] = (z[i] - mean) * wx[i] * wy[j];
    fft::TransformRealSmooth(row, px);
    // Pair 0 held X[0] and X[px / 2], both real.
    row[2 * static_cast<size_t>(w - 1)] = row[1];
    row[2 * static_cast<size_t>(w - 1) + 1] = 0.0;
    row[1] = 0.0;
  };
  qpar::ParallelFor(ny, forwardRow);
  // The columns a few at a time, each zero-padded to py and transformed, their powers summed per
  // class into the stripe's own sums; the stripes' sums are added in order afterwards.
  constexpr int kColumns = 8;
  const int nStripes = (w + kColumns - 1) / kColumns;
  std::vector<double> stripeSums(static_cast<size_t>(nStripes) * ANGULAR_CLASSES, 0.0);
  auto columns = [&](int st) {
    const int x0 = st * kColumns, nc = std::min(kColumns, w - x0);
    thread_local std::vector<double> col;
    try {
      col.assign(2 * static_cast<size_t>(py) * kColumns, 0.0);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
      return;
    }
    for (int j = 0; j < ny; ++j) {
      const double* src = b + static_cast<size_t>(j) * rowStride + 2 * static_cast<size_t>(x0);
      for (int c = 0; c < nc; ++c) {
        double* d = col.data() + 2 * (static_cast<size_t>(py) * c + j);
        d[0] = src[2 * c];
        d[1] = src[2 * c + 1];
      }
    }
    double* out = stripeSums.data() + static_cast<size_t>(st) * ANGULAR_CLASSES;
    for (int c = 0; c < nc; ++c) {
      double* d = col.data() + 2 * static_cast<size_t>(py) * c;
      fft::TransformSmooth(d, py, 1);
      const int kx = x0 + c;
      // Columns 0 and px / 2 are their own mirror; the others stand for their mirror too.
      const bool bTwice = kx != 0 && kx != px / 2;
      for (int j = 0; j < py; ++j) {
        const int k = table->classes[static_cast<size_t>(j) * w + kx];
        if (k < 0) continue;
        const double p = d[2 * j] * d[2 * j] + d[2 * j + 1] * d[2 * j + 1];
        out[k] += p;
        if (bTwice) out[k] += p;
      }
    }
  };
  qpar::ParallelFor(nStripes, columns);
  if (bOutOfMemory) throw std::bad_alloc();
  for (int st = 0; st < nStripes; ++st)
    for (int k = 0; k < ANGULAR_CLASSES; ++k) aps[k] += stripeSums[static_cast<size_t>(st) * ANGULAR_CLASSES + k];
  return *std::max_element(aps.begin(), aps.end()) > 0.0;
}

}  // namespace

int ComputeAngularPowerSpectrum(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pResult, BOOL bSmooth,
                                double dLower, double dUpper) {
  pResult.reset();
  try {
    std::vector<double> aps;
    if (!AngularPowerClasses(pSurface, dLower, dUpper, aps)) return 0;
    // In millionths of the strongest class: the curve is read for its shape and its maxima.
    const double top = *std::max_element(aps.begin(), aps.end());
    auto p = std::make_unique<CKXMatrix16>(ANGULAR_CLASSES, 1);
    LONG* out = p->GetSamples();
    for (int k = 0; k < ANGULAR_CLASSES; ++k) out[k] = RoundToLong(aps[k] / top * 1e6);
    if (bSmooth) SmoothAngularClasses(out, ANGULAR_CLASSES);
    p->SetStep(AXIS_X, 0.25);
    p->SetStepUnit(AXIS_X, u"\u00B0");
    p->SetLengthUnit(AXIS_X, u"\u00B0");
    p->SetUnitRatio(AXIS_X, 1.0);
    p->SetStep(AXIS_Z, 1e-4);
    p->SetStepUnit(AXIS_Z, u"%");
    p->SetLengthUnit(AXIS_Z, u"%");
    p->SetUnitRatio(AXIS_Z, 1.0);
    p->RecomputeZRange();
    pResult = std::move(p);
    return 1;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int FindAngularPowerSpectrumMaximum(const CKXMatrix16* pSurface, double& dDegrees) {
  dDegrees = 0.0;
  try {
    std::vector<double> aps;
    if (!AngularPowerClasses(pSurface, 0.0, 1.0, aps)) return 0;
    const int best = static_cast<int>(std::max_element(aps.begin(), aps.end()) - aps.begin());
    dDegrees = 90.0 - 0.25 * best;
    if (dDegrees <= -90.0) dDegrees += 180.0;
    return 1;
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
