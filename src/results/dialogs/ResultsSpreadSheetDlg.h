// "Table of results": the user picks the results a spreadsheet frame lists, values one by one or all
// those of a study, with blank lines, and their styles. The frame's list changes only on OK; the
// results' tracker lists change as the entries come and go.
#pragma once

#include <memory>
#include <vector>

#include "BaseDialog.h"
#include "CommonControls.h"
#include "Controls.h"
#include "SpreadSheet.h"

class CResultHolder;
class CResultManager;
class CStyleBarView;

using TSpreadSheetList = std::vector<std::unique_ptr<CSpreadSheetListInfo>>;

class CResultsSpreadSheetDlg : public CBaseDialog {
 public:
  CResultsSpreadSheetDlg(CResultManager* pManager, CWnd* pParent = nullptr);
  ~CResultsSpreadSheetDlg() override;
  BOOL OnInitDialog() override;

  TSpreadSheetList* m_pEntries = nullptr;  // the frame's list, refilled on OK
  int m_nFrameId = 0;
  int m_nChosenStudy = 0;
  int m_nMode = 0;  // 0 every result of the chosen study, 1 results one by one

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnTreeSelection(NMHDR* pNMHDR, LRESULT* pResult);
  void OnTreeDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnListSelection();
  void OnSelect();
  void OnInsertBlank();
  void OnRemove();
  void OnRemoveAll();
  void OnMode();
  LRESULT OnStyleChanged(WPARAM wParam, LPARAM lParam);

  void UpdateButtons(BOOL bSelect, BOOL bInsert, BOOL bRemove, BOOL bStyleBar);
  int InsertPosition() const;
  int CurrentEntry() const;
  void InsertEntry(int nAt, std::unique_ptr<CSpreadSheetListInfo> pEntry, const CString& strText);
  void RemoveEntry(int nIndex);
  void RemoveAllEntries();
  void SelectOnly(int nIndex);
  CSpreadSheetListInfo* Entry(int nIndex) const;

  CResultManager* m_pManager;
  CTreeCtrl m_Tree;
  CListBox m_List;
  std::unique_ptr<CStyleBarView> m_pStyleBar;
  std::vector<std::unique_ptr<CSpreadSheetListInfo>> m_Entries;  // the list's items point to them
};
