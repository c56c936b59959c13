/*
 * Runs the life of a frame's control bars: joining the frame, floating in a tool window, docking
 * again by a drag, and keeping the layout in the profile. A bar joins through AttachToFrame and
 * leaves in its destructor; m_pDockSite links it to the frame throughout, while m_pMiniFrame links
 * it to the tool window. The tool window takes its size from the bar's layout and hands docking
 * and hiding to the frame. The saved state is one profile section per bar plus a summary with
 * their count, which loading reads first.
 */
#include "ControlBar.h"

#include <algorithm>

#include "DocView.h"
#include "MsgMap.h"
#include "RegistryGroup.h"
#include "WinApp.h"

// The first two can't be created by class name: CControlBar has pure virtual methods and
// CDockBar's constructor needs arguments.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CWnd)

// ---------------------------------------------------------------------------------------------
// CControlBar

CControlBar::~CControlBar() {
  // Keeps the frame from holding a dead pointer. The derived parts are already destroyed, so
  // RemoveControlBar must not call the bar's virtual layout methods. CDockBar sets m_pDockSite too
  // and also comes through here.
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

void CControlBar::AttachToFrame(CWnd* pParentWnd) {
  // The cast gives null for a null parent as well as for a window that is not a frame, and the bar
  // then joins nothing.
  auto* pFrame = dynamic_cast<CFrameWnd*>(pParentWnd);
  if (pFrame && !IsDockBar()) pFrame->AddControlBar(this);
}

CFrameWnd* CControlBar::GetDockingFrame() const {
  // The dock site comes first because a floating bar sits in a CMiniDockFrameWnd, which is not a
  // CFrameWnd. The result can be null, so callers must check it.
  return m_pDockSite ? m_pDockSite : GetParentFrame();
}

CFrameWnd* CControlBar::CommandTarget() const { return GetDockingFrame(); }

BOOL CControlBar::IsVisible() const {
  if (!m_hWnd) return FALSE;
  // While floating, both the tool window and the bar must be shown. A docked bar is judged by its
  // own style alone, so it counts as visible even in a hidden frame.
  if (IsFloating() && m_pMiniFrame) return m_pMiniFrame->IsWindowVisible() && (GetStyle() & WS_VISIBLE);
  return (GetStyle() & WS_VISIBLE) != 0;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD dwMode) {
  // The length is ignored here. LM_HORZ | LM_MRUWIDTH, for example, becomes CalcFixedLayout(FALSE,
  // TRUE).
  return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

void CControlBar::SetBarStyle(DWORD dwStyle) {
  // Drops the window style bits: 0x50002000 (WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP) leaves
  // 0x2000. The style is replaced as a whole, so a caller must pass CBRS_FLOATING again to keep a
  // floating bar marked as such.
  m_dwStyle = dwStyle & CBRS_ALL;
  if (m_hWnd) Invalidate();
}

void CControlBar::EnableDocking(DWORD dwDockStyle) {
  // Records the permitted sides and moves nothing; zero permits none.
  m_dwDockStyle = dwDockStyle & (CBRS_ALIGN_ANY | CBRS_FLOAT_MULTI);
}

void CControlBar::SetBorders(int cxLeft, int cyTop, int cxRight, int cyBottom) {
  m_cxLeftBorder = cxLeft;
  m_cyTopBorder = cyTop;
  m_cxRightBorder = cxRight;
  m_cyBottomBorder = cyBottom;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  CFrameWnd* pTarget = CommandTarget();
  // IsWindowVisible also takes the parents into account, unlike IsVisible, so bars in a hidden
  // frame cost no update work.
  if (pTarget && IsWindowVisible()) OnUpdateCmdUI(pTarget, static_cast<BOOL>(wParam));
  return 0;
}

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CDockBar::CDockBar(CFrameWnd* pFrame, UINT nID) : m_nDockID(nID) {
  // Set directly, as AttachToFrame passes over dock bars.
  m_pDockSite = pFrame;
  m_dwStyle = nID == AFX_IDW_DOCKBAR_TOP      ? CBRS_ALIGN_TOP
              : nID == AFX_IDW_DOCKBAR_BOTTOM ? CBRS_ALIGN_BOTTOM
              : nID == AFX_IDW_DOCKBAR_LEFT   ? CBRS_ALIGN_LEFT
                                              : CBRS_ALIGN_RIGHT;
}

// ---------------------------------------------------------------------------------------------
// Floating tool window

namespace {
constexpr int kCaptionHeight = 16;  // a tool window's thin caption, drawn by the window manager
constexpr DWORD kPlacementSettle = 500;  // ms after the layer placed a tool window
// Sent by the tool window to itself, with the dock side in wParam.
constexpr UINT WM_QDOCKAT = WM_USER + 0x7D0;
}

// Allocate the object with new, since PostNcDestroy deletes it. Linking the bar's m_pMiniFrame to
// this window is left to the caller, and OnDockAt depends on it.
BOOL CMiniDockFrameWnd::Create(CFrameWnd* pParent, CControlBar* pBar, CPoint point) {
  m_pBar = pBar;
  CString title;
  pBar->GetWindowText(title);
  const CSize size = pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
  // CreateEx takes the outer size, hence the added caption: a bar of 200 x 26 asks for 200 x 42.
  // Borders are not counted here; FitClient measures them later.
  if (!CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                title, WS_POPUP | WS_CAPTION | WS_SYSMENU | (pBar->ResizesWhenFloating() ? WS_THICKFRAME : 0), point.x, point.y, size.cx, size.cy + kCaptionHeight,
                pParent->m_hWnd, nullptr))
    return FALSE;
  return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout() {
  if (m_pBar && m_pBar->m_hWnd) FitClient(m_pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH));
}

void CMiniDockFrameWnd::FitClient(CSize size) {
  if (!m_pBar || !m_pBar->m_hWnd) return;
  m_pBar->MoveWindow(0, 0, size.cx, size.cy);
  CRect rc;
  GetWindowRect(&rc);
  CRect client;
  GetClientRect(&client);
  // The difference between outer and inner size is the border and caption. With 206 x 48 outside,
  // 200 x 26 inside and 240 x 26 wanted, the window becomes 246 x 48. When the inside already
  // fits, no further size message is caused.
  if (client.Width() != size.cx || client.Height() != size.cy)
    SetWindowPos(nullptr, 0, 0, rc.Width() - client.Width() + size.cx, rc.Height() - client.Height() + size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The default handling is left out on purpose: it would destroy the window, and PostNcDestroy
// would delete this object while the bar still points to it.
void CMiniDockFrameWnd::OnClose() {
  // Closing a floating bar hides it; the bar and its window stay.
  if (m_pBar && m_pBar->m_pDockSite) m_pBar->m_pDockSite->ShowControlBar(m_pBar, FALSE, FALSE);
}

void CMiniDockFrameWnd::OnSize(UINT nType, int cx, int cy) {
  // A minimized window reports no useful size, so the bar keeps its last one.
  if (nType != SIZE_MINIMIZED && m_pBar && m_pBar->m_hWnd) m_pBar->MoveWindow(0, 0, cx, cy);
}

void CMiniDockFrameWnd::OnMove(int, int) {
  // The window manager's own placement of a new or repositioned window is no drag.
  if (!m_pBar || !m_pBar->m_pDockSite || GetTickCount() - m_dwPlacedAt < kPlacementSettle) return;
  // The pointer decides the side, not the window's position.
  POINT pt{};
  if (!GetCursorPos(&pt)) return;
  // Docked later: the window is not destroyed while its move is being handled.
  if (const UINT side = QDockSideAt(m_pBar->m_pDockSite, m_pBar, CPoint(pt.x, pt.y))) PostMessage(WM_QDOCKAT, side, 0);
}

LRESULT CMiniDockFrameWnd::OnDockAt(WPARAM wParam, LPARAM) {
  // Several moves can each post a request before the first is handled. The checks are made again
  // so that one arriving after the bar has left this window does nothing.
  if (m_pBar && m_pBar->m_pDockSite && m_pBar->m_pMiniFrame == this)
    m_pBar->m_pDockSite->DockControlBar(m_pBar, static_cast<UINT>(wParam));
  return 0;
}

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CWnd)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_MOVE()
ON_MESSAGE(WM_QDOCKAT, &CMiniDockFrameWnd::OnDockAt)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------------------------
// Dock state in the profile

namespace {

// For the name "Main" and index 3 this gives "Main-Bar3".
CString BarSection(LPCTSTR lpszProfileName, int nIndex) {
  CString s;
  s.Format(u"%s-Bar%d", lpszProfileName, nIndex);
  return s;
}

CString SummarySection(LPCTSTR lpszProfileName) {
  CString s;
  s.Format(u"%s-Summary", lpszProfileName);
  return s;
}

CString Entry(LPCTSTR pattern, int n) {
  CString s;
  s.Format(pattern, n);
  return s;
}

}  // namespace

// m_bDockBar is not written, as LoadState derives it from the id. TRUE means only that there was
// an application to write through.
BOOL CControlBarInfo::SaveState(LPCTSTR lpszProfileName, int nIndex) const {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  const CString section = BarSection(lpszProfileName, nIndex);
  app->WriteProfileInt(section, u"BarID", static_cast<int>(m_nBarID));
  app->WriteProfileInt(section, u"Visible", m_bVisible ? 1 : 0);
  app->WriteProfileInt(section, u"Horz", m_bHorz ? 1 : 0);
  app->WriteProfileInt(section, u"Floating", m_bFloating ? 1 : 0);
  app->WriteProfileInt(section, u"XPos", m_pointPos.x);
  app->WriteProfileInt(section, u"YPos", m_pointPos.y);
  app->WriteProfileInt(section, u"Bars", static_cast<int>(m_arrBarID.size()));
  for (size_t i = 0; i < m_arrBarID.size(); ++i)
    app->WriteProfileInt(section, Entry(u"Bar#%d", static_cast<int>(i)),
                         static_cast<int>(reinterpret_cast<UINT_PTR>(m_arrBarID[i])));
  return TRUE;
}

BOOL CControlBarInfo::LoadState(LPCTSTR lpszProfileName, int nIndex) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  const CString section = BarSection(lpszProfileName, nIndex);
  m_nBarID = app->GetProfileInt(section, u"BarID", 0);
  // Zero doubles as "no such section", so a bar with id 0 can't be restored.
  if (m_nBarID == 0) return FALSE;
  m_bVisible = app->GetProfileInt(section, u"Visible", 1) != 0;
  m_bHorz = app->GetProfileInt(section, u"Horz", 1) != 0;
  m_bFloating = app->GetProfileInt(section, u"Floating", 0) != 0;
  // The four side ids are consecutive, 0xE81B to 0xE81E; AFX_IDW_DOCKBAR_FLOAT, the next one, is
  // not a side.
  m_bDockBar = m_nBarID >= AFX_IDW_DOCKBAR_TOP && m_nBarID <= AFX_IDW_DOCKBAR_BOTTOM;
  m_pointPos = CPoint(static_cast<int>(app->GetProfileInt(section, u"XPos", -1)),
                      static_cast<int>(app->GetProfileInt(section, u"YPos", -1)));
  // A count beyond what a frame can hold is a damaged profile: read no more than that.
  const int n = std::clamp(static_cast<int>(app->GetProfileInt(section, u"Bars", 0)), 0, 256);
  m_arrBarID.clear();
  for (int i = 0; i < n; ++i)
    m_arrBarID.push_back(reinterpret_cast<void*>(
        static_cast<UINT_PTR>(app->GetProfileInt(section, Entry(u"Bar#%d", i), 0))));
  return TRUE;
}

// The state owns its entries, so pointers taken from m_arrBarInfo end here, and also at each
// LoadState.
void CDockState::Clear() {
  for (CControlBarInfo* p : m_arrBarInfo) delete p;
  m_arrBarInfo.clear();
}

void CDockState::LoadState(LPCTSTR lpszProfileName) {
  Clear();
  CWinApp* app = AfxGetApp();
  if (!app) return;
  const int n = std::clamp(static_cast<int>(app->GetProfileInt(SummarySection(lpszProfileName), u"Bars", 0)), 0, 256);
  for (int i = 0; i < n; ++i) {
    auto* info = new CControlBarInfo;
    // An unreadable section is skipped, so positions in the array can differ from section numbers:
    // if 1 of 0 to 2 is missing, section 2 lands at index 1.
    if (!info->LoadState(lpszProfileName, i)) {
      delete info;
      continue;
    }
    m_arrBarInfo.push_back(info);
  }
}

void CDockState::SaveState(LPCTSTR lpszProfileName) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // One replacement of the store for the whole state: a flushed write per value made closing the
  // program wait seconds on a busy disk, and a state cut half-way would mix two layouts.
  CRegistryWriteGroup group;
  for (size_t i = 0; i < m_arrBarInfo.size(); ++i) m_arrBarInfo[i]->SaveState(lpszProfileName, static_cast<int>(i));
  // The count limits what loading reads. If six bars were saved before and four now, the old
  // sections 4 and 5 may remain but are ignored.
  app->WriteProfileInt(SummarySection(lpszProfileName), u"Bars", static_cast<int>(m_arrBarInfo.size()));
}
