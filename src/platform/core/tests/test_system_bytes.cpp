// The bounds-checked byte reader and writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "ByteStream.h"

namespace {

// 1.5f = 0x3FC00000, -2.25 = 0xC002000000000000
const std::vector<BYTE> kLittle = {
    0xAB,                                            // u8
    0x34, 0x12,                                      // u16 0x1234
    0x78, 0x56, 0x34, 0x12,                          // u32 0x12345678
    0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,  // u64 0x0123456789ABCDEF
    0xFE, 0xFF,                                      // i16 -2
    0xFD, 0xFF, 0xFF, 0xFF,                          // i32 -3
    0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // i64 -4
    0x00, 0x00, 0xC0, 0x3F,                          // f32 1.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0,  // f64 -2.25
};

// The width list must mirror the fields of kLittle after its leading byte. The widths add up to
// 40, which with that byte makes the whole 41-byte table. A field added to kLittle needs its width
// here too, or it stays little-endian in the big-endian expectation.
std::vector<BYTE> ReversedFields() {
  // The same values big-endian: each multi-byte field reversed in place.
  std::vector<BYTE> b = kLittle;
  // Byte 0 is the u8, which has no byte order. The first pass turns bytes 1 and 2 from 34 12 into
  // 12 34 and moves on to offset 3.
  size_t at = 1;
  for (size_t width : {2, 4, 8, 2, 4, 8, 4, 8}) {
    std::reverse(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width));
    at += width;
  }
  return b;
}

}  // namespace

TEST(SystemByteStream, ReadsBothByteOrders) {
  // The reads share one moving position, so they must follow the field order of the table.
  CByteReader le(kLittle);
  EXPECT_EQ(le.ReadU8(), 0xAB);
  EXPECT_EQ(le.ReadU16LE(), 0x1234);
  EXPECT_EQ(le.ReadU32LE(), 0x12345678u);
  EXPECT_EQ(le.ReadU64LE(), 0x0123456789ABCDEFull);
  EXPECT_EQ(le.ReadI16LE(), -2);
  EXPECT_EQ(le.ReadI32LE(), -3);
  EXPECT_EQ(le.ReadI64LE(), -4);
  EXPECT_EQ(le.ReadF32LE(), 1.5f);
  EXPECT_EQ(le.ReadF64LE(), -2.25);
  // Being at the end shows that the nine reads together consumed exactly the 41 bytes.
  EXPECT_TRUE(le.AtEnd());

  const std::vector<BYTE> bytes = ReversedFields();
  // The vector has a name so that its storage outlives the reader, which gets a bare pointer and
  // size here.
  CByteReader be(bytes.data(), bytes.size());
  EXPECT_EQ(be.ReadU8(), 0xAB);
  EXPECT_EQ(be.ReadU16BE(), 0x1234);
  EXPECT_EQ(be.ReadU32BE(), 0x12345678u);
  EXPECT_EQ(be.ReadU64BE(), 0x0123456789ABCDEFull);
  EXPECT_EQ(be.ReadI16BE(), -2);
  EXPECT_EQ(be.ReadI32BE(), -3);
  EXPECT_EQ(be.ReadI64BE(), -4);
  EXPECT_EQ(be.ReadF32BE(), 1.5f);
  EXPECT_EQ(be.ReadF64BE(), -2.25);
  EXPECT_EQ(be.Remaining(), 0u);
}

TEST(SystemByteStream, WriterProducesTheSameBytes) {
  CByteWriter w;
  w.WriteU8(0xAB);
  w.WriteU16LE(0x1234);
  w.WriteU32LE(0x12345678u);
  w.WriteU64LE(0x0123456789ABCDEFull);
  w.WriteI16LE(-2);
  w.WriteI32LE(-3);
  w.WriteI64LE(-4);
  w.WriteF32LE(1.5f);
  w.WriteF64LE(-2.25);
  EXPECT_EQ(w.Buffer(), kLittle);

  CByteWriter b;
  b.WriteU8(0xAB);
  b.WriteU16BE(0x1234);
  b.WriteU32BE(0x12345678u);
  b.WriteU64BE(0x0123456789ABCDEFull);
  b.WriteI16BE(-2);
  b.WriteI32BE(-3);
  b.WriteI64BE(-4);
  b.WriteF32BE(1.5f);
  b.WriteF64BE(-2.25);
  EXPECT_EQ(b.Buffer(), ReversedFields());

  // A size known only at the end goes back into its place.
  CByteWriter p;
  p.WriteU32LE(0);
  p.WriteString("body");
  // "body" adds four bytes with no length or terminator, so the size is 8 and the placeholder
  // becomes 08 00 00 00. The form without a suffix is thus little-endian.
  p.PatchU32(0, static_cast<std::uint32_t>(p.Size()));
  p.PatchU16BE(4, 0x4142);
  EXPECT_EQ(p.Buffer(), (std::vector<BYTE>{8, 0, 0, 0, 'A', 'B', 'd', 'y'}));
  EXPECT_THROW(p.PatchU32LE(5, 1), CByteStreamError);  // would run past the end
  EXPECT_THROW(p.PatchU16LE(100, 1), CByteStreamError);
  // A refused patch neither grows nor shortens the buffer.
  EXPECT_EQ(p.Size(), 8u);
}

TEST(SystemByteStream, OutOfBoundsFailsCleanlyAndLeavesThePosition) {
  const BYTE three[] = {1, 2, 3};
  CByteReader r(three, sizeof three);
  // Starting at 1 tells a position that was kept from one that was reset to 0.
  r.Skip(1);
  try {
    r.ReadU32LE();
    FAIL() << "read past the end";
  } catch (const CByteStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("offset 1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(r.Tell(), 1u);
  EXPECT_EQ(r.ReadU16BE(), 0x0203);  // the two bytes that remain are still readable

  // Every way of stepping outside the data, from the same start.
  struct Case {
    const char* what;
    void (*op)(CByteReader&);
  };
  // Two of the three bytes remain, so a request for 4 must fail. In the last case 1 + SIZE_MAX
  // wraps to 0, which a plain "position + count <= size" test would let through.
  const Case cases[] = {
      {"u64", [](CByteReader& x) { x.ReadU64BE(); }},
      {"f64", [](CByteReader& x) { x.ReadF64LE(); }},
      {"bytes", [](CByteReader& x) { x.ReadBytes(4); }},
      {"bytes into buffer", [](CByteReader& x) { BYTE b[8]; x.ReadBytes(b, 4); }},
      {"span", [](CByteReader& x) { x.ReadSpan(4); }},
      {"skip", [](CByteReader& x) { x.Skip(4); }},
      {"seek", [](CByteReader& x) { x.Seek(4); }},
      {"huge count", [](CByteReader& x) { x.RequireCount(SIZE_MAX / 2, 4); }},
      {"huge array", [](CByteReader& x) { std::uint32_t v[1]; x.ReadArrayLE(v, SIZE_MAX / 2); }},
      {"skip wraps", [](CByteReader& x) { x.Skip(SIZE_MAX); }},
  };
  for (const Case& c : cases) {
    // A fresh reader for each case keeps one failure from hiding or causing another.
    CByteReader x(three, sizeof three);
    x.Skip(1);
    EXPECT_THROW(c.op(x), CByteStreamError) << c.what;
    EXPECT_EQ(x.Tell(), 1u) << c.what;
  }

  CByteReader edge(three, sizeof three);
  edge.Seek(3);  // the end itself is a valid position
  EXPECT_TRUE(edge.AtEnd());
  EXPECT_TRUE(edge.ReadBytes(0).empty());
  CByteReader empty(nullptr, 100);  // no data means no bytes, whatever size is claimed
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_THROW(empty.ReadU8(), CByteStreamError);
}

TEST(SystemByteStream, ArraysInBothOrders) {
  const std::vector<std::int16_t> values = {1, -2, 0x1234, -32768};
  CByteWriter w;
  w.WriteArrayBE(values.data(), values.size());
  w.WriteArrayLE(values.data(), values.size());
  // Four 16-bit values fill the first 8 bytes: -2 is FF FE and -32768 is 80 00, high byte first.
  EXPECT_EQ(std::vector<BYTE>(w.Buffer().begin(), w.Buffer().begin() + 8),
            (std::vector<BYTE>{0x00, 0x01, 0xFF, 0xFE, 0x12, 0x34, 0x80, 0x00}));
  CByteReader r(w.Buffer());
  std::vector<std::int16_t> be(4), le(4);
  r.ReadArrayBE(be.data(), be.size());
  r.ReadArrayLE(le.data(), le.size());
  EXPECT_EQ(be, values);
  EXPECT_EQ(le, values);

  const std::vector<double> d = {1.0, -0.5, 1e300};
  CByteWriter wd;
  wd.WriteArrayBE(d.data(), d.size());
  CByteReader rd(wd.Buffer());
  // An array carries no count in front, so its first element can be read alone and the rest as a
  // shorter array.
  EXPECT_EQ(rd.ReadF64BE(), 1.0);
  std::vector<double> rest(2);
  rd.ReadArrayBE(rest.data(), rest.size());
  EXPECT_EQ(rest, (std::vector<double>{-0.5, 1e300}));
}
