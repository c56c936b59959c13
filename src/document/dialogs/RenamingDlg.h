// The renaming dialog of a bank item's studiable: keep the default name, or give a name of one's own.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CRenamingDlg : public CBaseDialog {
 public:
  CRenamingDlg(int nMacroMode, CWnd* pParent);

  void SetDefaultName(const CString& str) { m_strDefaultName = str; }
  void SetName(const CString& str) { m_strName = str; }
  // After OK: the own name, or the default name when that was chosen; never empty unless both are.
  CString GetName() const { return m_strName; }
  BOOL IsOwnNameChosen() const { return m_nChoice == 1; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  // Reads the controls; an own name that is empty falls back to the default name and is not valid.
  // OK is enabled exactly when the choice is valid.
  BOOL Validate();

  int m_nMacroMode;
  int m_nChoice = 1;  // 0 the default name, 1 an own name
  BOOL m_bValid = TRUE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnChoice();
  void OnNameFocus();
  LRESULT OnNameChanged(WPARAM, LPARAM);

  CString m_strDefaultName;
  CString m_strName;
  CCustomEdit m_NameEdit;
};
