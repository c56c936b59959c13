// Wafer-profiler sequences: the header and its slot folders, the queries the toolbar lists, the index
// file read back, the statistics definition file and the building of a sequence's documents.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "ScanData.h"
#include "Sequence.h"
#include "SiteImport.h"
#include "SpyLog.h"
#include "XmlScanFiles.h"

namespace wafer_sequences_test {

namespace fs = std::filesystem;

const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

class WaferSequences : public testing::Test {
 protected:
  void SetUp() override {
    m_root = g_tempBase / ("wafer-seq-" + std::to_string(getpid()) + "-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "in");
    setenv("QUORLANDS_KESTL", (m_root / "kestl").c_str(), 1);
    fs::create_directories(m_root / "templates");
    SetZ42TemplateFolder(CString::FromUtf8((m_root / "templates").string() + "/"));
  }
  void TearDown() override {
    SetZ42TemplateFolder(CString());
    std::error_code ec;
    fs::remove_all(m_root, ec);
    unsetenv("QUORLANDS_KESTL");
  }
  static std::string Log() {
    std::ifstream in(GetSpyLogPath().ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CString Write(const fs::path& relative, const std::string& text) {
    const fs::path path = m_root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return CString::FromUtf8(path.string());
  }
  fs::path m_root;
};

std::string Header(const std::string& sites, const std::string& slotList) {
  return "<?xml version=\"1.0\"?>\n<SequenceData>\n  <Version>2.1</Version>\n  <FilePath>d:\\runs\\seq1.xml</FilePath>\n"
         "  <LastModified>2024-03-07</LastModified>\n  <FileType>SequenceHeader</FileType>\n  <!-- profiler -->\n"
         "  <Operator>someone</Operator>\n  <SequenceProperties><RecipeId>SEQ</RecipeId><Sites>" + sites +
         "</Sites><Slots>" + slotList + "</Slots></SequenceProperties>\n</SequenceData>\n";
}

const char kSite[] =
    "<?xml version=\"1.0\"?>\n<ScanData><Version>1.0</Version><FilePath>d:\\in\\step7.xml</FilePath>"
    "<FileType>ScanData</FileType><ScanDataProperties><RecipeId>R1</RecipeId><DataType>profile</DataType>"
    "<Units>nm</Units></ScanDataProperties></ScanData>\n";

TEST_F(WaferSequences, HeaderReadsItsTextsSitesAndSlots) {
  const CString path = Write("in/seq1.xml", Header("<Site SiteNum=\"7\" ScanRecipeId=\"R1\"/><!-- c --><Mark/>"
                                                   "<Site SiteNum=\" 9 \" ScanRecipeId=\"R2\"/>",
                                                   "<Slot SlotNum=\"1\"/><Slot SlotNum=\"04\"/>"));
  Z42::Sequence sequence;
  ASSERT_TRUE(Z42::ParseSequenceFile(sequence, path));
  EXPECT_EQ(sequence.m_strVersion, u"2.1");
  EXPECT_EQ(sequence.m_strFilePath, u"d:\\runs\\seq1.xml");
  EXPECT_EQ(sequence.m_strLastModified, u"2024-03-07");
  EXPECT_EQ(sequence.m_strFileType, u"SequenceHeader");
  EXPECT_EQ(sequence.m_strRecipeId, u"SEQ");
  EXPECT_EQ(sequence.m_strXmlPath, path);
  ASSERT_EQ(sequence.m_sites.size(), 2u);
  EXPECT_EQ(sequence.m_sites[7], u"R1");
  EXPECT_EQ(sequence.m_sites[9], u"R2");
  ASSERT_EQ(sequence.m_slotNumbers.size(), 2u);
  EXPECT_EQ(sequence.m_slotNumbers[0], u"1");
  EXPECT_EQ(sequence.m_slotNumbers[1], u"4");
  const std::string log = Log();
  for (const char* tag : {"Operator", "Mark"})
    EXPECT_NE(log.find(std::string("INFOS: unknown xml tag \"") + tag + "\""), std::string::npos) << tag;
  for (const char* node : {"#comment", "comment", "#text", "text"})
    EXPECT_EQ(log.find(std::string("unknown xml tag \"") + node + "\""), std::string::npos) << node;
}

TEST_F(WaferSequences, HeadersOutOfBoundsOrNotXmlAreRefused) {
  std::string manySlots;
  for (int i = 0; i <= Z42::kMaxEntries; ++i) manySlots += "<Slot SlotNum=\"1\"/>";
  // an entity within the declaration's bound, referenced in a site's number: 11 MB once expanded
  const std::string entity = "<!DOCTYPE SequenceData [<!ENTITY e \"" + std::string(58 * 1024, '7') + "\">]>\n";
  std::string references;
  for (int i = 0; i < 200; ++i) references += "&e;";
  std::string entities = Header("<Site SiteNum=\"" + references + "\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"1\"/>");
  entities.insert(entities.find('\n') + 1, entity);
  const struct {
    const char* name;
    std::string text;
    const char* said = nullptr;  // the reason in the trace, when the row names it
  } cases[] = {
      {"negative site", Header("<Site SiteNum=\"-1\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"1\"/>")},
      {"site too large", Header("<Site SiteNum=\"10000\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"1\"/>")},
      {"slot not a number", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"../x\"/>")},
      {"slot missing", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", "<Slot/>")},
      {"too many slots", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", manySlots)},
      {"not xml", "<SequenceData><Version>"},
      {"an entity of 58 KB referenced 200 times in a site's number", entities, "entity references stand for more than"},
  };
  for (const auto& c : cases) {
    Z42::Sequence sequence;
    EXPECT_FALSE(Z42::ParseSequenceFile(sequence, Write("in/bad.xml", c.text))) << c.name;
    if (c.said) EXPECT_NE(Log().find(c.said), std::string::npos) << c.name;
  }
}

TEST_F(WaferSequences, SiteFilesReadFromSlotFoldersAndUnreadableOnesKeptPartly) {
  Write("in/seq1/slot1/step7.xml", kSite);
  Write("in/seq1/slot1/step9.xml", "<ScanData><Version>");
  Z42::Sequence sequence;
  ASSERT_TRUE(Z42::ParseSequenceFile(
      sequence, Write("in/seq1.xml", Header("<Site SiteNum=\"7\" ScanRecipeId=\"R1\"/><Site SiteNum=\"9\" ScanRecipeId=\"R1\"/>",
                                            "<Slot SlotNum=\"1\"/>"))));
  ASSERT_TRUE(Z42::LoadSequenceScans(sequence, CString::FromUtf8((m_root / "in" / "seq1").string())));
  ASSERT_EQ(sequence.m_slots.size(), 1u);
  const Z42::Sequence::SlotData& slot = sequence.m_slots[0];
  EXPECT_EQ(slot.m_strPath, CString::FromUtf8((m_root / "in" / "seq1" / "slot1").string() + "/"));
  ASSERT_EQ(slot.m_scans.size(), 2u);
  EXPECT_EQ(slot.m_scans.at(7).m_strRecipeId, u"R1");
  EXPECT_EQ(slot.m_scans.at(7).m_strFilePath, u"d:\\in\\step7.xml");
  // The unreadable site is there, with the paths it was read from.
  EXPECT_EQ(slot.m_scans.at(9).m_strXmlPath, CString::FromUtf8((m_root / "in/seq1/slot1/step9.xml").string()));
  EXPECT_EQ(sequence.CountSites(), 2);
}

Z42::ScanData Scan(const char* recipe, const std::string& document) {
  Z42::ScanData scan;
  scan.m_strRecipeId = CString::FromUtf8(recipe);
  scan.m_strFilePath = scan.m_strDocumentPath = CString::FromUtf8(document);
  return scan;
}

TEST_F(WaferSequences, RecipesInOrderAndScansWithTheirStatisticsEntry) {
  const std::string base = (m_root / "SeqData" / "stamp").string();
  Z42::Sequence sequence;
  sequence.m_slots.resize(2);
  sequence.m_slots[0].m_scans[3] = Scan("R2", base + "/slot1/a.qrl");
  sequence.m_slots[0].m_scans[5] = Scan("R1", base + "/slot1/b.qrl");
  sequence.m_slots[1].m_scans[1] = Scan("r1", base + "/slot2/a.qrl");
  sequence.m_slots[1].m_scans[5] = Scan("R1", base + "/slot2/b.qrl");
  std::vector<CString> ids;
  sequence.GetRecipeIds(ids);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], u"R2");
  EXPECT_EQ(ids[1], u"R1");
  EXPECT_EQ(ids[2], u"r1");
  EXPECT_EQ(sequence.GetSequenceFolder(), CString::FromUtf8(base + "/"));

  std::vector<Z42::ScanData> scans;
  ASSERT_TRUE(sequence.GetScansOfRecipe(u"R1", scans, TRUE));
  ASSERT_EQ(scans.size(), 2u);  // no statistics document yet
  Write("SeqData/stamp/R1Stat.qrl", "doc");
  ASSERT_TRUE(sequence.GetScansOfRecipe(u"R1", scans, TRUE));
  ASSERT_EQ(scans.size(), 3u);
  EXPECT_EQ(scans[2].m_strDocumentPath, CString::FromUtf8(base + "/R1Stat.qrl"));
  EXPECT_EQ(scans[2].m_strRecipeId, u"R1");
  ASSERT_TRUE(sequence.GetScansOfRecipe(u"R1", scans, FALSE));
  EXPECT_EQ(scans.size(), 2u);
}

TEST_F(WaferSequences, IndexFileReadBackWithNonAsciiPaths) {
  Z42::Sequence written;
  written.m_slots.resize(2);
  written.m_slots[0].m_scans[7] = Scan("R1", "/données/slot1/étape7.qrl");
  written.m_slots[1].m_scans[2] = Scan("R2", "/données/slot2/step2.qrl");
  const CString path = CString::FromUtf8((m_root / "index.xml").string());
  ASSERT_TRUE(Z42::WriteSequenceIndexFile(written, path));
  Z42::Sequence read;
  ASSERT_TRUE(Z42::ReadSequenceIndexFile(read, path));
  ASSERT_EQ(read.m_slots.size(), 2u);
  const Z42::ScanData& scan = read.m_slots[0].m_scans.at(7);
  EXPECT_EQ(scan.m_strDocumentPath, CString::FromUtf8("/données/slot1/étape7.qrl"));
  EXPECT_EQ(scan.m_strFilePath, scan.m_strDocumentPath);
  EXPECT_EQ(scan.m_strRecipeId, u"R1");
  EXPECT_EQ(read.m_slots[1].m_scans.at(2).m_strRecipeId, u"R2");

  for (const char* bad : {"<Sequence><Slot><Site SiteNum=\"x\" QrlPath=\"/a.qrl\"/></Slot></Sequence>",
                          "<Sequence/>", "<Other><Slot/></Other>", "<Sequence><Slot>"})
    EXPECT_FALSE(Z42::ReadSequenceIndexFile(read, Write("bad.xml", bad))) << bad;
}

TEST_F(WaferSequences, StatisticsDefinitionGroupsEachSlotsOwnScans) {
  Z42::Sequence sequence;
  sequence.m_slots.resize(2);
  sequence.m_slots[0].m_scans[1] = Scan("R1", "/s/slot1/step1.qrl");
  sequence.m_slots[0].m_scans[2] = Scan("R2", "/s/slot1/step2.qrl");
  sequence.m_slots[1].m_scans[1] = Scan("R1", "/s/slot2/step1.qrl");
  EXPECT_EQ(Z42::FormatStatisticsDefinition(sequence, u"R1").ToUtf8(),
            "KX_STATISTICS_FILE\n\nGROUP_NUMBERS 2\nHEADER_END\n"
            "GROUP1\nGROUP_NAME SLOT0\nFILE_LIST_BEGIN\n/s/slot1/step1.qrl\nFILE_LIST_END\nGROUP_END\n"
            "GROUP2\nGROUP_NAME SLOT1\nFILE_LIST_BEGIN\n/s/slot2/step1.qrl\nFILE_LIST_END\nGROUP_END\n");
}

// A progress window that records its depth and can answer a cancel.
class CountingBarGraph : public IBarGraph {
 public:
  void PushLevel() override { ++m_depth; }
  void PopLevel() override {
    if (m_depth > 0) --m_depth;
  }
  void Reset() override {
    m_depth = 0;
    ++m_resets;
  }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override {
    if (!m_cancel) return 1;
    Reset();
    return 0;
  }
  void SetText(const CString& text) override { m_text = text; }
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_depth; }
  UINT GetResetCount() const override { return m_resets; }
  int m_depth = 0;
  UINT m_resets = 0;
  bool m_cancel = false;
  CString m_text;
};

TEST_F(WaferSequences, StatisticsBuildingClosesItsProgressLevelOnEveryPath) {
  CountingBarGraph progress;
  progress.PushLevel();  // an outer level of the caller's stays open
  CString index;

  // A site whose document cannot be named fails the building.
  Z42::Sequence failing;
  failing.m_slots.resize(1);
  failing.m_slots[0].m_strPath = u"/x/slot1/";
  failing.m_slots[0].m_scans[1] = Z42::ScanData();
  EXPECT_FALSE(Z42::BuildSequenceStatistics(failing, TRUE, &progress, index));
  EXPECT_EQ(progress.m_depth, 1);
  EXPECT_EQ(index.Left(GetKestlFolder().GetLength() + 14), GetKestlFolder() + u"drosk/SeqData/");
  EXPECT_EQ(index.Right(4), u".xml");

  // A cancel resets the window.
  progress.m_cancel = true;
  EXPECT_FALSE(Z42::BuildSequenceStatistics(failing, TRUE, &progress, index));
  EXPECT_EQ(progress.m_depth, 0);
  EXPECT_EQ(progress.m_resets, 1u);

  // Slots without scans give no recipe and no file.
  progress.m_cancel = false;
  progress.PushLevel();
  Z42::Sequence empty;
  empty.m_slots.resize(2);
  EXPECT_TRUE(Z42::BuildSequenceStatistics(empty, TRUE, &progress, index));
  EXPECT_EQ(progress.m_depth, 1);
  EXPECT_TRUE(Z42::BuildSequenceStatistics(empty, TRUE, nullptr, index));
}

std::string SiteOf(const std::string& name, const std::string& recipe, const std::string& dataType = "profile") {
  return "<?xml version=\"1.0\"?>\n<ScanData><FilePath>d:\\in\\" + name + ".xml</FilePath><FileType>ScanData</FileType>"
         "<ScanDataProperties><RecipeId>" + recipe + "</RecipeId><DataType>" + dataType +
         "</DataType><Units>nm</Units></ScanDataProperties></ScanData>\n";
}

// The files below a folder, relative, sorted, the import's time stamp replaced by "<stamp>".
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d");
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) out.push_back(std::regex_replace(fs::relative(e.path(), folder).string(), stamp, "<stamp>"));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(WaferSequences, StatisticsPerRecipeWithOrWithoutTheSummaryTemplate) {
  const struct {
    const char* name;
    const char* second;  // the recipe of site 8
    bool bTemplate;
    BOOL bResult;
    std::vector<std::string> files;
  } cases[] = {
      {"without the template", "R2", false, TRUE, {"<stamp>.xml", "<stamp>/R1Stat.sts", "<stamp>/R2Stat.sts"}},
      {"with the template", "R2", true, TRUE,
       {"<stamp>.xml", "<stamp>/R1Stat.qrl", "<stamp>/R1Stat.sts", "<stamp>/R2Stat.qrl", "<stamp>/R2Stat.sts"}},
      {"a recipe with a separator", "a/b", false, FALSE, {"<stamp>/R1Stat.sts"}},
      {"a recipe that climbs", "..", true, FALSE, {"<stamp>/R1Stat.qrl", "<stamp>/R1Stat.sts"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(m_root / "kestl" / "drosk");
    fs::remove(m_root / "templates" / "Statistical summary.qrl");
    if (c.bTemplate) Write("templates/Statistical summary.qrl", "summary");
    for (const char* slot : {"slot1", "slot2"}) {
      Write(std::string("in/seq1/") + slot + "/step7.xml", SiteOf("step7", "R1"));
      Write(std::string("in/seq1/") + slot + "/step8.xml", SiteOf("step8", c.second));
    }
    Z42::Sequence sequence;
    ASSERT_TRUE(Z42::ParseSequenceFile(
        sequence, Write("in/seq1.xml", Header("<Site SiteNum=\"7\" ScanRecipeId=\"R1\"/><Site SiteNum=\"8\" ScanRecipeId=\"R1\"/>",
                                              "<Slot SlotNum=\"1\"/><Slot SlotNum=\"2\"/>"))));
    ASSERT_TRUE(Z42::LoadSequenceScans(sequence, CString::FromUtf8((m_root / "in" / "seq1").string())));
    CountingBarGraph progress;
    progress.PushLevel();
    CString index;
    EXPECT_EQ(Z42::BuildSequenceStatistics(sequence, TRUE, &progress, index), c.bResult) << c.name;
    EXPECT_EQ(progress.m_depth, 1) << c.name;
    if (c.bResult) {
      EXPECT_TRUE(Z42::WriteSequenceIndexFile(sequence, index)) << c.name;
    }
    std::vector<std::string> files;
    for (const std::string& f : FilesBelow(m_root / "kestl" / "drosk" / "SeqData"))
      if (f.find("/slot") == std::string::npos) files.push_back(f);  // the sites' own documents apart
    EXPECT_EQ(files, c.files) << c.name;
    // Each slot's group lists that slot's own documents of the recipe.
    if (c.bResult) {
      const fs::path sts = m_root / "kestl" / "drosk" / "SeqData" / index.ToUtf8().substr(index.ToUtf8().rfind('/') + 1, 19) / "R1Stat.sts";
      std::ifstream in(sts, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, Z42::FormatStatisticsDefinition(sequence, u"R1").ToUtf8()) << c.name;
      EXPECT_NE(text.find("GROUP2\nGROUP_NAME SLOT1\nFILE_LIST_BEGIN\n" + sequence.m_slots[1].m_scans.at(7).m_strDocumentPath.ToUtf8() +
                          "\nFILE_LIST_END"),
                std::string::npos)
          << c.name << ": " << text;
      EXPECT_NE(sequence.m_slots[0].m_scans.at(7).m_strDocumentPath, sequence.m_slots[1].m_scans.at(7).m_strDocumentPath);
    }
  }
}

std::string Replaced(std::string s, const std::string& what, const std::string& with) {
  const size_t at = s.find(what);
  return at == std::string::npos ? s : s.replace(at, what.size(), with);
}

std::vector<std::string> g_boxes;
int RecordBox(const CString& strText, UINT, UINT) {
  g_boxes.push_back(strText.ToUtf8());
  return IDOK;
}
int g_nSunk = -1;
void Sink(const Z42::Sequence& sequence) { g_nSunk = static_cast<int>(sequence.m_slots.size()); }

TEST_F(WaferSequences, SequenceImportFailuresEachGiveTheirMessage) {
  const std::string oneSite = "<Site SiteNum=\"7\" ScanRecipeId=\"R1\"/>";
  const std::string oneSlot = "<Slot SlotNum=\"1\"/>";
  const struct {
    const char* name;
    std::string header;
    const char* site;  // slot1/step7.xml, none when null
    bool bFolder;      // the slot folder exists
    bool bBlockIndex;  // the sequences' data folder is a file
    BOOL bResult;
    std::string box;  // "P" stands for the header's path
  } cases[] = {
      {"syntax error", "<SequenceData><Version>", nullptr, true, false, FALSE, "Unable to parse sequence file \"P\""},
      {"missing folder", Header(oneSite, oneSlot), nullptr, false, false, FALSE,
       "Unable to parse correctly the sites used\nby the sequence file \"P\""},
      {"no slot", Header(oneSite, ""), nullptr, true, false, FALSE, "Invalid sequence file \"P\""},
      {"build failure", Header(oneSite, oneSlot), "other", true, false, FALSE,
       "Unable to create qrl files used\nby the sequence file \"P\""},
      {"index write failure", Header("", oneSlot), nullptr, true, true, FALSE,
       "Unable to create \"K/drosk/SeqData/<stamp>.xml\" used\nby the sequence file \"P\""},
      {"imported", Header("", oneSlot), nullptr, true, false, TRUE, ""},
  };
  const PFN_MESSAGE_BOX previous = SetMessageBoxHook(&RecordBox);
  SetSequenceSink(&Sink);
  const std::string kestl = (m_root / "kestl").string();
  for (const auto& c : cases) {
    fs::remove_all(m_root / "in");
    fs::remove_all(m_root / "kestl" / "drosk");
    if (c.bFolder) fs::create_directories(m_root / "in" / "seq1" / "slot1");
    if (c.site) Write("in/seq1/slot1/step7.xml", SiteOf("step7", "R1", c.site));
    if (c.bBlockIndex) Write("kestl/drosk/SeqData", "a file");
    const CString path = Write("in/seq1.xml", c.header);
    g_boxes.clear();
    g_nSunk = -1;
    EXPECT_EQ(ImportSequenceFile(path, TRUE, nullptr), c.bResult) << c.name;
    std::vector<std::string> expected;
    if (!c.box.empty())
      expected.push_back(Replaced(Replaced(c.box, "\"P\"", "\"" + path.ToUtf8() + "\""), "\"K/", "\"" + kestl + "/"));
    static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d");
    for (std::string& box : g_boxes) box = std::regex_replace(box, stamp, "<stamp>");
    EXPECT_EQ(g_boxes, expected) << c.name;
    // Only an import that worked hands its sequence on and deletes the header it read.
    EXPECT_EQ(g_nSunk, c.bResult ? 1 : -1) << c.name;
    EXPECT_EQ(fs::exists(m_root / "in" / "seq1.xml"), !c.bResult) << c.name;
  }
  SetSequenceSink(nullptr);
  SetMessageBoxHook(previous);
}

TEST_F(WaferSequences, DeletesOnlyTheFilesItRead) {
  const CString header = Write("in/seq1.xml", "<x/>");
  const CString site = Write("in/seq1/slot1/step1.xml", "<x/>");
  const CString named = Write("keep/precious.txt", "mine");
  Z42::Sequence sequence;
  sequence.m_strXmlPath = header;
  sequence.m_strFilePath = named;  // the header's own text names another file
  sequence.m_slots.resize(1);
  sequence.m_slots[0].m_strPath = CString::FromUtf8((m_root / "in/seq1/slot1").string() + "/");
  sequence.m_slots[0].m_scans[1].m_strXmlPath = site;
  sequence.m_slots[0].m_scans[1].m_strFilePath = named;
  sequence.DeleteFiles();
  EXPECT_FALSE(fs::exists(m_root / "in/seq1.xml"));
  EXPECT_FALSE(fs::exists(m_root / "in/seq1/slot1/step1.xml"));
  EXPECT_TRUE(fs::exists(m_root / "keep/precious.txt"));
}

}  // namespace wafer_sequences_test
