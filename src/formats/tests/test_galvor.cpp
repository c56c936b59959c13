// Galvorwerke profile sets (written by the writer, then read back), surfaces of several profile files
// and HWP profiles, on fixtures the tests build.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatsTestHelpers.h"
#include "GalvorFiles.h"
#include "ProxyBarGraph.h"

using namespace ftest;

namespace {

class GalvorTest : public TempFolderTest {
 public:
  void Copy(const std::string& from, const std::string& to) const {
    std::filesystem::copy_file(m_root / from, m_root / to, std::filesystem::copy_options::overwrite_existing);
  }
  std::string Text(const std::string& name) const {
    const Bytes b = Read(PathOf(name));
    return std::string(b.begin(), b.end());
  }
};

// A profile of n points, X step 2 µm, heights offset + amplitude x sin in nm (Z step 1 nm).
std::unique_ptr<CKXMatrix16> Profile(int n, double amplitudeNm, double offsetNm = 0) {
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  m->SetStepUnit(1, u"µm");
  m->SetLengthUnit(1, u"mm");
  m->SetUnitRatio(1, 1000);
  m->SetStep(1, 2.0);
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000);
  m->SetStep(3, 1.0);
  for (int i = 0; i < n; ++i) m->At(i, 0) = static_cast<LONG>(std::lround(offsetNm + amplitudeNm * std::sin(i * 0.37)));
  m->RecomputeZRange();
  return m;
}

double HeightUm(const CKXMatrix16& m, int i) { return HeightMmAt(m, i, 0) * 1000.0; }

// A .PIP of the given heights.
Bytes Pip(const std::vector<int>& heights, int nCount = -1) {
  B b;
  b.u8(0xFD).zeros(4).u16(2 * heights.size() + 10).u16(nCount < 0 ? heights.size() : nCount);
  for (int h : heights) b.i16(h);
  return b.zeros(8).v;
}

std::string Mbd(const std::string& code, const std::string& length) {
  return code + "\r\n0.5\r\n" + length + "\r\n0.08\r\n1\r\n0\r\n01-02-2025\r\n";
}

// An HWP file: first line, section 1, section 2 with the given lines, then the records.
Bytes Hwp(const std::string& first, const std::vector<std::string>& section2, const std::vector<double>& heights) {
  B b;
  b.str(first + "\r\nsection one\r\n\x03\r\n");
  for (const std::string& l : section2) b.str(l + "\r\n");
  b.str("\x03\r\n");
  for (double h : heights) b.f64(0).f64(h);
  return b.v;
}

}  // namespace

TEST_F(GalvorTest, WrittenSetsReadBackOverTheFourRangeCodes) {
  const struct {
    double amplitudeNm;
    const char* code;
    double zStepNm;
  } cases[] = {{2000, "8", 1}, {20000, "80", 10}, {200000, "800", 100}, {2000000, "8000", 1000}};
  for (const auto& c : cases) {
    auto p = Profile(50, c.amplitudeNm);
    ASSERT_TRUE(SaveGalvorFiles(PathOf("run.tmp"), p.get())) << c.code;
    const std::string mbd = Text("run.MBD");
    EXPECT_EQ(mbd.substr(0, mbd.find('\r')), c.code);
    EXPECT_EQ(Text("run.PNR"), "1\r\n");
    EXPECT_EQ(Text("run.PAR").size(), std::string("20250102,10:11:12,1,1,\r\n").size());
    auto m = Own(LoadGalvorPipFile(PathOf("run.PIP")));
    ASSERT_TRUE(m) << c.code;
    ASSERT_EQ(m->GetNx(), 50);
    EXPECT_NEAR(m->GetStepMm(3) * 1e6, c.zStepNm, 1e-9) << c.code;
    // The traced length carries enough digits to give back the X step.
    EXPECT_NEAR(m->GetStepMm(1), 0.002, 1e-15) << c.code;
    for (int i = 0; i < 50; ++i)
      ASSERT_NEAR(HeightUm(*m, i) - HeightUm(*m, 0), (p->At(i, 0) - p->At(0, 0)) / 1000.0, c.zStepNm / 1000.0)
          << c.code << " " << i;
    EXPECT_EQ(m->GetName(), CString(u"run"));
  }
}

TEST_F(GalvorTest, OffCentreProfilesShiftAndTooWideOnesKeepThePreviousSet) {
  // 1000 µm +- 2 µm: counts of 1 nm near 10^6 would wrap in 16 bits; shifted by the middle they fit.
  auto p = Profile(40, 2000, 1e6);
  ASSERT_TRUE(SaveGalvorFiles(PathOf("off.tmp"), p.get()));
  auto m = Own(LoadGalvorPipFile(PathOf("off.PIP")));
  ASSERT_TRUE(m);
  for (int i = 0; i < 40; ++i)
    ASSERT_NEAR(HeightUm(*m, i) - HeightUm(*m, 0), (p->At(i, 0) - p->At(0, 0)) / 1000.0, 1e-3) << i;

  // 70 mm of range does not fit 16 bits of 1 µm: refused, the previous files stay as they were.
  const Bytes before = Read(PathOf("off.PIP"));
  const std::string mbdBefore = Text("off.MBD");
  auto wide = Profile(40, 35e6);
  EXPECT_FALSE(SaveGalvorFiles(PathOf("off.tmp"), wide.get()));
  EXPECT_EQ(Read(PathOf("off.PIP")), before);
  EXPECT_EQ(Text("off.MBD"), mbdBefore);
  // No folder to write in; a surface; a single point.
  EXPECT_FALSE(SaveGalvorFiles(PathOf("missing/x.tmp"), p.get()));
  EXPECT_FALSE(SaveGalvorFiles(PathOf("s.tmp"), MakeSurface(4, 3).get()));
  EXPECT_FALSE(SaveGalvorFiles(PathOf("one.tmp"), Profile(1, 0).get()));
  EXPECT_FALSE(std::filesystem::exists(m_root / "s.PIP"));
}

TEST_F(GalvorTest, PipScaleFromItsOwnOrItsSeriesMbd) {
  EXPECT_TRUE(IsGalvorPipFile(u"a.pip"));
  EXPECT_TRUE(IsGalvorPipFile(u"a.PIP"));
  EXPECT_FALSE(IsGalvorPipFile(u"a.pi"));
  // Range code to Z step: the four of the writer, and any other code x 0.125.
  const struct {
    const char* code;
    double zStepNm;
  } codes[] = {{"8", 1}, {"80", 10}, {"800", 100}, {"8000", 1000}, {"500", 62.5}, {"0.2", 0.025}};
  for (const auto& c : codes) {
    WriteText("c.MBD", Mbd(c.code, "0.3"));
    auto m = Own(LoadGalvorPipFile(Write("c.tmp", Pip({0, 100, -100, 7}))));
    ASSERT_TRUE(m) << c.code;
    EXPECT_NEAR(HeightUm(*m, 1) - HeightUm(*m, 0), 100 * c.zStepNm / 1000.0, 1e-9) << c.code;
    EXPECT_NEAR(m->GetStepMm(1), 0.1, 1e-12);
  }
  // run12 uses run1.MBD when it has none, run.MBD when neither exists.
  WriteText("run.MBD", Mbd("80", "1"));
  Write("run12.tmp", Pip({0, 100}));
  auto series = Own(LoadGalvorPipFile(PathOf("run12.tmp")));
  ASSERT_TRUE(series);
  EXPECT_NEAR(HeightUm(*series, 1) - HeightUm(*series, 0), 1.0, 1e-9);
  WriteText("run1.MBD", Mbd("8", "1"));
  auto nearer = Own(LoadGalvorPipFile(PathOf("run12.tmp")));
  ASSERT_TRUE(nearer);
  EXPECT_NEAR(HeightUm(*nearer, 1) - HeightUm(*nearer, 0), 0.1, 1e-9);

  const struct {
    const char* name;
    std::string mbd;
    Bytes pip;
  } refused[] = {{"no companion", "", Pip({1, 2})},
                 {"one point", Mbd("8", "1"), Pip({1})},
                 {"count beyond the heights", Mbd("8", "1"), Pip({1, 2}, 60000)},
                 {"zero length", Mbd("8", "0"), Pip({1, 2})},
                 {"zero code", Mbd("0", "1"), Pip({1, 2})},
                 {"no code", Mbd("x", "1"), Pip({1, 2})}};
  for (const auto& r : refused) {
    std::filesystem::remove(m_root / "bad.MBD");
    if (!r.mbd.empty()) WriteText("bad.MBD", r.mbd);
    EXPECT_FALSE(Own(LoadGalvorPipFile(Write("bad.tmp", r.pip)))) << r.name;
  }
  WriteText("h.MBD", Mbd("8", "1"));
  SweepHostile(*this, Pip({1, 2, 3, 4, 5}), "h.tmp", [](const CString& p) { delete LoadGalvorPipFile(p); }, 100, 100);
  const std::string mbd = Mbd("8", "1");
  SweepHostile(*this, Bytes(mbd.begin(), mbd.end()), "h.MBD",
               [&](const CString&) { delete LoadGalvorPipFile(PathOf("h.tmp")); }, 40, 40);
}

TEST_F(GalvorTest, TopSurfacesOfPipProfiles) {
  // Three profiles written by the writer (one scale: the same range), the series .MBD beside the
  // header, the header values quoted.
  std::vector<std::unique_ptr<CKXMatrix16>> rows;
  for (int j = 0; j < 3; ++j) {
    rows.push_back(Profile(20, 1000, 100 * j));
    ASSERT_TRUE(SaveGalvorFiles(PathOf("surf" + std::to_string(j + 1) + ".tmp"), rows.back().get()));
  }
  Copy("surf1.MBD", "surf.MBD");
  auto header = [](const std::string& count, const std::string& line14) {
    std::string s = "'v1'\r\n'" + count + "'\r\n'0.02'\r\n'1'\r\n'2'\r\n";
    for (int k = 6; k <= 12; ++k) s += "'-'\r\n";
    return s + "'P'\r\n" + line14 + "\r\n";
  };
  const CString top = WriteText("surf.tmp", header("3", ""));
  const CProxyBarGraph none(nullptr);
  auto m = Own(LoadGalvorTopFile(top, none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 20);
  EXPECT_EQ(m->GetNy(), 3);
  EXPECT_NEAR(m->GetStepMm(1), 0.002, 1e-12);
  EXPECT_NEAR(m->GetStepMm(2), 0.01, 1e-12);  // 0.02 mm over 2 intervals
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 20; ++i)
      ASSERT_NEAR(HeightMmAt(*m, i, j) - HeightMmAt(*m, 0, 0), (rows[j]->At(i, 0) - rows[0]->At(0, 0)) * 1e-6, 1e-6);
  EXPECT_EQ(m->GetName(), CString(u"surf"));
  // A unit after "=" on line 14: the Y step in that unit with ratio 1.
  auto mm = Own(LoadGalvorTopFile(WriteText("surf.tmp", header("3", "Y=mm")), none));
  ASSERT_TRUE(mm);
  EXPECT_NEAR(mm->GetStepMm(2), 0.01, 1e-12);

  // The detector: extension, profile count 2 .. 8192 and whole, positive lengths.
  const struct {
    const char* count;
    bool bDetected;
  } counts[] = {{"3", true}, {"8192", true}, {"1", false}, {"8193", false}, {"12.5", false}, {"x", false}};
  for (const auto& c : counts) EXPECT_EQ(IsGalvorTopFile(WriteText("d.TOP", header(c.count, ""))) == TRUE, c.bDetected) << c.count;
  EXPECT_FALSE(IsGalvorTopFile(WriteText("d.tmp", header("3", ""))));

  // More profiles than files, a profile shorter than the first, a missing series scale.
  EXPECT_FALSE(Own(LoadGalvorTopFile(WriteText("surf.tmp", header("4", "")), none)));
  Write("surf2.PIP", Pip(std::vector<int>(10, 1)));
  EXPECT_FALSE(Own(LoadGalvorTopFile(top, none)));
  SweepHostile(*this, Read(PathOf("surf1.PIP")), "surf3.PIP", [&](const CString&) { delete LoadGalvorTopFile(top, none); }, 60, 60);
  const std::string good = header("3", "");
  SweepHostile(*this, Bytes(good.begin(), good.end()), "surf.tmp",
               [&](const CString& p) {
                 IsGalvorTopFile(p);
                 delete LoadGalvorTopFile(p, none);
               }, 100, 100);
}

TEST_F(GalvorTest, TopSurfacesOfHwpProfiles) {
  // Without a .MBD the .HWH gives the length: 4 mm over 5 points in its "Lt" line.
  const std::string head = "'v1'\r\n'2'\r\n'0.5'\r\n'1'\r\n'2'\r\n";
  WriteText("h.tmp", head);
  WriteText("h.HWH", "first\r\nLt,4.0,mm\r\nLt,4.0,mm,x,5,\r\n");
  // Each profile: its lines up to the first ETX line and one more, then the records.
  for (int j = 1; j <= 2; ++j) {
    B b;
    b.str("Galvorwerke\r\nsection one\r\n\x03\r\none more\r\n");
    for (double h : {1.9, 2.5, -3.7, 4.0, 5.0 * j}) b.f64(0).f64(h);
    Write("h_" + std::to_string(j) + ".Hwp", b.v);
  }
  const CProxyBarGraph none(nullptr);
  auto m = Own(LoadGalvorTopFile(PathOf("h.tmp"), none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 5);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(m->GetStepMm(1), 1.0, 1e-12);
  // Heights truncated towards zero: 1, 2, -3 counts.
  EXPECT_EQ(m->At(1, 0) - m->At(0, 0), 1);
  EXPECT_EQ(m->At(2, 0) - m->At(0, 0), -4);
  EXPECT_EQ(m->At(4, 1) - m->At(4, 0), 5);
  // An "Lt" line without its first two commas fails the header.
  WriteText("h.HWH", "Lt,4.0\r\n");
  EXPECT_FALSE(Own(LoadGalvorTopFile(PathOf("h.tmp"), none)));
  // No Lt line: one point per profile is no surface.
  WriteText("h.HWH", "nothing\r\n");
  EXPECT_FALSE(Own(LoadGalvorTopFile(PathOf("h.tmp"), none)));
}

TEST_F(GalvorTest, HwpProfiles) {
  const struct {
    std::string first;
    bool bDetected;
  } firsts[] = {{"Data of Galvorwerke", true}, {"Galvorwerke \t ", true}, {"Galvorwerke GmbH", false}, {"", false}};
  for (const auto& f : firsts)
    EXPECT_EQ(IsGalvorHwpFile(Write("d.tmp", Hwp(f.first, {}, {}))) == TRUE, f.bDetected) << f.first;
  EXPECT_FALSE(IsGalvorHwpFile(WriteText("nocr.tmp", "Galvorwerke\n")));
  EXPECT_FALSE(IsGalvorHwpFile(PathOf("missing.tmp")));

  // Value 4.0 mm over NoPoints 4000: an X step of 0.001 mm; heights in the RANGE line's unit.
  std::vector<double> heights(4000);
  for (int i = 0; i < 4000; ++i) heights[i] = 100 * std::sin(i * 0.01);
  const CString path = Write("p.tmp", Hwp("x Galvorwerke", {"LT Value 4.0 Unit mm NoPoints 4000", "RANGE Unit nm"}, heights));
  auto m = Own(LoadGalvorHwpFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 4000);
  EXPECT_NEAR(m->GetStepMm(1), 0.001, 1e-15);
  EXPECT_NEAR((HeightMmAt(*m, 200, 0) - HeightMmAt(*m, 0, 0)) * 1e6, std::trunc(heights[200]), 1e-6);

  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"no length line", Hwp("Galvorwerke", {"RANGE Unit nm"}, {1, 2})},
                 {"no points", Hwp("Galvorwerke", {"LT Value 4 Unit mm NoPoints 0"}, {1, 2})},
                 {"more points than records", Hwp("Galvorwerke", {"LT Value 4 Unit mm NoPoints 3"}, {1, 2})},
                 {"NaN height", Hwp("Galvorwerke", {"LT Value 4 Unit mm NoPoints 2"}, {1, std::nan("")})},
                 {"no length", Hwp("Galvorwerke", {"LT Unit mm NoPoints 2"}, {1, 2})},
                 {"no section end", Bytes{'G', '\r', '\n', 'x', '\r', '\n'}}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadGalvorHwpFile(Write("bad.tmp", r.file)))) << r.name;
  SweepHostile(*this, Hwp("Galvorwerke", {"LT Value 4 Unit mm NoPoints 3", "RANGE Unit nm"}, {1, 2, 3}), "h.tmp",
               [](const CString& p) {
                 IsGalvorHwpFile(p);
                 delete LoadGalvorHwpFile(p);
               }, 100, 100);
}
