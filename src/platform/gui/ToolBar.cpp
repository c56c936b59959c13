/*
 * Lays out, draws and runs a toolbar in its own window. The buttons stand in m_buttons, and
 * Relayout builds m_rects with one rectangle per button at the same index; an empty rectangle
 * marks a button that is neither painted nor hit. LoadToolBar sets the sizes, then the buttons,
 * then the images. A click leaves as WM_COMMAND to the frame or owner, and state comes back
 * through CToolCmdUI or the TB_ messages. Code that adds or removes buttons must call Relayout, so
 * that both lists keep the same length.
 */
#include "ToolBar.h"

#include <algorithm>

#include "DC.h"
#include "DocView.h"
#include "MsgMap.h"
#include "Resources.h"
#include "ToolTipCtrl.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

constexpr int kSeparatorWidth = 8;
constexpr int kGripper = 7;  // room the gripper takes before the first button
constexpr UINT_PTR kTimerTip = 1;
constexpr UINT kTipDelay = 500;

}  // namespace

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() {
  // The tip was created with this bar as its parent, so it goes before the bar's window.
  m_pTip.reset();
  if (m_hWnd) DestroyWindow();
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  // The control style is 0, without TBSTYLE_FLAT, so the enabled buttons show a raised edge at
  // rest.
  return CreateEx(pParentWnd, 0, dwStyle, CRect(1, 1, 1, 1), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
  // Styles and borders are stored before the window is created, since a size message during
  // creation already runs Relayout, which reads them.
  m_dwCtrlStyle = dwCtrlStyle & 0xFFFF;
  m_dwStyle = dwStyle & CBRS_ALL;
  SetBorders(&rcBorders);
  if (!CWnd::CreateEx(0, AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                      u"", (dwStyle & ~CBRS_ALL) | WS_CHILD, 0, 0, 0, m_sizeButton.cy, pParentWnd->m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  AttachToFrame(pParentWnd);
  // Only a frame is asked to lay out again; under any other parent the bar keeps its initial width
  // of 0 until something sizes it.
  if (CFrameWnd* f = dynamic_cast<CFrameWnd*>(pParentWnd)) f->RecalcLayout();
  return TRUE;
}

// Images of 16 x 15 give buttons of 23 x 22.
BOOL CToolBar::LoadToolBar(UINT nIDResource) {
  const QRcToolBar* bar = QFindToolBarResource(nIDResource);
  if (!bar) return FALSE;
  std::vector<UINT> ids(bar->pButtons, bar->pButtons + bar->nButtons);
  // The button is the image plus 7 x 7 of frame, as the resource's sizes are the images'.
  SetSizes(CSize(bar->nWidth + 7, bar->nHeight + 7), CSize(bar->nWidth, bar->nHeight));
  if (!SetButtons(ids.data(), static_cast<int>(ids.size()))) return FALSE;
  // The bitmap comes last because LoadBitmap makes its image list with the m_sizeImage that
  // SetSizes has stored.
  return LoadBitmap(nIDResource);
}

BOOL CToolBar::LoadToolBar(LPCTSTR lpszResourceName) {
  // A name made by MAKEINTRESOURCE is a number in a pointer's place and must not be read as a
  // string.
  if (IS_INTRESOURCE(lpszResourceName)) return LoadToolBar(static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszResourceName)));
  const QRcToolBar* bar = QFindToolBarResource(std::u16string_view(lpszResourceName));
  if (!bar) return FALSE;
  std::vector<UINT> ids(bar->pButtons, bar->pButtons + bar->nButtons);
  SetSizes(CSize(bar->nWidth + 7, bar->nHeight + 7), CSize(bar->nWidth, bar->nHeight));
  if (!SetButtons(ids.data(), static_cast<int>(ids.size()))) return FALSE;
  return LoadBitmap(lpszResourceName);
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CToolBar::LoadBitmap(LPCTSTR lpszResourceName) {
  CBitmap bmp;
  const BOOL loaded = IS_INTRESOURCE(lpszResourceName)
                          ? bmp.LoadBitmap(static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszResourceName)))
                          : bmp.LoadBitmap(lpszResourceName);
  if (!loaded) return FALSE;
  // The standard light grey of toolbar bitmaps is their transparent colour.
  m_images.DeleteImageList();
  // The list is made anew at each load, so the image numbers start again at 0 and match those
  // SetButtons gives out.
  m_images.Create(m_sizeImage.cx, m_sizeImage.cy, ILC_COLOR24 | ILC_MASK, 0, 4);
  if (m_images.Add(&bmp, RGB(192, 192, 192)) < 0) return FALSE;
  Invalidate();
  return TRUE;
}

// Images are numbered over the real buttons only: the ids 10, 0, 11 give image 0, a separator 8
// wide, and image 1. With a null array the bar gets nIDCount buttons with id 0 that are not
// separators, to be filled in by SetButtonInfo.
BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  if (nIDCount < 0) return FALSE;
  m_buttons.clear();
  int image = 0;
  for (int i = 0; i < nIDCount; ++i) {
    Button b;
    b.nID = lpIDArray ? lpIDArray[i] : 0;
    if (lpIDArray && b.nID == 0) {
      b.fsStyle = TBSTYLE_SEP;
      b.iImage = kSeparatorWidth;  // a separator's image index is its width
    } else {
      b.iImage = image++;
    }
    m_buttons.push_back(b);
  }
  // Both indexes refer to the old list and would point at unrelated buttons.
  m_nHot = m_nPressed = -1;
  Relayout();
  return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeButton = sizeButton;
  m_sizeImage = sizeImage;
  Relayout();
}

void CToolBar::SetHeight(int cyHeight) {
  // The height asked for includes the borders: 30 with borders of 1 and 1 gives buttons 28 high.
  // At least one pixel is kept.
  m_sizeButton.cy = std::max(1, cyHeight - m_cyTopBorder - m_cyBottomBorder);
  Relayout();
}

// Separators are passed over, so looking for id 0 does not find them.
int CToolBar::CommandToIndex(UINT nIDFind) const {
  for (size_t i = 0; i < m_buttons.size(); ++i)
    if (m_buttons[i].nID == nIDFind && !(m_buttons[i].fsStyle & TBSTYLE_SEP)) return static_cast<int>(i);
  return -1;
}

UINT CToolBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].nID : 0;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = nIndex >= 0 && static_cast<size_t>(nIndex) < m_rects.size() ? m_rects[static_cast<size_t>(nIndex)] : CRect();
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return 0;
  const Button& b = m_buttons[static_cast<size_t>(nIndex)];
  // The low word holds the style and the high word the state with its enabled bit turned round, so
  // a plain enabled button reads as 0 and a disabled one has the bit set.
  return MAKELONG(b.fsStyle, b.fsState ^ TBSTATE_ENABLED);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Button& b = m_buttons[static_cast<size_t>(nIndex)];
  const bool wasSep = (b.fsStyle & TBSTYLE_SEP) != 0;
  b.fsStyle = static_cast<BYTE>(LOWORD(nStyle));
  // The same exclusive-or undoes what GetButtonStyle did: a high word of 0 becomes a state with
  // just the enabled bit.
  const BYTE state = static_cast<BYTE>(HIWORD(nStyle) ^ TBSTATE_ENABLED);
  const bool changed = b.fsState != state;
  b.fsState = state;
  // Update handlers come here on every pass, so the bar is laid out only when the button becomes
  // or stops being a separator, and the button is repainted only when its state differs.
  if (wasSep != ((b.fsStyle & TBSTYLE_SEP) != 0)) Relayout();
  else if (changed) InvalidateButton(nIndex);
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  const Button& b = m_buttons[static_cast<size_t>(nIndex)];
  nID = b.nID;
  nStyle = GetButtonStyle(nIndex);
  iImage = b.iImage;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Button& b = m_buttons[static_cast<size_t>(nIndex)];
  b.nID = nID;
  b.iImage = iImage;
  SetButtonStyle(nIndex, nStyle);
  // A separator's iImage is its width, so a new value can move the buttons after it even when
  // SetButtonStyle saw no change.
  Relayout();
}

void CToolBar::SetRows(int nRows) {
  // Relayout divides by the number of rows, so it must not fall below 1.
  m_nRows = std::max(1, nRows);
  Relayout();
}

// ---- layout

namespace {

int ButtonLength(bool sep, int iImage, int cxButton) { return sep ? std::max(0, iImage) : cxButton; }

}  // namespace

void CToolBar::Relayout() {
  // Each button starts with an empty rectangle and keeps it if the loop below skips it.
  m_rects.assign(m_buttons.size(), CRect());
  // A floating bar counts as horizontal whatever its alignment bits say, and it has no gripper.
  const bool vert = !IsHorz() && !IsFloating();
  const bool gripper = (m_dwStyle & CBRS_GRIPPER) && !IsFloating();
  int x0 = m_cxLeftBorder + (gripper && !vert ? kGripper : 0);
  int y0 = m_cyTopBorder + (gripper && vert ? kGripper : 0);
  // Buttons per row when the bar wraps into m_nRows rows.
  int visible = 0;
  for (const Button& b : m_buttons)
    if (!(b.fsStyle & TBSTYLE_SEP) && !(b.fsState & TBSTATE_HIDDEN)) ++visible;
  // The division rounds up: 7 visible buttons in 2 rows give (7 + 2 - 1) / 2 = 4, so rows of 4 and
  // 3. Separators are not counted.
  const int perRow = vert ? 1 : std::max(1, (visible + m_nRows - 1) / m_nRows);
  int x = x0, y = y0, inRow = 0;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Button& b = m_buttons[i];
    if (b.fsState & TBSTATE_HIDDEN) continue;
    const bool sep = (b.fsStyle & TBSTYLE_SEP) != 0;
    if (vert) {
      const int len = sep ? ButtonLength(true, b.iImage, 0) : m_sizeButton.cy;
      m_rects[i] = sep ? CRect(x, y, x + m_sizeButton.cx, y + len) : CRect(x, y, x + m_sizeButton.cx, y + len);
      y += len;
      continue;
    }
    // The row breaks only when another real button arrives, so a full last row does not open an
    // empty one below it.
    if (!sep && inRow == perRow) {
      x = x0;
      y += m_sizeButton.cy;
      inRow = 0;
    }
    if (sep && inRow == perRow) continue;  // a separator at a wrap takes no room
    const int len = ButtonLength(sep, b.iImage, m_sizeButton.cx);
    m_rects[i] = CRect(x, y, x + len, y + m_sizeButton.cy);
    x += len;
    if (!sep) ++inRow;
  }
  // The sizes and buttons may be set before the window exists; the rectangles are still computed
  // then.
  if (m_hWnd) Invalidate();
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL bHorz) {
  // Laid out in the asked orientation, measured, then laid out again as the bar now stands.
  const DWORD old = m_dwStyle;
  if (!IsFloating()) m_dwStyle = (m_dwStyle & ~CBRS_ALIGN_ANY) | (bHorz ? CBRS_ALIGN_TOP : CBRS_ALIGN_LEFT);
  Relayout();
  CRect all(0, 0, 0, 0);
  // Left border and gripper need no adding later: the rectangles already start behind them, and
  // only the right and bottom of the union are used.
  for (const CRect& r : m_rects)
    if (!r.IsRectEmpty()) all.UnionRect(&all, &r);
  // The alignment was changed only for measuring. When the bar already stands as asked, the first
  // layout is still good and no second one is needed.
  if (old != m_dwStyle) {
    m_dwStyle = old;
    Relayout();
  }
  return CSize(all.right + m_cxRightBorder, all.bottom + m_cyBottomBorder);
}

CSize CToolBar::CalcDynamicLayout(int, DWORD dwMode) {
  // Vertical docking is tested first and wins over the horizontal flags. A docked bar asked with
  // none of these flags is measured as vertical.
  if (dwMode & LM_VERTDOCK) return CalcFixedLayout(FALSE, FALSE);
  return CalcFixedLayout(FALSE, (dwMode & (LM_HORZ | LM_HORZDOCK)) != 0 || IsFloating());
}

void CToolBar::OnSize(UINT, int, int) { Relayout(); }

int CToolBar::HitTest(CPoint pt) const {
  // A button's index; -(index + 1) on a separator; -1 elsewhere... past the last button -(count + 1).
  for (size_t i = 0; i < m_rects.size(); ++i) {
    if (!m_rects[i].PtInRect(pt)) continue;
    if (m_buttons[i].fsStyle & TBSTYLE_SEP) return -static_cast<int>(i) - 1;
    return static_cast<int>(i);
  }
  // With five buttons a point on none of them gives -6, while a separator at index 2 gives -3. The
  // mouse handlers treat every negative result as no button.
  return -static_cast<int>(m_buttons.size()) - 1;
}

void CToolBar::InvalidateButton(int nIndex) {
  // Callers pass m_nHot and m_nPressed as they are, so -1 is accepted here and does nothing.
  if (m_hWnd && nIndex >= 0 && static_cast<size_t>(nIndex) < m_rects.size()) InvalidateRect(&m_rects[static_cast<size_t>(nIndex)]);
}

// ---- drawing and mouse

void CToolBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  // The same condition under which Relayout leaves room for the gripper; the two have to agree.
  if ((m_dwStyle & CBRS_GRIPPER) && !IsFloating()) {
    if (IsHorz())
      dc.Draw3dRect(m_cxLeftBorder + 2, 2, 3, client.Height() - 4, light, shadow);
    else
      dc.Draw3dRect(2, m_cyTopBorder + 2, client.Width() - 4, 3, light, shadow);
  }
  for (size_t i = 0; i < m_buttons.size() && i < m_rects.size(); ++i) {
    const Button& b = m_buttons[i];
    const CRect& r = m_rects[i];
    if (r.IsRectEmpty()) continue;
    if (b.fsStyle & TBSTYLE_SEP) {
      if (IsHorz() || IsFloating())
        dc.Draw3dRect(r.left + r.Width() / 2 - 1, r.top + 2, 2, r.Height() - 4, shadow, light);
      else
        dc.Draw3dRect(r.left + 2, r.top + r.Height() / 2 - 1, r.Width() - 4, 2, shadow, light);
      continue;
    }
    const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
    // A button looks down when its state says so or while the mouse holds it.
    const bool down = (b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || static_cast<int>(i) == m_nPressed;
    const bool hot = static_cast<int>(i) == m_nHot && enabled;
    // Down draws a sunken edge. Otherwise a flat bar shows a raised edge only on the hot button,
    // and a bar that is not flat shows it on each one.
    if (down)
      dc.Draw3dRect(&r, shadow, light);
    else if (hot || !(m_dwCtrlStyle & TBSTYLE_FLAT))
      dc.Draw3dRect(&r, light, shadow);
    if ((b.fsState & TBSTATE_CHECKED) && !hot) {
      CRect inner = r;
      inner.DeflateRect(1, 1);
      dc.FillSolidRect(&inner, ::GetSysColor(COLOR_3DLIGHT));
    }
    // A 16 wide image in a 23 wide button starts (23 - 16) / 2 = 3 pixels in, or 4 when down; the
    // shift of one pixel makes the press visible.
    const CPoint at(r.left + (r.Width() - m_sizeImage.cx) / 2 + (down ? 1 : 0),
                    r.top + (r.Height() - m_sizeImage.cy) / 2 + (down ? 1 : 0));
    // An indeterminate button is drawn greyed although it can still be clicked.
    if (enabled && !(b.fsState & TBSTATE_INDETERMINATE))
      m_images.Draw(&dc, b.iImage, at, ILD_TRANSPARENT);
    else
      m_images.DrawDisabled(&dc, b.iImage, at);
  }
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
  const int n = HitTest(point);
  // The negative test must come first, since separators and empty room give results that are not
  // valid indexes.
  if (n < 0 || !(m_buttons[static_cast<size_t>(n)].fsState & TBSTATE_ENABLED)) return;
  if (m_pTip) m_pTip->Pop();
  const Button& b = m_buttons[static_cast<size_t>(n)];
  if (b.fsStyle & TBSTYLE_DROPDOWN) {
    // The owner drops its menu at once (TBN_DROPDOWN); the button shows pressed meanwhile.
    m_nPressed = n;
    InvalidateButton(n);
    // The pressed look must be painted now: SendMessage returns only after the owner has handled
    // the notification, which may include running its menu.
    UpdateWindow();
    NMTOOLBAR nm{};
    nm.hdr = NMHDR{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), TBN_DROPDOWN};
    nm.iItem = static_cast<int>(b.nID);
    nm.rcButton = m_rects[static_cast<size_t>(n)];
    if (CWnd* owner = CommandTarget() ? static_cast<CWnd*>(CommandTarget()) : GetOwner())
      owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
    m_nPressed = -1;
    // The owner may have changed the buttons meanwhile, so only the index is used from here on and
    // InvalidateButton checks it again.
    InvalidateButton(n);
    return;
  }
  m_nPressed = n;
  // With the capture the release arrives here even when the mouse has left the bar, so the button
  // cannot stay pressed.
  SetCapture();
  InvalidateButton(n);
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
  const int n = m_nPressed;
  if (n < 0) return;
  // The press ends before the command is sent, so a handler that opens a dialog leaves no button
  // held down behind it.
  m_nPressed = -1;
  if (GetCapture() == this) ReleaseCapture();
  InvalidateButton(n);
  // Releasing the mouse away from the pressed button cancels the click.
  if (HitTest(point) != n || static_cast<size_t>(n) >= m_buttons.size()) return;
  Button& b = m_buttons[static_cast<size_t>(n)];
  // Only the clicked button changes here; the other buttons of its group keep their state until
  // someone sets it.
  if (b.fsStyle & TBSTYLE_CHECK) {
    // A group's button stays down; a lone check button toggles.
    if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) b.fsState |= TBSTATE_CHECKED;
    else b.fsState ^= TBSTATE_CHECKED;
  }
  // The id is copied because the handler may change the button list, after which b would no longer
  // be valid.
  const UINT id = b.nID;
  CWnd* target = CommandTarget();
  if (!target) target = GetOwner();
  if (target) target->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
  int n = HitTest(point);
  // With tooltips on, a disabled button may become hot so that its tip can appear; OnPaint still
  // draws it without the hot edge.
  if (n >= 0 && !(m_buttons[static_cast<size_t>(n)].fsState & TBSTATE_ENABLED) && !(m_dwStyle & CBRS_TOOLTIPS)) n = -1;
  // The different negative results become one value, so moving from a separator to empty room is
  // not taken for a change.
  if (n < 0) n = -1;
  if (n == m_nHot) return;
  InvalidateButton(m_nHot);
  m_nHot = n;
  InvalidateButton(n);
  if (m_pTip) m_pTip->Pop();
  // The wait starts anew only when the mouse reaches another button; moves within one button
  // returned above and leave the timer running.
  KillTimer(kTimerTip);
  if (n >= 0 && (m_dwStyle & CBRS_TOOLTIPS)) SetTimer(kTimerTip, kTipDelay);
  // Fly-by: the frame's status bar shows the button's prompt while the mouse is over it.
  if ((m_dwStyle & CBRS_FLYBY) && CommandTarget())
    CommandTarget()->SendMessage(WM_SETMESSAGESTRING, n >= 0 ? m_buttons[static_cast<size_t>(n)].nID : AFX_IDS_IDLEMESSAGE);
}

void CToolBar::OnMouseLeave() {
  KillTimer(kTimerTip);
  // The idle message is sent only if a button was hot, as otherwise the status bar shows no prompt
  // of this bar.
  if ((m_dwStyle & CBRS_FLYBY) && m_nHot >= 0 && CommandTarget())
    CommandTarget()->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  if (m_pTip) m_pTip->Pop();
  InvalidateButton(m_nHot);
  m_nHot = -1;
}

void CToolBar::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTimerTip) return;
  // A window timer repeats until it is killed, and the tip is wanted once.
  KillTimer(kTimerTip);
  ShowTip(m_nHot);
}

void CToolBar::ShowTip(int nIndex) {
  // The hot button may have gone before the timer fired; -1 ends here.
  if (nIndex < 0 || nIndex >= GetCount()) return;
  // The text comes from the frame (TTN_NEEDTEXT with the button's command as the tool id).
  if (!m_pTip) {
    m_pTip = std::make_unique<CToolTipCtrl>();
    if (!m_pTip->Create(this)) {
      m_pTip.reset();
      return;
    }
  }
  CFrameWnd* frame = CommandTarget();
  const UINT id = m_buttons[static_cast<size_t>(nIndex)].nID;
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tool is registered for the frame, so the request for its text goes there; without a frame
  // the bar itself is asked.
  ti.hwnd = frame ? frame->m_hWnd : m_hWnd;
  ti.uId = id;
  ti.rect = m_rects[static_cast<size_t>(nIndex)];
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  // Deleting first keeps a button shown before from being registered twice and gives the tool its
  // present rectangle.
  m_pTip->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  m_pTip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  CRect r = m_rects[static_cast<size_t>(nIndex)];
  ClientToScreen(&r);
  CWnd* w = frame ? static_cast<CWnd*>(frame) : this;
  m_pTip->ShowTipAt(w, id, POINT{r.left, r.bottom - 20});
}

// ---- the toolbar messages

LRESULT CToolBar::OnToolBarMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Assumed handled; only the default branch takes it back, and WindowProc then passes the message
  // on.
  handled = true;
  // The state messages name a button by command id in wParam, not by index, and an unknown id
  // gives FALSE.
  auto setState = [&](BYTE bit, BOOL on) -> LRESULT {
    const int n = CommandToIndex(static_cast<UINT>(wParam));
    if (n < 0) return FALSE;
    Button& b = m_buttons[static_cast<size_t>(n)];
    const BYTE old = b.fsState;
    b.fsState = on ? (b.fsState | bit) : (b.fsState & ~bit);
    // Hiding or showing moves the other buttons; the other bits change only how this one looks.
    if (bit == TBSTATE_HIDDEN && old != b.fsState) Relayout();
    else InvalidateButton(n);
    return TRUE;
  };
  auto hasState = [&](BYTE bit) -> LRESULT {
    const int n = CommandToIndex(static_cast<UINT>(wParam));
    // An unknown id gives the same FALSE as a bit that is off.
    return n >= 0 && (m_buttons[static_cast<size_t>(n)].fsState & bit) ? TRUE : FALSE;
  };
  switch (message) {
    case TB_ENABLEBUTTON: return setState(TBSTATE_ENABLED, LOWORD(lParam));
    case TB_CHECKBUTTON: return setState(TBSTATE_CHECKED, LOWORD(lParam));
    case TB_PRESSBUTTON: return setState(TBSTATE_PRESSED, LOWORD(lParam));
    case TB_HIDEBUTTON: return setState(TBSTATE_HIDDEN, LOWORD(lParam));
    case TB_INDETERMINATE: return setState(TBSTATE_INDETERMINATE, LOWORD(lParam));
    case TB_ISBUTTONENABLED: return hasState(TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return hasState(TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return hasState(TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN: return hasState(TBSTATE_HIDDEN);
    case TB_GETSTATE: {
      const int n = CommandToIndex(static_cast<UINT>(wParam));
      return n < 0 ? -1 : m_buttons[static_cast<size_t>(n)].fsState;
    }
    case TB_SETSTATE: {
      const int n = CommandToIndex(static_cast<UINT>(wParam));
      if (n < 0) return FALSE;
      m_buttons[static_cast<size_t>(n)].fsState = static_cast<BYTE>(LOWORD(lParam));
      // The whole state byte is replaced, the hidden bit included, so the layout is always redone.
      Relayout();
      return TRUE;
    }
    case TB_BUTTONCOUNT: return GetCount();
    case TB_COMMANDTOINDEX: return CommandToIndex(static_cast<UINT>(wParam));
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lParam);
      const int n = static_cast<int>(wParam);
      if (!out || n < 0 || n >= GetCount()) return FALSE;
      const Button& b = m_buttons[static_cast<size_t>(n)];
      *out = TBBUTTON{};
      out->iBitmap = b.iImage;
      out->idCommand = static_cast<int>(b.nID);
      out->fsState = b.fsState;
      out->fsStyle = b.fsStyle;
      out->dwData = b.dwData;
      out->iString = -1;
      return TRUE;
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      // TB_GETRECT takes a command id and TB_GETITEMRECT an index. A hidden button succeeds with
      // an empty rectangle.
      const int n = message == TB_GETRECT ? CommandToIndex(static_cast<UINT>(wParam)) : static_cast<int>(wParam);
      if (!out || n < 0 || n >= GetCount()) return FALSE;
      GetItemRect(n, out);
      return TRUE;
    }
    case TB_SETCMDID: {
      const int n = static_cast<int>(wParam);
      if (n < 0 || n >= GetCount()) return FALSE;
      m_buttons[static_cast<size_t>(n)].nID = static_cast<UINT>(lParam);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      const int n = static_cast<int>(wParam);
      if (n < 0 || n >= GetCount()) return FALSE;
      m_buttons.erase(m_buttons.begin() + n);
      // The buttons after the removed one move down by one, so the stored indexes no longer fit.
      m_nHot = m_nPressed = -1;
      Relayout();
      return TRUE;
    }
    case TB_INSERTBUTTON:
    case TB_ADDBUTTONS: {
      const auto* in = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!in) return FALSE;
      const int count = message == TB_ADDBUTTONS ? static_cast<int>(wParam) : 1;
      int at = message == TB_ADDBUTTONS ? GetCount() : std::clamp(static_cast<int>(wParam), 0, GetCount());
      // In a bar of five, an index of 9 is clamped to 5 and a negative one is set to 5 here, so
      // both append.
      if (message == TB_INSERTBUTTON && static_cast<int>(wParam) < 0) at = GetCount();
      // The position moves on with the source index, which keeps the new buttons in the order of
      // the array.
      for (int i = 0; i < count; ++i, ++at) {
        Button b;
        b.nID = static_cast<UINT>(in[i].idCommand);
        b.fsState = in[i].fsState;
        b.fsStyle = in[i].fsStyle;
        b.iImage = in[i].iBitmap;
        b.dwData = in[i].dwData;
        m_buttons.insert(m_buttons.begin() + at, b);
      }
      Relayout();
      return TRUE;
    }
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBUTTONSIZE:
      SetSizes(CSize(LOWORD(lParam), HIWORD(lParam)), m_sizeImage);
      return TRUE;
    case TB_SETBITMAPSIZE:
      SetSizes(m_sizeButton, CSize(LOWORD(lParam), HIWORD(lParam)));
      return TRUE;
    case TB_GETBUTTONSIZE: return MAKELONG(m_sizeButton.cx, m_sizeButton.cy);
    case TB_SETROWS: {
      SetRows(LOWORD(wParam));
      // The rectangle is optional; it receives the size of the bar laid out horizontally with the
      // new rows.
      if (auto* out = reinterpret_cast<RECT*>(lParam)) {
        const CSize s = CalcFixedLayout(FALSE, TRUE);
        *out = RECT{0, 0, s.cx, s.cy};
      }
      return 0;
    }
    case TB_GETROWS: return m_nRows;
    case TB_HITTEST: {
      const auto* pt = reinterpret_cast<const POINT*>(lParam);
      return pt ? HitTest(CPoint(*pt)) : -1;
    }
    case TB_GETHOTITEM: return m_nHot;
    case TB_SETHOTITEM: {
      const int old = m_nHot;
      const int n = static_cast<int>(static_cast<INT_PTR>(wParam));
      InvalidateButton(m_nHot);
      // An index out of range clears the hot button. The caller gets the former one back.
      m_nHot = n >= 0 && n < GetCount() ? n : -1;
      InvalidateButton(m_nHot);
      return old;
    }
    case TB_SETSTYLE:
      m_dwCtrlStyle = static_cast<DWORD>(lParam) & 0xFFFF;
      Invalidate();
      return 0;
    case TB_GETSTYLE: return m_dwCtrlStyle;
    case TB_SETEXTENDEDSTYLE: {
      const DWORD old = m_dwExStyle;
      m_dwExStyle = static_cast<DWORD>(lParam);
      return old;
    }
    case TB_GETEXTENDEDSTYLE: return m_dwExStyle;
    // The list stays the bar's own, and LoadBitmap refills it.
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(&m_images);
    default:
      handled = false;
      return 0;
  }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= TB_ENABLEBUTTON && message <= TB_GETEXTENDEDSTYLE) {
    bool handled = false;
    const LRESULT r = OnToolBarMessage(message, wParam, lParam, handled);
    // A message in the range but without a case goes on to the base class like any other.
    if (handled) return r;
  }
  return CControlBar::WindowProc(message, wParam, lParam);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CToolCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    const Button& b = m_buttons[state.m_nIndex];
    // Separators stand for no command, so no handler is asked about them.
    if (b.fsStyle & TBSTYLE_SEP) continue;
    state.m_nID = b.nID;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_TIMER()
ON_WM_SIZE()
END_MESSAGE_MAP()

void CToolCmdUI::Enable(BOOL bOn) {
  m_bEnableChanged = TRUE;
  auto* bar = static_cast<CToolBar*>(m_pOther);
  // The style comes in GetButtonStyle's form, where the enabled bit is turned round, so setting
  // the disabled bit clears the enabled state.
  UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
  if (!bOn) style |= TBBS_DISABLED;
  bar->SetButtonStyle(static_cast<int>(m_nIndex), style);
}

void CToolCmdUI::SetCheck(int nCheck) {
  auto* bar = static_cast<CToolBar*>(m_pOther);
  // Both bits are cleared first, so a button goes from indeterminate to checked without keeping
  // the old look; 0 leaves both off.
  UINT style = bar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
  if (nCheck == 1) style |= TBBS_CHECKED;
  else if (nCheck == 2) style |= TBBS_INDETERMINATE;
  // Using SetCheck also makes the button a check button, so a later click toggles it in
  // OnLButtonUp.
  bar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
}
