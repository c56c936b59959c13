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

IMPLEMENT_DYNAMIC(CDockingWindow, CSizingControlBarCF)
IMPLEMENT_DYNAMIC(CFloatingOperatorWnd, CDockingWindow)
IMPLEMENT_DYNAMIC(CKXExplorer2, CDockingWindow)

BEGIN_MESSAGE_MAP(CDockingWindow, CSizingControlBarCF)
ON_WM_DESTROY()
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
  m_szMinHorz = m_szMinVert = m_szMinFloat = MinimumSize();
  SetBarSize(size);
  if (!Create(lpszTitle, pParentWnd, nID, dwStyle | WS_CLIPCHILDREN)) return FALSE;
  SetSCBStyle(GetSCBStyle() | SCBS_SIZECHILD);
  return TRUE;
}

CSize CDockingWindow::GetBarSize() const {
  if (IsFloating()) return m_szFloat;
  return IsHorzDocked() ? m_szHorz : m_szVert;
}

void CDockingWindow::SetBarSize(CSize size) { m_szHorz = m_szVert = m_szFloat = size; }

CRect CDockingWindow::GetBodyRect() const {
  CRect rc;
  GetClientRect(&rc);
  return rc;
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
  const CSize now = GetBarSize();
  CSize size(static_cast<int>(app->GetProfileInt(m_strStateSection, u"cx", now.cx)),
             static_cast<int>(app->GetProfileInt(m_strStateSection, u"cy", now.cy)));
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) {
    cxScreen = 512;
    cyScreen = 768;
  }
  size.cx = std::min(std::max(size.cx, MinimumSize().cx), cxScreen - 100);
  size.cy = std::min(std::max(size.cy, MinimumSize().cy), cyScreen);
  SetBarSize(size);
  if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
}

void CDockingWindow::SaveState() {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty()) return;
  const CSize size = GetBarSize();
  app->WriteProfileInt(m_strStateSection, u"cx", size.cx);
  app->WriteProfileInt(m_strStateSection, u"cy", size.cy);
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
  if (!CreateBar(LoadStringById(IDS_STUDIABLES_BROWSER), pParentWnd, CSize(200, 400), style, nID)) return FALSE;
  EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  SetStateSection(kExplorerSection);
  return TRUE;
}
