#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "NoValue.h"
#include "OutputFiles.h"
#include "ResultsTestEnv.h"
#include "StatisticsFiles.h"
#include "TextFile.h"

namespace {

namespace fs = std::filesystem;

struct Value {
  const char16_t* id;
  double value;
  const char16_t* unit;
};

// A document file and its results file, as a save with statistics files on leaves them.
void MakeDocument(const fs::path& doc, const std::vector<Value>& values) {
  fs::create_directories(doc.parent_path());
  std::ofstream(doc) << "doc";
  CRecordingOwner owner;
  CResultManager results(&owner);
  for (const Value& v : values) results.AddResult(1, v.id, v.unit, v.value, u"");
  ASSERT_TRUE(results.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc.string()))));
}

std::unique_ptr<TStatFileGroup> Group(const char16_t* name, int uid, const std::vector<fs::path>& files) {
  auto g = std::make_unique<TStatFileGroup>();
  g->m_strName = name;
  g->m_nUid = uid;
  for (const fs::path& f : files) g->m_Files.AddTail(CString::FromUtf8(f.string()));
  return g;
}

// The seven statistics as the population import defines them, computed plainly.
std::vector<double> Reference(std::vector<double> v) {
  v.erase(std::remove(v.begin(), v.end(), NO_VALUE), v.end());
  if (v.empty()) return std::vector<double>(7, NO_VALUE);
  double sum = 0, sum2 = 0;
  for (double x : v) sum += x, sum2 += x * x;
  const double n = static_cast<double>(v.size()), mean = sum / n;
  std::map<double, int> counts;
  for (double x : v) ++counts[x];
  std::vector<std::pair<double, double>> cumulative;  // value, fraction
  int running = 0;
  for (auto [x, c] : counts) cumulative.push_back({x, (running += c) / n});
  auto percentile = [&](double p) {
    if (cumulative.size() < 2) return NO_VALUE;
    if (p < cumulative[0].second) return cumulative[0].first;
    for (size_t j = 1; j < cumulative.size(); ++j)
      if (p < cumulative[j].second) {
        const auto [v0, c0] = cumulative[j - 1];
        const auto [v1, c1] = cumulative[j];
        return v0 + (p - c0) * (v1 - v0) / (c1 - c0);
      }
    return NO_VALUE;
  };
  return {mean,
          std::sqrt(std::fabs(sum2 / n - mean * mean)),
          *std::min_element(v.begin(), v.end()),
          *std::max_element(v.begin(), v.end()),
          percentile(0.25),
          percentile(0.75),
          percentile(0.5)};
}

class StatisticsTest : public ResultsTest {
 protected:
  // Two groups of three documents. Sq is missing at a2; b1 reports Sa in mm.
  void MakePopulation(int nGroups = 2) {
    MakeDocument(Path("lots/Site 1-North/a1.qrl"), {{u"Sa", 1.5, u"µm"}, {u"Sq", 2.0, u"µm"}});
    MakeDocument(Path("lots/Site B/a2.qrl"), {{u"Sa", 2.5, u"µm"}});
    MakeDocument(Path("lots/plain/a3.qrl"), {{u"Sa", 4.0, u"µm"}, {u"Sq", 5.0, u"µm"}});
    MakeDocument(Path("lots/b/b1.qrl"), {{u"Sa", 0.003, u"mm"}, {u"Sq", 1.0, u"µm"}});
    MakeDocument(Path("lots/b/b2.qrl"), {{u"Sa", 3.0, u"µm"}, {u"Sq", 1.0, u"µm"}});
    MakeDocument(Path("lots/b/b3.qrl"), {{u"Sa", 6.0, u"µm"}, {u"Sq", 4.0, u"µm"}});
    TStatFileGroupList groups;
    groups.push_back(
        Group(u"Lot A", 4, {Path("lots/Site 1-North/a1.qrl"), Path("lots/Site B/a2.qrl"), Path("lots/plain/a3.qrl")}));
    if (nGroups == 2)
      groups.push_back(Group(u"Lot B", 7, {Path("lots/b/b1.qrl"), Path("lots/b/b2.qrl"), Path("lots/b/b3.qrl")}));
    m_results.m_nNextGroupUid = 8;
    ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path("lots/pop.sts")), groups, m_results));
  }
  std::vector<double> Statistics(const char16_t* group, BOOL bGlobal, const char16_t* id) {
    std::vector<double> out;
    CStringArray names;
    m_results.GetSummaryStatisticNames(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
      double v = 0;
      CString unit;
      EXPECT_TRUE(m_results.GetParameterStatistic(group, bGlobal, id, names[i], v, unit));
      out.push_back(v);
    }
    return out;
  }
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "statistic " << i;
}

TEST_F(StatisticsTest, ADefinitionFileReadsBackAsWritten) {
  MakePopulation();
  EXPECT_EQ(ReadBytes(Path("lots/pop.sts")).rfind("KX_STATISTICS_FILE\r\n\r\nGROUP_NUMBERS 2\r\nGROUP_NEXT_UID 8\r\n"
                                                "HEADER_END\r\n\r\nGROUP1\r\nGROUP_NAME Lot A\r\nGROUP_UID 4\r\n"
                                                "FILE_LIST_BEGIN\r\n",
                                                0),
            0u);
  TStatFileGroupList groups;
  CString error;
  CResultManager other(&m_owner);
  ASSERT_TRUE(other.ImportResultsForStatFromDocListFile(Wide(Path("lots/pop.sts")), groups, error, FALSE));
  EXPECT_EQ(other.m_nNextGroupUid, 8);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]->m_strName, CString(u"Lot B"));
  EXPECT_EQ(groups[1]->m_nUid, 7);
  ASSERT_EQ(groups[0]->m_Files.GetCount(), 3);
  EXPECT_EQ(groups[0]->m_Files.GetHead(), Wide(Path("lots/Site 1-North/a1.qrl")));
  // With the results-files flag the names are those of the results files.
  groups.clear();
  ASSERT_TRUE(other.ImportResultsForStatFromDocListFile(Wide(Path("lots/pop.sts")), groups, error, TRUE));
  EXPECT_EQ(groups[0]->m_Files.GetHead(), Wide(Path("lots/Site 1-North/a1_results.txt")));
  EXPECT_TRUE(IsAllStatDocumentHaveExportedResults(Wide(Path("lots/pop.sts")), other));
  fs::remove(Path("lots/b/b2_results.txt"));
  EXPECT_FALSE(IsAllStatDocumentHaveExportedResults(Wide(Path("lots/pop.sts")), other));
}

TEST_F(StatisticsTest, AFileWithoutHeaderCountsOrUidsIsOneGroupNumberedByPosition) {
  WriteBytes(Path("one.sts"), "KX_STATISTICS_FILE\r\nHEADER_END\r\nGROUP1\r\nGROUP_NAME   Only\r\nGROUP_END\r\n");
  TStatFileGroupList groups;
  CString error;
  ASSERT_TRUE(m_results.ImportResultsForStatFromDocListFile(Wide(Path("one.sts")), groups, error, FALSE));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->m_strName, CString(u"Only"));
  EXPECT_EQ(groups[0]->m_nUid, 0);
  EXPECT_EQ(m_results.m_nNextGroupUid, 1);
}

// The disk fills while a results file is written over a complete one (in a batch run and on the
// desktop): the write fails and the complete file stays at its name, with nothing beside it.
TEST_F(StatisticsTest, AResultsFileCutByAFullDiskNeverReplacesTheCompleteOne) {
  fs::create_directories(Path("full"));
  const CString file = Wide(Path("full") / "d_results.txt");
  CResultManager small(&m_owner);
  small.AddResult(2, u"Sa", u"µm", 1.25, u"");
  ASSERT_TRUE(small.WriteResultsForStatistics(file));
  const std::string complete = ReadBytes(Path("full") / "d_results.txt");
  for (const BOOL bStrict : {TRUE, FALSE}) {
    const pid_t pid = fork();
    if (pid == 0) {
      QSetStrictOutputs(bStrict);
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{2048, 2048};  // writes past 2 KiB fail, as on a full disk
      setrlimit(RLIMIT_FSIZE, &limit);
      CResultManager large(&m_owner);
      for (int i = 0; i < 400; ++i) {
        CString id;
        id.Format(u"P%d", i);
        large.AddResult(2, id, u"µm", i * 0.5, u"");
      }
      std::_Exit(large.WriteResultsForStatistics(file) ? 1 : 0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut file was taken as written";
    EXPECT_EQ(ReadBytes(Path("full") / "d_results.txt"), complete);
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("full")), fs::directory_iterator()), 1);
  }
}

TEST_F(StatisticsTest, ResultsFilesNameTheSiteOfTheirFolder) {
  struct Case {
    const char* folder;
    std::string firstLine;
  };
  for (const Case& c : {Case{"Site 3-Left", "SITE_NAME\tLeft"}, Case{"site A", "SITE_NAME\tA"},
                        Case{"Site 2-", "SITE_NAME"},
                        Case{"Sites", "SITE_NAME\ts"}, Case{"other", "SITE_NAME"}}) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(Path(c.folder));
    CResultManager r(&m_owner);
    r.AddResult(2, u"Sa", u"µm", 1.25, u"");
    r.AddResult(2, u"Sz", u"", NO_VALUE, u"");
    r.RegisterTitle(2, u"[2] Parameters");
    const CString file = Wide(Path(c.folder) / "d_results.txt");
    ASSERT_TRUE(r.WriteResultsForStatistics(file));
    CTextFile in;
    ASSERT_TRUE(in.OpenForRead(file));
    EXPECT_TRUE(in.IsUnicode());
    std::vector<std::string> lines;
    CString line;
    while (CTextFileReader::ReadString(in, line) || !line.IsEmpty()) lines.push_back(line.ToUtf8());
    in.Close();
    EXPECT_EQ(lines, (std::vector<std::string>{c.firstLine, "Sa\tSa\t1.250000\tµm", "Sz\tSz\t-8888.000000\t"}));
  }
}

TEST_F(StatisticsTest, APopulationImportsGroupsSitesValuesAndStatisticsInBlockOrder) {
  MakePopulation();
  m_results.AddResult(3, u"Own", u"", 1, u"");
  m_results.ImportResultsForStatFromDocuments(Wide(Path("lots/pop.sts")));
  ASSERT_TRUE(m_results.IsStatisticsLoaded());
  EXPECT_TRUE(s_boxes.empty());
  EXPECT_EQ(m_results.m_nGroupCount, 2);
  EXPECT_EQ(m_results.m_nTotalSiteCount, 6);
  EXPECT_EQ(m_results.m_nParameterCount, 2);

  // Kinds in list order: the document's own value, then each group's block, then the global one.
  std::vector<int> kinds;
  for (POSITION pos = m_results.GetHolders().GetHeadPosition(); pos;)
    kinds.push_back(m_results.GetHolders().GetNext(pos)->m_nKind);
  std::vector<int> want = {1};
  for (int g = 0; g < 2; ++g) {
    want.insert(want.end(), {9, 10, 10, 10});
    for (int p = 0; p < 2; ++p) want.insert(want.end(), {11, 11, 11, 12, 12, 12, 12, 12, 12, 12});
  }
  want.push_back(9);
  want.insert(want.end(), 14, 12);
  EXPECT_EQ(kinds, want);

  CStringArray names;
  m_results.GetStatisticsGroupNames(names);
  ASSERT_EQ(names.GetSize(), 2);
  EXPECT_EQ(names[1], CString(u"Lot B"));
  m_results.GetStatisticsNames(names);
  ASSERT_EQ(names.GetSize(), 2);
  EXPECT_EQ(names[0], CString(u"Sa"));
  EXPECT_EQ(names[1], CString(u"Sq"));
  EXPECT_EQ(m_results.GetStatisticCount(), 7);
  EXPECT_EQ(m_results.GetStatisticsGroupUidByName(u"Lot B"), 7);
  EXPECT_EQ(m_results.GetStatisticsGroupNameByUid(4), CString(u"Lot A"));
  EXPECT_EQ(m_results.GetStatisticsGroupIndexByUid(7), 1);
  EXPECT_EQ(m_results.GetGroupSiteCountByName(u"Lot A"), 3);
  EXPECT_EQ(m_results.FindStatisticsGroupByName(u"missing"), nullptr);
  EXPECT_EQ(m_results.GetStatisticsHolderAt(2), nullptr);

  // Sites: from the folder, else by position.
  POSITION at = m_results.GetStatisticsHolderAt(0);
  m_results.GetHolders().GetNext(at);
  std::vector<std::string> sites;
  for (int i = 0; i < 3; ++i) sites.push_back(Narrow(m_results.GetHolders().GetNext(at)->m_strIdentifier));
  EXPECT_EQ(sites, (std::vector<std::string>{"North", "B", "3"}));

  CArray<double, double> values;
  CString unit;
  m_results.GetParameterSiteValues(u"Lot B", FALSE, u"Sa", values, unit);
  ASSERT_EQ(values.GetSize(), 3);
  EXPECT_NEAR(values[0], 3.0, 1e-12);  // reported in mm, converted to the first document's µm
  EXPECT_EQ(unit, CString(u"µm"));
  ExpectNear(Statistics(u"Lot A", FALSE, u"Sa"), Reference({1.5, 2.5, 4.0}));
  ExpectNear(Statistics(u"Lot A", FALSE, u"Sq"), Reference({2.0, NO_VALUE, 5.0}));
  ExpectNear(Statistics(u"Lot B", FALSE, u"Sq"), Reference({1.0, 1.0, 4.0}));
  ExpectNear(Statistics(u"", TRUE, u"Sa"), Reference({1.5, 2.5, 4.0, 3.0, 3.0, 6.0}));
  ExpectNear(Statistics(u"", TRUE, u"Sq"), Reference({2.0, NO_VALUE, 5.0, 1.0, 1.0, 4.0}));

  EXPECT_EQ(ReadBytes(Path("lots/pop_values.txt")),
            "\t\tSa\tSq\t\r\n"
            "\t\t\xB5m\t\xB5m\t\r\n"
            "Lot A\tNorth\t1.500000\t2.000000\t\r\n"
            "Lot A\tB\t2.500000\t*****\t\r\n"
            "Lot A\t3\t4.000000\t5.000000\t\r\n"
            "Lot B\t1\t3.000000\t1.000000\t\r\n"
            "Lot B\t2\t3.000000\t1.000000\t\r\n"
            "Lot B\t3\t6.000000\t4.000000\t\r\n");

  m_results.RemoveKinds9To12();
  EXPECT_EQ(Describe(m_results), (std::vector<std::string>{"3 1 Own=1"}));
  EXPECT_EQ(m_results.m_nNextGroupUid, 0);
}

// A value reported in another unit of its kind joins the population in the first document's unit:
// lengths, squared lengths and ratios of lengths, each factor taken where it stands; a unit of
// another kind leaves the value as it is.
TEST_F(StatisticsTest, ValuesInAnotherUnitJoinInTheFirstDocumentsUnit) {
  const double um = 1e-3, nm = 1e-6, inch = 25.4;  // in millimetres
  struct Case {
    const char16_t* first;
    const char16_t* other;
    double value;
    double want;
  } cases[] = {
      {u"µm", u"mm", 0.003, 0.003 / um},
      {u"µm", u"in", 0.001, 0.001 * inch / um},
      {u"µm2", u"mm2", 2e-6, 2e-6 / (um * um)},
      {u"µm/mm", u"nm/µm", 5, 5 * (nm / um) / (um / 1)},
      {u"nm/µm", u"µm/in", 4, 4 * (um / inch) / (nm / um)},
      {u"µm", u"%", 7, 7},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(CString(c.first)) + " <- " + Narrow(CString(c.other)));
    const std::string folder = "units/" + std::to_string(++n);
    MakeDocument(Path(folder + "/a.qrl"), {{u"P", 1.0, c.first}});
    MakeDocument(Path(folder + "/b.qrl"), {{u"P", c.value, c.other}});
    TStatFileGroupList groups;
    groups.push_back(Group(u"g", 1, {Path(folder + "/a.qrl"), Path(folder + "/b.qrl")}));
    ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path(folder + "/pop.sts")), groups, m_results));
    s_boxes.clear();
    m_results.ImportResultsForStatFromDocuments(Wide(Path(folder + "/pop.sts")));
    ASSERT_TRUE(m_results.IsStatisticsLoaded());
    CArray<double, double> values;
    CString unit;
    m_results.GetParameterSiteValues(u"g", FALSE, u"P", values, unit);
    ASSERT_EQ(values.GetSize(), 2);
    EXPECT_EQ(unit, CString(c.first));
    EXPECT_NEAR(values[0], 1.0, 1e-9);
    EXPECT_NEAR(values[1], c.want, 1e-6 * std::fabs(c.want));
  }
}

TEST_F(StatisticsTest, OneGroupHasNoGlobalBlockAndAnswersToAnyName) {
  MakePopulation(1);
  m_results.ImportResultsForStatFromDocuments(Wide(Path("lots/pop.sts")));
  EXPECT_EQ(m_results.GetGroupSiteCountByName(u"whatever"), 3);
  // All documents are then the one group: a summary of all populations shows its statistics.
  ExpectNear(Statistics(u"", TRUE, u"Sa"), Reference({1.5, 2.5, 4.0}));
  // While the master page is edited the population stays.
  m_owner.m_bMasterPage = TRUE;
  m_results.RemoveKinds9To12();
  EXPECT_FALSE(m_results.IsStatisticsLoaded());
  EXPECT_NE(m_results.FindStatisticsGroupByName(u"Lot A"), nullptr);
}

TEST_F(StatisticsTest, AFrameThatMeasuredNothingDoesNotHideAnotherFramesValueOfTheSameName) {
  // A wrinkle frame never measured and a complexity frame both publish "Horizontal Area", in either order.
  for (bool bNoValueFirst : {true, false}) {
    SCOPED_TRACE(bNoValueFirst);
    const fs::path first = Path("merge/d1.qrl"), second = Path("merge/d2.qrl");
    fs::create_directories(first.parent_path());
    std::ofstream(first) << "doc";
    {
      CRecordingOwner owner;
      CResultManager results(&owner);
      const double values[2] = {bNoValueFirst ? NO_VALUE : 101.0, bNoValueFirst ? 101.0 : NO_VALUE};
      for (int frame = 0; frame < 2; ++frame) results.AddResult(frame + 1, u"Horizontal Area", u"µm2", values[frame], u"");
      ASSERT_TRUE(results.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(first.string()))));
    }
    MakeDocument(second, {{u"Horizontal Area", 99.0, u"µm2"}});
    TStatFileGroupList groups;
    groups.push_back(Group(u"Lot", 1, {first, second}));
    ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path("merge/pop.sts")), groups, m_results));
    m_results.ImportResultsForStatFromDocuments(Wide(Path("merge/pop.sts")));
    ExpectNear(Statistics(u"", TRUE, u"Horizontal Area"), Reference({101.0, 99.0}));
  }
}

TEST_F(StatisticsTest, TwoFramesMeasuringOneNameEachKeepTheirValuesInThePopulation) {
  // Two areal tables of frames 4 and 9 (pages in either order of computation), with a third frame
  // that measured nothing under the same name; a document with one table; a document whose second
  // table measured nothing.
  struct Frame {
    int id;
    double sa;
  };
  const std::vector<std::vector<Frame>> documents = {
      {{4, 1.0}, {9, 10.0}, {12, NO_VALUE}}, {{9, 20.0}, {4, 2.0}}, {{4, 3.0}}, {{4, 4.0}, {9, NO_VALUE}}};
  std::vector<fs::path> files;
  for (size_t d = 0; d < documents.size(); ++d) {
    files.push_back(Path("twice/d" + std::to_string(d) + ".qrl"));
    fs::create_directories(files.back().parent_path());
    std::ofstream(files.back()) << "doc";
    CRecordingOwner owner;
    CResultManager results(&owner);
    for (const Frame& f : documents[d]) results.AddResult(f.id, u"Sa", u"µm", f.sa, u"");
    ASSERT_TRUE(results.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(files.back().string()))));
  }
  TStatFileGroupList groups;
  groups.push_back(Group(u"Lot", 1, files));
  ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path("twice/pop.sts")), groups, m_results));
  m_results.ImportResultsForStatFromDocuments(Wide(Path("twice/pop.sts")));
  EXPECT_TRUE(s_boxes.empty());

  // Each name's values, per document, as the frames measured them: under the bare name where one
  // frame of the document measured, under the name and the frame's id where several did.
  std::map<std::u16string, std::vector<double>> want;
  for (size_t d = 0; d < documents.size(); ++d) {
    int measured = 0;
    for (const Frame& f : documents[d]) measured += f.sa != NO_VALUE;
    for (const Frame& f : documents[d]) {
      if (f.sa == NO_VALUE) continue;
      const std::u16string name = measured > 1 ? u"Sa [" + CString::FromUtf8(std::to_string(f.id)).str() + u"]" : u"Sa";
      want[name].resize(documents.size(), NO_VALUE);
      want[name][d] = f.sa;
    }
  }
  CStringArray names;
  m_results.GetStatisticsNames(names);
  std::set<std::u16string> got;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) got.insert(names[i].str());
  std::set<std::u16string> wanted;
  for (const auto& [name, values] : want) wanted.insert(name);
  EXPECT_EQ(got, wanted);
  for (const auto& [name, values] : want) {
    SCOPED_TRACE(Narrow(CString(name.c_str())));
    CArray<double, double> site;
    CString unit;
    m_results.GetParameterSiteValues(u"Lot", FALSE, name.c_str(), site, unit);
    ASSERT_EQ(site.GetSize(), static_cast<INT_PTR>(values.size()));
    for (size_t d = 0; d < values.size(); ++d) EXPECT_EQ(site[static_cast<INT_PTR>(d)], values[d]) << "document " << d;
    ExpectNear(Statistics(u"", TRUE, name.c_str()), Reference(values));
  }
}

TEST_F(StatisticsTest, SummaryStatisticsOfSmallSamples) {
  const double a = 2e30;  // past the bounds the minimum and maximum once started from
  struct Case {
    const char* name;
    std::vector<double> values;
    std::vector<double> want;  // mean, std dev, min, max, lower quartile, upper quartile, median
  };
  const Case cases[] = {
      {"1 2 3 4", {1, 2, 3, 4}, {2.5, std::sqrt(1.25), 1, 4, 1, 3, 2}},
      {"one value", {7}, {7, 0, 7, 7, NO_VALUE, NO_VALUE, NO_VALUE}},
      {"no value", {NO_VALUE, NO_VALUE}, {NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}},
      // sums of the largest doubles would overflow: the statistics hold what the values hold
      {"four values of 1e308", {1e308, 1e308, 1e308, 1e308}, {1e308, 0, 1e308, 1e308, NO_VALUE, NO_VALUE, NO_VALUE}},
      {"±1e308", {-1e308, -1e308, 1e308, 1e308}, {0, 1e308, -1e308, 1e308, -1e308, 0, -1e308}},
      {"beyond 1e30", {a, a, 2 * a, 2 * a}, {1.5 * a, 0.5 * a, a, 2 * a, a, 1.5 * a, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CResultManager r(&m_owner);
    r.ComputeParameterStatistics(u"Sa", u"Sa", u"µm", c.values, nullptr);
    std::vector<double> got;
    for (POSITION pos = r.GetHolders().GetHeadPosition(); pos;) got.push_back(r.GetHolders().GetNext(pos)->m_dValue);
    ExpectNear(got, c.want);
  }
}

TEST_F(StatisticsTest, BrokenDefinitionAndResultsFilesLeaveNoHalfPopulation) {
  MakePopulation();
  const std::string good = ReadBytes(Path("lots/pop.sts"));
  const CString name = Wide(Path("lots/pop.sts"));
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"wrong first line", "KX_STATISTIC_FILE\r\n" + good.substr(20), ", not a statistics definition file"},
      {"cut inside a file list", good.substr(0, good.find("FILE_LIST_END")), ", Unexpexted end of file"},
      {"empty", "", ", Unexpexted end of file"},
      {"cut in the header", "KX_STATISTICS_FILE\r\nGROUP_NUMBERS 2\r\n", ", Unexpexted end of file"},
      {"more groups than lines", "KX_STATISTICS_FILE\r\nGROUP_NUMBERS 3\r\n" + good.substr(good.find("HEADER_END")),
       ", Unexpexted end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_boxes.clear();
    WriteBytes(Path("lots/pop.sts"), c.bytes);
    m_results.ImportResultsForStatFromDocuments(name);
    EXPECT_FALSE(m_results.IsStatisticsLoaded());
    EXPECT_TRUE(Describe(m_results).empty());
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], u"Error reading the file " + name + CString::FromUtf8(c.error));
  }
  s_boxes.clear();
  m_results.ImportResultsForStatFromDocuments(Wide(Path("lots/missing.sts")));
  ASSERT_EQ(s_boxes.size(), 1u);
  EXPECT_EQ(s_boxes[0], u"Error opening the file " + Wide(Path("lots/missing.sts")));

  // A results file with a line short of fields takes no part; an unreadable value is no value.
  WriteBytes(Path("lots/pop.sts"), good);
  CTextFile out;
  ASSERT_TRUE(out.Create(TRUE, Wide(Path("lots/b/b2_results.txt"))));
  out.WriteString(u"SITE_NAME\n");
  out.WriteString(u"Sa\tSa\t9.0\tµm\n");
  out.WriteString(u"Sq only a label\n");
  out.Close();
  ASSERT_TRUE(out.Create(TRUE, Wide(Path("lots/b/b3_results.txt"))));
  out.WriteString(u"SITE_NAME\n");
  out.WriteString(u"Sa\tSa\tn/a\tµm\n");
  out.Close();
  m_results.ImportResultsForStatFromDocuments(name);
  CArray<double, double> values;
  CString unit;
  m_results.GetParameterSiteValues(u"Lot B", FALSE, u"Sa", values, unit);
  ASSERT_EQ(values.GetSize(), 3);
  EXPECT_NEAR(values[0], 3.0, 1e-12);
  EXPECT_EQ(values[1], NO_VALUE);
  EXPECT_EQ(values[2], NO_VALUE);
  EXPECT_NE(LogText().find("Error reading the file " + Narrow(Wide(Path("lots/b/b2_results.txt")))), std::string::npos);
}


// A document names the definition file, so the values table is written only where it belongs: beside a
// definition file reached without parent steps, onto nothing but a plain file or a free name.
TEST_F(StatisticsTest, TheValuesTableIsWrittenOnlyBesideTheDefinitionFile) {
  MakePopulation();
  fs::create_directories(Path("elsewhere"));
  const std::string outside = Path("elsewhere/keep.txt").string();
  struct Case {
    const char* name;
    std::string definition;  // relative to the test folder
    std::function<void(const fs::path& values)> place;  // what stands at the table's name
    bool written;
  };
  const Case cases[] = {
      {"free name", "lots/pop.sts", [](const fs::path&) {}, true},
      {"plain file replaced", "lots/pop.sts", [](const fs::path& v) { std::ofstream(v) << "old"; }, true},
      {"link to another file", "lots/pop.sts", [&](const fs::path& v) { fs::create_symlink(outside, v); }, false},
      {"dangling link", "lots/pop.sts",
       [&](const fs::path& v) { fs::create_symlink(Path("elsewhere/new.txt"), v); }, false},
      {"folder", "lots/pop.sts", [](const fs::path& v) { fs::create_directory(v); }, false},
      {"FIFO", "lots/pop.sts", [](const fs::path& v) { ASSERT_EQ(::mkfifo(v.c_str(), 0600), 0); }, false},
      {"parent step", "lots/b/../pop.sts", [](const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path values = Path("lots/pop_values.txt");
    fs::remove_all(values);
    fs::remove(Path("elsewhere/new.txt"));
    std::ofstream(outside) << "keep";
    c.place(values);
    s_boxes.clear();
    m_results.ImportResultsForStatFromDocuments(Wide(Path(c.definition)));
    // The population is imported either way; only the table's write is refused.
    EXPECT_TRUE(m_results.IsStatisticsLoaded());
    EXPECT_EQ(ReadBytes(Path("elsewhere/keep.txt")), "keep");
    EXPECT_FALSE(fs::exists(Path("elsewhere/new.txt")));
    if (c.written) {
      EXPECT_TRUE(s_boxes.empty());
      EXPECT_EQ(ReadBytes(values).rfind("\t\tSa\tSq\t\r\n", 0), 0u);
    } else {
      ASSERT_EQ(s_boxes.size(), 1u);
      EXPECT_EQ(s_boxes[0], u"Statistical parameters export error : can't create " +
                                Wide(Path(c.definition)).Left(Wide(Path(c.definition)).GetLength() - 4) +
                                u"_values.txt");
    }
  }
}

}  // namespace

namespace {

// A results file of n parameters ("P0" .. ) beside the document, and a definition file of one group
// that lists the document nTimes, followed by nEmptyGroups groups without documents. groupNumbers, when
// given, is the header's count in place of the groups written.
void MakeWidePopulation(const fs::path& doc, int nParameters, int nTimes, const fs::path& definition,
                        int nEmptyGroups = 0, const char* groupNumbers = nullptr, const char* value = nullptr) {
  fs::create_directories(doc.parent_path());
  std::ofstream(doc) << "doc";
  fs::remove(GetDocumentResultsFileName(CString::FromUtf8(doc.string())).ToUtf8());
  CTextFile out;
  ASSERT_TRUE(out.Create(TRUE, GetDocumentResultsFileName(CString::FromUtf8(doc.string()))));
  out.WriteString(u"SITE_NAME\n");
  for (int k = 0; k < nParameters; ++k) {
    CString line;
    if (value)
      line.Format(u"P%d\tP%d\t%S\tum\n", k, k, value);
    else
      line.Format(u"P%d\tP%d\t%d.5\tum\n", k, k, k);
    out.WriteString(line);
  }
  out.Close();
  const std::string count = groupNumbers ? groupNumbers : std::to_string(1 + nEmptyGroups);
  std::string text = "KX_STATISTICS_FILE\n\nGROUP_NUMBERS " + count + "\nGROUP_NEXT_UID 1\nHEADER_END\n\nGROUP1\n"
                     "GROUP_NAME g\nGROUP_UID 0\nFILE_LIST_BEGIN\n";
  for (int k = 0; k < nTimes; ++k) text += doc.string() + "\n";
  text += "FILE_LIST_END\nGROUP_END\n";
  for (int k = 0; k < nEmptyGroups; ++k)
    text += "GROUP" + std::to_string(k + 2) + "\nGROUP_NAME e\nFILE_LIST_BEGIN\nFILE_LIST_END\nGROUP_END\n";
  std::ofstream(definition) << text;
}

// The document's results file replaced by nBytes: a "SITE_NAME" line, one value line, then "SITE_NAME"
// lines up to the size (sparse: zero bytes and no line feed past the first lines).
void ResizeResultsFile(const fs::path& doc, unsigned long long nBytes, bool bSparse) {
  const std::string path = GetDocumentResultsFileName(CString::FromUtf8(doc.string())).ToUtf8();
  std::string text = "\r\nP0\tP0\t0.5\tum\r\n";
  if (!bSparse)
    while (text.size() + 9 + 11 <= nBytes) text += "SITE_NAME\r\n";
  // the first line takes what is left as white space after its keyword
  text = "SITE_NAME" + std::string(bSparse ? 0 : nBytes - 9 - text.size(), ' ') + text;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::resize_file(path, nBytes);
}

}  // namespace

// A population holds one value per parameter and document, and seven statistics per parameter and
// group, each a result in memory: one that names more documents, groups or parameters than any real
// one, or more values or statistics in all, is refused with a message before they are made (unbounded,
// a thousand parameters in a thousand documents took 23 s and 467 MB; a thousand empty groups 14 s and
// 1.4 GB). A results file past its bound is refused before it is read (a 1 GiB sparse file without a
// line feed was read as one line for minutes), and so is a definition file.
TEST_F(StatisticsTest, APopulationPastItsBoundsIsRefusedWithAMessage) {
  const fs::path doc = Path("wide/d.qrl"), definition = Path("wide/pop.sts");
  const CString name = Wide(definition);
  const CString results = GetDocumentResultsFileName(Wide(doc));
  const unsigned long long bound = kMaxResultsFileBytes;
  auto statistics = [&](int nParameters, int nGroups) {
    CString m;
    m.Format(u"Error reading the population %s, more than %lld statistics (%d parameters, %d groups)",
             name.GetString(), kMaxPopulationValues, nParameters, nGroups);
    return m;
  };
  auto larger = [&] {
    CString m;
    m.Format(u"Error reading the file %s, larger than %llu bytes", results.GetString(), bound);
    return m;
  };
  auto populationBytes = [&] {
    CString m;
    m.Format(u"Error reading the population %s, more than %llu bytes in its results files", name.GetString(),
             kMaxPopulationResultsBytes);
    return m;
  };
  // the fewest parameters whose statistics over n group blocks pass the bound
  auto pastStatistics = [](int nBlocks) { return static_cast<int>(kMaxPopulationValues / (7LL * nBlocks)) + 1; };
  struct Case {
    const char* what;
    int nParameters, nTimes;
    CString message;  // empty: loads
    int nEmptyGroups = 0;
    const char* groupNumbers = nullptr;
    unsigned long long nResultsBytes = 0;  // the results file resized to this
    bool bSparse = false;
    unsigned long long nDefinitionBytes = 0;  // the definition file grown to this (zero bytes at its end)
  } cases[] = {
      {"at the bound of documents", 1, kMaxPopulationDocuments, CString()},
      {"one document too many", 1, kMaxPopulationDocuments + 1,
       u"Error reading the file " + name + u", more than 20000 documents"},
      {"one parameter too many", kMaxPopulationParameters + 1, 1,
       u"Error reading the population " + name + u", more than 5000 parameters"},
      {"too many values", 51, kMaxPopulationDocuments,
       u"Error reading the population " + name + u", more than 1000000 values (51 parameters, 20000 documents)"},
      {"one group too many", 1, 1, u"Error reading the file " + name + u", more than 20000 groups", 0, "20001"},
      {"a count of groups far past the file", 1, 1, u"Error reading the file " + name + u", more than 20000 groups", 0,
       "2000000000"},
      {"empty groups times parameters", 500, 1, statistics(500, 1000), 999},
      {"statistics one parameter past their bound", pastStatistics(143), 1, statistics(pastStatistics(143), 142), 141},
      {"results file at its bound", 1, 1, CString(), 0, nullptr, bound},
      {"results file one byte past its bound", 1, 1, larger(), 0, nullptr, bound + 1},
      {"sparse results file of 1 GiB without a line feed", 1, 1, larger(), 0, nullptr, 1ULL << 30, true},
      // every document's results file is one file within its own bound: the bytes read in all pass theirs
      {"results files past the bytes read in all", 1, static_cast<int>(kMaxPopulationResultsBytes / bound) + 1,
       populationBytes(), 0, nullptr, bound, true},
      {"definition file at its bound", 1, 1, CString(), 0, nullptr, 0, false, kMaxDefinitionFileBytes},
      {"definition file one byte past its bound", 1, 1,
       u"Error reading the file " + name + u", larger than 67108864 bytes", 0, nullptr, 0, false,
       kMaxDefinitionFileBytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeWidePopulation(doc, c.nParameters, c.nTimes, definition, c.nEmptyGroups, c.groupNumbers);
    if (c.nResultsBytes) ResizeResultsFile(doc, c.nResultsBytes, c.bSparse);
    if (c.nDefinitionBytes) fs::resize_file(definition, c.nDefinitionBytes);
    s_boxes.clear();
    if (c.message.IsEmpty() && c.nTimes > 1) {
      // the list is read whole (a whole import of as many documents is the benchmark's)
      TStatFileGroupList groups;
      CString error;
      EXPECT_TRUE(m_results.ImportResultsForStatFromDocListFile(name, groups, error, TRUE)) << error.ToUtf8();
      ASSERT_EQ(groups.size(), 1u);
      EXPECT_EQ(groups[0]->m_Files.GetCount(), kMaxPopulationDocuments);
      continue;
    }
    m_results.ImportResultsForStatFromDocuments(name);
    if (c.message.IsEmpty()) {
      EXPECT_TRUE(s_boxes.empty()) << (s_boxes.empty() ? "" : Narrow(s_boxes[0]));
      EXPECT_TRUE(m_results.IsStatisticsLoaded());
      CArray<double, double> values;
      CString unit;
      m_results.GetParameterSiteValues(u"g", FALSE, u"P0", values, unit);
      ASSERT_EQ(values.GetSize(), 1);
      EXPECT_EQ(values[0], 0.5);
      continue;
    }
    EXPECT_FALSE(m_results.IsStatisticsLoaded());
    EXPECT_TRUE(Describe(m_results).empty());
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], c.message);
  }
  // within the bounds, the import is whole
  MakeWidePopulation(doc, 300, 300, definition);
  s_boxes.clear();
  m_results.ImportResultsForStatFromDocuments(name);
  EXPECT_TRUE(s_boxes.empty());
  ASSERT_TRUE(m_results.IsStatisticsLoaded());
  CArray<double, double> values;
  CString unit;
  m_results.GetParameterSiteValues(u"g", FALSE, u"P299", values, unit);
  ASSERT_EQ(values.GetSize(), 300);
  EXPECT_EQ(values[299], 299.5);
}

// A population within its bounds whose values print long (a thousand parameters of 1e308 in each
// document print 317 KB a row): its table stops at its bound, never written in part, and what the
// name held stays; the population is imported all the same.
TEST_F(StatisticsTest, AValuesTablePastItsBoundIsNotWritten) {
  const fs::path doc = Path("long/d.qrl"), definition = Path("long/pop.sts");
  const CString values = GetPopulationValuesFileName(Wide(definition));
  char printed[400];
  const int nRowBytes = 1000 * (std::snprintf(printed, sizeof printed, "%lf", 1e308) + 1);
  const struct {
    const char* what;
    int nDocuments;
    bool bWritten;
  } cases[] = {
      {"a table within its bound", static_cast<int>(kMaxValuesFileBytes / nRowBytes) / 2, true},
      {"a table past its bound", static_cast<int>(kMaxValuesFileBytes / nRowBytes) + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeWidePopulation(doc, 1000, c.nDocuments, definition, 0, nullptr, "1e308");
    std::ofstream(values.ToUtf8(), std::ios::binary | std::ios::trunc) << "an earlier table\r\n";
    s_boxes.clear();
    m_results.ImportResultsForStatFromDocuments(Wide(definition));
    EXPECT_TRUE(m_results.IsStatisticsLoaded());
    const unsigned long long size = fs::file_size(values.ToUtf8());
    EXPECT_LE(size, kMaxValuesFileBytes);
    if (c.bWritten) {
      EXPECT_TRUE(s_boxes.empty()) << (s_boxes.empty() ? "" : Narrow(s_boxes[0]));
      EXPECT_GT(size, static_cast<unsigned long long>(nRowBytes) * c.nDocuments);
    } else {
      EXPECT_EQ(ReadBytes(values.ToUtf8()), "an earlier table\r\n");
      CString said;
      said.Format(u"Error exporting statistical data in the file %s, larger than %llu bytes", values.GetString(),
                  kMaxValuesFileBytes);
      ASSERT_EQ(s_boxes.size(), 1u);
      EXPECT_EQ(s_boxes[0], said);
    }
    // nothing written beside the name stays
    for (const auto& e : fs::directory_iterator(Path("long")))
      EXPECT_TRUE(e.path().extension() != ".tmp" && e.path().filename().string().find("values.txt.") == std::string::npos)
          << e.path();
  }
}

// A million values at the bound take more memory than a process may have: the import that runs out
// says so in a message and leaves no half population, in a child process whose address space is
// bounded to what it holds now and 256 MiB more (before, the allocation failure went out of the import
// and ended the process).
TEST_F(StatisticsTest, AnImportThatRunsOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve the address space that the limit bounds";
#endif
  const fs::path doc = Path("huge/d.qrl"), definition = Path("huge/pop.sts");
  MakeWidePopulation(doc, 1000, static_cast<int>(kMaxPopulationValues / 1000), definition);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t bound = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (256u << 20);
    const rlimit limit{bound, bound};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
    s_boxes.clear();
    try {
      m_results.ImportResultsForStatFromDocuments(Wide(definition));
    } catch (...) {
      ::_exit(2);
    }
    const bool said = s_boxes.size() == 1 && s_boxes[0] == u"Not enough memory to import the population " + Wide(definition);
    ::_exit(said && !m_results.IsStatisticsLoaded() && Describe(m_results).empty() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the failure left the import; 3: no message, or a half population";
}

// Populations of documents saved before the two isotropies had two keys and before parameter keys said
// their cut-off in mm: the texture direction's isotropy stays "Isotropy", the isotropy study's (told
// by the periodicity that follows it) joins "Isotropy (form removed)", and a parameter's old key
// joins today's; a chart saved with an old key still finds its statistics.
TEST_F(StatisticsTest, ResultsFilesOfEarlierVersionsJoinTodaysKeys) {
  struct Published {
    int owner;
    Value v;
  };
  auto make = [&](const char* name, const std::vector<Published>& values, bool bEarlierVersion = false) {
    const fs::path doc = Path(std::string("old/") + name);
    fs::create_directories(doc.parent_path());
    std::ofstream(doc) << "doc";
    const CString file = GetDocumentResultsFileName(CString::FromUtf8(doc.string()));
    if (bEarlierVersion) {
      // As an earlier version wrote it: every value under its frame's name, two frames' alike.
      std::u16string text = u"\uFEFFSITE_NAME\n";
      for (const Published& p : values) {
        CString line;
        line.Format(u"%s\t%s\t%lf\t%s\n", p.v.id, p.v.id, p.v.value, p.v.unit);
        text += line.str();
      }
      WriteBytes(file.ToUtf8(), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
      return doc;
    }
    CRecordingOwner owner;
    CResultManager results(&owner);
    for (const Published& p : values) results.AddResult(p.owner, p.v.id, p.v.unit, p.v.value, u"");
    EXPECT_TRUE(results.WriteResultsForStatistics(file));
    return doc;
  };
  const fs::path before = make("before.qrl", {{1, {u"Isotropy", 77, u"%"}},
                                              {1, {u"First Direction", 10, u"°"}},
                                              {2, {u"Isotropy", 17, u"%"}},
                                              {2, {u"Periodicity", 50, u"%"}},
                                              {3, {u"Ra (GS 0.8 µm )", 1.0, u"µm"}},
                                              {3, {u"Rmr (20 )", 30, u"%"}}},
                               true);
  const fs::path now = make("now.qrl", {{1, {u"Isotropy", 81, u"%"}},
                                        {1, {u"First Direction", 12, u"°"}},
                                        {2, {u"Isotropy (form removed)", 19, u"%"}},
                                        {2, {u"Periodicity", 40, u"%"}},
                                        {3, {u"Ra (GS 0.8 mm)", 2.0, u"µm"}},
                                        {3, {u"Rmr (20)", 50, u"%"}}});
  TStatFileGroupList groups;
  groups.push_back(Group(u"Lot", 1, {before, now}));
  ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path("old/pop.sts")), groups, m_results));
  m_results.ImportResultsForStatFromDocuments(Wide(Path("old/pop.sts")));
  ASSERT_TRUE(m_results.IsStatisticsLoaded());
  CStringArray names;
  m_results.GetStatisticsNames(names);
  std::vector<std::string> got;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) got.push_back(Narrow(names[i]));
  EXPECT_EQ(got, (std::vector<std::string>{"Isotropy", "First Direction", "Isotropy (form removed)", "Periodicity",
                                           "Ra (GS 0.8 mm)", "Rmr (20)"}));
  const struct {
    const char16_t* asked;
    double a, b;
  } cases[] = {{u"Isotropy", 77, 81},          {u"Isotropy (form removed)", 17, 19}, {u"Ra (GS 0.8 mm)", 1, 2},
               {u"Ra (GS 0.8 µm )", 1, 2},     {u"Rmr (20 )", 30, 50}};
  for (const auto& c : cases) {
    EXPECT_TRUE(m_results.IsStatisticsParameter(c.asked)) << Narrow(c.asked);
    ExpectNear(Statistics(u"Lot", FALSE, c.asked), Reference({c.a, c.b}));
  }
}
namespace {

// Bytes for a results file of one of several kinds: value lines, lines short of fields, random bytes,
// UTF-16 text, one long line.
std::string HostileResults(std::mt19937& rng) {
  std::string text;
  switch (rng() % 5) {
    case 0:
      text = "SITE_NAME\tS" + std::to_string(rng() % 9) + "\r\n";
      for (unsigned k = rng() % 12; k > 0; --k)
        text += "P" + std::to_string(rng() % 7) + "\tP" + std::to_string(rng() % 7) + "\t" +
                std::to_string(static_cast<int>(rng() % 2000) - 1000) + ".25\t" + (rng() % 2 ? "um" : "mm") + "\r\n";
      break;
    case 1:
      text = "SITE_NAME\r\nP1\tP1\r\nP2\tP2\t3\tum\r\n";
      break;
    case 2:
      for (unsigned k = rng() % 300; k > 0; --k) text += static_cast<char>(rng());
      break;
    case 3:
      text = "\xFF\xFE";
      for (char c : std::string("SITE_NAME\r\nP1\tP1\t2.5\tum\r\n")) text += {c, '\0'};
      for (unsigned k = rng() % 40; k > 0; --k) text += static_cast<char>(rng());
      break;
    default:
      text = "SITE_NAME\r\n" + std::string(rng() % 20000, static_cast<char>('A' + rng() % 26));
      break;
  }
  return text;
}

// Replaces what stands at the name by a file of the bytes, a FIFO, a folder or a dangling link.
void PlaceHostile(const fs::path& p, std::mt19937& rng, const std::string& bytes) {
  fs::remove_all(p);
  switch (rng() % 10) {
    case 0: ::mkfifo(p.c_str(), 0600); break;
    case 1: fs::create_directory(p); break;
    case 2: fs::create_symlink(p.string() + ".nowhere", p); break;
    default: std::ofstream(p, std::ios::binary) << bytes; break;
  }
}

}  // namespace

// Populations from hostile folders: groups past the file and its bound, empty ones, results files of
// every kind (short, random, UTF-16, sparse at and past their bound), FIFOs, folders and links at any
// name, and results files replaced, cut, grown or removed while the import reads them. Each import
// ends whole or refused, never hangs on a FIFO, and leaves no half population. A short sweep here,
// Q_TEST_BUDGET times longer by hand; the sanitised build runs it too.
TEST_F(StatisticsTest, HostilePopulationsSweep) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int rounds = 16 * std::max(1, budget ? std::atoi(budget) : 1);
  std::mt19937 rng(178);
  const fs::path folder = Path("sweep");
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const int nDocs = static_cast<int>(rng() % 6), nGroups = 1 + static_cast<int>(rng() % 4);
    std::vector<fs::path> results;
    std::string text = "KX_STATISTICS_FILE\r\n\r\nGROUP_NUMBERS ";
    const std::string counts[] = {std::to_string(nGroups), std::to_string(nGroups + 1), "0", "-3", "20001",
                                  "4294967296", std::to_string(nGroups)};
    text += counts[rng() % std::size(counts)] + "\r\nGROUP_NEXT_UID 9\r\nHEADER_END\r\n";
    for (int g = 0; g < nGroups; ++g) {
      text += "\r\nGROUP" + std::to_string(g + 1) + "\r\nGROUP_NAME G" + std::to_string(g) + "\r\nFILE_LIST_BEGIN\r\n";
      for (int d = g; d < nDocs; d += nGroups) {
        const fs::path doc = folder / ("d" + std::to_string(d) + ".qrl");
        std::ofstream(doc) << "doc";
        text += doc.string() + "\r\n";
        results.push_back(GetDocumentResultsFileName(Wide(doc)).ToUtf8());
        PlaceHostile(results.back(), rng, HostileResults(rng));
        // now and then a sparse file at its bound or one byte past it
        if (rng() % 16 == 0 && fs::is_regular_file(fs::symlink_status(results.back())))
          fs::resize_file(results.back(), kMaxResultsFileBytes + rng() % 2);
      }
      text += "FILE_LIST_END\r\nGROUP_END\r\n";
    }
    // a byte changed here and there, or the whole cut
    if (rng() % 3 == 0)
      for (unsigned k = 1 + rng() % 4; k > 0; --k) text[rng() % text.size()] = static_cast<char>(rng());
    if (rng() % 5 == 0) text.resize(rng() % text.size());
    const fs::path definition = folder / "pop.sts";
    if (rng() % 12 == 0)
      PlaceHostile(definition, rng, text);
    else
      std::ofstream(definition, std::ios::binary) << text;

    // Meanwhile the results files change under the import: replaced, cut, grown, removed.
    std::atomic<bool> stop{false};
    std::thread changer([&, seed = static_cast<unsigned>(rng())] {
      std::mt19937 r(seed);
      for (int k = 0; k < 400 && !stop && !results.empty(); ++k) {
        const fs::path& p = results[r() % results.size()];
        const fs::path scratch = p.string() + ".new";
        std::error_code ec;
        switch (r() % 4) {
          case 0:
            std::ofstream(scratch, std::ios::binary) << HostileResults(r);
            fs::rename(scratch, p, ec);
            break;
          case 1:
            if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::resize_file(p, r() % 64, ec);
            break;
          case 2:
            if (fs::is_regular_file(fs::symlink_status(p, ec))) std::ofstream(p, std::ios::app) << "P9\tP9\t1\tum\r\n";
            break;
          default:
            fs::remove_all(p, ec);
            break;
        }
        std::this_thread::yield();
      }
    });
    s_boxes.clear();
    m_results.ImportResultsForStatFromDocuments(Wide(definition));
    stop = true;
    changer.join();
    if (!m_results.IsStatisticsLoaded()) {
      EXPECT_TRUE(Describe(m_results).empty());
      EXPECT_FALSE(s_boxes.empty());
    }
  }
  fs::remove_all(folder);
}
