#include "FillNonMeasured.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Exceptions.h"
#include "KXMatrix16Series.h"
#include "afxres.h"
#include "Saturated.h"

namespace {

constexpr BYTE NM = MASK_NOT_MEASURED;

LONG ToLong(double v) {
  if (!(v == v)) return 0;
  return SaturatedLong(std::clamp(v, -2147483648.0, 2147483647.0));
}

// b + (c - b)(3s^2 - 2s^3): zero slope at both ends.
double SmoothStep(double b, double c, double s) {
  const double r = 1.0 - s;
  return r * (r * (r + 3.0 * s) * b + 3.0 * s * s * c) + s * s * s * c;
}

double InvSquare(double d) { return d == 0.0 ? 1.0 : 1.0 / (d * d); }

// ---- profiles ------------------------------------------------------------------------------------

void FillProfileGaps(LONG* z, const BYTE* cell, int n, LONG zMin, LONG zMax) {
  if (n < 2) return;
  const int L = std::max(2, SaturatedLong(n * 0.005));
  const double v = std::trunc((static_cast<double>(zMax) - zMin) * 0.1);
  int a = 0;
  for (;;) {
    while (cell[a] != NM && a < n - 1) ++a;
    if (cell[a] != NM) break;
    int c = a + 1;
    while (c < n - 1 && cell[c] == NM) ++c;
    if (c > n - 1) c = n - 1;
    if (a > 0) --a;
    // A gap at an end continues the measured side flat (an unmeasured end value of 0 would pull the
    // curve toward an arbitrary height); a profile without any measured point keeps the minimum.
    const bool bLeft = cell[a] == MASK_MEASURED, bRight = cell[c] == MASK_MEASURED;
    const double f = bLeft ? z[a] : bRight ? z[c] : z[a];
    const double g = bRight ? z[c] : f;

    std::int64_t m = 0, t = 0;
    if (a >= 1) {
      std::int64_t sum = 0;
      int cnt = 0;
      for (int k = a; k >= 1 && cnt < L; --k, ++cnt) sum += static_cast<std::int64_t>(z[k]) - z[k - 1];
      m = sum / cnt;
    }
    if (c < n - 1) {
      std::int64_t sum = 0;
      int cnt = 0;
      for (int k = c; k + 1 <= n - 1 && cnt < L; ++k, ++cnt) sum += static_cast<std::int64_t>(z[k + 1]) - z[k];
      t = sum / cnt;
    }
    const double lo = std::min(f, g) - v, hi = std::max(f, g) + v;
    const int E = (c - a) / 3;
    // The inner control points continue the slopes, pulled back so that they stay within 10 % of the
    // range beyond the end values.
    double G = a + E, H = std::trunc(f + static_cast<double>(m) * E);
    if (H > hi && m != 0) {
      const double K = std::trunc(std::abs((hi - f) / static_cast<double>(m)));
      G = a + K + 1;
      H = std::trunc(f + static_cast<double>(m) * (K + 1));
    }
    if (H < lo && m != 0) {
      const double K = std::trunc(std::abs((lo - f) / static_cast<double>(m)));
      G = a + K + 1;
      H = std::trunc(f + static_cast<double>(m) * (K + 1));
    }
    double P = c - E, M = std::trunc(g - static_cast<double>(t) * E);
    if (M > hi && t != 0) {
      const double K = std::trunc(std::abs((hi - g) / static_cast<double>(t)));
      P = c - K - 1;
      M = std::trunc(g - static_cast<double>(t) * (K + 1));
    }
    if (M < lo && t != 0) {
      const double K = std::trunc(std::abs((lo - g) / static_cast<double>(t)));
      P = c - K - 1;
      M = std::trunc(g - static_cast<double>(t) * (K + 1));
    }
    const double du = 1.0 / (8.0 * (c - a));
    for (double u = 0.0; u < 1.0; u += du) {
      const double V = 1.0 - u;
      const double x = std::trunc(V * (V * (3 * u * G + V * a) + 3 * u * u * P) + u * u * u * c + 0.5);
      double zc = std::trunc(V * (V * (3 * u * H + V * f) + 3 * u * u * M) + u * u * u * g);
      if (x == a) zc = f;
      if (x == c) zc = g;
      const int ix = SaturatedLong(x);
      if (ix >= a && ix <= c && cell[ix] == NM) z[ix] = ToLong(zc);
    }
    if (c + 1 >= n - 1) {
      // A last point left alone after a measured one is a gap of its own.
      if (c == n - 2 && cell[n - 1] == NM) {
        a = n - 1;
        continue;
      }
      break;
    }
    a = c;
  }
}

// ---- surfaces ------------------------------------------------------------------------------------

// A line of points through the surface: point i of the line is sample index start + i * stride.
struct Line {
  std::size_t start;
  std::ptrdiff_t stride;
  int n;
};

struct SurfaceWork {
  int nx, ny;
  LONG* z;                // the result
  const CMask* mask;      // the work mask
  std::vector<double> w1, w2;
  bool IsNM(std::size_t i) const {
    const int x = static_cast<int>(i % nx), y = static_cast<int>(i / nx);
    return mask->Cell(x, y) == NM;
  }
};

// Walks the gaps of a line: for each, fn(anchor, k) with anchor the point before the gap (the first
// point of the line for a gap at its start) and k the first point after it (the last point of the
// line when the gap runs to the end).
template <class Fn>
void ForEachGap(const SurfaceWork& w, const Line& line, Fn fn) {
  auto nm = [&](int i) { return w.IsNM(line.start + static_cast<std::ptrdiff_t>(i) * line.stride); };
  int i = 0;
  while (i < line.n - 1) {
    int j = i;
    while (j < line.n - 1 && !nm(j)) ++j;
    if (j >= line.n - 1) break;
    int k = j + 1;
    while (k < line.n - 1 && nm(k)) ++k;
    const int anchor = j > 0 ? j - 1 : 0;
    fn(anchor, k);
    if (!(k + 1 < line.n - 1)) break;
    i = k;
  }
}

std::size_t At(const Line& line, int i) { return line.start + static_cast<std::ptrdiff_t>(i) * line.stride; }

// Writes the smooth step into the gaps (non-measured points only); with pWeights, stores 1/d^2 there
// (d from dist(i, j), the distance in points between line positions).
template <class Dist>
void StepLine(SurfaceWork& w, LONG* z, const Line& line, std::vector<double>* pWeights, Dist dist) {
  ForEachGap(w, line, [&](int anchor, int k) {
    const double b = z[At(line, anchor)], c = z[At(line, k)];
    for (int p = anchor; p < k; ++p) {
      const std::size_t i = At(line, p);
      if (w.IsNM(i)) z[i] = ToLong(std::trunc(SmoothStep(b, c, static_cast<double>(p - anchor) / (k - anchor))));
    }
    if (pWeights)
      for (int q = anchor + 1; q <= k; ++q) (*pWeights)[At(line, q)] = InvSquare(std::min(dist(anchor, q), dist(q, k)));
  });
}

// Blends the smooth step into the gaps with the stored weights, which then take the mean weight.
template <class Dist>
void BlendLine(SurfaceWork& w, LONG* z, const Line& line, std::vector<double>& weights, Dist dist) {
  ForEachGap(w, line, [&](int anchor, int k) {
    const double b = z[At(line, anchor)], c = z[At(line, k)];
    for (int p = anchor; p < k; ++p) {
      const std::size_t i = At(line, p);
      if (!w.IsNM(i)) continue;
      const double v = std::trunc(SmoothStep(b, c, static_cast<double>(p - anchor) / (k - anchor)));
      const double wt = InvSquare(std::min(dist(anchor, p), dist(p, k)));
      const double W = weights[i];
      z[i] = ToLong(std::trunc((W * z[i] + wt * v) / (W + wt)));
      weights[i] = (W + wt) / 2;
    }
  });
}

double Straight(int i, int j) { return std::abs(j - i); }
double Diagonal(int i, int j) { return std::trunc(std::sqrt(2.0) * std::abs(j - i)); }

void FillCornerPoints(SurfaceWork& w, LONG zMin) {
  const int nx = w.nx, ny = w.ny;
  struct Corner {
    int x, y, dx, dy;
  };
  for (Corner c : {Corner{0, 0, 1, 1}, Corner{nx - 1, 0, -1, 1}, Corner{0, ny - 1, 1, -1}, Corner{nx - 1, ny - 1, -1, -1}}) {
    if (w.mask->Cell(c.x, c.y) != NM) continue;
    LONG vRow = zMin, vCol = zMin;
    for (int k = 0; 2 * k < nx; ++k) {
      const int x = c.x + k * c.dx;
      if (w.mask->Cell(x, c.y) == MASK_MEASURED) {
        vRow = w.z[static_cast<std::size_t>(c.y) * nx + x];
        break;
      }
    }
    for (int k = 0; 2 * k < ny; ++k) {
      const int y = c.y + k * c.dy;
      if (w.mask->Cell(c.x, y) == MASK_MEASURED) {
        vCol = w.z[static_cast<std::size_t>(y) * nx + c.x];
        break;
      }
    }
    w.z[static_cast<std::size_t>(c.y) * nx + c.x] = static_cast<LONG>((static_cast<std::int64_t>(vRow) + vCol) / 2);
  }
}

// One smoothing pass over the non-measured points: rows from src into dst, then columns in place in
// dst. The half-width of a point with weight W is 1 / W^0.33, at most h.
void SmoothFilledPoints(const SurfaceWork& w, const LONG* src, LONG* dst, int h, int a) {
  const int nx = w.nx, ny = w.ny;
  std::vector<double> tap(static_cast<std::size_t>(2 * h + 1));
  for (int k = -h; k <= h; ++k) tap[k + h] = std::exp(-std::abs(k) / (2.0 * a * a));
  auto halfWidth = [&](std::size_t i) {
    const double W = w.w1[i];
    // A point no pass reached has only its own value: averaging it over a one-sided neighbourhood
    // (it lies in a corner) would only bias it.
    if (!(W > 0)) return 0;
    const double r = std::trunc(1.0 / std::pow(W, 0.33));
    return r >= h ? h : SaturatedLong(r);
  };
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * nx + x;
      if (w.mask->Cell(x, y) != NM) continue;
      const int r = halfWidth(i);
      double s = 0, sk = 0;
      for (int q = std::max(0, x - r); q <= std::min(nx - 1, x + r); ++q) {
        const double k = tap[q - x + h];
        s += k * src[static_cast<std::size_t>(y) * nx + q];
        sk += k;
      }
      dst[i] = ToLong(std::trunc(s / sk));
    }
  for (int x = 0; x < nx; ++x)
    for (int y = 0; y < ny; ++y) {
      if (w.mask->Cell(x, y) != NM) continue;
      const std::size_t i = static_cast<std::size_t>(y) * nx + x;
      const int r = halfWidth(i);
      double s = 0, sk = 0;
      for (int q = std::max(0, y - r); q <= std::min(ny - 1, y + r); ++q) {
        const double k = tap[q - y + h];
        s += k * dst[static_cast<std::size_t>(q) * nx + x];
        sk += k;
      }
      dst[i] = ToLong(std::trunc(s / sk));
    }
}

void FillSurface(CKXMatrix16& result, const CMask& mask, LONG zMin) {
  const int nx = result.m_nx, ny = result.m_ny;
  const std::size_t n = result.GetSampleCount();
  SurfaceWork w{nx, ny, result.GetSamples(), &mask, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  LONG* z = w.z;

  FillCornerPoints(w, zMin);
  // The edge columns first, so that the row gaps that reach an edge have a value there.
  for (int x : {0, nx - 1}) {
    StepLine(w, z, Line{static_cast<std::size_t>(x), nx, ny}, nullptr, Straight);
    if (nx == 1) break;
  }
  for (int y = 0; y < ny; ++y) StepLine(w, z, Line{static_cast<std::size_t>(y) * nx, 1, nx}, &w.w1, Straight);
  for (int x = 0; x < nx; ++x) BlendLine(w, z, Line{static_cast<std::size_t>(x), nx, ny}, w.w1, Straight);

  std::vector<LONG> copy(z, z + n);
  if (nx == ny) {
    // Lines of constant x + y (x growing), then of constant x - y (x growing).
    for (int s = 0; s <= 2 * (nx - 1); ++s) {
      const int x0 = std::max(0, s - (ny - 1));
      const int x1 = std::min(nx - 1, s);
      const Line line{static_cast<std::size_t>(s - x0) * nx + x0, 1 - nx, x1 - x0 + 1};
      StepLine(w, copy.data(), line, &w.w2, Diagonal);
    }
    for (int d = -(ny - 1); d <= nx - 1; ++d) {
      const int x0 = std::max(0, d);
      const int x1 = std::min(nx - 1, d + ny - 1);
      const Line line{static_cast<std::size_t>(x0 - d) * nx + x0, nx + 1, x1 - x0 + 1};
      BlendLine(w, copy.data(), line, w.w2, Diagonal);
    }
  } else {
    w.w2 = w.w1;
  }

  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if (mask.Cell(x, y) != NM) continue;
      const std::size_t i = static_cast<std::size_t>(y) * nx + x;
      const double W = w.w1[i] + w.w2[i];
      // A point no pass reached keeps what it holds (the minimum, or a corner value); equal values
      // are kept as they are rather than put through a rounding division.
      if (W > 0 && z[i] != copy[i]) z[i] = ToLong(std::trunc((z[i] * w.w1[i] + copy[i] * w.w2[i]) / W));
      w.w1[i] = W / 2;
    }

  const int h = std::clamp(SaturatedLong(nx * 0.05), 10, 25);
  SmoothFilledPoints(w, z, copy.data(), h, h / 2);
  SmoothFilledPoints(w, copy.data(), z, std::max(1, h / 10), 1);
}

// A new mask: 22 at every point that is non-measured after one dilation step (8 neighbours).
std::unique_ptr<CMask> DilatedMask(const CKXMatrix16& matrix) {
  auto pBinary = NonMeasuredPointsToBinary(&matrix, 0);
  pBinary->Dilate(1);
  auto pMask = std::make_unique<CMask>(matrix.m_nx, matrix.m_ny);
  pMask->Fill(MASK_MEASURED);
  for (int y = 0; y < matrix.m_ny; ++y)
    for (int x = 0; x < matrix.m_nx; ++x)
      if (pBinary->At(x, y) != BINARY_CLEARED) pMask->Cell(x, y) = NM;
  return pMask;
}

}  // namespace

std::unique_ptr<CKXMatrix16> FillNonMeasuredPointsMatrix(const CKXMatrix16* pMatrix, BOOL bDilateFirst) {
  if (pMatrix == nullptr) return nullptr;
  try {
    if (pMatrix->GetMask() == nullptr) {
      std::unique_ptr<CKXObject> pClone(pMatrix->Clone());
      auto* p = dynamic_cast<CKXMatrix16*>(pClone.get());
      if (p == nullptr) return nullptr;
      pClone.release();
      return std::unique_ptr<CKXMatrix16>(p);
    }
    const int nKind = pMatrix->GetStudiableType();
    if (nKind != STUDIABLE_PROFILE && nKind != STUDIABLE_SURFACE) return nullptr;

    const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
    auto pResult = std::make_unique<CKXMatrix16>(nx, ny);
    pResult->CopyHeader(pMatrix, FALSE);
    std::unique_ptr<CMask> pDilated;
    if (bDilateFirst) pDilated = DilatedMask(*pMatrix);
    const CMask& mask = pDilated ? *pDilated : *pMatrix->GetMask();

    const LONG zMin = pMatrix->GetZMin();
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) pResult->At(x, y) = mask.Cell(x, y) != NM ? pMatrix->At(x, y) : zMin;

    if (nKind == STUDIABLE_PROFILE)
      FillProfileGaps(pResult->GetSamples(), mask.GetCells() + mask.CellIndex(0, 0), nx, pResult->GetZMin(),
                      pResult->GetZMax());
    else
      FillSurface(*pResult, mask, zMin);
    return pResult;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (CUserException&) {
    return nullptr;
  }
}

std::unique_ptr<CKXObject> FillNonMeasuredPoints(const CKXObject* pStudiable, BOOL bDilateFirst) {
  if (pStudiable == nullptr) return nullptr;
  const int nKind = pStudiable->GetStudiableType();
  if (nKind == STUDIABLE_PROFILE || nKind == STUDIABLE_SURFACE) {
    auto* pMatrix = dynamic_cast<const CKXMatrix16*>(pStudiable);
    if (pMatrix == nullptr) return nullptr;
    return FillNonMeasuredPointsMatrix(pMatrix, bDilateFirst);
  }
  if (nKind == STUDIABLE_PROFILE_SERIES || nKind == STUDIABLE_SURFACE_SERIES) {
    auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(pStudiable);
    if (pSeries == nullptr) return nullptr;
    const int nCount = static_cast<int>(pSeries->GetMemberArraySize());
    auto pNew = std::make_unique<CKXMatrix16Series>(nCount);
    for (int i = 0; i < nCount; ++i)
      pNew->SetMember(i, FillNonMeasuredPointsMatrix(pSeries->GetItemClamped(i), bDilateFirst).release());
    return pNew;
  }
  return nullptr;
}

std::unique_ptr<CBinaryMatrix> NonMeasuredPointsToBinary(const CKXMatrix16* pMatrix, int nBorder) {
  if (pMatrix == nullptr) return nullptr;
  nBorder = std::max(nBorder, 0);
  const int nx = pMatrix->m_nx, ny = pMatrix->m_ny;
  auto p = std::make_unique<CBinaryMatrix>(nx + 2 * nBorder, ny + 2 * nBorder);
  std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), BINARY_CLEARED);
  if (const CMask* pMask = pMatrix->GetMask())
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (pMask->Cell(x, y) == NM) p->At(x + nBorder, y + nBorder) = BINARY_SET;
  p->RecomputeZRange();
  return p;
}

void CopySamplesAndMask(CKXMatrix16* pTarget, const CKXMatrix16* pSource, const CComputationContext& context) {
  if (pTarget == nullptr || pSource == nullptr) return;
  if (pTarget->m_nx != pSource->m_nx || pTarget->m_ny != pSource->m_ny) return;
  std::copy(pSource->GetSamples(), pSource->GetSamples() + pSource->GetSampleCount(), pTarget->GetSamples());
  const CMask* pMask = pSource->GetMask();
  if (pMask == nullptr || pMask->IsUniform(MASK_MEASURED)) {
    pTarget->DeleteMask();
    pTarget->SetNoUsableHeights(FALSE);
  } else {
    pTarget->SetMask(new CMask(*pMask));
  }
  pTarget->CompactZRange(context);
}
