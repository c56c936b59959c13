/*
 * Runs the butterfly stages of a Fourier transform on interleaved (re, im) arrays of float or
 * double, as plain loops, with AVX2 or with AVX-512. The exported functions near the end pick a
 * version at each call, from two processor flags set during static initialisation and one atomic
 * switch. A vector loop takes whole registers, and where a count can leave a remainder it goes
 * down a level: AVX-512 to AVX2, AVX2 to the plain loop. The versions match operation by
 * operation, including where values are rounded, so a change to the arithmetic of one has to be
 * made in the others too.
 */
#include "FFTKernels.h"

#include <atomic>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
// The 512-bit conversions start from an undefined register, which this compiler takes for a read of
// an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
// Compiles the vector kernels and gives the dispatch macros a body; without it both macros expand
// to nothing and the plain loops remain.
#define Q_FFT_X86 1
#include "VectorState.h"
#endif

namespace fft::detail {

namespace {

// ---- plain loops ---------------------------------------------------------------------------------

struct Cx {
  double r, i;
};

// Widening float to double is exact, so a load adds no error of its own.
template <class T>
inline Cx Load(const T* p) {
  return Cx{static_cast<double>(p[0]), static_cast<double>(p[1])};
}

// For float data this narrowing is the single rounding of the result; the arithmetic before it is
// in double.
template <class T>
inline void Store(T* p, Cx v) {
  p[0] = static_cast<T>(v.r);
  p[1] = static_cast<T>(v.i);
}

// As a store to T and a reload would leave it. The empty asm keeps the narrowed value: without it
// the loop vectoriser has been seen to fold the (double)(float) round trip away.
template <class T>
inline double Narrowed(double x) {
  T t = static_cast<T>(x);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  // The operand stays in an SSE register, so the barrier costs no trip through memory.
  asm("" : "+x"(t));
#elif defined(__GNUC__)
  asm("" : "+g"(t));
#endif
  return static_cast<double>(t);
}

// Applied between two stages run in one pass. Double data already has its final precision and
// returns unchanged; float data must lose its extra bits here, or the second stage would start
// from other values than two separate passes would give it.
template <class T>
inline Cx Round(Cx v) {
  if constexpr (sizeof(T) == sizeof(double)) return v;
  return Cx{Narrowed<T>(v.r), Narrowed<T>(v.i)};
}

// Both parts of the product are formed before c is overwritten, and c is written before a because
// the differences need the old a. With a = 1, c = i and w = i: t = -1, so c becomes 2 and a
// becomes 0.
inline void Bfly(Cx& a, Cx& c, double wr, double wi) {
  const double tr = wr * c.r - wi * c.i;
  const double ti = wr * c.i + wi * c.r;
  c.r = a.r - tr;
  c.i = a.i - ti;
  a.r = a.r + tr;
  a.i = a.i + ti;
}

// Counts are in pairs, hence the factor 2 in each index. It also finishes the AVX2 run, which
// passes advanced pointers and a count of 0 or 1; at 0 nothing is touched.
template <class T>
void RunPlain(T* a, T* c, const double* w, int nCount, bool bConjugate) {
  for (int k = 0; k < nCount; ++k) {
    Cx va = Load(a + 2 * k), vc = Load(c + 2 * k);
    Bfly(va, vc, w[2 * k], bConjugate ? -w[2 * k + 1] : w[2 * k + 1]);
    Store(a + 2 * k, va);
    Store(c + 2 * k, vc);
  }
}

// There is no conjugate flag here: the caller passes wi with the sign it wants.
template <class T>
void RunBroadcastPlain(T* a, T* c, double wr, double wi, int nCount) {
  for (int k = 0; k < nCount; ++k) {
    Cx va = Load(a + 2 * k), vc = Load(c + 2 * k);
    Bfly(va, vc, wr, wi);
    Store(a + 2 * k, va);
    Store(c + 2 * k, vc);
  }
}

// Two stages on four values: (p0, p1) and (p2, p3) share w1, then (p0, p2) takes wA and (p1, p3)
// takes wB. The intermediate results are never stored, so the Round calls stand in for the store
// and reload between the stages.
template <class T>
inline void Quad(T* p0, T* p1, T* p2, T* p3, double w1r, double w1i, double wAr, double wAi, double wBr, double wBi) {
  Cx x0 = Load(p0), x1 = Load(p1), x2 = Load(p2), x3 = Load(p3);
  Bfly(x0, x1, w1r, w1i);
  Bfly(x2, x3, w1r, w1i);
  x0 = Round<T>(x0);
  x1 = Round<T>(x1);
  x2 = Round<T>(x2);
  x3 = Round<T>(x3);
  Bfly(x0, x2, wAr, wAi);
  Bfly(x1, x3, wBr, wBi);
  Store(p0, x0);
  Store(p1, x1);
  Store(p2, x2);
  Store(p3, x3);
}

// The index k0 lets the AVX2 version hand over its remainder without moving pointers, since the
// table offset k + h depends on the true k. For h = 2 and k = 1 the pairs are 1, 3, 5 and 7, with
// w1[1], then w2[1] and w2[3] counted in pairs.
template <class T>
void Run2Plain(T* p, int h, const double* w1, const double* w2, bool bConjugate, int k0 = 0) {
  const double s = bConjugate ? -1.0 : 1.0;  // exact negation
  for (int k = k0; k < h; ++k) {
    T* p0 = p + 2 * k;
    // The offsets 2h, 4h and 6h are in scalars, so the four values lie h pairs apart.
    Quad(p0, p0 + 2 * h, p0 + 4 * h, p0 + 6 * h, w1[2 * k], s * w1[2 * k + 1], w2[2 * k], s * w2[2 * k + 1],
         w2[2 * (k + h)], s * w2[2 * (k + h) + 1]);
  }
}

// Every block uses the same three twiddles: the first of w1 and the first two of w2. A remainder
// of fewer than four pairs is left untouched: with nLen = 10, blocks start at 0 and 4, and pairs 8
// and 9 keep their values.
template <class T>
void FirstTwoPlain(T* p, int nLen, const double* w1, const double* w2, bool bConjugate) {
  const double s = bConjugate ? -1.0 : 1.0;
  const double w1r = w1[0], w1i = s * w1[1];
  const double wAr = w2[0], wAi = s * w2[1], wBr = w2[2], wBi = s * w2[3];
  for (int b = 0; b + 4 <= nLen; b += 4) {
    T* p0 = p + 2 * b;
    Quad(p0, p0 + 2, p0 + 4, p0 + 6, w1r, w1i, wAr, wAi, wBr, wBi);
  }
}

// Block m of dst holds the pairs of bit-reversed indices r, r + n/2, r + n/4, r + 3n/4 of src, where r
// is the bit-reversed m over n/4.
template <class T>
void BitReverseFirstTwoPlain(T* dst, const T* src, int n, const std::uint32_t* rev4, const double* w1, const double* w2,
                             bool bConjugate) {
  const double s = bConjugate ? -1.0 : 1.0;
  const double w1r = w1[0], w1i = s * w1[1];
  const double wAr = w2[0], wAi = s * w2[1], wBr = w2[2], wBi = s * w2[3];
  // A quarter of the length in pairs; as a pair is two scalars, 4 * q scalars is n / 2 pairs and 2
  // * q is n / 4.
  const std::size_t q = static_cast<std::size_t>(n) / 4;
  for (std::size_t m = 0; m < q; ++m) {
    // For n = 16 the table is 0, 2, 1, 3. Block m = 1 then starts at source pair 2 and gathers
    // pairs 2, 10, 6 and 14 into destination pairs 4 to 7. Source reads are scattered while dst
    // fills in order, so the two buffers must not overlap.
    const T* p = src + 2 * static_cast<std::size_t>(rev4[m]);
    T* d = dst + 8 * m;
    for (int k = 0; k < 2; ++k) {
      d[k] = p[k];
      d[2 + k] = p[4 * q + k];
      d[4 + k] = p[2 * q + k];
      d[6 + k] = p[6 * q + k];
    }
    Quad(d, d + 2, d + 4, d + 6, w1r, w1i, wAr, wAi, wBr, wBi);
  }
}

// The rows keep their original pointers and the loop starts at k0, the first pair the vector loop
// did not do. The twiddles carry their final sign.
template <class T>
void RunBroadcast2Plain(T* r0, T* r1, T* r2, T* r3, const double* w1, const double* wA, const double* wB,
                        int nCount, int k0 = 0) {
  for (int k = k0; k < nCount; ++k)
    Quad(r0 + 2 * k, r1 + 2 * k, r2 + 2 * k, r3 + 2 * k, w1[0], w1[1], wA[0], wA[1], wB[0], wB[1]);
}

#ifdef Q_FFT_X86

// ---- AVX2: two pairs per 256-bit register ---------------------------------------------------------
// addsub gives (P0 - Q0, P1 + Q1, ...) with P = c * wr and Q = swap(c) * wi: exactly the plain
// t.re = wr*c.re - wi*c.im and t.im = wr*c.im + wi*c.re.

#define Q_AVX2 __attribute__((target("avx2")))

// Immediate 0x5 swaps re and im within each pair. For c = 1 + 2i and w = 3 + 4i: p = (3, 6), q =
// (8, 4), and addsub gives (-5, 10), the product.
Q_AVX2 inline __m256d Twiddle2(__m256d c, __m256d wr, __m256d wi) {
  const __m256d p = _mm256_mul_pd(c, wr);
  const __m256d q = _mm256_mul_pd(_mm256_permute_pd(c, 0x5), wi);
  return _mm256_addsub_pd(p, q);
}

// The overloads let one template serve both data types: two pairs always arrive as four doubles,
// whether read from four doubles or widened from four floats. Loads and stores are unaligned, so
// pointers need only the alignment of their element type.
Q_AVX2 inline __m256d Ld(const double* p) { return _mm256_loadu_pd(p); }
Q_AVX2 inline __m256d Ld(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
Q_AVX2 inline void St(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
Q_AVX2 inline void St(float* p, __m256d v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
// The pointer only selects the overload by its type and is never read. The float version narrows
// and widens again, the vector counterpart of Round.
Q_AVX2 inline __m256d Rnd(__m256d v, const double*) { return v; }
Q_AVX2 inline __m256d Rnd(__m256d v, const float*) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// The twiddles k and k + 1 of an interleaved table as (wr, wr') and (wi, wi').
Q_AVX2 inline void Twiddles(const double* w, __m256d sign, __m256d& wr, __m256d& wi) {
  const __m256d tw = _mm256_loadu_pd(w);
  // From (wr, wi, wr', wi') this makes (wr, wr, wr', wr'), so both parts of a pair meet the same
  // factor.
  wr = _mm256_movedup_pd(tw);
  // Immediate 0xF copies each imaginary part over its pair. The xor flips its sign when the mask
  // holds -0.0, whose only set bit is the sign, and changes nothing when the mask is zero.
  wi = _mm256_xor_pd(_mm256_permute_pd(tw, 0xF), sign);
}

// With nCount = 5 the loop does pairs 0 to 3 and leaves k = 4, so the plain loop gets one pair.
// Two pairs are loaded before either is stored, so a and c must be disjoint runs.
template <class T>
Q_AVX2 void RunAvx2(T* a, T* c, const double* w, int nCount, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256d sign = bConjugate ? _mm256_set1_pd(-0.0) : _mm256_setzero_pd();
  int k = 0;
  for (; k + 2 <= nCount; k += 2) {
    __m256d wr, wi;
    Twiddles(w + 2 * k, sign, wr, wi);
    const __m256d va = Ld(a + 2 * k);
    const __m256d t = Twiddle2(Ld(c + 2 * k), wr, wi);
    St(c + 2 * k, _mm256_sub_pd(va, t));
    St(a + 2 * k, _mm256_add_pd(va, t));
  }
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  RunPlain(a + 2 * k, c + 2 * k, w + 2 * k, nCount - k, bConjugate);
}

// The twiddle is spread over both registers once, outside the loop; the signs are already those
// the caller wants.
template <class T>
Q_AVX2 void RunBroadcastAvx2(T* a, T* c, double dwr, double dwi, int nCount) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256d wr = _mm256_set1_pd(dwr);
  const __m256d wi = _mm256_set1_pd(dwi);
  int k = 0;
  for (; k + 2 <= nCount; k += 2) {
    const __m256d va = Ld(a + 2 * k);
    const __m256d t = Twiddle2(Ld(c + 2 * k), wr, wi);
    St(c + 2 * k, _mm256_sub_pd(va, t));
    St(a + 2 * k, _mm256_add_pd(va, t));
  }
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  RunBroadcastPlain(a + 2 * k, c + 2 * k, dwr, dwi, nCount - k);
}

// Quad on two neighbouring columns at once. In each butterfly the difference is taken before the
// sum, since the sum overwrites the value that both need. The p0 passed to Rnd only names the data
// type.
template <class T>
Q_AVX2 inline void QuadAvx2(T* p0, T* p1, T* p2, T* p3, __m256d w1r, __m256d w1i, __m256d wAr, __m256d wAi,
                            __m256d wBr, __m256d wBi) {
  __m256d x0 = Ld(p0), x1 = Ld(p1), x2 = Ld(p2), x3 = Ld(p3);
  __m256d t = Twiddle2(x1, w1r, w1i);
  x1 = Rnd(_mm256_sub_pd(x0, t), p0);
  x0 = Rnd(_mm256_add_pd(x0, t), p0);
  t = Twiddle2(x3, w1r, w1i);
  x3 = Rnd(_mm256_sub_pd(x2, t), p0);
  x2 = Rnd(_mm256_add_pd(x2, t), p0);
  t = Twiddle2(x2, wAr, wAi);
  St(p2, _mm256_sub_pd(x0, t));
  St(p0, _mm256_add_pd(x0, t));
  t = Twiddle2(x3, wBr, wBi);
  St(p3, _mm256_sub_pd(x1, t));
  St(p1, _mm256_add_pd(x1, t));
}

// The rows are h pairs apart, and a register covers two pairs, so a step is taken only while two
// columns remain before the next row begins. At h = 2 that is a single step with no remainder.
template <class T>
Q_AVX2 void Run2Avx2(T* p, int h, const double* w1, const double* w2, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256d sign = bConjugate ? _mm256_set1_pd(-0.0) : _mm256_setzero_pd();
  int k = 0;
  for (; k + 2 <= h; k += 2) {
    __m256d w1r, w1i, wAr, wAi, wBr, wBi;
    Twiddles(w1 + 2 * k, sign, w1r, w1i);
    Twiddles(w2 + 2 * k, sign, wAr, wAi);
    Twiddles(w2 + 2 * (k + h), sign, wBr, wBi);
    T* p0 = p + 2 * k;
    QuadAvx2(p0, p0 + 2 * h, p0 + 4 * h, p0 + 6 * h, w1r, w1i, wAr, wAi, wBr, wBi);
  }
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  Run2Plain(p, h, w1, w2, bConjugate, k);
}

// Hands the plain loop the unmoved rows and the index k to resume from.
template <class T>
Q_AVX2 void RunBroadcast2Avx2(T* r0, T* r1, T* r2, T* r3, const double* w1, const double* wA, const double* wB,
                              int nCount) {
  const vecstate::CCleanUpperOnExit clean;
  const __m256d w1r = _mm256_set1_pd(w1[0]), w1i = _mm256_set1_pd(w1[1]);
  const __m256d wAr = _mm256_set1_pd(wA[0]), wAi = _mm256_set1_pd(wA[1]);
  const __m256d wBr = _mm256_set1_pd(wB[0]), wBi = _mm256_set1_pd(wB[1]);
  int k = 0;
  for (; k + 2 <= nCount; k += 2)
    QuadAvx2(r0 + 2 * k, r1 + 2 * k, r2 + 2 * k, r3 + 2 * k, w1r, w1i, wAr, wAi, wBr, wBi);
  vecstate::ClearUpperAvx();  // the plain tail runs on a clean state
  RunBroadcast2Plain(r0, r1, r2, r3, w1, wA, wB, nCount, k);
}

// Blocks of four pairs p0..p3: (p0, p1) and (p2, p3) with w1, then (p0, p2) with wA and (p1, p3)
// with wB. Two registers hold a block; lane shuffles pair the right halves.
template <class T>
Q_AVX2 void FirstTwoAvx2(T* p, int nLen, const double* w1, const double* w2, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const double s = bConjugate ? -1.0 : 1.0;
  const __m256d w1r = _mm256_set1_pd(w1[0]), w1i = _mm256_set1_pd(s * w1[1]);
  // In the second stage the low lane of v is p2, which takes the first twiddle of w2, and the high
  // lane is p3, which takes the second; each factor appears twice to cover re and im.
  const __m256d w2r = _mm256_setr_pd(w2[0], w2[0], w2[2], w2[2]);
  const __m256d w2i = _mm256_setr_pd(s * w2[1], s * w2[1], s * w2[3], s * w2[3]);
  for (int b = 0; b + 4 <= nLen; b += 4) {
    T* p0 = p + 2 * b;
    const __m256d x01 = Ld(p0), x23 = Ld(p0 + 4);
    __m256d a = _mm256_permute2f128_pd(x01, x23, 0x20);  // p0, p2
    __m256d c = _mm256_permute2f128_pd(x01, x23, 0x31);  // p1, p3
    __m256d t = Twiddle2(c, w1r, w1i);
    // The difference goes first because the next line replaces a. Afterwards a holds the new p0
    // and p2, and c the new p1 and p3, which is why the lanes are regrouped before the second
    // stage.
    c = Rnd(_mm256_sub_pd(a, t), p0);
    a = Rnd(_mm256_add_pd(a, t), p0);
    const __m256d u = _mm256_permute2f128_pd(a, c, 0x20);  // p0, p1
    const __m256d v = _mm256_permute2f128_pd(a, c, 0x31);  // p2, p3
    t = Twiddle2(v, w2r, w2i);
    St(p0 + 4, _mm256_sub_pd(u, t));
    St(p0, _mm256_add_pd(u, t));
  }
}

// Two consecutive r at once: each quarter of src gives one register of two pairs, the two stages run
// across the four registers as on four rows, and the lanes are regrouped into the blocks of dst.
template <class T>
Q_AVX2 void BitReverseFirstTwoAvx2(T* dst, const T* src, int n, const std::uint32_t* rev4, const double* w1,
                                   const double* w2, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const double s = bConjugate ? -1.0 : 1.0;
  const __m256d w1r = _mm256_set1_pd(w1[0]), w1i = _mm256_set1_pd(s * w1[1]);
  const __m256d wAr = _mm256_set1_pd(w2[0]), wAi = _mm256_set1_pd(s * w2[1]);
  const __m256d wBr = _mm256_set1_pd(w2[2]), wBi = _mm256_set1_pd(s * w2[3]);
  const std::size_t q = static_cast<std::size_t>(n) / 4;
  // The plain version walks dst and looks up where to read; this one walks src and looks up where
  // to write. Both give the same order because bit reversal is its own inverse. There is no tail,
  // so q must be even, which the required length ensures.
  for (std::size_t r = 0; r < q; r += 2) {
    const T* p = src + 2 * r;
    // These are elements 0, 1, 2 and 3 of a block, in that order: the second comes from half way
    // through src, the third from a quarter. For n = 16 and r = 0 they hold source pairs (0, 1),
    // (8, 9), (4, 5) and (12, 13).
    const __m256d x0 = Ld(p), x1 = Ld(p + 4 * q), x2 = Ld(p + 2 * q), x3 = Ld(p + 6 * q);
    __m256d t = Twiddle2(x1, w1r, w1i);
    const __m256d y1 = Rnd(_mm256_sub_pd(x0, t), p);
    const __m256d y0 = Rnd(_mm256_add_pd(x0, t), p);
    t = Twiddle2(x3, w1r, w1i);
    const __m256d y3 = Rnd(_mm256_sub_pd(x2, t), p);
    const __m256d y2 = Rnd(_mm256_add_pd(x2, t), p);
    t = Twiddle2(y2, wAr, wAi);
    const __m256d z2 = _mm256_sub_pd(y0, t), z0 = _mm256_add_pd(y0, t);
    t = Twiddle2(y3, wBr, wBi);
    const __m256d z3 = _mm256_sub_pd(y1, t), z1 = _mm256_add_pd(y1, t);
    // The low lanes are block rev4[r], the high ones block rev4[r + 1].
    T* d0 = dst + 8 * static_cast<std::size_t>(rev4[r]);
    T* d1 = dst + 8 * static_cast<std::size_t>(rev4[r + 1]);
    // Selector 0x20 joins the two low lanes and 0x31 the two high ones. In the n = 16 case, d0
    // receives the results for source pairs 0, 8, 4, 12 in block 0, and d1 those for 1, 9, 5, 13
    // in block 2.
    St(d0, _mm256_permute2f128_pd(z0, z1, 0x20));
    St(d0 + 4, _mm256_permute2f128_pd(z2, z3, 0x20));
    St(d1, _mm256_permute2f128_pd(z0, z1, 0x31));
    St(d1 + 4, _mm256_permute2f128_pd(z2, z3, 0x31));
  }
}

// ---- AVX-512: four pairs per 512-bit register ------------------------------------------------------
// No addsub at this width: P + (Q with the sign of its even lanes flipped) gives the same bits, as
// a - b is a + (-b) exactly.

#define Q_AVX512 __attribute__((target("avx512f,avx2")))

// The arguments run from the lowest lane up, so the sign bit sits on the real parts, where the
// product needs a subtraction.
Q_AVX512 inline __m512d EvenSign() { return _mm512_setr_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0); }

// The xor goes through the integer type because the floating-point form at this width belongs to
// AVX-512DQ, while the target here asks only for AVX-512F.
Q_AVX512 inline __m512d XorPd(__m512d a, __m512d b) {
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
}

// The products are kept as rounded products: at this instruction set the compiler would otherwise
// be free to fuse them with the sums that follow.
Q_AVX512 inline __m512d Twiddle4(__m512d c, __m512d wr, __m512d wi, __m512d evenSign) {
  __m512d p = _mm512_mul_pd(c, wr);
  __m512d q = _mm512_mul_pd(_mm512_permute_pd(c, 0x55), wi);
  // Naming both products as inputs and outputs of the asm hides from the compiler that they came
  // from multiplications. A fused sum would skip one rounding and could change the last bit.
  asm("" : "+v"(p), "+v"(q));
  return _mm512_add_pd(p, XorPd(q, evenSign));
}

Q_AVX512 inline __m512d Ld4(const double* p) { return _mm512_loadu_pd(p); }
Q_AVX512 inline __m512d Ld4(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
Q_AVX512 inline void St4(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
Q_AVX512 inline void St4(float* p, __m512d v) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(v)); }
// As in the AVX2 section, the pointer is just a type tag; float data is rounded to float and
// widened again.
Q_AVX512 inline __m512d Rnd4(__m512d v, const double*) { return v; }
Q_AVX512 inline __m512d Rnd4(__m512d v, const float*) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }

// The twiddles k .. k + 3 of an interleaved table as (wr ...) and (wi ...), each twice.
Q_AVX512 inline void Twiddles4(const double* w, __m512d sign, __m512d& wr, __m512d& wi) {
  const __m512d tw = _mm512_loadu_pd(w);
  wr = _mm512_movedup_pd(tw);
  wi = XorPd(_mm512_permute_pd(tw, 0xFF), sign);
}

// The upper halves of the vector registers cleared before a tail call: the AVX2 tail leaves them as
// it found them when it has nothing to do, and the caller's scalar code (the real transform's split
// pass) then ran about three times slower on a dirty upper state.
Q_AVX512 inline void Clean512() { _mm256_zeroupper(); }

// A mask for xor: it flips every sign for the conjugate, or leaves the imaginary parts as they
// are.
Q_AVX512 inline __m512d Sign4(bool bConjugate) { return bConjugate ? _mm512_set1_pd(-0.0) : _mm512_setzero_pd(); }

// The remainder cascades: with nCount = 7, four pairs run here, two in the AVX2 loop and one in
// the plain loop. All three pointers advance by k pairs, so the twiddles stay in step with the
// data.
template <class T>
Q_AVX512 void RunAvx512(T* a, T* c, const double* w, int nCount, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const __m512d sign = Sign4(bConjugate), even = EvenSign();
  int k = 0;
  for (; k + 4 <= nCount; k += 4) {
    __m512d wr, wi;
    Twiddles4(w + 2 * k, sign, wr, wi);
    const __m512d va = Ld4(a + 2 * k);
    const __m512d t = Twiddle4(Ld4(c + 2 * k), wr, wi, even);
    St4(c + 2 * k, _mm512_sub_pd(va, t));
    St4(a + 2 * k, _mm512_add_pd(va, t));
  }
  Clean512();
  RunAvx2(a + 2 * k, c + 2 * k, w + 2 * k, nCount - k, bConjugate);
}

// Same cascade as above, but only the data pointers move because the twiddle is constant.
template <class T>
Q_AVX512 void RunBroadcastAvx512(T* a, T* c, double dwr, double dwi, int nCount) {
  const vecstate::CCleanUpperOnExit clean;
  const __m512d wr = _mm512_set1_pd(dwr), wi = _mm512_set1_pd(dwi), even = EvenSign();
  int k = 0;
  for (; k + 4 <= nCount; k += 4) {
    const __m512d va = Ld4(a + 2 * k);
    const __m512d t = Twiddle4(Ld4(c + 2 * k), wr, wi, even);
    St4(c + 2 * k, _mm512_sub_pd(va, t));
    St4(a + 2 * k, _mm512_add_pd(va, t));
  }
  Clean512();
  RunBroadcastAvx2(a + 2 * k, c + 2 * k, dwr, dwi, nCount - k);
}

// Four columns of Quad at once, with the same order of steps as the AVX2 version: difference
// before sum, rounding between the stages, then the stores.
template <class T>
Q_AVX512 inline void QuadAvx512(T* p0, T* p1, T* p2, T* p3, __m512d w1r, __m512d w1i, __m512d wAr, __m512d wAi,
                                __m512d wBr, __m512d wBi, __m512d even) {
  __m512d x0 = Ld4(p0), x1 = Ld4(p1), x2 = Ld4(p2), x3 = Ld4(p3);
  __m512d t = Twiddle4(x1, w1r, w1i, even);
  x1 = Rnd4(_mm512_sub_pd(x0, t), p0);
  x0 = Rnd4(_mm512_add_pd(x0, t), p0);
  t = Twiddle4(x3, w1r, w1i, even);
  x3 = Rnd4(_mm512_sub_pd(x2, t), p0);
  x2 = Rnd4(_mm512_add_pd(x2, t), p0);
  t = Twiddle4(x2, wAr, wAi, even);
  St4(p2, _mm512_sub_pd(x0, t));
  St4(p0, _mm512_add_pd(x0, t));
  t = Twiddle4(x3, wBr, wBi, even);
  St4(p3, _mm512_sub_pd(x1, t));
  St4(p1, _mm512_add_pd(x1, t));
}

template <class T>
Q_AVX512 void Run2Avx512(T* p, int h, const double* w1, const double* w2, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  // At h = 2 a register of four pairs would reach into the next row, so such a small block goes to
  // the AVX2 version whole.
  if (h < 4) return Run2Avx2(p, h, w1, w2, bConjugate);
  const __m512d sign = Sign4(bConjugate), even = EvenSign();
  // With h at least 4, the power of two makes it a multiple of the step, so no tail is needed. Any
  // other h would carry the last step over a row boundary.
  for (int k = 0; k < h; k += 4) {  // h is a power of two
    __m512d w1r, w1i, wAr, wAi, wBr, wBi;
    Twiddles4(w1 + 2 * k, sign, w1r, w1i);
    Twiddles4(w2 + 2 * k, sign, wAr, wAi);
    Twiddles4(w2 + 2 * (k + h), sign, wBr, wBi);
    T* p0 = p + 2 * k;
    QuadAvx512(p0, p0 + 2 * h, p0 + 4 * h, p0 + 6 * h, w1r, w1i, wAr, wAi, wBr, wBi, even);
  }
}

template <class T>
Q_AVX512 void RunBroadcast2Avx512(T* r0, T* r1, T* r2, T* r3, const double* w1, const double* wA, const double* wB,
                                  int nCount) {
  const vecstate::CCleanUpperOnExit clean;
  const __m512d w1r = _mm512_set1_pd(w1[0]), w1i = _mm512_set1_pd(w1[1]);
  const __m512d wAr = _mm512_set1_pd(wA[0]), wAi = _mm512_set1_pd(wA[1]);
  const __m512d wBr = _mm512_set1_pd(wB[0]), wBi = _mm512_set1_pd(wB[1]);
  const __m512d even = EvenSign();
  int k = 0;
  for (; k + 4 <= nCount; k += 4)
    QuadAvx512(r0 + 2 * k, r1 + 2 * k, r2 + 2 * k, r3 + 2 * k, w1r, w1i, wAr, wAi, wBr, wBi, even);
  // The AVX2 version has no start index, so the row pointers move instead, by two scalars per
  // finished pair.
  const int o = 2 * k;
  Clean512();
  RunBroadcast2Avx2(r0 + o, r1 + o, r2 + o, r3 + o, w1, wA, wB, nCount - k);
}

// Four consecutive r at once: the four quarters of src give one register each, the two stages run
// across them as on four rows, and a transpose of the 4 x 4 pairs gives the four blocks of dst.
template <class T>
Q_AVX512 void BitReverseFirstTwoAvx512(T* dst, const T* src, int n, const std::uint32_t* rev4, const double* w1,
                                       const double* w2, bool bConjugate) {
  const vecstate::CCleanUpperOnExit clean;
  const double s = bConjugate ? -1.0 : 1.0;
  const __m512d w1r = _mm512_set1_pd(w1[0]), w1i = _mm512_set1_pd(s * w1[1]);
  const __m512d wAr = _mm512_set1_pd(w2[0]), wAi = _mm512_set1_pd(s * w2[1]);
  const __m512d wBr = _mm512_set1_pd(w2[2]), wBi = _mm512_set1_pd(s * w2[3]);
  const __m512d even = EvenSign();
  const std::size_t q = static_cast<std::size_t>(n) / 4;
  // Needs q to be a multiple of 4, which holds for powers of two from n = 16 up; at n = 16 a
  // single step does the whole array. The source is read in order and the blocks are scattered, as
  // in the AVX2 version.
  for (std::size_t r = 0; r < q; r += 4) {
    const T* p = src + 2 * r;
    const __m512d x0 = Ld4(p), x1 = Ld4(p + 4 * q), x2 = Ld4(p + 2 * q), x3 = Ld4(p + 6 * q);
    __m512d t = Twiddle4(x1, w1r, w1i, even);
    const __m512d y1 = Rnd4(_mm512_sub_pd(x0, t), p);
    const __m512d y0 = Rnd4(_mm512_add_pd(x0, t), p);
    t = Twiddle4(x3, w1r, w1i, even);
    const __m512d y3 = Rnd4(_mm512_sub_pd(x2, t), p);
    const __m512d y2 = Rnd4(_mm512_add_pd(x2, t), p);
    t = Twiddle4(y2, wAr, wAi, even);
    const __m512d z2 = _mm512_sub_pd(y0, t), z0 = _mm512_add_pd(y0, t);
    t = Twiddle4(y3, wBr, wBi, even);
    const __m512d z3 = _mm512_sub_pd(y1, t), z1 = _mm512_add_pd(y1, t);
    // Lane j of z0..z3 is block rev4[r + j].
    const __m512d t0 = _mm512_shuffle_f64x2(z0, z1, 0x44), t1 = _mm512_shuffle_f64x2(z0, z1, 0xEE);
    // Selector 0x44 keeps lanes 0 and 1 of each operand, and 0xEE lanes 2 and 3. So t0 and t2 hold
    // everything for blocks r and r + 1, t1 and t3 everything for r + 2 and r + 3.
    const __m512d t2 = _mm512_shuffle_f64x2(z2, z3, 0x44), t3 = _mm512_shuffle_f64x2(z2, z3, 0xEE);
    // Selector 0x88 takes lanes 0 and 2 of each operand, here lane 0 of z0, z1, z2 and z3: one
    // finished block in order. Selector 0xDD takes lanes 1 and 3 and so gives the neighbouring
    // block.
    St4(dst + 8 * static_cast<std::size_t>(rev4[r]), _mm512_shuffle_f64x2(t0, t2, 0x88));
    St4(dst + 8 * static_cast<std::size_t>(rev4[r + 1]), _mm512_shuffle_f64x2(t0, t2, 0xDD));
    St4(dst + 8 * static_cast<std::size_t>(rev4[r + 2]), _mm512_shuffle_f64x2(t1, t3, 0x88));
    St4(dst + 8 * static_cast<std::size_t>(rev4[r + 3]), _mm512_shuffle_f64x2(t1, t3, 0xDD));
  }
}

// Runs during static initialisation, when the compiler's processor data may not be filled in yet,
// hence the explicit init before the query.
bool DetectAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// The order of these two definitions matters, as the second reads the first. A kernel called from
// another static initialiser before this point sees both as false and takes the plain loop.
const bool g_bHasAvx2 = DetectAvx2();
// AVX2 is required as well because the 512-bit kernels call the AVX2 ones for remainders and small
// blocks.
const bool g_bHasAvx512 = g_bHasAvx2 && DetectAvx512();

#else

const bool g_bHasAvx2 = false;
const bool g_bHasAvx512 = false;

#endif

// Read at every kernel call, so a change takes effect from the next call on. It guards no other
// data, which is why relaxed loads are enough.
std::atomic<bool> g_bVectorEnabled{true};

inline bool UseAvx2() { return g_bHasAvx2 && g_bVectorEnabled.load(std::memory_order_relaxed); }
inline bool UseAvx512() { return g_bHasAvx512 && g_bVectorEnabled.load(std::memory_order_relaxed); }

}  // namespace

#ifdef Q_FFT_X86
// Returns from the enclosing function once the vector version has run, otherwise falls through to
// the next line. The macro brings its own semicolon.
#define Q_DISPATCH(avx2call) \
  if (UseAvx2()) return avx2call;
#define Q_DISPATCH512(avx512call) \
  if (UseAvx512()) return avx512call;
#else
// The argument is dropped unexpanded, so the vector functions, which are not defined on this
// branch, are never named to the compiler.
#define Q_DISPATCH(avx2call)
#define Q_DISPATCH512(avx512call)
#endif

// The widest version is tried first. Swapping the two macros would keep AVX-512 from ever being
// used, because a processor that has it passes the AVX2 test too.
void ButterflyRun(float* a, float* c, const double* w, int nCount, bool bConjugate) {
  Q_DISPATCH512(RunAvx512(a, c, w, nCount, bConjugate))
  Q_DISPATCH(RunAvx2(a, c, w, nCount, bConjugate))
  RunPlain(a, c, w, nCount, bConjugate);
}

void ButterflyRun(double* a, double* c, const double* w, int nCount, bool bConjugate) {
  Q_DISPATCH512(RunAvx512(a, c, w, nCount, bConjugate))
  Q_DISPATCH(RunAvx2(a, c, w, nCount, bConjugate))
  RunPlain(a, c, w, nCount, bConjugate);
}

void ButterflyRun2(float* p, int h, const double* w1, const double* w2, bool bConjugate) {
  Q_DISPATCH512(Run2Avx512(p, h, w1, w2, bConjugate))
  Q_DISPATCH(Run2Avx2(p, h, w1, w2, bConjugate))
  Run2Plain(p, h, w1, w2, bConjugate);
}

void ButterflyRun2(double* p, int h, const double* w1, const double* w2, bool bConjugate) {
  Q_DISPATCH512(Run2Avx512(p, h, w1, w2, bConjugate))
  Q_DISPATCH(Run2Avx2(p, h, w1, w2, bConjugate))
  Run2Plain(p, h, w1, w2, bConjugate);
}

// There is no 512-bit version of this one; with AVX-512 present the AVX2 kernel runs.
void ButterflyFirstTwoStages(float* p, int nLen, const double* w1, const double* w2, bool bConjugate) {
  Q_DISPATCH(FirstTwoAvx2(p, nLen, w1, w2, bConjugate))
  FirstTwoPlain(p, nLen, w1, w2, bConjugate);
}

void ButterflyFirstTwoStages(double* p, int nLen, const double* w1, const double* w2, bool bConjugate) {
  Q_DISPATCH(FirstTwoAvx2(p, nLen, w1, w2, bConjugate))
  FirstTwoPlain(p, nLen, w1, w2, bConjugate);
}

// Works out of place only: dst and src have to be separate buffers of n pairs.
void BitReverseFirstTwoStages(float* dst, const float* src, int n, const std::uint32_t* rev4, const double* w1,
                              const double* w2, bool bConjugate) {
  Q_DISPATCH512(BitReverseFirstTwoAvx512(dst, src, n, rev4, w1, w2, bConjugate))
  Q_DISPATCH(BitReverseFirstTwoAvx2(dst, src, n, rev4, w1, w2, bConjugate))
  BitReverseFirstTwoPlain(dst, src, n, rev4, w1, w2, bConjugate);
}

void BitReverseFirstTwoStages(double* dst, const double* src, int n, const std::uint32_t* rev4, const double* w1,
                              const double* w2, bool bConjugate) {
  Q_DISPATCH512(BitReverseFirstTwoAvx512(dst, src, n, rev4, w1, w2, bConjugate))
  Q_DISPATCH(BitReverseFirstTwoAvx2(dst, src, n, rev4, w1, w2, bConjugate))
  BitReverseFirstTwoPlain(dst, src, n, rev4, w1, w2, bConjugate);
}

// Conjugation is the caller's part, done by negating wi beforehand.
void ButterflyRunBroadcast(float* a, float* c, double wr, double wi, int nCount) {
  Q_DISPATCH512(RunBroadcastAvx512(a, c, wr, wi, nCount))
  Q_DISPATCH(RunBroadcastAvx2(a, c, wr, wi, nCount))
  RunBroadcastPlain(a, c, wr, wi, nCount);
}

void ButterflyRunBroadcast(double* a, double* c, double wr, double wi, int nCount) {
  Q_DISPATCH512(RunBroadcastAvx512(a, c, wr, wi, nCount))
  Q_DISPATCH(RunBroadcastAvx2(a, c, wr, wi, nCount))
  RunBroadcastPlain(a, c, wr, wi, nCount);
}

void ButterflyRunBroadcast2(float* r0, float* r1, float* r2, float* r3, const double* w1, const double* w2a,
                            const double* w2b, int nCount) {
  Q_DISPATCH512(RunBroadcast2Avx512(r0, r1, r2, r3, w1, w2a, w2b, nCount))
  Q_DISPATCH(RunBroadcast2Avx2(r0, r1, r2, r3, w1, w2a, w2b, nCount))
  RunBroadcast2Plain(r0, r1, r2, r3, w1, w2a, w2b, nCount);
}

void ButterflyRunBroadcast2(double* r0, double* r1, double* r2, double* r3, const double* w1, const double* w2a,
                            const double* w2b, int nCount) {
  Q_DISPATCH512(RunBroadcast2Avx512(r0, r1, r2, r3, w1, w2a, w2b, nCount))
  Q_DISPATCH(RunBroadcast2Avx2(r0, r1, r2, r3, w1, w2a, w2b, nCount))
  RunBroadcast2Plain(r0, r1, r2, r3, w1, w2a, w2b, nCount);
}

// The exchange reads and sets in one atomic step, so a caller can restore the returned value
// afterwards.
bool SetVectorKernelsEnabled(bool bEnabled) { return g_bVectorEnabled.exchange(bEnabled); }

// Reports the switch alone; it can be true on a processor where only the plain loops can run.
bool VectorKernelsEnabled() { return g_bVectorEnabled.load(std::memory_order_relaxed); }

// AVX2 alone decides, as AVX-512 is accepted only together with it. The switch has no influence on
// the answer.
bool HasVectorKernels() { return g_bHasAvx2; }

}  // namespace fft::detail
