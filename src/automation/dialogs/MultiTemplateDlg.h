// The dialog that gives the measured sources of a template document their substitutes: the
// template's sources on the left, the substitutes read from files on the right. One variant picks a
// file per source, the other a list of files per source chosen in a folder.
#pragma once

#include <memory>
#include <vector>

#include "BankItem.h"
#include "KXDialog.h"
#include "KXListCtrl.h"

class CKXDocument;
class CKXObject;

// Where a new substitute of template source nSource goes in a substitutes list that keeps the
// template's order; map[i] is the position of source i's substitute, -1 without one. It replaces the
// source's own substitute (*pbReplace), else goes before the substitute of the next source that has
// one, else at the end (nSubstitutes); the map follows. Returns the position.
int PlaceInSubstitutionMap(std::vector<int>& map, int nSource, int nSubstitutes, BOOL* pbReplace);
// The substitute at nPosition left the list: its entry becomes -1, later positions move down.
void RemoveFromSubstitutionMap(std::vector<int>& map, int nPosition);

class CMultiTemplateDlg : public CKXDialog, public IKXListOwner {
 public:
  CMultiTemplateDlg(CWnd* pParent, CKXDocument* pTemplate);
  ~CMultiTemplateDlg() override;

  BOOL OnInitDialog() override;

  // A row of one of the lists became current.
  virtual void OnListItemChanged(CKXListCtrl* pList, int nRow);
  // OK exactly when every template source has a substitute.
  virtual void UpdateOkButton();
  virtual void OnSubstituteFile() {}
  virtual void OnUseSameFile() {}
  // A double-click on a row of the template list, once that row is current.
  virtual void OnDoubleClick(int /*nRow*/) {}
  // The studiables of the file that pass their own check and, with a template studiable, are of its
  // kind become substitutes of the current source. 1 or 2 as the load answered, 0 when the file or
  // one of its studiables was refused.
  int LoadSubstitute(const CString& strPath, const CKXObject* pTemplate, BOOL bShowErrors);

  void SelectRow(int) override {}
  void DoubleClickRow(int nRow) override;

  CBankItem* CurrentTemplateSource() const;
  int SourceCount() const { return static_cast<int>(m_TemplateSources.GetCount()); }

  CKXDocument* m_pTemplateDocument;
  CBankItemList m_TemplateSources;
  std::vector<int> m_SourceIds;
  CBankItemList m_Substitutes;
  int m_nCurrentTemplate = 0;
  int m_nCurrentSubstitute = -1;
  BOOL m_bWithOperator = FALSE;
  BOOL m_bExport = FALSE;
  CKXListCtrl m_TemplateList, m_SubstituteList;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  // An accepted substitute of the current source takes its place in the list.
  virtual void PlaceSubstitute(CBankItem* pItem);
  virtual void DeleteCurrentSubstitute();
  void RefillSubstituteList();
  // After a substitute came: the right list shows it, the next source becomes current.
  void AfterSubstitution();
  static void SelectListRow(CKXListCtrl& list, int nRow);
  static void DeleteItems(CBankItemList& list);
};

class CMultiTemplateDlgWithADocument : public CMultiTemplateDlg {
 public:
  using CMultiTemplateDlg::CMultiTemplateDlg;

  BOOL OnInitDialog() override;
  void OnSubstituteFile() override;
  void OnUseSameFile() override;
  void OnDoubleClick(int nRow) override;

  std::vector<int> m_Map;

 protected:
  void OnOK() override;
  void PlaceSubstitute(CBankItem* pItem) override;
  void DeleteCurrentSubstitute() override;
};

class CMultiTemplateDlgWithADirectory : public CMultiTemplateDlg {
 public:
  using CMultiTemplateDlg::CMultiTemplateDlg;

  BOOL OnInitDialog() override;
  void OnListItemChanged(CKXListCtrl* pList, int nRow) override;
  // The lists may stay short or empty: the rows are padded on OK.
  void UpdateOkButton() override;
  void OnSubstituteFile() override;
  void OnDoubleClick(int nRow) override;

  // One list per template source; on OK the non-empty ones have the same length.
  std::vector<std::unique_ptr<CBankItemList>> m_Lists;
  CStringArray m_Paths;

 protected:
  void OnOK() override;
  void DeleteCurrentSubstitute() override;
  // The current source's list becomes copies of the right list.
  void StoreCurrentList();
  static void CopyItems(const CBankItemList& from, CBankItemList& to);
};
