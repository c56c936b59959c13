// The wafer profiler's stress measurements: the calculation file, the command lists of the two
// imports (run by a recorder in place of the interpreter), the files they delete, and the radial
// lines of a disc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "SiteImport.h"
#include "StressImport.h"
#include "XmlScanFiles.h"

namespace wafer_stress_test {

namespace fs = std::filesystem;

// Checks the stress imports from the XML file down to the command lines, and the geometry of a
// disc's radial lines. The WaferStress tests write small XML and map files under a private folder
// and call the import functions. A recorder installed in SetUp receives the resulting commands,
// and its answer decides whether the import counts as successful. The tests then compare the
// recorded lines, the number of runs and the files left on disk; the lines pile up until a test
// clears them. The DiscRadialLines tests need no files: MakeDisc builds a matrix with a radius
// range of 1 mm, and CThousandths turns the computed fractions into integers that compare exactly.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
// Initialising this reference at program start makes the call to temp_directory_path happen before
// a test runs. A test in the same binary that changes TMPDIR later therefore does not move the
// folders used here.
const fs::path& g_tempBase = TempBase();

// Gives each test its own input folder and a recorder in place of the interpreter. The recorder
// lambda holds the fixture's this pointer, so it has to be taken out again before the fixture is
// destroyed.
class WaferStress : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and neighbouring tests apart. The folder
    // is still cleared first, since a crashed run with the same id may have left files that would
    // upset the checks for deletion.
    m_root = g_tempBase / ("stress-" + std::to_string(getpid()) + "-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "in" / "STRESSDATA");
    setenv("QUORLANDS_KESTL", (m_root / "kestl").c_str(), 1);
    // The recorder appends to m_lines and does not replace it. A test that makes several imports
    // must clear the vector between them, or the comparison sees the lines of both runs.
    SetStressCommandRunner([this](const CStringList& commands) {
      for (POSITION pos = commands.GetHeadPosition(); pos;) m_lines.push_back(commands.GetNext(pos).ToUtf8());
      ++m_runs;
      return m_bRunWorks;
    });
  }
  void TearDown() override {
    SetStressCommandRunner(nullptr);
    fs::remove_all(m_root);
    unsetenv("QUORLANDS_KESTL");
  }
  // Writes below "in", replacing a file of the same name. The folder must exist already: SetUp
  // makes just "in" and "in/STRESSDATA". The temporary stream closes at the end of its statement,
  // so the text is on disk before an import reads it.
  CString Write(const fs::path& relative, const std::string& text) {
    const fs::path path = m_root / "in" / relative;
    std::ofstream(path, std::ios::binary) << text;
    return CString::FromUtf8(path.string());
  }
  std::string In(const std::string& relative) const { return (m_root / "in" / relative).string(); }
  bool Exists(const std::string& relative) const { return fs::exists(m_root / "in" / relative); }
  std::string Template(int n) const { return GetZ42TemplatePath(n).ToUtf8(); }

  // A scan of the measurement: its XML with the given properties, and its map.
  void WriteScan(const std::string& name, const std::string& properties) {
    // The FilePath text names a place on a Windows drive where the file does not lie. The import
    // tests expect LOAD_STUDIABLE with the path from In(), so they fail if the import takes its
    // path from this text.
    Write("STRESSDATA/" + name + ".xml",
          "<QPProfilerFileHeader><Version>7.2</Version><FilePath>d:\\w\\" + name +
              ".xml</FilePath><LastModified>2024</LastModified><FileType>StressData3D</FileType>"
              "<StressProperties>" + properties + "</StressProperties></QPProfilerFileHeader>");
    Write("STRESSDATA/" + name + ".map", "heights");
  }
  // The pre-scan and post-scan are given by bare name: "pre" stands for STRESSDATA/pre.xml and
  // STRESSDATA/pre.map beside the calculation file. The file name is fixed, so a second call
  // overwrites the first calculation.
  CString WriteCalculation(const std::string& pre, const std::string& post, const std::string& film) {
    return Write("calc.xml", "<QPProfilerFileHeader><Version>7.2</Version><LastModified>2024</LastModified>"
                             "<FileType>StressCalculation3D</FileType><StressProperties><Prescan>" + pre +
                             "</Prescan><Postscan>" + post + "</Postscan><FilmThickness>" + film +
                             "</FilmThickness></StressProperties></QPProfilerFileHeader>");
  }

  fs::path m_root;
  std::vector<std::string> m_lines;
  // Counts calls of the recorder, not commands. Zero shows that an import was refused before it
  // reached the runner, which an empty m_lines alone would not tell from a run with an empty list.
  int m_runs = 0;
  // The recorder's answer to the import. FALSE plays an interpreter that failed after it was
  // handed the whole list, so the lines are recorded in that case too.
  BOOL m_bRunWorks = TRUE;
};

TEST_F(WaferStress, CalculationNeedsAllSixTexts) {
  const std::string parts[] = {"<Version>1</Version>", "<LastModified>2</LastModified>",
                               "<FileType>StressCalculation3D</FileType>", "<Prescan>pre</Prescan>",
                               "<Postscan>post</Postscan>", "<FilmThickness>1.5</FilmThickness>"};
  // Builds the file with the text at nLeftOut missing, or present but empty when bEmpty is set; -1
  // keeps all six. For example "<Prescan>pre</Prescan>" is cut after its first ">" and joined to
  // its last "<", giving "<Prescan></Prescan>". The first three parts go into the header, the rest
  // into StressProperties.
  auto text = [&](int nLeftOut, bool bEmpty) {
    std::string header, properties;
    for (int i = 0; i < 6; ++i) {
      std::string part = parts[i];
      if (i == nLeftOut) part = bEmpty ? part.substr(0, part.find('>') + 1) + part.substr(part.rfind('<')) : "";
      (i < 3 ? header : properties) += part;
    }
    return "<Calc>" + header + "<StressProperties>" + properties + "</StressProperties></Calc>";
  };
  TStressCalculation c;
  ASSERT_TRUE(LoadStressCalculationXml(c, Write("c.xml", text(-1, false))));
  EXPECT_EQ(c.Version, CString(u"1"));
  EXPECT_EQ(c.LastModified, CString(u"2"));
  EXPECT_EQ(c.FileType, CString(u"StressCalculation3D"));
  EXPECT_EQ(c.Prescan, CString(u"pre"));
  EXPECT_EQ(c.Postscan, CString(u"post"));
  EXPECT_EQ(c.FilmThickness, CString(u"1.5"));
  // FilePath is not among the six required texts: the load succeeds without it and leaves the
  // field empty.
  EXPECT_TRUE(c.FilePath.IsEmpty());
  for (int i = 0; i < 6; ++i)
    for (bool bEmpty : {false, true}) {
      TStressCalculation d;
      EXPECT_FALSE(LoadStressCalculationXml(d, Write("c.xml", text(i, bEmpty)))) << parts[i] << bEmpty;
      // A refused file must not leave a half-filled record. With FilmThickness missing, for
      // instance, the Version text is there to be read, yet the record's Version stays empty.
      EXPECT_TRUE(d.Version.IsEmpty());
    }
  EXPECT_FALSE(LoadStressCalculationXml(c, Write("c.xml", "<Calc>")));
}

TEST_F(WaferStress, ConstantsAndAnglesFromTheirTexts) {
  // Reading stops at the first character that is not part of the number, so " 725um" gives 725.
  // Text without a finite number falls back to -1 for a constant and 0 for an angle; "1e999"
  // overflows and counts as such. A constant written as "-1" cannot be told from a missing one.
  const struct {
    const char16_t* text;
    double constant, angle;
  } cases[] = {{u"180", 180, 180},   {u" 725um", 725, 725}, {u"1e3", 1000, 1000}, {u"", -1, 0},
               {u"abc", -1, 0},      {u"-1", -1, -1},       {u"inf", -1, 0},      {u"nan", -1, 0},
               {u"1e999", -1, 0},    {u"-0.5", -0.5, -0.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReadStressConstant(c.text), c.constant) << CString(c.text).ToUtf8();
    EXPECT_EQ(ReadStressAngle(c.text), c.angle) << CString(c.text).ToUtf8();
  }
}

TEST_F(WaferStress, CommandListsLineByLine) {
  const std::string r35 = "MODIFY_RESERVE INDEX=35 ", r29 = "MODIFY_RESERVE INDEX=29 ";
  // These four lines open every list in the table. The new document comes first, then the pre-scan
  // before the post-scan, and the template follows once both are loaded.
  const std::string head[] = {"NEW_DOCUMENT", "LOAD_STUDIABLE d:\\w\\STRESSDATA\\pre.xml",
                              "LOAD_STUDIABLE d:\\w\\STRESSDATA\\post.xml", "APPLY_TEMPLATE " + Template(4)};
  // The angle is printed by the number preferences, while the constants have six fixed decimals.
  // Building the expected text with the same function keeps the test independent of those
  // preferences.
  const std::string ninety = FormatNumberWithPrefs(90).ToUtf8();
  // A constant of -1 is left out, but 0 is a value and is written. RECALC_MAPS follows the last
  // constant and is absent when none is given. The notch or flat lines depend on bAligned:
  // "nothing given" has bNotch TRUE and an angle of 90 and still adds no line. CHANGE_NOTCH_ANGLE
  // is sent for a flat as well.
  const struct {
    const char* name;
    BOOL bAligned, bNotch;
    double e, t, f, angle;
    std::vector<std::string> tail;
  } cases[] = {
      {"a notch at 90 with the three constants", TRUE, TRUE, 180, 725, 1, 90,
       {r35 + "SET_ELASTICITY_CONSTANT 180.000000", r35 + "SET_WAFER_THICKNESS_CONSTANT 725.000000",
        r35 + "SET_FILM_THICKNESS_CONSTANT 1.000000", r35 + "RECALC_MAPS", r29 + "DISPLAY_NOTCH " + ninety,
        r35 + "CHANGE_NOTCH_ANGLE " + ninety}},
      {"nothing given", FALSE, TRUE, -1, -1, -1, 90, {}},
      {"a flat and no film", TRUE, FALSE, -1, 0, -1, 90,
       {r35 + "SET_WAFER_THICKNESS_CONSTANT 0.000000", r35 + "RECALC_MAPS", r29 + "DISPLAY_FLAT " + ninety,
        r35 + "CHANGE_NOTCH_ANGLE " + ninety}},
      {"the button's thicknesses", FALSE, FALSE, -1, 1000, 200, 0,
       {r35 + "SET_WAFER_THICKNESS_CONSTANT 1000.000000", r35 + "SET_FILM_THICKNESS_CONSTANT 200.000000",
        r35 + "RECALC_MAPS"}},
  };
  for (const auto& c : cases) {
    CStringList commands;
    ASSERT_TRUE(BuildStress3DImportCommandList(u"d:\\w\\STRESSDATA\\pre.xml", u"d:\\w\\STRESSDATA\\post.xml",
                                               c.bAligned, c.bNotch, c.e, c.t, c.f, c.angle, commands));
    std::vector<std::string> lines;
    for (POSITION pos = commands.GetHeadPosition(); pos;) lines.push_back(commands.GetNext(pos).ToUtf8());
    std::vector<std::string> expected(std::begin(head), std::end(head));
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(lines, expected) << c.name;
  }
  EXPECT_NE(Template(4).find("3DStress.qrl"), std::string::npos);
  // A path that would break its command line runs nothing.
  m_lines.clear();
  // The line break would start a second command inside the LOAD_STUDIABLE line, and the quote in
  // the next call is refused likewise. The count of 0 below also shows that the list builder used
  // above runs nothing itself.
  EXPECT_FALSE(BuildStress3DImportCommands(u"a\nNEW_DOCUMENT", u"b.xml", FALSE, FALSE, -1, -1, -1, 0));
  EXPECT_FALSE(BuildStress3DImportCommands(u"a.xml", u"b\".xml", FALSE, FALSE, -1, -1, -1, 0));
  EXPECT_EQ(m_runs, 0);
}

TEST_F(WaferStress, CalculationImportReadsThePreScanAndDeletesOnlyAfterSuccess) {
  // The angle "abc" is no number, so the list is expected to carry angle 0 while the notch is
  // still displayed. The constants 180 and 725 come from this scan.
  WriteScan("pre", "<AlignmentReference>notch</AlignmentReference><AlignmentAngle>abc</AlignmentAngle>"
                   "<WaferElasticConstant>180</WaferElasticConstant><WaferThickness>725</WaferThickness>");
  // These values differ from the pre-scan's on purpose: a DISPLAY_FLAT or a thickness of 9 in the
  // recorded lines would mean that the import had read the wrong scan.
  WriteScan("post", "<AlignmentReference>FLAT</AlignmentReference><WaferThickness>9</WaferThickness>");
  // A film thickness that is no number is not given.
  const CString calc = WriteCalculation("pre", "post", "n/a");
  const std::string r35 = "MODIFY_RESERVE INDEX=35 ", zero = FormatNumberWithPrefs(0).ToUtf8();
  const std::vector<std::string> expected = {
      "NEW_DOCUMENT", "LOAD_STUDIABLE " + In("STRESSDATA/pre.xml"), "LOAD_STUDIABLE " + In("STRESSDATA/post.xml"),
      "APPLY_TEMPLATE " + Template(4), r35 + "SET_ELASTICITY_CONSTANT 180.000000",
      r35 + "SET_WAFER_THICKNESS_CONSTANT 725.000000", r35 + "RECALC_MAPS",
      "MODIFY_RESERVE INDEX=29 DISPLAY_NOTCH " + zero, r35 + "CHANGE_NOTCH_ANGLE " + zero};
  const char* files[] = {"calc.xml", "STRESSDATA/pre.xml", "STRESSDATA/pre.map", "STRESSDATA/post.xml",
                         "STRESSDATA/post.map"};

  // A failed run and a run without the flag leave every file.
  for (BOOL bWorks : {FALSE, TRUE}) {
    // Each pass has a single reason to keep the files. First the run fails though deletion is
    // asked for, then the run succeeds but deletion is not asked for. The commands must be the
    // same both times.
    m_bRunWorks = bWorks;
    m_lines.clear();
    EXPECT_EQ(ImportStressMapFiles(calc, bWorks ? FALSE : TRUE), bWorks);
    EXPECT_EQ(m_lines, expected);
    for (const char* f : files) EXPECT_TRUE(Exists(f)) << f;
  }
  m_lines.clear();
  // Success together with the flag removes all five files: the calculation, both scans and their
  // maps. This call has to come last, because nothing is left to import afterwards.
  EXPECT_TRUE(ImportStressMapFiles(calc, TRUE));
  EXPECT_EQ(m_lines, expected);
  for (const char* f : files) EXPECT_FALSE(Exists(f)) << f;
}

TEST_F(WaferStress, CalculationsThatImportNothing) {
  WriteScan("pre", "");
  WriteScan("post", "");
  // A real scan file with its map, one folder above STRESSDATA. Both "../x" and the absolute path
  // lead to it, so their refusal cannot be put down to a missing file.
  Write("x.xml", "<QPProfilerFileHeader><Version>1</Version><LastModified>1</LastModified>"
                 "<FileType>StressData3D</FileType></QPProfilerFileHeader>");
  Write("x.map", "heights");
  const struct {
    const char* name;
    std::string pre, post;
  } cases[] = {{"a pre-scan in the folder above", "../x", "post"},
               {"a post-scan in the folder above", "pre", "..\\x"},
               {"a pre-scan that is the folder above", "..", "post"},
               {"an absolute pre-scan", (m_root / "in" / "x").string(), "post"},
               {"a missing post-scan", "pre", "none"},
               {"no pre-scan", "", "post"}};
  for (const auto& c : cases) {
    // Deletion is asked for, so an import that wrongly went through would also show in the files.
    // The calculation is rewritten for each case, and the check that it still exists covers that
    // fresh copy.
    EXPECT_FALSE(ImportStressMapFiles(WriteCalculation(c.pre, c.post, "1"), TRUE)) << c.name;
    EXPECT_EQ(m_runs, 0) << c.name;
    for (const char* f : {"calc.xml", "x.xml", "x.map", "STRESSDATA/pre.xml", "STRESSDATA/post.map"})
      EXPECT_TRUE(Exists(f)) << c.name << " " << f;
  }
}

TEST_F(WaferStress, StressDataFileOpensInTheDiscTemplate) {
  const CString path = Write("disc.xml", "<QPProfilerFileHeader><Version>1</Version><LastModified>1</LastModified>"
                                         "<FileType>StressData3D</FileType></QPProfilerFileHeader>");
  // No map beside it: nothing runs.
  EXPECT_FALSE(ImportStressData3DFile(path, TRUE));
  EXPECT_EQ(m_runs, 0);
  EXPECT_TRUE(Exists("disc.xml"));

  Write("disc.map", "heights");
  const std::vector<std::string> expected = {"NEW_DOCUMENT", "LOAD_STUDIABLE " + In("disc.xml"),
                                             "APPLY_TEMPLATE " + Template(5)};
  m_bRunWorks = FALSE;
  EXPECT_FALSE(ImportStressData3DFile(path, TRUE));
  // Holds without clearing m_lines first, because the refused call without a map recorded nothing.
  // The failed run has recorded the full list.
  EXPECT_EQ(m_lines, expected);
  EXPECT_TRUE(Exists("disc.xml") && Exists("disc.map"));
  m_bRunWorks = TRUE;
  m_lines.clear();
  EXPECT_TRUE(ImportStressData3DFile(path, FALSE));
  EXPECT_TRUE(Exists("disc.xml") && Exists("disc.map"));
  EXPECT_TRUE(ImportStressData3DFile(path, TRUE));
  EXPECT_FALSE(Exists("disc.xml") || Exists("disc.map"));
  EXPECT_NE(Template(5).find("AnalysisDisc.qrl"), std::string::npos);

  // Without its header texts the file is no stress data.
  const CString bare = Write("bare.xml", "<QPProfilerFileHeader><Version>1</Version></QPProfilerFileHeader>");
  Write("bare.map", "heights");
  // Reset because the three imports above reached the recorder; the check below then counts this
  // call alone.
  m_runs = 0;
  EXPECT_FALSE(ImportStressData3DFile(bare, TRUE));
  EXPECT_EQ(m_runs, 0);
}

TEST_F(WaferStress, ImportFolderTakesBothStressTypes) {
  // The import folder lies below the path that SetUp puts into QUORLANDS_KESTL, not below "in", so
  // Write and In cannot be used here.
  const fs::path in = m_root / "kestl" / "datatemp";
  ASSERT_TRUE(ListXmlImportFiles().empty());  // makes the folder
  fs::create_directories(in / "STRESSDATA");
  auto put = [&](const fs::path& p, const std::string& text) { std::ofstream(in / p, std::ios::binary) << text; };
  const std::string header = "<QPProfilerFileHeader><Version>1</Version><LastModified>1</LastModified>";
  put("disc.xml", header + "<FileType>StressData3D</FileType></QPProfilerFileHeader>");
  put("disc.map", "heights");
  // The scans carry no StressProperties at all, and the calculation that names them must still
  // import, with no constants or alignment taken from the pre-scan.
  for (const char* scan : {"a", "b"}) {
    put(fs::path("STRESSDATA") / (std::string(scan) + ".xml"),
        header + "<FileType>StressData3D</FileType></QPProfilerFileHeader>");
    put(fs::path("STRESSDATA") / (std::string(scan) + ".map"), "heights");
  }
  put("calc.xml", header + "<FileType>StressCalculation3D</FileType><StressProperties><Prescan>a</Prescan>"
                           "<Postscan>b</Postscan><FilmThickness>2</FilmThickness></StressProperties>"
                           "</QPProfilerFileHeader>");
  for (const char* name : {"calc.xml", "disc.xml"})
    EXPECT_TRUE(ImportXmlScanFile(CString::FromUtf8((in / name).string()))) << name;
  // One run for each file: the calculation loads its two scans within a single list. The checks
  // after this show that importing through this path also deletes, down to the maps and the scans
  // in STRESSDATA.
  EXPECT_EQ(m_runs, 2);
  EXPECT_TRUE(fs::is_empty(in / "STRESSDATA"));
  EXPECT_TRUE(ListXmlImportFiles().empty());
  EXPECT_FALSE(fs::exists(in / "disc.map"));
}

// The line record of the test: the fractions in thousandths.
class CThousandths : public IDiscLineView {
 public:
  // Rounds to the nearest thousandth, so 2/3 becomes 667 and tiny floating-point errors vanish.
  // The last two fields get -1, a mark the tests look for to see that the view's record arrives
  // unchanged.
  void FractionsToLine(double x0, double y0, double x1, double y1, int line[6]) const override {
    const double v[4] = {x0, y0, x1, y1};
    for (int k = 0; k < 4; ++k) line[k] = static_cast<int>(std::lround(v[k] * 1000));
    line[4] = line[5] = -1;
  }
};

// Axis 1 is the radius and axis 2 the angle, with one row per angle. Eleven points make ten
// intervals of 0.1 mm, hence the range of 1 mm, so dOffset can be read directly as a fraction of
// the range. The default step of 90 degrees puts four rows a quarter turn apart.
std::unique_ptr<CDiscMatrix> MakeDisc(int ny, double dOffset, const char16_t* pszAngleUnit = u"deg",
                                      double dAngleStep = 90) {
  auto d = std::make_unique<CDiscMatrix>(11, ny);
  d->SetStepUnit(1, u"mm");
  d->SetLengthUnit(1, u"mm");
  d->SetUnitRatio(1, 1.0);
  d->SetStep(1, 0.1);  // a radius range of 1 mm
  d->SetAxisOffset(1, dOffset);
  d->SetStepUnit(2, pszAngleUnit);
  d->SetLengthUnit(2, pszAngleUnit);
  d->SetUnitRatio(2, 1.0);
  d->SetStep(2, dAngleStep);
  return d;
}

TEST(DiscRadialLines, ClosedFormsOfTheThreeBranches) {
  const struct {
    const char* name;
    // The offset o, and the signed distances a and b of the line's two ends from the centre, where
    // 1 is the rim. With offset 0.5 the radii run from 0.5 to 1.5 mm, so a is 0.5 / 1.5 = 1/3 and
    // b is 1. A negative a starts the line on the far side of the centre.
    double o, a, b;
  } cases[] = {{"offset 0", 0, 0, 1},
               {"positive offset", 0.5, 1.0 / 3, 1},
               {"a small negative offset", -0.25, -0.5, 1},
               {"a third of the range", -1.0 / 3, -2.0 / 3, 1},
               {"a large negative offset", -0.75, -1, 3},
               {"half the range", -0.5, -1, 1}};
  const CThousandths view;
  for (const auto& c : cases) {
    auto disc = MakeDisc(4, c.o);
    ASSERT_EQ(disc->GetStudiableType(), STUDIABLE_DISC);
    std::vector<TDiscLine> lines;
    ASSERT_TRUE(ComputeDiscRadialLines(disc.get(), view, lines)) << c.name;
    ASSERT_EQ(lines.size(), 4u) << c.name;
    // Rows at 0, 90, 180 and 270 degrees.
    const double cosines[] = {1, 0, -1, 0}, sines[] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i) {
      // Maps the disc from -1..1 to fractions 0..1 of its square, with y counted downwards. For a
      // = 1/3 at 0 degrees, x is (1/3 + 1) / 2 = 0.667 and y is 1 - 1/2 = 0.5.
      const double p[4] = {(c.a * cosines[i] + 1) / 2, 1 - (c.a * sines[i] + 1) / 2, (c.b * cosines[i] + 1) / 2,
                           1 - (c.b * sines[i] + 1) / 2};
      for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[i].v[k], std::lround(p[k] * 1000)) << c.name << " row " << i;
      EXPECT_EQ(lines[i].v[4], -1);
    }
  }
  // The first row of a positive offset, whole: from a third of the radius to the rim, on the right.
  std::vector<TDiscLine> lines;
  ASSERT_TRUE(ComputeDiscRadialLines(MakeDisc(4, 0.5).get(), view, lines));
  EXPECT_EQ(std::vector<int>(lines[0].v, lines[0].v + 4), (std::vector<int>{667, 500, 1000, 500}));
  // The row at 90 degrees points up: x stays at 500 while y falls from 333 to 0, the top edge.
  EXPECT_EQ(std::vector<int>(lines[1].v, lines[1].v + 4), (std::vector<int>{500, 333, 500, 0}));
}

TEST(DiscRadialLines, UnitsKindsAndDegenerateDiscs) {
  const CThousandths view;
  // The same quarter turn in radians and milliradians.
  for (auto [unit, step] : {std::pair{u"rad", 3.14159265358979 / 2}, std::pair{u"mrad", 1570.796326794895}}) {
    std::vector<TDiscLine> lines;
    ASSERT_TRUE(ComputeDiscRadialLines(MakeDisc(2, 0, unit, step).get(), view, lines));
    EXPECT_EQ(std::vector<int>(lines[1].v, lines[1].v + 4), (std::vector<int>{500, 500, 500, 0}));
  }
  // Starts with three entries so that the size check further down can tell an untouched array from
  // one that a refused call has cleared.
  std::vector<TDiscLine> lines(3);
  // An offset cancelling the range, and no range at all: nothing is drawn, the array kept.
  EXPECT_FALSE(ComputeDiscRadialLines(MakeDisc(4, -1.0).get(), view, lines));
  auto flat = MakeDisc(4, 0);
  flat->SetStep(1, 0.0);
  EXPECT_FALSE(ComputeDiscRadialLines(flat.get(), view, lines));
  // A surface is no disc.
  CKXMatrix16 surface(11, 4);
  EXPECT_FALSE(ComputeDiscRadialLines(&surface, view, lines));
  EXPECT_FALSE(ComputeDiscRadialLines(nullptr, view, lines));
  EXPECT_EQ(lines.size(), 3u);
  // A disc without rows has no lines.
  auto empty = MakeDisc(0, 0);
  // Whether a matrix without rows still counts as a disc is left open here; the result is checked
  // just when it does. Then the call succeeds and empties the array, unlike the refusals above,
  // which keep it.
  if (empty->GetStudiableType() == STUDIABLE_DISC) {
    EXPECT_TRUE(ComputeDiscRadialLines(empty.get(), view, lines));
    EXPECT_TRUE(lines.empty());
  }
}

}  // namespace wafer_stress_test
