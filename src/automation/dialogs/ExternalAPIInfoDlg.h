// "Get information about installed external functions": the operator and study add-ons of the four
// studiable kinds in a tree and, for the selected one, the lines its script reports, with its help.
#pragma once

#include <list>
#include <vector>

#include "BaseDialog.h"
#include "CommonControls.h"
#include "DocumentOwned.h"
#include "ImageList.h"

class CExternalAPIInfoDlg : public CBaseDialog {
 public:
  // The registry is the loading area: its operator and study lists are reloaded by the dialog.
  CExternalAPIInfoDlg(CAddonDefinitions& defs, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  // Where the definition files and scripts are read (the program's folders unless a test says).
  CString m_strMenuFolder, m_strScriptFolder;

  void FillTree();
  CTreeCtrl m_Tree;
  CListCtrl m_List;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnRefresh();
  void OnHelpButton();
  void OnClose() { EndDialog(IDOK); }
  void OnSelectionChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void LoadAllKinds(int nListKind, int nKind);

  CAddonDefinitions& m_Defs;
  std::list<CAddonFunction> m_Functions;
  CImageList m_Images;
};
