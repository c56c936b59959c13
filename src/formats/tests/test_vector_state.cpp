// Every kernel with a wide vector path leaves the upper halves of the vector registers clear, its
// scalar tail and early returns included: plain code that runs next would otherwise pay a state
// transition on every instruction. Reads the state the processor reports; times nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FFT.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "NanoScopeFile.h"
#include "ParallelFor.h"
#include "Spectrum.h"
#include "VectorState.h"
#include "ComputationContext.h"

namespace {

// Each case prepares data, runs one kernel and discards the result; what counts is the processor
// state left behind. The test clears the upper halves, runs the case and reads the state at once,
// on a single thread. Sizes are chosen to send each kernel through its wide loop, its scalar tail,
// or both. Where the processor cannot report the state, or reports it in use right after clearing,
// the test is skipped rather than failed.
struct TKernelCase {
  const char* name;
  std::function<void()> run;
};

// Widths that leave a scalar tail after the four-wide loop, and one below the vector width.
void LevelTilted(int nx, int ny) {
  CKXMatrix16 m(nx, ny);
  // A steep plane gives the levelling a slope to remove, and the term modulo 11 adds a roughness
  // of 0 to 10. A row of 37 is nine groups of four and one value left over; a row of 3 never fills
  // a group.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m.At(i, j) = 1000 * i - 700 * j + (i * 7 + j * 3) % 11;
  m.RecomputeZRange();
  LevelMatrix16InPlace(&m, nullptr);
}

// The n complex values are stored as pairs, real then imaginary, hence 2n elements. T chooses
// between the float and the double kernels.
template <class T>
void Transform1D(int n, int nSign) {
  std::vector<T> v(2 * static_cast<size_t>(n));
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<T>(std::sin(0.37 * static_cast<double>(k)));
  fft::Transform(v.data(), n, nSign);
}

// The flag fixes the sign as well as the axis: columns run with -1, rows with 1.
template <class T>
void Transform2D(int nx, int ny, bool bColumns) {
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<T> v(2 * static_cast<size_t>(nx) * ny);
  for (size_t k = 0; k < v.size(); ++k) v[k] = static_cast<T>(std::cos(0.11 * static_cast<double>(k)));
  if (bColumns)
    fft::TransformColumns(v.data(), nx, ny, -1);
  else
    fft::TransformRows(v.data(), nx, ny, 1);
}

void TransformFast(int nx, int ny, int nDirection, bool bReal = false) {
  CKXComplexMatrix c(nx, ny);
  // GetCount counts complex values, so twice as many floats are filled.
  for (size_t k = 0; k < 2 * c.GetCount(); ++k) c.GetData()[k] = static_cast<float>(std::cos(0.13 * static_cast<double>(k)));
  if (bReal)
    c.TransformRealFast(nDirection);
  else
    c.TransformFast(nDirection);
}

void TransformReal(int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] = std::sin(0.5 * k) + 0.25 * k;
  fft::TransformReal(v.data(), n);
}

// The 7 × 5 and 3 × 1 cases have odd sizes that leave values for the scalar tail; 16 × 16 divides
// evenly.
void AmplitudeSpectrum(int nx, int ny) {
  CKXComplexMatrix c(nx, ny);
  for (size_t k = 0; k < 2 * c.GetCount(); ++k) c.GetData()[k] = static_cast<float>(std::sin(0.3 * static_cast<double>(k)));
  std::unique_ptr<CKXMatrix16> p;
  BuildAmplitudeSpectrumMatrix16(&c, p, nullptr, FALSE, CurrentComputationContext());
}

// A key found inside the wide loop (an early return), one found after it, one never found.
void SearchHeader(const char* key) {
  // Both replacements keep the length at 300. Nine blocks of 32 bytes end at 288, so the key at
  // 289 lies in the remainder; its ten characters fill 289 to 298 and the line feed takes the last
  // place.
  std::string text(300, 'A');
  text.replace(40, 9, "\\SCAN SI:");
  text.replace(289, 10, "\\LATE KEY:");  // past the last 32-byte block
  text[299] = '\n';
  GetNanoScopeValue(0, key, text);
}

// 67 × 5 is 335 points, an odd count, so no vector width divides it and a tail is left. The mask
// is filled with the value being counted.
void ZRangeAndCount(int nx, int ny) {
  CKXMatrix16 m(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m.At(i, j) = (i * 31 + j * 17) % 1001 - 500;
  m.RecomputeZRange();
  CMask mask(nx, ny);
  mask.Fill(1);
  mask.CountValue(1);
}

class VectorStateTest : public ::testing::Test {
 protected:
  // Work handed to another thread would leave its traces in that thread's registers, and the check
  // would pass without having seen them.
  void SetUp() override { qpar::SetThreadCount(1); }  // the state read is the calling thread's
  void TearDown() override { qpar::SetThreadCount(0); }
};

TEST_F(VectorStateTest, KernelsLeaveTheUpperHalvesClear) {
  if (!vecstate::CanReadStateInUse())
    GTEST_SKIP() << "the processor does not report the vector state in use (XGETBV with ECX = 1): not checked";
  vecstate::ClearUpper();
  // A control reading with no kernel run in between: if the state still shows as in use, every
  // case below would fail whatever its kernel did.
  if (vecstate::UpperStateInUse())
    GTEST_SKIP() << "the processor reports the upper halves in use right after clearing them: not checked";
  // The lambdas only describe the work; nothing runs until the loop calls them, after the state
  // has been cleared.
  const TKernelCase cases[] = {
      {"levelling, rows of 37 (scalar tail)", [] { LevelTilted(37, 9); }},
      {"levelling, rows of 64 (no tail)", [] { LevelTilted(64, 8); }},
      {"levelling, rows of 3 (tail only)", [] { LevelTilted(3, 5); }},
      {"float transform, 8", [] { Transform1D<float>(8, 1); }},
      {"float transform, 32, inverse", [] { Transform1D<float>(32, -1); }},
      {"float transform, 4096", [] { Transform1D<float>(4096, 1); }},
      {"double transform, 8", [] { Transform1D<double>(8, 1); }},
      {"double transform, 64, inverse", [] { Transform1D<double>(64, -1); }},
      {"double transform, 4096", [] { Transform1D<double>(4096, -1); }},
      {"float rows, 64 x 8", [] { Transform2D<float>(64, 8, false); }},
      {"float rows, 16 x 2 (shortest reordering pass)", [] { Transform2D<float>(16, 2, false); }},
      {"float columns, 36 x 64", [] { Transform2D<float>(36, 64, true); }},
      {"double rows, 256 x 4", [] { Transform2D<double>(256, 4, false); }},
      {"double columns, 10 x 128", [] { Transform2D<double>(10, 128, true); }},
      {"real transform, 2048", [] { TransformReal(2048); }},
      {"float-arithmetic transform, 64 x 64", [] { TransformFast(64, 64, 1); }},
      {"float-arithmetic transform, 8 columns of 32 (narrow stripe), inverse", [] { TransformFast(8, 32, 0); }},
      {"float-arithmetic transform, 2048 x 1 (radix-2 pass)", [] { TransformFast(2048, 1, 1); }},
      {"float-arithmetic transform of real values, 64 x 32", [] { TransformFast(64, 32, 1, true); }},
      {"float-arithmetic transform of real values, 16 x 512 (narrow stripe)", [] { TransformFast(16, 512, 0, true); }},
      {"amplitude spectrum, 7 x 5 (tails)", [] { AmplitudeSpectrum(7, 5); }},
      {"amplitude spectrum, 16 x 16", [] { AmplitudeSpectrum(16, 16); }},
      {"amplitude spectrum, 3 x 1 (tail only)", [] { AmplitudeSpectrum(3, 1); }},
      {"header search, key in the wide loop", [] { SearchHeader("\\SCAN SI"); }},
      {"header search, key after it", [] { SearchHeader("\\LATE KEY"); }},
      {"header search, missing key", [] { SearchHeader("\\ABSENT"); }},
      {"Z range and mask count", [] { ZRangeAndCount(67, 5); }},
  };
  for (const TKernelCase& c : cases) {
    // Cleared before every case, so that a kernel which leaves the state in use is not also
    // counted against the next one.
    vecstate::ClearUpper();
    c.run();
    // Read directly after the run, because other code in between could change the state.
    EXPECT_FALSE(vecstate::UpperStateInUse()) << c.name;
  }
}

}  // namespace
