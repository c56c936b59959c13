// Stylus profile records in both encodings on fixtures written by the tests: the two detectors, the two
// loaders, the header records that set the X step, the maps, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "PrfFile.h"

using namespace ftest;

namespace {

class PrfTest : public TempFolderTest {};

// A binary file: n heights at the X step (mm) and Z scale (mm per count), the records as written by
// the instruments' software.
Bytes BinaryPrf(const std::vector<int>& heights, double xStepMm, double zScaleMm, const char* kind = " prf") {
  B b;
  b.str("0 2\r\nOTK_   ").f64(0).str(kind).str("\r\n");
  b.str("CZ M ").f64(double(heights.size())).str(" mm ").f64(zScaleMm).str(" L\r\nEOR\r\n");
  b.str("STYLUS_RADIUS ").f64(0.002).str(" mm\r\n");
  b.str("SPACING CX ").f64(xStepMm).str("\r\nEOR\r\n");
  for (int h : heights) b.i32(h);
  b.str("EOR\r\nEOF\r\n");
  return b.v;
}

// A text file: version line, first record, the two header sections and the data lines.
std::string TextPrf(const std::string& kind, const std::string& section1, const std::string& section2,
                    const std::string& data) {
  return "1 2\r\nOTK_   0.000000 " + kind + "\r\n" + section1 + "EOR\r\n" + section2 + "EOR\r\n" + data + "EOR\r\nEOF\r\n";
}

std::string Lines(int n, const std::function<std::string(int)>& value) {
  std::string s;
  for (int i = 0; i < n; ++i) s += value(i) + "\r\n";
  return s;
}

int AnswerPrfBox(const CString&, UINT, UINT) { return IDOK; }

}  // namespace

TEST_F(PrfTest, BinaryFilesAreDetectedAndRead) {
  const CString path = Write("p.tmp", BinaryPrf({10, -20, 30, 40, 50}, 0.0005, 0.000002));
  EXPECT_TRUE(IsPrfV2File(path));
  EXPECT_FALSE(IsAsciiPrfFile(path));
  auto m = Own(LoadPrfV2File(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 5);
  EXPECT_EQ(m->GetNy(), 1);
  EXPECT_NEAR(m->GetStep(1), 0.5, 1e-12);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"µm"));
  EXPECT_EQ(m->GetStepUnit(3), CString(u"nm"));
  EXPECT_NEAR((HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0)) * 1e6, -60.0, 1e-6);
  EXPECT_NEAR((HeightMmAt(*m, 4, 0) - HeightMmAt(*m, 0, 0)) * 1e6, 80.0, 1e-6);
  EXPECT_EQ(m->GetName(), CString(u"p"));

  // The same text under "1 2" is left to the text detector, which wants "PRF" or "OTK" on line two.
  EXPECT_FALSE(IsPrfV2File(WriteText("t.tmp", TextPrf("PRF", "", "", ""))));
  EXPECT_TRUE(IsAsciiPrfFile(PathOf("t.tmp")));
  EXPECT_FALSE(IsAsciiPrfFile(WriteText("u.tmp", "1 2\r\nXYZ 0 ABC\r\n")));
  for (const char* head : {"", "0 2", "2 2\r\nOTK_\r\n", "0 3\r\nOTK_\r\n"})
    EXPECT_FALSE(IsPrfV2File(WriteText("h.tmp", head))) << head;
  EXPECT_FALSE(IsPrfV2File(PathOf("missing.tmp")));
  EXPECT_FALSE(IsAsciiPrfFile(PathOf("")));
}

TEST_F(PrfTest, TextRecordsSetStepsAndHeights) {
  const struct {
    const char* name;
    std::string text;
    bool bAsciiLoader;
    int nx;
    double xStepUm;
    std::vector<std::pair<int, double>> heightsNm;  // (index, height above point 0)
  } cases[] = {
      {"absolute heights in mm become nm; 1000 or more gives 0",
       TextPrf("PRF", "CX M 3 MM 0.001 D\r\nCZ A 3 MM 0.001 L\r\n", "SPACING CX 0.002\r\n", "0\r\n0.0025\r\n1000\r\n"),
       false, 3, 2.0, {{1, 2500}, {2, 0}}},
      {"the same through the text loader", TextPrf("PRF", "CZ A 3 MM 0.001 L\r\n", "SPACING CX 0.002\r\n", "0\r\n0.0025\r\n1000\r\n"),
       true, 3, 2.0, {{1, 2500}, {2, 0}}},
      {"Gaussian cutoff", TextPrf("PRF", "CZ M 4000 MM 0.000001 L\r\n", "FILTER_TYPE GAUSSIAN\r\nCUTOFF 5x0.8\r\n", Lines(4000, [](int i) { return std::to_string(i % 7); })),
       false, 4000, 0.8, {{3, 3}}},
      {"other cutoff", TextPrf("PRF", "CZ M 4000 MM 0.000001 L\r\n", "FILTER_TYPE 2RC\r\nCUTOFF 5x0.8\r\n", Lines(4000, [](int i) { return std::to_string(i % 7); })),
       false, 4000, 0.6, {{3, 3}}},
      {"assessment length then modelled points", TextPrf("PRF", "", "ASSESSMENT_LENGTH  4.0 MM\r\nNUMBER_MOD_POINTS 4001\r\n", Lines(4001, [](int) { return "5"; })),
       false, 4001, 1.0, {{4000, 0}}},
      {"modelled points then assessment length", TextPrf("PRF", "", "NUMBER_MOD_POINTS 4001\r\nASSESSMENT_LENGTH  4.0 MM\r\n", Lines(4001, [](int) { return "5"; })),
       true, 4001, 1.0, {{4000, 0}}},
      {"two blocks keep the second", TextPrf("MOD", "CZ M 3 MM 0.000001 L\r\n", "SPACING CX 0.001\r\n", "9\r\n9\r\n9\r\n1\r\n2\r\n4\r\n"),
       false, 3, 1.0, {{1, 1}, {2, 3}}},
      {"Z map of two coefficients", TextPrf("PRF", "CZ M 3 MM 0.000001 L\r\n", "SPACING CX 0.001\r\nMAP 1 CZ CZ 2 2 0\r\n", "1\r\n2\r\n3\r\n"),
       true, 3, 1.0, {{1, 2}, {2, 4}}},
  };
  for (const auto& c : cases) {
    const CString path = WriteText("c.tmp", c.text);
    auto m = Own(c.bAsciiLoader ? LoadAsciiPrfProfile(path) : LoadPrfV2File(path));
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->GetNx(), c.nx) << c.name;
    EXPECT_NEAR(m->GetStep(1), c.xStepUm, 1e-9) << c.name;
    for (const auto& [i, nm] : c.heightsNm)
      EXPECT_NEAR((HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0)) * 1e6, nm, 1e-6) << c.name << " at " << i;
  }
}

TEST_F(PrfTest, ZToXMapSpreadsThePointsOverTheSameLength) {
  // As the text writer exports: one coefficient 0 from Z to X, so only the resampling acts.
  const std::string text = TextPrf("PRF", "CX M 5 MM 0.001 D\r\nCZ M 5 MM 0.000001 L\r\n",
                                   "SPACING CX 0.001\r\nMAP 1 CZ CZ 1 1\r\nMAP 2 CZ CX 1 0\r\n", "0\r\n10\r\n20\r\n30\r\n30\r\n");
  auto m = Own(LoadAsciiPrfProfile(WriteText("z.tmp", text)));
  ASSERT_TRUE(m);
  // The map is the identity: the five points come back as they were, no sixth one interpolated.
  EXPECT_NEAR(m->GetStep(1), 1.0, 1e-9);
  EXPECT_EQ(m->GetNx(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR((HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0)) * 1e6, std::min(i, 3) * 10, 1e-6) << i;
}

TEST_F(PrfTest, HostileFilesFail) {
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(AnswerPrfBox);
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"one modelled point divides by zero", TextPrf("PRF", "CZ M 3 MM 0.001 L\r\n", "NUMBER_MOD_POINTS 1\r\n", "1\r\n2\r\n3\r\n")},
      {"a count beyond the file", TextPrf("PRF", "CZ M 1e12 MM 0.001 L\r\n", "", "1\r\n")},
      {"a count of zero", TextPrf("PRF", "CX M 0 MM 0.001 D\r\n", "", "1\r\n")},
      {"a count of 2^63", TextPrf("PRF", "CX M 9223372036854775808 MM 0.001 D\r\n", "", "1\r\n")},
      {"a count of -1e308", TextPrf("PRF", "CX M -1e308 MM 0.001 D\r\n", "", "1\r\n")},
      {"a height count of 1e308", TextPrf("PRF", "CZ M 1e308 MM 0.001 L\r\n", "", "1\r\n")},
      {"fewer heights than announced", TextPrf("PRF", "CZ M 5 MM 0.001 L\r\n", "", "1\r\n2\r\n")},
      {"a unit other than mm", TextPrf("PRF", "CZ M 2 IN 0.001 L\r\n", "", "1\r\n2\r\n")},
      {"no second section", "1 2\r\nOTK_   0.0 PRF\r\nCZ M 2 MM 0.001 L\r\nEOR\r\n"},
      {"a height beyond 32 bits", TextPrf("PRF", "CZ M 2 MM 0.001 L\r\n", "", "1\r\n1e12\r\n")},
      {"a single point mapped to X has no step", TextPrf("PRF", "CZ M 1 MM 0.001 L\r\n", "MAP 2 CZ CX 1 0\r\n", "4\r\n")},
  };
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadPrfV2File(WriteText("bad.tmp", r.text)))) << r.name;
  // Cut short of its last records, a file's next-to-last "EOR" is the header's first: the text reader
  // never takes the second section's records for heights (it once read them as zeros ahead of the
  // data, the points shifted).
  const std::string whole = TextPrf("PRF", "CZ M 4 MM 0.001 L\r\n", "STYLUS_RADIUS 0.002 MM\r\nSPACING CX 0.001\r\n",
                                    "11\r\n12\r\n13\r\n14\r\n");
  const auto read = Own(LoadAsciiPrfProfile(WriteText("whole.tmp", whole)));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->GetNx(), 4);
  // Without "EOR" and "EOF", then without the last height too.
  for (int cut : {10, 14}) {
    SCOPED_TRACE(cut);
    const auto shortened = Own(LoadAsciiPrfProfile(WriteText("cut.tmp", whole.substr(0, whole.size() - cut))));
    if (cut == 10) {
      ASSERT_TRUE(shortened);
      EXPECT_EQ(std::vector<LONG>(shortened->GetSamples(), shortened->GetSamples() + 4),
                std::vector<LONG>(read->GetSamples(), read->GetSamples() + 4));
    } else {
      EXPECT_FALSE(shortened);
    }
  }
  EXPECT_FALSE(Own(LoadPrfV2File(Write("b.tmp", BinaryPrf({1, 2, 3}, 0, 0.001))))) << "a zero X step";

  const Bytes binary = BinaryPrf({1, 2, 3, 4, 5, 6}, 0.001, 0.000001);
  const std::string text = TextPrf("MOD", "CZ A 3 MM 0.001 L\r\n", "ASSESSMENT_LENGTH 4.0 MM\r\nNUMBER_MOD_POINTS 3\r\nMAP 2 CZ CX 2 0 1\r\n",
                                   "1\r\n2\r\n3\r\n0.001\r\n0.002\r\n0.003\r\n");
  ASSERT_TRUE(Own(LoadPrfV2File(WriteText("ok.tmp", text))));
  for (const Bytes& good : {binary, Bytes(text.begin(), text.end())})
    SweepHostile(*this, good, "sweep.tmp", [](const CString& p) {
      IsPrfV2File(p);
      IsAsciiPrfFile(p);
      delete LoadPrfV2File(p);
      delete LoadAsciiPrfProfile(p);
    });
  SetMessageBoxHook(previous);
}

TEST_F(PrfTest, DispatcherRowsTryTheBinaryThenTheTextReader) {
  const CString binary = Write("b.prf", BinaryPrf({1, 2, 3}, 0.001, 0.000001));
  const CString text = WriteText("t.prf", TextPrf("PRF", "CZ M 2 MM 0.000001 L\r\n", "SPACING CX 0.001\r\n", "1\r\n2\r\n"));
  const struct {
    const CString& path;
    int id;
    int nDelivered;
  } cases[] = {{binary, 12, 3}, {text, 12, 2}, {binary, 15, 3}, {text, 15, 0},
               {text, 14, 2}, {binary, 14, 0}, {binary, 0, 3}, {text, 0, 2}};
  for (const auto& c : cases) {
    CObArray results;
    CLoadingStudiableParams params;
    const int r = LoadStudiablesFromFile(c.path, results, 1, 0, c.id, params);
    EXPECT_EQ(r, c.nDelivered ? 1 : 0) << c.id;
    if (c.nDelivered) {
      ASSERT_EQ(results.GetSize(), 1);
      EXPECT_EQ(static_cast<CKXMatrix16*>(results[0])->GetNx(), c.nDelivered) << c.id;
    }
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  }
}

namespace {

// A profile of n points at the X step (µm), heights i * 7 % 50 - 20 counts of 2 nm.
std::unique_ptr<CKXMatrix16> WrittenProfile(int n, double xStepUm, const char16_t* xUnit = u"µm") {
  auto m = std::make_unique<CKXMatrix16>(n, 1);
  m->SetStepUnit(1, xUnit);
  m->SetLengthUnit(1, u"mm");
  m->SetUnitRatio(1, 1000);
  m->SetStep(1, xStepUm);
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"µm");
  m->SetUnitRatio(3, 1000);
  m->SetStep(3, 2.0);
  for (int i = 0; i < n; ++i) m->At(i, 0) = (i * 7) % 50 - 20;
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST_F(PrfTest, WrittenFilesReadBackThroughTheReaders) {
  // The classic binary variant resamples to 1 or 0.25 µm; the last value repeats the one before it.
  struct Case {
    const char* name;
    double xStepUm;
    int readCount;
    double readStepUm;
  } cases[] = {
      {"fine steps", 0.5, 2000, 0.25},
      {"coarse steps", 2.0, 2000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = WrittenProfile(1000, c.xStepUm);
    const CString path = PathOf(std::string(c.name) + ".prf");
    ASSERT_TRUE(SavePrfFileWithUnits(m.get(), path, 0));
    EXPECT_TRUE(IsPrfV2File(path));
    auto back = Own(LoadPrfV2File(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetNx(), c.readCount);
    EXPECT_NEAR(back->GetStep(1), c.readStepUm, 1e-9);
    EXPECT_NEAR(back->GetStepMm(3), m->GetStepMm(3), 1e-15);
    EXPECT_EQ(back->At(c.readCount - 1, 0), back->At(c.readCount - 2, 0));
    // Resampled heights follow the profile: the point at 10 µm.
    const int k = static_cast<int>(10 / c.readStepUm), i = static_cast<int>(10 / c.xStepUm);
    EXPECT_NEAR(HeightMmAt(*back, k, 0) - HeightMmAt(*back, 0, 0), HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0), 1e-9);
  }

  // The Oxtel binary and the text encodings carry the samples as they are, with an identity map of Z
  // to X; the Z step is kept.
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    auto m = WrittenProfile(400, 0.5);
    const CString path = PathOf("v" + std::to_string(variant) + ".prf");
    ASSERT_TRUE(variant == 1 ? SavePrfFileWithUnits(m.get(), path, 1) : SavePrfFile(path, m.get()));
    EXPECT_EQ(IsPrfV2File(path), variant == 1 ? TRUE : FALSE);
    EXPECT_EQ(IsAsciiPrfFile(path), variant == 2 ? TRUE : FALSE);
    auto back = Own(variant == 1 ? LoadPrfV2File(path) : LoadAsciiPrfProfile(path));
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->GetStepMm(3), m->GetStepMm(3), 1e-15);
    // The same points at the same step: a profile saved and read back keeps its count.
    EXPECT_EQ(back->GetNx(), m->GetNx());
    EXPECT_NEAR(back->GetStepMm(1), m->GetStepMm(1), 1e-12);
    EXPECT_NEAR(HeightMmAt(*back, 3, 0) - HeightMmAt(*back, 0, 0), HeightMmAt(*m, 3, 0) - HeightMmAt(*m, 0, 0), 1e-5);
  }
}

TEST_F(PrfTest, RefusedExportsWriteNothingAndKeepThePreviousFile) {
  const CString path = WriteText("old.prf", "previous content");
  // The classic variant takes micrometre steps only.
  auto mm = WrittenProfile(100, 0.001, u"mm");
  EXPECT_FALSE(SavePrfFileWithUnits(mm.get(), path, 0));
  // A folder that does not exist fails without an exception leaving the writer.
  auto ok = WrittenProfile(100, 0.5);
  EXPECT_FALSE(SavePrfFile(PathOf("missing/x.prf"), ok.get()));
  EXPECT_FALSE(SavePrfFileWithUnits(ok.get(), PathOf("missing/x.prf"), 1));
  std::ifstream in(path.ToUtf8());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "previous content");
}
