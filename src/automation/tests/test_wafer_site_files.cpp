// The wafer profiler's site files: their type, their reading into a record, the command list that
// builds a site's analysis document, and the import folder's files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ComputationContext.h"
#include "FileSystem.h"
#include "FormFit.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "ScanData.h"
#include "Sequence.h"
#include "ShellState.h"
#include "SiteImport.h"
#include "SpyLog.h"
#include "XmlDocument.h"
#include "XmlScanFiles.h"

namespace wafer_site_files_test {

namespace fs = std::filesystem;

// The system's temporary folder as the binary found it: other tests point TMPDIR elsewhere.
const fs::path& TempBase() {
  // The local static is filled by the first call and keeps that path for the rest of the process,
  // whatever TMPDIR becomes later.
  static const fs::path base = fs::temp_directory_path();
  return base;
}
// Calling TempBase() while the globals are initialised settles the path before main() runs a test.
// Left to a first call from a test, it could pick up a TMPDIR that another test had set.
const fs::path& g_tempBase = TempBase();

// Gives each test a folder of its own, with "in" for the source files and "kestl" as the data
// folder. The latter is passed to the code through the environment and is not created here, so the
// tests can check that the code makes it.
class WaferFiles : public testing::Test {
 protected:
  // Returns the whole trace as text, so that a test can look for the reason a file was refused.
  // Nothing here empties the trace, so what earlier tests wrote may still be in it.
  static std::string Log() {
    std::ifstream in(GetSpyLogPath().ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void SetUp() override {
    // The process id keeps parallel runs of the binary apart, the test name keeps the tests of one
    // run apart.
    m_root = g_tempBase / ("wafer-" + std::to_string(getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left a folder under the same process id and name; its
    // files would upset checks on folder contents.
    fs::remove_all(m_root);
    fs::create_directories(m_root / "in");
    setenv("QUORLANDS_KESTL", (m_root / "kestl").c_str(), 1);
  }
  // Cleans up through the overloads that take an error code, so a folder that cannot be removed
  // does not throw out of the teardown.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(m_root, fs::perms::owner_all, ec);
    fs::remove_all(m_root, ec);
    unsetenv("QUORLANDS_KESTL");
    // The import sets it for the rest of a run; each test is a run of its own.
    SetAbsoluteHeightSwitch(FALSE);
  }
  // Writes a file into "in", or into the given folder, and returns its path. The folder has to
  // exist already, a file of the same name is overwritten, and a failed write is not reported.
  CString Write(const std::string& name, const std::string& text, const fs::path& folder = {}) {
    const fs::path path = (folder.empty() ? m_root / "in" : folder) / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the caller hands its path on. Binary mode keeps the text byte for
    // byte.
    std::ofstream(path, std::ios::binary) << text;
    return CString::FromUtf8(path.string());
  }
  fs::path m_root;
};

// A site file from the profiler's element names; the parts a case changes are given whole.
struct TSite {
  std::string dataType = "surface";
  std::string units = "nm";
  // The bounds all differ, so a swapped side or a mix-up of measurement and levelling cursors
  // shows in the commands built from them.
  std::string cursors =
      "<MeasurementCursors><LeftCursor Min=\"1\" Max=\"2\"/><RightCursor Min=\"3\" Max=\"4\"/>"
      "<Box Left=\"10\" Top=\"20\" Right=\"30\" Bottom=\"40\"/></MeasurementCursors>"
      "<LevelingCursors><LeftCursor Min=\"5\" Max=\"6\"/><RightCursor Min=\"7\" Max=\"8\"/>"
      "<LineByLine Line1=\"l1\" Line2=\"l2\" Line3=\"l3\" Line4=\"l4\"/></LevelingCursors>";
  std::string filters =
      "<FilterLevelProperties><Filters><ProfileFilterProperties><FilterOption>Gaussian</FilterOption>"
      "</ProfileFilterProperties><Noise ShortCutoff=\"2.5\"/><Waviness LongCutoff=\"800\"/></Filters>"
      "</FilterLevelProperties>";
  std::string parameters = "<General><Sa/><Sq/></General>";
  std::string declaration;  // a document type declaration after the XML declaration

  // Puts the parts in unescaped, so a case can also make the file malformed. The filters come
  // before the calculate parameters, and that order matters: roughness entries take their options
  // from filters that have already been read.
  std::string Text() const {
    return "<?xml version=\"1.0\"?>\n" + declaration + "<ScanData>\n  <Version>1.0</Version>\n  <FilePath>d:\\in\\site1.xml</FilePath>\n"
           "  <FileType>ScanData</FileType>\n  <!-- written by the profiler -->\n  <ScanDataProperties>"
           "<RecipeId>R1</RecipeId><DataType>" + dataType + "</DataType><Units>" + units + "</Units>"
           "<CursorProperties>" + cursors + "</CursorProperties>" + filters +
           "<CalculateParameters>" + parameters + "</CalculateParameters></ScanDataProperties>\n</ScanData>\n";
  }
};

// Copies the list into a vector, which gtest can compare and print whole. GetNext returns the
// entry at pos and moves pos on; it becomes null after the last one.
std::vector<std::string> Lines(const CStringList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos).ToUtf8());
  return out;
}

// An empty entry after the first shows as two commas in a row: "a", "", "b" gives "a,,b". An empty
// entry at the very front leaves no trace, since the comma depends on the text gathered so far.
std::string Joined(const std::vector<CString>& list) {
  std::string out;
  for (const CString& s : list) out += (out.empty() ? "" : ",") + s.ToUtf8();
  return out;
}

// The element found first in document order decides, at whatever depth: in the second row the
// nested SequenceHeader gives 1 although a ScanData follows higher up. Unknown, empty or missing
// types and text that is not XML give 0.
TEST_F(WaferFiles, ScanFileTypeFromTheFirstFileTypeAnyCase) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"<a><FileType>scandata</FileType></a>", 2},
      {"<a><h><FileType>SequenceHeader</FileType></h><FileType>ScanData</FileType></a>", 1},
      {"<a><FileType>StressCalculation3D</FileType></a>", 3},
      {"<a><FileType>STRESSDATA3D</FileType></a>", 4},
      {"<a><FileType>Other</FileType></a>", 0},
      {"<a><FileType/></a>", 0},
      {"<a><Type>ScanData</Type></a>", 0},
      {"not XML at all", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetXmlScanFileType(Write("t.xml", c.text)), c.type) << c.text;
  // A file that does not exist gives the same 0 as an unknown type, so callers cannot tell the two
  // apart by the result.
  EXPECT_EQ(GetXmlScanFileType(CString::FromUtf8((m_root / "missing.xml").string())), 0);
}

TEST_F(WaferFiles, SiteFileReadsIntoItsRecord) {
  TSite site;
  // The unit's long name is stored in its short form, "A".
  site.units = "ANGSTROM";
  // Mixes known names, a comment, children without their attribute and an unknown group. The
  // comment and the unknown group must neither fail the reading nor add an entry.
  site.parameters =
      "<General><Sa/><!-- c --><AreaPlus/><Rad/></General><Roughness><Ra/><Rz/><Rh/></Roughness>"
      "<HSC><HSC0 Height=\"5\"/><HSC3/><PC1 Band=\"2\"/></HSC><BearingRatio><cutdp1 Ratio=\"0.5\"/><tp0 Depth=\"3\"/>"
      "<vm2b/></BearingRatio><Unknown/>";
  Z42::ScanData scan;
  ASSERT_TRUE(Z42::ParseSiteFile(scan, Write("site1.xml", site.Text())));
  // The path written in the file is kept as it stands, while the map's path below comes from where
  // the XML was actually read, with the extension changed to .map.
  EXPECT_EQ(scan.m_strFilePath, u"d:\\in\\site1.xml");
  EXPECT_EQ(scan.m_strMapPath, CString::FromUtf8((m_root / "in" / "site1.map").string()));
  EXPECT_EQ(scan.m_strRecipeId, u"R1");
  EXPECT_EQ(scan.m_strUnits, u"A");
  EXPECT_EQ(scan.m_measurementCursors[Z42::ScanData::BOX_BOTTOM], u"40");
  EXPECT_EQ(scan.m_levelingCursors[Z42::ScanData::LINE_3], u"l3");
  EXPECT_EQ(Joined(scan.m_parameterLists[Z42::ScanData::GENERAL]), "Sa,Area+,Radius");
  // Ra and Rz take the cut-off 800 from Waviness and a filter type from the Gaussian option; Rh is
  // listed without options.
  EXPECT_EQ(Joined(scan.m_parameterLists[Z42::ScanData::ROUGHNESS]),
            "Ra\\cutoff 800 A/\\filterType 2/,RzJIS\\cutoff 800 A/\\filterType 2/,Rh");
  // HSC3 has no Height but still yields an empty entry, hence the two commas. The entry must not
  // be dropped, as it becomes a field of its own in the parameter list command.
  EXPECT_EQ(Joined(scan.m_parameterLists[Z42::ScanData::HSC]), "HSC\\option1 5 A/,,PC\\option1 2 A/");
  // A child without its attribute is skipped; the others stay.
  EXPECT_EQ(Joined(scan.m_parameterLists[Z42::ScanData::BEARING_RATIO]), "CutDp\\option1 50.000000 %/,Tp\\option1 3 A/");
}

// Separates an empty Filters element from none at all: the former gives the cut-off "0.0" and
// options on Ra, the latter an empty cut-off, a plain Ra and 0.08 nm in the command.
TEST_F(WaferFiles, FiltersDecideCutOffsAndRoughnessOptions) {
  const struct {
    const char* what;
    std::string filters;
    const char* shortCutoff;
    const char* roughness;
    const char* micro;
  } cases[] = {
      {"Filters without Noise and Waviness", "<FilterLevelProperties><Filters/></FilterLevelProperties>", "0.0",
       "Ra\\cutoff 0.0 A/\\filterType 2/", "SET_MICROROUGHNESS disable 0.0 nm"},
      {"no Filters", "", "", "Ra", "SET_MICROROUGHNESS disable 0.08 nm"},
      {"RC filter after the parameters still reads as Gaussian for them",
       "<FilterLevelProperties><Filters><ProfileFilterProperties><FilterOption>RCFilter</FilterOption>"
       "</ProfileFilterProperties><Noise ShortCutoff=\"8\"/><Waviness LongCutoff=\"250\"/></Filters>"
       "<Leveling><Plane/></Leveling></FilterLevelProperties>",
       "8", "Ra", "SET_MICROROUGHNESS enable 8 nm"},
  };
  for (const auto& c : cases) {
    TSite site;
    // The default filters have to go, so that the block inserted below is the one the file holds.
    site.filters.clear();
    site.parameters = "<Roughness><Ra/></Roughness>";
    // The last case puts the filters after the parameters: the roughness entry does not know them.
    const bool bAfter = std::string(c.what).find("after") != std::string::npos;
    std::string text = site.Text();
    // Both tags occur once in the text, and inserting at the found position puts the filters
    // directly before the tag.
    const size_t at = text.find(bAfter ? "</ScanDataProperties>" : "<CalculateParameters>");
    text.insert(at, c.filters);
    Z42::ScanData scan;
    ASSERT_TRUE(Z42::ParseSiteFile(scan, Write("f.xml", text))) << c.what;
    EXPECT_EQ(scan.m_filter[Z42::ScanData::SHORT_CUTOFF], CString::FromUtf8(c.shortCutoff)) << c.what;
    EXPECT_EQ(Joined(scan.m_parameterLists[Z42::ScanData::ROUGHNESS]), c.roughness) << c.what;
    CStringList lines;
    // The folder "d" does not exist yet; building the list creates the document's folder.
    ASSERT_TRUE(Z42::BuildRecipeImportCommandList(scan, CString::FromUtf8((m_root / "d" / "f.qrl").string()), TRUE, lines));
    // The second command sets the microroughness filter, directly after NEWDOCUMENT.
    EXPECT_EQ(Lines(lines)[1], c.micro) << c.what;
  }
}

// Each row spoils one part of an otherwise valid site and must make the whole reading fail. The
// quote in the band is well-formed XML, because single quotes enclose the attribute, so there it
// is the value itself that is refused.
TEST_F(WaferFiles, UnreadableSiteFiles) {
  std::string references;
  // The entity's 58 * 1024 = 59,392 characters times 200 references make 11,878,400, from a file
  // of some 60 KB.
  for (int i = 0; i < 200; ++i) references += "&e;";
  const struct {
    const char* what;
    // A pointer to member names the TSite string that the row replaces, so one loop serves all the
    // parts.
    std::string TSite::*part;
    std::string value;
    std::string declaration;
    const char* said = nullptr;  // the reason in the trace, when the row names it
  } cases[] = {
      {"a cursor without an attribute", &TSite::cursors, "<MeasurementCursors><LeftCursor Min=\"1\"/></MeasurementCursors>"},
      {"a unit with a blank", &TSite::units, "n m"},
      {"a quote in a band", &TSite::parameters, "<HSC><PC0 Band='2\"'/></HSC>"},
      {"a cursor that is two words", &TSite::cursors, "<LevelingCursors><LineByLine Line1=\"1 2\" Line2=\"2\" "
                                                      "Line3=\"3\" Line4=\"4\"/></LevelingCursors>"},
      {"not well formed", &TSite::parameters, "<General>"},
      // an entity within the declaration's bound, referenced in a cursor: 11 MB once expanded
      {"an entity of 58 KB referenced 200 times in a cursor's Min", &TSite::cursors,
       "<MeasurementCursors><LeftCursor Min=\"" + references + "\" Max=\"2\"/></MeasurementCursors>",
       "<!DOCTYPE ScanData [<!ENTITY e \"" + std::string(58 * 1024, '1') + "\">]>\n",
       "entity references stand for more than"},
  };
  for (const auto& c : cases) {
    TSite site;
    site.*c.part = c.value;
    site.declaration = c.declaration;
    Z42::ScanData scan;
    EXPECT_FALSE(Z42::ParseSiteFile(scan, Write("bad.xml", site.Text()))) << c.what;
    // The reason is checked so that this row cannot pass by failing for some other cause. The
    // message shows just the first 300 characters of the trace.
    if (c.said) EXPECT_NE(Log().find(c.said), std::string::npos) << c.what << ": " << Log().substr(0, 300);
  }
}

// Checks the full command list for a surface. With LineByLine present the levelling uses l1 to l4,
// and the bars 5 to 8 do not appear.
TEST_F(WaferFiles, SurfaceRecipeCommandsLineByLine) {
  TSite site;
  Z42::ScanData scan;
  ASSERT_TRUE(Z42::ParseSiteFile(scan, Write("site1.xml", site.Text())));
  // The preferences are shared by the whole process and building a list changes them, so the test
  // sets its own starting values.
  CPreferences& prefs = GetPreferences();
  // These two values come back in the list's last command, which restores the user's
  // microroughness setting after the document is saved: disabled, 0.008000 mm.
  prefs.m_MicroroughnessPrefs.m_bFilter = FALSE;
  prefs.m_MicroroughnessPrefs.m_nCutoffChoice = 1;
  // Starts from a mode other than the 2 expected below, so the check proves that building the list
  // changed it.
  prefs.m_SamplingLengthPrefs.m_nMode = 0;
  const std::string doc = (m_root / "kestl" / "drosk" / "ScanData" / "s" / "site1.qrl").string();
  CStringList lines;
  ASSERT_TRUE(Z42::BuildRecipeImportCommandList(scan, CString::FromUtf8(doc), TRUE, lines));
  const std::string map = (m_root / "in" / "site1.map").string();
  // The rectangle is given as top, left, bottom, right: the box with Left 10, Top 20, Right 30 and
  // Bottom 40 becomes 20 10 40 30. The parameters are joined by "|$|".
  const std::vector<std::string> expected = {
      "NEWDOCUMENT",
      "SET_MICROROUGHNESS enable 2.5 nm",
      "LOAD_STUDIABLE " + map,
      "APPLY_TEMPLATE " + GetZ42TemplatePath(1).ToUtf8(),
      "MODIFY_OPERATOR INDEX=2 SET_2_VERTICAL_BANDS l1 l2 l3 l4 nm",
      "MODIFY_OPERATOR INDEX=3 MOVE_RECTANGLE 20 10 40 30 nm nm",
      "MODIFY_RESERVE INDEX=16 ACTIVATE_PARAM_LIST Sa|$|Sq",
      "MODIFY_RESERVE INDEX=17 ACTIVATE_PARAM_LIST Sa|$|Sq",
      "SAVE_DOCUMENT " + doc,
      "SET_MICROROUGHNESS disable 0.008000 mm",
  };
  EXPECT_EQ(Lines(lines), expected);
  // The record remembers its document, which the sequence index file later writes out as the
  // site's QrlPath.
  EXPECT_EQ(scan.m_strDocumentPath, CString::FromUtf8(doc));
  EXPECT_TRUE(fs::is_directory(fs::path(doc).parent_path()));
  EXPECT_EQ(prefs.m_SamplingLengthPrefs.m_nMode, 2);
  EXPECT_EQ(prefs.m_SamplingLengthPrefs.m_nCount, 5);
  EXPECT_TRUE(GetZ42TemplatePath(1).ToUtf8().find("/Z42/Analysis3d.qrl") != std::string::npos);
}

TEST_F(WaferFiles, ALevellingAfterARecipeImportPutsTheZOriginAtTheMean) {
  // A tilted surface with an offset of its own: levelled with its origin at the mean, its offset is
  // that of the mean of what the levelling leaves.
  CKXMatrix16 surface(24, 10);
  surface.m_dZOffset = 0.25;
  // The slopes in i and j are what levelling takes out; the ripple that repeats every three
  // columns is not a plane, so something remains for the mean to be taken of.
  for (int j = 0; j < surface.m_ny; ++j)
    for (int i = 0; i < surface.m_nx; ++i) surface.At(i, j) = 90000 + 25 * i + 3 * j + (i % 3) * 40;
  surface.RecomputeZRange();
  // Levels the same surface in both calls with the same arguments, so a difference between the
  // results comes from the switch alone. The caller owns the returned matrix, hence the
  // unique_ptr.
  auto level = [&] {
    return std::unique_ptr<CKXMatrix16>(LevelMatrix16(&surface, nullptr, FALSE, FALSE, TRUE, CurrentComputationContext()));
  };
  // This needs the height switch to be off at the start, which is why the teardown resets it after
  // each test.
  const std::unique_ptr<CKXMatrix16> before = level();
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->m_bZAbsolute);
  EXPECT_EQ(before->m_dZOffset, surface.m_dZOffset);

  TSite site;
  Z42::ScanData scan;
  ASSERT_TRUE(Z42::ParseSiteFile(scan, Write("site1.xml", site.Text())));
  CStringList lines;
  // Building the list is enough to turn the switch on; no command is run here.
  ASSERT_TRUE(Z42::BuildRecipeImportCommandList(scan, CString::FromUtf8((m_root / "site1.qrl").string()), TRUE, lines));

  const std::unique_ptr<CKXMatrix16> after = level();
  ASSERT_TRUE(after);
  long long sum = 0;
  for (int j = 0; j < after->m_ny; ++j)
    for (int i = 0; i < after->m_nx; ++i) sum += after->At(i, j);
  // Integer division drops the fraction, and the expected offset rests on this whole number. A
  // mean taken in floating point would miss the comparison below.
  const long long mean = sum / (static_cast<long long>(after->m_nx) * after->m_ny);
  EXPECT_TRUE(after->m_bZAbsolute);
  EXPECT_NE(after->m_dZOffset, surface.m_dZOffset);
  // A height is its raw value times the Z step plus the offset, so an offset of minus mean times
  // step puts the mean at zero.
  EXPECT_DOUBLE_EQ(after->m_dZOffset, -(static_cast<double>(mean) * after->GetStepInLengthUnits(AXIS_Z)));
}

// Covers the profile's commands, the reopening of an existing document, and what is refused. The
// type is written "Profile" here and "profile" further down; both are accepted.
TEST_F(WaferFiles, ProfileRecipeExistingDocumentAndOtherDataTypes) {
  TSite site;
  site.dataType = "Profile";
  site.filters =
      "<FilterLevelProperties><Filters><ProfileFilterProperties><FilterOption>RCFilter</FilterOption>"
      "</ProfileFilterProperties><Waviness LongCutoff=\"800\"/></Filters></FilterLevelProperties>";
  site.parameters = "<General><Ra/><Pp/><Pv/></General><HSC><HSC9/></HSC>";
  Z42::ScanData scan;
  ASSERT_TRUE(Z42::ParseSiteFile(scan, Write("p.xml", site.Text())));
  const CString doc = CString::FromUtf8((m_root / "p.qrl").string());
  CStringList lines;
  // The document does not exist yet, so the full list is built although the flag asks for no
  // deletion.
  ASSERT_TRUE(Z42::BuildRecipeImportCommandList(scan, doc, FALSE, lines));
  const std::vector<std::string> got = Lines(lines);
  // An ASSERT, because the lines below index into the list and would run past the end of a shorter
  // one.
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[1], "SET_MICROROUGHNESS disable 0.0 nm");
  EXPECT_EQ(got[3], "APPLY_TEMPLATE " + GetZ42TemplatePath(0).ToUtf8());
  EXPECT_EQ(got[4], "MODIFY_RESERVE INDEX=22 SET_FILTER 2 800 nm");
  // The profile's bars come from the measurement cursors, 1 to 4, and the next command's from the
  // levelling cursors, 5 to 8.
  EXPECT_EQ(got[5], "MODIFY_RESERVE INDEX=3 SET_FILTER 2 800 nm MOVE_BARS 1 2 3 4 nm");
  EXPECT_EQ(got[6], "MODIFY_OPERATOR INDEX=2 MOVE_BARS 5 6 7 8 nm");
  // Takes the Min of the left and of the right measurement cursor, 1 and 3, not the Box.
  EXPECT_EQ(got[7], "MODIFY_OPERATOR INDEX=3 MOVE_RECTANGLE 1 3 nm");
  // The empty HSC entry stays a field of its own; frame 6 leaves out Pp and Pv.
  EXPECT_EQ(got[8], "MODIFY_RESERVE INDEX=3 ACTIVATE_PARAM_LIST Ra|$|Pp|$|Pv|$|");
  // Ra followed by the empty HSC entry gives "Ra|$|": the closing separator stands for the empty
  // field.
  EXPECT_EQ(got[9], "MODIFY_RESERVE INDEX=6 ACTIVATE_PARAM_LIST Ra|$|");

  // The document exists and is not deleted first: it is only reopened.
  std::ofstream(doc.ToUtf8()) << "x";
  // The list still holds the twelve earlier commands, so the single line expected also shows that
  // building starts by emptying it.
  ASSERT_TRUE(Z42::BuildRecipeImportCommandList(scan, doc, FALSE, lines));
  EXPECT_EQ(Lines(lines), std::vector<std::string>{"LOAD_DOCUMENT " + doc.ToUtf8()});

  // An unknown and an empty data type are refused both when the list is built and when the
  // commands are to be run.
  for (const char* type : {"image", ""}) {
    scan.m_strDataType = CString::FromUtf8(type);
    EXPECT_FALSE(Z42::BuildRecipeImportCommandList(scan, doc, TRUE, lines)) << type;
    EXPECT_FALSE(Z42::BuildRecipeImportCommands(scan, doc, TRUE)) << type;
  }
  // A path that a command line cannot carry builds nothing.
  scan.m_strDataType = u"profile";
  EXPECT_FALSE(Z42::BuildRecipeImportCommandList(scan, CString::FromUtf8((m_root / "a\"b.qrl").string()), TRUE, lines));
}

// Single-digit parts of the time are padded, so 7 March 14:05:09 gives "2024-03-07 14-05-09", and
// folder names sort by time.
TEST_F(WaferFiles, GeneratedPathsAndTemplates) {
  const CTime t(2024, 3, 7, 14, 5, 9);
  const std::string kestl = (m_root / "kestl").string() + "/";
  // The source path uses backslashes, which count as separators here too: just "site1" is left for
  // the document's name.
  EXPECT_EQ(GetSiteDocumentPath(u"d:\\in\\site1.xml", t).ToUtf8(), kestl + "drosk/ScanData/2024-03-07 14-05-09/site1.qrl");
  EXPECT_EQ(GetSequenceDocumentPath(u"/x/step3.xml", u"slot2", t).ToUtf8(),
            kestl + "drosk/SeqData/2024-03-07 14-05-09/slot2/step3.qrl");
  EXPECT_EQ(GetTimestampedXmlPath(t, FALSE).ToUtf8(), kestl + "drosk/SeqData/2024-03-07 14-05-09.xml");
  // Only the file name of the source counts: nothing climbs out of the folder.
  EXPECT_TRUE(GetSiteDocumentPath(u"..", t).IsEmpty());
  EXPECT_EQ(GetSiteDocumentPath(u"../../etc/x.xml", t).ToUtf8(), kestl + "drosk/ScanData/2024-03-07 14-05-09/x.qrl");
  // Indices 2 and 3 share one template; those outside the range, such as 6 and -1, give an empty
  // path.
  EXPECT_EQ(GetZ42TemplatePath(3), GetZ42TemplatePath(2));
  EXPECT_TRUE(GetZ42TemplatePath(6).IsEmpty());
  EXPECT_TRUE(GetZ42TemplatePath(-1).IsEmpty());
  EXPECT_EQ(GetZ42TemplateFolder(), QGetProgramFolder() + u"Z42/");
  // Without the variable the import folder falls back to the user's data folder, so this has to
  // come after the checks that expect paths under kestl.
  unsetenv("QUORLANDS_KESTL");
  setenv("XDG_DATA_HOME", m_root.c_str(), 1);
  EXPECT_EQ(GetXmlImportFolder().ToUtf8(), (m_root / "quorlands" / "kestl" / "datatemp").string() + "/");
  unsetenv("XDG_DATA_HOME");
}

// Globals, because the importer is registered as a plain function pointer and cannot carry state
// of its own.
std::vector<std::string> g_imported;
BOOL g_bImportWorks = TRUE;
// Stands in for a real importer: it notes the file's name, adding " kept" when it was not asked to
// delete, and returns the preset result. It leaves the file itself alone.
BOOL RecordImport(const CString& strPath, BOOL bDelete) {
  g_imported.push_back(fs::path(strPath.ToUtf8()).filename().string() + (bDelete ? "" : " kept"));
  return g_bImportWorks;
}

TEST_F(WaferFiles, ImportFolderFilesByTypeFailuresKeptAside) {
  const fs::path in = m_root / "kestl" / "datatemp";
  // The first listing creates the folder, open to its owner alone.
  EXPECT_TRUE(ListXmlImportFiles().empty());
  EXPECT_TRUE(fs::is_directory(in));
  EXPECT_EQ(fs::status(in).permissions() & fs::perms::all, fs::perms::owner_all);

  SetXmlScanImporter(2, &RecordImport);
  // b.xml is written before a.xml, so the expected order shows that the listing sorts by name.
  Write("b.xml", "<s><FileType>ScanData</FileType></s>", in);
  Write("a.xml", "<s><FileType>ScanData</FileType></s>", in);
  Write("a.map", "map", in);
  g_imported.clear();
  for (const CString& path : ListXmlImportFiles()) EXPECT_TRUE(ImportXmlScanFile(path));
  EXPECT_EQ(g_imported, (std::vector<std::string>{"a.xml", "b.xml"}));
  // RecordImport deletes nothing, so it is ImportXmlScanFile that removes the XML after a success.
  // The map beside it stays.
  EXPECT_FALSE(fs::exists(in / "a.xml"));
  EXPECT_TRUE(fs::exists(in / "a.map"));

  // A failed import and an unknown file are kept in "failed/", a taken name replaced by a fresh one.
  g_bImportWorks = FALSE;
  Write("c.xml", "<s><FileType>ScanData</FileType></s>", in);
  EXPECT_FALSE(ImportXmlScanFile(CString::FromUtf8((in / "c.xml").string())));
  // Uses the name c.xml again while "failed/" already holds one, so this file has to end up as
  // c-1.xml without overwriting the first.
  Write("c.xml", "not xml", in);
  EXPECT_FALSE(ImportXmlScanFile(CString::FromUtf8((in / "c.xml").string())));
  Write("s.xml", "<s><FileType>SequenceHeader</FileType></s>", in);
  // With no importer registered for its type, a recognised file counts as failed as well.
  SetXmlScanImporter(1, nullptr);
  EXPECT_FALSE(ImportXmlScanFile(CString::FromUtf8((in / "s.xml").string())));
  // The files in "failed/" are not listed again, so a failed import is not retried at each pass.
  EXPECT_TRUE(ListXmlImportFiles().empty());
  std::map<std::string, std::string> kept;
  for (const auto& e : fs::directory_iterator(in / "failed")) {
    std::ifstream f(e.path());
    kept[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(f), {});
  }
  EXPECT_EQ(kept, (std::map<std::string, std::string>{{"c.xml", "<s><FileType>ScanData</FileType></s>"},
                                                      {"c-1.xml", "not xml"},
                                                      {"s.xml", "<s><FileType>SequenceHeader</FileType></s>"}}));
  g_bImportWorks = TRUE;
  // The importers are shared by the whole process: without this, later tests would go on calling
  // the recorder.
  SetXmlScanImporter(2, &ImportSiteFile);

  // A folder that others may write to is not read at all.
  Write("d.xml", "<s><FileType>ScanData</FileType></s>", in);
  fs::permissions(in, fs::perms::others_write, fs::perm_options::add);
  EXPECT_TRUE(ListXmlImportFiles().empty());
  fs::permissions(in, fs::perms::others_write, fs::perm_options::remove);
  // The same file is listed again once the permission is gone, so it was the folder's mode that
  // held it back.
  EXPECT_EQ(ListXmlImportFiles().size(), 1u);
  fs::remove(in / "d.xml");
  // The folder has to be removed before a link can take its name.
  fs::remove_all(in);
  fs::create_directory_symlink(m_root / "in", in);
  EXPECT_TRUE(ListXmlImportFiles().empty());
}

TEST_F(WaferFiles, ScanFilesDeletedWhereTheyWereRead) {
  Z42::ScanData scan;
  scan.m_strXmlPath = Write("site.xml", "<x/>");
  scan.m_strMapPath = Write("site.map", "heights");
  // The XML is removed outright, while the map is kept under its name plus ".bak", contents
  // unchanged.
  EXPECT_TRUE(scan.DeleteFiles());
  EXPECT_FALSE(fs::exists(m_root / "in" / "site.xml"));
  EXPECT_FALSE(fs::exists(m_root / "in" / "site.map"));
  std::ifstream backup(m_root / "in" / "site.map.bak");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "heights");

  // Just the XML is written again. The missing map makes the result FALSE, but the XML is deleted
  // all the same.
  scan.m_strXmlPath = Write("site.xml", "<x/>");
  EXPECT_FALSE(scan.DeleteFiles());
  EXPECT_FALSE(fs::exists(m_root / "in" / "site.xml"));
}

TEST_F(WaferFiles, SequenceIndexFileOfALoneSite) {
  Z42::ScanData scan;
  scan.m_strRecipeId = u"R1";
  scan.m_strDocumentPath = u"/k/ScanData/2024/site1.qrl";
  Z42::Sequence sequence;
  sequence.SetSingleScan(scan);
  // The second call replaces the first scan and does not add to it, so the count stays at 1.
  sequence.SetSingleScan(scan);
  EXPECT_EQ(sequence.CountSites(), 1);
  const CString path = CString::FromUtf8((m_root / "index.xml").string());
  ASSERT_TRUE(Z42::WriteSequenceIndexFile(sequence, path));
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load(path));
  // A lone site is filed under slot 0 as site 0.
  const CXmlNode site = doc.GetDocumentElement().SelectSingleNode(u"/Sequence/Slot[@SlotNum='0']/Site");
  ASSERT_FALSE(site.IsNull());
  EXPECT_EQ(site.GetAttribute(u"SiteNum"), u"0");
  EXPECT_EQ(site.GetAttribute(u"QrlPath"), u"/k/ScanData/2024/site1.qrl");
  EXPECT_EQ(site.GetAttribute(u"RecipeID"), u"R1");
  // The writer does not create a missing parent folder, unlike the building of a command list; it
  // returns FALSE.
  EXPECT_FALSE(Z42::WriteSequenceIndexFile(sequence, CString::FromUtf8((m_root / "no" / "i.xml").string())));
}

}  // namespace wafer_site_files_test
