// Binary profiles and surfaces of one or more channels, on fixtures written by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "ProfileAccess.h"
#include "UbmBinaryFile.h"

using namespace ftest;

namespace {

// Builds binary files in memory from a small description, writes them to a temporary folder and
// checks what LoadUbmBinaryFile makes of them. TUb holds the fields a test may vary, UbFile lays
// them out as header, extension blocks and samples, and the fixture's Load puts the resulting
// matrices in a shared array that the fixture owns. The tests go from row order and names through
// sample encodings and damaged headers to the fusion question, whose answers are kept in the
// user's settings and carry over from one load to the next.
class UbmBinaryTest : public TempFolderTest {
 protected:
  void TearDown() override {
    SetLoadQuestions(nullptr);
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    results.RemoveAll();
    TempFolderTest::TearDown();
  }
  // Frees the previous matrices first, so pointers taken from At do not survive a second call. The
  // load is quiet and therefore asks no fusion question.
  int Load(const CString& path) {
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    results.RemoveAll();
    return LoadUbmBinaryFile(path, results, TRUE);
  }
  // The cast is unchecked, and the index must lie within results, so tests assert the array's size
  // before they rely on it.
  CKXMatrix16* At(INT_PTR k) { return static_cast<CKXMatrix16*>(results[k]); }
  CObArray results;
};

// The defaults describe a valid file of one channel with 3 × 2 four-byte samples. Tests change
// single fields and must supply matching samples: channels × bytes × nx × ny, here 24 bytes.
struct TUb {
  int nChannels = 1, nBytes = 4, nx = 3, ny = 2;
  double xStep = 0.5, yStep = 2, zScale = 0.001;
  // Each unit is a length byte followed by eight characters padded with spaces; these are the
  // length bytes, 2 for "um" and "mm".
  BYTE zUnitLength = 2, lateralUnitLength = 2;
  // Packed as an MS-DOS date and time. 0x2A21 splits into 21, 1 and 1, which is 1980 + 21 = 2001,
  // January 1; 0x6C8F splits into 13, 36 and 15, with seconds counted in twos, which is 13:36:30.
  uint32_t dateTime = (0x2A21u << 16) | 0x6C8F;
  int nExtensions = 1;
  Bytes samples;  // as stored
};

Bytes UbFile(const TUb& f) {
  B b;
  // The argument of pad is an offset from the start of the file, not a count: the date begins at
  // byte 11, and the two steps written from 889 end at 905.
  b.u16(20).pad(11).u32(f.dateTime).u8(f.nChannels).u8(f.nBytes);
  // Sixteen slots are written whatever the channel count, since the offsets of the later fields
  // are fixed.
  for (int c = 0; c < 16; ++c) b.u8(f.zUnitLength).str("um      ");
  b.pad(417);
  for (int c = 0; c < 16; ++c) b.f64(f.zScale);
  b.pad(609);
  for (int c = 0; c < 16; ++c) b.u8(f.lateralUnitLength).str("mm      ");
  // Y comes before X for both the counts and the steps.
  b.i32(f.ny).i32(f.nx).pad(889).f64(f.yStep).f64(f.xStep);
  // Extension blocks from offset 22 would overlap the header: the header is 905 bytes, so H points
  // past it and the blocks follow.
  b.v[0] = BYTE((905 - 2) & 0xFF);
  // The 20 written at first is replaced by 903, or 0x0387, stored low byte first as 87 03. Blocks
  // start two bytes past that value, at 905.
  b.v[1] = BYTE((905 - 2) >> 8);
  // A leading 1 announces a block: 256 bytes, a length, then that many bytes. The 0 after the loop
  // ends the chain. With one block the samples begin at 905 + 265 + 2 = 1172.
  for (int k = 0; k < f.nExtensions; ++k) b.u16(1).zeros(256).u32(3).str("abc");
  b.u16(0);
  b.v.insert(b.v.end(), f.samples.begin(), f.samples.end());
  return b.v;
}

Bytes Int32s(const std::vector<int>& v) {
  B b;
  for (int x : v) b.i32(x);
  return b.v;
}

}  // namespace

TEST_F(UbmBinaryTest, ChannelsRowsAndNames) {
  // Two rows of three points; the file's first row is the matrix's last.
  TUb one;
  one.samples = Int32s({1, 2, 3, 4, 5, 6});
  const CString path = Write("m.ub3", UbFile(one));
  EXPECT_TRUE(IsUbmBinaryFile(path));
  ASSERT_EQ(Load(path), 1);
  ASSERT_EQ(results.GetSize(), 1);
  CKXMatrix16& m = *At(0);
  EXPECT_EQ(m.GetName(), CString(u"m-Topography"));
  EXPECT_EQ(m.At(0, 1), 1);
  EXPECT_EQ(m.At(2, 0), 6);
  EXPECT_NEAR(m.GetStep(1), 0.5, 1e-6);
  EXPECT_NEAR(m.GetStep(2), 2, 1e-6);
  EXPECT_EQ(m.GetStepUnit(1), CString(u"mm"));
  SHORT y, mo, d, h, mi, s;
  m.GetDateFields(y, mo, d, h, mi, s);
  EXPECT_EQ(y, 2001);
  EXPECT_EQ(mo, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(mi, 36);
  EXPECT_EQ(s, 30);

  // Three channels interleaved by rows: topography and reflection kept, the third dropped.
  TUb three = one;
  three.nChannels = 3;
  // Each group of three is one row of one channel, and all channels of a row come before the next
  // row. So 10 opens the second channel's first row, which lands in matrix row 1, and 60 closes
  // its last, in row 0.
  three.samples = Int32s({1, 2, 3, 10, 20, 30, 7, 7, 7, 4, 5, 6, 40, 50, 60, 7, 7, 7});
  ASSERT_EQ(Load(Write("t.ub3", UbFile(three))), 1);
  ASSERT_EQ(results.GetSize(), 2);
  EXPECT_EQ(At(1)->GetName(), CString(u"t-Reflection"));
  EXPECT_EQ(At(1)->At(0, 1), 10);
  EXPECT_EQ(At(1)->At(2, 0), 60);
  EXPECT_EQ(At(0)->At(2, 0), 6);
}

TEST_F(UbmBinaryTest, SampleEncodingsAndUnits) {
  // Two-byte samples are high byte first; 2048 is added and the low 12 bits kept, so 0x07FF gives
  // 2047 + 2048 = 4095 and 0x0800 wraps to 0. A six-byte real starts with an exponent biased by
  // 129 and has its sign in the top bit of the last byte: 130 with 0x20 is 1.25 × 2 = 2.5. Reals
  // are divided by the Z scale to get counts.
  const struct {
    const char* name;
    int nBytes;
    Bytes sample;
    LONG expected;
  } encodings[] = {{"byte", 1, {200}, 200},
                   {"12 bits, middle", 2, {0x08, 0x00}, 0},
                   {"12 bits, top", 2, {0x07, 0xFF}, 4095},
                   {"12 bits, upper bits ignored", 2, {0xF8, 0x00}, 0},
                   {"six-byte real 2.5 over 0.001", 6, {130, 0, 0, 0, 0, 0x20}, 2500},
                   {"six-byte real -1 over 0.001", 6, {129, 0, 0, 0, 0, 0x80}, -1000},
                   {"double 0.25 over 0.001", 8, B().f64(0.25).v, 250}};
  for (const auto& e : encodings) {
    TUb f;
    f.nBytes = e.nBytes;
    f.nx = 1;
    f.ny = 1;
    f.samples = e.sample;
    ASSERT_EQ(Load(Write("e.ub2", UbFile(f))), 1) << e.name;
    EXPECT_EQ(At(0)->At(0, 0), e.expected) << e.name;
  }
  // A scale of zero or 1e13 is replaced by 1. A length byte of 12 exceeds the eight characters of
  // a unit: Z still gets um, while the lateral unit becomes empty.
  const struct {
    const char* name;
    double zScale;
    BYTE zLength, lateralLength;
    double zStep;
    const char16_t* zUnit;
    const char16_t* lateralUnit;
  } units[] = {{"zero scale", 0, 2, 2, 1, u"um", u"mm"},
               {"huge scale", 1e13, 2, 2, 1, u"um", u"mm"},
               {"long unit records", 0.5, 12, 12, 0.5, u"um", u""}};
  for (const auto& u : units) {
    TUb f;
    f.zScale = u.zScale;
    f.zUnitLength = u.zLength;
    f.lateralUnitLength = u.lateralLength;
    f.samples = Int32s({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Load(Write("u.ub3", UbFile(f))), 1) << u.name;
    EXPECT_NEAR(At(0)->GetStep(3), u.zStep, 1e-9) << u.name;
    EXPECT_EQ(At(0)->GetStepUnit(3), CString(u.zUnit)) << u.name;
    EXPECT_EQ(At(0)->GetStepUnit(1), CString(u.lateralUnit)) << u.name;
  }
}

TEST_F(UbmBinaryTest, HostileFilesFail) {
  // Each entry spoils one thing. The 18 bytes for three-byte samples are exactly 3 × 3 × 2, so
  // only the sample size can be the ground for refusal.
  const struct {
    const char* name;
    TUb f;
  } refused[] = {{"no channel", {.nChannels = 0, .samples = Int32s({1, 2, 3, 4, 5, 6})}},
                 {"seventeen channels", {.nChannels = 17, .samples = Int32s({1, 2, 3, 4, 5, 6})}},
                 {"three bytes per sample", {.nBytes = 3, .samples = Bytes(18)}},
                 {"width beyond 65535", {.nx = 65536, .samples = Int32s({1, 2})}},
                 {"fewer samples than the sizes say", {.samples = Int32s({1, 2, 3, 4, 5})}},
                 {"a zero X step", {.xStep = 0, .samples = Int32s({1, 2, 3, 4, 5, 6})}},
                 {"a NaN real", {.nBytes = 8, .nx = 1, .ny = 1, .samples = B().f64(NAN).v}}};
  for (const auto& r : refused) {
    EXPECT_EQ(Load(Write("r.ub3", UbFile(r.f))), 0) << r.name;
    // A failed load must not leave some of its channels behind.
    EXPECT_EQ(results.GetSize(), 0) << r.name;
  }
  TUb good;
  good.nChannels = 2;
  good.samples = Int32s({1, 2, 3, 10, 20, 30, 4, 5, 6, 40, 50, 60});
  SweepHostile(*this, UbFile(good), "s.ub3", [&](const CString& p) {
    IsUbmBinaryFile(p);
    Load(p);
  });
  // The format rows.
  const CString path = Write("g.ub3", UbFile(good));
  for (int id : {42, 44, 0}) {
    CObArray got;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, 1, 0, id, params), 1) << id;
    EXPECT_GE(got.GetSize(), 1) << id;
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
}

namespace {

class CUbFusion : public CRefusingQuestions {
 public:
  int nAnswer = 1;
  int nCalls = 0;
  // Any answer but 1 returns with the outputs untouched, so the loader then has only its stored
  // settings to go by.
  int RunFusionDialog(int& nInsert, int& nMethod, double& dThreshold, int, const CKXObject&, const CKXObject&) override {
    ++nCalls;
    if (nAnswer != 1) return nAnswer;
    nInsert = 1;
    nMethod = 3;
    // The lowest reflection count is 10 and a count is 0.001 µm, so 0.025 µm lies 25 counts above
    // it, at 35. That falls between the two rows, 10 to 30 and 40 to 60.
    dThreshold = 0.025;  // in the reflection's µm: counts up to 35 are too dark
    return 1;
  }
};

}  // namespace

TEST_F(UbmBinaryTest, FusionOfTopographyAndReflection) {
  TUb two;
  two.nChannels = 2;
  two.samples = Int32s({1, 2, 3, 10, 20, 30, 4, 5, 6, 40, 50, 60});
  const CString path = Write("f.ub3", UbFile(two));
  CUbFusion fusion;
  SetLoadQuestions(&fusion);

  // Quiet: no question, both channels as read.
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(fusion.nCalls, 0);
  ASSERT_EQ(results.GetSize(), 2);

  // Proceed: the dark row of the topography is replaced by 0, the reflection kept as chosen, the
  // choice stored in tenths.
  auto load = [&] {
    // Same clearing as the fixture's Load, but the load that follows is not quiet, so the fusion
    // question can be asked.
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    results.RemoveAll();
    return LoadUbmBinaryFile(path, results, FALSE);
  };
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(fusion.nCalls, 1);
  ASSERT_EQ(results.GetSize(), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(0)->At(i, 1), 0) << i;
    EXPECT_EQ(At(0)->At(i, 0), 4 + i) << i;
  }
  // 0.025 is a quarter of a tenth and is stored as 0. The default of -1 tells a stored 0 from a
  // missing entry.
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Fusion", u"Threshold", -1), 0u);
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Fusion", u"Method", -1), 3u);

  // Cancel, or no question at all: the stored settings hold (the threshold stored is 0 tenths, so
  // no point is too dark now).
  for (bool bInstalled : {true, false}) {
    fusion.nAnswer = 2;
    SetLoadQuestions(bInstalled ? &fusion : nullptr);
    ASSERT_EQ(load(), 1);
    ASSERT_EQ(results.GetSize(), 2);
    // The point that fusion had set to 0 has its own height again.
    EXPECT_EQ(At(0)->At(0, 1), 1);
  }
  // The stored default drops the reflection.
  ShellWriteProfileInt(u"Settings\\Fusion", u"InsertReflection", 0);
  // The loop's last pass left no questions installed, so the setting alone decides, and only the
  // topography remains.
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(results.GetSize(), 1);
  SetLoadQuestions(nullptr);
}
