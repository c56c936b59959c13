// "Definition of populations": the user builds the named groups of analysis documents of the
// document's statistics population and saves them as its population file.
#pragma once

#include "BaseDialog.h"
#include "Controls.h"
#include "KXHyperLink.h"
#include "StatisticsFiles.h"

class CKXDocument;

class CStatsFileGroupListDialog : public CBaseDialog {
 public:
  // The groups move into the dialog when it opens and are deleted with it; OK writes them first.
  CStatsFileGroupListDialog(CKXDocument* pDocument, TStatFileGroupList* pGroups, CWnd* pParent = nullptr);
  ~CStatsFileGroupListDialog() override;
  BOOL OnInitDialog() override;

  // The group list's item at that position ("population %d" and so on).
  TStatFileGroup* GetGroup(int nIndex) const;
  // The name taken by the group of that position, unless empty or another group's name.
  BOOL RenameGroup(int nIndex, const CString& strName);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnCancel() override;
  void OnAddGroup();
  void OnDeleteGroups();
  void OnGroupUp() { MoveSelected(m_Groups, -1); }
  void OnGroupDown() { MoveSelected(m_Groups, 1); }
  void OnAddDocuments();
  void OnDeleteDocuments();
  void OnDocumentUp() { MoveSelected(m_Documents, -1); }
  void OnDocumentDown() { MoveSelected(m_Documents, 1); }
  void OnSaveAs();
  void OnGroupsChanged() { SelectionStep(); }
  void OnDocumentsChanged() { SelectionStep(); }
  void OnGroupDoubleClick();
  void OnRenameDone();

  // The shown documents go back to their group; the buttons follow the selections.
  void SelectionStep();
  void StoreShownDocuments();
  void AddGroup(std::unique_ptr<TStatFileGroup> pGroup);
  // Each selected entry one place up (-1) or down (1); entries at the end stay.
  void MoveSelected(CListBox& list, int nStep);
  // The caller's list in the order of the population list (the groups stay the dialog's).
  void RebuildCallerList();
  BOOL SaveUnderName();
  void DeleteGroups();

  CKXDocument* m_pDocument;
  TStatFileGroupList* m_pCallerGroups;
  TStatFileGroupList m_OwnedGroups;  // what the population list's items point to
  TStatFileGroup* m_pShownGroup = nullptr;
  CListBox m_Groups;
  CListBox m_Documents;
  CEdit m_RenameEdit;
  // The two links to their help topics.
  CKXHyperLink m_PopulationLink;
  CKXHyperLink m_StatisticsLink;
  int m_nRenamedIndex = -1;
};
