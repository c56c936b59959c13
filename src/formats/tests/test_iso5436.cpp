/*
 * Builds ISO 5436 text profiles in a temporary folder, either through the exporter or by hand, and
 * checks what the detector and loader make of them. The hand-built files come from a helper that
 * appends a matching checksum, so a row meant to break one record is not also wrong in its
 * checksum. Round trips compare height differences to point 0, which leaves a constant offset out
 * of the comparison. Other tests cover the checksum arithmetic, year handling, the order of the
 * optional header lines and damaged copies of a good file.
 */
#include <gtest/gtest.h>

#include "FormatsTestHelpers.h"
#include "Iso5436File.h"

using namespace ftest;

namespace {

class IsoTest : public TempFolderTest {
 protected:
  // The loader returns a raw pointer that the caller must delete; wrapping it here lets a test
  // drop the result or compare it with null.
  std::unique_ptr<CKXMatrix16> Load(const CString& p) { return std::unique_ptr<CKXMatrix16>(LoadIso5436File(p, nullptr)); }
  // Keeps the file as raw bytes in a string, so searches can include the CR LF that ends a record
  // line.
  std::string Text(const CString& p) {
    const Bytes b = Read(p);
    return std::string(b.begin(), b.end());
  }
};

// A file of the given records; the checksum computed unless given.
std::string IsoFile(const std::string& axes, const std::string& header, const std::string& data, int checksum = -1) {
  // The sum covers everything up to and including the 0x03 line that closes the data record, so it
  // must be taken before the checksum text is appended. Any negative argument means "compute it";
  // 0 is a usable override.
  std::string s = "ISO 5436 - 2000 x\r\nPRF 0 T\r\n" + axes + "\x03\r\n" + header + "\x03\r\n" + data + "\x03\r\n";
  const unsigned sum = AddIso5436Checksum(0, reinterpret_cast<const BYTE*>(s.data()), s.size());
  s += std::to_string(checksum < 0 ? static_cast<int>(sum) : checksum) + "\r\n\x03\r\n\x1a";
  return s;
}

}  // namespace

// Runs the four data types with and without incremental coding, eight files in all. Types 0 and 1
// must write " L" on an axis line, types 2 and 3 " D".
TEST_F(IsoTest, EveryEncodingRoundTrips) {
  auto p = MakeSurface(40, 1, 2000);
  for (int type = 0; type < 4; ++type)
    for (BOOL inc : {TRUE, FALSE}) {
      SCOPED_TRACE(testing::Message() << type << " " << inc);
      TIsoExportOptions o;
      o.nAxisDataType = type;
      o.bIncremental = inc;
      o.bComment = TRUE;
      // The accented letter and the line break cannot stand as they are in the comment record: é
      // comes out as e and the break as a blank.
      o.strComment = u"line one é\nline two";
      const CString path = PathOf("p.smd");
      ASSERT_EQ(SaveIso5436FileWithOptions(o, path, p.get()), 1);
      const std::string text = Text(path);
      EXPECT_NE(text.find(type < 2 ? " L" : " D"), std::string::npos);
      EXPECT_NE(text.find("COMMENT /* line one e line two */"), std::string::npos);
      ASSERT_EQ(IsIso5436File(path), 1);
      auto back = Load(path);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetNx(), 40);
      EXPECT_NEAR(back->GetStepMm(1), p->GetStepMm(1), 1e-12);
      // Z within one quantisation step of the 8388607 levels.
      const double q = 4000e-6 / 8388607 * 2;
      // The tolerance is 0.004 mm / 8388607 x 2, about 9.5e-10 mm.
      for (int i = 0; i < 40; ++i)
        EXPECT_NEAR(HeightMmAt(*back, i, 0) - HeightMmAt(*back, 0, 0), HeightMmAt(*p, i, 0) - HeightMmAt(*p, 0, 0), q);
      // Only the first 19 characters, the length of the expected text, are compared, so the loader
      // may append other header text after the comment.
      EXPECT_EQ(back->GetComment().Left(19), CString(u"line one e line two"));
    }
  // Surfaces and profiles with non-measured points are refused.
  auto s = MakeSurface(4, 4);
  EXPECT_EQ(SaveIso5436FileWithOptions(TIsoExportOptions(), PathOf("s.smd"), s.get()), 0);
  // One masked point, at index 2, is enough for the export to return 0.
  auto masked = MakeSurface(5, 1, 10, [](int i, int) { return i == 2; });
  EXPECT_EQ(SaveIso5436FileWithOptions(TIsoExportOptions(), PathOf("m.smd"), masked.get()), 0);
  EXPECT_EQ(SaveIso5436File(PathOf("q.smd"), p.get()), 0);  // no sheet without the window layer
}

TEST_F(IsoTest, ChecksumIsUnsignedModulo65535) {
  // As unsigned bytes these add up to 255 + 128 + 1 = 384; read as signed ones they would give
  // -128.
  const BYTE hi[3] = {0xFF, 0x80, 0x01};
  EXPECT_EQ(AddIso5436Checksum(0, hi, 3), 0xFFu + 0x80u + 1u);
  // 65534 + 1 = 65535, which wraps to 0 because the modulus is 65535 and not 65536.
  EXPECT_EQ(AddIso5436Checksum(65534, hi + 2, 1), 0u);
  // A wrong stored checksum keeps the profile (a warning only); a stored 65535 is read as 0.
  const std::string axes = "CX I 4 mm 1.0e0 L 1e-3\r\nCZ A 4 mm 1e-6 L\r\n";
  EXPECT_TRUE(Load(WriteText("w.smd", IsoFile(axes, "", "1\r\n2\r\n3\r\n4\r\n", 7))));
}

TEST_F(IsoTest, ReaderRefusesMalformedFiles) {
  const std::string axes = "CX I 4 mm 1.0e0 L 1e-3\r\nCZ A 4 mm 1e-6 L\r\n";
  const std::string four = "1\r\n2\r\n3\r\n4\r\n";
  // The control case: the same axes and four values load, so a refusal below comes from the change
  // made in that row.
  EXPECT_TRUE(Load(WriteText("ok.smd", IsoFile(axes, "", four))));
  struct {
    const char* name;
    std::string text;
  } bad[] = {
      {"one value too many", IsoFile(axes, "", four + "5\r\n")},
      {"one value short", IsoFile(axes, "", "1\r\n2\r\n3\r\n")},
      {"counts disagree", IsoFile("CX I 4 mm 1.0e0 L 1e-3\r\nCZ A 5 mm 1e-6 L\r\n", "", four)},
      {"huge count", IsoFile("CX I 2000000000 mm 1.0e0 L 1e-3\r\nCZ A 2000000000 mm 1e-6 L\r\n", "", four)},
      {"not a length unit", IsoFile("CX I 4 V 1.0e0 L 1e-3\r\nCZ A 4 mm 1e-6 L\r\n", "", four)},
      {"ARL", "ISO 5436 - 2000 x\r\nARL 0\r\n" + axes + "\x03\r\n"},
      {"CR only", "ISO 5436 - 2000 x\rPRF 0\r" + axes},
  };
  for (const auto& c : bad) EXPECT_FALSE(Load(WriteText("bad.smd", c.text))) << c.name;
  // Detection is looser than loading: an ARL second line is recognised as this format, although
  // the loader refuses such a file in the table above.
  EXPECT_EQ(IsIso5436File(WriteText("arl.smd", "ISO x\r\nARL 0\r\n")), 1);
  EXPECT_EQ(IsIso5436File(WriteText("no.smd", "ISO x\r\nXYZ 0\r\n")), 0);
}

TEST_F(IsoTest, DatesPivotOnlyTwoDigitYears) {
  const std::string axes = "CX I 4 mm 1.0e0 L 1e-3\r\nCZ A 4 mm 1e-6 L\r\n";
  const std::string four = "1\r\n2\r\n3\r\n4\r\n";
  // The two-digit 08 becomes 2008, and the record with the unknown key FOO is kept in the comment
  // instead of failing the load.
  auto a = Load(WriteText("a.smd", IsoFile(axes, "DATE 12/31/08\r\nTIME 13:05:00\r\nFOO bar\r\n", four)));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_nYear, 2008);
  EXPECT_EQ(a->m_nHour, 13);
  EXPECT_NE(a->GetComment().Find(u"FOO bar"), -1);
  // With four digits the year is taken as written, so 1965 must not be moved into another century.
  auto b = Load(WriteText("b.smd", IsoFile(axes, "DATE 12/31/1965\r\nTIME 01:00:00\r\n", four)));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->m_nYear, 1965);
}

TEST_F(IsoTest, HostileFilesFailCleanly) {
  auto p = MakeSurface(30, 1, 100);
  TIsoExportOptions o;
  o.bIncremental = FALSE;
  ASSERT_EQ(SaveIso5436FileWithOptions(o, PathOf("g.smd"), p.get()), 1);
  // Loaded and refused copies are handled alike, since deleting a null pointer does nothing. The
  // detector runs on each path as well.
  SweepHostile(*this, Read(PathOf("g.smd")), "h.smd", [](const CString& path) {
    IsIso5436File(path);
    delete LoadIso5436File(path, nullptr);
  });
}

// The options not set here keep their defaults, which is where the probe's "2 um 90" and the
// filter's Ls, Lc and MB values come from. The PTB switch changes the probe keyword and nothing
// else that is compared.
TEST_F(IsoTest, HeaderRecordLinesInTheirOrderAndConditions) {
  auto p = MakeSurface(10, 1, 100);
  p->SetOperatorName(u"Lab 3");
  TIsoExportOptions o;
  o.bLastCalibration = TRUE;
  o.nCalibrationDateTime = 1700000000;
  o.bProbe = TRUE;
  o.strProbeId = u"T1";
  o.bFilter = TRUE;
  o.dLf = 0;     // a zero value leaves its pair out
  o.dMotifA = 0;
  o.bSpeed = TRUE;
  o.dSpeed = 0.5;
  const struct {
    BOOL bPtb;
    const char* probe;
  } modes[] = {{FALSE, "PROBE T1 2 um 90"}, {TRUE, "PROBING_SYSTEM T1 2 um 90"}};
  for (const auto& mode : modes) {
    o.bPtbExtensions = mode.bPtb;
    ASSERT_EQ(SaveIso5436FileWithOptions(o, PathOf("h.smd"), p.get()), 1);
    const std::string text = Text(PathOf("h.smd"));
    const size_t created = text.find("CREATED_BY Lab 3\r\n");
    const size_t calibration = text.find("LAST_CALIBRATION ");
    const size_t probe = text.find(std::string(mode.probe) + "\r\n");
    // Needs no npos check of its own: npos is the largest size_t, so a missing SPEED line fails
    // the later test that it comes before the filter.
    const size_t speed = text.find("SPEED ");
    const size_t filter = text.find("PROFILE_FILTER Gaussian Ls 2.5 Lc 0.8 MB 2.5\r\n");
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(calibration, std::string::npos);
    ASSERT_NE(probe, std::string::npos) << text;
    ASSERT_NE(filter, std::string::npos) << text;
    EXPECT_LT(created, calibration);
    EXPECT_LT(calibration, probe);
    EXPECT_LT(probe, speed);
    EXPECT_LT(speed, filter);
    // "MM/DD/YY HH:MM:SS", then the file still reads (the lines go to the additional text).
    EXPECT_EQ(text.substr(calibration + 17, 18).size(), 18u);
    // "LAST_CALIBRATION " is 17 characters long, so two further on lies the slash after the month.
    // The date itself is not compared.
    EXPECT_EQ(text[calibration + 17 + 2], '/');
    EXPECT_TRUE(Load(PathOf("h.smd")));
  }
  // Nothing of these without their checks or a creator text.
  p->SetOperatorName(u"");
  // CREATED_BY depends on the operator name and not on an option, so the name has to be emptied as
  // well as the options reset.
  ASSERT_EQ(SaveIso5436FileWithOptions(TIsoExportOptions(), PathOf("n.smd"), p.get()), 1);
  const std::string plain = Text(PathOf("n.smd"));
  for (const char* key : {"CREATED_BY", "LAST_CALIBRATION", "PROBE", "PROFILE_FILTER"})
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
}
