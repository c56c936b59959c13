// The "Preferences" sheet behind the preference commands: every page is a member, made with the sheet
// and gone with it; the general or the metrological set of them is added as the sheet is loaded.
#pragma once

#include "FileFiltersPrefsTab.h"
#include "GeneralPrefsTabs.h"
#include "IPreferencesSheet.h"
#include "LanguagePrefsTab.h"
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

  // The pages, in the order they are made.
  CMagneticGridPrefsTab m_MagneticGridTab;
  CDrawingPrefsTab m_DrawingTab;
  CAutoplacePrefsTab m_AutoplaceTab;
  CLanguagePrefsTab m_LanguageTab;
  CFileFiltersPrefsTab m_FileFiltersTab;
  CProfilerPrefsTab m_ProfilerTab;
  CStatisticalPrefsDlg m_StatisticsTab;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);

  UINT m_nIDCaption;
  int m_nBankEmpty;
  int m_nSet;
  double m_dRLimit = 0;
  double m_dWLimit = 0;
};
