#include "FFT.h"

#include "FFTKernels.h"
#include "ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace fft {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Twiddles and bit-reversal table of one length, built once and never changed afterwards.
struct Plan {
  int n = 0;
  // For the block of half-length h (h = 1, 2, 4, ... n/2) the h factors of the forward direction
  // (sign +1) start at pair index h - 1: (wr, wi) interleaved, n - 1 pairs in all. The inverse
  // direction uses their conjugates, which the recurrence gives exactly (sin is odd).
  std::vector<double> twiddles;
  std::vector<std::uint32_t> reversed;  // bit-reversed index of every index
};

Plan* BuildPlan(int n) {
  auto plan = std::make_unique<Plan>();
  plan->n = n;
  plan->twiddles.resize(2 * static_cast<std::size_t>(n > 1 ? n - 1 : 0));
  for (int h = 1; h < n; h <<= 1) {
    const double theta = kTwoPi / (2.0 * h);
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0;
    double wi = 0.0;
    double* pw = plan->twiddles.data() + 2 * static_cast<std::size_t>(h - 1);
    for (int k = 0; k < h; ++k) {
      pw[2 * k] = wr;
      pw[2 * k + 1] = wi;
      wtemp = wr;
      wr = wtemp * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
  }
  plan->reversed.resize(static_cast<std::size_t>(n));
  int nBits = 0;
  while ((1 << nBits) < n) ++nBits;
  for (int i = 0; i < n; ++i) {
    std::uint32_t r = 0;
    for (int b = 0; b < nBits; ++b)
      if (i & (1 << b)) r |= 1u << (nBits - 1 - b);
    plan->reversed[static_cast<std::size_t>(i)] = r;
  }
  return plan.release();
}

// Plans by log2 of the length; created on first use under the lock, read without it afterwards.
std::atomic<Plan*> g_plans[31];
std::mutex g_planMutex;

const Plan& GetPlan(int n) {
  assert(IsPowerOfTwo(n));
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  Plan* p = g_plans[nLog].load(std::memory_order_acquire);
  if (p) return *p;
  std::lock_guard<std::mutex> lock(g_planMutex);
  p = g_plans[nLog].load(std::memory_order_relaxed);
  if (!p) {
    p = BuildPlan(n);
    g_plans[nLog].store(p, std::memory_order_release);
  }
  return *p;
}

// The plans live as long as the process; free them at exit so leak checkers stay quiet.
struct PlanReaper {
  ~PlanReaper() {
    for (auto& slot : g_plans) delete slot.exchange(nullptr);
  }
} g_planReaper;

// A thread's reusable work buffer: it grows to the largest size asked and is kept for the next call.
template <class T>
struct ScratchBuffer {
  std::unique_ptr<T[]> data;
  std::size_t size = 0;
  T* Get(std::size_t n) {
    if (n > size) {
      data.reset(new T[n]);
      size = n;
    }
    return data.get();
  }
};

template <class T>
T* ThreadScratch(std::size_t n) {
  thread_local ScratchBuffer<T> buffer;
  return buffer.Get(n);
}

inline const double* Twiddles(const Plan& plan, int h) { return plan.twiddles.data() + 2 * static_cast<std::size_t>(h - 1); }

// Stages of half-lengths hFrom, 2 hFrom, ... below hTo over a sequence of nLen pairs, two at a time
// where possible (one pass over the data for two stages).
template <class T>
void RunStages(T* p, int nLen, int hFrom, int hTo, const Plan& plan, bool bConjugate) {
  int h = hFrom;
  while (h < hTo) {
    if (2 * h < hTo) {
      const double* w1 = Twiddles(plan, h);
      const double* w2 = Twiddles(plan, 2 * h);
      if (h == 1)
        detail::ButterflyFirstTwoStages(p, nLen, w1, w2, bConjugate);
      else
        for (int b = 0; b < nLen; b += 4 * h) detail::ButterflyRun2(p + 2 * static_cast<std::size_t>(b), h, w1, w2, bConjugate);
      h *= 4;
    } else {
      const double* w = Twiddles(plan, h);
      for (int b = 0; b < nLen; b += 2 * h) {
        T* a = p + 2 * static_cast<std::size_t>(b);
        detail::ButterflyRun(a, a + 2 * static_cast<std::size_t>(h), w, h, bConjugate);
      }
      h *= 2;
    }
  }
}

// Blocks of up to this many pairs stay in the first cache levels: the early stages run block by
// block. The block is halved when that leaves an even number of stages for the passes over the
// whole sequence, which then all run two stages at a time.
constexpr int kCacheBlock = 4096;

inline int CacheBlock(int n) {
  if (n <= kCacheBlock) return n;
  int nStagesLeft = 0;
  for (int m = n / kCacheBlock; m > 1; m >>= 1) ++nStagesLeft;
  return nStagesLeft % 2 == 0 ? kCacheBlock : kCacheBlock / 2;
}

template <class T>
void ButterfliesT(T* pData, int n, bool bConjugate) {
  const Plan& plan = GetPlan(n);
  const int nBlock = CacheBlock(n);
  for (int b = 0; b < n; b += nBlock) RunStages(pData + 2 * static_cast<std::size_t>(b), nBlock, 1, nBlock, plan, bConjugate);
  RunStages(pData, n, nBlock, n, plan, bConjugate);
}

// Up to this many pairs the reordering gathers from a copy (reads overlap); above, it swaps in place
// so that no large buffer stays allocated.
constexpr int kGatherLimit = 1 << 18;

template <class T>
void BitReverseT(T* pData, int n) {
  if (n < 2) return;
  const std::uint32_t* rev = GetPlan(n).reversed.data();
  if (n <= kGatherLimit) {
    T* pCopy = ThreadScratch<T>(2 * static_cast<std::size_t>(n));
    std::memcpy(pCopy, pData, 2 * static_cast<std::size_t>(n) * sizeof(T));
    for (int i = 0; i < n; ++i) {
      const T* src = pCopy + 2 * static_cast<std::size_t>(rev[i]);
      pData[2 * static_cast<std::size_t>(i)] = src[0];
      pData[2 * static_cast<std::size_t>(i) + 1] = src[1];
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const std::uint32_t j = rev[i];
    if (static_cast<std::uint32_t>(i) < j) {
      std::swap(pData[2 * static_cast<std::size_t>(i)], pData[2 * static_cast<std::size_t>(j)]);
      std::swap(pData[2 * static_cast<std::size_t>(i) + 1], pData[2 * static_cast<std::size_t>(j) + 1]);
    }
  }
}

// One row: the reordering and the first two stages in one pass from a copy, then the other stages
// as ButterfliesT runs them.
template <class T>
void TransformRowT(T* pRow, int n, int nSign) {
  if (n < 16) {
    BitReverseT(pRow, n);
    if (n >= 2) ButterfliesT(pRow, n, nSign < 0);
    return;
  }
  const Plan& plan = GetPlan(n);
  const bool bConjugate = nSign < 0;
  T* pCopy = ThreadScratch<T>(2 * static_cast<std::size_t>(n));
  std::memcpy(pCopy, pRow, 2 * static_cast<std::size_t>(n) * sizeof(T));
  detail::BitReverseFirstTwoStages(pRow, pCopy, n, GetPlan(n / 4).reversed.data(), Twiddles(plan, 1), Twiddles(plan, 2),
                                   bConjugate);
  const int nBlock = CacheBlock(n);
  for (int b = 0; b < n; b += nBlock) RunStages(pRow + 2 * static_cast<std::size_t>(b), nBlock, 4, nBlock, plan, bConjugate);
  RunStages(pRow, n, nBlock, n, plan, bConjugate);
}

// e^(+2 pi i k / n) for k < n / 4, the split pass's factors of a real transform of length n, kept
// for the process's life like the plans; computed directly (no recurrence: the split is ours alone).
struct RealSplit {
  std::vector<double> w;
};
std::atomic<RealSplit*> g_realSplits[31];

const RealSplit& GetRealSplit(int n) {
  int nLog = 0;
  while ((1 << nLog) < n) ++nLog;
  RealSplit* p = g_realSplits[nLog].load(std::memory_order_acquire);
  if (p) return *p;
  std::lock_guard<std::mutex> lock(g_planMutex);
  p = g_realSplits[nLog].load(std::memory_order_relaxed);
  if (!p) {
    auto split = std::make_unique<RealSplit>();
    const int q = std::max(1, n / 4);
    split->w.resize(2 * static_cast<std::size_t>(q));
    for (int k = 0; k < q; ++k) {
      const double a = kTwoPi * k / n;
      split->w[2 * static_cast<std::size_t>(k)] = std::cos(a);
      split->w[2 * static_cast<std::size_t>(k) + 1] = std::sin(a);
    }
    p = split.release();
    g_realSplits[nLog].store(p, std::memory_order_release);
  }
  return *p;
}

struct RealSplitReaper {
  ~RealSplitReaper() {
    for (auto& slot : g_realSplits) delete slot.exchange(nullptr);
  }
} g_realSplitReaper;

template <class T>
void ButterfliesDispatch(T* pData, int n, int nSign) {
  if (n < 2) return;
  ButterfliesT(pData, n, nSign < 0);
}

// ---- column pass ---------------------------------------------------------------------------------
// A stripe of W columns is copied, bit-reversed by rows, into a contiguous per-thread buffer of
// ny x W pairs; the butterflies then pair whole buffer rows, so that the inner loop runs over W
// contiguous pairs with one twiddle, and the stripe goes back in place. Wide stripes read and write
// long runs of every matrix row (memory streams them far better than short ones); the early stages
// then run on blocks of buffer rows that stay in the first cache levels.

// 256 bytes of every matrix row: 32 single-precision pairs, 16 double ones. Wider double stripes
// make a buffer of 2 MB for 4096 rows, which the later stages stream from beyond the second cache
// level at every pass.
template <class T>
constexpr int StripeWidth() {
  return static_cast<int>(256 / (2 * sizeof(T)));
}

// Stages of half-lengths hFrom, 2 hFrom, ... below hTo over nLen buffer rows of w pairs each.
template <class T>
void RunColumnStages(T* pBuf, int nLen, int w, int hFrom, int hTo, const Plan& plan, bool bConjugate) {
  const std::size_t rowStride = 2 * static_cast<std::size_t>(w);
  const double s = bConjugate ? -1.0 : 1.0;  // exact negation
  auto row = [&](int r) { return pBuf + static_cast<std::size_t>(r) * rowStride; };
  int h = hFrom;
  while (h < hTo) {
    const double* tw1 = Twiddles(plan, h);
    if (2 * h < hTo) {
      const double* tw2 = Twiddles(plan, 2 * h);
      for (int b = 0; b < nLen; b += 4 * h)
        for (int k = 0; k < h; ++k) {
          const double w1[2] = {tw1[2 * k], s * tw1[2 * k + 1]};
          const double wA[2] = {tw2[2 * k], s * tw2[2 * k + 1]};
          const double wB[2] = {tw2[2 * (k + h)], s * tw2[2 * (k + h) + 1]};
          const int r = b + k;
          detail::ButterflyRunBroadcast2(row(r), row(r + h), row(r + 2 * h), row(r + 3 * h), w1, wA, wB, w);
        }
      h *= 4;
    } else {
      for (int b = 0; b < nLen; b += 2 * h)
        for (int k = 0; k < h; ++k)
          detail::ButterflyRunBroadcast(row(b + k), row(b + k + h), tw1[2 * k], s * tw1[2 * k + 1], w);
      h *= 2;
    }
  }
}

// Buffer rows of this many bytes in all stay in the first cache levels: the early column stages run
// block by block over them, the later ones over the whole buffer.
constexpr std::size_t kColumnBlockBytes = 64 * 1024;

template <class T>
void RunColumnPasses(T* pBuf, int ny, int w, const Plan& plan, bool bConjugate) {
  const std::size_t rowBytes = 2 * static_cast<std::size_t>(w) * sizeof(T);
  int nBlock = 1;
  while (nBlock < ny && 2 * nBlock * rowBytes <= kColumnBlockBytes) nBlock <<= 1;
  for (int b = 0; b < ny; b += nBlock)
    RunColumnStages(pBuf + 2 * static_cast<std::size_t>(b) * w, nBlock, w, 1, nBlock, plan, bConjugate);
  RunColumnStages(pBuf, ny, w, nBlock, ny, plan, bConjugate);
}

constexpr int kPrefetchRows = 8;

inline void PrefetchSpan(const void* p, std::size_t nBytes, bool bWrite) {
  const char* c = static_cast<const char*>(p);
  for (std::size_t i = 0; i < nBytes; i += 64) {
    if (bWrite)
      __builtin_prefetch(c + i, 1);
    else
      __builtin_prefetch(c + i, 0);
  }
}

template <class T>
void TransformStripe(T* pData, int nx, int ny, int x0, int w, int nSign) {
  const Plan& plan = GetPlan(ny);
  T* pBuf = ThreadScratch<T>(2 * static_cast<std::size_t>(ny) * StripeWidth<T>());
  const std::size_t rowStride = 2 * static_cast<std::size_t>(w);
  // A full stripe copies a constant number of bytes, which the compiler inlines.
  constexpr std::size_t kFullBytes = 2 * StripeWidth<T>() * sizeof(T);
  const bool bFull = w == StripeWidth<T>();
  const std::uint32_t* rev = plan.reversed.data();
  // Every row of the stripe lies on another page, beyond the reach of the hardware's prefetchers:
  // ask for the rows a few ahead.
  const std::size_t prefetchAhead = 2 * static_cast<std::size_t>(kPrefetchRows) * nx;
  for (int y = 0; y < ny; ++y) {
    T* dst = pBuf + rev[y] * rowStride;
    const T* src = pData + 2 * (static_cast<std::size_t>(y) * nx + x0);
    if (y + kPrefetchRows < ny) PrefetchSpan(src + prefetchAhead, rowStride * sizeof(T), false);
    if (bFull)
      std::memcpy(dst, src, kFullBytes);
    else
      std::memcpy(dst, src, rowStride * sizeof(T));
  }
  RunColumnPasses(pBuf, ny, w, plan, nSign < 0);
  for (int y = 0; y < ny; ++y) {
    T* dst = pData + 2 * (static_cast<std::size_t>(y) * nx + x0);
    if (y + kPrefetchRows < ny) PrefetchSpan(dst + prefetchAhead, rowStride * sizeof(T), true);
    const T* src = pBuf + static_cast<std::size_t>(y) * rowStride;
    if (bFull)
      std::memcpy(dst, src, kFullBytes);
    else
      std::memcpy(dst, src, rowStride * sizeof(T));
  }
}

// Below this many pairs a 2-D pass runs on the calling thread alone.
constexpr long long kParallelThreshold = 1 << 15;

template <class T>
void TransformColumnsT(T* pData, int nx, int ny, int nSign) {
  if (ny < 2 || nx < 1) return;
  GetPlan(ny);
  const int W = StripeWidth<T>();
  const int nStripes = (nx + W - 1) / W;
  std::atomic<bool> bOutOfMemory{false};
  auto job = [&](int s) {
    const int x0 = s * W;
    try {
      TransformStripe(pData, nx, ny, x0, std::min(W, nx - x0), nSign);
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
    }
  };
  if (static_cast<long long>(nx) * ny < kParallelThreshold) {
    for (int s = 0; s < nStripes; ++s) job(s);
  } else {
    ParallelFor(nStripes, job);
  }
  if (bOutOfMemory) throw std::bad_alloc();
}

template <class T>
void TransformRowsT(T* pData, int nx, int ny, int nSign) {
  if (nx < 2 || ny < 1) return;
  GetPlan(nx);  // built once here rather than raced for by the workers
  if (nx >= 16) GetPlan(nx / 4);
  // Rows in groups of about 64k pairs per task.
  const int nRowsPerTask = std::max(1, (1 << 16) / nx);
  const int nTasks = (ny + nRowsPerTask - 1) / nRowsPerTask;
  std::atomic<bool> bOutOfMemory{false};
  auto job = [&](int t) {
    try {
      const int y1 = std::min(ny, (t + 1) * nRowsPerTask);
      for (int y = t * nRowsPerTask; y < y1; ++y) {
        TransformRowT(pData + 2 * static_cast<std::size_t>(y) * nx, nx, nSign);
      }
    } catch (const std::bad_alloc&) {
      bOutOfMemory = true;
    }
  };
  if (static_cast<long long>(nx) * ny < kParallelThreshold) {
    for (int t = 0; t < nTasks; ++t) job(t);
  } else {
    ParallelFor(nTasks, job);
  }
  if (bOutOfMemory) throw std::bad_alloc();
}

}  // namespace

void TransformReal(double* pData, int n) {
  assert(IsPowerOfTwo(n));
  if (n < 2) return;
  if (n == 2) {
    const double a = pData[0], b = pData[1];
    pData[0] = a + b;
    pData[1] = a - b;
    return;
  }
  // The even values as real parts, the odd ones as imaginary parts: Z = E + i O, E and O the
  // transforms of the even and odd values, each the conjugate mirror of itself.
  const int h = n / 2;
  TransformRowT(pData, h, 1);
  const double* w = GetRealSplit(n).w.data();
  const double z0r = pData[0], z0i = pData[1];
  pData[0] = z0r + z0i;
  pData[1] = z0r - z0i;
  // X[k] = E[k] + w^k O[k] and X[h - k] = conj(E[k] - w^k O[k]), with w^(h - k) = -conj(w^k).
  for (int k = 1; k <= h / 2; ++k) {
    double* a = pData + 2 * static_cast<std::size_t>(k);
    double* b = pData + 2 * static_cast<std::size_t>(h - k);
    const double er = 0.5 * (a[0] + b[0]), ei = 0.5 * (a[1] - b[1]);
    const double orr = 0.5 * (a[1] + b[1]), oi = -0.5 * (a[0] - b[0]);
    double wr, wi;
    if (k < h / 2) {
      wr = w[2 * static_cast<std::size_t>(k)];
      wi = w[2 * static_cast<std::size_t>(k) + 1];
    } else {  // k = n / 4: w^k = i
      wr = 0.0;
      wi = 1.0;
    }
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    a[0] = er + tr;
    a[1] = ei + ti;
    if (k != h - k) {
      b[0] = er - tr;
      b[1] = -(ei - ti);
    }
  }
}

bool IsPowerOfTwo(long long n) { return n > 0 && n <= (1LL << 30) && (n & (n - 1)) == 0; }

const std::uint32_t* BitReversedIndices(int n) { return GetPlan(n).reversed.data(); }

void BitReverse(float* pData, int n) { BitReverseT(pData, n); }
void BitReverse(double* pData, int n) { BitReverseT(pData, n); }
void Butterflies(float* pData, int n, int nSign) { ButterfliesDispatch(pData, n, nSign); }
void Butterflies(double* pData, int n, int nSign) { ButterfliesDispatch(pData, n, nSign); }

void Transform(float* pData, int n, int nSign) {
  BitReverseT(pData, n);
  ButterfliesDispatch(pData, n, nSign);
}

void Transform(double* pData, int n, int nSign) {
  BitReverseT(pData, n);
  ButterfliesDispatch(pData, n, nSign);
}

void TransformRows(float* pData, int nx, int ny, int nSign) { TransformRowsT(pData, nx, ny, nSign); }
void TransformRows(double* pData, int nx, int ny, int nSign) { TransformRowsT(pData, nx, ny, nSign); }
void TransformColumns(float* pData, int nx, int ny, int nSign) { TransformColumnsT(pData, nx, ny, nSign); }
void TransformColumns(double* pData, int nx, int ny, int nSign) { TransformColumnsT(pData, nx, ny, nSign); }

void SetThreadCount(int nThreads) { qpar::SetThreadCount(nThreads); }
int GetThreadCount() { return qpar::GetThreadCount(); }

void ParallelFor(int n, void (*pfn)(void* pContext, int i), void* pContext) { qpar::ParallelFor(n, pfn, pContext); }

}  // namespace fft
