/*
 * Carries a CPreferences through one of two sets of pages, chosen by m_nSet at construction. Load
 * fills the pages and adds them, the sheet runs, and Store copies the pages' members back into the
 * settings. Between the two the caller may read the ISO 12085 limits and show the sheet again,
 * since the pages keep their values as members. NeedsRebuild depends on a flag that Store sets, so
 * it is to be asked afterwards.
 */
#include "PreferencesSheet.h"

#include "DialogServices.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Preferences.h"

BEGIN_MESSAGE_MAP(CPreferencesSheet, CPropertySheet)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

CPreferencesSheet::CPreferencesSheet(UINT nIDCaption, CWnd* pParentWnd, int nBankEmpty, int nSet)
    : CPropertySheet(LoadStringById(nIDCaption), pParentWnd, 0),
      m_Iso12085Tab(nBankEmpty),
      m_Iso13565Tab(nBankEmpty),
      m_MicroroughnessTab(nBankEmpty),
      m_SamplingLengthTab(nBankEmpty),
      m_FilterTab(nBankEmpty),
      m_nIDCaption(nIDCaption),
      m_nBankEmpty(nBankEmpty),
      m_nSet(nSet) {}

// The window goes before the pages it holds.
CPreferencesSheet::~CPreferencesSheet() {
  // The derived destructor body runs before the page members are destroyed, while the base
  // destructor would come after them.
  if (m_hWnd) DestroyWindow();
}

void CPreferencesSheet::Load(const CPreferences& prefs) {
  if (m_nSet == PREFERENCES_METROLOGICAL) {
    // The normalisation, non-measured points and absolute axes pages read the profile when shown.
    m_Iso12085Tab.LoadFromPrefs(prefs.m_Iso12085Prefs);
    // The sheet is given pointers to member pages, and the order of these calls is the page order
    // that SetActivePage counts from 0.
    AddPage(&m_Iso12085Tab);
    m_Iso13565Tab.LoadFromPrefs(prefs.m_Iso13565Prefs);
    AddPage(&m_Iso13565Tab);
    m_MicroroughnessTab.LoadFromPrefs(prefs.m_MicroroughnessPrefs);
    AddPage(&m_MicroroughnessTab);
    m_SamplingLengthTab.LoadFromPrefs(prefs.m_SamplingLengthPrefs);
    AddPage(&m_SamplingLengthTab);
    m_PrintTab.LoadFromPrefs(prefs.m_PrintPrefs);
    AddPage(&m_PrintTab);
    AddPage(&m_NormalizationTab);
    m_3DParametersTab.m_nReference = prefs.m_3DParametersPrefs.m_bISOBased ? 1 : 0;
    AddPage(&m_3DParametersTab);
    m_FilterTab.LoadFromPrefs(prefs.m_FilterPrefs);
    AddPage(&m_FilterTab);
    m_NumbersTab.LoadFromPrefs(prefs.m_NumbersPrefs);
    AddPage(&m_NumbersTab);
    AddPage(&m_NMPTab);
    AddPage(&m_AbsoluteAxesTab);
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
  // With an empty instrument table the page is left out; Store tests the same condition so that it
  // does not write from a page that was not shown.
  if (m_ProfilerTab.m_arrAvailable.GetSize() > 0) AddPage(&m_ProfilerTab);
}

void CPreferencesSheet::GetIso12085Limits(double& dRLimit, double& dWLimit) const {
  dRLimit = m_Iso12085Tab.m_dRLimit;
  dWLimit = m_Iso12085Tab.m_dWLimit;
}

void CPreferencesSheet::Store(CPreferences& prefs) {
  if (m_nSet == PREFERENCES_METROLOGICAL) {
    // The statistics check is written by the command.
    m_Iso12085Tab.StoreToPrefs(prefs.m_Iso12085Prefs);
    m_Iso13565Tab.StoreToPrefs(prefs.m_Iso13565Prefs);
    m_MicroroughnessTab.StoreToPrefs(prefs.m_MicroroughnessPrefs);
    m_SamplingLengthTab.StoreToPrefs(prefs.m_SamplingLengthPrefs);
    m_PrintTab.StoreToPrefs(prefs.m_PrintPrefs);
    const BOOL bISOBased = m_3DParametersTab.m_nReference == 1;
    // Compared before the next line overwrites the old setting, which would make the two equal.
    // The != 0 turns a stored 5, say, into true before the comparison.
    m_3DParametersTab.m_bChanged = bISOBased != (prefs.m_3DParametersPrefs.m_bISOBased != 0);
    prefs.m_3DParametersPrefs.m_bISOBased = bISOBased;
    m_FilterTab.StoreToPrefs(prefs.m_FilterPrefs);
    m_NumbersTab.StoreToPrefs(prefs.m_NumbersPrefs);
    return;
  }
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
  // The cast gives null for a page of another class or when no page is active; no topic is opened
  // then, and the key is still reported as handled.
  if (auto* page = dynamic_cast<CBasePropertyPage*>(GetActivePage())) ShowHelpTopic(page->m_nHelpTopicId);
  return TRUE;
}
