/*
 * Shows a message beside a system icon in a modeless window as high as its text needs. Show stores
 * the text, creates the window and the font, then measures and resizes. OnPaint draws in the same
 * TextRect with the same font, so the height measured is the height used.
 */
#include "SplashInfoDlg.h"

#include <algorithm>

#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CSplashInfoDlg, CBaseDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSplashInfoDlg::CSplashInfoDlg() : CBaseDialog(IDD_SPLASH_INFO, nullptr) {}

// Done here and not left to the base: in a base destructor virtual calls no longer reach this
// class.
CSplashInfoDlg::~CSplashInfoDlg() {
  if (m_hWnd) DestroyWindow();
}

CRect CSplashInfoDlg::TextRect() const {
  CRect rc;
  GetClientRect(&rc);
  // With a client width of 300 the text spans 52 to 292: 20 in and 32 across gives 52 to 312, and
  // the right end is cut to 300 - 8.
  const int right = rc.right - 8;
  rc.DeflateRect(20, 5);
  rc.OffsetRect(32, 0);
  // Moved right past the icon, the text would otherwise end beyond the window's edge.
  rc.right = std::min(rc.right, right);
  return rc;
}

int CSplashInfoDlg::Show(const CString& strText, const CString& strCaption, LPCTSTR lpszIcon, int nShowOk,
                         CWnd* pParent) {
  m_strText = strText;
  if (!Create(IDD_SPLASH_INFO, pParent)) return 0;
  m_hInfoIcon = ::LoadIcon(nullptr, lpszIcon);
  SetWindowText(strCaption);
  CWnd* ok = GetDlgItem(IDOK);
  if (ok) ok->ShowWindow(nShowOk);
  LOGFONT lf{};
  lf.lfHeight = 14;
  lf.lfWeight = FW_NORMAL;
  lf.lfPitchAndFamily = FF_SWISS;
  CString face(MAKEINTRESOURCE(IDS_FONT_FACE_SANS));
  if (face.IsEmpty()) face = u"ARIAL";
  for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  m_textFont.CreateFontIndirect(&lf);
  // The height follows the text: its height, the frame, 40 pixels, and the button when shown.
  CRect text = TextRect();
  {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_textFont);
    // DT_CALCRECT draws nothing and sets the rectangle's height; the other flags must match
    // OnPaint's, or the lines would break elsewhere than measured.
    dc.DrawText(m_strText, &text, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT);
    dc.SelectObject(old);
  }
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  int height = text.Height() + (window.Height() - client.Height()) + 40;
  CRect button;
  if (ok && nShowOk == SW_SHOW) {
    ok->GetWindowRect(&button);
    height += button.Height();
  }
  // The button keeps its distance from the bottom edge: it shifts by the growth, which is negative
  // when the window shrinks.
  const int moved = height - window.Height();
  SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (ok && nShowOk == SW_SHOW) {
    ScreenToClient(&button);
    ok->SetWindowPos(nullptr, button.left, button.top + moved, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return 1;
}

void CSplashInfoDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_hInfoIcon) dc.DrawIcon(11, 12, m_hInfoIcon);
  CRect text = TextRect();
  CFont* old = dc.SelectObject(&m_textFont);
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(m_strText, &text, DT_WORDBREAK | DT_EDITCONTROL);
  dc.SelectObject(old);
}

// System icons are shared: the window lets go of it without destroying it.
void CSplashInfoDlg::OnDestroy() {
  m_hInfoIcon = nullptr;
  CBaseDialog::OnDestroy();
}
