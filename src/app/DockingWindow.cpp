/*
 * Builds the frame's sizing bars, keeps their size and visibility in the profile, and adds a
 * toolbar strip to the operator window. CreateBar stores the sizes before the window is made.
 * LoadState and SaveState then carry one size between the profile and the bar, while OnDestroy
 * writes the visibility that WasVisibleInProfile reads back. All of this depends on
 * SetStateSection, since an empty section name turns the profile access off. A click on the strip
 * travels from the toolbar to its mini frame, which posts a message to the active page view.
 */
#include "DockingWindow.h"

#include <algorithm>

#include "DC.h"
#include "DocView.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WinApp.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Holds the size directly; the visibility goes to a second section whose name DockingBarSection
// derives from this one.
constexpr char16_t kOperatorSection[] = u"Settings\\ControlBars\\FloatOperator";

}  // namespace

IMPLEMENT_DYNAMIC(CDockingWindow, CSizingControlBarCF)
IMPLEMENT_DYNAMIC(CFloatingOperatorWnd, CDockingWindow)
IMPLEMENT_DYNAMIC(CMyMiniFrameWnd, CMiniFrameWnd)

BEGIN_MESSAGE_MAP(CDockingWindow, CSizingControlBarCF)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMyMiniFrameWnd, CMiniFrameWnd)
ON_WM_CREATE()
ON_COMMAND_RANGE(41000, 42999, &CMyMiniFrameWnd::OnStripCommand)
ON_UPDATE_COMMAND_UI_RANGE(41000, 42999, &CMyMiniFrameWnd::OnUpdateStripCommand)
END_MESSAGE_MAP()

CString DockingBarSection(LPCTSTR lpszProfileName, UINT nID) {
  // The id is written in decimal: profile name "Bars" with id 0xE822 gives "Bars-SCBar-59426".
  CString s;
  s.Format(u"%s-SCBar-%d", lpszProfileName, static_cast<int>(nID));
  return s;
}

CDockingWindow::~CDockingWindow() {
  // Destroying the window here, while this class is still whole, lets OnDestroy run and read
  // m_strStateSection. In a base destructor neither the handler nor the string would be available.
  if (m_hWnd) DestroyWindow();
}

BOOL CDockingWindow::CreateBar(LPCTSTR lpszTitle, CWnd* pParentWnd, CSize size, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  m_szMinHorz = m_szMinVert = m_szMinFloat = MinimumSize();
  SetBarSize(size);
  if (!Create(lpszTitle, pParentWnd, nID, dwStyle | WS_CLIPCHILDREN)) return FALSE;
  // Makes the first child fill the bar. A derived window that lays out its own child clears this
  // again after CreateBar, as CFloatingOperatorWnd does.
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
  // The control id is part of the section name, so this has to happen while the window still
  // exists.
  if (!m_strStateSection.IsEmpty())
    if (CWinApp* app = AfxGetApp())
      app->WriteProfileInt(DockingBarSection(m_strStateSection, GetDlgCtrlID()), u"bIsVisible", IsVisible() ? 1 : 0);
  Default();
}

void CDockingWindow::LoadState() {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty()) return;
  // The present size serves as the default, so a profile without "cx" or "cy" leaves that
  // dimension as it is, apart from the limits below.
  const CSize now = GetBarSize();
  CSize size(static_cast<int>(app->GetProfileInt(m_strStateSection, u"cx", now.cx)),
             static_cast<int>(app->GetProfileInt(m_strStateSection, u"cy", now.cy)));
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) {
    cxScreen = 512;
    cyScreen = 768;
  }
  // The screen limit is applied last. On a 1920 x 1080 screen a stored 3000 x 20 becomes 1820 x
  // 60.
  size.cx = std::min(std::max(size.cx, MinimumSize().cx), cxScreen - 100);
  size.cy = std::min(std::max(size.cy, MinimumSize().cy), cyScreen);
  SetBarSize(size);
  if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
}

void CDockingWindow::SaveState() {
  CWinApp* app = AfxGetApp();
  if (!app || m_strStateSection.IsEmpty()) return;
  // Only the size of the present state is saved; LoadState later gives it to the horizontal,
  // vertical and floating states alike.
  const CSize size = GetBarSize();
  app->WriteProfileInt(m_strStateSection, u"cx", size.cx);
  app->WriteProfileInt(m_strStateSection, u"cy", size.cy);
}

BOOL CDockingWindow::WasVisibleInProfile() const {
  CWinApp* app = AfxGetApp();
  // Without a window there is no control id to form the section name, so the bar counts as
  // visible.
  if (!app || m_strStateSection.IsEmpty() || !m_hWnd) return TRUE;
  return app->GetProfileInt(DockingBarSection(m_strStateSection, GetDlgCtrlID()), u"bIsVisible", 1) != 0;
}

int CFloatingOperatorWnd::Create(const CRect& rect, CWnd* pParentWnd) {
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!CreateBar(u"Current operator", pParentWnd, CSize(rect.Width(), rect.Height()), style, ID_VIEW_FLOATING_OPERATOR))
    return 0;
  EnableDocking(CBRS_ALIGN_ANY);
  SetStateSection(kOperatorSection);
  // The strip stays at the top whatever the bar's size: it is no longer the child that fills it.
  SetSCBStyle(GetSCBStyle() & ~SCBS_SIZECHILD);
  m_pMiniFrame = new CMyMiniFrameWnd;
  m_pMiniFrame->m_pOperatorWnd = this;
  const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                          reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
  // A frame whose window was made deletes itself when it goes, also when its creation fails.
  if (!m_pMiniFrame->Create(cls, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1600, kStripHeight), this))
    m_pMiniFrame = nullptr;
  // The bar counts as created even when its strip is not, so users of m_pMiniFrame must expect
  // null.
  return 1;
}

int CMyMiniFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CMiniFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  if (!m_ToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0),
                          AFX_IDW_TOOLBAR) ||
      !m_ToolBar.LoadToolBar(IDR_OPERATOR_TOOLBAR))
    return -1;
  // Its commands and their updates go to this frame, not to the main frame.
  m_ToolBar.SetOwner(this);
  m_ToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  // Docking needs EnableDocking on both the toolbar and this frame first.
  DockControlBar(&m_ToolBar);
  m_ToolBar.SetBarStyle(m_ToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  return 0;
}

void CMyMiniFrameWnd::OnStripCommand(UINT nID) {
  // The message map sends the whole range 41000 to 42999 here; the other commands end without
  // effect.
  if (nID != ID_RECALL_OPERATOR) return;
  // The page view recalls the operator (first parameter 1: with its dialog).
  constexpr UINT kMsgRecallOperator = WM_USER + 16;
  CMainFrame* frame = GetMainFrame();
  if (CView* view = frame ? frame->GetActiveView() : nullptr) view->PostMessage(kMsgRecallOperator, 1, 0);
}
