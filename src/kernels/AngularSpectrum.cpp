#include "AngularSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

#include "Apodization.h"
#include "ComplexMatrix.h"
#include "Correlation.h"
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
                           PFN_USER_MESSAGE pfnMessage) {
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
    if (!ResampleMatrix16(pSurface, pResampled, 512, 512, static_cast<int>(std::min(dLevels, 2147483647.0)), FALSE,
                          TRUE, TRUE, pfnMessage, level))
      return 0;
    level.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> pWindowed;
    if (!ApplyApodizationWindow(pResampled.get(), pWindowed, level, APODIZATION_HANN)) return 0;
    pResampled.reset();
    level.SetStage(30, 100);
    std::unique_ptr<CKXComplexMatrix> pComplex;
    if (!MatrixToPaddedComplex(-1, -1, pWindowed.get(), pComplex, level)) return 0;
    level.SetStage(80, 100);
    if (!pComplex->Transform2D(1, level)) return 0;
    level.SetStage(100, 100);
    std::unique_ptr<CKXMatrix16> pAmplitude;
    BuildAmplitudeSpectrumMatrix16(pComplex.get(), pAmplitude, pWindowed.get(), FALSE);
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
  CKXComplexMatrix F(px, py);
  std::fill_n(F.GetData(), 2 * F.GetCount(), 0.0f);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) F.Re(i, j) = (pSurface->At(i, j) - mean) * wx[i] * wy[j];
  if (!F.Transform2D(1)) return false;
  // The bins of a class sample the integral of the power along its radial line, r dr included.
  const double R = 0.5 * std::min(1.0 / xs, 1.0 / ys);
  for (int j = 0; j < py; ++j)
    for (int i = 0; i < px; ++i) {
      const int kx = i <= px / 2 ? i : i - px, ky = j <= py / 2 ? j : j - py;
      if (kx == 0 && ky == 0) continue;
      const double fx = kx / (px * xs), fy = ky / (py * ys);
      const double f = std::hypot(fx, fy);
      if (f > R * dUpper || f < R * dLower) continue;
      double a = std::atan2(fy, fx) * 180.0 / std::numbers::pi;
      if (a <= -90.0) a += 180.0;
      if (a > 90.0) a -= 180.0;
      const int c = static_cast<int>(std::lround((90.0 - a) * 4.0)) % ANGULAR_CLASSES;
      aps[c] += F.Re(i, j) * F.Re(i, j) + F.Im(i, j) * F.Im(i, j);
    }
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
