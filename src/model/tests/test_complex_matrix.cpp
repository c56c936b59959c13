#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ComplexMatrix.h"
#include "FFT.h"
#include "FFTKernels.h"
#include "FakeBarGraph.h"

namespace {

using cld = std::complex<long double>;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Direct DFT with the transform's sign convention: sign +1 is e^(+2 pi i n k / N).
std::vector<cld> DirectDft(const std::vector<cld>& x, int nSign) {
  const size_t n = x.size();
  std::vector<cld> roots(n);  // e^(sign 2 pi i r / n)
  for (size_t r = 0; r < n; ++r) {
    const long double a = nSign * 2 * kPiL * static_cast<long double>(r) / n;
    roots[r] = cld(std::cos(a), std::sin(a));
  }
  std::vector<cld> out(n);
  for (size_t k = 0; k < n; ++k) {
    cld s = 0;
    for (size_t j = 0; j < n; ++j) {
      const cld& w = roots[(j * k) % n];  // the product written out: no special cases to slow it
      s += cld(x[j].real() * w.real() - x[j].imag() * w.imag(), x[j].real() * w.imag() + x[j].imag() * w.real());
    }
    out[k] = s;
  }
  return out;
}

template <class M>
void FillRandom(M& m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (size_t i = 0; i < 2 * m.GetCount(); ++i) m.GetData()[i] = static_cast<decltype(m.GetData()[0] + 0)>(d(rng));
}

template <class M>
std::vector<cld> Values(const M& m) {
  std::vector<cld> v(m.GetCount());
  for (size_t i = 0; i < v.size(); ++i) v[i] = cld(m.GetData()[2 * i], m.GetData()[2 * i + 1]);
  return v;
}

template <class M>
bool BitwiseEqual(const M& a, const M& b) {
  return a.GetCount() == b.GetCount() &&
         std::memcmp(a.GetData(), b.GetData(), 2 * a.GetCount() * sizeof(a.GetData()[0])) == 0;
}

// The textbook in-place routine: bit-reversal swaps, then for every block length the twiddle starts
// at 1 and advances by the trigonometric recurrence; each butterfly in double, stored back as T.
template <class T>
void TextbookTransform(T* data, int n, int nSign) {
  for (int i = 0, j = 0; i < n; ++i) {
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
    int m = n >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (int mmax = 1; mmax < n; mmax <<= 1) {
    const double theta = nSign * (2 * M_PI / (2 * mmax));
    double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int m = 0; m < mmax; ++m) {
      for (int i = m; i < n; i += 2 * mmax) {
        const int j = i + mmax;
        const double tempr = wr * data[2 * j] - wi * data[2 * j + 1];
        const double tempi = wr * data[2 * j + 1] + wi * data[2 * j];
        data[2 * j] = static_cast<T>(data[2 * i] - tempr);
        data[2 * j + 1] = static_cast<T>(data[2 * i + 1] - tempi);
        data[2 * i] = static_cast<T>(data[2 * i] + tempr);
        data[2 * i + 1] = static_cast<T>(data[2 * i + 1] + tempi);
      }
      wr = (wtemp = wr) * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
  }
}

// Restores the default worker count after a test that changes it.
struct ThreadCountGuard {
  ~ThreadCountGuard() { fft::SetThreadCount(0); }
};

}  // namespace

TEST(ComplexMatrixTransform, MatchesDirectDftInBothDirectionsAndPrecisions) {
  for (int n : {1, 2, 4, 8, 16, 32, 128, 1024}) {
    for (int nDirection : {1, 0}) {
      const int nSign = nDirection == 1 ? 1 : -1;
      CKXComplexMatrixDouble d(n, 1);
      FillRandom(d, 17u + n);
      CKXComplexMatrix f(n, 1);
      for (size_t i = 0; i < 2 * d.GetCount(); ++i) f.GetData()[i] = static_cast<float>(d.GetData()[i]);
      const auto expectD = DirectDft(Values(d), nSign);
      const auto expectF = DirectDft(Values(f), nSign);
      ASSERT_TRUE(d.Transform(nDirection));
      ASSERT_TRUE(f.Transform(nDirection));
      EXPECT_EQ(d.GetDirection(), nDirection);
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(static_cast<double>(std::abs(cld(d.Re(k, 0), d.Im(k, 0)) - expectD[k])), 0.0, 1e-12 * n)
            << "n=" << n << " k=" << k;
        EXPECT_NEAR(static_cast<double>(std::abs(cld(f.Re(k, 0), f.Im(k, 0)) - expectF[k])), 0.0, 2e-6 * n)
            << "n=" << n << " k=" << k;
      }
    }
  }
}

// Caching twiddles, fusing stages, blocking for the cache and vector kernels must not change a bit.
TEST(ComplexMatrixTransform, GivesTheBitsOfTheTextbookRoutine) {
  for (bool bVector : {true, false}) {
    const bool bOld = fft::detail::SetVectorKernelsEnabled(bVector);
    for (int n : {2, 4, 8, 32, 64, 512, 8192, 65536}) {
      for (int nDirection : {1, 0}) {
        CKXComplexMatrix f(n, 1);
        CKXComplexMatrixDouble d(n, 1);
        FillRandom(f, 21u + n);
        FillRandom(d, 21u + n);
        std::vector<float> rf(f.GetData(), f.GetData() + 2 * n);
        std::vector<double> rd(d.GetData(), d.GetData() + 2 * n);
        TextbookTransform(rf.data(), n, nDirection == 1 ? 1 : -1);
        TextbookTransform(rd.data(), n, nDirection == 1 ? 1 : -1);
        ASSERT_TRUE(f.Transform(nDirection));
        ASSERT_TRUE(d.Transform(nDirection));
        EXPECT_EQ(0, std::memcmp(f.GetData(), rf.data(), rf.size() * sizeof(float))) << n << " vector " << bVector;
        EXPECT_EQ(0, std::memcmp(d.GetData(), rd.data(), rd.size() * sizeof(double))) << n << " vector " << bVector;
      }
    }
    fft::detail::SetVectorKernelsEnabled(bOld);
  }
}

TEST(ComplexMatrixTransform, TwoDimensionalMatchesSeparableDirectDft) {
  const int nx = 8, ny = 4;
  CKXComplexMatrixDouble m(nx, ny);
  FillRandom(m, 5);
  // Reference: DFT of every row, then of every column.
  std::vector<cld> ref = Values(m);
  for (int y = 0; y < ny; ++y) {
    std::vector<cld> row(ref.begin() + y * nx, ref.begin() + (y + 1) * nx);
    row = DirectDft(row, -1);
    std::copy(row.begin(), row.end(), ref.begin() + y * nx);
  }
  for (int x = 0; x < nx; ++x) {
    std::vector<cld> col(ny);
    for (int y = 0; y < ny; ++y) col[y] = ref[y * nx + x];
    col = DirectDft(col, -1);
    for (int y = 0; y < ny; ++y) ref[y * nx + x] = col[y];
  }
  ASSERT_TRUE(m.Transform(0));
  EXPECT_EQ(m.GetDirection(), 0);
  for (int i = 0; i < nx * ny; ++i)
    EXPECT_NEAR(static_cast<double>(std::abs(cld(m.GetData()[2 * i], m.GetData()[2 * i + 1]) - ref[i])), 0.0, 1e-12);
}

TEST(ComplexMatrixTransform, ClosedForms) {
  const int n = 16;
  {  // unit impulse at 0: 1 + 0i everywhere, exactly
    CKXComplexMatrix m(n, 1);
    m.Re(0, 0) = 1.0f;
    ASSERT_TRUE(m.Transform(1));
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(m.Re(k, 0), 1.0f);
      EXPECT_EQ(m.Im(k, 0), 0.0f);
    }
  }
  // e^(2 pi i n / N): the forward transform (sign +1) puts N into bin N - 1, the inverse into bin 1.
  for (int nDirection : {1, 0}) {
    CKXComplexMatrixDouble m(n, 1);
    for (int j = 0; j < n; ++j) {
      m.Re(j, 0) = std::cos(2 * M_PI * j / n);
      m.Im(j, 0) = std::sin(2 * M_PI * j / n);
    }
    ASSERT_TRUE(m.Transform(nDirection));
    const int kPeak = nDirection == 1 ? n - 1 : 1;
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(m.Re(k, 0), k == kPeak ? n : 0.0, 1e-12) << k;
      EXPECT_NEAR(m.Im(k, 0), 0.0, 1e-12) << k;
    }
  }
  {  // a 2-D impulse at (1, 0) forward: e^(+2 pi i x / nx) on every row
    CKXComplexMatrixDouble m(4, 8);
    m.Re(1, 0) = 1.0;
    ASSERT_TRUE(m.Transform(1));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x) {
        EXPECT_NEAR(m.Re(x, y), std::cos(2 * M_PI * x / 4), 1e-12);
        EXPECT_NEAR(m.Im(x, y), std::sin(2 * M_PI * x / 4), 1e-12);
      }
  }
}

TEST(ComplexMatrixTransform, ForwardThenInverseGivesNTimesTheData) {
  struct Case {
    int nx, ny;
  };
  for (Case c : {Case{8, 1}, Case{1, 8}, Case{64, 32}, Case{2, 256}}) {
    CKXComplexMatrix m(c.nx, c.ny);
    FillRandom(m, 3);
    const CKXComplexMatrix original(m);
    ASSERT_TRUE(m.Transform(1));
    ASSERT_TRUE(m.Transform(0));
    const double nN = static_cast<double>(c.nx) * c.ny;
    for (size_t i = 0; i < 2 * m.GetCount(); ++i)
      ASSERT_NEAR(m.GetData()[i], nN * original.GetData()[i], 1e-5 * nN) << c.nx << "x" << c.ny << " i=" << i;
  }
}

namespace {

// The plain one-dimensional routine on every row, then on every gathered column.
template <class M>
M RowsThenColumns(const M& source) {
  M ref(source);
  const int nx = source.GetNx(), ny = source.GetNy();
  for (int y = 0; y < ny; ++y) fft::Transform(ref.GetPair(0, y), nx, 1);
  std::vector<std::remove_reference_t<decltype(ref.GetData()[0])>> col(2 * static_cast<size_t>(ny));
  for (int x = 0; x < nx; ++x) {
    for (int y = 0; y < ny; ++y) {
      col[2 * y] = ref.Re(x, y);
      col[2 * y + 1] = ref.Im(x, y);
    }
    fft::Transform(col.data(), ny, 1);
    for (int y = 0; y < ny; ++y) {
      ref.Re(x, y) = col[2 * y];
      ref.Im(x, y) = col[2 * y + 1];
    }
  }
  return ref;
}

}  // namespace

TEST(ComplexMatrixTransform, TwoDimensionalResultDoesNotDependOnThreadsOrPassLayout) {
  ThreadCountGuard guard;
  // Large enough for the passes to be shared among threads; not a multiple of the column stripes.
  const int nx = 512, ny = 256;
  CKXComplexMatrix source(nx, ny);
  CKXComplexMatrixDouble sourceDouble(nx, ny);
  FillRandom(source, 11);
  FillRandom(sourceDouble, 12);
  const CKXComplexMatrix ref = RowsThenColumns(source);
  const CKXComplexMatrixDouble refDouble = RowsThenColumns(sourceDouble);

  for (int nThreads : {1, 3, 8}) {
    fft::SetThreadCount(nThreads);
    CKXComplexMatrix m(source);
    CKXComplexMatrixDouble d(sourceDouble);
    ASSERT_TRUE(m.Transform(1));
    ASSERT_TRUE(d.Transform(1));
    EXPECT_TRUE(BitwiseEqual(m, ref)) << nThreads << " threads";
    EXPECT_TRUE(BitwiseEqual(d, refDouble)) << nThreads << " threads, double";
  }

  // Columns narrower than a stripe, in double precision.
  CKXComplexMatrixDouble a(4, 16384), b(4, 16384);
  FillRandom(a, 2);
  b = a;
  fft::SetThreadCount(1);
  ASSERT_TRUE(a.Transform(0));
  fft::SetThreadCount(5);
  ASSERT_TRUE(b.Transform(0));
  EXPECT_TRUE(BitwiseEqual(a, b));
}

TEST(ComplexMatrixTransform, VectorKernelsGiveTheBitsOfThePlainLoops) {
  if (!fft::detail::HasVectorKernels()) GTEST_SKIP() << "no vector kernels on this processor";
  struct Case {
    int nx, ny;
  };
  for (Case c : {Case{4096, 1}, Case{2, 64}, Case{16, 32}, Case{64, 128}}) {
    CKXComplexMatrix f(c.nx, c.ny);
    CKXComplexMatrixDouble d(c.nx, c.ny);
    FillRandom(f, 9);
    FillRandom(d, 9);
    CKXComplexMatrix f2(f);
    CKXComplexMatrixDouble d2(d);
    for (int nDirection : {1, 0}) {
      ASSERT_TRUE(f.Transform(nDirection));
      ASSERT_TRUE(d.Transform(nDirection));
      const bool bOld = fft::detail::SetVectorKernelsEnabled(false);
      ASSERT_TRUE(f2.Transform(nDirection));
      ASSERT_TRUE(d2.Transform(nDirection));
      fft::detail::SetVectorKernelsEnabled(bOld);
      EXPECT_TRUE(BitwiseEqual(f, f2)) << c.nx << "x" << c.ny;
      EXPECT_TRUE(BitwiseEqual(d, d2)) << c.nx << "x" << c.ny;
    }
  }
}

// The float-arithmetic transforms against the definition computed in long double from the same
// float data: root mean square error at most 2e-7 of the spectrum's root mean square, every bin
// within 1e-6 of the largest magnitude. Odd and even powers of two (with and without the radix-2
// pass), columns long enough for passes beyond the cache blocks, stripes narrower than the column
// buffer and a partial last one, the short lengths that take
// the exact passes, both directions, shared passes, the vector kernels off; for the real route, the
// transform of the real parts alone (the imaginary parts hold noise it must not read).
TEST(ComplexMatrixTransform, FastTransformsAreWithinAFloatTransformsErrorOfTheDefinition) {
  ThreadCountGuard guard;
  struct Case {
    int nx, ny;
    int nThreads;
    bool bVector;
    bool bReal;
  };
  for (Case c : {Case{16, 16, 1, true, false}, Case{32, 64, 1, true, false}, Case{64, 32, 1, true, false},
                 Case{8, 128, 1, true, false}, Case{16, 2, 1, true, false}, Case{4, 4, 1, true, false},
                 Case{2048, 1, 1, true, false}, Case{512, 1, 1, true, false}, Case{128, 256, 3, true, false},
                 Case{16, 512, 1, true, false}, Case{64, 64, 1, false, false}, Case{16, 16, 1, true, true},
                 Case{32, 64, 1, true, true}, Case{128, 32, 1, true, true}, Case{128, 256, 4, true, true},
                 Case{64, 4, 1, true, true}, Case{32, 512, 2, true, true}, Case{1024, 1, 1, true, true},
                 Case{32, 32, 1, false, true}}) {
    for (int nDirection : {1, 0}) {
      fft::SetThreadCount(c.nThreads);
      const int nSign = nDirection == 1 ? 1 : -1;
      CKXComplexMatrix m(c.nx, c.ny);
      FillRandom(m, 31u + c.nx + 7u * c.ny);
      std::vector<cld> ref = Values(m);
      if (c.bReal)
        for (cld& v : ref) v = cld(v.real(), 0);
      for (int y = 0; y < c.ny; ++y) {
        std::vector<cld> row(ref.begin() + y * c.nx, ref.begin() + (y + 1) * c.nx);
        row = DirectDft(row, nSign);
        std::copy(row.begin(), row.end(), ref.begin() + y * c.nx);
      }
      for (int x = 0; x < c.nx && c.ny > 1; ++x) {
        std::vector<cld> col(c.ny);
        for (int y = 0; y < c.ny; ++y) col[y] = ref[y * c.nx + x];
        col = DirectDft(col, nSign);
        for (int y = 0; y < c.ny; ++y) ref[y * c.nx + x] = col[y];
      }
      const bool bOld = fft::detail::SetVectorKernelsEnabled(c.bVector);
      ASSERT_TRUE(c.bReal ? m.TransformRealFast(nDirection) : m.TransformFast(nDirection));
      fft::detail::SetVectorKernelsEnabled(bOld);
      EXPECT_EQ(m.GetDirection(), nDirection == 1 ? 1 : 0);
      long double sumErr = 0, sumRef = 0, maxErr = 0, maxRef = 0;
      for (size_t i = 0; i < ref.size(); ++i) {
        const long double e = std::abs(cld(m.GetData()[2 * i], m.GetData()[2 * i + 1]) - ref[i]);
        sumErr += e * e;
        sumRef += std::norm(ref[i]);
        maxErr = std::max(maxErr, e);
        maxRef = std::max(maxRef, std::abs(ref[i]));
      }
      const std::string where = std::to_string(c.nx) + "x" + std::to_string(c.ny) + " direction " +
                                std::to_string(nDirection) + (c.bVector ? "" : " plain") + (c.bReal ? " real" : "");
      EXPECT_LE(static_cast<double>(std::sqrt(sumErr / sumRef)), 2e-7) << where;
      EXPECT_LE(static_cast<double>(maxErr / maxRef), 1e-6) << where;
    }
  }
}

// The half-length route for real values: every bin against the direct transform, the two real bins
// packed into pair 0, the small lengths whose split pass has no or one general bin included.
TEST(RealTransform, MatchesDirectDftAndPacksTheTwoRealBins) {
  for (int n : {1, 2, 4, 8, 16, 64, 1024, 4096}) {
    std::mt19937 rng(31u + n);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    std::vector<double> x(n);
    for (double& v : x) v = d(rng);
    std::vector<cld> in(x.begin(), x.end());
    const auto expect = DirectDft(in, 1);
    std::vector<double> r = x;
    fft::TransformReal(r.data(), n);
    double scale = 0;
    for (const cld& e : expect) scale = std::max(scale, static_cast<double>(std::abs(e)));
    const double tol = 1e-15 * scale * (1 + std::log2(static_cast<double>(n))) * 4;
    if (n == 1) {
      EXPECT_EQ(r[0], x[0]);
      continue;
    }
    EXPECT_NEAR(r[0], static_cast<double>(expect[0].real()), tol) << n;
    EXPECT_NEAR(r[1], static_cast<double>(expect[n / 2].real()), tol) << n;
    for (int k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(r[2 * k], static_cast<double>(expect[k].real()), tol) << n << " bin " << k;
      EXPECT_NEAR(r[2 * k + 1], static_cast<double>(expect[k].imag()), tol) << n << " bin " << k;
    }
  }
}

// Lengths of small prime factors: every bin against the direct transform in both directions, for the
// radices alone (2, 4, 3, 5, 7), with each other and with powers of two, and lengths the correlation
// pads to; both with powers of two through the radix-2 passes and through the self-sorting ones. The
// error bound is that of a good double transform: a few roundings per pass.
TEST(SmoothTransform, MatchesDirectDftOnPrimeAndMixedLengths) {
  for (const bool bPasses : {false, true})
  for (int n : {1, 2, 4, 8, 32, 3, 5, 7, 6, 9, 12, 25, 30, 42, 49, 60, 98, 105, 120, 210, 343, 384, 1000, 2048, 2058,
                4096, 4116, 4200}) {
    ASSERT_TRUE(fft::IsSmoothLength(n)) << n;
    for (int nSign : {1, -1}) {
      std::mt19937 rng(7u + n);
      std::uniform_real_distribution<double> d(-1.0, 1.0);
      std::vector<double> x(2 * static_cast<size_t>(n));
      for (double& v : x) v = d(rng);
      std::vector<cld> in(n);
      for (int k = 0; k < n; ++k) in[k] = cld(x[2 * k], x[2 * k + 1]);
      const auto expect = DirectDft(in, nSign);
      (bPasses ? fft::TransformSmoothPasses : fft::TransformSmooth)(x.data(), n, nSign);
      long double maxErr = 0, sumErr = 0, sumRef = 0;
      for (int k = 0; k < n; ++k) {
        const cld e = cld(x[2 * k], x[2 * k + 1]) - expect[k];
        maxErr = std::max(maxErr, std::abs(e));
        sumErr += std::norm(e);
        sumRef += std::norm(expect[k]);
      }
      const std::string where = std::to_string(n) + " sign " + std::to_string(nSign) + (bPasses ? " passes" : "");
      EXPECT_LE(static_cast<double>(std::sqrt(sumErr / sumRef)), 1e-15 * (2 + std::log2(static_cast<double>(n)))) << where;
      EXPECT_LE(static_cast<double>(maxErr), 1e-14 * std::sqrt(static_cast<double>(n)) * (2 + std::log2(n))) << where;
    }
  }
}

TEST(SmoothTransform, RealValuesMatchTheDirectDftAndPowersOfTwoKeepTheirBits) {
  for (const bool bPasses : {false, true})
  for (int n : {2, 4, 6, 10, 14, 18, 42, 126, 1000, 4116, 1024, 4096}) {
    std::mt19937 rng(11u + n);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    std::vector<double> x(n);
    for (double& v : x) v = d(rng);
    const auto expect = DirectDft(std::vector<cld>(x.begin(), x.end()), 1);
    std::vector<double> r = x;
    (bPasses ? fft::TransformRealSmoothPasses : fft::TransformRealSmooth)(r.data(), n);
    double scale = 0;
    for (const cld& e : expect) scale = std::max(scale, static_cast<double>(std::abs(e)));
    const double tol = 1e-15 * scale * (2 + std::log2(static_cast<double>(n))) * 4;
    EXPECT_NEAR(r[0], static_cast<double>(expect[0].real()), tol) << n;
    EXPECT_NEAR(r[1], static_cast<double>(expect[n / 2].real()), tol) << n;
    for (int k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(r[2 * k], static_cast<double>(expect[k].real()), tol) << n << " bin " << k << " " << bPasses;
      EXPECT_NEAR(r[2 * k + 1], static_cast<double>(expect[k].imag()), tol) << n << " bin " << k << " " << bPasses;
    }
  }
  // A power of two is the radix-2 transform itself.
  std::vector<double> a(2 * 512), b;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (double& v : a) v = d(rng);
  b = a;
  std::vector<double> c = a, e = a;
  fft::TransformSmooth(a.data(), 512, -1);
  fft::Transform(b.data(), 512, -1);
  EXPECT_EQ(a, b);
  fft::TransformRealSmooth(c.data(), 1024);
  fft::TransformReal(e.data(), 1024);
  EXPECT_EQ(c, e);
}

TEST(SmoothTransform, CheapestLengthCostsNoMoreThanTheSmallestOrThePowerOfTwo) {
  EXPECT_EQ(fft::CheapestSmoothLengthAtLeast(0), 1);
  EXPECT_EQ(fft::CheapestSmoothLengthAtLeast(1), 1);
  for (int n = 2; n < 5000; ++n) {
    const int m = fft::CheapestSmoothLengthAtLeast(n);
    int p = 1;
    while (p < n) p *= 2;
    ASSERT_TRUE(fft::IsSmoothLength(m)) << n;
    ASSERT_GE(m, n);
    ASSERT_LE(m, p) << n;
    ASSERT_LE(fft::SmoothTransformCost(m), fft::SmoothTransformCost(fft::SmoothLengthAtLeast(n))) << n;
    ASSERT_LE(fft::SmoothTransformCost(m), fft::SmoothTransformCost(p)) << n;
  }
}

TEST(SmoothTransform, LengthsHaveNoPrimeFactorAboveSeven) {
  EXPECT_EQ(fft::SmoothLengthAtLeast(0), 1);
  EXPECT_EQ(fft::SmoothLengthAtLeast(1), 1);
  EXPECT_EQ(fft::SmoothLengthAtLeast(11), 12);
  EXPECT_EQ(fft::SmoothLengthAtLeast(4097), 4116);
  EXPECT_EQ(fft::SmoothLengthAtLeast(4095), 4096);
  EXPECT_EQ(fft::SmoothLengthAtLeast(1999), 2000);
  for (int n = 1; n < 3000; ++n) {
    const int m = fft::SmoothLengthAtLeast(n);
    int r = m;
    for (int p : {2, 3, 5, 7})
      while (r % p == 0) r /= p;
    ASSERT_EQ(r, 1) << n;
    ASSERT_GE(m, n);
    for (int k = n; k < m; ++k) ASSERT_FALSE(fft::IsSmoothLength(k)) << k;
  }
}

TEST(ComplexMatrixTransform, RefusesSizesThatAreNotPowersOfTwo) {
  CKXComplexMatrix p(12, 1);
  EXPECT_FALSE(p.Transform(1));
  CKXComplexMatrix s(8, 6);
  EXPECT_FALSE(s.Transform(1));
  CKXComplexMatrix empty(0, 0);
  EXPECT_TRUE(empty.Transform(1));
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(ComplexMatrixTransform, CancelStopsBetweenAxesAndResetsTheWindow) {
  {  // cancel before the first axis: the data are untouched
    CFakeBarGraph bar(1);
    CKXComplexMatrix m(8, 8);
    FillRandom(m, 1);
    const CKXComplexMatrix original(m);
    EXPECT_FALSE(m.Transform(1, CProxyBarGraph(&bar)));
    EXPECT_TRUE(BitwiseEqual(m, original));
    EXPECT_EQ(bar.m_nResets, 1);
    EXPECT_EQ(bar.m_nDepth, 0);
  }
  {  // cancel before the second axis: only the rows are transformed
    CFakeBarGraph bar(2);
    CKXComplexMatrix m(8, 8);
    FillRandom(m, 1);
    CKXComplexMatrix rows(m);
    fft::TransformRows(rows.GetData(), 8, 8, 1);
    EXPECT_FALSE(m.Transform(1, CProxyBarGraph(&bar)));
    EXPECT_TRUE(BitwiseEqual(m, rows));
  }
  {  // without a cancel the levels balance
    CFakeBarGraph bar;
    CKXComplexMatrix m(8, 8);
    EXPECT_TRUE(m.Transform(1, CProxyBarGraph(&bar)));
    EXPECT_EQ(bar.m_nDepth, 0);
    EXPECT_EQ(bar.m_nProgressCalls, 2);
    EXPECT_EQ(bar.m_nResets, 0);
  }
}

TEST(ComplexMatrixDouble, CopiesAndMultiplies) {
  CKXComplexMatrixDouble a(4, 2), b(4, 2);
  FillRandom(a, 7);
  FillRandom(b, 8);
  ASSERT_TRUE(a.Transform(1));
  CKXComplexMatrixDouble c(1, 1);
  c = a;
  EXPECT_EQ(c.GetNx(), 4);
  EXPECT_EQ(c.GetNy(), 2);
  EXPECT_EQ(c.GetDirection(), 1);
  EXPECT_TRUE(BitwiseEqual(a, c));

  auto p = ComplexMultiply(a, b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetDirection(), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::complex<double> e = std::complex<double>(a.Re(x, y), a.Im(x, y)) * std::complex<double>(b.Re(x, y), b.Im(x, y));
      EXPECT_DOUBLE_EQ(p->Re(x, y), e.real());
      EXPECT_DOUBLE_EQ(p->Im(x, y), e.imag());
    }
  EXPECT_EQ(ComplexMultiply(a, CKXComplexMatrixDouble(2, 4)), nullptr);

  const CKXComplexMatrixDouble empty(0, 3);
  const CKXComplexMatrixDouble emptyCopy(empty);
  EXPECT_EQ(emptyCopy.GetData(), nullptr);
}
