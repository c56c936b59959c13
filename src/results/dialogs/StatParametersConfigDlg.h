// "Statistical results": a statistics frame's choice of the parameter or parameters it shows, of the
// sites, and of whether it takes values from all populations or from one.
#pragma once

#include <vector>

#include "Array.h"
#include "BaseDialog.h"
#include "CommonControls.h"
#include "Controls.h"

class CResultManager;

// A check list whose items show a label while keeping their full text (a site definition's key and
// label); an item can be left out of what counts (disabled).
class CNamedCheckListBox : public CCheckListBox {
 public:
  int AddNamedItem(const CString& strFullText);
  void ResetItems();
  CString GetFullText(int nIndex) const;
  void SetItemEnabled(int nIndex, BOOL bEnabled);
  BOOL IsItemEnabled(int nIndex) const;

 private:
  std::vector<CString> m_FullTexts;
  std::vector<BOOL> m_Enabled;
};

// "[#SITE_DEF#u#n#]Sn+1" with one population, "[#SITE_DEF#u#n#]Pk-Sn+1" with several.
CString MakeSiteDefinition(int nUid, int nSite, int nPopulation, int nPopulationCount);
// Whether the text is a site definition, and the unique id of its population (-1 otherwise).
BOOL IsSiteDefinition(const CString& strText);
int SiteDefinitionUid(const CString& strText);

class CStatParametersConfigDlg : public CBaseDialog {
 public:
  CStatParametersConfigDlg(CResultManager* pManager, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  void SetFirstParameterName(const CString& strName) { m_strFirstParameter = strName; }
  CString GetFirstParameterName() const { return m_strFirstParameter; }
  void SetPopulationName(const CString& strName) { m_strPopulationName = strName; }
  void SetPopulationMode(BOOL bAllPopulations) { m_nPopulationMode = bAllPopulations ? 0 : 1; }
  // -1 when no population has the chosen name.
  int GetSelectedPopulationUid() const;

  CString m_strFirstParameter;
  CString m_strSecondParameter;
  CStringArray m_SelectedParameters;
  CStringArray m_SelectedSites;
  CString m_strPopulationName;
  int m_nPopulationMode = 0;  // 0 all populations, 1 a single one
  BOOL m_bTwoParameters = FALSE;
  BOOL m_bSingleChoice = TRUE;
  BOOL m_bSites = FALSE;
  CString m_strTabTitles[2];

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnTabChanging(NMHDR* pNMHDR, LRESULT* pResult);
  void OnTabChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnNameSelected();
  void OnPopulationSelected();
  void OnPopulationMode();

  void ShowTab(int nTab);
  void CollectChecked(int nTab);
  void ApplyPopulationFilter();
  CStringArray& SelectedOf(int nTab) { return nTab == 0 ? m_SelectedParameters : m_SelectedSites; }
  CString& ChosenOf(int nTab) { return nTab == 0 ? m_strFirstParameter : m_strSecondParameter; }

  CResultManager* m_pManager;
  CTabCtrl m_Tabs;
  CListBox m_Names;
  CNamedCheckListBox m_CheckNames;
  CListBox m_Populations;
  int m_nShownTab = 0;
};
