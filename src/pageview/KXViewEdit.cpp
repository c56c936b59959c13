// Editing the frames of the page with the mouse and the keys: selection, moving and resizing on the
// magnetic grid, the selection rectangle, drag-scrolling, nudging, scaling, the cursor over frames,
// and files dropped on the page.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "DC.h"
#include "Resources.h"
#include "KXDocument.h"
#include "KXToolTipCtrl.h"
#include "KXView.h"
#include "LoadDispatcher.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "Reserve.h"
#include "ViewDropTarget.h"
#include "WndDC.h"
#include "resource.h"

namespace {
BOOL Allowed(UINT nId) {
  IPageViewHost* host = GetPageViewHost();
  // Without a host each command counts as allowed.
  return !host || host->IsCommandAllowed(nId);
}
BOOL FastRedraw() { return GetPreferences().m_DrawingPrefs.m_bFastRedraw; }
HCURSOR MoveCursor() { return LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_KX_MOVE)); }
HCURSOR ClickCursor() { return LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_KX_CLICK)); }
}  // namespace

// ---- selection and activation ----

void CKXView::SetActiveReserve(CReserve* pReserve) {
  // Null is a valid argument and means that no frame is active; the study command remembered below
  // is then kept.
  m_pActiveReserve = pReserve;
  if (!pReserve) return;
  // Only the creating commands listed are remembered. A frame made by another command leaves the
  // earlier value in place.
  switch (pReserve->m_nCreatingCommand) {
    case 32900: case 32901: case 32902: case 32905: case 32908: case 32909: case 32913: case 32922: case 32960:
    case 32961:
      m_nLastStudyCommand = static_cast<int>(pReserve->m_nCreatingCommand);
      break;
    default:
      break;
  }
}

// Returns what the frame's Deactivate gave, or 0 when none was active; OnBeginPrinting keeps it so
// that the frame can be reactivated later. The frame is held in a local because the active pointer
// is cleared before the animation stops and the frame is repainted.
int CKXView::DeactivateActiveReserve() {
  CReserve* r = m_pActiveReserve;
  if (!r) return 0;
  const int result = r->Deactivate();
  SetActiveReserve(nullptr);
  r->StopAnimation();
  InvalidateReserve(r);
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
  return result;
}

// Marks a frame for repainting. During a move or a resize with fast redraw, only the tracker of a
// selected frame is drawn, at once and straight to the window; unselected frames are skipped.
// OnLButtonUp therefore repaints the whole view when such a drag ends.
void CKXView::InvalidateReserve(CReserve* pReserve) {
  if (!pReserve || !m_hWnd) return;
  if (FastRedraw() && (m_nDragMode == 1 || m_nDragMode == 2)) {
    if (IsSelected(pReserve)) {
      CClientDC dc(this);
      pReserve->DrawTracker(&dc, this);
    }
    return;
  }
  CRect r = PageToClientRect(pReserve->m_rectOuter);
  r.InflateRect(1, 1);
  InvalidateRect(&r, FALSE);
}

// Null, or an object that is not a frame, gives FALSE through the failed cast.
BOOL CKXView::IsSelected(const CObject* pItem) const {
  auto* r = dynamic_cast<const CReserve*>(pItem);
  return r && m_pSelection->Find(const_cast<CReserve*>(r)) != nullptr;
}

void CKXView::RedrawSelection() {
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) InvalidateReserve(m_pSelection->GetNext(pos));
}

// Selects a frame, either added to the selection or in place of it. The active frame is
// deactivated first, so a frame is not active and newly selected at once. A null frame clears the
// selection even when bAdd is set.
void CKXView::SelectReserve(CReserve* pReserve, BOOL bAdd) {
  DeactivateActiveReserve();
  if (!bAdd || !pReserve) {
    // Repainting walks the selection list, so it has to come before the list is emptied.
    RedrawSelection();
    m_pSelection->RemoveAll();
  }
  // When selecting is not allowed, a call that does not add has still cleared the old selection by
  // now.
  if (!pReserve || !Allowed(ID_ALLOW_SELECT_FRAMES)) return;
  if (!m_pSelection->Find(pReserve)) m_pSelection->AddTail(pReserve);
  CKXDocument* doc = GetDocument();
  // Only a single selected frame decides the document's current item. A negative bank position
  // means that it has none.
  if (doc && m_pSelection->GetCount() == 1 && pReserve->m_nBankPosition >= 0) {
    if (POSITION pos = doc->m_Bank.FindIndex(pReserve->m_nBankPosition))
      doc->m_pCurrentStudiable = doc->m_Bank.GetStudiableAt(pos);
  }
  InvalidateReserve(pReserve);
}

void CKXView::DeselectReserve(CReserve* pReserve) {
  if (POSITION pos = pReserve ? m_pSelection->Find(pReserve) : nullptr) {
    m_pSelection->RemoveAt(pos);
    InvalidateReserve(pReserve);
  }
}

// With a frame, drops just that one; with null, drops the whole selection, the active frame and
// the remembered study command, and refreshes the tool bar.
void CKXView::DeselectReserves(CReserve* pReserve) {
  if (pReserve) {
    DeselectReserve(pReserve);
    return;
  }
  m_nLastStudyCommand = -1;
  DeactivateActiveReserve();
  RedrawSelection();
  m_pSelection->RemoveAll();
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
}

// Selects the frames that meet a client rectangle. Each goes through SelectReserve with bAdd set,
// which checks the permission and keeps a frame already in the list from being added twice.
void CKXView::SelectInRect(const CRect& rectClient, BOOL bAdd) {
  if (!bAdd) {
    DeactivateActiveReserve();
    RedrawSelection();
    m_pSelection->RemoveAll();
  }
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  CRect page = ClientToPageRect(rectClient);
  page.NormalizeRect();
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (r->Intersects(&page, this, nullptr)) SelectReserve(r, TRUE);
  }
}

// Activates a frame for work on its content, as opposed to selecting it. A selection is cleared
// first, since the keys and the mouse treat selected and active frames differently.
void CKXView::ClickSelectReserve(CReserve* pReserve) {
  if (!pReserve || !Allowed(ID_ALLOW_CLICK_ACTIVATION)) return;
  if (!m_pSelection->IsEmpty()) {
    DeactivateActiveReserve();
    RedrawSelection();
    m_pSelection->RemoveAll();
  }
  if (pReserve == m_pActiveReserve) return;
  DeactivateActiveReserve();
  CKXDocument* doc = GetDocument();
  // The current item follows the click even when the view is not editable; only the activation
  // below is held back.
  if (doc && pReserve->m_nBankPosition >= 0)
    if (POSITION pos = doc->m_Bank.FindIndex(pReserve->m_nBankPosition))
      doc->m_pCurrentStudiable = doc->m_Bank.GetStudiableAt(pos);
  if (!IsEditable()) return;
  pReserve->Activate();
  // Activate may leave the frame inactive, so the flag is read back before the view records it as
  // its active frame.
  if (pReserve->m_bActive) SetActiveReserve(pReserve);
  InvalidateReserve(pReserve);
}

// Finds the frame that shows a bank item, activates it and scrolls it into view. FALSE means that
// the item is not in the bank or no frame was found for it.
BOOL CKXView::ShowReserveOfBankItem(int nBankId) {
  CKXDocument* doc = GetDocument();
  if (!doc || !m_hWnd) return FALSE;
  DeactivateActiveReserve();
  // Frames refer to the bank by position, so the id is turned into an index first. If an id
  // occurred twice, the later position would count.
  int position = -1, index = 0;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos; ++index)
    if (doc->m_Bank.GetNext(pos)->m_nId == nBankId) position = index;
  if (position < 0) return FALSE;
  CRect client;
  GetClientRect(&client);
  const CRect visible = ClientToPageRect(client);
  const CPoint centre = visible.CenterPoint();
  CReserve* best = nullptr;
  // The first pass passes over frames whose m_nClassFlag is 0; the second accepts them too, and
  // runs only if the first found nothing.
  for (int pass = 0; pass < 2 && !best; ++pass) {
    double nearest = std::hypot(double(doc->m_nPageWidth), double(doc->m_nPageHeight));
    for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
      CReserve* r = doc->m_Reserves.GetNext(pos);
      if (r->m_nBankPosition != position || (pass == 0 && r->m_nClassFlag == 0)) continue;
      const CPoint c = r->m_rect.CenterPoint();
      const double d = std::hypot(double(c.x - centre.x), double(c.y - centre.y));
      // At equal distance the later frame in the document's list wins.
      if (d <= nearest) {
        nearest = d;
        best = r;
      }
    }
  }
  if (!best) return FALSE;
  ClickSelectReserve(best);
  // Each direction is judged alone, so a frame that already fits across keeps the horizontal
  // scroll position and only the vertical one moves.
  const bool fitsX = best->m_rect.left >= visible.left && best->m_rect.right <= visible.right;
  const bool fitsY = best->m_rect.top >= visible.top && best->m_rect.bottom <= visible.bottom;
  if (!fitsX || !fitsY) {
    const CPoint s = GetDeviceScrollPosition();
    SmoothScrollTo(fitsX ? s.x : best->m_rect.left, fitsY ? s.y : best->m_rect.top);
  }
  return TRUE;
}

// Reports the selected frames under a page point. It walks the document's list rather than the
// selection, so the frame returned is the last hit in document order, whatever the order of
// selecting. The band is the zone between the outer and inner rectangles; one hit frame that is
// not fixed is enough to set it.
CReserve* CKXView::HitTestSelection(CPoint pointPage, int* pCount, BOOL* pOnBand) const {
  CReserve* top = nullptr;
  int count = 0;
  BOOL onBand = FALSE;
  const CKXDocument* doc = GetDocument();
  if (doc) {
    for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
      CReserve* r = doc->m_Reserves.GetNext(pos);
      if (!m_pSelection->Find(r) || !r->m_rectOuter.PtInRect(pointPage)) continue;
      top = r;
      ++count;
      if (!r->m_bFixed && !r->m_rectInner.PtInRect(pointPage)) onBand = TRUE;
    }
  }
  if (pCount) *pCount = count;
  if (pOnBand) *pOnBand = onBand;
  return top;
}

BOOL CKXView::GetSelectionBounds(CRect& rect) const {
  rect.SetRectEmpty();
  if (m_pSelection->IsEmpty()) return FALSE;
  POSITION pos = m_pSelection->GetHeadPosition();
  // Starts from the first frame, not from the empty rectangle, and widens from there.
  rect = m_pSelection->GetNext(pos)->m_rect;
  while (pos) rect.UnionRect(&rect, &m_pSelection->GetNext(pos)->m_rect);
  return TRUE;
}

// ---- grid and placement ----

CPoint CKXView::SnapToGrid(CPoint point, int nStepsX, int nStepsY) const {
  const CKXDocument* doc = GetDocument();
  return SnapPointToGrid(point, nStepsX, nStepsY, doc ? doc->m_nPageHeight : 0);
}

// Tells a drag from a click with a slightly shaky hand. With the grid on, the mouse must pass one
// whole step in either direction: for a step of 10, moving 10 is not enough and 11 is. With the
// grid off, any movement counts.
BOOL CKXView::HasMovedBeyondGrid(CPoint point, CPoint pointDown) const {
  if (!IsMagneticGridOn()) return point != pointDown;
  const int g = GetGridStepPixels();
  return std::abs(point.x - pointDown.x) > g || std::abs(point.y - pointDown.y) > g;
}

void CKXView::AdjustNewFrameRect(CRect& rect) const {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageHeight <= 0) return;
  const int pageTop = rect.bottom / doc->m_nPageHeight * doc->m_nPageHeight;
  // Keeps a new frame off the top edge of its page. With a page height of 1000 and five
  // millimetres as 19, a frame from y 1003 to 1200 lies 3 below the page top, so it moves to 1022
  // to 1219.
  if (rect.top - pageTop < m_nFiveMillimetres) rect.OffsetRect(0, m_nFiveMillimetres);
  if (IsMagneticGridOn()) {
    // Both corners are snapped on their own, so the size can change as well as the place.
    rect = CRect(SnapToGrid(rect.TopLeft(), 0, 0), SnapToGrid(rect.BottomRight(), 0, 0));
  }
}

// Returns 0 when a frame is found and 1 when none is. On success rect is overwritten with the
// frame's own rectangle, although the test uses the outer one, and pos already stands after that
// frame, so a caller can go on from there.
int CKXView::FindIntersectingReserve(CRect& rect, POSITION& pos) const {
  const CKXDocument* doc = GetDocument();
  if (!doc) return 1;
  while (pos) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    CRect out;
    if (out.IntersectRect(&r->m_rectOuter, &rect)) {
      rect = r->m_rect;
      return 0;
    }
  }
  return 1;
}

// Master frames are stored once but stand on each page, so they are shifted to the page under
// test. The blocking rectangle handed back is shifted the same way.
BOOL CKXView::OverlapsMasterPage(const CRect& rect, CRect* pBlocking) const {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageHeight <= 0) return FALSE;
  const int H = doc->m_nPageHeight;
  const int page = rect.top / H;
  // With a page height of 1000, a rectangle from y 1900 to 2100 is tested on pages 1 and 2,
  // counted from 0.
  const int lastPage = rect.bottom > (page + 1) * H ? page + 1 : page;
  for (int p = page; p <= lastPage; ++p)
    for (POSITION pos = doc->m_MasterReserves.GetHeadPosition(); pos;) {
      const CReserve* master = doc->m_MasterReserves.GetNext(pos);
      CRect r = master->m_rectOuter;
      r.OffsetRect(0, p * H);
      CRect out;
      if (out.IntersectRect(&r, &rect)) {
        if (pBlocking) {
          *pBlocking = master->m_rect;
          pBlocking->OffsetRect(0, p * H);
        }
        return TRUE;
      }
    }
  return FALSE;
}

// ---- moving, resizing, rubber band ----

void CKXView::ClipCursorToView() {
  // The earlier confinement is read once only; a later call could otherwise take the view's own
  // rectangle for it.
  if (!m_bClipRemembered) {
    GetClipCursor(&m_rectClipBefore);
    m_bClipRemembered = TRUE;
  }
  GetClientRect(&m_rectClip);
  // ClipCursor works in screen coordinates.
  ClientToScreen(&m_rectClip);
  ClipCursor(&m_rectClip);
  m_bCursorClipped = TRUE;
}

void CKXView::RestoreCursorClip() {
  if (!m_bCursorClipped) return;
  // An empty remembered rectangle stands for no confinement, which ClipCursor expects as null.
  ClipCursor(m_rectClipBefore.IsRectEmpty() ? nullptr : &m_rectClipBefore);
  m_bCursorClipped = FALSE;
}

void CKXView::BeginMove(CReserve* pPressed) {
  // The mode is set before the redraw, because InvalidateReserve draws the trackers only in a drag
  // mode.
  m_nDragMode = 1;
  m_pPressedReserve = pPressed;
  if (FastRedraw()) RedrawSelection();
}

// The cursor is confined to the client area during a drag, so it cannot go beyond the edge;
// standing on the outermost pixel has to count. In a client 500 wide that is x 0 or x 499.
BOOL CKXView::IsOnClientEdge(CPoint pointClient) const {
  if (!m_hWnd) return FALSE;
  CRect client;
  GetClientRect(&client);
  return pointClient.x <= client.left || pointClient.y <= client.top || pointClient.x >= client.right - 1 ||
         pointClient.y >= client.bottom - 1;
}

// Scrolls by a tenth of the window towards the edge touched: 80 pixels in a window 800 wide. In a
// corner both directions scroll.
void CKXView::DragScrollStep(CPoint pointClient) {
  CRect client;
  GetClientRect(&client);
  CSize by(0, 0);
  if (pointClient.x <= client.left) by.cx = -client.Width() / 10;
  if (pointClient.x >= client.right - 1) by.cx = client.Width() / 10;
  if (pointClient.y <= client.top) by.cy = -client.Height() / 10;
  if (pointClient.y >= client.bottom - 1) by.cy = client.Height() / 10;
  if (by.cx || by.cy) OnScrollBy(by, TRUE);
}

// Picks the frame whose corner guides the snapping of a whole move: the pressed frame if it is
// selected, otherwise the first one selected, unless it stands at a limit of the page area.
CReserve* CKXView::ReferenceReserve() const {
  if (m_pSelection->IsEmpty()) return nullptr;
  const CKXDocument* doc = GetDocument();
  CReserve* ref = m_pPressedReserve && m_pSelection->Find(m_pPressedReserve) ? m_pPressedReserve : m_pSelection->GetHead();
  if (!doc) return ref;
  // These are the limits that ScaleSelection also holds frames to. With an extent 800 wide, a
  // frame whose left side is at 784 counts as stuck.
  auto stuck = [doc](const CReserve* r) {
    return r->m_rect.right == 8 || r->m_rect.bottom == 8 || r->m_rect.left == doc->m_sizeExtent.cx - 16 ||
           r->m_rect.top == doc->m_sizeExtent.cy - 16;
  };
  POSITION pos = m_pSelection->Find(ref);
  // Goes round the selection at most once, wrapping at the end. If each frame is stuck, the loop
  // ends where it began and that frame is returned.
  for (INT_PTR n = m_pSelection->GetCount(); n > 0 && stuck(ref); --n) {
    m_pSelection->GetNext(pos);
    if (!pos) pos = m_pSelection->GetHeadPosition();
    ref = m_pSelection->GetAt(pos);
  }
  return ref;
}

// Moves the selection by one common offset, so that the frames keep their places relative to each
// other. Fixed frames stay where they are.
void CKXView::MoveSelection(CPoint p) {
  const CPoint q = m_ptLastPage;
  CPoint offset(p.x - q.x, p.y - q.y);
  if (IsMagneticGridOn()) {
    CReserve* ref = ReferenceReserve();
    if (ref && ref->IsSnappable()) {
      p = SnapToGrid(p, 0, 0);
      const CPoint corner = ref->m_rect.TopLeft();
      // The guiding corner is snapped, not just the mouse. If the grid rounds to multiples of 10,
      // a corner at x 20 with the mouse going from 53 to 57 gives p 60, corner 27 snapped to 30,
      // and an offset of 10.
      const CPoint snapped = SnapToGrid(CPoint(corner.x + p.x - q.x, corner.y + p.y - q.y), 0, 0);
      offset = CPoint(snapped.x - corner.x, snapped.y - corner.y);
    }
  }
  const CPoint client = PageToClient(p);
  if (offset != CPoint(0, 0)) {
    for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
      CReserve* r = m_pSelection->GetNext(pos);
      if (!r->m_bFixed) r->MoveBy(&offset);
    }
    // Updated only when something moved. Small movements on the grid are thus measured from the
    // same point until they add up to a step.
    m_ptLastPage = p;
  } else if (IsOnClientEdge(m_ptLastClient)) {
    // With no offset left and the mouse held at the edge, the view scrolls instead. The selection
    // is redrawn before and after, because scrolling shifts where its frames appear.
    RedrawSelection();
    DragScrollStep(m_ptLastClient);
    RedrawSelection();
  }
  (void)client;
}

// Works on the first selected frame only, with the handle that the button press stored in it.
void CKXView::ResizeSelection(CPoint p) {
  if (m_pSelection->IsEmpty()) return;
  CReserve* r = m_pSelection->GetHead();
  if (!r->CanResize() || r->m_bFixed) return;
  if (IsOnClientEdge(m_ptLastClient)) {
    InvalidateReserve(r);
    DragScrollStep(m_ptLastClient);
    InvalidateReserve(r);
    // After the scroll the same client point lies over another page point, so it is converted
    // again.
    p = ClientToPage(m_ptLastClient);
  }
  r->MoveHandleTo(r->m_nGrabbedHandle, p.x, p.y, this);
  m_ptLastPage = p;
}

namespace {
CRect Band(const CPoint& a, const CPoint& b) {
  CRect r(a, b);
  // A drag up or to the left gives swapped corners, which are put in order here.
  r.NormalizeRect();
  return r;
}
}  // namespace

// Starts the selection rectangle. Without Shift the old selection goes; with Shift the frames
// caught later are added to it.
void CKXView::BeginRubberBand(CPoint pointPage, UINT nFlags) {
  if (!(nFlags & MK_SHIFT)) {
    DeactivateActiveReserve();
    RedrawSelection();
    m_pSelection->RemoveAll();
  }
  m_ptAnchorPage = m_ptLastPage = pointPage;
  CClientDC dc(this);
  const CRect r = PageToClientRect(Band(pointPage, pointPage));
  // DrawFocusRect inverts the pixels, so drawing the same rectangle a second time removes it. The
  // tracking and ending steps rely on this.
  dc.DrawFocusRect(&r);
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
}

// Moves the rectangle by removing the old one and drawing the new one. The anchor is kept in page
// coordinates, so it stays on its place in the page when the view scrolls.
void CKXView::TrackRubberBand(CPoint pointPage) {
  if (pointPage == m_ptLastPage) return;
  {
    CClientDC dc(this);
    // Must come before any scrolling: the old rectangle is only hit exactly while the page still
    // lies where it was drawn.
    const CRect old = PageToClientRect(Band(m_ptAnchorPage, m_ptLastPage));
    dc.DrawFocusRect(&old);
  }
  if (IsOnClientEdge(m_ptLastClient)) DragScrollStep(m_ptLastClient);
  CClientDC dc(this);
  const CRect now = PageToClientRect(Band(m_ptAnchorPage, pointPage));
  dc.DrawFocusRect(&now);
  m_ptLastPage = pointPage;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

void CKXView::EndRubberBand() {
  const CRect band = PageToClientRect(Band(m_ptAnchorPage, m_ptLastPage));
  {
    CClientDC dc(this);
    dc.DrawFocusRect(&band);
  }
  // Adding is right here in both cases, as BeginRubberBand has already cleared the selection when
  // Shift was not held.
  SelectInRect(band, TRUE);
  Invalidate(TRUE);
}

// Moves the selection with an arrow key, by one pixel or by one grid step. A key that is not an
// arrow does nothing.
void CKXView::NudgeSelection(UINT nKey) {
  const int step = IsMagneticGridOn() ? GetGridStepPixels() : 1;
  CPoint offset(0, 0);
  switch (nKey) {
    case VK_LEFT: offset.x = -step; break;
    case VK_RIGHT: offset.x = step; break;
    case VK_UP: offset.y = -step; break;
    case VK_DOWN: offset.y = step; break;
    default: return;
  }
  if (m_pSelection->IsEmpty()) return;
  CReserve* first = m_pSelection->GetHead();
  if (IsMagneticGridOn() && first->IsSnappable()) {
    const CPoint corner = first->m_rect.TopLeft();
    // The first frame sets the offset for the rest. If the grid rounds to multiples of 10, a left
    // side at 23 moved right gives 33, snapped to 30, so the whole selection moves by 7 and that
    // frame is on the grid afterwards.
    const CPoint snapped = SnapToGrid(CPoint(corner.x + offset.x, corner.y + offset.y), 0, 0);
    offset = CPoint(snapped.x - corner.x, snapped.y - corner.y);
  }
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    if (!r->m_bFixed) r->MoveBy(&offset);
  }
}

// Grows or shrinks each selected frame about its centre; Shift leaves the height alone. Growing
// and shrinking are not exact opposites, since each takes its share of the current size.
void CKXView::ScaleSelection(BOOL bGrow, BOOL bShift) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  const int sign = bGrow ? 1 : -1;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    if (r->m_bFixed) continue;
    const CRect old = r->m_rect;
    // Five per cent on each side, in whole pixels. A width of 200 grows by 10 a side to 220, and
    // shrinking that takes 11 a side, to 198. Below 20 pixels the share is 0.
    const int w = old.Width() * 5 / 100, h = bShift ? 0 : old.Height() * 5 / 100;
    CRect n(old.left - sign * w, old.top - sign * h, old.right + sign * w, old.bottom + sign * h);
    // Keeps a strip of the frame within reach: the right and bottom sides at 8 or more, the left
    // and top sides at least 16 before the end of the extent. The frame is shifted, not cut.
    if (n.right <= 7) n.OffsetRect(8 - n.right, 0);
    if (n.bottom <= 7) n.OffsetRect(0, 8 - n.bottom);
    if (n.left > doc->m_sizeExtent.cx - 16) n.OffsetRect(doc->m_sizeExtent.cx - 16 - n.left, 0);
    if (n.top > doc->m_sizeExtent.cy - 16) n.OffsetRect(0, doc->m_sizeExtent.cy - 16 - n.top);
    // The views are told twice, once while the frame still has its old rectangle and once with the
    // result.
    doc->UpdateViewsAndBars(nullptr, 1, r);
    r->SetRect(n);
    // A nonzero answer undoes the change; otherwise the frame is marked for recomputing at its new
    // size.
    if (r->EnforceMinimumSize())
      r->SetRect(old);
    else
      r->m_nRedrawState = CReserve::REDRAW_RECOMPUTE;
    doc->UpdateViewsAndBars(nullptr, 1, r);
  }
}

// ---- mouse ----

void CKXView::OnLButtonDown(UINT nFlags, CPoint point) {
  // Decides from what lies under the mouse and the keys held whether the press starts a move, a
  // resize or a selection rectangle, or belongs to the content of a frame. OnMouseMove and
  // OnLButtonUp follow the drag mode chosen here.
  CKXDocument* doc = GetDocument();
  if (!doc || !IsEditable()) return;
  m_ptButtonDown = point;
  const CPoint page = ClientToPage(point);
  SetCapture();
  m_ptAnchorPage = m_ptLastPage = page;
  m_ptLastClient = point;
  m_nDragMode = 0;
  // Set before the press is passed on, because a frame that wants to keep it clears this flag in
  // its own button-down.
  m_bOwnRelease = TRUE;
  BOOL inContent = FALSE;
  CReserve* r = doc->HitTestReserves(page, &inContent);
  int count = 0;
  BOOL onBand = FALSE;
  CReserve* topSelected = HitTestSelection(page, &count, &onBand);
  const bool shift = (nFlags & MK_SHIFT) != 0, ctrl = (nFlags & MK_CONTROL) != 0;
  const INT_PTR selected = m_pSelection->GetCount();
  // Handles count only for a single selected frame. A fixed frame gets 0, which means that none is
  // grabbed.
  if (selected == 1) {
    CReserve* only = m_pSelection->GetHead();
    only->m_nGrabbedHandle = only->m_bFixed ? 0 : only->HitTest(page, this, TRUE);
  }
  if (!r) {
    if (Allowed(ID_ALLOW_SELECT_FRAMES)) {
      m_nLastStudyCommand = -1;
      m_nDragMode = 3;
      BeginRubberBand(page, nFlags);
    } else {
      DeselectReserves(nullptr);
    }
  } else if (count == 0) {
    // No selected frame lies under the mouse here. Shift adds the frame, a press outside its
    // content selects it alone, and a press in its content activates it or goes to it if it is
    // already active.
    if (shift) {
      SelectReserve(r, TRUE);
      BeginMove(r);
    } else if (!inContent) {
      SelectReserve(r, FALSE);
      BeginMove(r);
      if (FastRedraw()) InvalidateReserve(r);
    } else if (r == m_pActiveReserve && r->m_bInteractive) {
      r->OnLButtonDown(nFlags, point.x, point.y);
    } else if (r->m_bActivatable) {
      ClickSelectReserve(r);
      if (!r->m_bInteractive) {
        BeginMove(r);
      } else {
        // The press that activates a frame also acts in it: the frame first learns where the mouse
        // is, then gets the press if it accepts one.
        r->OnMouseMove(nFlags, point.x, point.y);
        if (r->AcceptsClick()) r->OnLButtonDown(nFlags, point.x, point.y);
      }
    }
  } else if (ctrl) {
    // Duplicating the selection is the clipboard commands' (they add it here).
  } else if (shift) {
    if (r == topSelected) {
      DeselectReserve(r);
    } else {
      SelectReserve(r, TRUE);
      BeginMove(r);
    }
  } else if (selected == 1 && topSelected->m_nGrabbedHandle != 0 && !(r == topSelected && inContent)) {
    // A grabbed handle starts a resize even when another frame lies over it. A press in the
    // content of the selected frame itself is left for the activation further down.
    m_nDragMode = 2;
    m_pPressedReserve = topSelected;
    if (FastRedraw()) InvalidateReserve(topSelected);
  } else if ((selected > 1 || IsSelected(r)) && !(selected == 1 && r == topSelected && inContent)) {
    BeginMove(r);
  } else {
    // Reached for the content of the only selected frame, or for an unselected frame lying over
    // it.
    if (r->m_bActivatable) ClickSelectReserve(r);
    if (!r->m_bInteractive) BeginMove(r);
  }
  // A frame that keeps the press to its release confines the cursor itself, and the view's release
  // would not undo a confinement of its own.
  if (m_bOwnRelease) ClipCursorToView();
}

// Carries on what the button press began, by drag mode: 0 is hovering or a press held by the
// active frame, 1 a move, 2 a resize, 3 the selection rectangle.
void CKXView::OnMouseMove(UINT nFlags, CPoint point) {
  CKXDocument* doc = GetDocument();
  if (!doc || !IsEditable()) return;
  const CPoint page = ClientToPage(point);
  if (m_nDragMode == 0 && Allowed(ID_ALLOW_HOVER_ACTIVATION) && GetPageViewHost()) {
    BOOL inContent = FALSE;
    if (CReserve* r = doc->HitTestReserves(page, &inContent); r && r != m_pActiveReserve && r->m_bActivatable)
      ClickSelectReserve(r);
  }
  switch (m_nDragMode) {
    case 0:
      if (ActiveReserveHasPress()) {
        // Its bar, mover or cursor drag follows the mouse even outside the frame.
        m_pActiveReserve->OnMouseMove(nFlags, point.x, point.y);
      } else {
        UpdateHoverCursor(nFlags, point);
      }
      break;
    case 1:
      if (!m_pActiveReserve) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
        // Set ahead of the move, because MoveSelection checks this point for the window's edge.
        m_ptLastClient = point;
        MoveSelection(page);
      } else if (m_pActiveReserve->m_bInteractive) {
        m_pActiveReserve->OnMouseMove(nFlags, point.x, point.y);
      } else if (HasMovedBeyondGrid(point, m_ptButtonDown)) {
        // Dragging an active frame that is not interactive turns it into a selected one once the
        // mouse has gone far enough. The following mouse moves then find no active frame and move
        // it.
        CReserve* dragged = m_pActiveReserve;
        DeactivateActiveReserve();
        SelectReserve(dragged, FALSE);
        m_pPressedReserve = dragged;
      }
      break;
    case 2:
      m_ptLastClient = point;
      ResizeSelection(page);
      break;
    case 3:
      m_ptLastClient = point;
      TrackRubberBand(page);
      break;
    default:
      break;
  }
  m_ptLastClient = point;
}

// An active frame that cleared the own-release flag in its button-down owns the press until the button-up.
BOOL CKXView::ActiveReserveHasPress() const {
  return m_pActiveReserve && m_pActiveReserve->m_bInteractive && !m_bOwnRelease && ::GetCapture() == m_hWnd;
}

// Ends the drag and undoes the capture and the cursor confinement. When the view is not editable,
// only the capture is released.
void CKXView::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!IsEditable()) {
    ReleaseCapture();
    return;
  }
  const int mode = m_nDragMode;
  if (mode == 3) {
    EndRubberBand();
  } else if (mode == 2) {
    if (!m_pSelection->IsEmpty()) {
      CReserve* r = m_pSelection->GetHead();
      r->m_nRedrawState = CReserve::REDRAW_NORMALISATION;
      // The mode is cleared before the repaint. In resize mode with fast redraw, InvalidateReserve
      // would draw just the tracker and not the frame at its new size.
      m_nDragMode = 0;
      InvalidateReserve(r);
    }
  } else if (!m_bOwnRelease && m_pActiveReserve) {
    m_pActiveReserve->OnLButtonUp(nFlags, point.x, point.y);
  }
  if (m_bOwnRelease) RestoreCursorClip();
  ReleaseCapture();
  m_nDragMode = 0;
  // Fast redraw left only trackers on the screen, so the whole view is painted again.
  if (FastRedraw() && (mode == 1 || mode == 2)) Invalidate(TRUE);
  m_pPressedReserve = nullptr;
}

// Ignored while the cursor is confined, since a drag is then under way. Shift deselects the frame;
// otherwise it gets the double click if it takes them.
void CKXView::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CKXDocument* doc = GetDocument();
  if (!doc || !IsEditable() || m_bCursorClipped) return;
  BOOL inContent = FALSE;
  CReserve* r = doc->HitTestReserves(ClientToPage(point), &inContent);
  if (!r) return;
  if (nFlags & MK_SHIFT) {
    DeselectReserve(r);
  } else if (r->m_bTakesDblClk) {
    r->OnLButtonDblClk(nFlags, point.x, point.y);
  }
}

// A press on empty page clears the selection, and one on an unselected frame activates it. A frame
// already selected is left as it is, so a selection of several survives.
void CKXView::OnRButtonDown(UINT, CPoint point) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  BOOL inContent = FALSE;
  CReserve* r = doc->HitTestReserves(ClientToPage(point), &inContent);
  if (!r) {
    DeselectReserves(nullptr);
  } else if (r->m_bActivatable && !IsSelected(r)) {
    ClickSelectReserve(r);
  }
}

BOOL CKXView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // An active frame that takes the wheel gets it; otherwise the page scrolls.
  if (m_pActiveReserve) {
    if (!IsEditable()) return FALSE;
    if (m_pActiveReserve->m_bTakesWheel) return m_pActiveReserve->OnMouseWheel(nFlags, zDelta, pt.x, pt.y);
  }
  return CKXScrollView::OnMouseWheel(nFlags, zDelta, pt);
}

// Shows in the cursor what a press at this point would do, so its cases follow those in
// OnLButtonDown and should be changed together with them.
void CKXView::UpdateHoverCursor(UINT nFlags, CPoint pointClient) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // Mouse moves can arrive without the mouse having moved; the tip is taken down only for a real
  // change of place.
  if (pointClient != m_ptLastHover) {
    if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->Pop();
    m_ptLastHover = pointClient;
  }
  const CPoint page = ClientToPage(pointClient);
  BOOL inContent = FALSE;
  CReserve* r = doc->HitTestReserves(page, &inContent);
  const bool tip = m_pToolTip && m_pToolTip->m_hWnd;
  if (!r) {
    if (tip) m_pToolTip->UpdateTipText(u"", this);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  if (tip) {
    m_pToolTip->UpdateTipText(r->GetTitle(), this);
    m_pToolTip->SetTitle(TTI_WARNING, LoadStringById(IDS_STUDY_WARNING));
  }
  const bool shift = (nFlags & MK_SHIFT) != 0;
  // Shows the click cursor where a press would activate the content, and the given cursor
  // elsewhere.
  auto click = [&](HCURSOR fallback) {
    return inContent && !shift && r->m_bActivatable ? ClickCursor() : fallback;
  };
  int count = 0;
  BOOL onBand = FALSE;
  CReserve* top = HitTestSelection(page, &count, &onBand);
  const INT_PTR selected = m_pSelection->GetCount();
  HCURSOR cursor = nullptr;
  if (count == 0) {
    if (m_pActiveReserve) {
      // The active frame sets its own cursor and marks what lies under the mouse.
      if (r == m_pActiveReserve && r->m_bInteractive) r->OnMouseMove(nFlags, pointClient.x, pointClient.y);
      return;
    }
    cursor = click(MoveCursor());
  } else if (count == 1 && top != r) {
    if (selected == 1 && top->m_bFixed) {
      cursor = click(MoveCursor());
    } else if (selected == 1) {
      // The hit test is stored in the frame, as in the button press, and a handle found takes
      // precedence over the band and the content.
      top->m_nGrabbedHandle = top->HitTest(page, this, TRUE);
      if (top->m_nGrabbedHandle)
        cursor = top->GetHandleCursor(top->m_nGrabbedHandle);
      else if (onBand)
        cursor = LoadCursor(nullptr, IDC_SIZEALL);
      else
        cursor = click(MoveCursor());
    } else {
      cursor = onBand ? LoadCursor(nullptr, IDC_SIZEALL) : click(MoveCursor());
    }
  } else if (count == 1) {
    if (selected > 1) {
      // With several frames selected a press moves them all, so the content gets no click cursor.
      cursor = LoadCursor(nullptr, top->m_bFixed ? IDC_ARROW : IDC_SIZEALL);
    } else if (top->m_bFixed) {
      cursor = click(LoadCursor(nullptr, IDC_ARROW));
    } else {
      top->m_nGrabbedHandle = top->HitTest(page, this, TRUE);
      if (top->m_nGrabbedHandle)
        cursor = top->GetHandleCursor(top->m_nGrabbedHandle);
      else if (inContent && !shift && top->m_bActivatable)
        cursor = ClickCursor();
      else
        cursor = LoadCursor(nullptr, IDC_SIZEALL);
    }
  } else if (top == r) {
    // Several selected frames overlap here and the uppermost frame is one of them. It can be moved
    // if it is not fixed, or if the mouse is on the band of another that is not.
    cursor = LoadCursor(nullptr, !top->m_bFixed || onBand ? IDC_SIZEALL : IDC_ARROW);
  } else {
    cursor = onBand ? LoadCursor(nullptr, IDC_SIZEALL) : click(MoveCursor());
  }
  SetCursor(cursor);
}

// ---- keys ----

void CKXView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Keys go first to the selection or the active frame, depending on the key, and scroll the page
  // when neither takes them.
  CKXDocument* doc = GetDocument();
  if (!doc || !IsEditable()) return;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const INT_PTR selected = m_pSelection->GetCount();
  auto forward = [&] {
    if (m_pActiveReserve) m_pActiveReserve->OnKeyDown(nChar, nRepCnt, nFlags);
  };
  CRect client;
  GetClientRect(&client);
  switch (nChar) {
    case VK_BACK:
    case VK_DELETE:
      if (selected > 0) {
        // Sent as a command rather than done here, so deleting by key takes the same way as the
        // frame window's command.
        if (CWnd* frame = GetParentFrame()) frame->SendMessage(WM_COMMAND, ID_EDIT_DELETE_FRAMES, 0);
      } else {
        forward();
        // The frame the user is in keeps Del for its own points and bars: the status bar says how to
        // delete the frame itself.
        if (nChar == VK_DELETE && m_pActiveReserve && !m_pActiveReserve->HasTextEditor())
          if (CFrameWnd* frame = GetParentFrame()) frame->SetMessageText(IDS_DELETE_SELECT_FRAME_FIRST);
      }
      return;
    case VK_F6:
      // The keys go to the bank, whose F6 brings them back.
      if (IPageViewHost* host = GetPageViewHost()) host->FocusBank();
      return;
    case VK_TAB: {
      if (selected == 1) {
        CReserve* only = m_pSelection->GetHead();
        // Tab follows the order of the document's list. Stepping past either end leaves pos null,
        // and the selection wraps round: after the last frame comes the first, and with Shift the
        // last comes before the first.
        POSITION pos = doc->m_Reserves.Find(only);
        if (pos) {
          if (shift)
            doc->m_Reserves.GetPrev(pos);
          else
            doc->m_Reserves.GetNext(pos);
        }
        if (!pos) pos = shift ? doc->m_Reserves.GetTailPosition() : doc->m_Reserves.GetHeadPosition();
        if (pos) SelectReserve(doc->m_Reserves.GetAt(pos), FALSE);
      } else if (m_pActiveReserve) {
        forward();
      } else if (!doc->m_Reserves.IsEmpty()) {
        SelectReserve(doc->m_Reserves.GetHead(), FALSE);
      }
      return;
    }
    case VK_PRIOR:
      OnScrollBy(CSize(0, -client.Height()), TRUE);
      return;
    case VK_NEXT:
      OnScrollBy(CSize(0, client.Height()), TRUE);
      return;
    case VK_HOME:
    case VK_END: {
      const CPoint at = GetDeviceScrollPosition();
      // A value beyond any page, which ScrollToClamped holds to the end. Without Ctrl only the
      // horizontal position changes; with Ctrl the vertical one goes to the start or the end too.
      const int far = 0x3FFFFFFF;
      const int x = nChar == VK_HOME ? 0 : far;
      ScrollToClamped(x, ctrl ? (nChar == VK_HOME ? 0 : far) : at.y);
      return;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (m_pActiveReserve) {
        forward();
      } else if (selected > 0) {
        NudgeSelection(nChar);
      } else {
        // At least one pixel, so that the arrows still scroll in a very small window.
        const int lx = std::max(client.Width() / 10, 1), ly = std::max(client.Height() / 10, 1);
        OnScrollBy(CSize(nChar == VK_LEFT ? -lx : nChar == VK_RIGHT ? lx : 0,
                         nChar == VK_UP ? -ly : nChar == VK_DOWN ? ly : 0),
                   TRUE);
      }
      return;
    case VK_ADD:
    case VK_SUBTRACT:
      if (selected > 0)
        ScaleSelection(nChar == VK_ADD, shift);
      else
        forward();
      return;
    default:
      if (m_pActiveReserve)
        forward();
      else
        Default();
      return;
  }
}

// ---- dropped files ----

void CKXView::OnDropFiles(HDROP hDropInfo) {
  IPageViewHost* host = GetPageViewHost();
  CKXDocument* doc = GetDocument();
  if (CWnd* frame = GetParentFrame()) frame->SetForegroundWindow();
  std::vector<CString> files;
  // With this index DragQueryFile returns the number of files.
  const UINT n = DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    const UINT length = DragQueryFile(hDropInfo, i, nullptr, 0);
    // The length reported leaves out the closing zero, hence the extra character.
    std::vector<WCHAR> name(length + 1);
    DragQueryFile(hDropInfo, i, name.data(), length + 1);
    files.emplace_back(name.data());
  }
  // Frees the drop handle, so the names have been copied out before it.
  DragFinish(hDropInfo);
  // A drop without file names counts as failed and ends in the message below.
  BOOL bFailed = files.empty(), bReported = FALSE;
  if (files.size() > 1)
    for (const CString& f : files)
      if (!IsImportableFile(f)) bFailed = TRUE;
  if (!bFailed && doc && host) {
    for (const CString& f : files) {
      if (!IsImportableFile(f)) {
        // A document file is opened only when it was dropped alone.
        if (files.size() == 1 && host->IsDocumentFile(f)) {
          host->OpenDocumentFile(f);
        } else {
          bFailed = TRUE;
        }
        break;
      }
      const int result = host->LoadStudiablesInto(doc, f);
      // Result 1 goes on to the next file and 2 stops without a message. Result 3 stops as already
      // reported, and any other value stops with the message below. Files loaded before the stop
      // are not taken back here.
      if (result == 1) continue;
      if (result == 2) break;
      if (result == 3) bReported = TRUE;
      bFailed = TRUE;
      break;
    }
  }
  if (bFailed && !bReported) MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
}
