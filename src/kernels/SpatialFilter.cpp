/*
 * Moving-window filters for surfaces and profiles, built on one skeleton. Each filter fills in a
 * small set of rules and two window functions, and RunFilter enlarges the source past its edges,
 * slides the window over it, handles the mask, progress and cancelling, and returns a new matrix
 * with raw results. The filter then settles the Z range: smoothing filters compact it, slope-like
 * ones blank the units and set the offset to 0. Unmasked medians run their rows on several
 * threads, while the other paths are serial. Results are raw pointers that the caller owns, null
 * on bad arguments, exhausted memory or a cancel.
 */
#include "SpatialFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "EndEffects.h"
#include "FillNonMeasured.h"
#include "ParallelFor.h"
#include "ProxyBarGraph.h"
#include "resource.h"
#include "Saturated.h"

// The weights add up to 16, which becomes the divisor; for a profile only the first row counts and
// the divisor is 4.
const SHORT g_SpatialGaussianKernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
// Both Sobel tables add up to 0 over their nine cells, so a level area gives 0 on a surface.
const SHORT g_SpatialSobelXKernel[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const SHORT g_SpatialSobelYKernel[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};

namespace {

// Sums are gathered in 64 bits and held at the ends of LONG here instead of wrapping.
LONG ClampToLong(long long v) {
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

// The source enlarged by hx columns and hy rows on every side, contiguous, with its mask when the
// source has one. Method 0 (no extension) would leave the windows nothing to read beyond the
// edges: the edge samples are repeated instead.
struct TExtended {
  // Row-major, W cells per row; source point (x, y) lies at (x + hx, y + hy).
  int W = 0, H = 0;
  std::vector<LONG> z;
  std::vector<BYTE> mask;  // empty: no mask
  bool HasMask() const { return !mask.empty(); }
};

void BuildExtended(const CKXMatrix16& src, int hx, int hy, int nMethod, TExtended& ext) {
  if (nMethod == END_EFFECT_NONE) nMethod = END_EFFECT_CONSTANT;
  // A 100 x 50 source under a 5 x 3 window becomes 104 x 52, so the window centred on a corner
  // point still lies inside.
  ext.W = src.m_nx + 2 * hx;
  ext.H = src.m_ny + 2 * hy;
  ext.z.assign(static_cast<size_t>(ext.W) * ext.H, 0);
  if (src.GetMask()) ext.mask.assign(ext.z.size(), MASK_NOT_MEASURED);
  ExtendSamplesInto(src, hx, hx, hy, hy, nMethod, ext.z.data(), ext.HasMask() ? ext.mask.data() : nullptr, ext.W);
}

// Non-measured cells of the extended grid filled from their measured neighbours: linear along the
// row between measured samples (the nearest one beyond the last), then rows without any measured
// sample the same way along their columns.
std::vector<LONG> SimpleFilledCopy(const TExtended& ext) {
  // Needs a grid that has a mask. Measured cells keep their values, and if nothing at all is
  // measured the samples come back as they were.
  std::vector<LONG> z = ext.z;
  std::vector<char> done(z.size(), 0);
  const int W = ext.W, H = ext.H;
  for (int r = 0; r < H; ++r) {
    const size_t b = static_cast<size_t>(r) * W;
    int prev = -1;
    // c runs one past the row: the extra turn closes the gap after the last measured cell.
    for (int c = 0; c <= W; ++c) {
      if (c < W && ext.mask[b + c] != MASK_MEASURED) continue;
      if (c < W) done[b + c] = 1;
      if (prev < 0 && c == W) break;  // nothing measured in this row
      // Fills the gap between prev and c: 10, gap, gap, 40 becomes 10, 20, 30, 40. A gap open at
      // one end takes the value at its other end.
      for (int k = prev + 1; k < c; ++k) {
        double v;
        if (prev < 0) v = z[b + c];
        else if (c == W) v = z[b + prev];
        else v = z[b + prev] + (z[b + c] - static_cast<double>(z[b + prev])) * (k - prev) / (c - prev);
        z[b + k] = SaturatedRound(v);
        done[b + k] = 1;
      }
      prev = c;
    }
  }
  // After the first pass a row is either completely done or completely empty. Here the empty rows
  // are bridged between done ones; done is not updated, so filled cells are not taken as support
  // for others.
  for (int c = 0; c < W; ++c) {
    int prev = -1;
    for (int r = 0; r <= H; ++r) {
      const size_t i = static_cast<size_t>(r) * W + c;
      if (r < H && !done[i]) continue;
      if (prev < 0 && r == H) break;
      for (int k = prev + 1; k < r; ++k) {
        const size_t ik = static_cast<size_t>(k) * W + c;
        const size_t ip = static_cast<size_t>(prev) * W + c;
        double v;
        if (prev < 0) v = z[i];
        else if (r == H) v = z[ip];
        else v = z[ip] + (z[i] - static_cast<double>(z[ip])) * (k - prev) / (r - prev);
        z[ik] = SaturatedRound(v);
      }
      prev = r;
    }
  }
  return z;
}

// The extended grid with its non-measured points filled by the fill-in kernel; the row and column
// interpolation above when that kernel cannot fill it.
std::vector<LONG> FilledCopy(const TExtended& ext) {
  CKXMatrix16 grid(ext.W, ext.H);
  std::copy(ext.z.begin(), ext.z.end(), grid.GetSamples());
  auto mask = std::make_unique<CMask>(ext.W, ext.H);
  mask->Fill(MASK_MEASURED);
  for (int r = 0; r < ext.H; ++r)
    for (int c = 0; c < ext.W; ++c) mask->Cell(c, r) = ext.mask[static_cast<size_t>(r) * ext.W + c];
  // The grid takes over the mask, hence the release.
  grid.SetMask(mask.release());
  // The samples were written straight into the grid, so its Z range has to be brought up to date
  // before the grid is passed on.
  grid.RecomputeZRange();
  std::unique_ptr<CKXMatrix16> filled = FillNonMeasuredPointsMatrix(&grid, FALSE);
  // The result is read with the extended grid's indices, so a filled matrix of another size cannot
  // be used.
  if (!filled || filled->m_nx != ext.W || filled->m_ny != ext.H) return SimpleFilledCopy(ext);
  return std::vector<LONG>(filled->GetSamples(), filled->GetSamples() + ext.z.size());
}

// A window of the extended grid: its top-left cell and the row stride.
struct TWindow {
  // Points into the vectors of TExtended or the filled copy, which must not be resized while a
  // window is in use.
  const LONG* z;
  const BYTE* m;  // null without mask
  int stride;
  int wx, wy;
  LONG Z(int i, int j) const { return z[static_cast<ptrdiff_t>(j) * stride + i]; }
  // Valid only when m is not null; RunFilter sends unmasked windows to all(), whose functions do
  // not ask for it.
  bool Measured(int i, int j) const { return m[static_cast<ptrdiff_t>(j) * stride + i] == MASK_MEASURED; }
};

bool WindowAllMeasured(const TWindow& w) {
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i)
      if (w.m[static_cast<ptrdiff_t>(j) * w.stride + i] == MASK_NOT_MEASURED) return false;
  return true;
}

// What the skeleton asks of a filter beside its two window functions (given to RunFilter, called
// inline per point): all(window) for a window of measured cells, partial(window, filled, bKeep) for
// one with a non-measured cell (centre measured; bKeep false marks the point non-measured).
struct TFilterRules {
  UINT nLabelId = 0;  // 0: keep the caller's label
  int nMethod = -1;   // end-effect method; -1 the caller's
  // Fills the non-measured cells of the extended grid beforehand and hands partial() that version
  // as its second window.
  bool bNeedsFilled = false;
  // Also resets the progress when memory runs out, besides the message to the user.
  bool bResetOnMemory = false;
  // Optional: a whole row at once when there is no mask (a filter that can reuse work between
  // neighbouring windows); out receives nx values.
  std::function<void(const LONG* pTopLeft, int stride, int nx, int wx, int wy, LONG* out)> row;
};

// The window for output point (x, y) starts at cell (x, y) of the extended grid, so its centre (x
// + hx, y + hy) is the source point itself. A non-measured centre stays non-measured with sample
// 0; other points go to all() or partial() depending on whether their window has gaps. The result
// carries the source's header, but its Z range is left for the caller to set.
template <class All, class Partial>
CKXMatrix16* RunFilter(const CKXMatrix16* pSource, int wx, int wy, const TFilterRules& rules, const All& all,
                       const Partial& partial, const CComputationContext& context) {
  if (!pSource || wx < 1 || wy < 1) return nullptr;
  const int nx = pSource->m_nx, ny = pSource->m_ny;
  // A profile has no neighbouring rows, so the window shrinks to one row; kernels sized by the
  // caller must allow for this.
  if (ny == 1) wy = 1;
  // An even width is lopsided: wx = 4 gives hx = 2 and covers columns x - 2 to x + 1.
  const int hx = wx / 2, hy = wy / 2;
  const CProxyBarGraph progress;
  std::unique_ptr<CKXMatrix16> result;
  std::unique_ptr<CMask> mask;
  TExtended ext;
  std::vector<LONG> filled;
  try {
    BuildExtended(*pSource, hx, hy, rules.nMethod < 0 ? context.filter.nEndEffectMethod : rules.nMethod, ext);
    if (rules.bNeedsFilled && ext.HasMask()) filled = FilledCopy(ext);
    result = std::make_unique<CKXMatrix16>(nx, ny);
    if (ext.HasMask()) mask = std::make_unique<CMask>(nx, ny);
  } catch (const std::bad_alloc&) {
    if (rules.bResetOnMemory) progress.Reset();
    TellUser(context.GetMessageReceiver(), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return nullptr;
  }
  result->CopyHeader(pSource, FALSE);
  if (mask) mask->Fill(MASK_NOT_MEASURED);

  CNewProxyBagraphLevel level(progress);
  if (rules.nLabelId) level.SetTextFromResource(rules.nLabelId);
  level.SetStage(100, 100);
  // Reports progress about ten times over the surface, or at every row when there are fewer than
  // ten.
  const int nEvery = std::max(1, ny / 10);
  for (int y = 0; y < ny; ++y) {
    LONG* out = &result->At(0, y);
    if (rules.row && !ext.HasMask()) {
      // Rows are independent: the block up to the next progress report is shared out over the
      // worker threads, each row computed whole by one of them, so the result does not depend on
      // their number.
      const int yEnd = std::min(ny, (y / nEvery + 1) * nEvery);
      std::atomic<bool> bFailed{false};
      auto work = [&](int yy) {
        // The exception is caught inside the job, since it must not leave a worker thread; the
        // atomic flag carries the failure back to this thread.
        try {
          rules.row(&ext.z[static_cast<size_t>(yy) * ext.W], ext.W, nx, wx, wy, &result->At(0, yy));
        } catch (const std::bad_alloc&) {
          bFailed = true;
        }
      };
      const int y0 = y;
      auto rowJob = [&](int k) { work(y0 + k); };
      // The jobs use bFailed and other locals by reference, so they must have finished when this
      // call returns.
      qpar::ParallelFor(yEnd - y0, rowJob);
      if (bFailed) {
        if (rules.bResetOnMemory) level.Reset();
        TellUser(context.GetMessageReceiver(), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
        return nullptr;
      }
      if (!level.SetProgress(y, ny)) {
        level.Reset();
        return nullptr;
      }
      // The loop's own increment then moves on to the first row of the next block.
      y = yEnd - 1;
      continue;
    }
    for (int x = 0; x < nx; ++x) {
      const size_t at = static_cast<size_t>(y) * ext.W + x;
      TWindow w{&ext.z[at], ext.HasMask() ? &ext.mask[at] : nullptr, ext.W, wx, wy};
      if (!w.m) {
        out[x] = all(w);
        continue;
      }
      const BYTE centre = ext.mask[static_cast<size_t>(y + hy) * ext.W + x + hx];
      if (centre != MASK_MEASURED) {
        mask->Cell(x, y) = MASK_NOT_MEASURED;
        out[x] = 0;
        continue;
      }
      if (WindowAllMeasured(w)) {
        out[x] = all(w);
        mask->Cell(x, y) = centre;
        continue;
      }
      TWindow f = w;
      // The same cell in the filled copy; without one, f is simply w again.
      if (!filled.empty()) f.z = &filled[at];
      bool bKeep = true;
      out[x] = partial(w, f, bKeep);
      mask->Cell(x, y) = bKeep ? centre : MASK_NOT_MEASURED;
    }
    if (y % nEvery == 0 && !level.SetProgress(y, ny)) {
      level.Reset();
      return nullptr;
    }
  }
  // Ownership of the mask passes to the result; for an unmasked source the pointer released is
  // null.
  result->SetMask(mask.release());
  return result.release();
}

// ---- reductions ----

LONG WindowMean(const TWindow& w) {
  long long s = 0;
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i) s += w.Z(i, j);
  // Dividing twice truncates to the same value as dividing by the product, and wx * wy is not
  // formed as an int that could overflow.
  return ClampToLong(s / w.wx / w.wy);
}

LONG CentreOf(const TWindow& w) { return w.Z(w.wx / 2, w.wy / 2); }

LONG MaskedWindowMean(const TWindow& w) {
  long long s = 0, n = 0;
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i)
      if (w.Measured(i, j)) s += w.Z(i, j), ++n;
  // RunFilter calls this with a measured centre, so n is at least 1 there; the fallback guards the
  // division.
  return n ? ClampToLong(s / n) : CentreOf(w);
}

template <bool bMax>
LONG WindowExtreme(const TWindow& w, bool bMasked) {
  // Starts at the opposite end of the range, so the first cell counted replaces it. With bMasked
  // that relies on a measured cell in the window, which RunFilter ensures through the centre.
  LONG v = bMax ? std::numeric_limits<LONG>::min() : std::numeric_limits<LONG>::max();
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i) {
      if (bMasked && !w.Measured(i, j)) continue;
      v = bMax ? std::max(v, w.Z(i, j)) : std::min(v, w.Z(i, j));
    }
  return v;
}

// v[k] of the values sorted largest first, and v[k + 1].
void DescendingPair(LONG* v, int n, int k, LONG& a, LONG& b) {
  // Reorders v. Afterwards nothing behind position k is larger than v[k], so the largest value of
  // that tail is v[k + 1], without a full sort.
  std::nth_element(v, v + k, v + n, std::greater<LONG>());
  a = v[k];
  b = k + 1 < n ? *std::max_element(v + k + 1, v + n) : a;
}

// The median rules on values sorted largest first (v[k] = k-th largest). Quartile indices of
// windows of three points or fewer would reach past the last value: they are held at it.
template <class Value>
LONG MedianOfSorted(const Value& v, int n, LONG centre, bool bDenoise) {
  auto at = [&](int k) { return static_cast<long long>(v(std::min(k, n - 1))); };
  // The centre is kept if it lies between the quartiles, so only outlying points are replaced by
  // the median. For n = 9 the lower bound averages v[6] and v[7] and the upper bound is v[2].
  if (bDenoise) {
    const long long lo = (at(3 * n / 4) + at((3 * n + 3) / 4)) / 2;
    const long long hi = (at(n / 4) + at((n + 1) / 4)) / 2;
    if (lo <= centre && centre <= hi) return centre;
  }
  return static_cast<LONG>((at(n / 2) + at((n + 1) / 2)) / 2);
}

// Sliding median along a row: the window's values kept sorted (ascending); moving one column
// drops the leaving column and inserts the entering one.
void MedianRow(const LONG* pTopLeft, int stride, int nx, int wx, int wy, LONG* out, bool bDenoise,
               std::vector<LONG>& sorted) {
  // Needs a full window at the row's start and wx - 1 further columns after the last point, which
  // the extended grid provides.
  const int n = wx * wy;
  sorted.clear();
  for (int j = 0; j < wy; ++j)
    for (int i = 0; i < wx; ++i) sorted.push_back(pTopLeft[static_cast<ptrdiff_t>(j) * stride + i]);
  std::sort(sorted.begin(), sorted.end());
  const int hx = wx / 2, hy = wy / 2;
  for (int x = 0; x < nx; ++x) {
    if (x > 0) {
      for (int j = 0; j < wy; ++j) {
        const LONG* line = pTopLeft + static_cast<ptrdiff_t>(j) * stride;
        // Moving from x - 1 to x drops column x - 1 and takes in column x + wx - 1, one pair of
        // values per window row.
        const LONG gone = line[x - 1], come = line[x + wx - 1];
        // Equal values leave the sorted list as it is.
        if (gone == come) continue;
        // Branch-free ranks (the window is small): gone sits at p, come belongs at q.
        LONG* v = sorted.data();
        int p = 0, q = 0;
        for (int k = 0; k < n; ++k) {
          p += v[k] < gone;
          q += v[k] < come;
        }
        // Only the values between the two places move, by one position. In {1, 3, 5, 7}, replacing
        // 3 by 6 gives p = 1 and q = 3: 5 moves down and 6 goes to q - 1, since the removal
        // shifted its place, giving {1, 5, 6, 7}.
        if (q > p) {
          std::memmove(v + p, v + p + 1, sizeof(LONG) * static_cast<size_t>(q - 1 - p));
          v[q - 1] = come;
        } else {
          // The entering value is the smaller one: replacing 5 by 2 in {1, 3, 5, 7} gives p = 2
          // and q = 1, so 3 moves up and 2 takes its place.
          std::memmove(v + q + 1, v + q, sizeof(LONG) * static_cast<size_t>(p - q));
          v[q] = come;
        }
      }
    }
    const LONG centre = pTopLeft[static_cast<ptrdiff_t>(hy) * stride + x + hx];
    // The list is ascending while the median rules count from the largest, hence the reversed
    // index.
    out[x] = MedianOfSorted([&](int k) { return sorted[static_cast<size_t>(n - 1 - k)]; }, n, centre, bDenoise);
  }
}

// Used for the complete windows of a masked source. It must follow the same rules as MedianRow, or
// a point's median would depend on whether the source has a mask elsewhere. buf only saves
// allocations between calls.
LONG WindowMedian(const TWindow& w, bool bDenoise, std::vector<LONG>& buf) {
  const int n = w.wx * w.wy;
  buf.resize(static_cast<size_t>(n));
  int k = 0;
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i) buf[k++] = w.Z(i, j);
  if (bDenoise) {
    // The denoising rule also needs the quartiles, so the window is sorted completely.
    std::sort(buf.begin(), buf.end(), std::greater<LONG>());
    return MedianOfSorted([&](int k) { return buf[static_cast<size_t>(k)]; }, n, CentreOf(w), true);
  }
  // v[n/2] and v[(n+1)/2] are equal indices for even n, neighbours for odd n.
  LONG a, b;
  DescendingPair(buf.data(), n, n / 2, a, b);
  const LONG second = ((n + 1) / 2 == n / 2) ? a : b;
  return static_cast<LONG>((static_cast<long long>(a) + second) / 2);
}

LONG MaskedWindowMedian(const TWindow& w, std::vector<LONG>& buf) {
  buf.clear();
  for (int j = 0; j < w.wy; ++j)
    for (int i = 0; i < w.wx; ++i)
      if (w.Measured(i, j)) buf.push_back(w.Z(i, j));
  const int k = static_cast<int>(buf.size());
  if (k == 0) return CentreOf(w);
  if (k % 2) {
    std::nth_element(buf.begin(), buf.begin() + k / 2, buf.end(), std::greater<LONG>());
    return buf[k / 2];
  }
  LONG a, b;
  // For an even count the two middle values are averaged: k = 4 takes v[1] and v[2].
  DescendingPair(buf.data(), k, (k - 1) / 2, a, b);
  return static_cast<LONG>((static_cast<long long>(a) + b) / 2);
}

// Blanks both units of axis 3. ApplySpatialFilterByType puts the source's units back after its
// Gaussian smoothing.
void EmptyZUnits(CKXMatrix16& m) {
  m.SetStepUnit(3, CString());
  m.SetLengthUnit(3, CString());
}

// Slope results are not compacted, so their raw samples stay as computed. The range comes from the
// samples' extremes or from a recomputation, and the zero offset makes a raw 0 read as no slope.
void FinishSlope(CKXMatrix16& m, bool bFromMinMax) {
  if (bFromMinMax) {
    LONG lo, hi;
    m.GetMinMax(lo, hi);
    m.SetZRange(lo, hi);
  } else {
    m.RecomputeZRange();
  }
  m.m_dZOffset = 0.0;
  m.m_bZAbsolute = TRUE;
}

}  // namespace

// pKernel must hold wx * wy weights, row by row. nKernelNameId does not set a progress label; it
// decides how windows with gaps are treated.
CKXMatrix16* SpatialConvolutionFilter(const CKXMatrix16* pSource, const SHORT* pKernel, int wx, int wy,
                                      UINT nKernelNameId, BOOL bSlope, const CComputationContext& context) {
  if (!pSource || !pKernel || wx < 1 || wy < 1) return nullptr;
  // A profile reads the first row of the table only.
  const int wyUsed = pSource->m_ny == 1 ? 1 : wy;
  long long divisor = 0;
  for (int k = 0; k < wx * wyUsed; ++k) divisor += pKernel[k];
  // A table whose weights cancel, such as Sobel's, is applied without scaling.
  if (divisor == 0) divisor = 1;
  TFilterRules rules;
  const auto all = [&](const TWindow& w) {
    long long s = 0;
    for (int j = 0; j < w.wy; ++j)
      for (int i = 0; i < w.wx; ++i) s += static_cast<long long>(pKernel[j * w.wx + i]) * w.Z(i, j);
    return ClampToLong(s / divisor);
  };
  const auto partial = [&](const TWindow& w, const TWindow&, bool& bKeep) -> LONG {
    // Outside the Gaussian, a point whose window has a gap becomes non-measured. Signed weights no
    // longer cancel once a cell is missing: on a level 100, Sobel X without one of its +1 cells
    // would give -100.
    if (nKernelNameId != IDS_FILTER_GAUSSIAN) {
      bKeep = false;
      return CentreOf(w);
    }
    long long s = 0, sw = 0;
    for (int j = 0; j < w.wy; ++j)
      for (int i = 0; i < w.wx; ++i)
        if (w.Measured(i, j)) {
          s += static_cast<long long>(pKernel[j * w.wx + i]) * w.Z(i, j);
          // The weights present become the divisor: a 3 x 3 Gaussian lacking one corner divides by
          // 15, so a level area keeps its height.
          sw += pKernel[j * w.wx + i];
        }
    return sw ? ClampToLong(s / sw) : CentreOf(w);
  };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (!r) return nullptr;
  EmptyZUnits(*r);
  if (bSlope) FinishSlope(*r, false);
  else r->CompactZRange(context);
  return r.release();
}

CKXMatrix16* SpatialMeanFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context) {
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_MEAN;
  rules.bResetOnMemory = true;
  const auto all = [](const TWindow& w) { return WindowMean(w); };
  const auto partial = [](const TWindow& w, const TWindow&, bool&) { return MaskedWindowMean(w); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (r) r->CompactZRange(context);
  return r.release();
}

CKXMatrix16* SpatialMinimumFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context) {
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_MINIMUM;
  // Overrides the caller's end-effect method. Repeated edge samples bring no new value into a
  // window, so the extreme is one of the source points it covers.
  rules.nMethod = END_EFFECT_CONSTANT;
  rules.bResetOnMemory = true;
  const auto all = [](const TWindow& w) { return WindowExtreme<false>(w, false); };
  const auto partial = [](const TWindow& w, const TWindow&, bool&) { return WindowExtreme<false>(w, true); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (r) r->CompactZRange(context);
  return r.release();
}

CKXMatrix16* SpatialMaximumFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context) {
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_MAXIMUM;
  rules.nMethod = END_EFFECT_CONSTANT;
  const auto all = [](const TWindow& w) { return WindowExtreme<true>(w, false); };
  const auto partial = [](const TWindow& w, const TWindow&, bool&) { return WindowExtreme<true>(w, true); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (r) r->CompactZRange(context);
  return r.release();
}

CKXMatrix16* SpatialMedianFilter(const CKXMatrix16* pSource, int wx, int wy, BOOL bDenoise,
                                 const CComputationContext& context) {
  // Shared by the two window functions, which is possible because they run in the serial loop; the
  // threaded rows keep lists of their own.
  std::vector<LONG> buf;
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_MEDIAN;
  const auto all = [&](const TWindow& w) { return WindowMedian(w, bDenoise != FALSE, buf); };
  // Takes effect for sources without a mask, where neighbouring windows can share their sorted
  // values.
  rules.row = [bDenoise](const LONG* p, int stride, int nx, int wx2, int wy2, LONG* out) {
    std::vector<LONG> sorted;  // one per row: rows run on several threads
    MedianRow(p, stride, nx, wx2, wy2, out, bDenoise != FALSE, sorted);
  };
  const auto partial = [&](const TWindow& w, const TWindow&, bool&) { return MaskedWindowMedian(w, buf); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (r) r->CompactZRange(context);
  return r.release();
}

CKXMatrix16* SpatialGradientFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context) {
  if (!pSource || wx < 1 || wy < 1) return nullptr;
  // RunFilter makes the same reduction, but the weights built here need the final window size.
  if (pSource->m_ny == 1) wy = 1;
  const int hx = wx / 2, hy = wy / 2;
  const double halfPi = std::acos(0.0);
  std::vector<std::vector<float>> kernels;
  // A half sine from -1 at one edge through 0 at the centre to 1 at the other: five columns give
  // -1, -0.707, 0, 0.707, 1. The clamp is for the diagonals, where t exceeds 1 towards the
  // corners.
  auto weight = [&](double t) { return static_cast<float>(std::sin(halfPi * std::clamp(t, -1.0, 1.0))); };
  // The window's weights are the filter's first allocation: a window too large for memory fails
  // here, and is said as the filtering says it.
  try {
    // One-cell sides are handled apart because hx or hy is 0 there and would be a divisor below.
    if (wx == 1) {
      // A single point has no direction: its gradient is 0 (no kernel).
      if (hy > 0) {
        std::vector<float> k(static_cast<size_t>(wy));
        for (int i = 0; i < wy; ++i) k[i] = weight(static_cast<double>(i - hy) / hy);
        kernels.push_back(k);
      }
    } else if (wy == 1) {
      std::vector<float> k(static_cast<size_t>(wx));
      for (int i = 0; i < wx; ++i) k[i] = weight(static_cast<double>(i - hx) / hx);
      kernels.push_back(k);
    } else {
      // Directions at 0, 45, 90 and 135 degrees; the opposite ones differ only in sign, which the
      // absolute value in gradient removes.
      for (int d = 0; d < 4; ++d) {
        const double a = d * halfPi / 2;
        std::vector<float> k(static_cast<size_t>(wx) * wy);
        for (int j = 0; j < wy; ++j)
          for (int i = 0; i < wx; ++i)
            k[static_cast<size_t>(j) * wx + i] =
                weight(std::sin(a) * (j - hy) / static_cast<double>(hy) + std::cos(a) * (i - hx) / static_cast<double>(hx));
        kernels.push_back(k);
      }
    }
  } catch (const std::bad_alloc&) {
    TellUser(context.GetMessageReceiver(), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return nullptr;
  }
  auto gradient = [&](const TWindow& w) -> LONG {
    long double g = 0;
    for (const std::vector<float>& k : kernels) {
      long double d = 0;
      for (int j = 0; j < w.wy; ++j)
        for (int i = 0; i < w.wx; ++i) d += static_cast<long double>(w.Z(i, j)) * k[static_cast<size_t>(j) * w.wx + i];
      // The strongest response among the directions is the result; with no kernel it stays 0.
      g = std::max(g, std::fabs(d));
    }
    // Held at 4e18 before the conversion, because a value outside long long would make it
    // undefined; ClampToLong then brings it into LONG.
    return ClampToLong(static_cast<long long>(std::min<long double>(g, 4e18L)));
  };
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_GRADIENT;
  // The weights balance only over a complete window, so gaps are filled and partial() works on the
  // filled copy.
  rules.bNeedsFilled = true;
  rules.bResetOnMemory = true;
  const auto& all = gradient;
  const auto partial = [&](const TWindow&, const TWindow& f, bool&) { return gradient(f); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (!r) return nullptr;
  EmptyZUnits(*r);
  FinishSlope(*r, true);
  return r.release();
}

CKXMatrix16* SpatialLaplacianFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context) {
  auto laplacian = [](const TWindow& w) -> LONG {
    long long s = 0;
    for (int j = 0; j < w.wy; ++j)
      for (int i = 0; i < w.wx; ++i) s += w.Z(i, j);
    // The centre times the cell count less the window's sum, 0 on level ground. In a 3 x 3 window
    // a 10 among 9s gives 90 - 82 = 8.
    return ClampToLong(static_cast<long long>(w.wx) * w.wy * CentreOf(w) - s);
  };
  TFilterRules rules;
  rules.nLabelId = IDS_FILTER_LAPLACIAN;
  rules.bNeedsFilled = true;
  rules.bResetOnMemory = true;
  const auto& all = laplacian;
  const auto partial = [&](const TWindow&, const TWindow& f, bool&) { return laplacian(f); };
  std::unique_ptr<CKXMatrix16> r(RunFilter(pSource, wx, wy, rules, all, partial, context));
  if (!r) return nullptr;
  EmptyZUnits(*r);
  FinishSlope(*r, true);
  return r.release();
}

CKXMatrix16* SubtractSurfacesForResidue(const CKXMatrix16* pFiltered, const CKXMatrix16* pSource,
                                        PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (!pFiltered || !pSource) return nullptr;
  const int nx = pFiltered->m_nx, ny = pFiltered->m_ny;
  // The filtered surface may be smaller and is taken as centred on the source: a source 4 columns
  // wider is read from column 2 on.
  const int dx = pSource->m_nx - nx, dy = pSource->m_ny - ny;
  if (dx < 0 || dy < 0) return nullptr;  // the source must cover the filtered surface
  std::unique_ptr<CKXMatrix16> r;
  try {
    r = std::make_unique<CKXMatrix16>(nx, ny);
    // The result gets a copy of the filtered surface's mask and owns it; the source's mask is not
    // merged in.
    if (pFiltered->GetMask()) r->SetMask(new CMask(*pFiltered->GetMask()));
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return nullptr;
  }
  r->CopyHeader(pSource, FALSE);
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_SURFACES_SUBTRACTION);
  level.SetStage(100, 100);
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x)
      r->At(x, y) = ClampToLong(static_cast<long long>(pSource->At(x + dx / 2, y + dy / 2)) - pFiltered->At(x, y));
    if (!level.SetProgress(y, ny)) {
      level.Reset();
      return nullptr;
    }
  }
  r->CompactZRange(context);
  return r.release();
}

// Maps a filter number to its function and passes ownership of the result on to the caller. Types
// 4, 6 and 7 use fixed 3 x 3 tables and ignore wx and wy; an unknown number gives null.
CKXMatrix16* ApplySpatialFilterByType(const CKXMatrix16* pSource, int nType, int wx, int wy,
                                      const CComputationContext& context) {
  if (!pSource) return nullptr;
  switch (nType) {
    case 0: return SpatialMedianFilter(pSource, wx, wy, FALSE, context);
    case 1: return SpatialMaximumFilter(pSource, wx, wy, context);
    case 2: return SpatialMinimumFilter(pSource, wx, wy, context);
    case 3: return SpatialMeanFilter(pSource, wx, wy, context);
    case 4: {
      CKXMatrix16* p =
          SpatialConvolutionFilter(pSource, g_SpatialGaussianKernel, 3, 3, IDS_FILTER_GAUSSIAN, FALSE, context);
      // A smoothing keeps the source's units; its own Z step and offset (after compaction) stay.
      if (p) {
        p->SetStepUnit(3, pSource->GetStepUnit(3));
        p->SetLengthUnit(3, pSource->GetLengthUnit(3));
      }
      return p;
    }
    case 5: return SpatialLaplacianFilter(pSource, wx, wy, context);
    case 6: return SpatialConvolutionFilter(pSource, g_SpatialSobelXKernel, 3, 3, IDS_FILTER_SOBEL, TRUE, context);
    case 7: return SpatialConvolutionFilter(pSource, g_SpatialSobelYKernel, 3, 3, IDS_FILTER_SOBEL, TRUE, context);
    // The same median as type 0, but with the quartile test that spares points within the normal
    // spread.
    case 8: return SpatialMedianFilter(pSource, wx, wy, TRUE, context);
    case 9: return SpatialGradientFilter(pSource, wx, wy, context);
    default: return nullptr;
  }
}
