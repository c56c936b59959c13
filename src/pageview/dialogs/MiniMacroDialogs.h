// The name of a new mini-macro, and the management of the mini-macros of each studiable kind.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "KXHyperLink.h"

class CSaveAsMiniMacroDlg : public CBaseDialog {
 public:
  explicit CSaveAsMiniMacroDlg(CWnd* pParent, int nKind = 0);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CString m_strName;       // read after OK
  DWORD m_dwShortcut = 0;  // read after OK: the key with the Ctrl and Shift flags, 0 for none

 protected:
  DECLARE_MESSAGE_MAP()
  void OnShortcutChange();
  DWORD ReadShortcut();
  int m_nKind;  // the kind whose other mini-macros may not have the same shortcut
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
