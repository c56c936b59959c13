// The surface filter's values are those of the plain separable scheme, to the bit: every pair of
// rows, then every pair of columns, as the real and imaginary parts of one line padded to the next
// power of two by the mirror of its ends, transformed, multiplied by the transfer function and
// transformed back. Whatever the reordering, gathering and cache blocking inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ComplexMatrix.h"
#include "EndEffects.h"
#include "FFT.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FilterShape.h"
#include "KernelTestHelpers.h"

namespace {

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Lines a and b (n values each) filtered together in one complex line of N pairs.
void FilterLinePair(std::vector<double>& a, std::vector<double>& b, const float* h, int N) {
  const int n = static_cast<int>(a.size());
  std::vector<double> line(2 * static_cast<size_t>(N));
  const int nPad = N - n, nRight = (nPad + 1) / 2;
  for (int p = 0; p < N; ++p) {
    const int k = p - n;
    const int i = p < n ? p : k < nRight ? FoldedMirrorIndex(n - 1 + (k + 1), n) : FoldedMirrorIndex(-(nPad - k), n);
    line[2 * p] = a[i];
    line[2 * p + 1] = b[i];
  }
  fft::Transform(line.data(), N, 1);
  for (int p = 0; p < N; ++p) {
    line[2 * p] *= h[2 * p];
    line[2 * p + 1] *= h[2 * p];
  }
  fft::Transform(line.data(), N, -1);
  const double dScale = 1.0 / N;
  for (int i = 0; i < n; ++i) {
    a[i] = line[2 * i] * dScale;
    b[i] = line[2 * i + 1] * dScale;
  }
}

std::vector<double> SeparableWaviness(const CKXMatrix16& m, int nKind, int nCutX, int nCutY) {
  const int nx = m.m_nx, ny = m.m_ny, Nx = NextPowerOfTwo(nx), Ny = NextPowerOfTwo(ny);
  const auto hx = MakeFilterShape(nKind, Nx, nCutX, TRUE, 0.0);
  const auto hy = MakeFilterShape(nKind, Ny, nCutY, TRUE, 0.0);
  std::vector<double> v(static_cast<size_t>(nx) * ny);
  for (size_t k = 0; k < v.size(); ++k) v[k] = m.GetSamples()[k];
  for (int y0 = 0; y0 < ny; y0 += 2) {
    const int y1 = std::min(y0 + 1, ny - 1);
    std::vector<double> a(v.begin() + static_cast<long>(y0) * nx, v.begin() + static_cast<long>(y0 + 1) * nx);
    std::vector<double> b(v.begin() + static_cast<long>(y1) * nx, v.begin() + static_cast<long>(y1 + 1) * nx);
    FilterLinePair(a, b, hx->GetData(), Nx);
    std::copy(a.begin(), a.end(), v.begin() + static_cast<long>(y0) * nx);
    if (y1 != y0) std::copy(b.begin(), b.end(), v.begin() + static_cast<long>(y1) * nx);
  }
  for (int c0 = 0; c0 < nx; c0 += 2) {
    const int c1 = std::min(c0 + 1, nx - 1);
    std::vector<double> a(static_cast<size_t>(ny)), b(static_cast<size_t>(ny));
    for (int j = 0; j < ny; ++j) {
      a[j] = v[static_cast<size_t>(j) * nx + c0];
      b[j] = v[static_cast<size_t>(j) * nx + c1];
    }
    FilterLinePair(a, b, hy->GetData(), Ny);
    for (int j = 0; j < ny; ++j) {
      v[static_cast<size_t>(j) * nx + c0] = a[j];
      if (c1 != c0) v[static_cast<size_t>(j) * nx + c1] = b[j];
    }
  }
  return v;
}

}  // namespace

TEST(FilterValues, SurfaceWavinessIsTheSeparableSchemeToTheBit) {
  struct Case {
    int nx, ny, nKind, nCutX, nCutY;
  };
  // Odd sizes (a row and a column filtered with themselves), a column group cut short, and a line
  // long enough to leave the transform's cache block.
  for (const Case c : {Case{37, 21, FILTER_SHAPE_GAUSSIAN, 9, 7}, Case{13, 40, FILTER_SHAPE_SPLINE, 5, 11},
                       Case{4100, 3, FILTER_SHAPE_GAUSSIAN, 301, 3}}) {
    unsigned seed = 5u + static_cast<unsigned>(c.nx);
    auto m = k2test::MakeSurface(c.nx, c.ny, [&](int i, int j) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<LONG>(17 * i - 5 * j + static_cast<int>((seed >> 9) % 4001) - 2000);
    });
    std::vector<double> wave, rough;
    ASSERT_TRUE(FilterSamples(*m, c.nKind, c.nCutX, c.nCutY, ReadFilterPrefs().dSplineBeta, TRUE, FALSE, wave, rough));
    const std::vector<double> expected = SeparableWaviness(*m, c.nKind, c.nCutX, c.nCutY);
    ASSERT_EQ(wave.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(wave.data(), expected.data(), wave.size() * sizeof(double))) << c.nx << " x " << c.ny;
  }
}
