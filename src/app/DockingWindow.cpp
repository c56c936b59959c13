#include "DockingWindow.h"

#include <algorithm>

#include "DC.h"
#include "DocView.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WinApp.h"
#include "WndDC.h"
#include "resource.h"

namespace {

constexpr char16_t kExplorerSection[] = u"Settings\\ControlBars\\Explorer";
constexpr char16_t kOperatorSection[] = u"Settings\\ControlBars\\FloatOperator";

}  // namespace

IMPLEMENT_DYNAMIC(CDockingWindow, CControlBar)
IMPLEMENT_DYNAMIC(CFloatingOperatorWnd, CDockingWindow)
IMPLEMENT_DYNAMIC(CKXExplorer2, CDockingWindow)

BEGIN_MESSAGE_MAP(CDockingWindow, CControlBar)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_SIZE()
END_MESSAGE_MAP()

CString DockingBarSection(LPCTSTR lpszProfileName, UINT nID) {
  CString s;
  s.Format(u"%s-SCBar-%d", lpszProfileName, static_cast<int>(nID));
  return s;
}

CDockingWindow::~CDockingWindow() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDockingWindow::CreateBar(LPCTSTR lpszTitle, CWnd* pParentWnd, CSize size, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  m_size = size;
  m_dwStyle = dwStyle & CBRS_ALL;
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  if (!CWnd::CreateEx(0, cls, lpszTitle, WS_CHILD | (dwStyle & WS_VISIBLE) | WS_CLIPCHILDREN, 0, 0, size.cx, size.cy,
                      pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  AttachToFrame(pParentWnd);
  return TRUE;
}

void CDockingWindow::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

CSize CDockingWindow::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  if (!bStretch) return m_size;
  return bHorz ? CSize(32767, m_size.cy) : CSize(m_size.cx, 32767);
}

CRect CDockingWindow::GetBodyRect() const {
  CRect rc;
  GetClientRect(&rc);
  rc.top = std::min(rc.bottom, rc.top + kCaptionHeight);
  return rc;
}

void CDockingWindow::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CRect caption(rc.left, rc.top, rc.right, rc.top + kCaptionHeight);
  dc.FillSolidRect(&caption, ::GetSysColor(COLOR_BTNFACE));
  CString title;
  GetWindowText(title);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
  caption.left += 4;
  dc.DrawText(title, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

void CDockingWindow::OnSize(UINT, int, int) {
  // The first child fills the body, as a resizable bar does with its one child.
  if (CWnd* child = GetWindow(GW_CHILD)) {
    const CRect body = GetBodyRect();
    child->SetWindowPos(nullptr, body.left, body.top, body.Width(), body.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CDockingWindow::OnDestroy() {
  if (!m_strStateSection.IsEmpty())
    if (CWinApp* app = AfxGetApp())
      app->WriteProfileInt(DockingBarSection(m_strStateSection, GetDlgCtrlID()), u"bIsVisible", IsVisible() ? 1 : 0);
  Default();
}

void CDockingWindow::LoadState() {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty()) return;
  CSize size(static_cast<int>(app->GetProfileInt(m_strStateSection, u"cx", m_size.cx)),
             static_cast<int>(app->GetProfileInt(m_strStateSection, u"cy", m_size.cy)));
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) {
    cxScreen = 512;
    cyScreen = 768;
  }
  size.cx = std::min(std::max(size.cx, MinimumSize().cx), cxScreen - 100);
  size.cy = std::min(std::max(size.cy, MinimumSize().cy), cyScreen);
  m_size = size;
}

void CDockingWindow::SaveState() {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty()) return;
  app->WriteProfileInt(m_strStateSection, u"cx", m_size.cx);
  app->WriteProfileInt(m_strStateSection, u"cy", m_size.cy);
}

BOOL CDockingWindow::WasVisibleInProfile() const {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty() || !m_hWnd) return TRUE;
  return app->GetProfileInt(DockingBarSection(m_strStateSection, GetDlgCtrlID()), u"bIsVisible", 1) != 0;
}

int CFloatingOperatorWnd::Create(const CRect& rect, CWnd* pParentWnd) {
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!CreateBar(u"Current operator", pParentWnd, CSize(rect.Width(), rect.Height()), style, ID_VIEW_FLOATING_OPERATOR))
    return 0;
  EnableDocking(CBRS_ALIGN_ANY);
  SetStateSection(kOperatorSection);
  return 1;
}

BOOL CKXExplorer2::Create(UINT nID, int, int, CWnd* pParentWnd) {
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!CreateBar(LoadStringById(IDS_STUDIABLES_BROWSER), pParentWnd, m_size, style, nID)) return FALSE;
  EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  SetStateSection(kExplorerSection);
  return TRUE;
}
