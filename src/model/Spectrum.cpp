#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "UnitNormalisation.h"
#include "Utilities.h"

namespace {

bool IsUnitNormalisationOn() { return GetUnitNormalisationSwitch() != 0; }

int NextPowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

LONG TruncClamp(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
  if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

}  // namespace

BOOL MatrixToPaddedComplex(int nTargetRows, int nTargetColumns, const CKXMatrix16* pSource,
                           std::unique_ptr<CKXComplexMatrix>& pResult, const CProxyBarGraph& progress,
                           int /*nPadMode*/) {
  if (pSource == nullptr) return FALSE;
  const int nx = pSource->m_nx;
  const int ny = pSource->m_ny;
  const int nCols = nTargetColumns == -1 ? NextPowerOfTwoAtLeast(nx) : nTargetColumns;
  const int nRows = nTargetRows == -1 ? NextPowerOfTwoAtLeast(ny) : nTargetRows;

  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  pResult.reset();
  pResult = std::make_unique<CKXComplexMatrix>(nCols, nRows);  // zero-filled: the padding
  float* p = pResult->GetData();
  const LONG* s = pSource->GetSamples();
  const int nCopyRows = std::min(ny, nRows);
  const int nCopyCols = std::min(nx, nCols);
  for (int y = 0; y < nCopyRows; ++y) {
    if (y % 5 == 0 && !level.SetProgress(y, nRows)) return FALSE;
    float* row = p + 2 * static_cast<std::size_t>(y) * nCols;
    const LONG* src = s + static_cast<std::size_t>(y) * nx;
    for (int x = 0; x < nCopyCols; ++x) row[2 * x] = static_cast<float>(src[x]);
  }
  return TRUE;
}

namespace {

// The factor from values (sums of dN terms) to samples of the target, and the divisor of its Z step
// (0: the step stays), from the extremes of the values.
double SampleScale(const CKXMatrix16* pTarget, double dMin, double dMax, double dN, double& dStepDivisor) {
  LONG h = RoundToLong(pTarget->GetStepMm(AXIS_Z) * 1000000.0);
  if (h < 50000) h = 50000;
  // An empty region leaves the extremes crossed: no range, so no new step either.
  const double d = dMax > dMin ? h / ((dMax - dMin) / dN) : 0.0;
  const bool bNormalise = IsUnitNormalisationOn();
  dStepDivisor = bNormalise ? d : 0.0;
  // A constant region keeps its value: with no range to spread, the plain division by N applies.
  return bNormalise && d != 0.0 ? d / dN : 1.0 / dN;
}

}  // namespace

BOOL ComplexToMatrix16(CKXMatrix16* pTarget, const CKXComplexMatrix* pSource, int nFirstColumn, int nEndColumn,
                       int nFirstRow, int nEndRow) {
  if (pTarget == nullptr || pSource == nullptr) return FALSE;
  if (nEndRow == nFirstRow) ++nEndRow;
  // The region stays inside the complex matrix.
  nFirstColumn = std::clamp(nFirstColumn, 0, pSource->GetNx());
  nEndColumn = std::clamp(nEndColumn, nFirstColumn, pSource->GetNx());
  nFirstRow = std::clamp(nFirstRow, 0, pSource->GetNy());
  nEndRow = std::clamp(nEndRow, nFirstRow, pSource->GetNy());

  double dMax = -1000000.0, dMin = 1000000.0;
  for (int y = nFirstRow; y < nEndRow; ++y)
    for (int x = nFirstColumn; x < nEndColumn; ++x) {
      const double v = pSource->Re(x, y);
      dMax = std::max(dMax, v);
      dMin = std::min(dMin, v);
    }
  double dStepDivisor = 0.0;
  const double dScale = SampleScale(pTarget, dMin, dMax, static_cast<double>(pSource->GetCount()), dStepDivisor);

  LONG* out = pTarget->GetSamples();
  const std::size_t nOut = pTarget->GetSampleCount();
  std::size_t k = 0;
  for (int y = nFirstRow; y < nEndRow && k < nOut; ++y)
    for (int x = nFirstColumn; x < nEndColumn && k < nOut; ++x) out[k++] = TruncClamp(pSource->Re(x, y) * dScale);

  if (dStepDivisor != 0.0) pTarget->SetStep(AXIS_Z, pTarget->GetStep(AXIS_Z) / dStepDivisor);
  return TRUE;
}

BOOL ValuesToMatrix16(CKXMatrix16* pTarget, const double* pValues) {
  if (pTarget == nullptr || pValues == nullptr) return FALSE;
  const std::size_t n = pTarget->GetSampleCount();
  TValuesRange range;
  for (std::size_t i = 0; i < n; ++i) range.Add(pValues[i]);
  const double dScale = ScaleValuesRangeTo(pTarget, range);
  LONG* out = pTarget->GetSamples();
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncClamp(pValues[i] * dScale);
  return TRUE;
}

double ScaleValuesRangeTo(CKXMatrix16* pTarget, const TValuesRange& range) {
  double dStepDivisor = 0.0;
  const double dScale = SampleScale(pTarget, range.dMin, range.dMax, 1.0, dStepDivisor);
  if (dStepDivisor != 0.0) pTarget->SetStep(AXIS_Z, pTarget->GetStep(AXIS_Z) / dStepDivisor);
  return dScale;
}

LONG ValueToSample(double v, double dScale) { return TruncClamp(v * dScale); }

BOOL CopyComplexRealPartToMatrix16(CKXMatrix16* pTarget, const CKXComplexMatrix* pSource, BOOL bScaleToRange,
                                   const CProxyBarGraph& progress) {
  if (pTarget == nullptr || pSource == nullptr) return FALSE;
  const int nx = pSource->GetNx();
  const int ny = pSource->GetNy();
  if (pTarget->m_nx != nx || pTarget->m_ny != ny) return FALSE;

  double dMax = -1000000.0, dMin = 1000000.0;
  const float* p = pSource->GetData();
  for (std::size_t i = 0; i < pSource->GetCount(); ++i) {
    dMax = std::max(dMax, static_cast<double>(p[2 * i]));
    dMin = std::min(dMin, static_cast<double>(p[2 * i]));
  }
  double dScale;
  if (bScaleToRange) {
    if (dMax == dMin) return FALSE;
    dScale = 20000.0 / (dMax - dMin);
  } else {
    dScale = 1.0 / static_cast<double>(pSource->GetCount());
  }

  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  LONG* out = pTarget->GetSamples();
  for (int y = 0; y < ny; ++y) {
    if (y % 5 == 0 && !level.SetProgress(y, ny)) return FALSE;
    for (int x = 0; x < nx; ++x)
      out[static_cast<std::size_t>(y) * nx + x] = RoundToLong(pSource->Re(x, y) * dScale);
  }

  pTarget->SetStep(AXIS_Z, 1.0 / dScale);
  pTarget->SetUnitRatio(AXIS_Z, 1.0);
  pTarget->SetStepUnit(AXIS_Z, u"%");
  pTarget->SetLengthUnit(AXIS_Z, u"%");
  for (SHORT nAxis : {AXIS_Y, AXIS_X}) {
    pTarget->SetStep(nAxis, 1.0);
    pTarget->SetUnitRatio(nAxis, 1.0);
    pTarget->SetStepUnit(nAxis, u" ");
    pTarget->SetLengthUnit(nAxis, u" ");
  }
  pTarget->RecomputeZRange();
  return TRUE;
}

namespace {

// |z| as the root of the sum of squares: the parts come from single precision, so neither square
// can overflow, and the careful scaling of std::abs (hypot) cost more than the rest of the spectrum.
inline double Amplitude(int nPoints, BOOL bDecibel, double re, double im) {
  const double a = std::sqrt(re * re + im * im) / nPoints;
  if (!bDecibel) return a;
  return 10.0 * std::log10(std::max(a, 1e-5));
}

}  // namespace

double SpectrumAmplitude(int nPoints, BOOL bDecibel, std::complex<double> z) {
  return Amplitude(nPoints, bDecibel, z.real(), z.imag());
}

BOOL BuildAmplitudeSpectrumMatrix16(const CKXComplexMatrix* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                                    const CKXMatrix16* pTransformed, BOOL bDecibel) {
  pResult.reset();
  if (pSource == nullptr) return FALSE;
  const int nx = pSource->GetNx();
  const int ny = pSource->GetNy();
  const int nN = nx * ny;
  pResult = std::make_unique<CKXMatrix16>(nx, ny);

  std::unique_ptr<double[]> amplitudes(new double[static_cast<std::size_t>(nN)]);
  double dMax = -std::numeric_limits<double>::max(), dMin = std::numeric_limits<double>::max();
  for (int i = 0; i < nN; ++i) {
    const float* z = pSource->GetData() + 2 * static_cast<std::size_t>(i);
    const double a = Amplitude(nN, bDecibel, z[0], z[1]);
    amplitudes[i] = a;
    dMax = std::max(dMax, a);
    dMin = std::min(dMin, a);
  }
  // In decibels the divisor is the largest less twice the smallest. With the -50 dB floor or any
  // bin under 0 dB that only spreads the image over fewer counts; when every bin is above 0 dB it
  // would fall to zero or below (a flat or inverted image, or counts past 32 bits), so the plain
  // range is the least divisor taken.
  double dRange = dMax - dMin;
  if (bDecibel) dRange = std::max(dRange - dMin, dRange);

  LONG* out = pResult->GetSamples();
  for (int y = 0; y < ny; ++y) {
    const int yc = ny == 1 ? 0 : (y + ny / 2) % ny;
    for (int x = 0; x < nx; ++x) {
      const int xc = (x + nx / 2) % nx;
      const double a = amplitudes[static_cast<std::size_t>(y) * nx + x];
      // A flat spectrum has no range to spread: every sample is 0.
      out[static_cast<std::size_t>(yc) * nx + xc] = dRange != 0.0 ? TruncClamp((a - dMin) * 10000.0 / dRange) : 0;
    }
  }

  if (bDecibel) {
    pResult->SetStep(AXIS_Z, dRange * 0.0001);
    pResult->SetStepUnit(AXIS_Z, u"dBc");
    pResult->SetLengthUnit(AXIS_Z, u"dBc");
    pResult->SetUnitRatio(AXIS_Z, 1.0);
  } else if (pTransformed != nullptr) {
    pResult->SetStep(AXIS_Z, dRange * pTransformed->GetStep(AXIS_Z) * 0.0001);
    pResult->SetStepUnit(AXIS_Z, pTransformed->GetStepUnit(AXIS_Z));
    pResult->SetLengthUnit(AXIS_Z, pTransformed->GetLengthUnit(AXIS_Z));
    pResult->SetUnitRatio(AXIS_Z, pTransformed->GetUnitRatio(AXIS_Z));
  }
  pResult->RecomputeZRange();
  pResult->CompactZRange();
  pResult->m_bZAbsolute = TRUE;
  pResult->SetAxisOffset(AXIS_Z, -static_cast<double>(pResult->GetZMax()) * pResult->GetStepInLengthUnits(AXIS_Z));
  return TRUE;
}

BOOL ComplexPowerSpectrum(CKXComplexMatrix* pMatrix, const CProxyBarGraph& progress) {
  if (pMatrix == nullptr) return FALSE;
  const int nx = pMatrix->GetNx();
  const int ny = pMatrix->GetNy();
  const double dN = static_cast<double>(pMatrix->GetCount());
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  double s = 1.0;
  for (int y = 0; y < ny; ++y) {
    if (y % 5 == 0 && !level.SetProgress(y, ny)) return FALSE;
    for (int x = 0; x < nx; ++x) {
      float* z = pMatrix->GetPair(x, y);
      const double re = z[0], im = z[1];
      z[0] = static_cast<float>(s * (re * re + im * im) / dN);
      z[1] = 0.0f;
      if (x + 1 < nx) s = -s;  // the first value of the next row keeps the last one's sign
    }
  }
  return TRUE;
}
