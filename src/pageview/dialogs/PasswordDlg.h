// The password prompt of the calibration, the document lock and the user-mode switch: a password
// field, and a new password with its confirmation that the change button (or the start state) brings
// in. Typed letters arrive in lower case; the dialog only collects the texts, its callers compare them.
#pragma once

#include "BaseDialog.h"

class CPasswordDlg : public CBaseDialog {
 public:
  enum { PURPOSE_CALIBRATION = 0, PURPOSE_LOCK = 100, PURPOSE_USER_MODE = 101 };
  // The help topic of each purpose.
  static UINT HelpTopicOf(int nPurpose);
  CPasswordDlg(CWnd* pParent, int nPurpose);
  ~CPasswordDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The caller forgets the typed texts once it has used them.
  void ClearPasswords();

  CString m_strPrompt;
  BOOL m_bShowChangeButton = FALSE;
  // Opens with the new-password area shown and the password field disabled.
  BOOL m_bNewPasswordOnly = FALSE;
  // Read after OK.
  CString m_strPassword, m_strNewPassword, m_strConfirmation;
  BOOL m_bNewPasswordEntered = FALSE;
  int m_nPurpose;

  // The window's height: short hides the new-password area, grown shows it.
  int ShortHeight();
  int GrownHeight();
  // What a caption and the dialog frames take of a window's height.
  static int CaptionAndFrames();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnChangePassword();
  void OnPasswordChanged();
  void OnNewPasswordChanged();
  void OnHelp();
  BOOL OnHelpInfo(HELPINFO*);
  void SetHeight(int nHeight);
  static constexpr UINT WM_SETTLE_HEIGHT = WM_APP + 38;
  LRESULT OnSettleHeight(WPARAM, LPARAM);
  BOOL m_bChanging = FALSE;
};
