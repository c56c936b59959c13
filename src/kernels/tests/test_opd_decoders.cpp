/*
 * Checks the decoders that turn raw bytes, holding floats or 16-bit integers, into integer
 * heights. Each case packs its values into bytes and starts from a mask filled as measured. It
 * then reads the returned heights, the scale written through the pointer and the cells the decoder
 * marked non-measured. A null result means the data could not be decoded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Mask.h"
#include "OpdDecoders.h"

namespace {

std::vector<BYTE> Floats(std::initializer_list<float> v) {
  std::vector<BYTE> b;
  for (float f : v) {
    BYTE x[4];
    std::memcpy(x, &f, 4);
    b.insert(b.end(), x, x + 4);
  }
  return b;
}
// Low byte first, two's complement: -30000 is 0x8AD0 and goes in as D0, 8A.
std::vector<BYTE> Shorts(std::initializer_list<int> v) {
  std::vector<BYTE> b;
  for (int s : v) {
    b.push_back(static_cast<BYTE>(s & 0xFF));
    b.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
  }
  return b;
}

}  // namespace

TEST(OpdDecoders, FloatsSpreadOverSixteenThousandAndMarkInvalid) {
  CMask mask(3, 1);
  mask.Fill(MASK_MEASURED);
  double scale = 0;
  // 1e38 is kept out of the range, so 0.5 to 1.5 alone spans the 16000 levels: 16000 / (1.0 x 2.0)
  // gives the scale of 8000.
  auto h = DecodeOpdFloatHeights(3, 1, &scale, mask, 2.0, Floats({0.5f, 1.5f, 1e38f}));
  ASSERT_TRUE(h);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 16000);
  EXPECT_EQ(h[2], 0);
  EXPECT_EQ(mask.Cell(2, 0), MASK_NOT_MEASURED);
  EXPECT_DOUBLE_EQ(scale, 8000.0);
  // NaN is invalid too; flat or short data give nothing.
  CMask m2(3, 1);
  m2.Fill(MASK_MEASURED);
  auto n = DecodeOpdFloatHeights(3, 1, &scale, m2, 1.0, Floats({0.f, std::nanf(""), 1.f}));
  ASSERT_TRUE(n);
  EXPECT_EQ(m2.Cell(1, 0), MASK_NOT_MEASURED);
  EXPECT_FALSE(DecodeOpdFloatHeights(2, 1, &scale, m2, 1.0, Floats({1.f, 1.f})));
  EXPECT_FALSE(DecodeOpdFloatHeights(2, 1, &scale, m2, 1.0, Floats({1.f})));
}

TEST(OpdDecoders, ShortsAreDividedInThirtyTwoBits) {
  CMask mask(3, 1);
  mask.Fill(MASK_MEASURED);
  double scale = 0;
  // Value times factor over divisor: 10 x 1 / 2 = 5. The 32767 is an invalid point, not a height.
  auto h = DecodeOpdShortHeights(3, 1, 2, &scale, mask, 1.0, Shorts({10, 20, 32767}));
  ASSERT_TRUE(h);
  EXPECT_EQ(h[0], 5);
  EXPECT_EQ(h[1], 10);
  EXPECT_EQ(h[2], 3);
  EXPECT_EQ(mask.Cell(2, 0), MASK_NOT_MEASURED);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  // 30000 x 600 / 1 does not fit 16 bits but fits 32: no wrap.
  CMask m2(2, 1);
  m2.Fill(MASK_MEASURED);
  auto w = DecodeOpdShortHeights(2, 1, 1, &scale, m2, 600.0, Shorts({30000, -30000}));
  ASSERT_TRUE(w);
  EXPECT_EQ(w[0], 18000000);
  EXPECT_EQ(w[1], -18000000);
  // Column after column: value k * nr + r is column k, row r.
  CMask m3(2, 2);
  m3.Fill(MASK_MEASURED);
  auto c = DecodeOpdShortHeights(2, 2, 1, &scale, m3, 1.0, Shorts({1, 32767, 3, 4}));
  ASSERT_TRUE(c);
  EXPECT_EQ(m3.Cell(0, 1), MASK_NOT_MEASURED);
  // A zero divisor is refused, and so are flat data.
  EXPECT_FALSE(DecodeOpdShortHeights(2, 1, 0, &scale, m3, 1.0, Shorts({1, 2})));
  EXPECT_FALSE(DecodeOpdShortHeights(2, 1, 1, &scale, m3, 1.0, Shorts({7, 7})));
}
