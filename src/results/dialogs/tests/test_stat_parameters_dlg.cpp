// "Statistical results": site definition texts, the dialog with no, one and several populations,
// sites counted only from the chosen population, the limit of 25 sites, the single choice checked
// against the parameter names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ProfileAccess.h"
#include "ResultsTestEnv.h"
#include "StatParametersConfigDlg.h"
#include "StatisticsFiles.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;

// Statistics are prepared through real files: each document gets its results file, the definition
// file lists the documents, and m_results imports from that. The dialog thus sees what a normal
// load gives.
class StatParametersDlg : public ResultsTest {
 protected:
  // Populations "Lot A" (uid 4) and, with two, "Lot B" (uid 7), of documents reporting Sa and Sq.
  void MakePopulations(int nGroups) {
    TStatFileGroupList groups;
    // Two names, so nGroups must not exceed 2.
    const char16_t* names[2] = {u"Lot A", u"Lot B"};
    for (int g = 0; g < nGroups; ++g) {
      auto group = std::make_unique<TStatFileGroup>();
      group->m_strName = names[g];
      // Uids with a gap between them, so that a uid mistaken for a position in the list shows up
      // in the tests.
      group->m_nUid = g == 0 ? 4 : 7;
      // Three documents give each population three sites, S1 to S3.
      for (int d = 0; d < 3; ++d) {
        const fs::path doc = Path("lots/" + std::to_string(g) + "/d" + std::to_string(d) + ".qrl");
        fs::create_directories(doc.parent_path());
        std::ofstream(doc) << "doc";
        // A separate manager for each document keeps its results file to its own two values. The
        // owner is declared first because the manager holds a pointer to it and must be destroyed
        // before it.
        CRecordingOwner owner;
        CResultManager results(&owner);
        results.AddResult(1, u"Sa", u"µm", 1.0 + d + g, u"");
        results.AddResult(1, u"Sq", u"µm", 2.0 + d, u"");
        // A failed ASSERT returns from the function without a value, so this helper has to stay
        // void.
        ASSERT_TRUE(results.WriteResultsForStatistics(GetDocumentResultsFileName(Wide(doc))));
        group->m_Files.AddTail(Wide(doc));
      }
      groups.push_back(std::move(group));
    }
    // One above the highest uid, 7, and set before the definition file is written from m_results.
    m_results.m_nNextGroupUid = 8;
    ASSERT_TRUE(WriteStatisticsDefinitionFile(Wide(Path("lots/pop.sts")), groups, m_results));
    m_results.ImportResultsForStatFromDocuments(Wide(Path("lots/pop.sts")));
    ASSERT_TRUE(m_results.IsStatisticsLoaded());
  }
};

// A checked row gets "+" in front, so order and checks are compared together.
std::vector<std::string> Items(CDialog* p, UINT nList) {
  auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(static_cast<int>(nList)));
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString s;
    list->GetText(i, s);
    out.push_back((list->GetCheck(i) == 1 ? "+" : "") + s.ToUtf8());
  }
  return out;
}

// TCM_SETCURSEL sends no notifications, so the two that a user's click causes are sent around it.
// The first has to arrive while the old tab is still current, the second once the new one is.
void ChangeTab(CDialog* p, int nTab) {
  CWnd* tabs = p->GetDlgItem(IDC_STAT_TABS);
  NMHDR hdr{tabs->m_hWnd, IDC_STAT_TABS, static_cast<UINT>(TCN_SELCHANGING)};
  p->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
  tabs->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nTab));
  hdr.code = static_cast<UINT>(TCN_SELCHANGE);
  p->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

// The site number counts from 0 in the key and from 1 in the visible text: site 9 of uid 12 reads
// S10. The population prefix appears when there is more than one population, so count 1 gives "S3"
// and count 3 gives "P3-S10".
TEST(SiteDefinitions, TextsKeysAndUids) {
  const struct {
    int uid, site, population, count;
    const char16_t* text;
  } cases[] = {{4, 2, 1, 1, u"[#SITE_DEF#4#2#]S3"}, {7, 0, 2, 2, u"[#SITE_DEF#7#0#]P2-S1"}, {12, 9, 3, 3, u"[#SITE_DEF#12#9#]P3-S10"}};
  for (const auto& c : cases) {
    const CString s = MakeSiteDefinition(c.uid, c.site, c.population, c.count);
    EXPECT_EQ(s, CString(c.text));
    EXPECT_TRUE(IsSiteDefinition(s));
    EXPECT_EQ(SiteDefinitionUid(s), c.uid);
  }
  // Plain names, a key cut short, a uid that is not a number and an empty text all give -1.
  for (const char16_t* plain : {u"Sa", u"[#SITE_DEF", u"[#SITE_DEF#x#1#]S1", u""}) {
    EXPECT_EQ(SiteDefinitionUid(plain), -1) << CString(plain).ToUtf8();
  }
}

TEST_F(StatParametersDlg, NoPopulationRefusesToOpen) {
  // No populations were made, so the dialog must end at once with a single message and IDCANCEL.
  CMessageBoxRecorder boxes;
  CStatParametersConfigDlg dlg(&m_results);
  EXPECT_EQ(RunScripted(dlg, CDialogScript()), IDCANCEL);
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText,
            CString(u"The dialog can not be opened because no statistic data sources are defined."));
}

TEST_F(StatParametersDlg, OneOrSeveralPopulationsAndTheirSites) {
  int widths[2] = {0, 0};
  for (int populations : {1, 2}) {
    SCOPED_TRACE(populations);
    // m_results carries over from the first round, so this is called before the populations are
    // imported again.
    m_results.RemoveKinds9To12();
    MakePopulations(populations);
    CStatParametersConfigDlg dlg(&m_results);
    dlg.m_bTwoParameters = TRUE;
    dlg.m_bSites = TRUE;
    dlg.m_bSingleChoice = FALSE;
    dlg.m_SelectedParameters.Add(u"Sq");
    // Site 1 of "Lot A", shown as S2 or P1-S2. The number of populations is part of what builds
    // the text, so it must match the round.
    dlg.m_SelectedSites.Add(MakeSiteDefinition(4, 1, 1, populations));
    dlg.SetPopulationName(u"Lot B");
    // With FALSE, the sites kept on OK are those of the named population, as the last checks of
    // the second round require.
    dlg.SetPopulationMode(FALSE);
    std::vector<std::string> first, second;
    bool choiceShown = false;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      CRect rc;
      p->GetClientRect(&rc);
      widths[populations - 1] = rc.Width();
      choiceShown = p->GetDlgItem(IDC_STAT_POPULATIONS)->IsWindowVisible();
      first = Items(p, IDC_STAT_CHECK_NAMES);
      // Both tabs fill the same list control, so it is read once before and once after the change.
      ChangeTab(p, 1);
      second = Items(p, IDC_STAT_CHECK_NAMES);
      problems = DialogLooksProblems(p);
    });
    script.Grab(DialogPicture(populations == 1 ? "statistics-one-population" : "statistics-several-populations"));
    // checks on the sites of both populations: with "Lot B" alone, Lot A's do not count
    script.Do([&](CDialog* p) {
      auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_STAT_CHECK_NAMES));
      for (int i = 0; i < list->GetCount(); ++i) list->SetCheck(i, 1);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(choiceShown, populations == 2);
    EXPECT_EQ(first, (std::vector<std::string>{"Sa", "+Sq"}));
    using V = std::vector<std::string>;
    CStringArray stats;
    m_results.GetSummaryStatisticNames(stats);
    // The second tab lists the summary statistics first, then three sites for each population;
    // that is why sites are counted from the end.
    ASSERT_EQ(second.size(), static_cast<size_t>(stats.GetSize()) + 3 * populations);
    if (populations == 1) {
      EXPECT_EQ(V(second.end() - 3, second.end()), (V{"S1", "+S2", "S3"}));
      EXPECT_EQ(dlg.m_strPopulationName, CString(u"Lot A"));  // "Lot B" is not there: the first one
    } else {
      EXPECT_EQ(V(second.end() - 6, second.end()), (V{"P1-S1", "+P1-S2", "P1-S3", "P2-S1", "P2-S2", "P2-S3"}));
      // the sites kept are Lot B's, after the statistics
      const INT_PTR n = dlg.m_SelectedSites.GetSize();
      // Six sites were checked and three remain: those of uid 4 are dropped, even the one selected
      // beforehand.
      ASSERT_EQ(n, stats.GetSize() + 3);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dlg.m_SelectedSites[n - 3 + k], MakeSiteDefinition(7, k, 2, 2));
    }
    EXPECT_EQ(dlg.GetSelectedPopulationUid(), populations == 1 ? 4 : 7);
  }
  // 290 pixels narrower; the offscreen window settles 4 pixels apart once shown
  EXPECT_NEAR(widths[1] - widths[0], 290, 4);
}

TEST_F(StatParametersDlg, TwentyFiveSitesAtMostAndTheSingleChoiceChecked) {
  MakePopulations(2);
  CStatParametersConfigDlg dlg(&m_results);
  dlg.m_bSites = TRUE;
  dlg.m_bSingleChoice = TRUE;
  dlg.SetFirstParameterName(u"Sz");  // not among the parameters
  // A statistic, not a site, so it does not count towards the limit.
  dlg.m_SelectedSites.Add(u"Mean");
  // Even n gives uid 4 in population 1, odd n uid 7 in population 2. That makes 30 sites, five
  // over the limit; their numbers run past the three documents of each population, which does not
  // remove them.
  for (int n = 0; n < 30; ++n) dlg.m_SelectedSites.Add(MakeSiteDefinition(4 + 3 * (n % 2), n, 1 + n % 2, 2));
  CMessageBoxRecorder boxes;
  CDialogScript script;
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  // "Mean" plus 25 sites. The order is kept and the end cut off, so the last one is n = 24, which
  // is even and therefore has uid 4.
  EXPECT_EQ(dlg.m_SelectedSites.GetSize(), 26);
  EXPECT_EQ(dlg.m_SelectedSites[0], CString(u"Mean"));
  EXPECT_EQ(dlg.m_SelectedSites[25], MakeSiteDefinition(4, 24, 1, 2));
  // Just the site limit is reported; the unknown "Sz" gives way to the first parameter, "Sa",
  // without a message.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Too many sites name have been selected, the number of selected sites will "
                                               u"automatically be reduced"));
  EXPECT_EQ(dlg.GetFirstParameterName(), CString(u"Sa"));
  // The corrected name is what OK stores, not the one passed in.
  EXPECT_EQ(ShellGetProfileString(u"Settings\\Stat", u"Param1Name", u""), CString(u"Sa"));
}
