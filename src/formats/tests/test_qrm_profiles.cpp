// Binary and text profiles and the two layouts of surfaces of the profiler family, on fixtures written
// by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "QrmProfileFiles.h"

using namespace ftest;

namespace {

class QrmProfileTest : public TempFolderTest {};

// Builds a minimal Z42 file in memory: a version, a divisor, a point count, a scan length, then
// the heights. The count is written as given and not taken from the heights, so a test can declare
// more points than it stores.
Bytes Z42Dat(int version, int divisor, int n, float length, const std::vector<float>& heights) {
  B b;
  // The gap before the heights is longer from version 70 on, so the version decides where the data
  // begins.
  b.u16(version).pad(686).i32(divisor).pad(1294).i32(n).pad(1318).f32(length).pad(version < 70 ? 12014 : 12958);
  for (float h : heights) b.f32(h);
  return b.v;
}

// The count goes out as 16 bits and is independent of the number of samples, which follow as
// 32-bit integers.
Bytes Rwb(int n, float zScale, float xStep, const std::vector<int>& samples) {
  B b;
  b.pad(490).i16(n).i16(0).f32(zScale).f32(xStep).pad(514);
  for (int s : samples) b.i32(s);
  return b.v;
}

// Layout A with an integer Y step, rows as stored (the first is the surface's last).
Bytes Layout3ddA(int nx, int ny, int yStep, double xStep, const std::vector<float>& f) {
  B b;
  b.pad(206).u16(ny).i32(yStep).u32(1).pad(302).i32(nx).f64(xStep).pad(7164);
  for (float v : f) b.f32(v);
  return b.v;
}

// Both counts are written twice, the steps are 4-byte reals and the gap before the heights is
// longer, whereas layout A has an integer Y step and an 8-byte X step.
Bytes Layout3ddB(int nx, int ny, float yStep, float xStep, const std::vector<float>& f) {
  B b;
  b.pad(206).u16(ny).pad(302).i32(nx).pad(702).u16(ny).pad(714).f32(yStep).pad(1294).i32(nx).pad(1306).f32(xStep).pad(12014);
  for (float v : f) b.f32(v);
  return b.v;
}

}  // namespace

TEST_F(QrmProfileTest, Z42Profiles) {
  // 69 and 70 lie on either side of the change in data position, so both branches of the fixture
  // are read.
  for (int version : {69, 70}) {
    const CString path = Write("p.DAT", Z42Dat(version, 4, 3, 10.0f, {12.345f, 0, -1}));
    EXPECT_TRUE(IsZ42DatFile(path));
    ExpectSameLengthsUnderBothUnitSystems([&] { return LoadZ42DatFile(path); }, "Z42 profile");
    auto m = Own(LoadZ42DatFile(path));
    ASSERT_TRUE(m) << version;
    EXPECT_EQ(m->GetNx(), 3);
    // The X step is the scan length over the divisor: 10 / 4 = 2.5 µm, or 2.5e-3 mm.
    EXPECT_NEAR(m->GetStepMm(1), 2.5e-3, 1e-12);
    // Heights are in ångströms: 12.345 is 1.2345 nm, which comes back rounded to 1.235 nm.
    EXPECT_NEAR((HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 1, 0)) * 1e6, 1.235, 1e-9);
  }
  EXPECT_FALSE(IsZ42DatFile(Write("p.tmp", Z42Dat(69, 4, 3, 10, {1, 2, 3}))));
  // Each entry spoils one property of a loadable file. Three points load above, so two are just
  // below the minimum, and 0x7FFFFFFF points of 4 bytes would overflow a 32-bit size.
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {{"a zero divisor", Z42Dat(69, 0, 3, 10, {1, 2, 3})},
                 {"a zero scan length", Z42Dat(69, 4, 3, 0, {1, 2, 3})},
                 {"two points", Z42Dat(69, 4, 2, 10, {1, 2})},
                 {"a negative step", Z42Dat(69, -4, 3, 10, {1, 2, 3})},
                 {"fewer heights than points", Z42Dat(70, 4, 4, 10, {1, 2, 3})},
                 {"a count beyond the file", Z42Dat(70, 4, 0x7FFFFFFF, 10, {1, 2, 3})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadZ42DatFile(Write("r.DAT", r.bytes)))) << r.name;
  // The loader returns a raw pointer that the caller owns, so the callback deletes it; deleting
  // null does nothing when a load fails.
  SweepHostile(*this, Z42Dat(69, 4, 3, 10, {1, 2, 3}), "s.DAT", [](const CString& p) { delete LoadZ42DatFile(p); });
}

TEST_F(QrmProfileTest, VarnliftProfiles) {
  auto b = Own(LoadVarnliftRwbFile(Write("v.RWB", Rwb(3, 10, 0.5f, {1, -2, 3}))));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadVarnliftRwbFile(PathOf("v.RWB")); }, "Varnlift");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetNx(), 3);
  // The file's Z scale is a tenth of the resulting step: 10 gives 1.0.
  EXPECT_NEAR(b->GetStep(3), 1.0, 1e-7);
  // Samples are kept as integers, so the difference is 3 - (-2) = 5, and comparing two points
  // cancels any common offset.
  EXPECT_EQ(b->At(2, 0) - b->At(1, 0), 5);

  // In the header line the second word is the point count, the third the Z scale and the fourth
  // the X step. The first word of each data line is a label, not a sample, and samples run on from
  // line to line.
  const struct {
    const char* name;
    std::string text;
    int nx;
    double xStep;
    std::vector<LONG> samples;
  } texts[] = {{"two data lines", "header\r\n 8 4 10.0 0.5 \r\na 1 2\r\nb 3 4\r\n", 4, 0.5, {1, 2, 3, 4}},
               {"last header word at the line end", "8 4 10.0 0.5\r\na 1 2 3\r\nb 4\r\n", 4, 0.5, {1, 2, 3, 4}},
               {"missing lines read as 0", "8 3 10.0 2\r\nx 5\r\n", 3, 2, {5, 0, 0}}};
  for (const auto& t : texts) {
    const CString path = WriteText("v.rwt", t.text);
    EXPECT_TRUE(IsVarnliftRwbFile(path));
    auto m = Own(LoadVarnliftRwbFile(path));
    ASSERT_TRUE(m) << t.name;
    EXPECT_EQ(m->GetNx(), t.nx) << t.name;
    EXPECT_NEAR(m->GetStep(1), t.xStep, 1e-12) << t.name;
    // Compared relative to the first point: in the last case the samples 5, 0, 0 must give 0, -5,
    // -5.
    for (size_t i = 0; i < t.samples.size(); ++i) EXPECT_EQ(m->At(int(i), 0) - m->At(0, 0), t.samples[i] - t.samples[0]) << t.name;
  }
  EXPECT_FALSE(IsVarnliftRwbFile(PathOf("v.tmp")));
  // The file name matters here, since one loader serves both forms: RWB entries are binary and RWT
  // entries are text.
  const struct {
    const char* name;
    const char* file;
    Bytes bytes;
  } refused[] = {{"no point", "r.RWB", Rwb(0, 10, 0.5f, {})},
                 {"fewer samples than points", "r.RWB", Rwb(4, 10, 0.5f, {1, 2, 3})},
                 {"a zero X step", "r.RWB", Rwb(3, 10, 0, {1, 2, 3})},
                 {"no header line", "r.RWT", B().str("1 2 3\r\n").v},
                 {"a huge count", "r.RWT", B().str("8 99999999999 1 1 \r\n").v},
                 {"a zero Z scale", "r.RWT", B().str("8 2 0 1 \r\nx 1 2\r\n").v}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadVarnliftRwbFile(Write(r.file, r.bytes)))) << r.name;
  SweepHostile(*this, Rwb(3, 10, 0.5f, {1, -2, 3}), "s.RWB", [](const CString& p) { delete LoadVarnliftRwbFile(p); });
  const std::string good = "8 4 10.0 0.5 \r\na 1 2\r\nb 3 4\r\n";
  SweepHostile(*this, Bytes(good.begin(), good.end()), "s.RWT", [](const CString& p) { delete LoadVarnliftRwbFile(p); });
}

TEST_F(QrmProfileTest, Surfaces) {
  // Layout A: -50 to 150 Å over 16000 levels, the file's first row last.
  const CString a = Write("a.3DD", Layout3ddA(2, 2, 3, 1.5, {-50, 150, 50, 0}));
  EXPECT_TRUE(IsQrmPelzor3ddFile(a));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadQrmPelzor3ddFile(a); }, "3DD");
  auto m = Own(LoadQrmPelzor3ddFile(a));
  ASSERT_TRUE(m);
  // The range of 200 Å is 20 nm, and 20 / 16000 = 0.00125 nm per level.
  EXPECT_NEAR(m->GetStepMm(3), 0.00125e-6, 1e-15);
  EXPECT_EQ(m->At(1, 1) - m->At(0, 1), 16000);
  // The second stored row, 50 and 0, becomes row 0. Its 50 lies 100 Å above the minimum of -50,
  // which is half the range and so 8000 levels.
  EXPECT_EQ(m->At(0, 0) - m->At(0, 1), 8000);
  EXPECT_NEAR(m->GetStepMm(1), 1.5e-3, 1e-12);
  EXPECT_NEAR(m->GetStepMm(2), 3e-3, 1e-12);

  // A file that matches both layouts is read as layout B.
  Bytes both = Layout3ddB(2, 2, 4.0f, 2.0f, {0, 10, 20, 30});
  auto b = Own(LoadQrmPelzor3ddFile(Write("b.3DD", both)));
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->GetStepMm(2), 4e-3, 1e-12);
  // Layout B spreads the range over 100000 levels and also stores the last row first, so row 0
  // holds 20 and 30. The 20 lands on 66666.67, cut to 66666, and the 30 on 100000.
  EXPECT_EQ(b->At(1, 0) - b->At(0, 0), 100000 - 66666);  // truncated levels

  auto flat = Own(LoadQrmPelzor3ddFile(Write("f.3DD", Layout3ddA(2, 2, 3, 1.5, {7, 7, 7, 7}))));
  ASSERT_TRUE(flat);
  // Equal heights have a range of 0, which divided into levels would give a zero Z step; the
  // loader must still return a positive one.
  EXPECT_GT(flat->GetStep(3), 0);
  EXPECT_FALSE(IsQrmPelzor3ddFile(Write("a.tmp", Layout3ddA(2, 2, 3, 1.5, {1, 2, 3, 4}))));
  // The single row comes with all its heights, so only the row count can cause that refusal.
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {{"one row", Layout3ddA(2, 1, 3, 1.5, {1, 2})},
                 {"a negative Y step", Layout3ddA(2, 2, -3, 1.5, {1, 2, 3, 4})},
                 {"a NaN X step", Layout3ddA(2, 2, 3, NAN, {1, 2, 3, 4})},
                 {"fewer heights than points", Layout3ddA(2, 2, 3, 1.5, {1, 2, 3})},
                 {"a NaN height", Layout3ddA(2, 2, 3, 1.5, {1, NAN, 3, 4})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadQrmPelzor3ddFile(Write("r.3DD", r.bytes)))) << r.name;
  SweepHostile(*this, Layout3ddA(2, 2, 3, 1.5, {-50, 150, 50, 0}), "s.3DD", [](const CString& p) { delete LoadQrmPelzor3ddFile(p); });

  // The format rows and detection.
  const CString dat = Write("g.DAT", Z42Dat(69, 4, 3, 10, {1, 2, 3}));
  const CString rwt = WriteText("g.RWT", "8 2 10 1 \r\nx 1 2\r\n");
  // Id 0 leaves the choice of format to detection, while the other ids name one. The text profile
  // must load under both 72 and 73.
  const struct {
    const CString& path;
    int id;
  } rows[] = {{a, 71}, {a, 0}, {dat, 74}, {dat, 0}, {rwt, 72}, {rwt, 73}, {rwt, 0}};
  for (const auto& r : rows) {
    CObArray got;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(r.path, got, 1, 0, r.id, params), 1) << r.id;
    // CObArray does not delete the objects it points to, so the loaded results are freed here.
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
}
