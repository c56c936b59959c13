// Wafer-profiler sequences: the header and its slot folders, the queries the toolbar lists, the index
// file read back, the statistics definition file and the building of a sequence's documents.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "ProxyBarGraph.h"
#include "ScanData.h"
#include "Sequence.h"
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
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_root, ec);
    unsetenv("QUORLANDS_KESTL");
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
}

TEST_F(WaferSequences, HeadersOutOfBoundsOrNotXmlAreRefused) {
  std::string manySlots;
  for (int i = 0; i <= Z42::kMaxEntries; ++i) manySlots += "<Slot SlotNum=\"1\"/>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"negative site", Header("<Site SiteNum=\"-1\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"1\"/>")},
      {"site too large", Header("<Site SiteNum=\"10000\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"1\"/>")},
      {"slot not a number", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", "<Slot SlotNum=\"../x\"/>")},
      {"slot missing", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", "<Slot/>")},
      {"too many slots", Header("<Site SiteNum=\"1\" ScanRecipeId=\"R1\"/>", manySlots)},
      {"not xml", "<SequenceData><Version>"},
  };
  for (const auto& c : cases) {
    Z42::Sequence sequence;
    EXPECT_FALSE(Z42::ParseSequenceFile(sequence, Write("in/bad.xml", c.text))) << c.name;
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
