// Transforms of lengths with no prime factor above 7: self-sorting passes of radix 4, 2, 3, 5 and 7,
// each reading one buffer and writing the other in natural order (no reordering pass). Pass i of
// length L = r m and stride s: for every p < m and q < s, the r values x[q + s (p + t m)] take the
// radix-r transform, and output u, times e^(sign 2 pi i p u / L), goes to y[q + s (r p + u)].
// Twiddles are computed from their exact angles (p u mod L) / L, never by a recurrence, so the error
// stays that of a few roundings per pass.
#include "FFT.h"

#include "KernelClones.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace fft {

namespace {

constexpr double kTau = 6.283185307179586476925286766559;

struct TStage {
  int r = 0;  // radix
  int m = 0;  // length of the pass divided by r
  int s = 0;  // stride
  std::size_t w = 0;  // first twiddle (pairs) of the pass: (r - 1) per p
};

struct TSmoothPlan {
  int n = 0;
  std::vector<TStage> stages;
  std::vector<double> w;      // e^(+2 pi i p u / L), interleaved, u = 1 .. r - 1 for each p
  std::vector<double> split;  // e^(+2 pi i k / n), k = 0 .. n / 4: the real transform's split
};

TSmoothPlan* BuildSmoothPlan(int n) {
  auto plan = std::make_unique<TSmoothPlan>();
  plan->n = n;
  std::vector<int> radices;
  int rest = n;
  while (rest % 4 == 0) radices.push_back(4), rest /= 4;
  for (int r : {2, 3, 5, 7})
    while (rest % r == 0) radices.push_back(r), rest /= r;
  assert(rest == 1);
  int L = n, s = 1;
  std::size_t nPairs = 0;
  for (int r : radices) {
    TStage st;
    st.r = r;
    st.m = L / r;
    st.s = s;
    st.w = nPairs;
    nPairs += static_cast<std::size_t>(r - 1) * st.m;
    plan->stages.push_back(st);
    L /= r;
    s *= r;
  }
  plan->w.resize(2 * nPairs);
  for (const TStage& st : plan->stages) {
    const long long Lp = static_cast<long long>(st.r) * st.m;
    double* w = plan->w.data() + 2 * st.w;
    for (int p = 0; p < st.m; ++p)
      for (int u = 1; u < st.r; ++u) {
        const double a = kTau * static_cast<double>((static_cast<long long>(p) * u) % Lp) / static_cast<double>(Lp);
        *w++ = std::cos(a);
        *w++ = std::sin(a);
      }
  }
  const int nq = n / 4;
  plan->split.resize(2 * static_cast<std::size_t>(nq + 1));
  for (int k = 0; k <= nq; ++k) {
    const double a = kTau * k / n;
    plan->split[2 * static_cast<std::size_t>(k)] = std::cos(a);
    plan->split[2 * static_cast<std::size_t>(k) + 1] = std::sin(a);
  }
  return plan.release();
}

// Plans are made once per length and kept: a few pairs per point, for the few lengths a process uses.
const TSmoothPlan& GetSmoothPlan(int n) {
  thread_local const TSmoothPlan* last = nullptr;
  if (last && last->n == n) return *last;
  static std::mutex lock;
  static std::vector<std::unique_ptr<TSmoothPlan>> plans;
  std::lock_guard<std::mutex> hold(lock);
  for (const auto& p : plans)
    if (p->n == n) return *(last = p.get());
  plans.emplace_back(BuildSmoothPlan(n));
  return *(last = plans.back().get());
}

struct TC {
  double re, im;
};
// Two neighbouring values (q and q + 1 of a pass) in one vector: they share every twiddle.
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4i __attribute__((vector_size(32)));
struct TC2 {
  v4d v;
};

inline TC operator+(TC a, TC b) { return {a.re + b.re, a.im + b.im}; }
inline TC operator-(TC a, TC b) { return {a.re - b.re, a.im - b.im}; }
inline TC Scale(TC a, double k) { return {a.re * k, a.im * k}; }
inline TC Rotate(TC a, TC w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
// sign i times a.
template <int S>
inline TC TimesI(TC a) {
  return S > 0 ? TC{-a.im, a.re} : TC{a.im, -a.re};
}

// The same operations on two values, to the bit: a - b as a + (-b), sums in either order.
inline TC2 operator+(TC2 a, TC2 b) { return {a.v + b.v}; }
inline TC2 operator-(TC2 a, TC2 b) { return {a.v - b.v}; }
inline TC2 Scale(TC2 a, double k) { return {a.v * v4d{k, k, k, k}}; }
#if defined(__clang__)
// The conversion check parses this file with clang, which names the shuffle so.
inline v4d Swapped(v4d a) { return __builtin_shufflevector(a, a, 1, 0, 3, 2); }
#else
inline v4d Swapped(v4d a) { return __builtin_shuffle(a, v4i{1, 0, 3, 2}); }
#endif
inline TC2 Rotate(TC2 a, TC w) {
  return {a.v * v4d{w.re, w.re, w.re, w.re} + Swapped(a.v) * v4d{-w.im, w.im, -w.im, w.im}};
}
template <int S>
inline TC2 TimesI(TC2 a) {
  return {Swapped(a.v) * (S > 0 ? v4d{-1.0, 1.0, -1.0, 1.0} : v4d{1.0, -1.0, 1.0, -1.0})};
}

template <class T>
T Load(const TC* p);
template <>
inline TC Load<TC>(const TC* p) {
  return *p;
}
template <>
inline TC2 Load<TC2>(const TC* p) {
  TC2 r;
  std::memcpy(&r.v, p, sizeof r.v);
  return r;
}
inline void Store(TC* p, TC a) { *p = a; }
inline void Store(TC* p, TC2 a) { std::memcpy(p, &a.v, sizeof a.v); }

// The twiddles u = 1 .. R - 1 of one p, conjugated for the negative sign, held apart from the data
// (which the compiler could not tell from the table).
template <int R, int S>
struct TTwiddles {
  TC w[R];
  explicit TTwiddles(const double* p) {
    w[0] = {1.0, 0.0};
    for (int u = 1; u < R; ++u) w[u] = {p[2 * (u - 1)], S > 0 ? p[2 * (u - 1) + 1] : -p[2 * (u - 1) + 1]};
  }
};

// cos and sin of 2 pi t u / R for an odd radix, t and u from 1 to (R - 1) / 2.
template <int R>
struct TOddRoots {
  static constexpr int H = (R - 1) / 2;
  double c[H + 1][H + 1], s[H + 1][H + 1];
  TOddRoots() {
    for (int u = 1; u <= H; ++u)
      for (int t = 1; t <= H; ++t) {
        const int k = (t * u) % R;
        c[u][t] = std::cos(kTau * k / R);
        s[u][t] = std::sin(kTau * k / R);
      }
  }
};

// Twiddles of two neighbouring p, for the first pass (stride 1), where the vector holds values of
// two p: the real parts and the signed imaginary parts laid out as the products need them.
struct TW2 {
  v4d re, im;
};
inline TC2 Rotate(TC2 a, const TW2& w) { return {a.v * w.re + Swapped(a.v) * w.im}; }

template <int R>
struct TTwiddles2 {
  TW2 w[R];
  TTwiddles2(const TC* w0, const TC* w1) {
    for (int u = 0; u < R; ++u)
      w[u] = {v4d{w0[u].re, w0[u].re, w1[u].re, w1[u].re}, v4d{-w0[u].im, w0[u].im, -w1[u].im, w1[u].im}};
  }
};

// One radix-R transform: inputs a[t ms], outputs u times their twiddles w[u] to out(u, value).
template <int R, int S, class T, class W, class Out>
[[gnu::always_inline]] inline void Butterfly(const TC* a, std::size_t ms, const W* w, const TOddRoots<R>* k, Out out) {
  if constexpr (R == 2) {
    (void)k;
    const T a0 = Load<T>(a), a1 = Load<T>(a + ms);
    out(0, a0 + a1);
    out(1, Rotate(a0 - a1, w[1]));
  } else if constexpr (R == 4) {
    (void)k;
    const T a0 = Load<T>(a), a1 = Load<T>(a + ms), a2 = Load<T>(a + 2 * ms), a3 = Load<T>(a + 3 * ms);
    const T e0 = a0 + a2, e1 = a0 - a2, o0 = a1 + a3, o1 = TimesI<S>(a1 - a3);
    out(0, e0 + o0);
    out(1, Rotate(e1 + o1, w[1]));
    out(2, Rotate(e0 - o0, w[2]));
    out(3, Rotate(e1 - o1, w[3]));
  } else {
    constexpr int H = (R - 1) / 2;
    T v[R];
#pragma GCC unroll 8
    for (int t = 0; t < R; ++t) v[t] = Load<T>(a + t * ms);
    T sum[H + 1], dif[H + 1];
    T b0 = v[0];
#pragma GCC unroll 4
    for (int t = 1; t <= H; ++t) {
      sum[t] = v[t] + v[R - t];
      dif[t] = v[t] - v[R - t];
      b0 = b0 + sum[t];
    }
    out(0, b0);
#pragma GCC unroll 4
    for (int u = 1; u <= H; ++u) {
      T re = v[0] + Scale(sum[1], k->c[u][1]), im = Scale(dif[1], k->s[u][1]);
#pragma GCC unroll 4
      for (int t = 2; t <= H; ++t) {
        re = re + Scale(sum[t], k->c[u][t]);
        im = im + Scale(dif[t], k->s[u][t]);
      }
      const T j = TimesI<S>(im);
      out(u, Rotate(re + j, w[u]));
      out(R - u, Rotate(re - j, w[R - u]));
    }
  }
}

template <int R, int S>
[[gnu::always_inline]] inline void PassBody(const TC* __restrict x, TC* __restrict y, const TStage& st, const double* tw) {
  const std::size_t m = static_cast<std::size_t>(st.m), s = static_cast<std::size_t>(st.s), ms = m * s;
  static const TOddRoots<R> roots;
  const TOddRoots<R> k = roots;
  std::size_t p = 0;
  if (s == 1) {
    // Two p at a time, each vector lane pair a p of its own: the outputs lie R apart.
    for (; p + 2 <= m; p += 2) {
      const TTwiddles<R, S> w0(tw + 2 * static_cast<std::size_t>(R - 1) * p);
      const TTwiddles<R, S> w1(tw + 2 * static_cast<std::size_t>(R - 1) * (p + 1));
      const TTwiddles2<R> w(w0.w, w1.w);
      TC* b = y + R * p;
      Butterfly<R, S, TC2>(x + p, ms, w.w, &k, [b](int u, TC2 v) {
        std::memcpy(b + u, &v.v, sizeof(TC));
        std::memcpy(b + R + u, reinterpret_cast<const char*>(&v.v) + sizeof(TC), sizeof(TC));
      });
    }
  }
  for (; p < m; ++p) {
    const TTwiddles<R, S> w(tw + 2 * static_cast<std::size_t>(R - 1) * p);
    const TC* a = x + p * s;
    TC* b = y + R * p * s;
    std::size_t q = 0;
    for (; q + 2 <= s; q += 2)
      Butterfly<R, S, TC2>(a + q, ms, w.w, &k, [b, q, s](int u, TC2 v) { Store(b + q + u * s, v); });
    for (; q < s; ++q) Butterfly<R, S, TC>(a + q, ms, w.w, &k, [b, q, s](int u, TC v) { Store(b + q + u * s, v); });
  }
}

// Each radix and sign built for wide vector units too (without fused multiply-add: the bits are
// those of the plain build).
#define Q_SMOOTH_PASS(R, S, name)                                                              \
  Q_CLONED_KERNEL void name(const TC* __restrict x, TC* __restrict y, const TStage& st, const double* tw) { \
    PassBody<R, S>(x, y, st, tw);                                                              \
  }
Q_SMOOTH_PASS(2, 1, Pass2F)
Q_SMOOTH_PASS(3, 1, Pass3F)
Q_SMOOTH_PASS(4, 1, Pass4F)
Q_SMOOTH_PASS(5, 1, Pass5F)
Q_SMOOTH_PASS(7, 1, Pass7F)
Q_SMOOTH_PASS(2, -1, Pass2B)
Q_SMOOTH_PASS(3, -1, Pass3B)
Q_SMOOTH_PASS(4, -1, Pass4B)
Q_SMOOTH_PASS(5, -1, Pass5B)
Q_SMOOTH_PASS(7, -1, Pass7B)
#undef Q_SMOOTH_PASS

void RunPasses(const TSmoothPlan& plan, TC* data, bool bForward) {
  const std::size_t n = static_cast<std::size_t>(plan.n);
  thread_local std::vector<TC> scratch;
  if (scratch.size() < n) scratch.resize(n);
  TC* x = data;
  TC* y = scratch.data();
  for (const TStage& st : plan.stages) {
    const double* tw = plan.w.data() + 2 * st.w;
    switch (st.r) {
      case 2: (bForward ? Pass2F : Pass2B)(x, y, st, tw); break;
      case 3: (bForward ? Pass3F : Pass3B)(x, y, st, tw); break;
      case 4: (bForward ? Pass4F : Pass4B)(x, y, st, tw); break;
      case 5: (bForward ? Pass5F : Pass5B)(x, y, st, tw); break;
      default: (bForward ? Pass7F : Pass7B)(x, y, st, tw); break;
    }
    std::swap(x, y);
  }
  if (x != data) std::copy(x, x + n, data);
}

}  // namespace

bool IsSmoothLength(long long n) {
  if (n < 1 || n > (1LL << 30)) return false;
  for (int r : {2, 3, 5, 7})
    while (n % r == 0) n /= r;
  return n == 1;
}

int SmoothLengthAtLeast(int n) {
  if (n <= 1) return 1;
  long long m = n;
  while (!IsSmoothLength(m)) ++m;
  return static_cast<int>(m);
}

double SmoothTransformCost(int n) {
  assert(IsSmoothLength(n));
  double perPoint = 0;
  int rest = n;
  while (rest % 4 == 0) perPoint += 18.6, rest /= 4;
  for (const auto& [r, c] : {std::pair{2, 15.0}, {3, 26.0}, {5, 25.0}, {7, 38.0}})
    while (rest % r == 0) perPoint += c, rest /= r;
  return perPoint * n;
}

int CheapestSmoothLengthAtLeast(int n) {
  if (n <= 1) return 1;
  int best = SmoothLengthAtLeast(n);
  double bestCost = SmoothTransformCost(best);
  long long limit = 1;
  while (limit < n) limit *= 2;
  for (long long m = best + 1; m <= limit; ++m)
    if (IsSmoothLength(m)) {
      const double c = SmoothTransformCost(static_cast<int>(m));
      if (c < bestCost) best = static_cast<int>(m), bestCost = c;
    }
  return best;
}

void TransformSmoothPasses(double* pData, int n, int nSign) {
  assert(IsSmoothLength(n));
  if (n == 1) return;
  const TSmoothPlan& plan = GetSmoothPlan(n);
  TC* data = reinterpret_cast<TC*>(pData);
  RunPasses(plan, data, nSign > 0);
}

void TransformSmooth(double* pData, int n, int nSign) {
  assert(IsSmoothLength(n));
  if (IsPowerOfTwo(n)) {
    Transform(pData, n, nSign);
    return;
  }
  TransformSmoothPasses(pData, n, nSign);
}

void TransformRealSmooth(double* pData, int n) {
  assert(IsSmoothLength(n) && n % 2 == 0);
  if (IsPowerOfTwo(n)) {
    TransformReal(pData, n);
    return;
  }
  TransformRealSmoothPasses(pData, n);
}

void TransformRealSmoothPasses(double* pData, int n) {
  assert(IsSmoothLength(n) && n % 2 == 0);
  // The even values as real parts, the odd ones as imaginary parts: Z = E + i O.
  const int h = n / 2;
  TransformSmoothPasses(pData, h, 1);
  const double* w = GetSmoothPlan(n).split.data();
  const double z0r = pData[0], z0i = pData[1];
  pData[0] = z0r + z0i;
  pData[1] = z0r - z0i;
  // X[k] = E[k] + w^k O[k] and X[h - k] = conj(E[k] - w^k O[k]).
  for (int k = 1; k <= h / 2; ++k) {
    double* a = pData + 2 * static_cast<std::size_t>(k);
    double* b = pData + 2 * static_cast<std::size_t>(h - k);
    const double er = 0.5 * (a[0] + b[0]), ei = 0.5 * (a[1] - b[1]);
    const double orr = 0.5 * (a[1] + b[1]), oi = -0.5 * (a[0] - b[0]);
    const double wr = w[2 * static_cast<std::size_t>(k)], wi = w[2 * static_cast<std::size_t>(k) + 1];
    const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    a[0] = er + tr;
    a[1] = ei + ti;
    if (k != h - k) {
      b[0] = er - tr;
      b[1] = -(ei - ti);
    }
  }
}

}  // namespace fft
