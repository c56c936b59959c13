// The radix-2 complex transform behind the complex matrices, on interleaved (real, imaginary) pairs.
//
// nSign +1 computes X[k] = sum x[n] e^(+2 pi i n k / N), nSign -1 the same with e^(-...). Neither
// direction scales. The data are reordered by bit reversal, then the Danielson-Lanczos butterflies
// run with the twiddle factors of the trigonometric recurrence (w starts at 1 for every block
// length). The twiddles are computed once per length, by that very recurrence, and kept; every
// butterfly is evaluated in double precision and stored back in the data's type. So the values do
// not depend on the order in which the butterflies run, on cache blocking, nor on the number of
// threads sharing a 2-D pass.
//
// Lengths are powers of two (1 included, which leaves the data alone).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fft {

bool IsPowerOfTwo(long long n);

// One sequence of n contiguous pairs. The two halves of Transform (bit reversal, then butterflies)
// are callable apart so that callers can report progress between them.
void BitReverse(float* pData, int n);
void BitReverse(double* pData, int n);
void Butterflies(float* pData, int n, int nSign);
void Butterflies(double* pData, int n, int nSign);
void Transform(float* pData, int n, int nSign);
void Transform(double* pData, int n, int nSign);

// The transform (sign +1, unscaled) of n real values, n a power of two, by one complex transform of
// half the length and a split pass. In place: on return pData holds n / 2 pairs X[0 .. n/2), except
// that pair 0 is (X[0], X[n/2]), both real; the other half is the conjugate mirror. Not the bits of
// Transform on the same values with zero imaginary parts (the split rounds differently), but as
// accurate; for callers that own their method, never for the complex matrices.
void TransformReal(double* pData, int n);

// Lengths whose only prime factors are 2, 3, 5 and 7 (1 included), and the smallest of them at or
// above n (1 for n <= 1): the lengths the transforms below take, for callers that pad to a length of
// their choice.
bool IsSmoothLength(long long n);
int SmoothLengthAtLeast(int n);

// The modelled time of one TransformSmoothPasses of length n (a smooth length), in tenths of a
// nanosecond: each pass costs every point its radix's time, as measured on these passes (radix 4
// 1.9 ns, 2 1.5, 3 2.6, 5 2.5, 7 3.8 per point). And the length at or above n (at most the power of
// two at or above it) that costs least so: a few points more of padding often run much faster than
// the smallest length's radix-7 passes (4200 points before 4116, 5120 before 5103).
double SmoothTransformCost(int n);
int CheapestSmoothLengthAtLeast(int n);

// Transform and TransformReal for any such length (even for the real one): powers of two run the
// passes above (the same bits), other lengths self-sorting passes of radix 4, 2, 3, 5 and 7 in double
// precision, with twiddles computed from their exact angles. Not the bits of another length's
// transform, but as accurate as the radix-2 one.
void TransformSmooth(double* pData, int n, int nSign);
void TransformRealSmooth(double* pData, int n);
// The same with powers of two through the self-sorting passes too (radix 4, then 2): not the bits
// of the radix-2 passes, but as accurate and about a third faster, for callers that choose their
// padding by cost and keep no bits of another length's transform.
void TransformSmoothPasses(double* pData, int n, int nSign);
void TransformRealSmoothPasses(double* pData, int n);

// The bit-reversed index of every index below n (a power of two), kept for the process's life:
// a caller that writes its data straight to these places runs Butterflies alone.
const std::uint32_t* BitReversedIndices(int n);

// Every row of an nx x ny grid (rows of nx pairs, one after the other), or every column of it.
// The rows or columns are spread over the worker threads.
void TransformRows(float* pData, int nx, int ny, int nSign);
void TransformRows(double* pData, int nx, int ny, int nSign);
void TransformColumns(float* pData, int nx, int ny, int nSign);
void TransformColumns(double* pData, int nx, int ny, int nSign);

// The same passes over single-precision data in float arithmetic, several times faster: radix-4
// passes with twiddles computed in double and rounded once. Not the bits of the passes above, but
// within a good float transform's error of the definition (root mean square about 1e-7, worst about
// 1e-6 of the largest magnitude). For pictures only (amplitude images); values users read come
// from the passes above. Lengths below 16, or a processor without the vector instructions, take
// the passes above.
void TransformRowsFast(float* pData, int nx, int ny, int nSign);
void TransformColumnsFast(float* pData, int nx, int ny, int nSign);
// Both passes over a grid of real values (the imaginary parts zero, and not read): two rows per
// complex row transform, the columns of the frequencies 0 .. nx / 2 only, the others from the
// conjugate symmetry of a real grid's spectrum. About half the work of the two passes above.
void TransformRealFast(float* pData, int nx, int ny, int nSign);

// Threads that share the 2-D passes, the calling thread included; 0 restores the default (the
// hardware's concurrency). The results are the same for every count.
void SetThreadCount(int nThreads);
int GetThreadCount();

// Runs fn(i) for every i in [0, n) on the worker threads and the calling thread; returns when all
// are done. fn must not throw. When the workers are busy with another caller, runs everything on the
// calling thread.
void ParallelFor(int n, void (*pfn)(void* pContext, int i), void* pContext);

template <class F>
void ParallelFor(int n, F& fn) {
  ParallelFor(n, [](void* p, int i) { (*static_cast<F*>(p))(i); }, &fn);
}

}  // namespace fft
