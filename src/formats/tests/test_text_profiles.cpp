// Text profiles (Sigma data, Waterman TXT) and ScanTron point files on fixtures written by the tests.
#include <gtest/gtest.h>

#include "FormatsTestHelpers.h"
#include "LoadQuestions.h"
#include "ProxyBarGraph.h"
#include "ScanTronPrnFile.h"
#include "TextProfileFiles.h"

using namespace ftest;

namespace {

class TextProfileTest : public TempFolderTest {};

std::string Sigma(const std::string& first, const std::string& step, const std::string& points,
                  const std::vector<std::string>& heights) {
  std::string s = first + "\r\nComment a measured part\r\nwhatever\r\nStep " + step + "\r\nPoints " + points + "\r\n--\r\n";
  for (const std::string& h : heights) s += h + "\r\n";
  return s;
}

// Answers the X size question with a fixed length, or cancels.
class CSizeAnswer : public CRefusingQuestions {
 public:
  bool bAnswer = true;
  BOOL AskProfileXSize(double& dLength, CString& strUnit) override {
    dLength = 6;
    strUnit = u"mm";
    return bAnswer ? TRUE : FALSE;
  }
};

// A serpentine raster: lines of x = 1 .. 10, then 9.5 .. 0.5, ... ; z a plane in y.
std::string Raster(int nLines, double z0 = 0) {
  std::string s;
  for (int j = 0; j < nLines; ++j)
    for (int k = 0; k < 10; ++k) {
      const double x = j % 2 == 0 ? 1 + k : 9.5 - k;
      s += std::to_string(x) + " " + std::to_string(j) + " " + std::to_string(z0 + 0.01 * j + 0.001 * x) + "\r\n";
    }
  return s;
}

}  // namespace

TEST_F(TextProfileTest, SigmaDataProfiles) {
  const CString path = WriteText("s.tmp", Sigma("sigmavelk_data 11.05", "0.5", "3", {"0.0000015", "x", "-2"}));
  ASSERT_TRUE(IsSigmaDataFile(path));
  auto m = Own(LoadSigmaDataFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_NEAR(m->GetStepMm(1), 0.5e-3, 1e-15);
  EXPECT_EQ(m->GetComment(), CString(u"a measured part"));
  EXPECT_EQ(m->GetName(), CString(u"s"));
  // 0.0000015 µm is the sample 2 (1.5 rounded away from zero); a line that is no number is 0.
  EXPECT_NEAR((HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 1, 0)) * 1e9, 2.0, 1e-6);
  EXPECT_NEAR((HeightMmAt(*m, 2, 0) - HeightMmAt(*m, 1, 0)) * 1e3, -2.0, 1e-9);

  EXPECT_FALSE(IsSigmaDataFile(WriteText("o.tmp", "SIGMA DATA 1.0\r\n")));
  const struct {
    const char* name;
    std::string text;
  } refused[] = {{"version 2.0", Sigma("SIGMAVELK_DATA 2.0", "0.5", "2", {"1", "2"})},
                 {"one point", Sigma("SIGMAVELK_DATA 1.0", "0.5", "1", {"1"})},
                 {"more points than lines", Sigma("SIGMAVELK_DATA 1.0", "0.5", "1000000", {"1", "2"})},
                 {"short data", Sigma("SIGMAVELK_DATA 1.0", "0.5", "3", {"1", "2"})},
                 {"no step", Sigma("SIGMAVELK_DATA 1.0", "", "2", {"1", "2"})},
                 {"height beyond 32 bits", Sigma("SIGMAVELK_DATA 1.0", "0.5", "2", {"1", "1e9"})},
                 {"header cut", "SIGMAVELK_DATA 1.0\r\nComment x\r\n"}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadSigmaDataFile(WriteText("bad.tmp", r.text)))) << r.name;
  const std::string good = Sigma("SIGMAVELK_DATA 1.0", "0.5", "3", {"1", "2", "3"});
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.tmp", [](const CString& p) {
    IsSigmaDataFile(p);
    delete LoadSigmaDataFile(p);
  }, 100, 100);
}

TEST_F(TextProfileTest, WatermanHeightsLengthAndScale) {
  // 1 2 3 on a line and 4 on the next; "LT 2.5 MM" after a parameter that is ignored.
  const CString path = WriteText("w.tmp", "1 2\t3\r\n\r\n4,\r\nRa 0.3 um\r\nLT 2.5 MM\r\nlt 9 mm\r\n");
  ASSERT_TRUE(IsWatermanTxtFile(path));
  auto m = Own(LoadWatermanTxtFile(path, TRUE));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 4);
  EXPECT_NEAR(m->GetStepMm(1), 2.5 / 3, 1e-12);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0)) * 1e3, i, 1e-4) << i;

  // Heights -1 and 1: 65536 levels over 2 µm, samples 0 and 65536.
  auto two = Own(LoadWatermanTxtFile(WriteText("t.tmp", "-1 1\r\n"), TRUE));
  ASSERT_TRUE(two);
  EXPECT_NEAR((HeightMmAt(*two, 1, 0) - HeightMmAt(*two, 0, 0)) * 1e3, 2.0, 1e-9);
  // An unknown unit is ignored: non-interactive, X step 1 without a unit.
  auto furlong = Own(LoadWatermanTxtFile(WriteText("f.tmp", "5 abc\r\n6\r\nlt 2.5 furlong\r\n"), TRUE));
  ASSERT_FALSE(furlong);  // "5 abc" ends the heights after one
  auto plain = Own(LoadWatermanTxtFile(WriteText("p.tmp", "5 6 7\r\nlt 2.5 furlong\r\n"), TRUE));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetStep(1), 1.0);
  EXPECT_EQ(plain->GetStepUnit(1), CString());
  // Flat heights load flat.
  auto flat = Own(LoadWatermanTxtFile(WriteText("e.tmp", "3 3 3\r\n"), TRUE));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetZMin(), flat->GetZMax());

  // Without a length an interactive load asks; a cancel fails it.
  CSizeAnswer answer;
  ILoadQuestions* previous = SetLoadQuestions(&answer);
  auto asked = Own(LoadWatermanTxtFile(WriteText("a.tmp", "1 2 3 4\r\n"), FALSE));
  answer.bAnswer = false;
  auto cancelled = Own(LoadWatermanTxtFile(PathOf("a.tmp"), FALSE));
  SetLoadQuestions(previous);
  ASSERT_TRUE(asked);
  EXPECT_NEAR(asked->GetStepMm(1), 2.0, 1e-12);
  EXPECT_FALSE(cancelled);

  const struct {
    const char* text;
    bool bDetected;
  } firsts[] = {{"1.5 2\r\n", true}, {"\r\n3\r\n", true}, {"12abc\r\n", false}, {"height\r\n", false}};
  for (const auto& f : firsts) EXPECT_EQ(IsWatermanTxtFile(WriteText("d.tmp", f.text)) == TRUE, f.bDetected) << f.text;
  EXPECT_FALSE(IsWatermanTxtFile(WriteText("z.tmp", "")));
  EXPECT_FALSE(Own(LoadWatermanTxtFile(WriteText("n.tmp", "1 nan 2\r\n"), TRUE)));
  EXPECT_FALSE(Own(LoadWatermanTxtFile(WriteText("o.tmp", "7\r\n"), TRUE)));
  const std::string good = "1 2 3\r\n4 5\r\nlt 3 mm\r\n";
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.tmp", [](const CString& p) {
    IsWatermanTxtFile(p);
    delete LoadWatermanTxtFile(p, TRUE);
  }, 100, 100);
}

TEST_F(TextProfileTest, ScanTronGridFromTheTurnsOfX) {
  const CProxyBarGraph none(nullptr);
  EXPECT_TRUE(IsScanTronPrnFile(WriteText("r.prn", Raster(3))));
  EXPECT_FALSE(IsScanTronPrnFile(WriteText("r.tmp", Raster(3))));
  EXPECT_FALSE(IsScanTronPrnFile(WriteText("t.prn", "Scan of part 7\r\n" + Raster(3))));
  EXPECT_FALSE(IsScanTronPrnFile(WriteText("b.prn", "1 2 1000001\r\n" + Raster(3))));
  // Three serpentine lines of ten points: m = 11 and t = 2.
  auto m = Own(LoadScanTronPrnFile(WriteText("s.tmp", Raster(3)), none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 11);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_EQ(m->GetName(), CString(u"s"));
  // Lines all rising with a jump back: one turn per jump back.
  std::string jumps;
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 9; ++x) jumps += std::to_string(x) + " " + std::to_string(j) + " 0." + std::to_string(x) + "\n";
  auto r = Own(LoadScanTronPrnFile(WriteText("j.tmp", jumps), none));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetNy(), 3);
  // A single line leaves the size to the gridding; a point beyond 10^6 mm fails.
  EXPECT_TRUE(Own(LoadScanTronPrnFile(WriteText("o.tmp", "1 0 1\n2 0.5 2\n3 1 1\n4 1.5 3\n5 2 2\n"), none)));
  EXPECT_FALSE(Own(LoadScanTronPrnFile(WriteText("f.tmp", Raster(3) + "1 1 1000001\n"), none)));
  const std::string good = Raster(3);
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.tmp",
               [&](const CString& p) { delete LoadScanTronPrnFile(p, none); }, 100, 100);
}
