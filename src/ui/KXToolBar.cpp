/*
 * Lets a toolbar button stand for a family of commands and swaps its image and command when
 * another member is picked. Releasing such a button stores the flyout's id and the button's index
 * and starts a timer; the timer opens a second toolbar in a small floating window, which the first
 * one owns and which points back to it. While it is open, mouse moves are passed on to it, and a
 * release there puts the chosen image and command on the original button. The flyout then posts a
 * close message to its owner, which destroys it and resets the stored id and index. Images come
 * from toolbar resources loaded into short-lived hidden bars.
 */
#include "KXToolBar.h"

#include "DocView.h"
#include "GdiObject.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WinApp.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CKXToolBar, CToolBar)
IMPLEMENT_DYNAMIC(CKXFloatToolbar, CToolBar)

namespace {

constexpr UINT kPassingBarId = 0xE800;

// Null when there is no application or when its main window is not a frame window.
CFrameWnd* MainFrame() {
  CWinApp* app = AfxGetApp();
  return app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
}

// A hidden toolbar under the main frame holding a toolbar resource, for its images.
class CPassingToolBar {
 public:
  // Needs a main window as parent. If the window or the resource fails, the object stays usable
  // but unloaded, and ExtractIconOf returns null.
  explicit CPassingToolBar(UINT nToolbarId) {
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (main && m_bar.CreateEx(main, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), kPassingBarId) &&
        m_bar.LoadToolBar(nToolbarId))
      m_bLoaded = TRUE;
  }
  ~CPassingToolBar() {
    // The image list goes with the bar, so images must be taken out as icons before this object
    // leaves scope; an extracted icon is a separate copy.
    if (m_bar.m_hWnd) m_bar.DestroyWindow();
  }
  CPassingToolBar(const CPassingToolBar&) = delete;
  CPassingToolBar& operator=(const CPassingToolBar&) = delete;
  // A new icon of the image of the command's button (owned by the caller), or null.
  HICON ExtractIconOf(UINT nCommandId) {
    if (!m_bLoaded) return nullptr;
    const int index = m_bar.CommandToIndex(nCommandId);
    if (index < 0) return nullptr;
    UINT id = 0, style = 0;
    int image = -1;
    m_bar.GetButtonInfo(index, id, style, image);
    return image >= 0 ? m_bar.GetImageList()->ExtractIcon(image) : nullptr;
  }
  CToolBar& Bar() { return m_bar; }
  BOOL IsLoaded() const { return m_bLoaded; }

 private:
  CToolBar m_bar;
  BOOL m_bLoaded = FALSE;
};

}  // namespace

// ---- CKXToolBar

CKXToolBar::CKXToolBar() = default;

CKXToolBar::~CKXToolBar() {
  if (m_hHoverIcon) ::DestroyIcon(m_hHoverIcon);
}

UINT CKXToolBar::GetFlyoutToolbarId(int nIndex) const {
  const TFloatToolbarRef* ref = FindFloatToolbarRefByCommand(static_cast<int>(GetItemID(nIndex)));
  return ref ? static_cast<UINT>(ref->nToolbarId) : 0;
}

// The cheap tests and the menu lookup come before the hidden bar is created, so a wrong command
// costs no window. The descriptor is changed only once an icon is in hand.
BOOL CKXToolBar::SetMenuIconFromToolbarResource(CMenu* pMenu, UINT nCommandId, UINT nToolbarId, UINT nButtonId) {
  CWinApp* app = AfxGetApp();
  if (!pMenu || !app || !app->m_pMainWnd || CommandToIndex(nCommandId) < 0 || GetImageList()->GetImageCount() <= 0) return FALSE;
  TPopupDesc* pDesc = GetMenuItemDesc(FALSE, nCommandId, pMenu);
  if (!pDesc) return FALSE;
  CPassingToolBar loaded(nToolbarId);
  HICON hIcon = loaded.ExtractIconOf(nButtonId);
  if (!hIcon) return FALSE;
  SetDescIcon(pDesc, hIcon);
  return TRUE;
}

// New entries go to the front and the searches stop at the first match, so of two entries for one
// command the later one wins. Each entry is allocated separately, which keeps pointers from the
// Find methods valid while others are added.
void CKXToolBar::AddFloatToolbarRef(int nCommandId, int nToolbarId) {
  m_refs.push_front(std::make_unique<TFloatToolbarRef>(TFloatToolbarRef{nCommandId, nToolbarId}));
}

// The pointer stays owned by the list and dies with RemoveAllFloatToolbarRefs.
// ReplaceToolbarButtonImage writes a new command id through it.
TFloatToolbarRef* CKXToolBar::FindFloatToolbarRefByCommand(int nCommandId) const {
  for (const auto& ref : m_refs)
    if (ref->nCommandId == nCommandId) return ref.get();
  return nullptr;
}

TFloatToolbarRef* CKXToolBar::FindFloatToolbarRefByToolbar(int nToolbarId) const {
  for (const auto& ref : m_refs)
    if (ref->nToolbarId == nToolbarId) return ref.get();
  return nullptr;
}

void CKXToolBar::RemoveAllFloatToolbarRefs() { m_refs.clear(); }

void CKXToolBar::SetButtonText(UINT nCommandId, const CString& strText) { m_buttonTexts[nCommandId] = strText; }

// A stored text counts only while the bar has a button with that command; otherwise strText is
// left as it was.
BOOL CKXToolBar::GetButtonText(UINT nCommandId, CString& strText) const {
  const auto it = m_buttonTexts.find(nCommandId);
  if (it == m_buttonTexts.end() || CommandToIndex(nCommandId) < 0) return FALSE;
  strText = it->second;
  return TRUE;
}

void CKXToolBar::RemoveAllButtonTexts() { m_buttonTexts.clear(); }

// Separators take a button index but no image, so a button's image index is its own index minus
// this count. With A, separator, B, C the button C has index 3 and one separator before it, which
// gives image 2.
int CKXToolBar::CountSeparatorsBefore(int nCount) const {
  int n = 0;
  for (int i = 0; i < nCount && i < GetCount(); ++i)
    if (GetButtonStyle(i) & TBSTYLE_SEP) ++n;
  return n;
}

void CKXToolBar::ShowBar() {
  CFrameWnd* frame = m_pDockingFrame ? m_pDockingFrame : GetDockingFrame();
  if (frame) frame->ShowControlBar(this, TRUE, TRUE);
}

// -1 means nothing pending; OnTimer and OpenFlyout test these values before they act.
void CKXToolBar::ResetPendingFlyout() {
  m_nPendingFlyoutId = -1;
  m_nPressedIndex = -1;
}

// The frame is centred on the button and one pixel larger than the image on each side. A 24 x 22
// button with a 16 x 15 image puts the image at offset (4, 3) and the 18 x 17 frame at (3, 2). It
// is drawn straight to the window and lasts until the next repaint.
void CKXToolBar::FrameButtonImage(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount() || !m_hWnd) return;
  CRect button;
  GetItemRect(nIndex, &button);
  const CSize image = GetImageSize();
  CRect r(CPoint(button.left + (button.Width() - image.cx) / 2, button.top + (button.Height() - image.cy) / 2), image);
  r.InflateRect(1, 1);
  CClientDC dc(this);
  CPen pen(PS_SOLID, 1, m_crSelection);
  CPen* oldPen = dc.SelectObject(&pen);
  CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
  dc.Rectangle(&r);
  dc.SelectObject(oldPen);
  if (oldBrush) dc.SelectObject(oldBrush);
}

// The parent frame of a floating bar is its own small tool window, so the main frame is taken
// instead.
CFrameWnd* CKXToolBar::FlyoutFrame() const {
  if (IsFloating()) return MainFrame();
  CFrameWnd* frame = GetParentFrame();
  return frame ? frame : MainFrame();
}

// Puts the saved image back into the list. The icon itself is kept until the next mark replaces it
// or the destructor frees it. The separators must still stand as they did when the mark was drawn,
// or the image would land in another slot.
void CKXToolBar::RemoveHoverMark() {
  if (m_nHoverIndex < 0) return;
  const int image = m_nHoverIndex - CountSeparatorsBefore(m_nHoverIndex);
  if (m_hHoverIcon) GetImageList()->Replace(image, m_hHoverIcon);
  m_nHoverIndex = -1;
  Invalidate();
}

// Paints the corner mark into the image list itself, so the toolbar control draws it with the
// button. There is room for one saved image only, so callers must run RemoveHoverMark first, as
// OnMouseMove does; otherwise the earlier button keeps its mark.
void CKXToolBar::DrawHoverMark(int nIndex) {
  CImageList* images = GetImageList();
  const int image = nIndex - CountSeparatorsBefore(nIndex);
  IMAGEINFO info{};
  if (!images || image < 0 || image >= images->GetImageCount() || !images->GetImageInfo(image, &info)) return;
  if (m_hHoverIcon) ::DestroyIcon(m_hHoverIcon);
  m_hHoverIcon = images->ExtractIcon(image);
  const CRect src(info.rcImage);
  const int w = src.Width(), h = src.Height();
  CClientDC screen(this);
  CDC source, colourDC, maskDC;
  source.CreateCompatibleDC(&screen);
  colourDC.CreateCompatibleDC(&screen);
  maskDC.CreateCompatibleDC(&screen);
  CBitmap colour, mask;
  colour.CreateCompatibleBitmap(&screen, w, h);
  mask.CreateBitmap(w, h, 1, 1, nullptr);
  CBitmap* oldColour = colourDC.SelectObject(&colour);
  CBitmap* oldMask = maskDC.SelectObject(&mask);
  // The colour and the mask as the list keeps them (white mask where nothing is drawn).
  maskDC.PatBlt(0, 0, w, h, WHITENESS);
  // The bitmaps in info belong to the image list: they are only read through this DC, selected out
  // again and not deleted.
  HGDIOBJ oldSource = ::SelectObject(source.GetSafeHdc(), info.hbmImage);
  // The list keeps its images side by side in one bitmap, so the copy starts at this image's own
  // rectangle.
  colourDC.BitBlt(0, 0, w, h, &source, src.left, src.top, SRCCOPY);
  if (info.hbmMask) {
    ::SelectObject(source.GetSafeHdc(), info.hbmMask);
    maskDC.BitBlt(0, 0, w, h, &source, src.left, src.top, SRCCOPY);
  }
  ::SelectObject(source.GetSafeHdc(), oldSource);
  // The black corner triangle, opaque in the mask, then a red one inside it.
  const POINT outer[] = {{w - 9, h - 1}, {w - 1, h - 1}, {w - 1, h - 9}};
  // For a 16 x 15 image the outer corners are (7, 14), (15, 14), (15, 6) and the inner ones (9,
  // 13), (14, 13), (14, 8), which leaves a black rim around the red.
  const POINT inner[] = {{w - 7, h - 2}, {w - 2, h - 2}, {w - 2, h - 7}};
  for (CDC* dc : {&maskDC, &colourDC}) {
    CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(BLACK_BRUSH);
    dc->Polygon(outer, 3);
    if (oldPen) dc->SelectObject(oldPen);
    if (oldBrush) dc->SelectObject(oldBrush);
  }
  {
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush redBrush(RGB(255, 0, 0));
    CPen* oldPen = colourDC.SelectObject(&red);
    CGdiObject* oldBrush = colourDC.SelectStockObject(NULL_BRUSH);
    colourDC.Polygon(inner, 3);
    colourDC.SelectObject(&redBrush);
    // This fill spreads from its seed until it meets red, so the red outline has to be closed
    // before it. The seed lies inside the outline: (13, 12) for a 16 x 15 image.
    colourDC.ExtFloodFill(w - 3, h - 3, RGB(255, 0, 0), FLOODFILLBORDER);
    colourDC.SelectObject(oldPen);
    if (oldBrush) colourDC.SelectObject(oldBrush);
  }
  // A bitmap can be selected into one DC at a time, so both are released before the image list
  // reads them.
  colourDC.SelectObject(oldColour);
  maskDC.SelectObject(oldMask);
  images->Replace(image, &colour, &mask);
  m_nHoverIndex = nIndex;
  Invalidate();
}

void CKXToolBar::OnMouseMove(UINT nFlags, CPoint point) {
  if (point.x < m_cxLeftBorder) ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
  // Leave tracking ends once it has fired, so it is asked for again on each move; without it
  // OnMouseLeave would not come and the mark would stay.
  TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&tme);
  // With a flyout open the move belongs to it: the point is converted through screen coordinates
  // and sent on, and this bar does no hover work. That lets the user pick an entry even when the
  // moves arrive here.
  if (m_pFloatToolbar && m_pFloatToolbar->m_hWnd) {
    m_pFloatToolbar->SetFocus();
    CPoint at = point;
    ClientToScreen(&at);
    m_pFloatToolbar->ScreenToClient(&at);
    m_pFloatToolbar->SendMessage(WM_MOUSEMOVE, nFlags, MAKELPARAM(at.x, at.y));
    return;
  }
  // The base class changes m_nHot, so the old value is needed to send the prompt once per button
  // and not on each move.
  const int hotBefore = m_nHot;
  CToolBar::OnMouseMove(nFlags, point);
  // The fly-by prompt of a button that stands for another command is that command's text.
  CString shown;
  if (m_nHot != hotBefore && m_nHot >= 0 && (m_dwStyle & CBRS_FLYBY) && GetButtonText(GetItemID(m_nHot), shown))
    if (CFrameWnd* frame = CommandTarget())
      frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(shown.GetString()));
  POINT pt = point;
  const int n = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
  // Staying on the same button ends here, which avoids rebuilding the image and repainting on each
  // move.
  if (n == m_nHoverIndex) return;
  RemoveHoverMark();
  if (n < 0 || n >= GetCount() || (GetButtonStyle(n) & TBSTYLE_SEP)) return;
  const UINT command = GetItemID(n);
  const BOOL bOffersVariants = FindFloatToolbarRefByCommand(static_cast<int>(command)) != nullptr ||
                               (m_pOwnerReserve && m_pOwnerReserve->HasContextSubmenuAt(command));
  if (bOffersVariants && SendMessage(TB_ISBUTTONENABLED, command)) DrawHoverMark(n);
}

// The image is restored before the hot item is cleared, so the bar repaints without the mark.
void CKXToolBar::OnMouseLeave() {
  RemoveHoverMark();
  CToolBar::OnMouseLeave();
  SendMessage(TB_SETHOTITEM, static_cast<WPARAM>(-1));
}

void CKXToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
  CToolBar::OnLButtonDown(nFlags, point);
  if (IsFloating()) RemoveFloatingCloseBox();
}

// The base handler is not called, so a double click has no default effect on the bar.
void CKXToolBar::OnLButtonDblClk(UINT, CPoint) {
  if (IsFloating()) RemoveFloatingCloseBox();
}

// Doesn't test for floating itself: callers must, because a docked bar's parent would lose its
// system menu style instead.
void CKXToolBar::RemoveFloatingCloseBox() {
  CWnd* mini = GetParent();
  if (!mini || !mini->m_hWnd) return;
  mini->ModifyStyle(WS_SYSMENU, 0);
  mini->ShowWindow(SW_SHOWNA);
}

// With a flyout open, the release runs the entry last under the mouse. Otherwise it looks up the
// flyout for the button's present command, read from the control because an earlier pick may have
// changed it.
void CKXToolBar::OnLButtonUp(UINT nFlags, CPoint point) {
  CToolBar::OnLButtonUp(nFlags, point);
  if (m_pFloatToolbar && m_pFloatToolbar->m_hWnd) {
    if (CFrameWnd* frame = FlyoutFrame())
      frame->PostMessage(WM_COMMAND, m_pFloatToolbar->GetHotButtonCommand(), reinterpret_cast<LPARAM>(m_hWnd));
    return;
  }
  POINT pt = point;
  const int n = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
  TBBUTTON button{};
  if (n < 0 || !SendMessage(TB_GETBUTTON, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&button))) return;
  const TFloatToolbarRef* ref = FindFloatToolbarRefByCommand(button.idCommand);
  if (!ref) return;
  m_nPendingFlyoutId = ref->nToolbarId;
  m_nPressedIndex = n;
  // The flyout opens from a later WM_TIMER and so not inside the handling of this release. OnTimer
  // relies on the id and index stored just before.
  SetTimer(kTimerFlyout, 0, nullptr);
}

void CKXToolBar::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kTimerFlyout || m_nPendingFlyoutId < 0) {
    CToolBar::OnTimer(nIDEvent);
    return;
  }
  // Must come before the flyout opens. If the mark stayed, removing it later would put the saved
  // old image over the one picked in the flyout.
  RemoveHoverMark();
  // A window timer repeats until it is killed, and would open the flyout again and again.
  KillTimer(kTimerFlyout);
  OpenFlyout();
}

// Builds the flyout off to the side, measures it, then places it next to the pressed button. A
// flyout still open is destroyed first, so one bar has at most one.
void CKXToolBar::OpenFlyout() {
  if (m_pFloatToolbar) {
    if (m_pFloatToolbar->m_hWnd) m_pFloatToolbar->DestroyWindow();
    m_pFloatToolbar.reset();
  }
  CFrameWnd* frame = FlyoutFrame();
  if (!frame || m_nPressedIndex < 0) return;
  // Held locally until it is in place, so an early return frees it and leaves m_pFloatToolbar
  // null.
  auto flyout = std::make_unique<CKXFloatToolbar>(this);
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_FIXED;
  if (!flyout->CreateEx(frame, TBSTYLE_FLAT, style, CRect(0, 0, 0, 0), kPassingBarId)) return;
  if (!flyout->LoadToolBar(static_cast<UINT>(m_nPendingFlyoutId))) {
    flyout->DestroyWindow();
    return;
  }
  CRect button;
  GetItemRect(m_nPressedIndex, &button);
  ClientToScreen(&button);
  // A bar docked left or right opens its flyout to the right of the button; any other opens it
  // below, as a column.
  const BOOL bVertical = (GetBarStyle() & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) != 0 && !(GetBarStyle() & CBRS_ORIENT_HORZ);
  CPoint at = bVertical ? CPoint(button.right, button.top) : CPoint(button.left, button.bottom);
  CRect work;
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  flyout->EnableDocking(CBRS_ALIGN_ANY);
  // Floating gives the flyout its tool window, whose size is needed before the final position can
  // be worked out.
  frame->FloatControlBar(flyout.get(), CPoint(-100, -100), CBRS_ALIGN_TOP);
  if (!bVertical) {
    // One column: as many rows as buttons.
    RECT rows{};
    // The control reports the rectangle its buttons take in that many rows, and its width then
    // drives the layout.
    flyout->SendMessage(TB_SETROWS, MAKEWPARAM(flyout->GetCount(), TRUE), reinterpret_cast<LPARAM>(&rows));
    flyout->CalcDynamicLayout(rows.right - rows.left, LM_HORZ | LM_COMMIT);
    flyout->SetBarStyle(flyout->GetBarStyle() | CBRS_SIZE_DYNAMIC);
    frame->FloatControlBar(flyout.get(), CPoint(-100, -100), CBRS_ALIGN_TOP);
    CRect box;
    flyout->GetParent()->GetWindowRect(&box);
    // With a work area ending at 1040, a button from 1000 to 1030 and a box 120 high, 1030 + 120
    // is too low, so the flyout moves above the button: 1000 - 120 - 2 = 878.
    if (at.y + box.Height() > work.bottom) at.y = button.top - box.Height() - 2;
  } else {
    // Its fixed size, with whatever frame its tool window keeps.
    CRect box;
    flyout->GetParent()->GetWindowRect(&box);
    if (at.x + box.Width() > work.right) at.x = button.left - box.Width() - 2;
  }
  frame->FloatControlBar(flyout.get(), at, CBRS_ALIGN_TOP);
  if (CWnd* mini = flyout->GetParent()) {
    // Takes border, caption and system menu off the tool window. The layout is then recalculated
    // and the position set once more, with the size left alone.
    mini->ModifyStyle(WS_BORDER | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU, 0);
    if (flyout->m_pMiniFrame) flyout->m_pMiniFrame->RecalcLayout();
    mini->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The flyout needs the focus because losing it is what makes it ask to be closed.
  flyout->SetFocus();
  m_pFloatToolbar = std::move(flyout);
  ++m_nFlyoutsOpened;
}

// wParam is TRUE when the flyout asked because it lost the focus; lParam is its window, or 0 to
// close whichever is open.
LRESULT CKXToolBar::OnCloseFlyout(WPARAM wParam, LPARAM lParam) {
  // A flyout replaced meanwhile has already gone; only the one that asked is closed.
  if (!m_pFloatToolbar || (lParam && reinterpret_cast<HWND>(lParam) != m_pFloatToolbar->m_hWnd)) return 0;
  // Activation reaches the toolkit late: a window activated before the flyout took the focus (the frame
  // the click was in) can take it back for a moment, and the flyout's own activation follows. The
  // flyout closes only if the focus has not come back to it by the time the close is handled.
  if (wParam && m_pFloatToolbar->m_hWnd && GetFocus() == m_pFloatToolbar.get()) return 0;
  // The parent has to be read before the flyout's window is destroyed, since afterwards it can't
  // be asked for.
  CWnd* mini = m_pFloatToolbar->m_hWnd ? m_pFloatToolbar->GetParent() : nullptr;
  if (m_pFloatToolbar->m_hWnd) m_pFloatToolbar->DestroyWindow();
  if (mini && mini->m_hWnd && mini != GetParentFrame()) mini->DestroyWindow();
  m_pFloatToolbar.reset();
  ResetPendingFlyout();
  return 0;
}

void CKXToolBar::OnDestroy() {
  // Two zeros close the flyout whatever has the focus, while this bar's window still exists.
  OnCloseFlyout(0, 0);
  CToolBar::OnDestroy();
}

BEGIN_MESSAGE_MAP(CKXToolBar, CToolBar)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_KX_CLOSE_FLYOUT, &CKXToolBar::OnCloseFlyout)
END_MESSAGE_MAP()

// ---- CKXFloatToolbar

HICON CKXFloatToolbar::GetHotButtonIcon() {
  // Null when no button is under the mouse; otherwise a new icon that the caller must destroy.
  if (m_nHotIndex < 0 || m_nHotIndex >= GetCount()) return nullptr;
  UINT id = 0, style = 0;
  int image = -1;
  GetButtonInfo(m_nHotIndex, id, style, image);
  return image >= 0 ? GetImageList()->ExtractIcon(image) : nullptr;
}

// 0 stands for no button.
UINT CKXFloatToolbar::GetHotButtonCommand() const {
  return m_nHotIndex >= 0 && m_nHotIndex < GetCount() ? GetItemID(m_nHotIndex) : 0;
}

// Does nothing unless the owner has a flyout pending, as its resource id comes from there. The
// icon is copied into the list, so it is destroyed right after.
void CKXFloatToolbar::CopyFirstImageFromResource() {
  if (!m_pOwner || m_pOwner->GetPendingFlyoutId() < 0 || GetImageList()->GetImageCount() <= 0) return;
  CPassingToolBar loaded(static_cast<UINT>(m_pOwner->GetPendingFlyoutId()));
  if (!loaded.IsLoaded() || loaded.Bar().GetImageList()->GetImageCount() <= 0) return;
  if (HICON icon = loaded.Bar().GetImageList()->ExtractIcon(0)) {
    GetImageList()->Replace(0, icon);
    ::DestroyIcon(icon);
    Invalidate();
  }
}

// Keeps m_nHotIndex, which decides what a release picks. Negative hits and indices past the end
// become -1, and the prompt is sent only when the button changes.
void CKXFloatToolbar::OnMouseMove(UINT nFlags, CPoint point) {
  CToolBar::OnMouseMove(nFlags, point);
  POINT pt = point;
  int n = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
  if (n >= GetCount()) n = -1;
  if (n == m_nHotIndex) return;
  if (n >= 0) {
    CFrameWnd* main = MainFrame();
    if (main) main->SetMessageText(LoadStringById(GetItemID(n)));
  }
  m_nHotIndex = n < 0 ? -1 : n;
}

void CKXFloatToolbar::OnLButtonUp(UINT nFlags, CPoint point) {
  // The pick must be applied before Close, which clears m_nHotIndex, and before the owner handles
  // the close message, which resets the pressed index and flyout id used here.
  if (m_nHotIndex >= 0 && m_pOwner) {
    const int pressed = m_pOwner->GetPressedIndex();
    ReplaceToolbarButtonImage(m_pOwner, m_pOwner->GetItemID(pressed), static_cast<UINT>(m_pOwner->GetPendingFlyoutId()),
                              GetHotButtonCommand(), TRUE);
  }
  CToolBar::OnLButtonUp(nFlags, point);
  Close();
}

void CKXFloatToolbar::OnRButtonUp(UINT, CPoint) { Close(); }

void CKXFloatToolbar::OnKillFocus(CWnd*) { Close(TRUE); }

// The message is posted, not sent: the owner deletes this object when it handles it, which must
// not happen while one of this object's own handlers is running. The window handle lets the owner
// ignore a request from a flyout it has already replaced.
void CKXFloatToolbar::Close(BOOL bFocusLeft) {
  m_nHotIndex = -1;
  if (m_pOwner && m_pOwner->m_hWnd)
    m_pOwner->PostMessage(WM_KX_CLOSE_FLYOUT, bFocusLeft, reinterpret_cast<LPARAM>(m_hWnd));
}

BEGIN_MESSAGE_MAP(CKXFloatToolbar, CToolBar)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

// ---- free functions

BOOL ReplaceToolbarButtonImage(CKXToolBar* pToolBar, UINT nButtonCommandId, UINT nFlyoutId, UINT nChosenCommandId,
                               BOOL bChangeCommand) {
  // The picture is taken before anything changes, so a failure leaves the button as it was.
  if (!pToolBar || !pToolBar->m_hWnd) return FALSE;
  const int index = pToolBar->CommandToIndex(nButtonCommandId);
  if (index < 0) return FALSE;
  CPassingToolBar loaded(nFlyoutId);
  HICON icon = loaded.ExtractIconOf(nChosenCommandId);
  if (!icon) return FALSE;
  // The list copies the icon, which is why it can be destroyed at once.
  pToolBar->GetImageList()->Replace(index - pToolBar->CountSeparatorsBefore(index), icon);
  ::DestroyIcon(icon);
  if (bChangeCommand) {
    // The button and its flyout entry change together. With button 100 tied to flyout 900,
    // choosing 102 turns the entry into 102 and 900; left at 100, the next click would find no
    // flyout.
    pToolBar->SendMessage(TB_SETCMDID, static_cast<WPARAM>(index), nChosenCommandId);
    if (TFloatToolbarRef* ref = pToolBar->FindFloatToolbarRefByCommand(static_cast<int>(nButtonCommandId)))
      ref->nCommandId = static_cast<int>(nChosenCommandId);
  }
  pToolBar->Invalidate();
  return TRUE;
}

// Copies the buttons of a resource to the end of the bar, after a separator. It doesn't look for
// buttons already there, so a second call adds them again.
BOOL AppendToolbarResource(CToolBar* pToolBar, UINT nToolbarId) {
  if (!pToolBar || !pToolBar->m_hWnd) return FALSE;
  CPassingToolBar loaded(nToolbarId);
  if (!loaded.IsLoaded()) return FALSE;
  TBBUTTON separator{};
  separator.fsStyle = TBSTYLE_SEP;
  // For a separator this field is its width in pixels, not an image index.
  separator.iBitmap = 8;
  pToolBar->SendMessage(TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&separator));
  CToolBar& source = loaded.Bar();
  for (int i = 0; i < source.GetCount(); ++i) {
    UINT id = 0, style = 0;
    int image = -1;
    source.GetButtonInfo(i, id, style, image);
    TBBUTTON button{};
    button.idCommand = static_cast<int>(id);
    // The low word carries the style bits; the state is not copied, and the button starts enabled.
    button.fsStyle = static_cast<BYTE>(LOWORD(style));
    button.fsState = TBSTATE_ENABLED;
    if (style & TBSTYLE_SEP) {
      // For a separator GetButtonInfo returns the width here, so it is passed on unchanged.
      button.iBitmap = image;
    } else {
      HICON icon = source.GetImageList()->ExtractIcon(image);
      // The image gets a new index in the target list, since the source's index means nothing
      // there. Add copies the icon, so the original is destroyed after it.
      button.iBitmap = icon ? pToolBar->GetImageList()->Add(icon) : -1;
      if (icon) ::DestroyIcon(icon);
    }
    pToolBar->SendMessage(TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&button));
  }
  return TRUE;
}
