/*
 * Fills a five-pane status bar with data pulled from one installed source and keeps two icon child
 * windows laid over two of its panes. Each command-UI update runs OnUpdateCmdUI, which moves the
 * icons onto their panes and then asks the source for the studiable and page, rewriting a pane
 * when the cached value differs. Clicks go the other way: the point is mapped to a pane id, a
 * permission test follows, and a command goes to the main window or a context menu is asked of the
 * source. CreateBar has to set the panes before it creates the icons, because the icons take their
 * rectangles from them.
 */
#include "KXStatusBar.h"

#include "Controls.h"
#include "DocView.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "TranslationServices.h"
#include "UiServices.h"
#include "WinApp.h"
#include "WndDC.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CKXStatusBar, CStatusBar)

namespace {

// Borrowed: nothing here deletes it, so the installer must keep the object alive until another
// pointer or null is set. The functions below test it for null before using it.
IKXStatusBarSource* g_pSource = nullptr;

constexpr UINT kStatusBarId = 59393;
constexpr UINT kIconLocked = 557, kIconExpert = 560, kIconNone = 561, kIconProduction = 601;
constexpr UINT kMenuUserMode = 588, kMenuLock = 589;
constexpr UINT kCmdSwitchMode = 50152, kCmdLock = 50145;
constexpr UINT kStringNoStudiable = 801;

// The order fixes the pane indices 0 to 4 that CreateBar passes to SetPaneInfo. Moving an entry
// means renumbering those calls too.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_STUDIABLE, ID_INDICATOR_LOCK, ID_INDICATOR_ICON,
                            ID_INDICATOR_PAGE};

// If the icon can't be loaded, the static keeps the one it had.
void SetStaticIcon(CStatic* pStatic, UINT nIconId) {
  if (!pStatic || !pStatic->m_hWnd) return;
  // Shared resource icons: never destroyed by us.
  HANDLE h = ::LoadImage(nullptr, MAKEINTRESOURCE(nIconId), IMAGE_ICON, CKXStatusBar::kIconSize,
                         CKXStatusBar::kIconSize, LR_SHARED | LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT);
  if (h) pStatic->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(h), 0);
}

// Without the callback the mode counts as 1, the value for which UserModePaneClickable refuses
// clicks and menus.
int UserMode() {
  const CKXUiServices& ui = KXUiServices();
  return ui.pfnGetUserMode ? ui.pfnGetUserMode() : 1;
}

CWnd* MainWindow() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}

}  // namespace

void SetStatusBarSource(IKXStatusBarSource* pSource) { g_pSource = pSource; }
IKXStatusBarSource* GetStatusBarSource() { return g_pSource; }

// A second dimension below 2 is left out. Bank id 7 with no short name, nx 256 and ny 128 gives
// "(7) : (256 x 128)"; a series of 5 members with nx 100 and ny 1 gives its name followed by " (5
// x 100)".
CString StatusStudiableText(const TStatusStudiable& s) {
  CString text;
  if (s.bSeries) {
    if (s.ny < 2)
      text.Format(u" (%ld x %ld)", s.nMembers, s.nx);
    else
      text.Format(u" (%ld x %ld x %ld)", s.nMembers, s.nx, s.ny);
  } else if (s.ny < 2) {
    text.Format(u" (%ld)", s.nx);
  } else {
    text.Format(u" (%ld x %ld)", s.nx, s.ny);
  }
  CString name = s.strShortName;
  if (name.IsEmpty()) name.Format(u"(%ld) :", static_cast<LONG>(s.nBankId));
  return name + text;
}

void UpdateDocumentLockIcon(CStatic* pStatic) {
  SetStaticIcon(pStatic, g_pSource && g_pSource->IsActiveDocumentLocked() ? kIconLocked : kIconNone);
}

void UpdateUserModeIcon(CStatic* pStatic) {
  const int mode = UserMode();
  SetStaticIcon(pStatic, mode == 2 || mode == 5 ? kIconExpert : mode == 3 ? kIconProduction : kIconNone);
}

CKXStatusBar::CKXStatusBar() = default;

// The objects outlive their windows: OnDestroy destroys the windows, and the memory goes here,
// also after a CreateBar that stopped halfway.
CKXStatusBar::~CKXStatusBar() {
  delete m_pLockStatic;
  delete m_pUserModeStatic;
}

BOOL CKXStatusBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle) {
  if (!Create(pParentWnd, dwStyle, kStatusBarId)) return FALSE;
  if (!SetFlatIndicators(kIndicators, static_cast<int>(std::size(kIndicators)))) return FALSE;
  SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 100);
  SetPaneInfo(1, ID_INDICATOR_STUDIABLE, SBPS_NOBORDERS, 250);
  // The icon panes are as wide as "WW" in the bar's font.
  int cxIcon = 20;
  {
    // The font is declared after the DC and so is destroyed before it. The old font must be
    // selected back inside this block, since GDI can't properly delete a font that a DC still
    // holds. If the metrics or the font can't be had, the DC's own font is measured.
    CClientDC dc(this);
    NONCLIENTMETRICS ncm{};
    ncm.cbSize = sizeof ncm;
    CFont font;
    CFont* old = nullptr;
    if (::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0) && font.CreateFontIndirect(&ncm.lfStatusFont))
      old = dc.SelectObject(&font);
    cxIcon = dc.GetTextExtent(u"WW", 2).cx;
    if (old) dc.SelectObject(old);
  }
  SetPaneInfo(2, ID_INDICATOR_LOCK, SBPS_NOBORDERS, cxIcon);
  SetPaneInfo(3, ID_INDICATOR_ICON, SBPS_NOBORDERS, cxIcon);
  SetPaneInfo(4, ID_INDICATOR_PAGE, SBPS_NOBORDERS, 100);
  SetPaneText(2, u"");
  SetPaneText(3, u"");
  m_pLockStatic = new CStatic;
  m_pUserModeStatic = new CStatic;
  const DWORD style = WS_CHILD | WS_VISIBLE | SS_ICON | SS_CENTERIMAGE;
  if (!m_pLockStatic->Create(u"", style, GetPaneRect(ID_INDICATOR_LOCK), this, ID_INDICATOR_LOCK) ||
      !m_pUserModeStatic->Create(u"", style, GetPaneRect(ID_INDICATOR_ICON), this, ID_INDICATOR_ICON))
    return FALSE;
  // Locked also when the user mode forbids editing an open document.
  const BOOL bLocked = g_pSource && g_pSource->HasActiveDocument() &&
                       (g_pSource->IsActiveDocumentLocked() || !KXIsCommandAllowed(kCmdLock));
  // A forbidden lock command shows as locked just while a document is open; with none open the
  // pane starts with the empty icon.
  SetStaticIcon(m_pLockStatic, bLocked ? kIconLocked : kIconNone);
  SetStaticIcon(m_pUserModeStatic, kIconNone);
  ModifyStyleEx(0, WS_EX_TOPMOST);
  SetTimer(kTimerIdle, 1000, nullptr);
  return TRUE;
}

// The panes must exist before their styles can be changed, so SetIndicators comes first. The style
// is read and extended, which keeps bits already set, such as stretching.
BOOL CKXStatusBar::SetFlatIndicators(const UINT* lpIDArray, int nIDCount) {
  if (!SetIndicators(lpIDArray, nIDCount)) return FALSE;
  SendMessage(SB_SETMINHEIGHT, 20, 0);
  for (int i = 0; i < nIDCount; ++i) SetPaneStyle(i, GetPaneStyle(i) | SBPS_NOBORDERS);
  return TRUE;
}

// In client coordinates of the bar, as the icon statics need them; an id without a pane gives an
// empty rectangle.
CRect CKXStatusBar::GetPaneRect(UINT nID) const {
  CRect rect;
  const int index = CommandToIndex(nID);
  if (index < 0) return CRect();
  GetItemRect(index, &rect);
  return rect;
}

// Chooses by m_nShownBankId, which RefreshStudiableText sets just before calling: 0 selects the
// fixed string, another value the name and size. The initial -1 counts as a real id, so a direct
// call before the first refresh shows the studiable. No view or no studiable gives empty text.
void CKXStatusBar::UpdateStudiableText() {
  const int index = CommandToIndex(ID_INDICATOR_STUDIABLE);
  TStatusStudiable s;
  CString text;
  if (g_pSource && g_pSource->HasActiveView() && g_pSource->GetCurrentStudiable(s))
    text = m_nShownBankId != 0 ? StatusStudiableText(s) : LoadStringById(kStringNoStudiable);
  m_strShownStudiable = text;
  SetPaneText(index, text);
}

void CKXStatusBar::UpdatePageText() {
  const int index = CommandToIndex(ID_INDICATOR_PAGE);
  int current = 0, count = 0;
  if (!g_pSource || !g_pSource->GetPages(current, count)) {
    SetPaneText(index, u"");
    return;
  }
  m_nShownPage = current;
  m_nShownPageCount = count;
  CString text;
  text.Format(u" %ld / %ld", static_cast<LONG>(current), static_cast<LONG>(count));
  SetPaneText(index, LoadStringById(IDS_STATUS_PAGE) + text);
}

// Compares bank ids and nothing else. A new name or size under the same id reaches the pane only
// with bForce.
void CKXStatusBar::RefreshStudiableText(BOOL bForce) {
  TStatusStudiable s;
  const BOOL bView = g_pSource && g_pSource->HasActiveView();
  const int id = bView && g_pSource->GetCurrentStudiable(s) ? s.nBankId : 0;
  if (!bForce && bView && id == m_nShownBankId) return;
  if (bView) m_nShownBankId = id;
  UpdateStudiableText();
}

// Both numbers are compared, so adding a page changes the pane even when the current page stays,
// as from 2 / 5 to 2 / 6.
void CKXStatusBar::RefreshPageText(BOOL bForce) {
  int current = 0, count = 0;
  const BOOL bView = g_pSource && g_pSource->GetPages(current, count);
  if (!bForce && bView && current == m_nShownPage && count == m_nShownPageCount) return;
  UpdatePageText();
}

// The base update goes first so that the styles set here are the last word. A pane with
// SBPS_DISABLED doesn't draw its text, hence the clearing at the end.
void CKXStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CStatusBar::OnUpdateCmdUI(pTarget, bDisableIfNoHndler);
  UpdateIconPane(ID_INDICATOR_LOCK);
  UpdateIconPane(ID_INDICATOR_ICON);
  RefreshStudiableText(FALSE);
  RefreshPageText(FALSE);
  for (UINT id : {ID_INDICATOR_STUDIABLE, ID_INDICATOR_PAGE}) {
    const int index = CommandToIndex(id);
    SetPaneStyle(index, GetPaneStyle(index) & ~SBPS_DISABLED);
  }
}

// An id other than the lock pane's selects the user-mode static. The null test matters because a
// resize can arrive while CreateBar has not made the statics yet.
void CKXStatusBar::UpdateIconPane(UINT nID) {
  CStatic* pStatic = nID == ID_INDICATOR_LOCK ? m_pLockStatic : m_pUserModeStatic;
  const int index = CommandToIndex(nID);
  if (pStatic && pStatic->m_hWnd) {
    const CRect rect = GetPaneRect(nID);
    pStatic->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetPaneText(index, u"");
  SetPaneStyle(index, GetPaneStyle(index) & ~SBPS_DISABLED);
}

// TRUE ends the routing of an ON_COMMAND_EX handler, so the pane id isn't offered to further
// handlers as a command.
BOOL CKXStatusBar::OnIconPaneCommand(UINT nID) {
  UpdateIconPane(nID);
  return TRUE;
}

// The base lays out the panes first; the two commands then reach OnIconPaneCommand through the
// message map and move the icons to the new rectangles.
void CKXStatusBar::OnSize(UINT nType, int cx, int cy) {
  CStatusBar::OnSize(nType, cx, cy);
  SendMessage(WM_COMMAND, ID_INDICATOR_LOCK, 0);
  SendMessage(WM_COMMAND, ID_INDICATOR_ICON, 0);
}

// The frames go on top of what the base has painted, so they must be drawn after it. The null
// brush leaves the pane contents visible inside each rectangle.
void CKXStatusBar::OnPaint() {
  CStatusBar::OnPaint();
  CClientDC dc(this);
  CPen pen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  CPen* oldPen = dc.SelectObject(&pen);
  CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
  for (int i = 0; i < GetCount(); ++i) {
    CRect rect;
    GetItemRect(i, &rect);
    dc.Rectangle(&rect);
  }
  dc.SelectObject(oldPen);
  if (oldBrush) dc.SelectObject(oldBrush);
}

void CKXStatusBar::OnDestroy() {
  // Timer and child windows are released while the bar's own window still exists.
  KillTimer(kTimerIdle);
  for (CStatic* p : {m_pLockStatic, m_pUserModeStatic})
    if (p && p->m_hWnd) p->DestroyWindow();
  CStatusBar::OnDestroy();
}

UINT CKXStatusBar::PaneAt(CPoint point) const {
  for (int i = 0; i < GetCount(); ++i) {
    CRect rect;
    GetItemRect(i, &rect);
    if (rect.PtInRect(point)) return GetItemID(i);
  }
  return 0;
}

BOOL CKXStatusBar::LockPaneClickable() const {
  return (g_pSource && g_pSource->IsActiveDocumentLocked()) || !KXIsCommandAllowed(kCmdLock);
}

// Mode 1 has neither the switch command nor the menu.
BOOL CKXStatusBar::UserModePaneClickable() const { return UserMode() != 1; }

void CKXStatusBar::OnLButtonDblClk(UINT, CPoint point) {
  CWnd* main = MainWindow();
  if (!main) return;
  const UINT pane = PaneAt(point);
  if (pane == ID_INDICATOR_ICON && UserModePaneClickable())
    main->SendMessage(WM_COMMAND, kCmdSwitchMode, 0);
  else if (pane == ID_INDICATOR_LOCK && LockPaneClickable())
    main->SendMessage(WM_COMMAND, kCmdLock, 0);
}

void CKXStatusBar::OnRButtonDown(UINT, CPoint point) {
  const UINT pane = PaneAt(point);
  if (pane == ID_INDICATOR_ICON && UserModePaneClickable())
    TrackPaneMenu(kMenuUserMode, m_pUserModeStatic);
  else if (pane == ID_INDICATOR_LOCK && LockPaneClickable())
    TrackPaneMenu(kMenuLock, m_pLockStatic);
}

// The point is in screen coordinates, 20 pixels above the icon: an icon whose top is at 700 gives
// y = 680.
void CKXStatusBar::TrackPaneMenu(UINT nMenuId, CStatic* pIcon) {
  if (!g_pSource || !pIcon || !pIcon->m_hWnd) return;
  CRect rect;
  pIcon->GetWindowRect(&rect);
  g_pSource->TrackContextMenu(nMenuId, rect.left, rect.top - 20);
}

// Takes WM_SETTEXT as the message for pane 0 and doesn't pass it to the base class. A null pointer
// clears the pane, and translation happens only when a manager exists.
LRESULT CKXStatusBar::OnSetText(WPARAM, LPARAM lParam) {
  CString text = lParam ? CString(reinterpret_cast<LPCTSTR>(lParam)) : CString();
  if (GetTranslationManager()) {
    const CString translated = TranslateStatusPrompt(text);
    if (translated != text) text = translated;
  }
  SetPaneText(0, text);
  return TRUE;
}

BEGIN_MESSAGE_MAP(CKXStatusBar, CStatusBar)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_SETTEXT, &CKXStatusBar::OnSetText)
ON_COMMAND_EX(ID_INDICATOR_LOCK, &CKXStatusBar::OnIconPaneCommand)
ON_COMMAND_EX(ID_INDICATOR_ICON, &CKXStatusBar::OnIconPaneCommand)
END_MESSAGE_MAP()
