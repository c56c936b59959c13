#include "PreferencesSheet.h"

#include "DialogServices.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Preferences.h"

BEGIN_MESSAGE_MAP(CPreferencesSheet, CPropertySheet)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CPreferencesSheet::CPreferencesSheet(UINT nIDCaption, CWnd* pParentWnd, int nBankEmpty, int nSet)
    : CPropertySheet(LoadStringById(nIDCaption), pParentWnd, 0), m_nIDCaption(nIDCaption), m_nBankEmpty(nBankEmpty),
      m_nSet(nSet) {}

// The window goes before the pages it holds.
CPreferencesSheet::~CPreferencesSheet() {
  if (m_hWnd) DestroyWindow();
}

void CPreferencesSheet::Load(const CPreferences& prefs) {
  m_dRLimit = prefs.m_Iso12085Prefs.m_dRLimit;
  m_dWLimit = prefs.m_Iso12085Prefs.m_dWLimit;
  if (m_nSet == PREFERENCES_METROLOGICAL) {
    AddPage(&m_StatisticsTab);
    return;
  }
  m_MagneticGridTab.LoadFromPrefs(prefs.m_MagneticGridPrefs);
  AddPage(&m_MagneticGridTab);
  m_DrawingTab.LoadFromPrefs(prefs.m_DrawingPrefs);
  AddPage(&m_DrawingTab);
  m_AutoplaceTab.LoadFromPrefs(prefs.m_AutoplacePrefs);
  AddPage(&m_AutoplaceTab);
  m_LanguageTab.LoadFromPrefs(prefs.m_LanguagePrefs);
  AddPage(&m_LanguageTab);
  m_FileFiltersTab.LoadFromPrefs(prefs.m_FileFiltersPrefs);
  AddPage(&m_FileFiltersTab);
  m_ProfilerTab.LoadFromPrefs(prefs.m_ProfilersPrefs);
  if (m_ProfilerTab.m_arrAvailable.GetSize() > 0) AddPage(&m_ProfilerTab);
}

void CPreferencesSheet::GetIso12085Limits(double& dRLimit, double& dWLimit) const {
  dRLimit = m_dRLimit;
  dWLimit = m_dWLimit;
}

void CPreferencesSheet::Store(CPreferences& prefs) {
  if (m_nSet == PREFERENCES_METROLOGICAL) return;  // the statistics check is written by the command
  m_MagneticGridTab.StoreToPrefs(prefs.m_MagneticGridPrefs);
  m_DrawingTab.StoreToPrefs(prefs.m_DrawingPrefs);
  m_AutoplaceTab.StoreToPrefs(prefs.m_AutoplacePrefs);
  m_LanguageTab.StoreToPrefs(prefs.m_LanguagePrefs);
  m_FileFiltersTab.StoreToPrefs(prefs.m_FileFiltersPrefs);
  if (m_ProfilerTab.m_arrAvailable.GetSize() > 0) m_ProfilerTab.StoreToPrefs(prefs.m_ProfilersPrefs);
}

BOOL CPreferencesSheet::GetGenerateStatFiles() const { return m_StatisticsTab.m_bGenerateStatFiles; }

BOOL CPreferencesSheet::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  SetWindowText(LoadStringById(m_nIDCaption));
  return TRUE;
}

BOOL CPreferencesSheet::OnHelpInfo(HELPINFO*) {
  if (auto* page = dynamic_cast<CBasePropertyPage*>(GetActivePage())) ShowHelpTopic(page->m_nHelpTopicId);
  return TRUE;
}
