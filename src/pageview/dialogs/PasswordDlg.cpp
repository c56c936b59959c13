/*
 * Collects a password, or a new password typed twice, in one dialog that grows when the second
 * area is needed. The edit handlers only decide whether OK is enabled; the texts reach the members
 * in OnOK, and the destructor empties them. m_bChanging is the state the parts share: it selects
 * the window height, stops the password field from controlling OK and lets a new password count as
 * entered.
 */
#include "PasswordDlg.h"

#include "DialogServices.h"
#include "MsgMap.h"
#include "resource.h"

namespace {
// Space kept under the last control shown, in pixels.
constexpr int kBottomMargin = 40;

// The control's bottom edge in the dialog's client coordinates, or 0 if there is no such control.
int ClientBottomOf(CWnd* pDlg, UINT nID) {
  CWnd* w = pDlg->GetDlgItem(nID);
  if (!w) return 0;
  CRect r;
  w->GetWindowRect(&r);
  pDlg->ScreenToClient(&r);
  return r.bottom;
}
}  // namespace

BEGIN_MESSAGE_MAP(CPasswordDlg, CBaseDialog)
ON_BN_CLICKED(IDC_PASSWORD_CHANGE, &CPasswordDlg::OnChangePassword)
ON_EN_CHANGE(IDC_PASSWORD_TYPED, &CPasswordDlg::OnPasswordChanged)
ON_EN_CHANGE(IDC_PASSWORD_NEW, &CPasswordDlg::OnNewPasswordChanged)
ON_EN_CHANGE(IDC_PASSWORD_CONFIRM, &CPasswordDlg::OnNewPasswordChanged)
ON_BN_CLICKED(ID_HELP, &CPasswordDlg::OnHelp)
ON_WM_HELPINFO()
ON_MESSAGE(CPasswordDlg::WM_SETTLE_HEIGHT, &CPasswordDlg::OnSettleHeight)
END_MESSAGE_MAP()

UINT CPasswordDlg::HelpTopicOf(int nPurpose) {
  switch (nPurpose) {
    case PURPOSE_CALIBRATION: return 100508;
    case PURPOSE_LOCK: return 100509;
    case PURPOSE_USER_MODE: return 100507;
    default: return IDD_PASSWORD;
  }
}

CPasswordDlg::CPasswordDlg(CWnd* pParent, int nPurpose) : CBaseDialog(IDD_PASSWORD, pParent), m_nPurpose(nPurpose) {}

CPasswordDlg::~CPasswordDlg() { ClearPasswords(); }

void CPasswordDlg::ClearPasswords() {
  m_strPassword.Empty();
  m_strNewPassword.Empty();
  m_strConfirmation.Empty();
}

// Derived from where the controls really lie: an OK button ending at 150 gives a height of 190.
int CPasswordDlg::ShortHeight() { return ClientBottomOf(this, IDOK) + kBottomMargin; }
int CPasswordDlg::GrownHeight() { return ClientBottomOf(this, IDC_PASSWORD_CONFIRM_LABEL) + kBottomMargin; }

int CPasswordDlg::CaptionAndFrames() {
  return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
}

void CPasswordDlg::SetHeight(int nHeight) {
  // The height counts a caption and frames; the window manager draws them outside our rectangle, so
  // the client area gets what they would leave.
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int target = nHeight - CaptionAndFrames();
  // The outer height is the wanted client height plus the present frame. With a window of 300, a
  // client area of 260 and a target of 200, the first try is 240. If the client area then measures
  // 196, the second try is 244.
  int outer = window.Height() - client.Height() + target;
  // Our own frame may differ once resized: settle the client height in a second step.
  for (int i = 0; i < 2; ++i) {
    SetWindowPos(nullptr, 0, 0, window.Width(), outer, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(&client);
    if (client.Height() == target) break;
    outer += target - client.Height();
  }
}

BOOL CPasswordDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  AddHintTextColor(IDC_PASSWORD_PROMPT);
  if (!m_strPrompt.IsEmpty()) SetDlgItemText(IDC_PASSWORD_PROMPT, m_strPrompt);
  SetHeight(ShortHeight());
  if (CWnd* change = GetDlgItem(IDC_PASSWORD_CHANGE)) change->ShowWindow(m_bShowChangeButton ? SW_SHOW : SW_HIDE);
  if (m_bNewPasswordOnly) {
    for (UINT id : {IDC_PASSWORD_CHANGE, IDC_PASSWORD_TYPED})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
    // Comes after the short height was set, because this call grows the window and would otherwise
    // be undone.
    OnChangePassword();
  }
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FALSE);
  if (m_nPurpose == PURPOSE_USER_MODE) m_nHelpTopicId = HelpTopicOf(PURPOSE_USER_MODE);
  // The window gets its frame only once shown: the height is set again over it then.
  PostMessage(WM_SETTLE_HEIGHT);
  return TRUE;
}

LRESULT CPasswordDlg::OnSettleHeight(WPARAM, LPARAM) {
  // The state is looked up when the message arrives, so a window already grown for a new password
  // is not shrunk again.
  SetHeight(m_bChanging ? GrownHeight() : ShortHeight());
  return 0;
}

// Nothing returns the dialog to the short state. The password field is disabled but keeps its
// text, which OnOK still reads. OK stays disabled until the new password and its confirmation
// agree.
void CPasswordDlg::OnChangePassword() {
  m_bChanging = TRUE;
  SetHeight(GrownHeight());
  for (UINT id : {UINT(IDC_PASSWORD_TYPED), UINT(IDC_PASSWORD_CHANGE), UINT(IDOK)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  if (CWnd* w = GetDlgItem(IDC_PASSWORD_NEW)) w->SetFocus();
}

void CPasswordDlg::OnPasswordChanged() {
  // Once a change has begun, OK depends on the two new fields alone.
  if (m_bChanging) return;
  CString typed;
  GetDlgItemText(IDC_PASSWORD_TYPED, typed);
  if (CWnd* w = GetDlgItem(IDOK)) w->EnableWindow(!typed.IsEmpty());
}

void CPasswordDlg::OnNewPasswordChanged() {
  CString fresh, confirmation;
  GetDlgItemText(IDC_PASSWORD_NEW, fresh);
  GetDlgItemText(IDC_PASSWORD_CONFIRM, confirmation);
  // Two empty fields are equal too, so the test for an empty text is needed to keep OK disabled.
  if (CWnd* w = GetDlgItem(IDOK)) w->EnableWindow(!fresh.IsEmpty() && fresh == confirmation);
}

void CPasswordDlg::OnHelp() { ShowHelpTopic(HelpTopicOf(m_nPurpose)); }

BOOL CPasswordDlg::OnHelpInfo(HELPINFO*) {
  OnHelp();
  return TRUE;
}

void CPasswordDlg::OnOK() {
  // All three fields are read before they are emptied below. Emptying them fires the change
  // handlers, which touch the OK button but not these members.
  GetDlgItemText(IDC_PASSWORD_TYPED, m_strPassword);
  GetDlgItemText(IDC_PASSWORD_NEW, m_strNewPassword);
  GetDlgItemText(IDC_PASSWORD_CONFIRM, m_strConfirmation);
  // The fields are compared once more here, and a new password counts only if the change was
  // begun.
  m_bNewPasswordEntered = m_bChanging && !m_strNewPassword.IsEmpty() && m_strNewPassword == m_strConfirmation;
  // The typed texts live on only in the members the caller reads.
  for (UINT id : {UINT(IDC_PASSWORD_TYPED), UINT(IDC_PASSWORD_NEW), UINT(IDC_PASSWORD_CONFIRM)}) SetDlgItemText(id, u"");
  EndDialog(IDOK);
}
