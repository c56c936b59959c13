/*
 * Computes greyscale erosion, dilation, opening and closing of a surface or a one-row profile,
 * with either a flat rectangle or a ball as the element. Sizes in millimetres become odd point
 * counts, a ball also becomes a table of Z offsets, and one kernel per element kind writes a new
 * surface, leaving the source untouched. Openings and closings run two kernel passes with the same
 * element, the second on the result of the first. Null or 0 stands for refused sizes as well as
 * for a cancel, and is handed up through each layer. A ball table must be used with the nX and nY
 * it was built for, because the kernels index it by them.
 */
#include "Morphology.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "ParallelRows.h"
#include "ProxyBarGraph.h"
#include "StringTable.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"
#include "KernelClones.h"

namespace {

// An element beyond this many points is refused: it would not fit in memory anyway.
constexpr double kMaxElementPoints = 1e7;
// Two sides that each pass the limit above could still multiply to 1e14 cells. This bound on the
// product also keeps the cell count of a built element within an int, which BallOperation's scan
// over nX * nY relies on.
constexpr double kMaxElementCells = 1e8;
// Rows between progress reports, at most this many reports per operation.
constexpr int kProgressReports = 20;  // each report is also where the row threads meet
// A flat element's columns: up to this many rows the window's rows are combined directly; beyond,
// by running extrema (three operations per point whatever the height), in strips of this many
// columns.
constexpr int kDirectColumnWindow = 7;
constexpr int kColumnStrip = 128;

// Sizes must be odd so that the element has a centre point with nX / 2 points on either side. The
// 0 that MorphologyElementPoints gives on failure is refused here, and so is an element of one
// point: a size of 1.4 steps rounds to 1 and yields no result.
bool ValidSizes(const CKXMatrix16* pSource, int nX, int nY) {
  if (pSource == nullptr || nX < 3 || nX % 2 == 0) return false;
  if (pSource->m_ny > 1) return nY >= 3 && nY % 2 == 1;
  return nY >= 1;  // a profile reads only the element rows that meet its one row
}

// The callers write all the samples themselves and then call RecomputeZRange, so the result is not
// usable before both are done.
std::unique_ptr<CKXMatrix16> NewResultLike(const CKXMatrix16* pSource) {
  auto p = std::make_unique<CKXMatrix16>(pSource->m_nx, pSource->m_ny);
  p->CopyHeader(pSource, FALSE);
  return p;
}

// Needs at least one sample, since s[0] is read first. The bounds come back as 64-bit values so
// that the caller can add element heights to them without overflow.
void SampleRange(const CKXMatrix16* p, long long& lo, long long& hi) {
  const LONG* s = p->GetSamples();
  const size_t n = p->GetSampleCount();
  LONG a = s[0], b = s[0];
  for (size_t k = 1; k < n; ++k) {
    a = std::min(a, s[k]);
    b = std::max(b, s[k]);
  }
  lo = a;
  hi = b;
}

// Values outside the LONG range stick to its nearest end instead of wrapping round: 3000000000
// becomes 2147483647.
LONG Saturate(long long v) {
  return static_cast<LONG>(std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Runs fnRow over every row in blocks, reporting progress after each block; false on a cancel.
template <class F>
bool ForRowsWithProgress(int ny, long long nWorkPerRow, const CProxyBarGraph& level, F fnRow) {
  // 1000 rows give blocks of 50 and so 20 reports. Below 20 rows the division gives 0, and the
  // lower bound of 1 keeps the loop advancing.
  const int nBlock = std::max(1, ny / kProgressReports);
  for (int y = 0; y < ny; y += nBlock) {
    const int yEnd = std::min(ny, y + nBlock);
    RunRowsInParallel(y, yEnd, nWorkPerRow, fnRow);
    // After a cancel the remaining rows are left unwritten, so a caller must drop its result when
    // this function returns false.
    if (!level.SetProgress(yEnd, ny)) {
      level.Reset();
      return false;
    }
  }
  return true;
}

// The inner loops of the ball operations: m[j] = max(m[j], z[j] - e) (dilation) or min(m[j], z[j] +
// e) over a contiguous run. They carry nearly all the work, so they are vectorised and built for
// wide vector units too (the best version is chosen when the program starts).
Q_CLONED_KERNEL void MaxShifted(LONG* __restrict m, const LONG* __restrict z, int n, LONG e) {
  // The subtraction is done in LONG, so the caller must know that z - e fits; BallOperation checks
  // this before choosing this overload. With e = 0 it is a plain running maximum, which is how
  // FlatOperation uses it. The two runs must not overlap.
  for (int j = 0; j < n; ++j) m[j] = std::max(m[j], z[j] - e);
}
Q_CLONED_KERNEL void MinShifted(LONG* __restrict m, const LONG* __restrict z, int n, LONG e) {
  for (int j = 0; j < n; ++j) m[j] = std::min(m[j], z[j] + e);
}
// z is widened before the shift, so the sum cannot wrap even when the surface uses nearly the
// whole LONG range.
Q_CLONED_KERNEL void MaxShifted(long long* __restrict m, const LONG* __restrict z, int n, long long e) {
  for (int j = 0; j < n; ++j) m[j] = std::max(m[j], static_cast<long long>(z[j]) - e);
}
Q_CLONED_KERNEL void MinShifted(long long* __restrict m, const LONG* __restrict z, int n, long long e) {
  for (int j = 0; j < n; ++j) m[j] = std::min(m[j], static_cast<long long>(z[j]) + e);
}

// The output must not overlap either input; the tall-window code meets this by always writing a
// different row from the ones it reads.
Q_CLONED_KERNEL void MaxOf(LONG* __restrict out, const LONG* __restrict a, const LONG* __restrict b, int n) {
  for (int j = 0; j < n; ++j) out[j] = std::max(a[j], b[j]);
}
Q_CLONED_KERNEL void MinOf(LONG* __restrict out, const LONG* __restrict a, const LONG* __restrict b, int n) {
  for (int j = 0; j < n; ++j) out[j] = std::min(a[j], b[j]);
}

// One output row of the ball erosion (bDilate false) or dilation, in the accumulator type T wide
// enough for every z +- e.
template <class T, bool bDilate>
void BallRow(const CKXMatrix16& src, const LONG* pElement, int nX, int nY, int i, LONG* pOut, std::vector<T>& m) {
  const int nx = src.m_nx, ny = src.m_ny;
  const int hX = nX / 2, hY = nY / 2;
  const LONG* s = src.GetSamples();
  const LONG* c = s + static_cast<size_t>(i) * nx;
  // The accumulator starts from the row itself, which amounts to an offset of 0 at the centre.
  // With a table from BuildBallElement this start never wins: the centre offset is 0 or negative,
  // so z - e is at least z and z + e at most z.
  m.assign(c, c + nx);
  for (int r = 0; r < nY; ++r) {
    const int y = i - hY + r;
    // Element rows that fall off the surface are left out, not padded, so near an edge the
    // extremum is taken over the part of the element that lies on the surface.
    if (y < 0 || y >= ny) continue;
    const LONG* row = s + static_cast<size_t>(y) * nx;
    const LONG* e = pElement + static_cast<size_t>(r) * nX;
    for (int k = 0; k < nX; ++k) {
      if (e[k] == BALL_ELEMENT_OUTSIDE) continue;
      const int w = k - hX;
      // Keeps j + w inside the row. With nx = 10 and w = -2, j runs from 2 to 9 and reads columns
      // 0 to 7; with w = 3 it runs from 0 to 6 and reads columns 3 to 9.
      const int j0 = std::max(0, -w), j1 = std::min(nx, nx - w);
      // An element wider than the surface has shifts that meet no column at all: nx = 5 and w = 6
      // give j1 = -1.
      if (j1 <= j0) continue;
      if constexpr (bDilate)
        MaxShifted(m.data() + j0, row + w + j0, j1 - j0, static_cast<T>(e[k]));
      else
        MinShifted(m.data() + j0, row + w + j0, j1 - j0, static_cast<T>(e[k]));
    }
  }
  for (int j = 0; j < nx; ++j) pOut[j] = Saturate(static_cast<long long>(m[j]));
}

// Each output row depends on the source and the element alone, so rows can be computed in any
// order and by several threads. The table is read row by row, nX entries each, with
// BALL_ELEMENT_OUTSIDE marking cells to skip.
std::unique_ptr<CKXMatrix16> BallOperation(const CKXMatrix16* pSource, const LONG* pElement, int nX, int nY,
                                           BOOL bLabel, bool bDilate) {
  if (pElement == nullptr || !ValidSizes(pSource, nX, nY)) return nullptr;
  CNewProxyBagraphLevel level;
  if (bLabel) level.SetTextFromResource(bDilate ? IDS_MORPHO_DILATION : IDS_MORPHO_EROSION);
  level.SetStage(100, 100);
  auto pResult = NewResultLike(pSource);

  // 32-bit arithmetic when every z - e (dilation) or z + e (erosion) fits, else 64-bit.
  long long zlo, zhi, elo = 0, ehi = 0;
  SampleRange(pSource, zlo, zhi);
  // Outside cells are skipped so that their marker value does not distort the range. Both bounds
  // start at 0 because BallRow begins with the unshifted row, which has to fit as well.
  for (int k = 0; k < nX * nY; ++k)
    if (pElement[k] != BALL_ELEMENT_OUTSIDE) {
      elo = std::min<long long>(elo, pElement[k]);
      ehi = std::max<long long>(ehi, pElement[k]);
    }
  // Dilation forms z - e, so its highest value pairs the highest z with the lowest e. For zhi =
  // 2147483000 and elo = -1000 the sum passes the LONG maximum, and the 64-bit path is taken.
  const long long lo = bDilate ? zlo - ehi : zlo + elo, hi = bDilate ? zhi - elo : zhi + ehi;
  const bool bNarrow = lo >= std::numeric_limits<LONG>::min() && hi <= std::numeric_limits<LONG>::max();

  const int nx = pSource->m_nx;
  const long long nWork = static_cast<long long>(nX) * nY * nx;
  auto row = [&](int i) {
    LONG* out = pResult->GetSamples() + static_cast<size_t>(i) * nx;
    if (bNarrow) {
      // One scratch row per thread, kept from row to row to avoid an allocation each time; BallRow
      // overwrites its old contents first.
      thread_local std::vector<LONG> m;
      if (bDilate)
        BallRow<LONG, true>(*pSource, pElement, nX, nY, i, out, m);
      else
        BallRow<LONG, false>(*pSource, pElement, nX, nY, i, out, m);
    } else {
      thread_local std::vector<long long> m;
      if (bDilate)
        BallRow<long long, true>(*pSource, pElement, nX, nY, i, out, m);
      else
        BallRow<long long, false>(*pSource, pElement, nX, nY, i, out, m);
    }
  };
  if (!ForRowsWithProgress(pSource->m_ny, nWork, level, row)) return nullptr;
  pResult->RecomputeZRange();
  return pResult;
}

// Minimum (bMax false) or maximum of each window of 2h+1 values, clipped at the ends (van Herk /
// Gil-Werman: three comparisons per value whatever the window).
// The values padded with the extremum's identity, then block by block of k: g the extrema from each
// block's start, s those up to its end.
template <bool bMax>
void RunningExtremumOf(const LONG* x, int n, int h, LONG* out, std::vector<LONG>& g, std::vector<LONG>& s,
                       std::vector<LONG>& padded) {
  // The padding of h values at each end makes the window of output j the padded entries j to j + k
  // - 1, so the ends need no special case.
  const int k = 2 * h + 1, L = n + 2 * h;
  const LONG id = bMax ? std::numeric_limits<LONG>::min() : std::numeric_limits<LONG>::max();
  auto op = [](LONG a, LONG b) { return bMax ? std::max(a, b) : std::min(a, b); };
  // The identity can never beat a real value, which is what clips the windows at the ends.
  padded.assign(static_cast<size_t>(L), id);
  std::copy_n(x, n, padded.begin() + h);
  const LONG* P = padded.data();
  g.resize(static_cast<size_t>(L));
  s.resize(static_cast<size_t>(L));
  for (int b = 0; b < L; b += k) {
    const int e = std::min(b + k, L);
    g[b] = P[b];
    for (int t = b + 1; t < e; ++t) g[t] = op(g[t - 1], P[t]);
    s[e - 1] = P[e - 1];
    for (int t = e - 2; t >= b; --t) s[t] = op(s[t + 1], P[t]);
  }
  // A window of k entries touches at most two blocks: s[j] covers it up to the end of the first,
  // g[j + k - 1] from the start of the second. For the maximum of 4 1 7 2 6 with h = 1, output 1
  // is the larger of s[1] = 4 and g[3] = 7, hence 7, the maximum of 4, 1 and 7.
  for (int j = 0; j < n; ++j) out[j] = op(s[j], g[j + k - 1]);
}

// Turns the run-time flag into a template argument, so that the inner loops need not test it for
// each value.
void RunningExtremum(const LONG* x, int n, int h, bool bMax, LONG* out, std::vector<LONG>& g, std::vector<LONG>& s) {
  thread_local std::vector<LONG> padded;
  if (bMax) RunningExtremumOf<true>(x, n, h, out, g, s, padded);
  else RunningExtremumOf<false>(x, n, h, out, g, s, padded);
}

std::unique_ptr<CKXMatrix16> FlatOperation(const CKXMatrix16* pSource, int nX, int nY, BOOL bLabel, bool bDilate) {
  if (!ValidSizes(pSource, nX, nY)) return nullptr;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  CNewProxyBagraphLevel level;
  if (bLabel) level.SetTextFromResource(bDilate ? IDS_MORPHO_DILATION : IDS_MORPHO_EROSION);
  level.SetStage(100, 100);
  auto pResult = NewResultLike(pSource);
  // The rectangle's extremum is the extremum over its rows of the rows' window extrema.
  std::vector<LONG> rows(pSource->GetSampleCount());
  const int hX = nX / 2, hY = nY / 2;
  auto rowPass = [&](int y) {
    thread_local std::vector<LONG> g, s;
    RunningExtremum(pSource->GetSamples() + static_cast<size_t>(y) * nx, nx, hX, bDilate,
                    rows.data() + static_cast<size_t>(y) * nx, g, s);
  };
  RunRowsInParallel(0, ny, 3LL * nx, rowPass);
  auto columnPass = [&](int i) {
    LONG* out = pResult->GetSamples() + static_cast<size_t>(i) * nx;
    // The window is clipped to the surface. For a profile y0 and y1 are both 0, so the row pass
    // result is simply copied.
    const int y0 = std::max(0, i - hY), y1 = std::min(ny - 1, i + hY);
    std::copy_n(rows.data() + static_cast<size_t>(y0) * nx, nx, out);
    for (int y = y0 + 1; y <= y1; ++y) {
      const LONG* r = rows.data() + static_cast<size_t>(y) * nx;
      if (bDilate)
        MaxShifted(out, r, nx, 0);
      else
        MinShifted(out, r, nx, 0);
    }
  };
  const int k = 2 * hY + 1;
  // When the window is taller than the surface, the direct way combines at most ny rows per output
  // row, so it is used there too.
  if (k <= kDirectColumnWindow || ny < k) {
    if (!ForRowsWithProgress(ny, static_cast<long long>(nY) * nx, level, columnPass)) return nullptr;
    pResult->RecomputeZRange();
    return pResult;
  }
  // A tall window: the same running extremum down the columns, whole rows at a time, in strips of
  // columns that keep the partial extrema small; outside the surface the extremum's identity.
  const LONG id = bDilate ? std::numeric_limits<LONG>::min() : std::numeric_limits<LONG>::max();
  // The strip count is rounded up: 300 columns give 3 strips of 128, 128 and 44. Strips write
  // separate columns, so they can run at the same time.
  const int L = ny + 2 * hY, nStrips = (nx + kColumnStrip - 1) / kColumnStrip;
  const std::vector<LONG> idRow(static_cast<size_t>(kColumnStrip), id);
  auto op = [bDilate](LONG* out, const LONG* a, const LONG* b, int n) { bDilate ? MaxOf(out, a, b, n) : MinOf(out, a, b, n); };
  auto strip = [&](int nStrip) {
    const int c0 = nStrip * kColumnStrip, w = std::min(kColumnStrip, nx - c0);
    thread_local std::vector<LONG> g, s;
    g.resize(static_cast<size_t>(L) * w);
    s.resize(static_cast<size_t>(L) * w);
    // Row t of the padded strip. Rows above and below the surface all share the one identity row,
    // which is long enough because w never exceeds kColumnStrip.
    auto P = [&](int t) { return t >= hY && t < hY + ny ? rows.data() + static_cast<size_t>(t - hY) * nx + c0 : idRow.data(); };
    auto G = [&](int t) { return g.data() + static_cast<size_t>(t) * w; };
    auto S = [&](int t) { return s.data() + static_cast<size_t>(t) * w; };
    for (int t = 0; t < L; ++t) {
      if (t % k == 0) std::copy_n(P(t), w, G(t));
      else op(G(t), G(t - 1), P(t), w);
    }
    for (int t = L - 1; t >= 0; --t) {
      // A backward run restarts at the last row of each block, and also at L - 1, since the last
      // block may be shorter than k.
      if (t % k == k - 1 || t == L - 1) std::copy_n(P(t), w, S(t));
      else op(S(t), S(t + 1), P(t), w);
    }
    // The same pairing as in RunningExtremumOf, with whole rows in place of single values. With ny
    // = 20 and nY = 9, output row 0 combines S(0) and G(8): four identity rows and surface rows 0
    // to 4.
    for (int j = 0; j < ny; ++j) op(pResult->GetSamples() + static_cast<size_t>(j) * nx + c0, S(j), G(j + k - 1), w);
  };
  // The helper's "rows" are strips here, so progress and cancelling go by strips.
  if (!ForRowsWithProgress(nStrips, 3LL * L * kColumnStrip, level, strip)) return nullptr;
  pResult->RecomputeZRange();
  return pResult;
}

// An opening (erosion, then dilation) or a closing (the reverse) on one level, each operation given
// half of it; op(studiable, bDilate) runs one operation without its label.
template <class F>
std::unique_ptr<CKXMatrix16> Pair(const CKXMatrix16* pSource, int nX, int nY, BOOL bLabel, bool bOpening, F op) {
  if (!ValidSizes(pSource, nX, nY)) return nullptr;
  CNewProxyBagraphLevel level;
  if (bLabel) level.SetTextFromResource(bOpening ? IDS_MORPHO_OPENING : IDS_MORPHO_CLOSING);
  level.SetStage(50, 100);
  // The second argument is bDilate: an opening passes false here and true in the second call, a
  // closing the reverse. Swapping the two would turn one operation into the other.
  std::unique_ptr<CKXMatrix16> pFirst = op(pSource, !bOpening);
  // A cancel in the first half ends the pair, so a half-done opening is never returned.
  if (!pFirst) return nullptr;
  level.SetStage(100, 100);
  return op(pFirst.get(), bOpening);
}

}  // namespace

// The largest 1, 2 or 5 times a power of ten that does not exceed x, apart from the tolerance
// below: 37 gives c = 10 and q = 3.7, hence 20, and 0.07 gives 0.05. Zero, negative, infinite and
// NaN input gives 0.
double FloorTo125Series(double x) {
  if (!(x > 0) || !std::isfinite(x)) return 0.0;
  const double c = std::pow(10.0, std::floor(std::log10(x)));
  const double q = x / c;
  // log10 may land a hair below an exact power: 10 must stay 10, not become 5.
  if (q >= 10.0 * (1 - 1e-12)) return 10.0 * c;
  return q >= 5 ? 5 * c : (q >= 2 ? 2 * c : c);
}

int MorphologyElementPoints(double dSizeMm, double dStepMm) {
  // The conditions are written as negated comparisons so that NaN fails them too. The quotient is
  // tested as well, since a tiny step can make it infinite.
  if (!(dStepMm > 0) || !(dSizeMm >= 0) || !std::isfinite(dSizeMm / dStepMm)) return 0;
  const double r = dSizeMm / dStepMm;
  if (r > kMaxElementPoints) return 0;
  int n = RoundToLong(r);
  // An even count goes up, never down: 10.2 steps round to 10 and become 11. A size of 0 gives a
  // single point.
  if (n % 2 == 0) ++n;
  return n;
}

// Fills the table row by row with Z offsets in sample steps, 0 or negative, deepest at the centre.
// The old table is released first, so a failure leaves pElement empty; the counts are written on
// success only, and either pointer may be null.
int BuildBallElement(const CKXMatrix16* pStudiable, std::unique_ptr<LONG[]>& pElement, double dDiameterMm, int* pnX,
                     int* pnY) {
  pElement.reset();
  if (pStudiable == nullptr) return 0;
  const double sx = pStudiable->GetStepMm(AXIS_X), sy = pStudiable->GetStepMm(AXIS_Y);
  const double sz = pStudiable->GetStepMm(AXIS_Z);
  const int nX = MorphologyElementPoints(dDiameterMm, sx);
  const int nY = pStudiable->m_ny > 1 ? MorphologyElementPoints(dDiameterMm, sy) : 1;
  // The product is formed in double, since two large counts would overflow an int before the
  // comparison.
  if (nX < 1 || nY < 1 || !(sz > 0) || !std::isfinite(sz) || static_cast<double>(nX) * nY > kMaxElementCells)
    return 0;
  pElement.reset(new LONG[static_cast<size_t>(nX) * nY]);
  const double R2 = dDiameterMm * dDiameterMm / 4;
  for (int r = 0; r < nY; ++r) {
    const double u = (r - nY / 2) * (pStudiable->m_ny > 1 ? sy : 0.0);
    for (int c = 0; c < nX; ++c) {
      const double w = (c - nX / 2) * sx;
      // d is the squared height of the ball above its centre plane. For a diameter of 10 mm and
      // steps of 1 mm, 3 mm off centre gives 25 - 9 = 16, a height of 4 mm, stored as -4000 with a
      // Z step of 0.001 mm. At 5 mm along both axes d is -25, so the cell is outside.
      const double d = R2 - (u * u + w * w);
      pElement[static_cast<size_t>(r) * nX + c] = d < 0 ? BALL_ELEMENT_OUTSIDE : RoundToLong(-std::sqrt(d) / sz);
    }
  }
  if (pnX) *pnX = nX;
  if (pnY) *pnY = nY;
  return 1;
}

// Accepts profiles only; the row count is then 1 and is not handed back.
int BuildDiskStructuringElement(const CKXMatrix16* pStudiable, double dSizeMm, std::unique_ptr<LONG[]>& pElement,
                                int& nPoints) {
  nPoints = 0;
  int nY = 0;
  if (!pStudiable || pStudiable->m_ny != 1) return 0;
  return BuildBallElement(pStudiable, pElement, dSizeMm, &nPoints, &nY);
}

// The result follows the ball's centre, not its contact with the surface: a ball of 10 mm lowers a
// flat surface by 5 mm. MorphologicalFilterStudiable undoes this offset; a direct caller has to
// allow for it.
std::unique_ptr<CKXMatrix16> BallErosion(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel) {
  return BallOperation(pStudiable, pElement, nX, nY, bLabel, false);
}

std::unique_ptr<CKXMatrix16> BallDilation(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                          BOOL bLabel) {
  return BallOperation(pStudiable, pElement, nX, nY, bLabel, true);
}

std::unique_ptr<CKXMatrix16> FlatErosion(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel) {
  return FlatOperation(pStudiable, nX, nY, bLabel, false);
}

std::unique_ptr<CKXMatrix16> FlatDilation(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel) {
  return FlatOperation(pStudiable, nX, nY, bLabel, true);
}

// No height correction is needed, because the dilation raises what the erosion lowered by the same
// radius. The single operations run without a label, as Pair has already set the one for the
// opening.
std::unique_ptr<CKXMatrix16> BallOpening(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel) {
  if (pElement == nullptr) return nullptr;
  return Pair(pStudiable, nX, nY, bLabel, true, [&](const CKXMatrix16* p, bool bDilate) {
    return BallOperation(p, pElement, nX, nY, FALSE, bDilate);
  });
}

std::unique_ptr<CKXMatrix16> BallClosing(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel) {
  if (pElement == nullptr) return nullptr;
  return Pair(pStudiable, nX, nY, bLabel, false, [&](const CKXMatrix16* p, bool bDilate) {
    return BallOperation(p, pElement, nX, nY, FALSE, bDilate);
  });
}

std::unique_ptr<CKXMatrix16> FlatOpening(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel) {
  return Pair(pStudiable, nX, nY, bLabel, true,
              [&](const CKXMatrix16* p, bool bDilate) { return FlatOperation(p, nX, nY, FALSE, bDilate); });
}

std::unique_ptr<CKXMatrix16> FlatClosing(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel) {
  return Pair(pStudiable, nX, nY, bLabel, false,
              [&](const CKXMatrix16* p, bool bDilate) { return FlatOperation(p, nX, nY, FALSE, bDilate); });
}

int MorphologicalFilterStudiable(const CKXMatrix16* pStudiable, const CMask* pMask,
                                 std::unique_ptr<CKXMatrix16>& pFiltered, BOOL bWantFiltered,
                                 std::unique_ptr<CKXMatrix16>& pResidue, BOOL bWantResidue, int nOperation,
                                 int nElement, int& nX, int& nY, double dSizeMm) {
  if (pStudiable == nullptr || (!bWantFiltered && !bWantResidue)) return 0;
  pFiltered.reset();
  pResidue.reset();
  // This range test takes the two constants as the ends of the operation codes, so a new code must
  // lie between them and have its own case below. Otherwise it would fall into the default branch
  // and run as an opening followed by a closing.
  if (nOperation < MORPHO_CLOSING || nOperation > MORPHO_OPENING_CLOSING) return 0;
  // The counts are handed back to the caller even if the filter then fails. A count of 0 needs no
  // test here: building the ball or ValidSizes refuses it.
  nX = MorphologyElementPoints(dSizeMm, pStudiable->GetStepMm(AXIS_X));
  nY = pStudiable->m_ny > 1 ? MorphologyElementPoints(dSizeMm, pStudiable->GetStepMm(AXIS_Y)) : 1;
  const int ex = nX, ey = nY;

  std::unique_ptr<LONG[]> pElement;
  const bool bBall = nElement == 1;
  // A value other than 1 selects the flat element, for which no table is built and e stays null.
  if (bBall && !BuildBallElement(pStudiable, pElement, dSizeMm)) return 0;
  const LONG* e = pElement.get();
  auto closing = [&](const CKXMatrix16* p, BOOL bLabel) {
    return bBall ? BallClosing(p, e, ex, ey, bLabel) : FlatClosing(p, ex, ey, bLabel);
  };
  auto opening = [&](const CKXMatrix16* p, BOOL bLabel) {
    return bBall ? BallOpening(p, e, ex, ey, bLabel) : FlatOpening(p, ex, ey, bLabel);
  };

  std::unique_ptr<CKXMatrix16> pResult;
  switch (nOperation) {
    case MORPHO_CLOSING:
      pResult = closing(pStudiable, TRUE);
      break;
    case MORPHO_OPENING:
      pResult = opening(pStudiable, TRUE);
      break;
    case MORPHO_DILATION:
      pResult = bBall ? BallDilation(pStudiable, e, ex, ey, TRUE) : FlatDilation(pStudiable, ex, ey, TRUE);
      break;
    case MORPHO_EROSION:
      pResult = bBall ? BallErosion(pStudiable, e, ex, ey, TRUE) : FlatErosion(pStudiable, ex, ey, TRUE);
      break;
    default: {
      const bool bClosingFirst = nOperation == MORPHO_CLOSING_OPENING;
      const UINT a = bClosingFirst ? IDS_MORPHO_CLOSING : IDS_MORPHO_OPENING;
      const UINT b = bClosingFirst ? IDS_MORPHO_OPENING : IDS_MORPHO_CLOSING;
      CNewProxyBagraphLevel level;
      level.SetText(LoadStringById(a) + CString(u" + ") + LoadStringById(b));
      level.SetStage(50, 100);
      // Both steps use the same element and run unlabelled, so the combined text set above stays
      // in place.
      std::unique_ptr<CKXMatrix16> pFirst = bClosingFirst ? closing(pStudiable, FALSE) : opening(pStudiable, FALSE);
      if (pFirst) {
        level.SetStage(100, 100);
        pResult = bClosingFirst ? opening(pFirst.get(), FALSE) : closing(pFirst.get(), FALSE);
      }
      break;
    }
  }
  if (!pResult) return 0;

  if (bBall && (nOperation == MORPHO_DILATION || nOperation == MORPHO_EROSION)) {
    // The ball's centre rides half a diameter above (dilation) or below (erosion) the surface.
    const double dFactor = UnitToMillimetreFactor(pStudiable->GetLengthUnit(AXIS_Z));
    const double dStep = pStudiable->GetStepInLengthUnits(AXIS_Z);
    // Converts the half diameter from millimetres to the Z unit and then to sample steps. With 10
    // mm, a factor of 0.001 and a step of 1, the shift is 5000 steps: down after a dilation, up
    // after an erosion.
    const double dShift = (nOperation == MORPHO_DILATION ? -0.5 : 0.5) * dSizeMm / dFactor / dStep;
    if (!std::isfinite(dShift)) return 0;
    const long long s = RoundToLong(dShift);
    LONG* z = pResult->GetSamples();
    // s is 64-bit, so the sum is formed without overflow and then limited to the LONG range.
    for (size_t k = 0, n = pResult->GetSampleCount(); k < n; ++k) z[k] = Saturate(z[k] + s);
    pResult->RecomputeZRange();
  }

  if (bWantResidue) {
    // The residue is the source minus the filtered surface. It has to be formed before pResult is
    // moved into pFiltered below, which leaves pResult null.
    pResidue = std::make_unique<CKXMatrix16>(*pStudiable);
    pResidue->Subtract(*pResult);
    pResidue->RecomputeZRange();
    if (pMask) pResidue->SetMask(new CMask(*pMask));
  }
  if (bWantFiltered) {
    // Each output gets its own copy of the mask, and the caller's mask is left alone.
    if (pMask) pResult->SetMask(new CMask(*pMask));
    pFiltered = std::move(pResult);
  }
  return 1;
}

std::unique_ptr<CKXMatrix16> ProfileEnvelopeOpening(BOOL bFlat, double dSizeMm, const CKXMatrix16* pProfile) {
  if (pProfile == nullptr) return nullptr;
  try {
    // BuildBallElement derives its column count by the same call, so n matches the table built
    // below. Passing one element row limits this function to profiles: a surface with more rows is
    // refused by ValidSizes.
    const int n = MorphologyElementPoints(dSizeMm, pProfile->GetStepMm(AXIS_X));
    if (bFlat) return FlatOpening(pProfile, n, 1, TRUE);
    std::unique_ptr<LONG[]> pElement;
    if (!BuildBallElement(pProfile, pElement, dSizeMm)) return nullptr;
    return BallOpening(pProfile, pElement.get(), n, 1, TRUE);
  } catch (const std::bad_alloc&) {
    // Running out of memory gives null like a refused size or a cancel, so the caller cannot tell
    // them apart. Other exceptions pass through.
    CProxyBarGraph().Reset();
    return nullptr;
  }
}
