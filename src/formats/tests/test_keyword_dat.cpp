// Keyword text DAT files on fixtures written by the tests.
#include <gtest/gtest.h>

#include <string>

#include "FormatsTestHelpers.h"
#include "KeywordDatFile.h"

using namespace ftest;

namespace {

class KeywordDatTest : public TempFolderTest {};

// The defaults describe a valid surface of 3 x 2 points, with nx * ny samples and the third one
// marked invalid. A test changes just the fields it is about.
struct TDat {
  std::string head = "FILETYPE=ASCIIFILE\nDATATYPE = INTEGERDATA\n";
  int nx = 3, ny = 2;
  std::string separator = ";";
  std::string extra = "SCANXSTEP=0.001\nSCANYSTEP=0.002\nFULLRANGE=32767\nINVALIDDATA=-9999\n";
  std::vector<std::string> samples = {"1;a", "2;b", "-9999;c", "4;d", "5;e", "6;f"};
};

// A count of lines of 0 or less and an empty separator leave their keyword out altogether. The
// "**" line closes the header; header lines end in LF and sample lines in CR LF, and keywords
// appear in mixed case, with and without blanks around "=".
std::string Dat(const TDat& f) {
  std::string s = f.head;
  s += "NumberDataInLine = " + std::to_string(f.nx) + "\n";
  if (f.ny > 0) s += "NUMBERDATALINES=" + std::to_string(f.ny) + "\n";
  if (!f.separator.empty()) s += "SEPERATIONCHAR=" + f.separator + "\n";
  s += f.extra + "SAVEDDATA=whatever\n**\n";
  for (const std::string& v : f.samples) s += v + "\r\n";
  return s;
}

}  // namespace

TEST_F(KeywordDatTest, SurfaceStepsMarkersAndSeparators) {
  const CString path = WriteText("k.tmp", Dat({}));
  ASSERT_TRUE(IsKeywordDatFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadKeywordDatFile(path); }, "keyword DAT");
  auto m = Own(LoadKeywordDatFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  // X step from SCANYSTEP: 3 x 0.002 / 2 mm; Y step from SCANXSTEP: 2 x 0.001 / 1 mm; a full range of
  // 32767 µm makes a count 1 µm.
  EXPECT_NEAR(m->GetStep(1), 3.0, 1e-9);
  // The stored step times the count is taken as the full length and spread over one interval fewer
  // than there are points, hence the n / (n - 1) factor. Here 0.002 mm is 2 µm.
  EXPECT_NEAR(m->GetStep(2), 2.0, 1e-9);
  // The third sample, -9999, equals INVALIDDATA and so becomes a non-measured point.
  EXPECT_FALSE(IsMeasured(*m, 2, 0));
  EXPECT_TRUE(IsMeasured(*m, 0, 1));
  // Point (2, 1) is sample 2 + 1 x 3 = 5, value 6; less the first value 1 that is 5 counts of 1
  // µm.
  EXPECT_NEAR(HeightAt(*m, 2, 1) - HeightAt(*m, 0, 0), 5.0, 1e-9);
  EXPECT_TRUE(m->m_bZAbsolute);

  // The separator is the whole text after "=", blanks included; lines without it are the field
  // itself, not the previous line's value.
  const struct {
    const char* name;
    std::string separator;
    std::vector<std::string> samples;
    LONG expected[3];
  } cases[] = {{"blank and semicolon", " ;", {"7 ;1", "8;9 ;2", "9"}, {7, 8, 9}},
               {"no separator line", "", {"10", "11", "12"}, {10, 11, 12}},
               {"line without separator", ",", {"3,1", "4", "5,x,y"}, {3, 4, 5}}};
  // Three samples on one line make each case a profile. In "8;9 ;2" the separator " ;" ends the
  // field after "8;9", from which 8 is read.
  for (const auto& c : cases) {
    TDat f;
    f.ny = 1;
    f.separator = c.separator;
    f.samples = c.samples;
    auto p = Own(LoadKeywordDatFile(WriteText("c.tmp", Dat(f))));
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->GetNy(), 1) << c.name;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(HeightAt(*p, i, 0) - HeightAt(*p, 0, 0), c.expected[i] - c.expected[0], 1e-9)
          << c.name << " " << i;
  }

  // Without NUMBERDATALINES the file is a profile; keywords in any case, anywhere in the line.
  TDat profile;
  profile.ny = 0;
  // Replacing the whole head also drops DATATYPE, so this file shows that the keyword may be
  // absent.
  profile.head = "   filetype = asciifile\n";
  profile.samples = {"1;", "2;", "3;"};
  auto q = Own(LoadKeywordDatFile(WriteText("p.tmp", Dat(profile))));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetNy(), 1);
}

TEST_F(KeywordDatTest, DetectorNeedsTheKeywords) {
  EXPECT_FALSE(IsKeywordDatFile(WriteText("a.tmp", "1\n2\n3\n")));
  EXPECT_FALSE(IsKeywordDatFile(WriteText("b.tmp", "FILETYPE=BINARYFILE\nNUMBERDATAINLINE=3\n**\n")));
  // The count stands after the "**" line here, where it no longer belongs to the header.
  EXPECT_FALSE(IsKeywordDatFile(WriteText("c.tmp", "FILETYPE=ASCIIFILE\n**\nNUMBERDATAINLINE=3\n")));
  EXPECT_FALSE(IsKeywordDatFile(PathOf("missing.tmp")));
  EXPECT_FALSE(IsKeywordDatFile(WriteText("e.tmp", "")));
  TDat binary;
  binary.head = "FILETYPE=BINARYFILE\n";
  // The loader refuses a binary file type by itself; it does not depend on the detector having
  // been called first.
  EXPECT_FALSE(Own(LoadKeywordDatFile(WriteText("bin.tmp", Dat(binary)))));
}

TEST_F(KeywordDatTest, RefusesWhatCannotBeRead) {
  // Takes its description by value, and f is reset to the valid defaults before each case, so one
  // fault never carries over into the next.
  auto refused = [&](TDat f, const char* name) {
    EXPECT_FALSE(Own(LoadKeywordDatFile(WriteText("bad.tmp", Dat(f))))) << name;
  };
  TDat f;
  f.head = "FILETYPE=ASCIIFILE\nDATATYPE=REALDATA\n";
  refused(f, "real data");
  f = {};
  f.samples.pop_back();
  refused(f, "short data");
  f = {};
  // 1 x 6 still matches the six samples, so it is the single point per line that is refused: its
  // step would need a division by n - 1 = 0.
  f.nx = 1;
  f.ny = 6;
  refused(f, "one point per line");
  f = {};
  // The product is 10^10, which in 32 bits would wrap to 1410065408.
  f.nx = 100000;
  f.ny = 100000;
  refused(f, "counts beyond the lines");
  f = {};
  f.nx = -3;
  refused(f, "negative count");
  f = {};
  // SCANYSTEP is the missing keyword, because the X step is read from it.
  f.extra = "SCANXSTEP=0.001\nFULLRANGE=100\n";
  refused(f, "no X step");
  f = {};
  f.extra = "SCANXSTEP=0.001\nSCANYSTEP=0.002\n";
  refused(f, "no full range");
  f = {};
  f.extra = "SCANXSTEP=nan\nSCANYSTEP=0.002\nFULLRANGE=100\n";
  refused(f, "NaN step");
  f = {};
  f.samples[1] = "x;1";
  refused(f, "not a number");
  f = {};
  // 4294967296 is 2^32; cut to 32 bits it would pass as a plausible 0.
  f.samples[1] = "4294967296;1";
  refused(f, "beyond 32 bits");
  const std::string good = Dat({});
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.tmp", [](const CString& p) {
    IsKeywordDatFile(p);
    delete LoadKeywordDatFile(p);
  });
}
