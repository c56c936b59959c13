// Runs of radix-2 butterflies, the inner loops of the transforms. Each butterfly is
//   t = w * c;  c = a - t;  a = a + t
// evaluated in double precision (t.re = wr*c.re - wi*c.im, t.im = wr*c.im + wi*c.re, no fused
// multiply-add) and stored back in the data's type. Two successive stages may run in one pass over
// the data: the values are then rounded to the data's type between the stages, as a store and a
// reload would. The vector versions compute exactly these operations, so every path gives the same
// bits; which one runs is chosen once from the processor.
#pragma once

#include <cstdint>

namespace fft::detail {

// One stage: pairs a[k] and c[k], k < nCount, with twiddle k of w (interleaved wr, wi);
// bConjugate uses -wi.
void ButterflyRun(float* a, float* c, const double* w, int nCount, bool bConjugate);
void ButterflyRun(double* a, double* c, const double* w, int nCount, bool bConjugate);

// Two stages over one block of 4h pairs starting at p (h >= 2): the stage of half-length h with
// twiddles w1[0 .. h), then the stage of half-length 2h with twiddles w2[0 .. 2h).
void ButterflyRun2(float* p, int h, const double* w1, const double* w2, bool bConjugate);
void ButterflyRun2(double* p, int h, const double* w1, const double* w2, bool bConjugate);

// The first two stages (half-lengths 1 and 2) over nLen pairs, blocks of 4.
void ButterflyFirstTwoStages(float* p, int nLen, const double* w1, const double* w2, bool bConjugate);
void ButterflyFirstTwoStages(double* p, int nLen, const double* w1, const double* w2, bool bConjugate);

// The bit-reversal reordering of src (n >= 16 pairs) into dst, with the first two stages on the way:
// dst = FirstTwoStages(BitReverse(src)), the same bits. rev4 is the bit-reversal table of n / 4.
void BitReverseFirstTwoStages(float* dst, const float* src, int n, const std::uint32_t* rev4, const double* w1,
                              const double* w2, bool bConjugate);
void BitReverseFirstTwoStages(double* dst, const double* src, int n, const std::uint32_t* rev4, const double* w1,
                              const double* w2, bool bConjugate);

// One stage with the twiddle (wr, wi) for every pair: a[k] and c[k], k < nCount.
void ButterflyRunBroadcast(float* a, float* c, double wr, double wi, int nCount);
void ButterflyRunBroadcast(double* a, double* c, double wr, double wi, int nCount);

// Two stages on four rows of nCount pairs, rows r0..r3 at offsets 0, h, 2h, 3h of a block:
// (r0, r1) and (r2, r3) with twiddle w1, then (r0, r2) with w2a and (r1, r3) with w2b; each twiddle
// is a (wr, wi) pair already conjugated when needed.
void ButterflyRunBroadcast2(float* r0, float* r1, float* r2, float* r3, const double* w1, const double* w2a,
                            const double* w2b, int nCount);
void ButterflyRunBroadcast2(double* r0, double* r1, double* r2, double* r3, const double* w1, const double* w2a,
                            const double* w2b, int nCount);

// Test hook: false forces the plain loops; returns the previous setting.
bool SetVectorKernelsEnabled(bool bEnabled);
// The setting above.
bool VectorKernelsEnabled();
// Whether vector kernels exist for this processor.
bool HasVectorKernels();

}  // namespace fft::detail
