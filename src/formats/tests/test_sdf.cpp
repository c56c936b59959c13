#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "FormatsTestHelpers.h"
#include "LoadQuestions.h"
#include "ParallelFor.h"
#include "ProxyBarGraph.h"
#include "SdfFile.h"
#include "Utilities.h"

using namespace ftest;

namespace {

class SdfTest : public TempFolderTest {};

// A binary header of the given type and counts; steps 1 µm, Zscale as given.
B BinaryHeader(const std::string& sig, unsigned nx, unsigned ny, int type, double zscale = 1e-9) {
  B b;
  b.str(sig).str("Maker     ").str("000000000000").str("000000000000");
  b.u16(nx).u16(ny).f64(1e-6).f64(1e-6).f64(zscale).f64(-1).u8(0).u8(static_cast<unsigned>(type)).u8(0);
  return b;
}

std::string TextFile(int nx, int ny, int type, const std::string& values, const char* zscale = "1e-9") {
  std::string s = "aISO-1.0\nManufacID = x\nNumPoints = " + std::to_string(nx) + "\nNumProfiles = " +
                  std::to_string(ny) + "\nXscale = 1e-6\nYscale = 2e-6\nZscale = " + zscale +
                  "\nDataType = " + std::to_string(type) + "\n*\n" + values + "\n*\n";
  return s;
}

std::unique_ptr<CKXMatrix16> Load(const CString& path) { return std::unique_ptr<CKXMatrix16>(LoadSdfFile(path)); }

void ExpectSameHeights(const CKXMatrix16& a, const CKXMatrix16& b, double tolMm) {
  ASSERT_EQ(a.GetNx(), b.GetNx());
  ASSERT_EQ(a.GetNy(), b.GetNy());
  int ri = -1, rj = -1;
  for (int j = 0; j < a.GetNy() && ri < 0; ++j)
    for (int i = 0; i < a.GetNx(); ++i)
      if (IsMeasured(a, i, j)) {
        ri = i;
        rj = j;
        break;
      }
  ASSERT_GE(ri, 0);
  for (int j = 0; j < a.GetNy(); ++j)
    for (int i = 0; i < a.GetNx(); ++i) {
      ASSERT_EQ(IsMeasured(a, i, j), IsMeasured(b, i, j)) << i << "," << j;
      if (!IsMeasured(a, i, j)) continue;
      EXPECT_NEAR(HeightMmAt(a, i, j) - HeightMmAt(a, ri, rj), HeightMmAt(b, i, j) - HeightMmAt(b, ri, rj), tolMm)
          << i << "," << j;
    }
  EXPECT_NEAR(a.GetStepMm(1), b.GetStepMm(1), 1e-9);
  EXPECT_NEAR(a.GetStepMm(2), b.GetStepMm(2), 1e-9);
}

}  // namespace

TEST_F(SdfTest, DetectorTakesTheFirstLetterOnly) {
  struct {
    std::string bytes;
    BOOL expected;
  } cases[] = {{"a", TRUE}, {"Axyz", TRUE}, {"bISO-1.0", TRUE}, {"B", TRUE}, {"X", FALSE}, {"", FALSE}, {"\0A", FALSE}};
  for (const auto& c : cases) EXPECT_EQ(IsSdfFile(WriteText("d.sdf", c.bytes)), c.expected) << c.bytes;
  EXPECT_FALSE(IsSdfFile(PathOf("missing.sdf")));
  EXPECT_FALSE(IsSdfFile(PathOf("")));
}

TEST_F(SdfTest, EveryWriterVariantRoundTripsWithNonMeasuredPoints) {
  auto surface = MakeSurface(23, 11, 1000, [](int i, int j) { return (i + 2 * j) % 7 == 0; });
  for (int type = SDF_EXPORT_TEXT; type <= SDF_EXPORT_INT32; ++type) {
    const CString path = PathOf("rt" + std::to_string(type) + ".sdf");
    ASSERT_TRUE(SaveSdfFile(type, path, surface.get(), nullptr)) << type;
    auto back = Load(path);
    ASSERT_TRUE(back) << type;
    EXPECT_EQ(back->GetName(), CString(u"rt" + std::u16string(1, u'0' + type)));
    {
      SCOPED_TRACE(type);
      ExpectSameHeights(*surface, *back, 1.5e-9);
    }
  }
  // A Z step of six significant digits, which the text form's "%g" keeps whole.
  auto fine = MakeSurface(23, 11, 300000);
  fine->SetStep(3, 0.732051);
  for (int type = SDF_EXPORT_TEXT; type <= SDF_EXPORT_INT32; ++type) {
    const CString path = PathOf("fine" + std::to_string(type) + ".sdf");
    ASSERT_TRUE(SaveSdfFile(type, path, fine.get(), nullptr)) << type;
    auto back = Load(path);
    ASSERT_TRUE(back) << type;
    SCOPED_TRACE(type);
    // The 32-bit and text forms load in steps of 0.1 nm: two heights within 0.1 nm of each other;
    // the 16-bit forms within two of their samples over this range.
    const bool b16 = type == SDF_EXPORT_UINT16 || type == SDF_EXPORT_INT16;
    ExpectSameHeights(*fine, *back, b16 ? 2 * 600000 * 0.732051e-6 / 32766 : 1e-7);
  }
  // A profile too.
  auto profile = MakeSurface(50, 1);
  ASSERT_TRUE(SaveSdfFile(SDF_EXPORT_INT16, PathOf("p.sdf"), profile.get(), nullptr));
  auto back = Load(PathOf("p.sdf"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetNy(), 1);
  ExpectSameHeights(*profile, *back, 1.5e-9);
}

TEST_F(SdfTest, SixteenBitExportsRescaleWideRangesBelowTheirMarkers) {
  auto wide = MakeSurface(40, 3, 60000, [](int i, int) { return i == 5; });
  for (int type : {SDF_EXPORT_UINT16, SDF_EXPORT_INT16}) {
    ASSERT_TRUE(SaveSdfFile(type, PathOf("w.sdf"), wide.get(), nullptr));
    auto back = Load(PathOf("w.sdf"));
    ASSERT_TRUE(back);
    // One quantisation step of the rescaled file: range / 65534 or max / 32766 nm, in mm.
    SCOPED_TRACE(type);
    ExpectSameHeights(*wide, *back, 2 * 120000e-6 / 32766);
  }
  // A flat surface as unsigned 16 bits: zeros and the Z scale kept.
  auto flat = MakeSurface(4, 4, 0);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) flat->At(i, j) = 77;
  ASSERT_TRUE(SaveSdfFile(SDF_EXPORT_UINT16, PathOf("f.sdf"), flat.get(), nullptr));
  const Bytes bytes = Read(PathOf("f.sdf"));
  ASSERT_EQ(bytes.size(), 81u + 32u);
  double zscale;
  std::memcpy(&zscale, &bytes[62], 8);
  EXPECT_DOUBLE_EQ(zscale, 1e-9);
  for (size_t k = 81; k < bytes.size(); ++k) EXPECT_EQ(bytes[k], 0);
}

TEST_F(SdfTest, TextExportDeclaresType5OnlyWhenEverySampleFits) {
  struct {
    LONG lo, hi;
    const char* type;
  } cases[] = {{0, 32766, "DataType = 5"}, {0, 32767, "DataType = 6"}, {-32767, 0, "DataType = 5"},
               {-32768, 0, "DataType = 6"}, {-40000, 100, "DataType = 6"}};
  for (const auto& c : cases) {
    auto m = MakeSurface(2, 1, 0);
    m->At(0, 0) = c.lo;
    m->At(1, 0) = c.hi;
    m->RecomputeZRange();
    ASSERT_TRUE(SaveSdfFile(SDF_EXPORT_TEXT, PathOf("t.sdf"), m.get(), nullptr));
    const Bytes b = Read(PathOf("t.sdf"));
    const std::string text(b.begin(), b.end());
    EXPECT_NE(text.find(c.type), std::string::npos) << c.lo << " " << c.hi;
    EXPECT_NE(text.find("\r\n*\r\n \r\n*\r\n"), std::string::npos);
    auto back = Load(PathOf("t.sdf"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetMask(), nullptr);
    EXPECT_NEAR(HeightMmAt(*back, 1, 0) - HeightMmAt(*back, 0, 0), (c.hi - c.lo) * 1e-6, 1e-7 * (c.hi - c.lo) * 1e-6);  // the Z step is a 4-byte real
  }
}

TEST_F(SdfTest, BinaryCountsAndMarkers) {
  EXPECT_FALSE(Load(Write("n0.sdf", BinaryHeader("BISO-1.0", 0, 1, 0).v)));
  EXPECT_FALSE(Load(Write("n1.sdf", BinaryHeader("BISO-1.0", 32001, 1, 0).zeros(32001).v)));
  auto big = Load(Write("n2.sdf", BinaryHeader("BISO-1.0", 32000, 1, 0).zeros(32000).v));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->GetNx(), 32000);

  // Type 6: both extremes are non-measured, one below stays a height.
  auto t6 = Load(Write("t6.sdf", BinaryHeader("BBCR-1.0", 3, 1, 6).i32(2147483647).i32(INT32_MIN).i32(2147483646).v));
  ASSERT_TRUE(t6);
  ASSERT_NE(t6->GetMask(), nullptr);
  EXPECT_FALSE(IsMeasured(*t6, 0, 0));
  EXPECT_FALSE(IsMeasured(*t6, 1, 0));
  EXPECT_TRUE(IsMeasured(*t6, 2, 0));

  // The writers' markers of types 1 and 5 read back as non-measured.
  auto t1 = Load(Write("t1.sdf", BinaryHeader("BISO-1.0", 2, 1, 1).u16(0xFFFF).u16(0xFFFE).v));
  ASSERT_TRUE(t1);
  EXPECT_FALSE(IsMeasured(*t1, 0, 0));
  EXPECT_TRUE(IsMeasured(*t1, 1, 0));
  auto t5 = Load(Write("t5.sdf", BinaryHeader("BISO-1.0", 2, 1, 5).i16(0x7FFF).i16(-32768).v));
  ASSERT_TRUE(t5);
  EXPECT_FALSE(IsMeasured(*t5, 0, 0));
  EXPECT_TRUE(IsMeasured(*t5, 1, 0));

  // "BBCR-1.1", any case: samples start at byte 84.
  auto v11 = Load(Write("v11.sdf", BinaryHeader("bbcr-1.1", 2, 1, 0).u8(9).u8(9).u8(9).u8(10).u8(30).v));
  ASSERT_TRUE(v11);
  EXPECT_NEAR(HeightMmAt(*v11, 1, 0) - HeightMmAt(*v11, 0, 0), 20e-6, 1e-12);

  // Data shorter than declared fails; a type of 8 or more fails.
  EXPECT_FALSE(Load(Write("short.sdf", BinaryHeader("BISO-1.0", 4, 4, 1).zeros(31).v)));
  EXPECT_FALSE(Load(Write("t8.sdf", BinaryHeader("BISO-1.0", 1, 1, 8).zeros(8).v)));
  EXPECT_FALSE(Load(Write("neg.sdf", BinaryHeader("BISO-1.0", 1, 1, 0, -1).zeros(1).v)));
}

TEST_F(SdfTest, BinaryRealsAreHeightsTimesZscale) {
  // 2e-6 with Zscale 1 is 2 µm; 3 with Zscale 1e-6 is 3 µm; NaN and the limit are non-measured.
  auto f = Load(Write("f.sdf", BinaryHeader("BISO-1.0", 3, 1, 3, 1).f32(0).f32(2e-6f).f32(std::nanf("")).v));
  ASSERT_TRUE(f);
  EXPECT_NEAR(HeightMmAt(*f, 1, 0) - HeightMmAt(*f, 0, 0), 2e-3, 1e-9);
  EXPECT_FALSE(IsMeasured(*f, 2, 0));
  auto d = Load(Write("d.sdf", BinaryHeader("BISO-1.0", 3, 1, 7, 1e-6).f64(0).f64(3).f64(1e300).v));
  ASSERT_TRUE(d);
  EXPECT_NEAR(HeightMmAt(*d, 1, 0) - HeightMmAt(*d, 0, 0), 3e-3, 1e-9);
  EXPECT_FALSE(IsMeasured(*d, 2, 0));
  // A real beyond 32-bit samples fails the load rather than wrapping.
  EXPECT_FALSE(Load(Write("o.sdf", BinaryHeader("BISO-1.0", 1, 1, 7, 1).f64(1.0).v)));
}

TEST_F(SdfTest, TextLimitsAndCounts) {
  auto t5 = Load(WriteText("t5.sdf", TextFile(4, 1, 5, "32766 32767 32768 -32768")));
  ASSERT_TRUE(t5);
  EXPECT_TRUE(IsMeasured(*t5, 0, 0));
  EXPECT_FALSE(IsMeasured(*t5, 1, 0));
  EXPECT_FALSE(IsMeasured(*t5, 2, 0));
  EXPECT_FALSE(IsMeasured(*t5, 3, 0));
  EXPECT_NEAR(t5->GetStepMm(2), 2e-3, 1e-12);

  // No upper limit on text counts: 40000 points per profile.
  std::string values;
  for (int k = 0; k < 40000; ++k) values += "1 ";
  auto wide = Load(WriteText("w.sdf", TextFile(40000, 1, 6, values)));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->GetNx(), 40000);

  // A header promising more values than the file can hold fails before allocating.
  EXPECT_FALSE(Load(WriteText("huge.sdf", TextFile(1 << 20, 1 << 20, 6, "1 2 3"))));
  EXPECT_FALSE(Load(WriteText("few.sdf", TextFile(3, 2, 6, "1 2 3\n4 5"))));
  EXPECT_FALSE(Load(WriteText("noend.sdf", "aISO-1.0\nNumPoints = 1\n")));
  EXPECT_FALSE(Load(WriteText("nozs.sdf", "aISO-1.0\nNumPoints = 1\nNumProfiles = 1\nDataType = 6\n*\n1\n*\n")));
  EXPECT_FALSE(Load(WriteText("t9.sdf", TextFile(1, 1, 9, "1"))));
  // A value whose height does not fit a 32-bit sample fails.
  EXPECT_FALSE(Load(WriteText("big.sdf", TextFile(1, 1, 7, "1e5", "1"))));
}

// Integer values in every spelling the text form meets: signs, leading zeros, trailing letters, a
// lone sign, digit counts on both sides of 18, and the type's marker (NaN: not measured).
TEST_F(SdfTest, TextIntegerSpellings) {
  const struct {
    const char* zscale;
    const char* values;
    std::vector<double> heightsMm;  // relative to the first value
    double tolMm;
  } files[] = {{"1e-9", "0 +7 -0012 12abc - 1e3\t5 000000000000000007 -0000000000000000008",
                {0, 7e-6, -12e-6, 12e-6, 0, 1e-6, 5e-6, 7e-6, -8e-6}, 1e-9},
               {"1e-10", "0 2147483646 2147483647 12345678901234567890", {0, 214.7483646, NAN, NAN}, 1e-5}};
  for (const auto& f : files) {
    const int nx = static_cast<int>(f.heightsMm.size());
    auto m = Load(WriteText("i.sdf", TextFile(nx, 1, 6, f.values, f.zscale)));
    ASSERT_TRUE(m) << f.values;
    for (int i = 1; i < nx; ++i) {
      const double want = f.heightsMm[size_t(i)];
      EXPECT_EQ(IsMeasured(*m, i, 0), !std::isnan(want)) << f.values << " #" << i;
      if (!std::isnan(want)) EXPECT_NEAR(HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0), want, f.tolMm) << f.values << " #" << i;
    }
  }
}

TEST_F(SdfTest, SampleFileOfAnotherMaker) {
  const char* dir = std::getenv("Q_TESTDATA");
  const std::string path = std::string(dir ? dir : "data") + "/sdf-1.sdf";
  ASSERT_TRUE(IsSdfFile(CString::FromUtf8(path)));
  auto m = Load(CString::FromUtf8(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 7);
  EXPECT_EQ(m->GetNy(), 4);
  EXPECT_NEAR(m->GetStepMm(1), 1e-3, 1e-12);
  // Values in µm (Zscale 1e-6): 1.00000 and 0.96858 on the first row.
  // Text samples count steps of 0.1 nm (1e-7 mm).
  EXPECT_NEAR(HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 5, 0), 0.03142e-3, 1e-7);
  EXPECT_NEAR(HeightMmAt(*m, 5, 3) - HeightMmAt(*m, 0, 0), (0.94907 - 1.0) * 1e-3, 1e-7);
}

TEST_F(SdfTest, WriterRefusesWithoutAnswerOrPlaceAndKeepsThePreviousFile) {
  auto m = MakeSurface(5, 5);
  EXPECT_FALSE(SaveSdfFile(SDF_EXPORT_ASK, PathOf("ask.sdf"), m.get(), nullptr));
  EXPECT_FALSE(std::filesystem::exists(m_root / "ask.sdf"));
  EXPECT_FALSE(SaveSdfFile(7, PathOf("bad.sdf"), m.get(), nullptr));
  EXPECT_FALSE(SaveSdfFile(SDF_EXPORT_INT16, PathOf("no/such/folder.sdf"), m.get(), nullptr));
  auto tooWide = std::make_unique<CKXMatrix16>(70000, 1);
  for (int i = 0; i < 70000; ++i) tooWide->At(i, 0) = i;
  WriteText("keep.sdf", "previous");
  EXPECT_FALSE(SaveSdfFile(SDF_EXPORT_INT32, PathOf("keep.sdf"), tooWide.get(), nullptr));
  const Bytes kept = Read(PathOf("keep.sdf"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous");
}

TEST_F(SdfTest, HostileFilesFailCleanly) {
  auto m = MakeSurface(9, 7, 500, [](int i, int j) { return i == j; });
  for (int type : {SDF_EXPORT_TEXT, SDF_EXPORT_INT16, SDF_EXPORT_UINT32}) {
    ASSERT_TRUE(SaveSdfFile(type, PathOf("good.sdf"), m.get(), nullptr));
    const Bytes good = Read(PathOf("good.sdf"));
    SweepHostile(*this, good, "bad.sdf", [](const CString& p) {
      IsSdfFile(p);
      delete LoadSdfFile(p);
    });
  }
}

// A file of more than one run of blocks is read by the thread pool: markers and values that need
// converting may fall in any run, and the result is the same on one thread as on the pool.
TEST_F(SdfTest, LargeIntegerFilesReadInRunsGiveTheSameSurfaceOnAnyThreadCount) {
  const unsigned nx = 1500, ny = 1400;  // 8.4 MB of samples: three runs
  struct TCase {
    int type;
    uint32_t marker;
    std::vector<size_t> markers;  // sample indices
  } cases[] = {
      {6, 0x7FFFFFFFu, {0, 70000, 1000000, nx * ny - 1}},
      {6, 0x80000000u, {2000000}},
      {2, 0xFFFFFFFFu, {5, nx * ny / 2, nx * ny - 2}},
      {6, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type);
    B b = BinaryHeader("BBCR-1.0", nx, ny, c.type);
    std::vector<uint32_t> values(static_cast<size_t>(nx) * ny);
    for (size_t k = 0; k < values.size(); ++k)
      values[k] = c.type == 2 ? static_cast<uint32_t>(k * 7 % 100003) : static_cast<uint32_t>(static_cast<int32_t>(k % 4001) - 2000);
    for (size_t k : c.markers) values[k] = c.marker;
    b.v.reserve(b.v.size() + values.size() * 4);
    for (uint32_t v : values) b.u32(v);
    const CString path = Write("large.sdf", b.v);

    qpar::SetThreadCount(1);
    auto alone = Load(path);
    qpar::SetThreadCount(0);
    auto pooled = Load(path);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(pooled);
    EXPECT_TRUE(alone->IsEqual(pooled.get()));
    for (size_t k : c.markers) EXPECT_FALSE(IsMeasured(*pooled, static_cast<int>(k % nx), static_cast<int>(k / nx))) << k;
    EXPECT_EQ(pooled->GetMask() != nullptr, !c.markers.empty());
    // Heights against the file's values (Zscale 1 nm).
    const size_t kRef = 1;
    for (size_t k = 0; k < values.size(); k += 9973) {
      if (!IsMeasured(*pooled, static_cast<int>(k % nx), static_cast<int>(k / nx))) continue;
      const double dWant = (c.type == 2 ? double(values[k]) - double(values[kRef]) : double(int32_t(values[k])) - double(int32_t(values[kRef]))) * 1e-6;
      EXPECT_NEAR(HeightMmAt(*pooled, static_cast<int>(k % nx), static_cast<int>(k / nx)) - HeightMmAt(*pooled, 1, 0), dWant, 1e-12) << k;
    }
  }

  // A value beyond 31 bits in the unsigned form, in the last run, and a file cut in a middle run.
  B b = BinaryHeader("BBCR-1.0", nx, ny, 2);
  for (size_t k = 0; k < static_cast<size_t>(nx) * ny; ++k) b.u32(k == static_cast<size_t>(nx) * ny - 3 ? 0x80000001u : 5u + k % 3);
  EXPECT_FALSE(Load(Write("wide.sdf", b.v)));
  b.v.resize(b.v.size() / 2);
  EXPECT_FALSE(Load(Write("cut.sdf", b.v)));
}

// A large text of integers is read by the pool; the same text with a NUL byte after its values is
// read line by line: both give the same surface, or both fail.
TEST_F(SdfTest, LargeTextsReadByThePoolAsLineByLine) {
  const int nx = 1100, ny = 1000;
  auto values = [&](const char* pszOdd, size_t nSkip, const char* pszStarAt) {
    std::string s;
    s.reserve(static_cast<size_t>(nx) * ny * 7);
    for (size_t k = 0; k < static_cast<size_t>(nx) * ny; ++k) {
      if (k == nSkip) continue;
      if (pszStarAt != nullptr && k == 600000) s += pszStarAt;
      if (k % 99991 == 5) s += "32767";  // the type's marker: not measured
      else if (k == 700001) s += pszOdd;
      else s += std::to_string(static_cast<long>(k * 37 % 2001) - 1000);
      s += k % 1000 == 999 ? (k % 3000 == 2999 ? "\r\n" : "\n") : (k % 7 == 0 ? "\t" : " ");
    }
    return s;
  };
  struct TCase {
    const char* what;
    std::string data;
    bool bLoads;
  } cases[] = {
      {"plain", values("12", SIZE_MAX, nullptr), true},
      {"odd tokens", values("+0012x", SIZE_MAX, nullptr), true},
      {"a star inside a line", values("*", SIZE_MAX, nullptr), true},
      {"one value short", values("1", 4000, nullptr), false},
      {"a star line before the last value", values("1", SIZE_MAX, "\n * \n"), false},
      {"more values than points", values("1", SIZE_MAX, nullptr) + " 1 2 3", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = TextFile(nx, ny, 5, c.data);
    auto pooled = Load(WriteText("pooled.sdf", text));
    auto lines = Load(WriteText("lines.sdf", text + std::string(1, '\0')));
    ASSERT_EQ(pooled != nullptr, c.bLoads);
    ASSERT_EQ(lines != nullptr, c.bLoads);
    if (!c.bLoads) continue;
    EXPECT_TRUE(pooled->IsEqual(lines.get()));
    EXPECT_FALSE(IsMeasured(*pooled, 5, 0));
    EXPECT_TRUE(IsMeasured(*pooled, 6, 0));
  }
}

namespace {

// The values of the text after the header as the format defines them: lines end at a line feed and
// their text at a NUL; blanks separate tokens; a line holding only "*" before the last value makes
// the file short (empty result). A token's integer is its leading sign and digits, saturated at 64
// bits, 0 when it has none.
std::vector<std::string> TokensByDefinition(const std::string& data, size_t nCount) {
  std::vector<std::string> tokens;
  for (size_t pos = 0; tokens.size() < nCount && pos < data.size();) {
    size_t lf = data.find('\n', pos);
    if (lf == std::string::npos) lf = data.size();
    std::string line = data.substr(pos, lf - pos);
    pos = lf + 1;
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> onLine;
    std::string t;
    for (char c : line + " ") {
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        if (!t.empty()) onLine.push_back(t);
        t.clear();
      } else {
        t += c;
      }
    }
    if (onLine.size() == 1 && onLine[0] == "*") return {};
    tokens.insert(tokens.end(), onLine.begin(), onLine.end());
  }
  if (tokens.size() < nCount) return {};
  tokens.resize(nCount);
  return tokens;
}

int64_t IntegerByDefinition(const std::string& t) {
  size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  const bool bNegative = t[0] == '-';
  uint64_t v = 0;
  bool bSaturated = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    const unsigned d = static_cast<unsigned>(t[i] - '0');
    if (v > (UINT64_MAX - d) / 10) bSaturated = true;
    else v = v * 10 + d;
  }
  if (bSaturated || v > static_cast<uint64_t>(INT64_MAX)) return bNegative ? INT64_MIN : INT64_MAX;
  return bNegative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Seeded tokens of every kind the integer reading treats apart, measured ones within nMaxAbs, with
// the separators of every writer (and a NUL that ends a line's text, when bNul).
std::string MakeIntegerText(size_t nTokens, int64_t nMaxAbs, bool bNul, unsigned seed) {
  std::mt19937_64 rng(seed);
  auto below = [&](uint64_t n) { return n == 0 ? 0 : rng() % n; };
  const char* odd[] = {"12abc", "-", "+", "abc", "*5", "5*", "1e3", "--5", "+-3", "0x1F", "7.9", "-0", "+0",
                       "\xB5", "12\xFF", "\x7F", "\x01" "7", "4\x1F", "-12345678", "+87654321", "-123456789"};
  const char* beyond[] = {"2147483647", "-2147483647", "99999999999", "-12345678901234567890123",
                          "18446744073709551616", "9223372036854775808", "-9223372036854775809"};
  const char* separators[] = {" ", " ", " ", "  ", "\t", " \t ", "\r\n", "\n", "\v", "\f", "\n\n", "\r\n \r\n"};
  std::string s;
  for (size_t k = 0; k < nTokens; ++k) {
    const uint64_t kind = below(100);
    const int64_t v = static_cast<int64_t>(below(static_cast<uint64_t>(nMaxAbs) + 1)) * (below(2) ? -1 : 1);
    if (kind < 60) {
      s += std::to_string(v % 1000000);
    } else if (kind < 70) {
      s += "+" + std::to_string(v < 0 ? -v : v);
    } else if (kind < 82) {
      // 7 to 9 digits, leading zeros where the value is shorter.
      const std::string digits = std::to_string(v < 0 ? -v : v % 1000000000);
      const size_t width = 7 + below(3);
      s += (v < 0 ? "-" : "") + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
    } else if (kind < 88) {
      // 10 to 22 digits, the value small behind zeros.
      const std::string digits = std::to_string(v % 100000);
      s += std::string(10 + below(13) - std::min<size_t>(digits.size(), 10), '0') + digits;
    } else if (kind < 94) {
      s += odd[below(std::size(odd))];
    } else {
      s += beyond[below(std::size(beyond))];
    }
    if (bNul && k % 997 == 500) s += std::string(1, '\0') + " 1 2 3";
    s += separators[below(std::size(separators))];
  }
  return s;
}

}  // namespace

// The integer reading, in order and by the pool, against the definition: samples exact, the
// non-measured points those beyond the type's limit, whatever the spelling, the separators, the
// cuts of the pool's runs or a NUL that ends a line's text.
TEST_F(SdfTest, TextIntegersAsDefined) {
  struct TCase {
    const char* what;
    int nx, ny, type;
    const char* zscale;
    int64_t nMaxAbs;
    bool bNul;
    std::string tail;  // after the values
  } cases[] = {
      {"short values", 997, 3, 6, "1e-10", 99999999, false, ""},
      {"long values, small factor", 997, 3, 6, "1e-13", 2147483646, false, ""},
      {"16-bit limits", 997, 3, 5, "1e-10", 40000, false, ""},
      {"NUL bytes end lines", 997, 3, 6, "1e-10", 99999999, true, ""},
      {"the last value at the end of the file", 997, 3, 6, "1e-10", 99999999, false, "123456789"},
      {"more values than points", 997, 3, 6, "1e-10", 99999999, false, " 5 6 7 8 9 10 11 12 13 14"},
      {"large, read by the pool", 1003, 900, 6, "1e-10", 99999999, false, ""},
      {"large with a NUL byte", 1003, 900, 6, "1e-10", 99999999, true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t nCount = static_cast<size_t>(c.nx) * c.ny;
    // Spare tokens for those a NUL hides; where a tail is given it holds the last value.
    const std::string data =
        MakeIntegerText(c.tail.empty() ? nCount + nCount / 50 + 100 : nCount - 1, c.nMaxAbs, c.bNul, 7) + c.tail;
    std::string text = "aISO-1.0\r\nNumPoints = " + std::to_string(c.nx) + "\r\nNumProfiles = " + std::to_string(c.ny) +
                       "\r\nXscale = 1e-6\r\nYscale = 1e-6\r\nZscale = " + c.zscale +
                       "\r\nDataType = " + std::to_string(c.type) + "\r\n*\r\n";
    text += data;
    const std::vector<std::string> tokens = TokensByDefinition(data, nCount);
    ASSERT_EQ(tokens.size(), nCount);
    const double dLimit = c.type == 5 ? 32768 : 2147483647;
    const double dFactor = std::strtod(c.zscale, nullptr) * 1e10;
    std::vector<int64_t> want(nCount);
    std::vector<bool> measured(nCount);
    for (size_t k = 0; k < nCount; ++k) {
      const int64_t v = IntegerByDefinition(tokens[k]);
      measured[k] = !(static_cast<double>(v) >= dLimit || static_cast<double>(v) <= -dLimit);
      if (measured[k]) want[k] = RoundToLong(static_cast<double>(v) * dFactor);
    }
    const size_t k0 = static_cast<size_t>(std::find(measured.begin(), measured.end(), true) - measured.begin());
    ASSERT_LT(k0, nCount);
    for (int nThreads : {1, 4}) {
      SCOPED_TRACE(nThreads);
      qpar::SetThreadCount(nThreads);
      auto m = Load(WriteText("v.sdf", text));
      qpar::SetThreadCount(0);
      ASSERT_TRUE(m);
      ASSERT_EQ(m->GetNx(), c.nx);
      ASSERT_EQ(m->GetNy(), c.ny);
      const LONG* p = m->GetSamples();
      size_t nWrong = 0;
      for (size_t k = 0; k < nCount && nWrong < 5; ++k) {
        const int i = static_cast<int>(k % c.nx), j = static_cast<int>(k / c.nx);
        const bool bMeasured = IsMeasured(*m, i, j);
        const bool bRight = bMeasured == measured[k] && (!bMeasured || p[k] - p[k0] == want[k] - want[k0]);
        if (!bRight) {
          ++nWrong;
          ADD_FAILURE() << "value " << k << " token \"" << tokens[k] << "\": measured " << bMeasured << ", sample "
                        << p[k] - p[k0] << ", want " << measured[k] << " " << want[k] - want[k0];
        }
      }
    }
  }
}

// A short file, or a "*" line before the last value, fails in order and by the pool alike.
TEST_F(SdfTest, TextShortOfValuesFails) {
  const int nx = 1003, ny = 900;
  const std::string values = MakeIntegerText(static_cast<size_t>(nx) * ny, 99999999, false, 11);
  const std::string head = "aISO-1.0\nNumPoints = " + std::to_string(nx) + "\nNumProfiles = " + std::to_string(ny) +
                           "\nXscale = 1e-6\nYscale = 1e-6\nZscale = 1e-10\nDataType = 6\n*\n";
  // The value count of the definition, less a bit: enough to tell where to cut.
  const std::vector<std::string> all = TokensByDefinition(values, static_cast<size_t>(nx) * ny);
  ASSERT_FALSE(all.empty());
  const size_t nCut = values.rfind(all.back());
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"the last value missing", values.substr(0, nCut)},
      {"a star line before the last value", values.substr(0, nCut) + "\r\n  *\t\r\n" + all.back() + "\n"},
      {"a star line with a NUL after it", values.substr(0, nCut) + "\n*" + std::string(1, '\0') + "x\n" + all.back()},
      {"no values", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int nThreads : {1, 4}) {
      qpar::SetThreadCount(nThreads);
      auto m = Load(WriteText("s.sdf", head + c.data));
      qpar::SetThreadCount(0);
      EXPECT_FALSE(m) << nThreads;
    }
  }
}
