#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ParallelFor.h"
#include "UnitNormalisation.h"
#include "Utilities.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define Q_SPECTRUM_X86 1
#include "VectorState.h"
#endif

namespace {

int NextPowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

LONG TruncClamp(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<LONG>::max();
  if (v <= -2147483648.0) return std::numeric_limits<LONG>::min();
  return SaturatedLong(v);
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

constexpr double kLargestSpreadSample = 1073741824.0;  // 2^30

// The factor from values (sums of dN terms) to samples of the target, and the divisor of its Z step
// (0: the step stays), from the extremes of the values. bSpread: the samples are spread (the unit
// policy's normalisation, or a conversion that spreads whatever the policy says).
double SampleScale(const CKXMatrix16* pTarget, double dMin, double dMax, double dN, double& dStepDivisor,
                   bool bSpread) {
  LONG h = RoundToLong(pTarget->GetStepMm(AXIS_Z) * 1000000.0);
  if (h < 50000) h = 50000;
  // An empty region leaves the extremes crossed: no range, so no new step either.
  double d = dMax > dMin ? h / ((dMax - dMin) / dN) : 0.0;
  // Values far from their zero (a waviness keeps its level) are spread no further than 32 bits
  // hold, with room to spare for what is computed from the samples.
  const double dLargest = std::max(std::fabs(dMin), std::fabs(dMax)) / dN;
  if (d != 0.0 && dLargest * d > kLargestSpreadSample) d = kLargestSpreadSample / dLargest;
  const bool bNormalise = bSpread;
  dStepDivisor = bNormalise ? d : 0.0;
  // A constant region keeps its value: with no range to spread, the plain division by N applies.
  return bNormalise && d != 0.0 ? d / dN : 1.0 / dN;
}

}  // namespace

BOOL ComplexToMatrix16(CKXMatrix16* pTarget, const CKXComplexMatrix* pSource, int nFirstColumn, int nEndColumn,
                       int nFirstRow, int nEndRow, const CComputationContext& context) {
  if (pTarget == nullptr || pSource == nullptr) return FALSE;
  if (nEndRow == nFirstRow) ++nEndRow;
  // The region stays inside the complex matrix.
  nFirstColumn = std::clamp(nFirstColumn, 0, pSource->GetNx());
  nEndColumn = std::clamp(nEndColumn, nFirstColumn, pSource->GetNx());
  nFirstRow = std::clamp(nFirstRow, 0, pSource->GetNy());
  nEndRow = std::clamp(nEndRow, nFirstRow, pSource->GetNy());

  // The extremes start from the first value: values all beyond 1e6 counts (a lifted surface) have a
  // range of their own.
  double dMax = -std::numeric_limits<double>::infinity(), dMin = std::numeric_limits<double>::infinity();
  for (int y = nFirstRow; y < nEndRow; ++y)
    for (int x = nFirstColumn; x < nEndColumn; ++x) {
      const double v = pSource->Re(x, y);
      dMax = std::max(dMax, v);
      dMin = std::min(dMin, v);
    }
  double dStepDivisor = 0.0;
  const double dScale = SampleScale(pTarget, dMin, dMax, static_cast<double>(pSource->GetCount()), dStepDivisor,
                                    context.units.bNormalise != FALSE);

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
  // A finer Z step changes no unit: kept at the input's step, values truncated to it would be off
  // by up to a step, a bias that the input's Z step alone decides.
  double dStepDivisor = 0.0;
  const double dScale = SampleScale(pTarget, range.dMin, range.dMax, 1.0, dStepDivisor, true);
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

  double dMax = -std::numeric_limits<double>::infinity(), dMin = std::numeric_limits<double>::infinity();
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

namespace {

// Linear amplitudes: the extremes in one pass, then each amplitude computed again (the same bits)
// into its centred place, so that no array of amplitudes is written and read back. dN is nx * ny.
inline LONG AmplitudeCount(double a, double dMin, double dRange) {
  // A flat spectrum has no range to spread: every sample is 0.
  return dRange != 0.0 ? TruncClamp((a - dMin) * 10000.0 / dRange) : 0;
}

// The extremes of re^2 + im^2: the root and the division by a positive N are rounded monotonically,
// so the extreme amplitudes are exactly those of the extreme sums.
void SquareExtremesPlain(const float* z, std::size_t n, double& dMin, double& dMax) {
  for (std::size_t i = 0; i < n; ++i) {
    const double re = z[2 * i], im = z[2 * i + 1];
    const double a = re * re + im * im;
    dMax = std::max(dMax, a);
    dMin = std::min(dMin, a);
  }
}

// Source columns [x0, x1) of one row to the target row from column xTo on.
void LinearCountsPlain(const float* z, LONG* out, int x0, int x1, int xTo, double dN, double dMin, double dRange) {
  for (int x = x0; x < x1; ++x) {
    const double re = z[2 * x], im = z[2 * x + 1];
    out[xTo + x - x0] = AmplitudeCount(std::sqrt(re * re + im * im) / dN, dMin, dRange);
  }
}

#ifdef Q_SPECTRUM_X86
#define Q_SPECTRUM_AVX2 __attribute__((target("avx2")))

// re^2 + im^2 of four pairs, pairs 0, 2, 1, 3 (the horizontal sum adds re^2 and im^2 of one pair).
Q_SPECTRUM_AVX2 inline __m256d SquareSums4(const float* z) {
  const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(z)), b = _mm256_cvtps_pd(_mm_loadu_ps(z + 4));
  return _mm256_hadd_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b));
}

// Four amplitudes of four pairs, in order: the same products, sum, root and quotient as the plain
// loop, each rounded once. With bReciprocal, vN holds 1 / N of an N that is a power of two: the
// product is then exactly the quotient.
Q_SPECTRUM_AVX2 inline __m256d Amplitudes4(const float* z, __m256d vN, bool bReciprocal) {
  const __m256d r = _mm256_sqrt_pd(_mm256_permute4x64_pd(SquareSums4(z), 0xD8));
  return bReciprocal ? _mm256_mul_pd(r, vN) : _mm256_div_pd(r, vN);
}

Q_SPECTRUM_AVX2 void SquareExtremesAvx2(const float* z, std::size_t n, double& dMin, double& dMax) {
  const vecstate::CCleanUpperOnExit clean;
  // max(a, m) and min(a, m) keep m where a is not a number, as the plain std::max(m, a) does.
  __m256d vMax = _mm256_set1_pd(dMax), vMin = _mm256_set1_pd(dMin);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d a = SquareSums4(z + 2 * i);
    vMax = _mm256_max_pd(a, vMax);
    vMin = _mm256_min_pd(a, vMin);
  }
  alignas(32) double lo[4], hi[4];
  _mm256_store_pd(lo, vMin);
  _mm256_store_pd(hi, vMax);
  for (int k = 0; k < 4; ++k) {
    dMin = std::min(dMin, lo[k]);
    dMax = std::max(dMax, hi[k]);
  }
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  SquareExtremesPlain(z + 2 * i, n - i, dMin, dMax);
}

Q_SPECTRUM_AVX2 void LinearCountsAvx2(const float* z, LONG* out, int x0, int x1, int xTo, double dN, double dMin,
                                      double dRange) {
  const vecstate::CCleanUpperOnExit clean;
  const bool bReciprocal = dN >= 1.0 && dN <= 1073741824.0 && (SaturatedLongLong(dN) & (SaturatedLongLong(dN) - 1)) == 0;
  const __m256d vN = _mm256_set1_pd(bReciprocal ? 1.0 / dN : dN), vMin = _mm256_set1_pd(dMin);
  const __m256d vRange = _mm256_set1_pd(dRange);
  const __m256d vScale = _mm256_set1_pd(10000.0);
  const __m256d vLo = _mm256_set1_pd(-2147483648.0), vHi = _mm256_set1_pd(2147483647.0);
  int x = x0;
  if (dRange != 0.0) {
    for (; x + 4 <= x1; x += 4) {
      const __m256d a = Amplitudes4(z + 2 * x, vN, bReciprocal);
      const __m256d v = _mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(a, vMin), vScale), vRange);
      // Counts inside 32 bits truncate here; the others (and not-a-numbers) take the plain rule.
      const __m256d in = _mm256_and_pd(_mm256_cmp_pd(v, vLo, _CMP_GT_OQ), _mm256_cmp_pd(v, vHi, _CMP_LT_OQ));
      if (_mm256_movemask_pd(in) != 0xF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + xTo + x - x0), _mm256_cvttpd_epi32(v));
    }
  }
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  LinearCountsPlain(z, out, x, x1, xTo + x - x0, dN, dMin, dRange);
}

bool HasAvx2() {
  static const bool s_b = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return s_b;
}
#endif

// The extreme amplitudes |z| / N of n pairs (dMin, dMax unchanged when there are none).
void LinearExtremes(const float* z, std::size_t n, double dN, double& dMin, double& dMax) {
  double sMin = std::numeric_limits<double>::infinity(), sMax = -std::numeric_limits<double>::infinity();
#ifdef Q_SPECTRUM_X86
  if (HasAvx2())
    SquareExtremesAvx2(z, n, sMin, sMax);
  else
#endif
    SquareExtremesPlain(z, n, sMin, sMax);
  if (sMax >= sMin) {
    dMin = std::sqrt(sMin) / dN;
    dMax = std::sqrt(sMax) / dN;
  }
}

void LinearCounts(const float* z, LONG* out, int x0, int x1, int xTo, double dN, double dMin, double dRange) {
#ifdef Q_SPECTRUM_X86
  if (HasAvx2()) return LinearCountsAvx2(z, out, x0, x1, xTo, dN, dMin, dRange);
#endif
  LinearCountsPlain(z, out, x0, x1, xTo, dN, dMin, dRange);
}

}  // namespace

BOOL BuildAmplitudeSpectrumMatrix16(const CKXComplexMatrix* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                                    const CKXMatrix16* pTransformed, BOOL bDecibel, const CComputationContext& context) {
  pResult.reset();
  if (pSource == nullptr) return FALSE;
  const int nx = pSource->GetNx();
  const int ny = pSource->GetNy();
  const int nN = nx * ny;
  pResult = std::make_unique<CKXMatrix16>(nx, ny);

  double dMax = -std::numeric_limits<double>::max(), dMin = std::numeric_limits<double>::max();
  double dRange = 0.0;
  LONG* out = pResult->GetSamples();
  if (!bDecibel) {
    const double dN = nN;
    // Blocks of rows shared by the worker threads; the extremes of each block are combined after
    // (the same extremes in any order).
    const int nBlock = std::max(1, (1 << 16) / std::max(nx, 1));
    std::vector<double> lows(static_cast<std::size_t>(qpar::BlockCount(ny, nBlock)), dMin);
    std::vector<double> highs(lows.size(), dMax);
    qpar::ParallelForBlocks(ny, nBlock, [&](int b, int y0, int y1) {
      LinearExtremes(pSource->GetData() + 2 * static_cast<std::size_t>(y0) * nx,
                     static_cast<std::size_t>(y1 - y0) * nx, dN, lows[static_cast<std::size_t>(b)],
                     highs[static_cast<std::size_t>(b)]);
    });
    for (std::size_t b = 0; b < lows.size(); ++b) {
      dMin = std::min(dMin, lows[b]);
      dMax = std::max(dMax, highs[b]);
    }
    dRange = dMax - dMin;
    // Column x goes to (x + nx / 2) mod nx: the row's two parts each to its place.
    const int h = nx / 2;
    qpar::ParallelForBlocks(ny, nBlock, [&](int, int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const int yc = ny == 1 ? 0 : (y + ny / 2) % ny;
        const float* z = pSource->GetData() + 2 * static_cast<std::size_t>(y) * nx;
        LONG* row = out + static_cast<std::size_t>(yc) * nx;
        LinearCounts(z, row, 0, nx - h, h, dN, dMin, dRange);
        LinearCounts(z, row, nx - h, nx, 0, dN, dMin, dRange);
      }
    });
  } else {
    std::unique_ptr<double[]> amplitudes(new double[static_cast<std::size_t>(nN)]);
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
    dRange = dMax - dMin;
    dRange = std::max(dRange - dMin, dRange);
    for (int y = 0; y < ny; ++y) {
      const int yc = ny == 1 ? 0 : (y + ny / 2) % ny;
      for (int x = 0; x < nx; ++x) {
        const int xc = (x + nx / 2) % nx;
        out[static_cast<std::size_t>(yc) * nx + xc] =
            AmplitudeCount(amplitudes[static_cast<std::size_t>(y) * nx + x], dMin, dRange);
      }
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
  pResult->CompactZRange(context);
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
