/*
 * Lets the user tick which instruments of the profiler table are offered. LoadFromPrefs takes the
 * ids, OnSetActive builds the check list from them, OnKillActive reads the ticks back into
 * m_arrDisplayed, and StoreToPrefs copies that array to the settings. The window list is thus
 * rebuilt at each showing, and the arrays carry the choice in between.
 */
#include "ProfilerPrefsTab.h"

#include "Preferences.h"
#include "resource.h"

namespace {

struct TProfilerName {
  LONG nId;
  const WCHAR* pszName;
};

// In the order of the settings' profiler table.
constexpr TProfilerName kNames[] = {
    {11, u"Morvatic 3 +"},        {12, u"Morvatic 3P"},         {14, u"ZolyVelk 6"},
    {15, u"ZolyVelk 10"},         {16, u"ZolyVelk 10 + ZolyData"}, {17, u"ZolyStep"},
    {13, u"Form ZolyVelk+"},      {20, u"Perthometer S4P"},     {19, u"Galvor Tester G2400"},
    {21, u"Quantrel 3000"},       {22, u"Korvane KV6"},         {23, u"Korvane KV7"},
    {24, u"Morvatic 25"},
};

BOOL Contains(const CArray<LONG, LONG>& list, LONG nId) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i] == nId) return TRUE;
  return FALSE;
}

}  // namespace

CProfilerPrefsTab::CProfilerPrefsTab() : CBasePropertyPage(IDD_PROFILER_PREFS, 0) {}

CString CProfilerPrefsTab::GetProfilerName(LONG nProfilerId) {
  for (const TProfilerName& n : kNames)
    if (n.nId == nProfilerId) return CString(n.pszName);
  return CString();
}

void CProfilerPrefsTab::LoadFromPrefs(const CProfilersPrefs& prefs) {
  m_arrAvailable.RemoveAll();
  for (const auto& row : CProfilersPrefs::s_table) m_arrAvailable.Add(row.nProfilerId);
  m_arrDisplayed.Copy(prefs.m_arrDisplayed);
}

void CProfilerPrefsTab::StoreToPrefs(CProfilersPrefs& prefs) const { prefs.m_arrDisplayed.Copy(m_arrDisplayed); }

BOOL CProfilerPrefsTab::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  m_list.SubclassDlgItem(IDC_PRP_LIST, this);
  AddHighlightedControl(IDC_PRP_NOTE);
  return TRUE;
}

BOOL CProfilerPrefsTab::OnSetActive() {
  // Emptied first, or a second visit would list the instruments twice.
  m_list.ResetContent();
  for (INT_PTR i = 0; i < m_arrAvailable.GetSize(); ++i) {
    const LONG id = m_arrAvailable[i];
    const int at = m_list.AddString(GetProfilerName(id));
    // The id travels with the row, so OnKillActive needs neither the name nor the row's position
    // to find it.
    m_list.SetItemData(at, static_cast<DWORD_PTR>(id));
    m_list.SetCheck(at, Contains(m_arrDisplayed, id) ? 1 : 0);
  }
  return CBasePropertyPage::OnSetActive();
}

BOOL CProfilerPrefsTab::OnKillActive() {
  // When the base class refuses the leaving, m_arrDisplayed keeps its former content.
  if (!CBasePropertyPage::OnKillActive()) return FALSE;
  m_arrDisplayed.RemoveAll();
  for (int i = 0; i < m_list.GetCount(); ++i)
    if (m_list.GetCheck(i) == 1) m_arrDisplayed.Add(static_cast<LONG>(m_list.GetItemData(i)));
  return TRUE;
}
