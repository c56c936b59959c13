/*
 * Lets the user choose statistics parameters on one or two tabs, either one name per tab or any
 * number of ticked ones, and the population the values come from. One check list serves both tabs:
 * ShowTab refills it and CollectChecked stores its ticks, which must happen before a tab change or
 * the end of the dialog. Sites travel in the same string arrays as names, as text keys holding a
 * group uid and a site number. The population filter and OnOK decode that uid to decide which
 * sites count.
 */
#include "StatParametersConfigDlg.h"

#include <algorithm>

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "resource.h"

namespace {

// MakeSiteDefinition spells this prefix out again in its two formats, so all three have to change
// together. The array size includes the terminator, hence the - 1 where its length is used.
constexpr WCHAR kSiteKeyStart[] = u"[#SITE_DEF#";
constexpr int kMaxSites = 25;
constexpr int kSinglePopulationShift = 290;  // pixels the dialog loses without the population choice

// The label of a site definition (what follows its key), the name itself otherwise.
CString LabelOf(const CString& strText) {
  if (!IsSiteDefinition(strText)) return strText;
  const int close = strText.Find(u']');
  // "[#SITE_DEF#7#0#]P2-S1" gives "P2-S1"; without a closing bracket the whole text is shown.
  return close >= 0 ? strText.Mid(close + 1) : strText;
}

BOOL Contains(const CStringArray& array, const CString& strText) {
  for (INT_PTR i = 0; i < array.GetSize(); ++i)
    if (array[i] == strText) return TRUE;
  return FALSE;
}

}  // namespace

// ---- site definitions ----

CString MakeSiteDefinition(int nUid, int nSite, int nPopulation, int nPopulationCount) {
  // The key holds the zero-based site and the label the one-based one. Uid 7, site 0, population 2
  // of 3 gives "[#SITE_DEF#7#0#]P2-S1"; with a single population the label is just "S1".
  CString s;
  if (nPopulationCount == 1)
    s.Format(u"[#SITE_DEF#%d#%d#]S%d", nUid, nSite, nSite + 1);
  else
    s.Format(u"[#SITE_DEF#%d#%d#]P%d-S%d", nUid, nSite, nPopulation, nSite + 1);
  return s;
}

BOOL IsSiteDefinition(const CString& strText) { return strText.Left(static_cast<int>(std::size(kSiteKeyStart)) - 1) == kSiteKeyStart; }

int SiteDefinitionUid(const CString& strText) {
  if (!IsSiteDefinition(strText)) return -1;
  const int start = static_cast<int>(std::size(kSiteKeyStart)) - 1;
  const int end = strText.Find(u'#', start);
  // Covers both a missing closing # (Find gives -1) and an empty number. In "[#SITE_DEF#7#0#]S1"
  // start is 11 and end is 12, which leaves "7".
  if (end <= start) return -1;
  const std::string digits = strText.Mid(start, end - start).ToUtf8();
  char* stop = nullptr;
  const long v = std::strtol(digits.c_str(), &stop, 10);
  // The whole field has to be a number: "7x" stops at the x and gives -1.
  return stop && *stop == 0 ? static_cast<int>(v) : -1;
}

// ---- named check list ----

int CNamedCheckListBox::AddNamedItem(const CString& strFullText) {
  // The box may sort, so the row can land anywhere; inserting at the returned index keeps
  // m_FullTexts and m_Enabled in step with the rows. Rows therefore have to be added here and
  // cleared with ResetItems, not with the plain list box calls.
  const int at = AddString(LabelOf(strFullText));
  m_FullTexts.insert(m_FullTexts.begin() + at, strFullText);
  m_Enabled.insert(m_Enabled.begin() + at, TRUE);
  SetCheck(at, 0);
  return at;
}

void CNamedCheckListBox::ResetItems() {
  ResetContent();
  m_FullTexts.clear();
  m_Enabled.clear();
}

CString CNamedCheckListBox::GetFullText(int nIndex) const {
  return nIndex >= 0 && nIndex < static_cast<int>(m_FullTexts.size()) ? m_FullTexts[static_cast<size_t>(nIndex)] : CString();
}

void CNamedCheckListBox::SetItemEnabled(int nIndex, BOOL bEnabled) {
  if (nIndex >= 0 && nIndex < static_cast<int>(m_Enabled.size())) m_Enabled[static_cast<size_t>(nIndex)] = bEnabled;
}

BOOL CNamedCheckListBox::IsItemEnabled(int nIndex) const {
  // An index outside the list counts as disabled.
  return nIndex >= 0 && nIndex < static_cast<int>(m_Enabled.size()) && m_Enabled[static_cast<size_t>(nIndex)];
}

// ---- dialog ----

BEGIN_MESSAGE_MAP(CStatParametersConfigDlg, CBaseDialog)
ON_NOTIFY(TCN_SELCHANGING, IDC_STAT_TABS, &CStatParametersConfigDlg::OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, IDC_STAT_TABS, &CStatParametersConfigDlg::OnTabChanged)
ON_LBN_SELCHANGE(IDC_STAT_NAMES, &CStatParametersConfigDlg::OnNameSelected)
ON_LBN_SELCHANGE(IDC_STAT_POPULATIONS, &CStatParametersConfigDlg::OnPopulationSelected)
ON_BN_CLICKED(IDC_STAT_ALL_POPULATIONS, &CStatParametersConfigDlg::OnPopulationMode)
ON_BN_CLICKED(IDC_STAT_ONE_POPULATION, &CStatParametersConfigDlg::OnPopulationMode)
END_MESSAGE_MAP()

CStatParametersConfigDlg::CStatParametersConfigDlg(CResultManager* pManager, CWnd* pParent)
    : CBaseDialog(IDD_STAT_PARAMETERS, pParent), m_pManager(pManager) {}

int CStatParametersConfigDlg::GetSelectedPopulationUid() const {
  // The choice is kept as a name and turned into a uid on each call; without a manager the answer
  // is -1.
  return m_pManager ? m_pManager->GetStatisticsGroupUidByName(m_strPopulationName) : -1;
}

BOOL CStatParametersConfigDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Tabs.SubclassDlgItem(IDC_STAT_TABS, this);
  m_Names.SubclassDlgItem(IDC_STAT_NAMES, this);
  m_CheckNames.SubclassDlgItem(IDC_STAT_CHECK_NAMES, this);
  m_Populations.SubclassDlgItem(IDC_STAT_POPULATIONS, this);
  m_Names.ShowWindow(m_bSingleChoice ? SW_SHOW : SW_HIDE);
  m_CheckNames.ShowWindow(m_bSingleChoice ? SW_HIDE : SW_SHOW);

  m_Tabs.InsertItem(0, LoadStringById(IDS_STAT_TAB_PARAMETERS));
  // Sites take effect on the second tab, so m_bSites without m_bTwoParameters leaves a single tab.
  // Two plain parameters replace the tab inserted above with their own titles.
  if (m_bTwoParameters && m_bSites) {
    m_Tabs.InsertItem(1, LoadStringById(IDS_STAT_TAB_STATISTICS));
  } else if (m_bTwoParameters) {
    m_Tabs.DeleteAllItems();
    m_Tabs.InsertItem(0, m_strTabTitles[0].IsEmpty() ? LoadStringById(IDS_STAT_TAB_FIRST) : m_strTabTitles[0]);
    m_Tabs.InsertItem(1, m_strTabTitles[1].IsEmpty() ? LoadStringById(IDS_STAT_TAB_SECOND) : m_strTabTitles[1]);
  }

  CStringArray populations;
  if (m_pManager) m_pManager->GetStatisticsGroupNames(populations);
  // A null manager also ends here with an empty list, so the code after this point can use
  // m_pManager and populations[0] without a test. EndDialog does not leave the function, hence the
  // return.
  if (populations.GetSize() == 0) {
    MessageBoxById(IDS_STAT_NO_POPULATION, MB_OK | MB_ICONWARNING, 0);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  for (INT_PTR i = 0; i < populations.GetSize(); ++i) m_Populations.AddString(populations[i]);
  int chosen = m_Populations.FindStringExact(-1, m_strPopulationName);
  // The stored name may no longer exist; the first population then takes its place.
  if (chosen < 0) {
    chosen = 0;
    m_strPopulationName = populations[0];
  }
  m_Populations.SetCurSel(chosen);
  CheckRadioButton(IDC_STAT_ALL_POPULATIONS, IDC_STAT_ONE_POPULATION,
                   m_nPopulationMode == 1 ? IDC_STAT_ONE_POPULATION : IDC_STAT_ALL_POPULATIONS);
  m_Populations.EnableWindow(m_nPopulationMode == 1);

  // Filled once, as both tabs offer the same names for a single choice; the check list is refilled
  // by ShowTab instead.
  if (m_bSingleChoice)
    for (const CString& name : [&] {
           CStringArray names;
           m_pManager->GetStatisticsNames(names);
           std::vector<CString> v;
           for (INT_PTR i = 0; i < names.GetSize(); ++i) v.push_back(names[i]);
           return v;
         }())
      m_Names.AddString(name);
  ShowTab(0);

  if (populations.GetSize() == 1) {
    // one population: nothing to choose, the dialog closes up
    for (UINT id : {IDC_STAT_TAKE_VALUES, IDC_STAT_ALL_POPULATIONS, IDC_STAT_ONE_POPULATION, IDC_STAT_POPULATIONS})
      GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
      CWnd* button = GetDlgItem(static_cast<int>(id));
      CRect rc;
      button->GetWindowRect(&rc);
      ScreenToClient(&rc);
      rc.OffsetRect(-kSinglePopulationShift, 0);
      button->MoveWindow(&rc);
    }
    // the client area is what loses the width, whatever the frame adds around it
    CRect client, rc;
    GetClientRect(&client);
    const int wanted = client.Width() - kSinglePopulationShift;
    GetWindowRect(&rc);
    SetWindowPos(nullptr, 0, 0, rc.Width() - kSinglePopulationShift, rc.Height(), SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&client);
    // With a client width of 700, wanted is 410. If the first resize leaves 414, the window is
    // narrowed by another 4.
    if (client.Width() != wanted) {
      GetWindowRect(&rc);
      SetWindowPos(nullptr, 0, 0, rc.Width() + wanted - client.Width(), rc.Height(), SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  return TRUE;
}

void CStatParametersConfigDlg::ShowTab(int nTab) {
  m_nShownTab = nTab;
  if (m_bSingleChoice) {
    // A reference to the tab's stored name, so when that name is empty or not found, the fallback
    // below writes the first name straight into the selection.
    CString& chosen = ChosenOf(nTab);
    int at = chosen.IsEmpty() ? -1 : m_Names.FindStringExact(-1, chosen);
    if (at < 0 && m_Names.GetCount() > 0) {
      at = 0;
      m_Names.GetText(0, chosen);
    }
    m_Names.SetCurSel(at);
    return;
  }
  m_CheckNames.ResetItems();
  CStringArray names;
  if (nTab == 1 && m_bSites) {
    m_pManager->GetSummaryStatisticNames(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) m_CheckNames.AddNamedItem(names[i]);
    CStringArray populations;
    m_pManager->GetStatisticsGroupNames(populations);
    const int count = static_cast<int>(populations.GetSize());
    // The position k + 1 goes only into the label, while the uid identifies the group: a second
    // group of three with two sites adds P2-S1 and P2-S2.
    for (int k = 0; k < count; ++k) {
      const int uid = m_pManager->GetStatisticsGroupUidByName(populations[k]);
      const int sites = m_pManager->GetGroupSiteCountByUid(uid);
      for (int n = 0; n < sites; ++n) m_CheckNames.AddNamedItem(MakeSiteDefinition(uid, n, k + 1, count));
    }
  } else {
    m_pManager->GetStatisticsNames(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) m_CheckNames.AddNamedItem(names[i]);
  }
  // Ticks are matched on the full text, because a site's label does not contain its uid.
  const CStringArray& selected = SelectedOf(nTab);
  for (int i = 0; i < m_CheckNames.GetCount(); ++i)
    if (Contains(selected, m_CheckNames.GetFullText(i))) m_CheckNames.SetCheck(i, 1);
  // Comes last, since AddNamedItem marks each new row as enabled.
  ApplyPopulationFilter();
}

void CStatParametersConfigDlg::CollectChecked(int nTab) {
  // Single choices are stored by OnNameSelected as they are clicked, so there is nothing to
  // collect.
  if (m_bSingleChoice) return;
  CStringArray& selected = SelectedOf(nTab);
  selected.RemoveAll();
  // A ticked but disabled row is left out, so sites of other populations drop out of the selection
  // here in one-population mode.
  for (int i = 0; i < m_CheckNames.GetCount(); ++i)
    if (m_CheckNames.GetCheck(i) == 1 && m_CheckNames.IsItemEnabled(i)) selected.Add(m_CheckNames.GetFullText(i));
}

void CStatParametersConfigDlg::ApplyPopulationFilter() {
  if (m_bSingleChoice || !m_pManager) return;
  for (int i = 0; i < m_CheckNames.GetCount(); ++i) {
    const CString text = m_CheckNames.GetFullText(i);
    // Plain names do not belong to a population and stay enabled in both modes.
    if (!IsSiteDefinition(text)) continue;
    m_CheckNames.SetItemEnabled(i, m_nPopulationMode == 0 ||
                                       m_pManager->GetStatisticsGroupNameByUid(SiteDefinitionUid(text)) == m_strPopulationName);
  }
}

void CStatParametersConfigDlg::OnTabChanging(NMHDR*, LRESULT* pResult) {
  // The list still shows the old tab at this point; once OnTabChanged has refilled it, the ticks
  // would be gone. A result of 0 lets the change go ahead.
  CollectChecked(m_nShownTab);
  *pResult = 0;
}

void CStatParametersConfigDlg::OnTabChanged(NMHDR*, LRESULT* pResult) {
  ShowTab(std::max(0, m_Tabs.GetCurSel()));
  *pResult = 0;
}

void CStatParametersConfigDlg::OnNameSelected() {
  const int at = m_Names.GetCurSel();
  if (at >= 0) m_Names.GetText(at, ChosenOf(m_nShownTab));
}

void CStatParametersConfigDlg::OnPopulationSelected() {
  const int at = m_Populations.GetCurSel();
  if (at >= 0) m_Populations.GetText(at, m_strPopulationName);
  // The filter compares against m_strPopulationName, so it has to run again after the name
  // changes.
  ApplyPopulationFilter();
}

void CStatParametersConfigDlg::OnPopulationMode() {
  m_nPopulationMode = IsDlgButtonChecked(IDC_STAT_ONE_POPULATION) ? 1 : 0;
  m_Populations.EnableWindow(m_nPopulationMode == 1);
  ApplyPopulationFilter();
}

void CStatParametersConfigDlg::OnOK() {
  if (m_bSingleChoice) {
    CStringArray names;
    m_pManager->GetStatisticsNames(names);
    if (names.GetSize() > 0) {
      // A name the manager no longer offers is replaced by its first one; with no names at all the
      // stored choices stay as they are.
      if (!Contains(names, m_strFirstParameter)) m_strFirstParameter = names[0];
      if (m_bTwoParameters && !Contains(names, m_strSecondParameter)) m_strSecondParameter = names[0];
    }
    ShellWriteProfileString(u"Settings\\Stat", u"Param1Name", m_strFirstParameter);
    if (m_bTwoParameters) ShellWriteProfileString(u"Settings\\Stat", u"Param2Name", m_strSecondParameter);
  } else {
    CollectChecked(m_nShownTab);
  }
  if (m_bSites) {
    CStringArray kept;
    int sites = 0;
    BOOL dropped = FALSE;
    for (INT_PTR i = 0; i < m_SelectedSites.GetSize(); ++i) {
      const CString& s = m_SelectedSites[i];
      // Only site definitions are filtered and counted; summary statistic names are kept whatever
      // their number. The population is checked again because ticks collected before a change of
      // mode or population may still include other groups' sites.
      if (IsSiteDefinition(s)) {
        // one population: only its sites
        if (m_nPopulationMode == 1 && m_pManager->GetStatisticsGroupNameByUid(SiteDefinitionUid(s)) != m_strPopulationName)
          continue;
        // Counted after the population test, so skipped sites do not use up the limit. With 30
        // sites and 2 names, the first 25 sites and both names are kept, and the message appears
        // once.
        if (++sites > kMaxSites) {
          dropped = TRUE;
          continue;
        }
      }
      kept.Add(s);
    }
    m_SelectedSites.Copy(kept);
    if (dropped) MessageBoxById(IDS_STAT_TOO_MANY_SITES, MB_OK | MB_ICONINFORMATION, 0);
  }
  EndDialog(IDOK);
}
