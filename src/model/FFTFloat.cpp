// The single-precision transforms in float arithmetic: a first radix-4 pass fused with the
// bit-reversal reordering, one radix-2 pass when the length is an odd power of two, then radix-4
// passes, eight floats (four pairs) per register with fused multiply-adds. The twiddles are computed
// in double and rounded once to float. Rows are done one at a time in cache; columns in stripes
// copied to a per-thread buffer, as the exact transforms do.
#include "FFT.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "FFTKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define Q_FFTF_X86 1
#include "VectorState.h"
#endif

namespace fft {

namespace {
// Apart from the exact transforms' helpers, which a unity build may put beside these.
namespace fastpass {

#ifdef Q_FFTF_X86

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Below this length the exact transforms serve (the fused first pass needs four pairs per quarter).
constexpr int kMinFastLength = 16;

// The float twiddles of one length and sign. Pass of quarter length m (block 4m): for every group
// of four k < m, 24 floats: W^k, W^2k, W^3k for the four k, W = e^(sign 2 pi i / 4m). The radix-2
// pass of half-length 4 (odd powers of two only) has its four W^k, W = e^(sign 2 pi i / 8), first.
struct FloatPlan {
  int n = 0;
  bool bRadix2 = false;
  std::vector<float> tw;
  std::vector<std::size_t> offsets;  // of every radix-4 pass, m = 4 or 8, then times 4
};

std::unique_ptr<FloatPlan> BuildFloatPlan(int n, int nSign) {
  auto plan = std::make_unique<FloatPlan>();
  plan->n = n;
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  plan->bRadix2 = (nLog & 1) != 0;
  // e^(sign 2 pi i j / len), j reduced below len so that the angle stays exact.
  auto put = [&](long long j, long long len) {
    const double a = nSign * kTwoPi * static_cast<double>(j % len) / static_cast<double>(len);
    plan->tw.push_back(static_cast<float>(std::cos(a)));
    plan->tw.push_back(static_cast<float>(std::sin(a)));
  };
  int m = 4;
  if (plan->bRadix2) {
    for (int k = 0; k < 4; ++k) put(k, 8);
    m = 8;
  }
  for (; m < n; m *= 4) {
    plan->offsets.push_back(plan->tw.size());
    for (int k0 = 0; k0 < m; k0 += 4)
      for (int j = 1; j <= 3; ++j)
        for (int k = k0; k < k0 + 4; ++k) put(static_cast<long long>(j) * k, 4LL * m);
  }
  return plan;
}

std::atomic<FloatPlan*> g_floatPlans[2][31];
std::mutex g_floatPlanMutex;

const FloatPlan& GetFloatPlan(int n, int nSign) {
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  std::atomic<FloatPlan*>& slot = g_floatPlans[nSign > 0 ? 1 : 0][nLog];
  FloatPlan* p = slot.load(std::memory_order_acquire);
  if (p) return *p;
  std::lock_guard<std::mutex> lock(g_floatPlanMutex);
  p = slot.load(std::memory_order_relaxed);
  if (!p) {
    p = BuildFloatPlan(n, nSign).release();
    slot.store(p, std::memory_order_release);
  }
  return *p;
}

struct FloatPlanReaper {
  ~FloatPlanReaper() {
    for (auto& row : g_floatPlans)
      for (auto& slot : row) delete slot.exchange(nullptr);
  }
} g_floatPlanReaper;

template <class T>
T* Scratch(std::size_t n) {
  thread_local std::unique_ptr<T[]> data;
  thread_local std::size_t size = 0;
  if (n > size) {
    data.reset(new T[n]);
    size = n;
  }
  return data.get();
}

#define Q_FMA __attribute__((target("avx2,fma")))

// z * w for four pairs.
Q_FMA inline __m256 CMul(__m256 z, __m256 w) {
  const __m256 wr = _mm256_moveldup_ps(w);
  const __m256 wi = _mm256_movehdup_ps(w);
  return _mm256_fmaddsub_ps(z, wr, _mm256_mul_ps(_mm256_permute_ps(z, 0xB1), wi));
}

// z * J with J = i (sign +1) or -i (sign -1): the parts swapped and one negated, exactly.
Q_FMA inline __m256 MulJ(__m256 z, __m256 jSign) { return _mm256_xor_ps(_mm256_permute_ps(z, 0xB1), jSign); }

Q_FMA inline __m256 JSign(int nSign) {
  return nSign > 0 ? _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f)
                   : _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
}

// A pair (re, im) as a register of four copies.
Q_FMA inline __m256 Broadcast(const float* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return _mm256_castpd_ps(_mm256_set1_pd(d));
}

// The length-4 transform of four inputs in bit-reversed order (slots 0, 1, 2, 3 are the sub-
// transforms 0, 2, 1, 3), each already multiplied by its twiddle.
Q_FMA inline void Radix4(__m256& x0, __m256& x1, __m256& x2, __m256& x3, __m256 jSign) {
  const __m256 s0 = _mm256_add_ps(x0, x1), d0 = _mm256_sub_ps(x0, x1);
  const __m256 s1 = _mm256_add_ps(x2, x3), d1 = MulJ(_mm256_sub_ps(x2, x3), jSign);
  x0 = _mm256_add_ps(s0, s1);
  x2 = _mm256_sub_ps(s0, s1);
  x1 = _mm256_add_ps(d0, d1);
  x3 = _mm256_sub_ps(d0, d1);
}

// ---- rows ---------------------------------------------------------------------------------------

// Lane j of x0 .. x3 (one pair each) as the block of four pairs at dst + 8 * blocks[j].
Q_FMA inline void StoreBlocks(float* dst, const std::uint32_t* blocks, __m256 x0, __m256 x1, __m256 x2, __m256 x3) {
  const __m256d t0 = _mm256_unpacklo_pd(_mm256_castps_pd(x0), _mm256_castps_pd(x1));
  const __m256d t1 = _mm256_unpackhi_pd(_mm256_castps_pd(x0), _mm256_castps_pd(x1));
  const __m256d t2 = _mm256_unpacklo_pd(_mm256_castps_pd(x2), _mm256_castps_pd(x3));
  const __m256d t3 = _mm256_unpackhi_pd(_mm256_castps_pd(x2), _mm256_castps_pd(x3));
  auto at = [&](int j) { return reinterpret_cast<double*>(dst + 8 * static_cast<std::size_t>(blocks[j])); };
  _mm256_storeu_pd(at(0), _mm256_permute2f128_pd(t0, t2, 0x20));
  _mm256_storeu_pd(at(1), _mm256_permute2f128_pd(t1, t3, 0x20));
  _mm256_storeu_pd(at(2), _mm256_permute2f128_pd(t0, t2, 0x31));
  _mm256_storeu_pd(at(3), _mm256_permute2f128_pd(t1, t3, 0x31));
}

// dst = the first radix-4 pass of the bit-reversed src: block j of four pairs holds the pairs
// r, r + n/2, r + n/4, r + 3n/4 of src, r the bit-reversed j over n/4. Four consecutive r per
// register; a transpose of 4 x 4 pairs makes the four blocks.
Q_FMA void FirstPassRow(float* dst, const float* src, int n, const std::uint32_t* rev4, __m256 jSign) {
  const std::size_t q = static_cast<std::size_t>(n) / 4;
  for (std::size_t r = 0; r < q; r += 4) {
    const float* p = src + 2 * r;
    __m256 x0 = _mm256_loadu_ps(p), x1 = _mm256_loadu_ps(p + 4 * q);
    __m256 x2 = _mm256_loadu_ps(p + 2 * q), x3 = _mm256_loadu_ps(p + 6 * q);
    Radix4(x0, x1, x2, x3, jSign);
    StoreBlocks(dst, rev4 + r, x0, x1, x2, x3);
  }
}

// The radix-2 pass of half-length 4 over n pairs.
Q_FMA void Radix2Row(float* p, int n, const float* tw) {
  const __m256 w = _mm256_loadu_ps(tw);
  for (int b = 0; b < n; b += 8) {
    float* a = p + 2 * static_cast<std::size_t>(b);
    const __m256 x0 = _mm256_loadu_ps(a);
    const __m256 t = CMul(_mm256_loadu_ps(a + 8), w);
    _mm256_storeu_ps(a, _mm256_add_ps(x0, t));
    _mm256_storeu_ps(a + 8, _mm256_sub_ps(x0, t));
  }
}

// One radix-4 pass of quarter length m (a multiple of 4) over nLen pairs.
Q_FMA void Radix4Row(float* p, int nLen, int m, const float* tw, __m256 jSign) {
  const std::size_t o = 2 * static_cast<std::size_t>(m);
  for (int b = 0; b < nLen; b += 4 * m) {
    float* blk = p + 2 * static_cast<std::size_t>(b);
    const float* w = tw;
    for (int k = 0; k < m; k += 4, w += 24) {
      float* a = blk + 2 * static_cast<std::size_t>(k);
      __m256 x0 = _mm256_loadu_ps(a);
      __m256 x1 = CMul(_mm256_loadu_ps(a + o), _mm256_loadu_ps(w + 8));       // W^2k: sub-transform 2
      __m256 x2 = CMul(_mm256_loadu_ps(a + 2 * o), _mm256_loadu_ps(w));       // W^k: sub-transform 1
      __m256 x3 = CMul(_mm256_loadu_ps(a + 3 * o), _mm256_loadu_ps(w + 16));  // W^3k
      Radix4(x0, x1, x2, x3, jSign);
      _mm256_storeu_ps(a, x0);
      _mm256_storeu_ps(a + o, x1);
      _mm256_storeu_ps(a + 2 * o, x2);
      _mm256_storeu_ps(a + 3 * o, x3);
    }
  }
}

// Passes of quarter length from m on up to the block of nLen pairs, twiddles from pass index i.
Q_FMA void RowPasses(float* p, int nLen, int m, std::size_t i, const FloatPlan& plan, __m256 jSign) {
  for (; m < nLen; m *= 4, ++i) Radix4Row(p, nLen, m, plan.tw.data() + plan.offsets[i], jSign);
}

// Runs of this many pairs stay in the first cache level: the early passes run run by run.
constexpr int kRowBlock = 4096;

// The passes after the first, in place on the row.
Q_FMA void LaterPassesRow(float* pRow, int n, const FloatPlan& plan, __m256 jSign) {
  int m = 4;
  if (plan.bRadix2) {
    Radix2Row(pRow, n, plan.tw.data());
    m = 8;
  }
  // The passes whose blocks fit a run, run by run; then the rest over the whole row.
  std::size_t i = 0;
  int mBlock = m;
  std::size_t nInBlock = 0;
  while (4 * mBlock <= std::min(n, kRowBlock)) {
    mBlock *= 4;
    ++nInBlock;
  }
  const int nRun = mBlock;  // the block length reached: m * 4^nInBlock
  if (nInBlock > 0) {
    for (int b = 0; b < n; b += nRun) RowPasses(pRow + 2 * static_cast<std::size_t>(b), nRun, m, 0, plan, jSign);
    i = nInBlock;
    m = nRun;
  }
  RowPasses(pRow, n, m, i, plan, jSign);
}

Q_FMA void TransformRowFast(float* pRow, int n, int nSign, const FloatPlan& plan, const std::uint32_t* rev4) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256 jSign = JSign(nSign);
  float* pCopy = Scratch<float>(2 * static_cast<std::size_t>(n));
  std::memcpy(pCopy, pRow, 2 * static_cast<std::size_t>(n) * sizeof(float));
  FirstPassRow(pRow, pCopy, n, rev4, jSign);
  LaterPassesRow(pRow, n, plan, jSign);
}

// The four pairs (a, b) of the real parts of four pairs of each of two rows.
Q_FMA inline __m256 Interleave(const float* pA, const float* pB) {
  return _mm256_blend_ps(_mm256_loadu_ps(pA), _mm256_moveldup_ps(_mm256_loadu_ps(pB)), 0xAA);
}

// As FirstPassRow, of the complex row a + i b made of the real parts of two rows.
Q_FMA void FirstPassRealPair(float* dst, const float* pA, const float* pB, int n, const std::uint32_t* rev4,
                             __m256 jSign) {
  const std::size_t q = static_cast<std::size_t>(n) / 4;
  for (std::size_t r = 0; r < q; r += 4) {
    const std::size_t o = 2 * r;
    __m256 x0 = Interleave(pA + o, pB + o), x1 = Interleave(pA + o + 4 * q, pB + o + 4 * q);
    __m256 x2 = Interleave(pA + o + 2 * q, pB + o + 2 * q), x3 = Interleave(pA + o + 6 * q, pB + o + 6 * q);
    Radix4(x0, x1, x2, x3, jSign);
    StoreBlocks(dst, rev4 + r, x0, x1, x2, x3);
  }
}

// Pairs k + 3, k + 2, k + 1, k of z as a register, conjugated.
Q_FMA inline __m256 ReversedConjugate(const float* z, std::size_t k, __m256 oddSign) {
  const __m256d v = _mm256_castps_pd(_mm256_loadu_ps(z + 2 * k));
  return _mm256_xor_ps(_mm256_castpd_ps(_mm256_permute4x64_pd(v, 0x1B)), oddSign);
}

// The spectra A and B of two real rows from Z, the spectrum of a + i b: A[k] = (Z[k] + conj Z[-k]) / 2,
// B[k] = (Z[k] - conj Z[-k]) / 2i, for either sign.
Q_FMA void SplitRealPair(float* pA, float* pB, const float* z, int n) {
  const __m256 oddSign = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); k += 4) {
    const __m256 zk = _mm256_loadu_ps(z + 2 * k);
    __m256 zm;
    if (k == 0) {
      // Pairs 0, n - 1, n - 2, n - 3.
      const __m256 tail = ReversedConjugate(z, static_cast<std::size_t>(n) - 4, oddSign);  // n-1, n-2, n-3, n-4
      const __m256 first = _mm256_xor_ps(zk, oddSign);
      const __m256d shifted = _mm256_permute4x64_pd(_mm256_castps_pd(tail), 0x90);  // n-1 at lane 1, ...
      zm = _mm256_blend_ps(_mm256_castpd_ps(shifted), first, 0x03);
    } else {
      zm = ReversedConjugate(z, static_cast<std::size_t>(n) - k - 3, oddSign);
    }
    const __m256 a = _mm256_mul_ps(_mm256_add_ps(zk, zm), half);
    const __m256 d = _mm256_mul_ps(_mm256_sub_ps(zk, zm), half);
    // -i d = (d.im, -d.re)
    const __m256 b = _mm256_xor_ps(_mm256_permute_ps(d, 0xB1), oddSign);
    _mm256_storeu_ps(pA + 2 * k, a);
    _mm256_storeu_ps(pB + 2 * k, b);
  }
}

Q_FMA void TransformRealRowPairFast(float* pA, float* pB, int n, int nSign, const FloatPlan& plan,
                                    const std::uint32_t* rev4) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256 jSign = JSign(nSign);
  float* z = Scratch<float>(2 * static_cast<std::size_t>(n));
  FirstPassRealPair(z, pA, pB, n, rev4, jSign);
  LaterPassesRow(z, n, plan, jSign);
  SplitRealPair(pA, pB, z, n);
}

// Row y, columns above nx / 2, from the conjugate symmetry of a real surface's spectrum:
// X[x, y] = conj X[nx - x, (ny - y) mod ny].
Q_FMA void MirrorRow(float* pData, int nx, int ny, int y) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256 oddSign = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
  float* dst = pData + 2 * static_cast<std::size_t>(y) * nx;
  const float* src = pData + 2 * static_cast<std::size_t>((ny - y) % ny) * nx;
  int x = nx / 2 + 1;
  for (; x + 4 <= nx; x += 4)
    _mm256_storeu_ps(dst + 2 * x, ReversedConjugate(src, static_cast<std::size_t>(nx - x - 3), oddSign));
  for (; x < nx; ++x) {
    dst[2 * x] = src[2 * (nx - x)];
    dst[2 * x + 1] = -src[2 * (nx - x) + 1];
  }
}

// ---- columns ------------------------------------------------------------------------------------
// A stripe of kStripe columns goes to a buffer of ny rows of kStripe pairs, the first pass on the
// way (so the bit-reversal order of rows), then the passes run over whole buffer rows with one
// twiddle each, and the stripe goes back.

constexpr int kStripe = 16;             // pairs: 128 bytes of every matrix row
constexpr int kRegs = kStripe / 4;      // registers per buffer row
constexpr int kColumnBlockRows = 256;   // 32 KB of buffer: the early passes run block by block

Q_FMA void FirstPassColumns(float* buf, const float* pData, int nx, int ny, int x0, int w, const std::uint32_t* rev4,
                            __m256 jSign) {
  const std::size_t q = static_cast<std::size_t>(ny) / 4;
  const std::size_t rowStride = 2 * static_cast<std::size_t>(nx);
  const std::size_t bufRow = 2 * static_cast<std::size_t>(kStripe);
  for (std::size_t r = 0; r < q; ++r) {
    const float* s0 = pData + r * rowStride + 2 * static_cast<std::size_t>(x0);
    const float* s1 = s0 + 2 * q * rowStride;  // slot 1: row r + ny/2
    const float* s2 = s0 + q * rowStride;      // slot 2: row r + ny/4
    const float* s3 = s0 + 3 * q * rowStride;
    constexpr std::size_t kAhead = 4;
    if (r + kAhead < q) {
      const std::size_t a = kAhead * rowStride;
      for (int c = 0; c < 2 * kStripe; c += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(s0 + a + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s1 + a + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s2 + a + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s3 + a + c), _MM_HINT_T0);
      }
    }
    float* d = buf + 4 * static_cast<std::size_t>(rev4[r]) * bufRow;
    if (w == kStripe) {
      for (int v = 0; v < kRegs; ++v) {
        __m256 x0v = _mm256_loadu_ps(s0 + 8 * v), x1v = _mm256_loadu_ps(s1 + 8 * v);
        __m256 x2v = _mm256_loadu_ps(s2 + 8 * v), x3v = _mm256_loadu_ps(s3 + 8 * v);
        Radix4(x0v, x1v, x2v, x3v, jSign);
        _mm256_storeu_ps(d + 8 * v, x0v);
        _mm256_storeu_ps(d + bufRow + 8 * v, x1v);
        _mm256_storeu_ps(d + 2 * bufRow + 8 * v, x2v);
        _mm256_storeu_ps(d + 3 * bufRow + 8 * v, x3v);
      }
    } else {
      // A narrow last stripe: through a zero-padded register-wide copy.
      alignas(32) float t[4][2 * kStripe] = {};
      std::memcpy(t[0], s0, 2 * static_cast<std::size_t>(w) * sizeof(float));
      std::memcpy(t[1], s1, 2 * static_cast<std::size_t>(w) * sizeof(float));
      std::memcpy(t[2], s2, 2 * static_cast<std::size_t>(w) * sizeof(float));
      std::memcpy(t[3], s3, 2 * static_cast<std::size_t>(w) * sizeof(float));
      for (int v = 0; v < kRegs; ++v) {
        __m256 x0v = _mm256_load_ps(t[0] + 8 * v), x1v = _mm256_load_ps(t[1] + 8 * v);
        __m256 x2v = _mm256_load_ps(t[2] + 8 * v), x3v = _mm256_load_ps(t[3] + 8 * v);
        Radix4(x0v, x1v, x2v, x3v, jSign);
        _mm256_storeu_ps(d + 8 * v, x0v);
        _mm256_storeu_ps(d + bufRow + 8 * v, x1v);
        _mm256_storeu_ps(d + 2 * bufRow + 8 * v, x2v);
        _mm256_storeu_ps(d + 3 * bufRow + 8 * v, x3v);
      }
    }
  }
}

Q_FMA void Radix2Columns(float* buf, int ny, const float* tw) {
  const std::size_t bufRow = 2 * static_cast<std::size_t>(kStripe);
  for (int b = 0; b < ny; b += 8)
    for (int k = 0; k < 4; ++k) {
      const __m256 w = Broadcast(tw + 2 * k);
      float* a = buf + (static_cast<std::size_t>(b) + k) * bufRow;
      float* c = a + 4 * bufRow;
      for (int v = 0; v < kRegs; ++v) {
        const __m256 x0 = _mm256_loadu_ps(a + 8 * v);
        const __m256 t = CMul(_mm256_loadu_ps(c + 8 * v), w);
        _mm256_storeu_ps(a + 8 * v, _mm256_add_ps(x0, t));
        _mm256_storeu_ps(c + 8 * v, _mm256_sub_ps(x0, t));
      }
    }
}

Q_FMA void Radix4Columns(float* buf, int nLen, int m, const float* tw, __m256 jSign) {
  const std::size_t bufRow = 2 * static_cast<std::size_t>(kStripe);
  const std::size_t o = static_cast<std::size_t>(m) * bufRow;
  for (int b = 0; b < nLen; b += 4 * m)
    for (int k = 0; k < m; ++k) {
      const float* wk = tw + 24 * static_cast<std::size_t>(k >> 2) + 2 * (k & 3);
      const __m256 w1 = Broadcast(wk), w2 = Broadcast(wk + 8), w3 = Broadcast(wk + 16);
      float* a = buf + (static_cast<std::size_t>(b) + k) * bufRow;
      for (int v = 0; v < kRegs; ++v) {
        float* p = a + 8 * v;
        __m256 x0 = _mm256_loadu_ps(p);
        __m256 x1 = CMul(_mm256_loadu_ps(p + o), w2);
        __m256 x2 = CMul(_mm256_loadu_ps(p + 2 * o), w1);
        __m256 x3 = CMul(_mm256_loadu_ps(p + 3 * o), w3);
        Radix4(x0, x1, x2, x3, jSign);
        _mm256_storeu_ps(p, x0);
        _mm256_storeu_ps(p + o, x1);
        _mm256_storeu_ps(p + 2 * o, x2);
        _mm256_storeu_ps(p + 3 * o, x3);
      }
    }
}

// The last pass (quarter length ny / 4) of a full stripe, its results stored straight into the
// matrix rows rather than back into the buffer.
Q_FMA void LastPassColumnsOut(const float* buf, int ny, const float* tw, __m256 jSign, float* dst,
                              std::size_t rowStride) {
  const std::size_t bufRow = 2 * static_cast<std::size_t>(kStripe);
  const int m = ny / 4;
  const std::size_t o = static_cast<std::size_t>(m) * bufRow;
  const std::size_t od = static_cast<std::size_t>(m) * rowStride;
  for (int k = 0; k < m; ++k) {
    const float* wk = tw + 24 * static_cast<std::size_t>(k >> 2) + 2 * (k & 3);
    const __m256 w1 = Broadcast(wk), w2 = Broadcast(wk + 8), w3 = Broadcast(wk + 16);
    const float* a = buf + static_cast<std::size_t>(k) * bufRow;
    float* d = dst + static_cast<std::size_t>(k) * rowStride;
    for (int v = 0; v < kRegs; ++v) {
      const float* p = a + 8 * v;
      __m256 x0 = _mm256_loadu_ps(p);
      __m256 x1 = CMul(_mm256_loadu_ps(p + o), w2);
      __m256 x2 = CMul(_mm256_loadu_ps(p + 2 * o), w1);
      __m256 x3 = CMul(_mm256_loadu_ps(p + 3 * o), w3);
      Radix4(x0, x1, x2, x3, jSign);
      _mm256_storeu_ps(d + 8 * v, x0);
      _mm256_storeu_ps(d + od + 8 * v, x1);
      _mm256_storeu_ps(d + 2 * od + 8 * v, x2);
      _mm256_storeu_ps(d + 3 * od + 8 * v, x3);
    }
  }
}

Q_FMA void ColumnPasses(float* buf, int nLen, int m, std::size_t i, const FloatPlan& plan, __m256 jSign) {
  for (; m < nLen; m *= 4, ++i) Radix4Columns(buf, nLen, m, plan.tw.data() + plan.offsets[i], jSign);
}

Q_FMA void TransformStripeFast(float* pData, int nx, int ny, int x0, int w, int nSign, const FloatPlan& plan,
                               const std::uint32_t* rev4) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256 jSign = JSign(nSign);
  const std::size_t bufRow = 2 * static_cast<std::size_t>(kStripe);
  float* buf = Scratch<float>(static_cast<std::size_t>(ny) * bufRow + 64);
  FirstPassColumns(buf, pData, nx, ny, x0, w, rev4, jSign);
  int m = 4;
  if (plan.bRadix2) {
    Radix2Columns(buf, ny, plan.tw.data());
    m = 8;
  }
  std::size_t i = 0;
  int mBlock = m;
  std::size_t nInBlock = 0;
  while (4 * mBlock <= std::min(ny, kColumnBlockRows)) {
    mBlock *= 4;
    ++nInBlock;
  }
  if (nInBlock > 0) {
    for (int b = 0; b < ny; b += mBlock)
      ColumnPasses(buf + static_cast<std::size_t>(b) * bufRow, mBlock, m, 0, plan, jSign);
    i = nInBlock;
    m = mBlock;
  }
  const std::size_t rowStride = 2 * static_cast<std::size_t>(nx);
  float* dst = pData + 2 * static_cast<std::size_t>(x0);
  if (m < ny && w == kStripe) {
    // Passes up to the last, which writes the stripe back.
    for (; 4 * m < ny; m *= 4, ++i) Radix4Columns(buf, ny, m, plan.tw.data() + plan.offsets[i], jSign);
    LastPassColumnsOut(buf, ny, plan.tw.data() + plan.offsets[i], jSign, dst, rowStride);
    return;
  }
  ColumnPasses(buf, ny, m, i, plan, jSign);
  const std::size_t nBytes = 2 * static_cast<std::size_t>(w) * sizeof(float);
  for (int y = 0; y < ny; ++y) {
    if (w == kStripe)
      std::memcpy(dst + y * rowStride, buf + y * bufRow, 2 * kStripe * sizeof(float));
    else
      std::memcpy(dst + y * rowStride, buf + y * bufRow, nBytes);
  }
}

bool DetectFma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool g_bHasFma = DetectFma();

// The test hook that forces the exact transforms' plain loops sends these to them too.
bool UseFast() { return g_bHasFma && detail::VectorKernelsEnabled(); }

#endif

// Below this many pairs a 2-D pass runs on the calling thread alone.
constexpr long long kParallelThreshold = 1 << 15;

// job(t) for t < nTasks, shared by the workers when the grid of nPairs is large enough; an
// allocation failure in any task is thrown once all are done.
template <class F>
void RunTasks(int nTasks, long long nPairs, F&& job) {
  std::atomic<bool> bOutOfMemory{false};
  auto guarded = [&](int t) {
    try {
      job(t);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
    }
  };
  if (nPairs < kParallelThreshold)
    for (int t = 0; t < nTasks; ++t) guarded(t);
  else
    ParallelFor(nTasks, guarded);
  if (bOutOfMemory) throw std::bad_alloc();
}

#ifdef Q_FFTF_X86
// Columns [0, nCols) of the grid.
void ColumnsFast(float* pData, int nx, int ny, int nCols, int nSign) {
  const FloatPlan& plan = GetFloatPlan(ny, nSign);
  const std::uint32_t* rev4 = BitReversedIndices(ny / 4);
  const int nStripes = (nCols + kStripe - 1) / kStripe;
  RunTasks(nStripes, static_cast<long long>(nCols) * ny, [&](int s) {
    const int x0 = s * kStripe;
    TransformStripeFast(pData, nx, ny, x0, std::min(kStripe, nCols - x0), nSign, plan, rev4);
  });
}
#endif

}  // namespace fastpass
}  // namespace

void TransformRowsFast(float* pData, int nx, int ny, int nSign) {
  using namespace fastpass;
#ifdef Q_FFTF_X86
  if (nx >= kMinFastLength && UseFast()) {
    if (ny < 1) return;
    const FloatPlan& plan = GetFloatPlan(nx, nSign);
    const std::uint32_t* rev4 = BitReversedIndices(nx / 4);
    const int nRowsPerTask = std::max(1, (1 << 16) / nx);
    RunTasks((ny + nRowsPerTask - 1) / nRowsPerTask, static_cast<long long>(nx) * ny, [&](int t) {
      const int y1 = std::min(ny, (t + 1) * nRowsPerTask);
      for (int y = t * nRowsPerTask; y < y1; ++y)
        TransformRowFast(pData + 2 * static_cast<std::size_t>(y) * nx, nx, nSign, plan, rev4);
    });
    return;
  }
#endif
  TransformRows(pData, nx, ny, nSign);
}

void TransformColumnsFast(float* pData, int nx, int ny, int nSign) {
  using namespace fastpass;
#ifdef Q_FFTF_X86
  if (ny >= kMinFastLength && UseFast()) {
    if (nx >= 1) ColumnsFast(pData, nx, ny, nx, nSign);
    return;
  }
#endif
  TransformColumns(pData, nx, ny, nSign);
}

void TransformRealFast(float* pData, int nx, int ny, int nSign) {
  using namespace fastpass;
#ifdef Q_FFTF_X86
  if (nx >= kMinFastLength && ny >= kMinFastLength && UseFast()) {
    const FloatPlan& plan = GetFloatPlan(nx, nSign);
    const std::uint32_t* rev4 = BitReversedIndices(nx / 4);
    const long long nPairs = static_cast<long long>(nx) * ny;
    const int nRowsPerTask = std::max(2, (1 << 17) / nx);  // even, as ny is
    RunTasks((ny + nRowsPerTask - 1) / nRowsPerTask, nPairs, [&](int t) {
      const int y1 = std::min(ny, (t + 1) * nRowsPerTask);
      for (int y = t * nRowsPerTask; y < y1; y += 2) {
        float* pA = pData + 2 * static_cast<std::size_t>(y) * nx;
        TransformRealRowPairFast(pA, pA + 2 * static_cast<std::size_t>(nx), nx, nSign, plan, rev4);
      }
    });
    // The columns of the frequencies 0 .. nx / 2; the others are their conjugate mirror.
    ColumnsFast(pData, nx, ny, nx / 2 + 1, nSign);
    const int nMirrorRows = std::max(1, (1 << 16) / nx);
    RunTasks((ny + nMirrorRows - 1) / nMirrorRows, nPairs, [&](int t) {
      const int y1 = std::min(ny, (t + 1) * nMirrorRows);
      for (int y = t * nMirrorRows; y < y1; ++y) MirrorRow(pData, nx, ny, y);
    });
    return;
  }
#endif
  // The imaginary parts are not read: clear them for the passes below, which would.
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  for (std::size_t i = 0; i < n; ++i) pData[2 * i + 1] = 0.0f;
  TransformRowsFast(pData, nx, ny, nSign);
  TransformColumnsFast(pData, nx, ny, nSign);
}

}  // namespace fft
