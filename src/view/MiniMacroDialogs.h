// The name of a new mini-macro, and the management of the mini-macros of each studiable kind.
#pragma once

#include "BaseDialog.h"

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
  void FillList();
  int SelectedKind();
  int m_nKind;
};
