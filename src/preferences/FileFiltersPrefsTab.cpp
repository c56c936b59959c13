/*
 * Holds a working copy of the file format flags and the loading method while the page is in use.
 * LoadFromPrefs fills it and StoreToPrefs hands it back. In between, the selection dialog edits a
 * second copy of the flags.
 */
#include "FileFiltersPrefsTab.h"

#include <algorithm>

#include "FormatTable.h"
#include "MsgMap.h"
#include "Preferences.h"
#include "resource.h"

namespace {
constexpr UINT kLayersHelpTopic = 879;
}

BEGIN_MESSAGE_MAP(CFileFiltersPrefsTab, CBasePropertyPage)
ON_BN_CLICKED(IDC_FFP_SELECT_FORMATS, &CFileFiltersPrefsTab::OnSelectFormats)
END_MESSAGE_MAP()

CFileFiltersPrefsTab::CFileFiltersPrefsTab() : CBasePropertyPage(IDD_FILE_FILTERS_PREFS, 0) {}

void CFileFiltersPrefsTab::LoadFromPrefs(const CFileFiltersPrefs& prefs) {
  static_assert(FILE_FORMAT_FLAG_COUNT == FILE_FILTER_FLAG_COUNT);
  for (int k = 0; k < FILE_FORMAT_FLAG_COUNT; ++k) {
    BOOL CFileFiltersPrefs::*field = FileFilterFlagField(k);
    // A flag without a field in the preferences counts as on, and StoreToPrefs skips it.
    m_nFlags[k] = field ? prefs.*field : 1;
  }
  m_nLoadingMethod = prefs.m_nLoadingMethod;
}

void CFileFiltersPrefsTab::StoreToPrefs(CFileFiltersPrefs& prefs) const {
  for (int k = 0; k < FILE_FORMAT_FLAG_COUNT; ++k)
    if (BOOL CFileFiltersPrefs::*field = FileFilterFlagField(k)) prefs.*field = m_nFlags[k];
  prefs.m_nLoadingMethod = m_nLoadingMethod;
}

BOOL CFileFiltersPrefsTab::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  m_formatsLink.SubclassDlgItem(IDC_FFP_LINK_FORMATS, this);
  m_formatsLink.SetHelpTopic(IDD_FILE_FILTERS_PREFS);
  m_layersLink.SubclassDlgItem(IDC_FFP_LINK_LAYERS, this);
  m_layersLink.SetHelpTopic(kLayersHelpTopic);
  return TRUE;
}

void CFileFiltersPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_FFP_TOPOGRAPHY, m_nLoadingMethod);
}

void CFileFiltersPrefsTab::OnSelectFormats() {
  // Reads the radio buttons first; otherwise the UpdateData(FALSE) at the end would put back the
  // old loading method.
  UpdateData(TRUE);
  CSelectFileFiltersDlg dlg(this);
  std::copy(std::begin(m_nFlags), std::end(m_nFlags), dlg.m_nFlags);
  // Leaving without OK drops the dialog's copy and keeps m_nFlags.
  if (dlg.DoModal() != IDOK) return;
  std::copy(std::begin(dlg.m_nFlags), std::end(dlg.m_nFlags), m_nFlags);
  UpdateData(FALSE);
}
