#include "AveragedPsd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "Apodization.h"
#include "ComplexMatrix.h"
#include "CutoffLimits.h"
#include "FFT.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "PolylineProfiles.h"
#include "Resample.h"
#include "Snake.h"
#include "Spectrum.h"
#include "UnitFamilies.h"
#include "UnitNormalisation.h"
#include "Utilities.h"
#include "Zoom.h"
#include "ComputationContext.h"

namespace {

struct CCancel {};

// One part of the studiable for iteration i: a leading part of a profile, or a row segment of a
// surface that shortens from one end and then from the other.
std::unique_ptr<CKXMatrix16> TakePart(const CKXMatrix16& s, int i, int nIterations, int nStep) {
  const int nx = s.GetNx();
  if (s.GetNy() < 2) {
    const double window[4] = {0.0, 0.0, static_cast<double>(nx - i * nStep) / nx, 1.0};
    return ZoomMatrix16(window, &s, FALSE, CurrentComputationContext());
  }
  CRealPoint points[2];
  if (i < nIterations / 2) {
    const double y = static_cast<double>(i) / nx;
    points[0] = CRealPoint(0.0, y);
    points[1] = CRealPoint(static_cast<double>(nx - i * nStep) / nx, y);
  } else {
    const double y = static_cast<double>(nx + i - nIterations + 1) / nx;
    points[0] = CRealPoint(static_cast<double>(nIterations - i - 1) * nStep / nx, y);
    points[1] = CRealPoint(1.0, y);
  }
  points[0].y = points[1].y = std::clamp(points[0].y, 0.0, 1.0);
  try {
    return ExtractRowProfile(&s, 2, points, TRUE, ShowUserMessage, CurrentComputationContext());
  } catch (...) {
    return nullptr;
  }
}

int PointCountOfLength(int nx, double dXStep, const CString& strUnit) {
  if (nx < 2) return 0;
  double x = (nx - 1) * dXStep;
  if (IsImperialLengthUnit(strUnit)) x *= 25.4;
  // A length that is not positive never reaches the range.
  if (!std::isfinite(x) || !(x > 0.0)) return 0;
  double n = std::round(x);
  while (n <= 1000.0) {
    x *= 10.0;
    n = std::round(x);
  }
  while (n > 20000.0) {
    x *= 0.1;
    n = std::round(x);
  }
  return SaturatedLong(n);
}

// The Hann weights of a part of n points, as the window gives them: each length comes back once
// from each end of the rows (the second time in the reverse order), and the weights are even about
// the centre, so cos runs a quarter as often. Kept until their second use and within a bound: a
// table per length of a wide surface would take memory growing with the square of its width.
class CWeights {
 public:
  const double* Of(int n) {
    auto it = m_byLength.find(n);
    if (it != m_byLength.end()) {
      m_scratch.swap(it->second);
      m_nKept -= m_scratch.size();
      m_byLength.erase(it);
      return m_scratch.data();
    }
    std::vector<double> w(static_cast<std::size_t>(n));
    const int c = (n - 1) / 2;
    for (int i = 0; i < n; ++i) {
      const int m = 2 * c - i;  // the point at -k, whose weight is the same
      w[i] = i > c && m >= 0 ? w[m] : ApodizationWeight(APODIZATION_HANN, i, n);
    }
    if (m_nKept + w.size() <= kMaxKept) {
      m_nKept += w.size();
      return m_byLength.emplace(n, std::move(w)).first->second.data();
    }
    m_scratch.swap(w);
    return m_scratch.data();
  }

 private:
  static constexpr std::size_t kMaxKept = std::size_t{4} << 20;  // weights, 32 MB
  std::map<int, std::vector<double>> m_byLength;
  std::vector<double> m_scratch;  // the weights handed out last, when not kept
  std::size_t m_nKept = 0;
};

// The sample times its weight, truncated as the window truncates its 80-bit product. The double
// product keeps the integer part of the exact one unless it lands on an integer (its error is
// below the distance to any integer otherwise): only there the long product decides, so the
// x87 arithmetic runs for a handful of samples per part instead of all of them.
inline LONG Windowed(double w, LONG v) {
  const double p = w * v;
  const double t = std::trunc(p);
  if (p != t) return static_cast<LONG>(t);
  return static_cast<LONG>(static_cast<long double>(w) * v);
}

// A part without a mask, windowed in place as the window does it on its copy, resampled to P
// points as the bilinear resampling does it and loaded as the complex matrix would hold it (float),
// then transformed as real values; the half spectrum in pSpectrum, the resampled part's point count
// of the density in K. The same samples as the general path; only the transform's rounding differs.
void FastPartSpectrum(CKXMatrix16& part, const double* pWeights, int P, double* pSpectrum, int& K,
                      PsdRealTransform pfnTransform) {
  const int n = part.GetNx();
  LONG* r = part.GetSamples();
  if (pWeights) {
    for (int i = 0; i < n; ++i) r[i] = Windowed(pWeights[i], r[i]);
    part.CompactZRange(CurrentComputationContext());
  }
  if (P == n) {
    for (int i = 0; i < n; ++i) pSpectrum[i] = static_cast<float>(r[i]);
    K = PointCountOfLength(P, part.m_dXStep, part.m_strXStepUnit);
  } else {
    const double sx = P > 1 ? static_cast<double>(n - 1) / (P - 1) : 0.0;
    for (int i = 0; i < P; ++i) {
      const double x = i * sx;
      const int i0 = std::clamp(SaturatedLong(x), 0, n - 1);
      int i1 = i0 + 1;
      double w0, w1;
      if (i1 > n - 1) {
        i1 = n - 1;
        w0 = 1.0;
        w1 = 0.0;
      } else {
        w0 = i1 - x;
        w1 = x - i0;
      }
      const double v = w1 * r[i1] + w0 * r[i0];
      pSpectrum[i] = static_cast<float>(RoundToLong(0.5 * v + 0.5 * v));
    }
    K = PointCountOfLength(P, part.GetStep(AXIS_X) * (n - 1) / (P - 1), part.m_strXStepUnit);
  }
  pfnTransform(pSpectrum, P);
}

}  // namespace

int PsdPointCount(const CKXMatrix16* pProfile) {
  if (!pProfile) return 0;
  return PointCountOfLength(pProfile->GetNx(), pProfile->m_dXStep, pProfile->m_strXStepUnit);
}

void FillGapsAndSmooth(int nCount, double* pValues, int nWidth, const CProxyBarGraph& progress) {
  if (!pValues || nCount < 1) return;
  progress.PushLevel();
  progress.SetStage(50, 100);
  for (int i = 1; i < nCount; ++i) {
    if (pValues[i] != 0.0) continue;
    int k = i + 1;
    while (k < nCount - 1 && pValues[k] == 0.0) ++k;
    k = std::min(k, nCount - 1);
    pValues[i] = pValues[i - 1] + (pValues[k] - pValues[i - 1]) / (k - i + 1);
  }
  progress.SetStage(100, 100);
  // A window as wide as the values has no centre to write.
  if (nWidth > 0 && nWidth < nCount) {
    const std::vector<double> copy(pValues, pValues + nCount);
    double s = 0.0;
    for (int k = 0; k < nWidth; ++k) s += copy[k];
    const int h = nWidth / 2;
    pValues[h] = s / nWidth;
    // The window slides by one: it takes copy[j + w] in as it lets copy[j] go, for even widths too.
    for (int j = 0; h + j + 1 < nCount - h - 1; ++j) {
      s += copy[j + nWidth] - copy[j];
      pValues[j + h + 1] = s / nWidth;
    }
  }
  progress.PopLevel();
}

std::unique_ptr<CKXMatrix16> ComputeAveragedPsd(const CKXMatrix16* pStudiable, int nIterations, int nSmoothing,
                                                BOOL bWindow, const CProxyBarGraph& progress) {
  return ComputeAveragedPsdWith(nullptr, pStudiable, nIterations, nSmoothing, bWindow, progress);
}

std::unique_ptr<CKXMatrix16> ComputeAveragedPsdWith(PsdRealTransform pfnTransform, const CKXMatrix16* pStudiable,
                                                    int nIterations, int nSmoothing, BOOL bWindow,
                                                    const CProxyBarGraph& progress) {
  if (!pStudiable) return nullptr;
  if (!pfnTransform) pfnTransform = fft::TransformReal;
  const int N = PsdPointCount(pStudiable);
  if (N < 2) return nullptr;
  CUnitNormalisationPause pause;
  const int nx = pStudiable->GetNx(), ny = pStudiable->GetNy();
  int nStep = 1;
  if (ny < 2) {
    const int half = nx / 2;
    nIterations = std::max(nIterations, 1);
    nStep = half / nIterations;
    if (nStep == 0) {
      nStep = 1;
      nIterations = std::min(half, N / 2);
    }
  } else {
    nIterations = 2 * (ny < 3 * nx / 4 ? 3 * ny / 4 : 3 * nx / 4);
  }
  nIterations = std::max(nIterations, 1);

  bool bOpened = false;
  try {
    std::vector<double> sums(N, 0.0);
    std::vector<int> counts(N, 0);
    // One part's half spectrum, (re, im) pairs, with the room and alignment the transforms are promised.
    const std::size_t nRoom = static_cast<std::size_t>(ChooseFftSize(nx)) + 2;
    std::unique_ptr<double, decltype(&std::free)> spectrumBlock(
        static_cast<double*>(std::aligned_alloc(64, (nRoom * sizeof(double) + 63) / 64 * 64)), &std::free);
    if (!spectrumBlock) throw std::bad_alloc();
    double* const spectrum = spectrumBlock.get();
    CWeights weights;
    std::vector<double> reciprocals;
    progress.PushLevel();
    bOpened = true;
    progress.SetStage(80, 100);
    progress.PushLevel();
    for (int i = 0; i < nIterations; ++i) {
      progress.SetStage(100.0 * i / nIterations, 100);
      progress.PushLevel();
      progress.SetStage(15, 100);
      std::unique_ptr<CKXMatrix16> part = TakePart(*pStudiable, i, nIterations, nStep);
      if (!part) throw CCancel();
      const int P = ChooseFftSize(part->GetNx());
      int K = 0;
      if (!part->GetMask() && !part->HasNoUsableHeights()) {
        FastPartSpectrum(*part, bWindow ? weights.Of(part->GetNx()) : nullptr, P, spectrum, K, pfnTransform);
        // The general path asks about a cancel inside each part; here about every hundredth part.
        if (i % std::max(1, nIterations / 100) == 0 && !progress.SetProgress(50, 100)) throw CCancel();
      } else {
        progress.SetStage(25, 100);
        std::unique_ptr<CKXMatrix16> windowed;
        if (!ApplyApodizationWindow(part.get(), windowed, progress, bWindow ? APODIZATION_HANN : APODIZATION_NONE, CurrentComputationContext()) ||
            !windowed)
          throw CCancel();
        windowed->RecomputeZRange();
        progress.SetStage(30, 100);
        std::unique_ptr<CKXMatrix16> resampled;
        if (!ResampleMatrix16(windowed.get(), resampled, P, 1, 0, FALSE, FALSE, FALSE, ShowUserMessage,
                              CurrentComputationContext(), progress) || !resampled)
          throw CCancel();
        K = PsdPointCount(resampled.get());
        progress.SetStage(40, 100);
        std::unique_ptr<CKXComplexMatrix> complex;
        if (!MatrixToPaddedComplex(-1, -1, resampled.get(), complex, progress) || !complex) throw CCancel();
        progress.SetStage(80, 100);
        if (!complex->Transform(1, progress)) throw CCancel();
        for (int j = 1; j < P / 2; ++j) {
          spectrum[2 * static_cast<std::size_t>(j)] = complex->Re(j, 0);
          spectrum[2 * static_cast<std::size_t>(j) + 1] = complex->Im(j, 0);
        }
      }
      progress.SetStage(100, 100);
      // norm is a power of two: multiplying by its inverse is the division, bit for bit. K / j from a
      // reciprocal, corrected by one where the product rounded across an integer.
      const double inverseNorm = 1.0 / ((P / 2.0) * (P / 2.0));
      const int nBins = std::min(K, P / 2);
      if (static_cast<int>(reciprocals.size()) < nBins) {
        const std::size_t from = reciprocals.size();
        reciprocals.resize(static_cast<std::size_t>(nBins));
        for (std::size_t j = std::max<std::size_t>(from, 1); j < reciprocals.size(); ++j) reciprocals[j] = 1.0 / j;
      }
      for (int j = 1; j < nBins; ++j) {
        int q = static_cast<int>(K * reciprocals[j]);
        if (q * j > K) --q;
        else if ((q + 1) * j <= K) ++q;
        int b = q - 1;
        if (b >= N) b = N - 2;
        const double re = spectrum[2 * static_cast<std::size_t>(j)], im = spectrum[2 * static_cast<std::size_t>(j) + 1];
        sums[b] += (re * re + im * im) * inverseNorm;
        counts[b] += 1;
      }
      progress.PopLevel();
    }
    progress.PopLevel();
    progress.SetStage(100, 100);
    progress.PushLevel();
    progress.SetStage(25, 100);
    double M = 0.0;
    for (int k = 0; k < N; ++k) {
      if (counts[k] > 1) sums[k] /= counts[k];
      M = std::max(M, sums[k]);
    }
    // Nothing to normalise on: a flat or empty studiable.
    if (!(M > 0.0) || !std::isfinite(M)) throw CCancel();
    progress.SetStage(50, 100);
    for (double& v : sums) v = v / M * 10000.0;
    progress.SetStage(100, 100);
    FillGapsAndSmooth(N, sums.data(), nSmoothing, progress);

    auto out = std::make_unique<CKXMatrix16>(N + 1, 1);
    out->At(0, 0) = 0;
    for (int j = 0; j < N; ++j) out->At(j + 1, 0) = RoundToLong(sums[j]);
    double dStep = pStudiable->m_dXStep * nx / N;
    if (!IsMetricSystem()) dStep *= 0.03937007874015748;
    out->m_dXStep = dStep;
    out->m_strXStepUnit = pStudiable->m_strXStepUnit;
    out->m_strXLengthUnit = pStudiable->m_strXLengthUnit;
    out->m_dXRatio = pStudiable->m_dXRatio;
    const double zr = pStudiable->m_dZRatio != 0.0 ? pStudiable->m_dZRatio : 1.0;
    out->m_dZStep = pStudiable->m_dZStep * pStudiable->m_dZStep / (zr * zr) * M * 0.0001;
    out->m_strZStepUnit = pStudiable->m_strZStepUnit;
    out->m_strZLengthUnit = pStudiable->m_strZLengthUnit;
    out->m_dZRatio = 1.0;
    out->RecomputeZRange();
    progress.PopLevel();
    progress.PopLevel();
    return out;
  } catch (const CCancel&) {
  } catch (const std::bad_alloc&) {
  }
  if (bOpened) progress.Reset();
  return nullptr;
}
