#include "Correlation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "CrossCorrelation.h"
#include "Exceptions.h"
#include "Resample.h"
#include "Spectrum.h"
#include "Utilities.h"
#include "ComplexMatrix.h"
#include "FFT.h"
#include "ParallelFor.h"
#include "resource.h"

namespace {

// The correlation's own Z axis and a position centred on the middle of the image.
void SetCentredAxes(CKXMatrix16& r) {
  r.SetLengthUnit(AXIS_Z, u" ");
  r.SetStepUnit(AXIS_Z, u" ");
  r.SetUnitRatio(AXIS_Z, 1.0);
  r.m_dXOffset = -r.GetXExtent() / 2.0;
  r.m_dYOffset = -(r.m_ny - 1) / r.m_dYRatio * r.m_dYStep / 2.0;
  r.m_dZOffset = 0.0;
  r.m_bXAbsolute = r.m_bYAbsolute = r.m_bZAbsolute = TRUE;
}


// The circular autocorrelation of the source resampled to powers of two: the scale the
// intercorrelation is read against.
BOOL CircularCorrelationOfResampled(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                                    const CProxyBarGraph& progress, const CNumbersPrefs& unitPrefs,
                                    PFN_USER_MESSAGE pfnMessage) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_AUTOCORRELATION);
  pResult.reset();
  try {
    const int nxP = PowerOfTwoAtLeast(pSource->m_nx), nyP = PowerOfTwoAtLeast(pSource->m_ny);
    level.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> pResampled;
    const double dLevels = static_cast<double>(pSource->GetZMax()) - pSource->GetZMin();
    if (!ResampleMatrix16(pSource, pResampled, nxP, nyP, static_cast<int>(std::min(dLevels, 2147483647.0)), FALSE,
                          TRUE, TRUE, pfnMessage, CProxyBarGraph()) ||
        !pResampled)
      return FALSE;
    level.SetStage(30, 100);
    std::unique_ptr<CKXComplexMatrix> pSpectrum;
    if (!MatrixToPaddedComplex(-1, -1, pResampled.get(), pSpectrum, level) || !pSpectrum) return FALSE;
    level.SetStage(60, 100);
    if (!pSpectrum->Transform(1, level)) return FALSE;
    level.SetStage(70, 100);
    if (!ComplexPowerSpectrum(pSpectrum.get(), level)) return FALSE;
    level.SetStage(95, 100);
    if (!pSpectrum->Transform(0, level)) return FALSE;
    level.SetStage(100, 100);
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    if (!CopyComplexRealPartToMatrix16(pOut.get(), pSpectrum.get(), TRUE, level)) return FALSE;
    pOut->CopyHeader(pResampled.get(), FALSE);
    pOut->RecomputeZRange();
    pOut->NormaliseUnits(unitPrefs);
    SetCentredAxes(*pOut);
    pOut->SetStep(AXIS_Z, pOut->GetZMax() != 0 ? 1.0 / pOut->GetZMax() : 1.0);
    pResult = std::move(pOut);
    return TRUE;
  } catch (const std::bad_alloc&) {
    pResult.reset();
    return FALSE;
  }
}

}  // namespace

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

void PadCentreMatrix(int nRows, std::unique_ptr<CKXMatrix16>& pMatrix, int nColumns) {
  if (!pMatrix || (pMatrix->m_nx == nColumns && pMatrix->m_ny == nRows)) return;
  const CKXMatrix16& old = *pMatrix;
  auto p = std::make_unique<CKXMatrix16>(nColumns, nRows);
  std::fill_n(p->GetSamples(), p->GetSampleCount(), 0);
  p->CopyHeader(&old, FALSE);
  const int x0 = (nColumns - old.m_nx) / 2, y0 = (nRows - old.m_ny) / 2;
  for (int j = 0; j < old.m_ny; ++j)
    if (j + y0 >= 0 && j + y0 < nRows)
      for (int i = 0; i < old.m_nx; ++i)
        if (i + x0 >= 0 && i + x0 < nColumns) p->At(i + x0, j + y0) = old.At(i, j);
  p->CompactZRange();
  pMatrix = std::move(p);
}

namespace {

// The lags' values are stored in millionths of the zero lag's.
constexpr double kLagUnit = 1000000.0;

// The smallest length the transforms take that is at least n.
int FastLengthAtLeast(int n) { return PowerOfTwoAtLeast(n); }

// The sums S(dx, dy) of v(x, y) v(x + dx, y + dy) over a field, for dx in [-rx, rx) and dy in
// [-ry, ry): row r of the block (stride apart) holds dy = r - ry, from dx = -rx on.
struct TLagSums {
  CSampleStorage<double> block;
  size_t stride = 0;
  double At(int dx, int dy, int rx, int ry) const {
    return block[static_cast<size_t>(dy + ry) * stride + static_cast<size_t>(dx + rx)];
  }
};

// The field is nx x ny, fillRow(y, row) writing its row y (nx values), zero-padded to px x py
// (px >= 2nx - 1, py >= 2ny - 1, so that no lag wraps onto another). It is real: the rows take a real
// transform into half a spectrum (px/2 + 1 columns), the columns run on that half only, and only the
// rows of lags asked for come back, each by one half-length complex transform.
template <class FillRow>
TLagSums LagSums(const FillRow& fillRow, int ny, int px, int py, int rx, int ry) {
  const int h = px / 2, w = px >= 2 ? h + 1 : 1;
  // The rows of the field, then those of the lags asked for: the padding lives in the columns' own
  // scratch only. Large pages advised: the column passes stride a whole row at each step.
  const int nRows = std::max(ny, 2 * ry);
  CSampleStorage<double> half = NewSampleStorage<double>(2 * static_cast<size_t>(w) * nRows);
  double* b = half.get();
  const size_t rowStride = 2 * static_cast<size_t>(w);
  std::atomic<bool> bOutOfMemory{false};
  auto forwardRow = [&](int y) {
    double* row = b + static_cast<size_t>(y) * rowStride;
    thread_local std::vector<double> t;
    try {
      t.assign(static_cast<size_t>(std::max(px, 2)), 0.0);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
      return;
    }
    fillRow(y, t.data());
    if (px < 2) {
      row[0] = t[0];
      row[1] = 0.0;
      return;
    }
    fft::TransformReal(t.data(), px);
    // Pair 0 holds X[0] and X[h], both real.
    row[0] = t[0];
    row[1] = 0.0;
    row[2 * static_cast<size_t>(h)] = t[1];
    row[2 * static_cast<size_t>(h) + 1] = 0.0;
    std::copy(t.begin() + 2, t.end(), row + 2);
  };
  qpar::ParallelFor(ny, forwardRow);
  if (bOutOfMemory) throw std::bad_alloc();
  // A few columns at a time, each whole in its scratch: zero-padded, transformed, its power
  // transformed back, and only the rows of the lags asked for stored (row r is the lag r - ry).
  constexpr int kColumns = 8;
  const int nStripes = (w + kColumns - 1) / kColumns;
  auto columns = [&](int s) {
    const int x0 = s * kColumns, nc = std::min(kColumns, w - x0);
    thread_local std::vector<double> col;
    try {
      col.resize(2 * static_cast<size_t>(py) * kColumns);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
      return;
    }
    for (int c = 0; c < nc; ++c) std::fill(col.begin() + 2 * static_cast<size_t>(py) * c + 2 * static_cast<size_t>(ny),
                                           col.begin() + 2 * static_cast<size_t>(py) * (c + 1), 0.0);
    for (int y = 0; y < ny; ++y) {
      const double* src = b + static_cast<size_t>(y) * rowStride + 2 * static_cast<size_t>(x0);
      for (int c = 0; c < nc; ++c) {
        double* d = col.data() + 2 * (static_cast<size_t>(py) * c + y);
        d[0] = src[2 * c];
        d[1] = src[2 * c + 1];
      }
    }
    for (int c = 0; c < nc; ++c) {
      double* d = col.data() + 2 * static_cast<size_t>(py) * c;
      fft::Transform(d, py, 1);
      for (int k = 0; k < py; ++k) {
        d[2 * k] = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
        d[2 * k + 1] = 0.0;
      }
      fft::Transform(d, py, 1);
    }
    for (int r = 0; r < 2 * ry; ++r) {
      const size_t y = static_cast<size_t>((r - ry + py) % py);
      double* dst = b + static_cast<size_t>(r) * rowStride + 2 * static_cast<size_t>(x0);
      for (int c = 0; c < nc; ++c) {
        const double* d = col.data() + 2 * (static_cast<size_t>(py) * c + y);
        dst[2 * c] = d[0];
        dst[2 * c + 1] = d[1];
      }
    }
  };
  qpar::ParallelFor(nStripes, columns);
  if (bOutOfMemory) throw std::bad_alloc();
  // Each row is now the half spectrum of a real row: Y[m] = sum X[k] e^(2 pi i k m / px). With
  // A[k] = X[k] + conj(X[h - k]) and B[k] = (X[k] - conj(X[h - k])) e^(2 pi i k / px), the
  // half-length transform of A + iB gives Y[2m] + i Y[2m + 1].
  std::vector<double> twiddles(2 * static_cast<size_t>(std::max(h, 1)));
  for (int k = 0; k < h; ++k) {
    const double a = 2.0 * M_PI * k / px;
    twiddles[2 * static_cast<size_t>(k)] = std::cos(a);
    twiddles[2 * static_cast<size_t>(k) + 1] = std::sin(a);
  }
  // Neither direction scales: px py times the sums.
  const double scale = static_cast<double>(px) * py;
  auto inverseRow = [&](int r) {
    double* x = b + static_cast<size_t>(r) * rowStride;
    if (px < 2) {
      std::fill_n(x, 2 * rx, x[0] / scale);  // 2rx <= 2: within the row
      return;
    }
    thread_local std::vector<double> z;
    try {
      z.resize(2 * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
      return;
    }
    for (int k = 0; k < h; ++k) {
      const double* p = x + 2 * static_cast<size_t>(k);
      const double* q = x + 2 * static_cast<size_t>(h - k);
      const double ar = p[0] + q[0], ai = p[1] - q[1];
      const double dr = p[0] - q[0], di = p[1] + q[1];
      const double wr = twiddles[2 * static_cast<size_t>(k)], wi = twiddles[2 * static_cast<size_t>(k) + 1];
      const double br = dr * wr - di * wi, bi = dr * wi + di * wr;
      z[2 * static_cast<size_t>(k)] = ar - bi;
      z[2 * static_cast<size_t>(k) + 1] = ai + br;
    }
    fft::Transform(z.data(), h, 1);
    // Back into the row, which holds px + 2 values: Y[2j] and Y[2j + 1] are the pair j's parts.
    for (int i = 0; i < 2 * rx; ++i) x[i] = z[static_cast<size_t>((i - rx + px) % px)] / scale;
  };
  qpar::ParallelFor(2 * ry, inverseRow);
  if (bOutOfMemory) throw std::bad_alloc();
  return TLagSums{std::move(half), rowStride};
}

// The lag values of a source, nxP x nyP with the zero lag at (nxP/2, nyP/2), in millionths of the
// zero lag's; empty for a constant source.
std::vector<LONG> CorrelationLags(const CKXMatrix16& source, const CMask* pMask, int nxP, int nyP) {
  const int nx = source.m_nx, ny = source.m_ny;
  const bool bProfile = ny == 1;
  auto used = [&](int i, int j) { return pMask == nullptr || pMask->IsMeasured(i, j); };
  double sum = 0;
  size_t count = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (used(i, j)) sum += source.At(i, j), ++count;
  if (count == 0) return {};
  const double mean = sum / static_cast<double>(count);
  const int px = FastLengthAtLeast(2 * nx - 1), py = bProfile ? 1 : FastLengthAtLeast(2 * ny - 1);
  const int rx = std::max(1, nxP / 2), ry = bProfile ? 1 : std::max(1, nyP / 2);
  // Lags beyond the size have no pairs: they are asked for only up to the size.
  const int qx = std::min(rx, nx), qy = std::min(ry, ny);
  const TLagSums sums = LagSums(
      [&](int j, double* row) {
        const LONG* z = source.GetSamples() + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i) row[i] = used(i, j) ? z[i] - mean : 0.0;
      },
      ny, px, py, qx, qy);
  TLagSums pairs;
  if (pMask)
    pairs = LagSums(
        [&](int j, double* row) {
          for (int i = 0; i < nx; ++i) row[i] = used(i, j) ? 1.0 : 0.0;
        },
        ny, px, py, qx, qy);
  auto lagValue = [&](int dx, int dy) {
    if (std::abs(dx) >= nx || std::abs(dy) >= ny || dx < -qx || dx >= qx || dy < -qy || dy >= qy) return 0.0;
    // The pair counts are whole numbers: a lag without pairs must read 0, not a rounding error.
    const double n = pMask ? std::round(pairs.At(dx, dy, qx, qy))
                           : static_cast<double>(nx - std::abs(dx)) * (ny - std::abs(dy));
    return n >= 1.0 ? sums.At(dx, dy, qx, qy) / n : 0.0;
  };
  const double c0 = lagValue(0, 0);
  if (!(c0 > 0)) return {};
  std::vector<LONG> lags(static_cast<size_t>(nxP) * nyP);
  const int cx = nxP / 2, cy = nyP / 2;
  for (int j = 0; j < nyP; ++j)
    for (int i = 0; i < nxP; ++i)
      lags[static_cast<size_t>(j) * nxP + i] = RoundToLong(lagValue(i - cx, j - cy) / c0 * kLagUnit);
  return lags;
}

// The last surface's lags, shared by every value read from them (the default Sz, Sal and Str, the
// correlation study): kept with the samples and measured points they came from, and given again
// only for the very same ones.
struct TCorrelationCache {
  std::mutex lock;
  int nx = 0, ny = 0;
  std::vector<LONG> samples;
  std::vector<BYTE> measured;  // empty when every point is
  std::shared_ptr<const std::vector<LONG>> lags;
};

TCorrelationCache& Cache() {
  static TCorrelationCache c;
  return c;
}

std::vector<BYTE> MeasuredCells(const CKXMatrix16& source, const CMask* pMask) {
  std::vector<BYTE> m;
  if (pMask == nullptr) return m;
  m.resize(source.GetSampleCount());
  for (int j = 0; j < source.m_ny; ++j)
    for (int i = 0; i < source.m_nx; ++i) m[static_cast<size_t>(j) * source.m_nx + i] = pMask->IsMeasured(i, j) ? 1 : 0;
  return m;
}

}  // namespace

// The autocorrelation over the overlap of the surface and its shifted copy: the mean-free heights
// are zero-padded to at least twice the size less one, so that no lag wraps around, and each lag's
// sum of products is divided by the number of point pairs it holds, then by the value at zero lag.
BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                        const CProxyBarGraph& progress, const CNumbersPrefs& unitPrefs) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_AUTOCORRELATION);
  pResult.reset();
  try {
    const int nx = pSource->m_nx, ny = pSource->m_ny;
    if (nx < 1 || ny < 1) return FALSE;
    const int nxP = PowerOfTwoAtLeast(nx), nyP = ny == 1 ? 1 : PowerOfTwoAtLeast(ny);
    const CMask* pMask = pSource->HasNonMeasuredPoints() ? pSource->GetMask() : nullptr;
    const LONG* z = pSource->GetSamples();
    const size_t n = pSource->GetSampleCount();
    std::vector<BYTE> measured = MeasuredCells(*pSource, pMask);
    std::shared_ptr<const std::vector<LONG>> lags;
    TCorrelationCache& cache = Cache();
    {
      std::lock_guard<std::mutex> hold(cache.lock);
      if (cache.lags && cache.nx == nx && cache.ny == ny && cache.samples.size() == n && cache.measured == measured &&
          std::equal(z, z + n, cache.samples.begin()))
        lags = cache.lags;
    }
    level.SetStage(20, 100);
    if (!lags) {
      auto computed = std::make_shared<const std::vector<LONG>>(CorrelationLags(*pSource, pMask, nxP, nyP));
      if (computed->empty()) return FALSE;
      lags = computed;
      std::lock_guard<std::mutex> hold(cache.lock);
      cache.lags.reset();
      cache.nx = nx;
      cache.ny = ny;
      cache.samples.assign(z, z + n);
      cache.measured = std::move(measured);
      cache.lags = std::move(computed);
    }
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    std::copy(lags->begin(), lags->end(), pOut->GetSamples());
    level.SetStage(100, 100);
    pOut->CopyHeader(pSource, FALSE);
    pOut->RecomputeZRange();
    pOut->NormaliseUnits(unitPrefs);
    SetCentredAxes(*pOut);
    pOut->SetStep(AXIS_Z, 1.0 / kLagUnit);
    pResult = std::move(pOut);
    return TRUE;
  } catch (const std::bad_alloc&) {
    pResult.reset();
    return FALSE;
  }
}

std::unique_ptr<CKXMatrix16> ComputeIntercorrelation(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond,
                                                      const CNumbersPrefs& unitPrefs, PFN_USER_MESSAGE pfnMessage) {
  if (pFirst == nullptr || pSecond == nullptr) return nullptr;
  if ((pFirst->m_ny == 1) != (pSecond->m_ny == 1)) return nullptr;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(pFirst == pSecond ? IDS_PROGRESS_AUTOCORRELATION : IDS_PROGRESS_INTERCORRELATION);
  try {
    level.SetStage(10, 100);
    std::unique_ptr<CKXMatrix16> a, b;
    if (!ResampleSurfaceToMatch(pFirst, pSecond, a, b, FALSE, TRUE, pfnMessage, level) || !a || !b)
      AfxThrowUserException();
    const int w = std::max(a->m_nx, b->m_nx), h = std::max(a->m_ny, b->m_ny);
    PadCentreMatrix(h, a, w);
    PadCentreMatrix(h, b, w);
    const int nxP = PowerOfTwoAtLeast(w), nyP = PowerOfTwoAtLeast(h);
    if (nxP != w || nyP != h) {
      level.SetStage(12, 100);
      if (!ResampleMatrix16(a.get(), a, nxP, nyP, 0, FALSE, FALSE, TRUE, pfnMessage, level)) AfxThrowUserException();
      level.SetStage(14, 100);
      if (!ResampleMatrix16(b.get(), b, nxP, nyP, 0, FALSE, FALSE, TRUE, pfnMessage, level)) AfxThrowUserException();
    }
    std::unique_ptr<CKXComplexMatrix> sa, sb;
    level.SetStage(15, 100);
    if (!MatrixToPaddedComplex(nyP, nxP, a.get(), sa, level)) AfxThrowUserException();
    level.SetStage(20, 100);
    if (!MatrixToPaddedComplex(nyP, nxP, b.get(), sb, level)) AfxThrowUserException();
    // conj(B) x A: the correlation lands in B's spectrum.
    if (!CrossCorrelateComplex(sb.get(), sa.get(), level, 1.0, 1.0)) AfxThrowUserException();
    level.SetStage(97, 100);
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    if (!CopyComplexRealPartToMatrix16(pOut.get(), sb.get(), TRUE, level)) AfxThrowUserException();
    pOut->CopyHeader(a.get(), FALSE);
    pOut->NormaliseUnits(unitPrefs);
    SetCentredAxes(*pOut);
    level.SetStage(100, 100);
    std::unique_ptr<CKXMatrix16> pAuto;
    if (CircularCorrelationOfResampled(pFirst, pAuto, level, unitPrefs, pfnMessage))
      pOut->SetStep(AXIS_Z, pAuto->m_dZStep);
    SetCentredAxes(*pOut);
    return pOut;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return nullptr;
}
