// The name of a new mini-macro, and the management of the mini-macros of each studiable kind.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "KXHyperLink.h"

class CSaveAsMiniMacroDlg : public CBaseDialog {
 public:
  explicit CSaveAsMiniMacroDlg(CWnd* pParent);
  void OnOK() override;
  CString m_strName;  // read after OK
};

class CMiniMacroManagementDlg : public CBaseDialog {
 public:
  CMiniMacroManagementDlg(CWnd* pParent, int nKind);
  BOOL OnInitDialog() override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnKindChange();
  void OnDelete();
  // In-place rename: an edit over the selected row; leaving it applies the name.
  void OnRename();
  void OnRenameEnd();
  void FillList();
  int SelectedKind();
  int m_nKind;
  CKXHyperLink m_MoreLink;
  std::unique_ptr<CEdit> m_pRenameEdit;
  CString m_strRenamed;  // the name being edited
  int m_nRenamedRow = -1;
};
