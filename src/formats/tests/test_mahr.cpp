// Contour profiles and data files signed "PCD", on fixtures written by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "KXMatrix16Series.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MahrFile.h"

using namespace ftest;

namespace {

class MahrTest : public TempFolderTest {};

// pad() fills up to an absolute offset: the point count lies at 114, the X step at 152 and the
// records start at 768. Each record takes 10 bytes, a double height and a 16-bit field left at 0.
Bytes ContourProfile(const std::string& signature, double xStep, const std::vector<double>& heights) {
  B b;
  b.str(signature).pad(114).u16(static_cast<unsigned>(heights.size())).pad(152).f64(xStep).pad(768);
  for (double h : heights) b.f64(h).u16(0);
  return b.v;
}

// The defaults give one profile. c is the number of points loaded per profile, while the file
// stores c + 1 of them, so c = 4 needs five values.
struct TPcd {
  int nProfiles = 1;
  double xStep = 0.004, yStep = 0.0, zScale = 1.0;
  uint32_t c = 4;
  int layout = 0;
  // Day, month, two-digit year, hour and minute, two digits each: 24 12 99 15 30 is 24 December
  // 1999, 15:30.
  std::string date = "24129915300000000000";
  std::vector<std::string> comments = {"", "", ""};
  std::vector<float> values;  // as stored
};

// Offsets are absolute: date at 16, profile count at 38, the three doubles from 40, c at 114,
// layout at 188, comments from 256 and values from 768.
Bytes DataFile(const TPcd& f) {
  B b;
  b.str("pcd").pad(16).str(f.date).pad(38).u16(f.nProfiles).f64(f.xStep).f64(f.yStep).f64(f.zScale);
  b.pad(114).u32(f.c).pad(188).i16(f.layout).pad(256);
  // Each comment fills a slot of 32 bytes. The size already includes the text, so its length is
  // subtracted to reach the slot's end.
  for (const std::string& t : f.comments) b.str(t).pad(b.v.size() + 32 - t.size());
  b.pad(768);
  for (float v : f.values) b.f32(v);
  return b.v;
}

}  // namespace

TEST_F(MahrTest, ContourProfiles) {
  // The lower-case signature must be accepted too, by the detector and the loader.
  const CString path = Write("c.prf", ContourProfile("pcd.....mahr", 0.5, {0.001, 0.004, -0.002}));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadMahrPrfFile(path); }, "contour profile");
  EXPECT_TRUE(IsMahrPrfFile(path));
  EXPECT_FALSE(IsMahrPcdFile(path));
  auto m = Own(LoadMahrPrfFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_NEAR(m->GetStep(1), 0.5, 1e-12);
  // One count stands for 0.001 in the file: 0.004 - 0.001 gives 3, and -0.002 - 0.001 gives -3
  // below.
  EXPECT_EQ(m->At(1, 0) - m->At(0, 0), 3);
  EXPECT_EQ(m->At(2, 0) - m->At(0, 0), -3);

  const Bytes otherMaker = ContourProfile("PCD.....XXXX", 0.5, {1});
  // The detector asks only for the PCD signature and a .prf name; the loader also wants the
  // maker's name in the signature, so this file is detected and then refused.
  EXPECT_TRUE(IsMahrPrfFile(Write("o.prf", otherMaker)));
  EXPECT_FALSE(Own(LoadMahrPrfFile(PathOf("o.prf"))));
  // Valid content under another extension is not detected.
  EXPECT_FALSE(IsMahrPrfFile(Write("o.tmp", ContourProfile("PCD.....MAHR", 0.5, {1}))));
  EXPECT_FALSE(IsMahrPrfFile(WriteText("t.prf", "1 2\r\nOTK_   0.0 PRF\r\n")));
  const struct {
    const char* name;
    Bytes bytes;
  } refused[] = {{"no point", ContourProfile("PCD.....MAHR", 0.5, {})},
                 {"fewer records than points", [] { Bytes b = ContourProfile("PCD.....MAHR", 0.5, {1, 2}); b.resize(b.size() - 5); return b; }()},
                 {"a zero X step", ContourProfile("PCD.....MAHR", 0, {1})},
                 {"a height beyond 32 bits", ContourProfile("PCD.....MAHR", 0.5, {1e10})}};
  // The shortened file loses 5 of its 20 record bytes, so the second record is cut in half while
  // the header still announces two points.
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadMahrPrfFile(Write("r.prf", r.bytes)))) << r.name;
  SweepHostile(*this, ContourProfile("PCD.....MAHR", 0.5, {0.001, 0.004, -0.002}), "s.prf",
               [](const CString& p) { delete LoadMahrPrfFile(p); });
}

TEST_F(MahrTest, DataFilesGiveProfilesSurfacesAndSeries) {
  // Two profiles of four points (five stored), 10 µm apart: a surface; the fifth values are not loaded.
  TPcd surface;
  surface.nProfiles = 2;
  surface.yStep = 0.01;
  surface.comments = {"A", "", "B"};
  // Five values per profile: the second profile starts at index 5 with 4, and each 99 is the extra
  // value that is stored but not loaded.
  surface.values = {0, 1, 2, 3, 99, 4, 5, 6, 7, 99};
  const CString path = Write("s.pcd", DataFile(surface));
  EXPECT_TRUE(IsMahrPcdFile(path));
  auto obj = std::unique_ptr<CKXObject>(LoadMahrPcdFile(path));
  auto* m = dynamic_cast<CKXMatrix16*>(obj.get());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 4);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(m->GetStepMm(1), 0.005, 1e-12);  // 0.004 x 5 / 4
  EXPECT_NEAR(m->GetStepMm(2), 0.01, 1e-12);
  // Z steps of 1/32768 of the range (the unused fifth values count in it).
  const double zStep = 99.0 / 32768 / 1000;
  EXPECT_NEAR(m->GetStepMm(3), zStep, 1e-12);
  // Stored values times the Z scale of 1 are micrometres, hence the factor 0.001 to millimetres;
  // one Z step is allowed for rounding.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((HeightMmAt(*m, i, 1) - HeightMmAt(*m, 0, 0)), (4 + i) * 0.001, zStep);
  // Each of the three slots adds its text and a line break, so the empty middle one leaves a blank
  // line.
  EXPECT_EQ(m->GetComment(), CString(u"A\n\nB\n"));
  EXPECT_EQ(m->GetName(), CString(u"s"));
  SHORT y, mo, d, h, mi, sec;
  m->GetDateFields(y, mo, d, h, mi, sec);
  EXPECT_EQ(y, 1999);
  EXPECT_EQ(mo, 12);
  EXPECT_EQ(d, 24);
  EXPECT_EQ(h, 15);
  EXPECT_EQ(mi, 30);

  // Pairs of values with no Y step: a series of three profiles of the second values.
  TPcd series;
  series.nProfiles = 3;
  // With this layout each stored point is a pair. The -50 in front must be skipped; if it were
  // read as a height, the differences below would be wrong.
  series.layout = 5120;
  series.c = 2;
  for (int p = 0; p < 3; ++p)
    for (int j = 0; j < 3; ++j) series.values.insert(series.values.end(), {-50.0f, float(10 * p + j)});
  auto sobj = std::unique_ptr<CKXObject>(LoadMahrPcdFile(Write("r.pcd", DataFile(series))));
  auto* s = dynamic_cast<CKXMatrix16Series*>(sobj.get());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetMemberArraySize(), 3);
  for (int p = 0; p < 3; ++p) {
    ASSERT_EQ(s->GetMember(p)->GetNx(), 2);
    EXPECT_NEAR(HeightMmAt(*s->GetMember(p), 1, 0) - HeightMmAt(*s->GetMember(p), 0, 0), 0.001, 1e-6) << p;
  }
  // Members keep their heights relative to one another: profile 2 starts at 20 µm and profile 0 at
  // 0, a difference of 0.02 mm.
  EXPECT_NEAR(HeightMmAt(*s->GetMember(2), 0, 0) - HeightMmAt(*s->GetMember(0), 0, 0), 0.02, 1e-6);
}

TEST_F(MahrTest, DatesAndHostileDataFiles) {
  // Year 99 gives 1999 and 49 gives 2049. Month 13 or letters in place of the day leave the date
  // unset, but the file must still load.
  const struct {
    const char* digits;
    int year;  // 0: left unset
  } dates[] = {{"2412991530", 1999}, {"2412491530", 2049}, {"3113991530", 0}, {"xx12991530", 0}};
  for (const auto& d : dates) {
    TPcd f;
    f.date = d.digits;
    f.values = {1, 2, 3, 4, 5};
    auto o = std::unique_ptr<CKXObject>(LoadMahrPcdFile(Write("d.pcd", DataFile(f))));
    ASSERT_TRUE(o) << d.digits;
    SHORT y, mo, dd, h, mi, sec;
    o->GetDateFields(y, mo, dd, h, mi, sec);
    if (d.year) EXPECT_EQ(y, d.year) << d.digits;
    else EXPECT_NE(y, 1999) << d.digits;
  }

  // Fields not named in a row keep the defaults: one profile, c = 4. So three profiles would need
  // 15 values where 5 are given, and c = 0xFFFFFFFF plus one wraps to 0, which would make the size
  // test pass for nothing.
  const struct {
    const char* name;
    TPcd f;
  } refused[] = {{"no profile", {.nProfiles = 0, .values = {1, 2, 3, 4, 5}}},
                 {"no point per profile", {.c = 0, .values = {1, 2}}},
                 {"a count whose successor wraps 32 bits", {.c = 0xFFFFFFFF, .values = {1, 2}}},
                 {"fewer values than announced", {.nProfiles = 3, .yStep = 1, .values = {1, 2, 3, 4, 5}}},
                 {"a zero Z scale", {.zScale = 0, .values = {1, 2, 3, 4, 5}}},
                 {"a NaN value", {.values = {1, NAN, 3, 4, 5}}}};
  for (const auto& r : refused) EXPECT_FALSE(std::unique_ptr<CKXObject>(LoadMahrPcdFile(Write("r.pcd", DataFile(r.f))))) << r.name;
  // A flat file loads flat.
  TPcd flat;
  // Equal values have a range of 0, and a Z step derived from that alone would be 0; the loaded
  // step must still be positive.
  flat.values = {7, 7, 7, 7, 7};
  auto f = std::unique_ptr<CKXObject>(LoadMahrPcdFile(Write("f.pcd", DataFile(flat))));
  ASSERT_TRUE(f);
  EXPECT_GT(dynamic_cast<CKXMatrix16*>(f.get())->GetStep(3), 0);

  TPcd good;
  good.nProfiles = 2;
  good.values = {0, 1, 2, 3, 9, 4, 5, 6, 7, 9};
  SweepHostile(*this, DataFile(good), "s.pcd", [](const CString& p) { delete LoadMahrPcdFile(p); });

  // The format rows and detection.
  const CString pcd = Write("g.pcd", DataFile(good));
  const CString prf = Write("g.prf", ContourProfile("PCD.....MAHR", 0.5, {0.001, 0.004}));
  const struct {
    const CString& path;
    int id;
    bool bLoaded;
  } rows[] = {{pcd, 31, true}, {pcd, 32, false}, {prf, 32, true}, {prf, 31, false}, {pcd, 0, true}, {prf, 0, true}};
  // Id 31 takes only the data file and 32 only the contour profile; with id 0 the dispatcher finds
  // the reader itself.
  for (const auto& c : rows) {
    CObArray results;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(c.path, results, 1, 0, c.id, params), c.bLoaded ? 1 : 0) << c.id;
    // CObArray holds plain pointers and does not delete them, so the loaded objects are freed
    // here.
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  }
}
