/*
 * Takes a typed password or a new one entered twice. OnFieldChange sets the state of OK after each
 * edit, and OnOK copies the fields into members for the caller to read; the dialog itself does not
 * judge the typed password.
 */
#include "PasswordDlg.h"

#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CPasswordDlg, CBaseDialog)
ON_BN_CLICKED(IDC_PASSWORD_CHANGE, &CPasswordDlg::OnChangePassword)
ON_EN_CHANGE(IDC_PASSWORD_TYPED, &CPasswordDlg::OnFieldChange)
ON_EN_CHANGE(IDC_PASSWORD_NEW, &CPasswordDlg::OnFieldChange)
ON_EN_CHANGE(IDC_PASSWORD_CONFIRM, &CPasswordDlg::OnFieldChange)
END_MESSAGE_MAP()

CPasswordDlg::CPasswordDlg(CWnd* pParent, int nPurpose) : CBaseDialog(IDD_PASSWORD, pParent), m_nPurpose(nPurpose) {}

BOOL CPasswordDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetDlgItemText(IDC_PASSWORD_PROMPT, m_strPrompt);
  for (UINT id : {IDC_PASSWORD_NEW_LABEL, IDC_PASSWORD_NEW, IDC_PASSWORD_CONFIRM_LABEL, IDC_PASSWORD_CONFIRM})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  if (CWnd* change = GetDlgItem(IDC_PASSWORD_CHANGE)) change->ShowWindow(m_bShowChangeButton ? SW_SHOW : SW_HIDE);
  // Must follow the loop that hides these fields.
  if (m_bNewPasswordOnly) ShowNewPasswordFields();
  // Sets the first state of OK, before any edit has sent a change.
  OnFieldChange();
  return TRUE;
}

void CPasswordDlg::ShowNewPasswordFields() {
  // Stays set until the dialog ends; OnOK reports no new password without it.
  m_bChanging = TRUE;
  for (UINT id : {IDC_PASSWORD_NEW_LABEL, IDC_PASSWORD_NEW, IDC_PASSWORD_CONFIRM_LABEL, IDC_PASSWORD_CONFIRM})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_SHOW);
  for (UINT id : {IDC_PASSWORD_TYPED, IDC_PASSWORD_CHANGE})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  if (CWnd* w = GetDlgItem(IDC_PASSWORD_NEW)) w->SetFocus();
}

void CPasswordDlg::OnChangePassword() {
  ShowNewPasswordFields();
  OnFieldChange();
}

void CPasswordDlg::OnFieldChange() {
  CString typed, fresh, confirmation;
  GetDlgItemText(IDC_PASSWORD_TYPED, typed);
  GetDlgItemText(IDC_PASSWORD_NEW, fresh);
  GetDlgItemText(IDC_PASSWORD_CONFIRM, confirmation);
  // With the typed field empty, "ab" twice enables OK, while "ab" and "a" do not.
  const BOOL ok = !typed.IsEmpty() || (!fresh.IsEmpty() && fresh == confirmation);
  if (CWnd* w = GetDlgItem(IDOK)) w->EnableWindow(ok);
}

void CPasswordDlg::OnOK() {
  GetDlgItemText(IDC_PASSWORD_TYPED, m_strPassword);
  GetDlgItemText(IDC_PASSWORD_NEW, m_strNewPassword);
  GetDlgItemText(IDC_PASSWORD_CONFIRM, m_strConfirmation);
  // Tells the caller whether the new password counts; the three strings are filled in regardless.
  m_bNewPasswordEntered = m_bChanging && !m_strNewPassword.IsEmpty() && m_strNewPassword == m_strConfirmation;
  EndDialog(IDOK);
}
