/*
 * Extracts the network of fine valleys of a surface as short straight vectors with a depth and a
 * length. ComputeMicroValleyNetwork runs the chain: remove the form, threshold, smooth, mark
 * valley points, thicken and thin them to a skeleton, then trace it. The skeleton map is reworked
 * in place, first from thick to thin, then from ones to neighbour counts, and last to visited
 * marks, so these steps depend on their order. Depths are read from the smoothed surface, which
 * must have the skeleton's size.
 */
#include "MicroValleys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BearingCurve.h"
#include "Exceptions.h"
#include "HeightTransforms.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// The half is added with the sign of the value, so 2.5 gives 3 and -2.5 gives -3; heights below
// zero round as the mirror image of those above.
LONG RoundHalfAway(double x) { return SaturatedLong(x >= 0 ? x + 0.5 : x - 0.5); }

std::unique_ptr<CKXMatrix16> ZeroMapLike(const CKXMatrix16& m) {
  auto p = std::make_unique<CKXMatrix16>(m.m_nx, m.m_ny);
  p->CopyHeader(&m, FALSE);
  std::fill_n(p->GetSamples(), p->GetSampleCount(), 0);
  return p;
}

// Neighbour offsets (dx, dy) in the bit order of the thinning code, most significant first.
constexpr int kCodeDx[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
// The offsets go round the point without a gap, from up-left by left, down and right to up, so
// shifting a pattern by one place turns it by 45 degrees.
constexpr int kCodeDy[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

}  // namespace

// Averages a window of up to 2 * hx + 1 by 2 * hy + 1 points. Running sums make the cost per point
// independent of the window size. pResult is replaced only on success, so a cancelled run leaves
// the caller's old result.
int MovingAverageSmooth(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int hx, int hy,
                        const CComputationContext& context, const CProxyBarGraph& progress) {
  if (pSource == nullptr) return 0;
  CNewProxyBagraphLevel level(progress);
  const CKXMatrix16& s = *pSource;
  const int nx = s.m_nx, ny = s.m_ny;
  auto r = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(s.Clone()));
  // Column sums over rows 0..i-1, so that any run of rows is one difference.
  std::vector<std::int64_t> cum(static_cast<size_t>(ny + 1) * nx, 0);
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j)
      cum[static_cast<size_t>(i + 1) * nx + j] = cum[static_cast<size_t>(i) * nx + j] + s.At(j, i);
  std::vector<std::int64_t> prefix(nx + 1);
  for (int i = 0; i < ny; ++i) {
    // The window shrinks equally on both sides near a border: with hy = 2, row 1 averages rows 0
    // to 2 and row 0 only itself. This keeps it centred, so a sloping surface is not pulled to one
    // side at its edges.
    const int d = std::min({i, hy, ny - 1 - i});
    const std::int64_t* top = &cum[static_cast<size_t>(i - d) * nx];
    const std::int64_t* bottom = &cum[static_cast<size_t>(i + d + 1) * nx];
    prefix[0] = 0;
    // Entry j holds the sum of the window's rows over columns 0 to j - 1, so a window's total is
    // the difference of two entries.
    for (int j = 0; j < nx; ++j) prefix[j + 1] = prefix[j] + (bottom[j] - top[j]);
    for (int j = 0; j < nx; ++j) {
      const int e = std::min({j, hx, nx - 1 - j});
      const double n = static_cast<double>(2 * d + 1) * (2 * e + 1);
      r->At(j, i) = RoundHalfAway(static_cast<double>(prefix[j + e + 1] - prefix[j - e]) / n);
    }
    if (i % 5 == 0 && !level.SetProgress(i, ny)) {
      level.Reset();
      return 0;
    }
  }
  r->CompactZRange(context);
  pResult = std::move(r);
  return 1;
}

int RemoveFormByMovingAverage(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int a,
                              const CComputationContext& context, const CProxyBarGraph& progress) {
  if (pSource == nullptr) return 0;
  a = std::max(a, 2);
  // Half of one a-th of the width, divided in whole numbers first: 1008 points with a = 5 give
  // 201, half of it is 100.5, and hx becomes 101. Small maps still get a half width of 1.
  const int hx = std::max(1, static_cast<int>(RoundHalfAway((pSource->m_nx / a) * 0.5)));
  const int hy = std::max(1, static_cast<int>(RoundHalfAway((pSource->m_ny / a) * 0.5)));
  std::unique_ptr<CKXMatrix16> pMean;
  const int nResult = MovingAverageSmooth(pSource, pMean, hx, hy, context, progress);
  if (!nResult) return 0;
  std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(pSource->Clone()));
  r->Subtract(*pMean);
  pResult = std::move(r);
  return nResult;
}

// Marks a point by the heights on a ring of eight points two steps away. s counts the ring's
// strict minima that are not below the centre; n counts how often the ring passes between above
// and below the centre. Differences 5, 1, 5, 6, 5, 1, 5, 6 give s = 2 and n = 0: the ring lies
// above the centre with two low passages, as on a valley floor, and the point is marked. Four or
// more changes also mark it.
std::unique_ptr<CKXMatrix16> DetectValleyPoints(const CKXMatrix16& S) {
  auto r = ZeroMapLike(S);
  static constexpr int di[8] = {-2, -2, 0, 2, 2, 2, 0, -2};
  static constexpr int dj[8] = {0, 2, 2, 2, 0, -2, -2, -2};
  for (int i = 2; i <= S.m_ny - 3; ++i)
    for (int j = 2; j <= S.m_nx - 3; ++j) {
      const std::int64_t c = S.At(j, i);
      std::int64_t d[8];
      for (int k = 0; k < 8; ++k) d[k] = S.At(j + dj[k], i + di[k]) - c;
      int s = 0;
      for (int k = 0; k < 8; ++k)
        if (d[k] >= 0 && d[k] < d[(k + 7) % 8] && d[k] < d[(k + 1) % 8]) ++s;
      int n = 0;
      std::int64_t last = 0;
      // The last non-zero difference serves as the predecessor of the first, which closes the
      // ring. Zeros are skipped, so a flat ring gives no change and no mark.
      for (int k = 7; k >= 0 && last == 0; --k) last = d[k];
      for (int k = 0; k < 8; ++k) {
        if (d[k] == 0) continue;
        if ((d[k] > 0) != (last > 0)) ++n;
        last = d[k];
      }
      if ((n == 0 && s > 1) || (n == 2 && s > 0) || n > 3) r->At(j, i) = 1;
    }
  r->RecomputeZRange();
  return r;
}

// Grows the marked points by one in all eight directions, which bridges small gaps before
// thinning. The result goes to a second map; grown in place, new points would spread further
// within the same scan. The border stays 0.
std::unique_ptr<CKXMatrix16> DilateBinaryMap(const CKXMatrix16& V) {
  auto r = ZeroMapLike(V);
  for (int i = 1; i < V.m_ny - 1; ++i)
    for (int j = 1; j < V.m_nx - 1; ++j) {
      LONG v = V.At(j, i);
      for (int k = 0; k < 8 && v == 0; ++k)
        if (V.At(j + kCodeDx[k], i + kCodeDy[k]) >= 1) v = 1;
      r->At(j, i) = v;
    }
  r->RecomputeZRange();
  return r;
}

// Entry k tells whether neighbour code k matches the pattern in one of its eight rotations. A '1'
// demands a set neighbour, a '0' a clear one, and other characters accept both. A null or short
// pattern gives a table without matches, with which thinning would remove nothing.
std::array<bool, 256> BuildThinningTable(const char* pPattern) {
  std::array<bool, 256> table{};
  if (pPattern == nullptr || std::strlen(pPattern) < 8) return table;
  for (int rot = 0; rot < 8; ++rot) {
    char p[8];
    for (int b = 0; b < 8; ++b) p[b] = pPattern[(b + rot) % 8];
    for (int k = 0; k < 256; ++k) {
      bool bMatch = true;
      for (int b = 0; b < 8 && bMatch; ++b) {
        const int bit = (k >> (7 - b)) & 1;
        if ((p[b] == '1' && bit != 1) || (p[b] == '0' && bit != 0)) bMatch = false;
      }
      if (bMatch) table[k] = true;
    }
  }
  return table;
}

void ThinSkeleton(CKXMatrix16& K) {
  // Unrotated, this matches a point with left and up set and with down, down-right and right
  // clear, for example code 65 (binary 01000001).
  const std::array<bool, 256> table = BuildThinningTable("X1X000X1");
  for (bool bRemoved = true; bRemoved;) {
    bRemoved = false;
    for (int i = 1; i < K.m_ny - 1; ++i)
      for (int j = 1; j < K.m_nx - 1; ++j) {
        if (K.At(j, i) != 1) continue;
        int code = 0;
        for (int b = 0; b < 8; ++b) code = (code << 1) | (K.At(j + kCodeDx[b], i + kCodeDy[b]) != 0 ? 1 : 0);
        if (table[code]) {
          // Removal takes effect at once, so the points tested next see it. Decided on an
          // unchanged copy, both sides of a line two points thick could go together.
          K.At(j, i) = 0;
          bRemoved = true;
        }
      }
  }
}

void CountSkeletonNeighbours(CKXMatrix16& K) {
  for (int i = 1; i < K.m_ny - 1; ++i)
    for (int j = 1; j < K.m_nx - 1; ++j) {
      if (K.At(j, i) == 0) continue;
      LONG n = 0;
      for (int b = 0; b < 8; ++b) n += K.At(j + kCodeDx[b], i + kCodeDy[b]) != 0 ? 1 : 0;
      // Counting in place is sound because a point with neighbours keeps a non-zero value. An
      // isolated point becomes 0 and drops out; line ends get 1, inner line points 2, junctions
      // more.
      K.At(j, i) = n;
    }
  K.RecomputeZRange();
}

void VectorizeValleySkeleton(CKXMatrix16& K, const CKXMatrix16& S, CSKVectorArray& vectors, int& nCount) {
  vectors.RemoveAll();
  nCount = 0;
  const int nx = K.m_nx, ny = K.m_ny;
  // A cleared border keeps the walk below inside the map.
  for (int j = 0; j < nx; ++j) K.At(j, 0) = K.At(j, ny - 1) = 0;
  for (int i = 0; i < ny; ++i) K.At(0, i) = K.At(nx - 1, i) = 0;
  // Trace order: up, up-right, right, down-right, down, down-left, left, up-left.
  static constexpr int tdx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int tdy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  // Depths are measured downwards from the highest stored Z of the smoothed surface.
  const double c = S.GetZMax();
  const double fx = nx > 1 ? nx - 1.0 : 1.0, fy = ny > 1 ? ny - 1.0 : 1.0;
  for (int i = 1; i < ny - 1; ++i)
    for (int j = 1; j < nx - 1; ++j) {
      if (K.At(j, i) != 2) continue;
      CSKVector v;
      v.x1 = j / fx;
      v.y1 = i / fy;
      int x = j, y = i, g = 0;
      double sum = 0.0;
      // Follows points with exactly two neighbours, marking them -1 so that no later vector uses
      // them again. The walk moves to the first positive neighbour in trace order; a line end or
      // junction stops it, becomes the vector's end and keeps its value for other vectors.
      while (K.At(x, y) == 2) {
        K.At(x, y) = -1;
        ++g;
        sum += c - S.At(x, y);
        for (int k = 0; k < 8; ++k) {
          const int u = x + tdx[k], w = y + tdy[k];
          if (u >= 0 && w >= 0 && u < nx && w < ny && K.At(u, w) > 0) {
            x = u;
            y = w;
            break;
          }
        }
        // A vector takes at most ten points, so a curved valley is followed by several short ones.
        // Points still holding 2 start further vectors later in the scan.
        if (g > 9) break;
      }
      v.x2 = x / fx;
      v.y2 = y / fy;
      // The depth is a mean over the visited points: with c = 100, samples 60 and 40 add up to 100
      // over 2 points, or 50 steps. g is at least 1, since the starting point holds 2.
      v.dDepth = S.m_dZStep * (sum / g) / S.m_dZRatio;
      vectors.Add(v);
      ++nCount;
    }
  K.RecomputeZRange();
}

// Vector ends are fractions of the extent, so they are scaled by the map's size in millimetres: on
// a 1 mm by 1 mm map, differences of 0.3 and 0.4 give a length of 0.5.
void ComputeValleyVectorLengths(const CKXMatrix16& S, CSKVectorArray& vectors, int nCount) {
  const double sx = (S.m_nx - 1) * S.m_dXStep * UnitToMillimetreFactor(S.m_strXStepUnit);
  const double sy = (S.m_ny - 1) * S.m_dYStep * UnitToMillimetreFactor(S.m_strYStepUnit);
  for (int k = 0; k < nCount && k < vectors.GetSize(); ++k) {
    CSKVector& v = vectors[k];
    const double dx = (v.x2 - v.x1) * sx, dy = (v.y2 - v.y1) * sy;
    v.dLength = std::sqrt(dx * dx + dy * dy);
  }
}

// Vectors with a depth outside dLowest to dHighest, limits included, count for none of the
// results. The mean depth gives short and long vectors the same weight. Without a vector in range
// the results are 0.
void ValleyNetworkStatistics(int nCount, double& dTotalLength, const CSKVectorArray& vectors, double& dLargestDepth,
                             double& dMeanDepth, double dLowest, double dHighest) {
  dTotalLength = dLargestDepth = dMeanDepth = 0.0;
  double sum = 0.0;
  int n = 0;
  for (int k = 0; k < nCount && k < vectors.GetSize(); ++k) {
    const CSKVector& v = vectors[k];
    if (v.dDepth < dLowest || v.dDepth > dHighest) continue;
    dTotalLength += v.dLength;
    dLargestDepth = n == 0 ? v.dDepth : std::max(dLargestDepth, v.dDepth);
    sum += v.dDepth;
    ++n;
  }
  if (n > 0) dMeanDepth = sum / n;
}

int ComputeMicroValleyNetwork(const CKXMatrix16* pSource, CSKVectorArray& vectors, int& nCount,
                              std::unique_ptr<CKXMatrix16>& pSmoothed, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  nCount = 0;
  pSmoothed.reset();
  if (pSource == nullptr) return 0;
  CNewProxyBagraphLevel level;
  try {
    level.SetTextFromResource(IDS_PROGRESS_FORM_REMOVING);
    level.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> R;
    // Failed steps throw to the handler at the end, which does the cleaning up for all of them.
    if (!RemoveFormByMovingAverage(pSource, R, 5, context, level)) AfxThrowUserException();
    level.SetTextFromResource(IDS_PROGRESS_THRESHOLDING);
    level.SetStage(30, 100);
    CKXMatrix16 curve(1000, 1), density(1000, 1);
    ComputeAbbottCurve(&density, R.get(), &curve);
    const double x = AbbottCurvePositionOfRatio(&curve, 5.0);
    std::unique_ptr<CKXMatrix16> T;
    if (!ThresholdHeights(R.get(), T, TRUE, TRUE, 1.0 - x, 0.0, pfnMessage, context) || !T) AfxThrowUserException();
    // Each intermediate map is released as soon as its successor exists, which limits the memory
    // held at once.
    R.reset();
    level.SetTextFromResource(IDS_PROGRESS_FILTERING);
    level.SetStage(50, 100);
    std::unique_ptr<CKXMatrix16> S;
    if (!MovingAverageSmooth(T.get(), S, 2, 2, context, level)) AfxThrowUserException();
    T.reset();
    level.SetText(CString());
    std::unique_ptr<CKXMatrix16> V = DetectValleyPoints(*S);
    level.SetTextFromResource(IDS_PROGRESS_VECTORIZING_FURROWS);
    level.SetStage(55, 100);
    std::unique_ptr<CKXMatrix16> K = DilateBinaryMap(*V);
    V.reset();
    level.SetStage(60, 100);
    ThinSkeleton(*K);
    level.SetStage(70, 100);
    CountSkeletonNeighbours(*K);
    level.SetStage(100, 100);
    VectorizeValleySkeleton(*K, *S, vectors, nCount);
    K.reset();
    // The lengths need the traced vectors and the surface's steps, so this comes before S is
    // handed to the caller.
    ComputeValleyVectorLengths(*S, vectors, nCount);
    pSmoothed = std::move(S);
    return 1;
  } catch (const CUserException&) {
  }
  // Vectors already traced are dropped, so a failure reports an empty network; pSmoothed is still
  // null from the start.
  level.Reset();
  vectors.RemoveAll();
  nCount = 0;
  return 0;
}
