#include "Correlation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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
#include "KernelClones.h"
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
                                    const CProxyBarGraph& progress, const CComputationContext& context,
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
    if (!ResampleMatrix16(pSource, pResampled, nxP, nyP, SaturatedLong(std::min(dLevels, 2147483647.0)), FALSE,
                          TRUE, TRUE, pfnMessage, context, CProxyBarGraph()) ||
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
    pOut->NormaliseUnits(context);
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

void PadCentreMatrix(int nRows, std::unique_ptr<CKXMatrix16>& pMatrix, int nColumns, const CComputationContext& context) {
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
  p->CompactZRange(context);
  pMatrix = std::move(p);
}

namespace {

// The lags' values are stored in millionths of the zero lag's.
constexpr double kLagUnit = 1000000.0;

// The modelled cost of one product of a sum written out, in the transforms' cost units.
constexpr double kProductCost = 3.0;

// The padded lengths of the field's rows (even, for their real transforms) and columns. Any padding
// that keeps the lags asked for apart gives the same sums, so each is the cheapest transform length
// at or above the size plus the longest lag q. One less than that leaves only the lags +-q wrapped
// onto another (the bins q and -q meet the pairs nx - 1 apart): where that length is far cheaper, as
// a size one above a power of two pads then to the next power of two instead of to radix-7 passes,
// it is taken and the few pairs of the lags q are summed as they stand (bEdge).
struct TLagPlan {
  int px = 1, py = 1;
  bool bEdgeX = false, bEdgeY = false;
};

TLagPlan PlanLags(int nx, int ny, int qx, int qy) {
  TLagPlan p;
  const int nLagRows = std::min(qy, ny - 1) + 1;
  if (nx > 1) {
    const int h = fft::CheapestSmoothLengthAtLeast((nx + qx + 1) / 2);
    p.px = 2 * h;
    const int e = nx + qx - 1;
    if (qx < nx && e % 2 == 0 && e < p.px && fft::IsSmoothLength(e / 2)) {
      const double dSaving =
          static_cast<double>(ny + nLagRows) * (fft::SmoothTransformCost(h) - fft::SmoothTransformCost(e / 2));
      const double dDirect = kProductCost * 2.0 * (nx - qx) * static_cast<double>(ny) * nLagRows;
      if (dSaving > dDirect) p.px = e, p.bEdgeX = true;
    }
  }
  if (ny > 1) {
    p.py = fft::CheapestSmoothLengthAtLeast(ny + qy);
    const int e = ny + qy - 1;
    if (qy < ny && e < p.py && fft::IsSmoothLength(e)) {
      const double dSaving = 1.5 * (p.px / 2 + 1) * (fft::SmoothTransformCost(p.py) - fft::SmoothTransformCost(e));
      const double dDirect = kProductCost * (ny - qy) * static_cast<double>(nx) * (2.0 * qx + 1);
      if (dSaving > dDirect) p.py = e, p.bEdgeY = true;
    }
  }
  return p;
}

// A sum of products in a fixed order (eight running sums), whatever the threads.
double Dot(const double* a, const double* b, int n) {
  double s[8] = {};
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) s[k] += a[i + k] * b[i + k];
  for (; i < n; ++i) s[0] += a[i] * b[i];
  return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// The sums S(dx, dy) of v(x, y) v(x + dx, y + dy) over a field, for dx in [-rx, rx] and dy in
// [-ry, ry]. S(-dx, -dy) is S(dx, dy): only dy >= 0 is kept, row dy of the block (stride apart)
// from dx = -rx on.
struct TLagSums {
  CSampleStorage<double> block;
  size_t stride = 0;
  const double* Row(int dy, int rx) const { return &block[static_cast<size_t>(dy) * stride + static_cast<size_t>(rx)]; }
  double At(int dx, int dy, int rx) const { return dy >= 0 ? Row(dy, rx)[dx] : Row(-dy, rx)[-dx]; }
};

// The field is nx x ny, fillRow(y, row) writing its row y (nx values), zero-padded to px x py
// (px >= nx + rx, py >= ny + ry, so that no pair wraps onto a lag asked for, or one less with the
// lags +-rx, or ry, summed directly: the plan's edges). It is real: the rows take a real
// transform into half a spectrum (px/2 + 1 columns), the columns run on that half only, and only the
// rows of lags dy in [0, ry] with pairs come back, each by one half-length complex transform.
template <class FillRow>
TLagSums LagSums(const FillRow& fillRow, int nx, int ny, const TLagPlan& plan, int rx, int ry) {
  const int px = plan.px, py = plan.py;
  const int h = px / 2, w = px >= 2 ? h + 1 : 1;
  const int nLagRows = std::min(ry, ny - 1) + 1;
  // The values the directly summed lags read, taken before the transforms overwrite the rows: rows
  // [0, ny - ry) and [ry, ny), columns [0, nx - rx) and [rx, nx) (column-wise).
  const int nEdgeRows = plan.bEdgeY ? ny - ry : 0, nEdgeColumns = plan.bEdgeX ? nx - rx : 0;
  std::vector<double> lowRows(static_cast<size_t>(nEdgeRows) * nx), highRows(lowRows.size());
  std::vector<double> lowColumns(static_cast<size_t>(nEdgeColumns) * ny), highColumns(lowColumns.size());
  // The rows of the field, then those of the lags: the padding lives in the columns' own scratch
  // only. Large pages advised: the column passes stride a whole row at each step.
  const int nRows = ny;
  CSampleStorage<double> half = NewSampleStorage<double>(2 * static_cast<size_t>(w) * nRows);
  double* b = half.get();
  const size_t rowStride = 2 * static_cast<size_t>(w);
  std::atomic<bool> bOutOfMemory{false};
  // In place: a row holds px + 2 values, the transform's px and the pair X[h] apart.
  auto forwardRow = [&](int y) {
    double* row = b + static_cast<size_t>(y) * rowStride;
    fillRow(y, row);
    if (y < nEdgeRows) std::copy(row, row + nx, lowRows.begin() + static_cast<ptrdiff_t>(y) * nx);
    if (nEdgeRows > 0 && y >= ry) std::copy(row, row + nx, highRows.begin() + static_cast<ptrdiff_t>(y - ry) * nx);
    for (int x = 0; x < nEdgeColumns; ++x) {
      lowColumns[static_cast<size_t>(x) * ny + y] = row[x];
      highColumns[static_cast<size_t>(x) * ny + y] = row[x + rx];
    }
    if (px < 2) {
      row[1] = 0.0;
      return;
    }
    std::fill(row + nx, row + px, 0.0);
    fft::TransformRealSmoothPasses(row, px);
    // Pair 0 holds X[0] and X[h], both real.
    row[2 * static_cast<size_t>(h)] = row[1];
    row[2 * static_cast<size_t>(h) + 1] = 0.0;
    row[1] = 0.0;
  };
  qpar::ParallelFor(ny, forwardRow);
  if (bOutOfMemory) throw std::bad_alloc();
  // A few columns at a time, each whole in its scratch: zero-padded, transformed, its power
  // transformed back, and only the rows of the lags asked for stored (row r is the lag r - ry).
  // Wider stripes read more of each row per visit while the stripe's scratch stays in the cache.
  const int kColumns = py <= 2048 ? 16 : 8;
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
      fft::TransformSmoothPasses(d, py, 1);
      for (int k = 0; k < py; ++k) d[2 * k] = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
    }
    // The powers are real: two columns take one transform back, as the real and imaginary parts of
    // one sequence, Z = Y0 + i Y1, parted by the symmetry Y[-y] = conj(Y[y]) of each one's transform.
    for (int c = 0; c < nc; c += 2) {
      double* z = col.data() + 2 * static_cast<size_t>(py) * c;
      const bool bPair = c + 1 < nc;
      const double* p1 = z + 2 * static_cast<size_t>(py);
      for (int k = 0; k < py; ++k) z[2 * k + 1] = bPair ? p1[2 * k] : 0.0;
      fft::TransformSmoothPasses(z, py, 1);
      // Row y is the lag y (nLagRows <= py).
      for (int r = 0; r < nLagRows; ++r) {
        const size_t y = static_cast<size_t>(r), ym = y == 0 ? 0 : static_cast<size_t>(py) - y;
        double* dst = b + static_cast<size_t>(r) * rowStride + 2 * static_cast<size_t>(x0 + c);
        const double zr = z[2 * y], zi = z[2 * y + 1];
        if (!bPair) {
          dst[0] = zr;
          dst[1] = zi;
          continue;
        }
        const double wr = z[2 * ym], wi = z[2 * ym + 1];
        dst[0] = 0.5 * (zr + wr);
        dst[1] = 0.5 * (zi - wi);
        dst[2] = 0.5 * (zi + wi);
        dst[3] = -0.5 * (zr - wr);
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
      std::fill_n(x, 2, x[0] / scale);  // the row's two values: dx = -1 (no pairs) and 0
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
    fft::TransformSmoothPasses(z.data(), h, 1);
    // Back into the row, which holds px + 2 values (2 rx + 1 <= px + 2): Y[2j] and Y[2j + 1] are
    // the pair j's parts. The negative lags are the transform's last rx values (rx < px), the others
    // its first ones.
    const double* zz = z.data();
    for (int i = 0; i < rx; ++i) x[i] = zz[px - rx + i] / scale;
    for (int i = rx; i <= 2 * rx; ++i) x[i] = zz[i - rx] / scale;
  };
  qpar::ParallelFor(nLagRows, inverseRow);
  if (bOutOfMemory) throw std::bad_alloc();
  // The wrapped lags, summed as they stand: the row ry for every dx, then the columns -rx and rx.
  if (nEdgeRows > 0) {
    const int dxLow = std::max(-rx, 1 - nx), dxHigh = std::min(rx, nx - 1);  // the lags with pairs
    auto edgeRow = [&](int k) {
      const int dx = dxLow + k, x0 = std::max(0, -dx), n = nx - std::abs(dx);
      double sum = 0;
      for (int y = 0; y < nEdgeRows; ++y)
        sum += Dot(lowRows.data() + static_cast<size_t>(y) * nx + x0, highRows.data() + static_cast<size_t>(y) * nx + x0 + dx, n);
      b[static_cast<size_t>(ry) * rowStride + static_cast<size_t>(rx + dx)] = sum;
    };
    qpar::ParallelFor(dxHigh - dxLow + 1, edgeRow);
  }
  if (nEdgeColumns > 0) {
    auto edgeColumns = [&](int dy) {
      const int n = ny - dy;
      double forward = 0, backward = 0;  // S(rx, dy) and S(-rx, dy)
      for (int x = 0; x < nEdgeColumns; ++x) {
        const double* lo = &lowColumns[static_cast<size_t>(x) * ny];
        const double* hi = &highColumns[static_cast<size_t>(x) * ny];
        forward += Dot(lo, hi + dy, n);
        backward += Dot(hi, lo + dy, n);
      }
      double* row = b + static_cast<size_t>(dy) * rowStride;
      row[0] = backward;
      row[2 * static_cast<size_t>(rx)] = forward;
    };
    qpar::ParallelFor(nLagRows, edgeColumns);
  }
  return TLagSums{std::move(half), rowStride};
}

// A row of lags of a field without holes, lagValue(dx, dy) / c0 in millionths for dx in [dx0, dx1)
// (every one with pairs), without the per-lag checks: sums, out and columnScale (the millionths of
// c0 over the pairs nx - |dx| of a row) at dx = 0. Products, not quotients: a quotient per lag took
// most of the row's time, and the two roundings more are far below a millionth.
// The rounding is RoundToLong's, written as selects so that the row takes vector lanes: the same
// biased halves, the same saturation (a clamp before the truncation gives the same integer), NaN
// to 0. Without trapping math both sides of a select may be computed; the values are the same.
__attribute__((optimize("O3", "no-trapping-math"), target_clones("avx2", "default"))) void WholeLagRow(
    const double* sums, int dx0, int dx1, const double* columnScale, double dRowPairs, LONG* out) {
  const double rowScale = 1.0 / dRowPairs;
  for (int dx = dx0; dx < dx1; ++dx) {
    const double v = sums[dx] * (columnScale[dx] * rowScale);
    double r = v >= 0 ? v + 0.500000001 : v - 0.5 - 0.000000001;
    r = r > 2147483647.0 ? 2147483647.0 : r;
    r = r < -2147483648.0 ? -2147483648.0 : r;
    r = v == v ? r : 0.0;
    out[dx] = static_cast<LONG>(r);
  }
}

// The lag values of a source into pLags, nxP x nyP with the zero lag at (nxP/2, nyP/2), in
// millionths of the zero lag's; false for a constant source.
bool CorrelationLags(const CKXMatrix16& source, const CMask* pMask, int nxP, int nyP, LONG* pLags) {
  const int nx = source.m_nx, ny = source.m_ny;
  const bool bProfile = ny == 1;
  auto used = [&](int i, int j) { return pMask == nullptr || pMask->IsMeasured(i, j); };
  double sum = 0;
  size_t count = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      if (used(i, j)) sum += source.At(i, j), ++count;
  if (count == 0) return false;
  const double mean = sum / static_cast<double>(count);
  const int rx = std::max(1, nxP / 2), ry = bProfile ? 1 : std::max(1, nyP / 2);
  // Lags beyond the size have no pairs: they are asked for only up to the size.
  const int qx = std::min(rx, nx), qy = std::min(ry, ny);
  const TLagPlan plan = PlanLags(nx, ny, qx, qy);
  const TLagSums sums = LagSums(
      [&](int j, double* row) {
        const LONG* z = source.GetSamples() + static_cast<size_t>(j) * nx;
        for (int i = 0; i < nx; ++i) row[i] = used(i, j) ? z[i] - mean : 0.0;
      },
      nx, ny, plan, qx, qy);
  TLagSums pairs;
  if (pMask)
    pairs = LagSums(
        [&](int j, double* row) {
          for (int i = 0; i < nx; ++i) row[i] = used(i, j) ? 1.0 : 0.0;
        },
        nx, ny, plan, qx, qy);
  // Lags beyond the size or beyond those computed read 0.
  auto lagValue = [&](int dx, int dy) {
    // The pair counts are whole numbers: a lag without pairs must read 0, not a rounding error.
    const double n = pMask ? std::round(pairs.At(dx, dy, qx))
                           : static_cast<double>(nx - std::abs(dx)) * (ny - std::abs(dy));
    return n >= 1.0 ? sums.At(dx, dy, qx) / n : 0.0;
  };
  const double c0 = lagValue(0, 0);
  if (!(c0 > 0)) return false;
  const int cx = nxP / 2, cy = nyP / 2;
  const int dx0 = std::max(-qx, 1 - nx), dx1 = std::min(qx, nx);  // dx in [dx0, dx1)
  // Rows apart on the worker threads. A row dy >= 0 is computed once and written twice: as it is,
  // and turned round as the row -dy, which holds the same values (the lag dx of one is -dx of the
  // other). The row -qy is the turned row qy, which is not in the result itself.
  const int e1 = std::max(dx1, 1 - dx0);  // the turned row reads the lags -dx, dx in [dx0, dx1)
  std::atomic<bool> bOutOfMemory{false};
  std::vector<double> columnScale(2 * static_cast<size_t>(qx) + 1);
  for (int dx = dx0; dx < e1; ++dx) columnScale[static_cast<size_t>(qx + dx)] = kLagUnit / c0 / (nx - std::abs(dx));
  auto inResult = [&](int dy) { return std::abs(dy) < ny && dy >= -qy && dy < qy && dx0 < dx1; };
  auto lagRow = [&](int j) {
    LONG* row = pLags + static_cast<size_t>(j) * nxP;
    const int dy = j - cy;
    if (!inResult(dy)) {
      std::fill_n(row, nxP, 0);
      return;
    }
    if (dy < 0 && -dy < qy) return;  // written with the row -dy
    const int dyComputed = std::abs(dy);
    thread_local std::vector<LONG> lags;
    try {
      lags.resize(2 * static_cast<size_t>(qx) + 1);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
      return;
    }
    LONG* t = lags.data() + qx;  // the lag dx at t[dx], dx in [dx0, e1)
    if (pMask)
      for (int dx = dx0; dx < e1; ++dx) t[dx] = RoundToLong(lagValue(dx, dyComputed) / c0 * kLagUnit);
    else
      WholeLagRow(sums.Row(dyComputed, qx), dx0, e1, columnScale.data() + qx, static_cast<double>(ny - dyComputed), t);
    auto put = [&](int dyRow, bool bTurned) {
      LONG* out = pLags + static_cast<size_t>(cy + dyRow) * nxP;
      std::fill_n(out, cx + dx0, 0);
      if (bTurned)
        for (int dx = dx0; dx < dx1; ++dx) out[cx + dx] = t[-dx];
      else
        std::copy(t + dx0, t + dx1, out + cx + dx0);
      std::fill(out + cx + dx1, out + nxP, 0);
    };
    if (dy >= 0) put(dy, false);
    if (dyComputed > 0 && inResult(-dyComputed)) put(-dyComputed, true);
  };
  qpar::ParallelFor(nyP, lagRow);
  if (bOutOfMemory) throw std::bad_alloc();
  return true;
}

// The samples and measured points the lags came from, told apart without a copy of them: four
// lanes of a multiply-rotate hash over 64-bit words, each step a bijection of its lane, so that a
// change of one word always changes its lane and several changes meet by chance once in 2^64.
struct TFingerprint {
  int nx = 0, ny = 0;
  bool bMasked = false;
  std::uint64_t lanes[4] = {};
  std::uint64_t mask[4] = {};
  bool operator==(const TFingerprint& o) const {
    return nx == o.nx && ny == o.ny && bMasked == o.bMasked && std::equal(lanes, lanes + 4, o.lanes) &&
           std::equal(mask, mask + 4, o.mask);
  }
};

class CLanes {
 public:
  void Add(std::uint64_t v) {
    std::uint64_t& h = m_h[m_next];
    m_next = (m_next + 1) & 3;
    h += v * 0xC2B2AE3D27D4EB4Full;
    h = (h << 31) | (h >> 33);
    h *= 0x9E3779B185EBCA87ull;
  }
  void CopyTo(std::uint64_t* out) const { std::copy(m_h, m_h + 4, out); }

 private:
  std::uint64_t m_h[4] = {1, 2, 3, 4};
  unsigned m_next = 0;
};

TFingerprint FingerprintOf(const CKXMatrix16& source, const CMask* pMask) {
  TFingerprint f;
  f.nx = source.m_nx;
  f.ny = source.m_ny;
  const size_t n = source.GetSampleCount();
  const LONG* z = source.GetSamples();
  CLanes samples;
  size_t k = 0;
  for (; k + 2 <= n; k += 2)
    samples.Add(static_cast<std::uint32_t>(z[k]) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(z[k + 1])) << 32);
  if (k < n) samples.Add(static_cast<std::uint32_t>(z[k]));
  samples.CopyTo(f.lanes);
  if (pMask) {
    f.bMasked = true;
    CLanes measured;
    for (int j = 0; j < source.m_ny; ++j) {
      std::uint64_t w = 0;
      int nBits = 0;
      for (int i = 0; i < source.m_nx; ++i) {
        w = w << 1 | (pMask->IsMeasured(i, j) ? 1u : 0u);
        if (++nBits == 64) measured.Add(w), w = 0, nBits = 0;
      }
      measured.Add(w);
    }
    measured.CopyTo(f.mask);
  }
  return f;
}

// The last surface's lags, shared by the values read from them (Sz, Sal and Str of one parameter
// table), only while a reuse scope is open: kept with the fingerprint of the samples and measured
// points they came from, and given again only for the very same ones.
struct TCorrelationCache {
  std::mutex lock;
  int nScopes = 0;
  TFingerprint key;
  std::shared_ptr<const std::vector<LONG>> lags;
};

TCorrelationCache& Cache() {
  static TCorrelationCache c;
  return c;
}

}  // namespace

CCorrelationReuse::CCorrelationReuse() {
  std::lock_guard<std::mutex> hold(Cache().lock);
  ++Cache().nScopes;
}

CCorrelationReuse::~CCorrelationReuse() {
  std::shared_ptr<const std::vector<LONG>> given;  // freed after the lock is left
  std::lock_guard<std::mutex> hold(Cache().lock);
  if (--Cache().nScopes == 0) given = std::move(Cache().lags);
}

// The autocorrelation over the overlap of the surface and its shifted copy: the mean-free heights
// are zero-padded to at least the size plus the longest lag, so that no lag wraps around, and each lag's
// sum of products is divided by the number of point pairs it holds, then by the value at zero lag.
BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                        const CProxyBarGraph& progress, const CComputationContext& context) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_AUTOCORRELATION);
  pResult.reset();
  try {
    const int nx = pSource->m_nx, ny = pSource->m_ny;
    if (nx < 1 || ny < 1) return FALSE;
    const int nxP = PowerOfTwoAtLeast(nx), nyP = ny == 1 ? 1 : PowerOfTwoAtLeast(ny);
    const CMask* pMask = pSource->HasNonMeasuredPoints() ? pSource->GetMask() : nullptr;
    std::shared_ptr<const std::vector<LONG>> lags;
    TCorrelationCache& cache = Cache();
    TFingerprint key;
    bool bReuse;
    {
      std::lock_guard<std::mutex> hold(cache.lock);
      bReuse = cache.nScopes > 0;
    }
    if (bReuse) {
      key = FingerprintOf(*pSource, pMask);
      std::lock_guard<std::mutex> hold(cache.lock);
      if (cache.lags && cache.key == key) lags = cache.lags;
    }
    level.SetStage(20, 100);
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    if (lags) {
      std::copy(lags->begin(), lags->end(), pOut->GetSamples());
    } else {
      if (!CorrelationLags(*pSource, pMask, nxP, nyP, pOut->GetSamples())) return FALSE;
      std::lock_guard<std::mutex> hold(cache.lock);
      cache.lags.reset();
      if (bReuse && cache.nScopes > 0) {
        cache.key = key;
        cache.lags = std::make_shared<const std::vector<LONG>>(pOut->GetSamples(), pOut->GetSamples() + pOut->GetSampleCount());
      }
    }
    level.SetStage(100, 100);
    pOut->CopyHeader(pSource, FALSE);
    pOut->RecomputeZRange();
    pOut->NormaliseUnits(context);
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
                                                      const CComputationContext& context, PFN_USER_MESSAGE pfnMessage) {
  if (pFirst == nullptr || pSecond == nullptr) return nullptr;
  if ((pFirst->m_ny == 1) != (pSecond->m_ny == 1)) return nullptr;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(pFirst == pSecond ? IDS_PROGRESS_AUTOCORRELATION : IDS_PROGRESS_INTERCORRELATION);
  try {
    level.SetStage(10, 100);
    std::unique_ptr<CKXMatrix16> a, b;
    if (!ResampleSurfaceToMatch(pFirst, pSecond, a, b, FALSE, TRUE, pfnMessage, context, level) || !a || !b)
      AfxThrowUserException();
    const int w = std::max(a->m_nx, b->m_nx), h = std::max(a->m_ny, b->m_ny);
    PadCentreMatrix(h, a, w, context);
    PadCentreMatrix(h, b, w, context);
    const int nxP = PowerOfTwoAtLeast(w), nyP = PowerOfTwoAtLeast(h);
    if (nxP != w || nyP != h) {
      level.SetStage(12, 100);
      if (!ResampleMatrix16(a.get(), a, nxP, nyP, 0, FALSE, FALSE, TRUE, pfnMessage, context, level)) AfxThrowUserException();
      level.SetStage(14, 100);
      if (!ResampleMatrix16(b.get(), b, nxP, nyP, 0, FALSE, FALSE, TRUE, pfnMessage, context, level)) AfxThrowUserException();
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
    pOut->NormaliseUnits(context);
    SetCentredAxes(*pOut);
    level.SetStage(100, 100);
    std::unique_ptr<CKXMatrix16> pAuto;
    if (CircularCorrelationOfResampled(pFirst, pAuto, level, context, pfnMessage))
      pOut->SetStep(AXIS_Z, pAuto->m_dZStep);
    SetCentredAxes(*pOut);
    return pOut;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return nullptr;
}
