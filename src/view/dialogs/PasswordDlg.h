// The password prompt of the document lock and of the user-mode switch: a password field, and a
// new password with its confirmation that the change button (or the start state) brings in.
#pragma once

#include "BaseDialog.h"

class CPasswordDlg : public CBaseDialog {
 public:
  enum { PURPOSE_LOCK = 100, PURPOSE_USER_MODE = 101 };
  CPasswordDlg(CWnd* pParent, int nPurpose);
  BOOL OnInitDialog() override;
  void OnOK() override;

  CString m_strPrompt;
  BOOL m_bShowChangeButton = TRUE;
  // Opens with the new-password fields only.
  BOOL m_bNewPasswordOnly = FALSE;
  // Read after OK.
  CString m_strPassword, m_strNewPassword, m_strConfirmation;
  BOOL m_bNewPasswordEntered = FALSE;
  int m_nPurpose;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnChangePassword();
  void OnFieldChange();
  void ShowNewPasswordFields();
  BOOL m_bChanging = FALSE;
};
