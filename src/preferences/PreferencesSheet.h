// The "Preferences" sheet behind the preference commands: every page is a member, made with the sheet
// and gone with it; the general or the metrological set of them is added as the sheet is loaded.
#pragma once

#include "DisplayPrefsTabs.h"
#include "FileFiltersPrefsTab.h"
#include "GeneralPrefsTabs.h"
#include "IPreferencesSheet.h"
#include "LanguagePrefsTab.h"
#include "NormPrefsTabs.h"
#include "NumbersPrefsTab.h"
#include "ProfilerPrefsTab.h"
#include "PropertySheet.h"
#include "StatisticalPrefsDlg.h"

class CPreferencesSheet : public CPropertySheet, public IPreferencesSheet {
 public:
  // nBankEmpty: non-zero when the document's bank holds no studiable (the pages that may change only
  // then take it).
  CPreferencesSheet(UINT nIDCaption, CWnd* pParentWnd, int nBankEmpty, int nSet = PREFERENCES_GENERAL);
  ~CPreferencesSheet() override;

  void Load(const CPreferences& prefs) override;
  INT_PTR DoModal() override { return CPropertySheet::DoModal(); }
  void GetIso12085Limits(double& dRLimit, double& dWLimit) const override;
  void Store(CPreferences& prefs) override;
  BOOL GetGenerateStatFiles() const override;
  BOOL OnInitDialog() override;

  int GetSet() const { return m_nSet; }
  int GetBankEmpty() const { return m_nBankEmpty; }

  // The metrological set: the unit output page changed, or the 3-D parameter reference (after Store).
  BOOL NeedsRebuild() const { return m_NumbersTab.HasChanged() || m_3DParametersTab.m_bChanged; }

  // The pages, in the order they are made.
  CMagneticGridPrefsTab m_MagneticGridTab;
  CNumbersPrefsTab m_NumbersTab;
  CPrintPrefsTab m_PrintTab;
  CDrawingPrefsTab m_DrawingTab;
  CAutoplacePrefsTab m_AutoplaceTab;
  CLanguagePrefsTab m_LanguageTab;
  CIso12085PrefsTab m_Iso12085Tab;
  CIso13565PrefsTab m_Iso13565Tab;
  CMicroroughnessPrefsTab m_MicroroughnessTab;
  CSamplingLengthPrefsTab m_SamplingLengthTab;
  CFileFiltersPrefsTab m_FileFiltersTab;
  CNMPPrefsDlg m_NMPTab;
  CPrefsNormalization m_NormalizationTab;
  CAbsoluteAxesPrefs m_AbsoluteAxesTab;
  CProfilerPrefsTab m_ProfilerTab;
  CStatisticalPrefsDlg m_StatisticsTab;
  CFilterPrefsTab m_FilterTab;
  C3DParametersPrefsDlg m_3DParametersTab;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);

  UINT m_nIDCaption;
  int m_nBankEmpty;
  int m_nSet;
};
