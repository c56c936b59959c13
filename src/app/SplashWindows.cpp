#include "SplashWindows.h"

#include "AppGui.h"
#include "Application.h"
#include "DC.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"

CSplashAbout::CSplashAbout(Mode mode, CWnd* pParent) : m_mode(mode), m_pParent(pParent) {}

CSplashAbout::~CSplashAbout() {
  if (m_hWnd) DestroyWindow();
}

BOOL CSplashAbout::CreateSplash() {
  CBitmap bmp;
  BITMAP bm{};
  if (bmp.LoadBitmap(IDB_PRODUCT)) bmp.GetBitmap(&bm);
  const int cx = bm.bmWidth > 0 ? bm.bmWidth : 400, cy = bm.bmHeight > 0 ? bm.bmHeight : 250;
  if (!CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), u"", WS_POPUP, 0, 0, cx, cy,
                m_pParent ? m_pParent->m_hWnd : nullptr, nullptr))
    return FALSE;
  CenterWindow(m_pParent);
  return TRUE;
}

void CSplashAbout::OnPaint() {
  CPaintDC dc(this);
  CBitmap bmp;
  if (bmp.LoadBitmap(IDB_PRODUCT)) {
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&bmp);
    BITMAP bm{};
    bmp.GetBitmap(&bm);
    dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  CString text = u"Quorlands" + CApplication::GetFullVersionNumber();
  dc.TextOut(16, 16, text);
}

INT_PTR CSplashAbout::DoModal() {
  if (!m_hWnd && !CreateSplash()) return -1;
  const HWND hOwner = m_pParent ? m_pParent->m_hWnd : nullptr;
  if (m_pParent) m_pParent->EnableWindow(FALSE);
  ShowWindow(SW_SHOW);
  SetFocus();
  m_bModal = true;
  QRunModalLoop(m_hWnd, hOwner, 0, &m_bModal, true);
  if (m_pParent) m_pParent->EnableWindow(TRUE);
  if (m_hWnd) DestroyWindow();
  return IDOK;
}

void CSplashAbout::OnLButtonDown(UINT, CPoint) { m_bModal = false; }
void CSplashAbout::OnKeyDown(UINT, UINT, UINT) { m_bModal = false; }
void CSplashAbout::OnClose() {
  if (m_bModal) m_bModal = false;
  else DestroyWindow();
}

BEGIN_MESSAGE_MAP(CSplashAbout, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CWelcomeToQuorlandsDlg::CWelcomeToQuorlandsDlg(int nMode, BOOL bShow, CWnd* pParent)
    : CDialog(IDD_WELCOME, pParent), m_nMode(nMode), m_bShow(bShow) {}

BOOL CWelcomeToQuorlandsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckRadioButton(IDC_WELCOME_TUTORIAL, IDC_WELCOME_ANY, IDC_WELCOME_TUTORIAL + std::clamp(m_nMode, 0, 3));
  CheckDlgButton(IDC_WELCOME_SHOW, m_bShow ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CWelcomeToQuorlandsDlg::OnOK() {
  m_nMode = GetCheckedRadioButton(IDC_WELCOME_TUTORIAL, IDC_WELCOME_ANY) - IDC_WELCOME_TUTORIAL;
  if (m_nMode < 0) m_nMode = 2;
  m_bShow = IsDlgButtonChecked(IDC_WELCOME_SHOW) == BST_CHECKED;
  CDialog::OnOK();
}
