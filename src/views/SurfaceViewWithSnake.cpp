/*
 * Lets the user draw and edit one shape over a surface view, and in the second class combines this
 * with a mask and two palettes. A press decides between grabbing a handle, dragging the body and
 * adding a polygon point; moves then act on that choice, and a release ends it. The drag mode,
 * last point and drag bounds carry this state between the mouse handlers. The view owns its shape,
 * and the second class also owns its mask. Drawing puts the shape on top of the image in one
 * buffer, after bringing its limits up to date.
 */
#include "SurfaceViewWithSnake.h"

#include "DIB.h"
#include "EllipticSnake.h"
#include "FrequencyPortionSnake.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ObjectView.h"
#include "ObliqueSnakes.h"
#include "PointSnakes.h"
#include "PreviewHost.h"
#include "ProfileView.h"
#include "RectangularSnake.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "WndDC.h"

BEGIN_MESSAGE_MAP(CSurfaceViewWithSnake, CSurfaceView)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSurfaceViewWithSnake::CSurfaceViewWithSnake() { m_bCreated = TRUE; }

CSurfaceViewWithSnake::~CSurfaceViewWithSnake() {
  // The cursor clip belongs to the whole desktop, so it must not outlast the view.
  CancelDrag();
  delete m_pSnake;
}

BOOL CSurfaceViewWithSnake::PreCreateWindow(CREATESTRUCT& cs) {
  // A window class already supplied by the caller is kept.
  if (!cs.lpszClass) cs.lpszClass = EditingViewClass();
  return CWnd::PreCreateWindow(cs);
}

void CSurfaceViewWithSnake::OnDestroy() {
  CSurfaceView::OnDestroy();
  // Destroying the window in the middle of a drag means no button release will come to free the
  // cursor.
  CancelDrag();
}

BOOL CSurfaceViewWithSnake::CreateWithSnakes(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom,
                                             int nZoomX, int nZoomY, double dStartX, double dStartY, CWnd* pParent,
                                             UINT nID, BOOL bFreeDrawing) {
  if (!Create(pStudiable, nLeft, nTop, nRight, nBottom, nZoomX, nZoomY, dStartX, dStartY, pParent, nID))
    return FALSE;
  ComputeReferenceRect(8);
  m_bFreeDrawing = bFreeDrawing;
  // From here the image and the view coincide, so the hidden margins computed in OnLButtonDown
  // start at zero.
  m_rcImage = m_rcView;
  return TRUE;
}

// A rectangle excludes its right and bottom edges, so one is added for the cursor to reach them:
// with a right edge of 200, pixel 200 is allowed. Free drawing permits 3 more pixels on each side.
CRect CSurfaceViewWithSnake::DragBounds() const {
  CRect b = m_rcView;
  b.right += 1;
  b.bottom += 1;
  if (m_bFreeDrawing) b.InflateRect(3, 3);
  return b;
}

// Mode 0 is no drag, 1 moves the body and 2 moves a handle.
void CSurfaceViewWithSnake::CancelDrag() {
  m_nDragMode = 0;
  ReleaseCursorClip();
}

// Call it both before and after a change, so that the old and the new bounds are repainted. The
// background is not erased, since drawing goes through a buffer.
void CSurfaceViewWithSnake::InvalidateSnake() {
  if (!m_pSnake || !m_hWnd) return;
  RECT r = m_pSnake->GetBounds();
  InvalidateRect(&r, FALSE);
}

// Takes ownership and deletes the previous shape. Passing the current shape again is allowed and
// just refreshes it. The limits are set before the device points and bounds are updated.
void CSurfaceViewWithSnake::SetSnake(CSnake* pSnake) {
  CancelDrag();
  if (pSnake != m_pSnake) delete m_pSnake;
  m_pSnake = pSnake;
  if (m_pSnake) {
    m_pSnake->SetMessageReceiver(ShowUserMessage);
    m_pSnake->SetLimits(m_rcView);
    m_pSnake->UpdateDevicePoints();
    m_pSnake->UpdateBounds();
  }
}

// The old shape goes first, so an unknown command or failed allocation returns FALSE with no shape
// at all. Callers must not keep a pointer to the earlier one.
BOOL CSurfaceViewWithSnake::CreateSnake(UINT nCommand, BOOL bMarkHandles) {
  CancelDrag();
  delete m_pSnake;
  m_pSnake = nullptr;
  CRect limits = m_rcView;
  if (m_bFreeDrawing) limits.InflateRect(3, 3);
  const CRealPoint start(m_dStartX, m_dStartY);
  const int mark = bMarkHandles ? 1 : 0, inner = m_bFreeDrawing ? 1 : 0;
  try {
    switch (nCommand) {
      case ID_SNAKE_OBLIQUE_BAR:
        m_pSnake = new CObliqueBarSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start);
        break;
      case ID_SNAKE_HORIZONTAL: m_pSnake = new CHorizontalSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_VERTICAL: m_pSnake = new CVerticalSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_OBLIQUE: m_pSnake = new CObliqueSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_FREE: m_pSnake = new CSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_THREE_POINTS:
        m_pSnake = new CThreePointsSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start);
        break;
      case ID_SNAKE_RECTANGLE: m_pSnake = new CRectangularSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_ELLIPSE: m_pSnake = new CEllipticSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_CIRCLE: m_pSnake = new CCircularSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start); break;
      case ID_SNAKE_FREQUENCY_PORTION:
        m_pSnake = new CFrequencyPortionSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start);
        break;
      case ID_SNAKE_OBLIQUE_BAND:
        m_pSnake = new CObliqueBandSnake(&limits, mark, inner, m_nZoomX, m_nZoomY, start);
        break;
      default: return FALSE;
    }
  } catch (const std::bad_alloc&) {
    m_pSnake = nullptr;
    return FALSE;
  }
  // The receiver is installed before the default points are set, so that a message raised by that
  // step has somewhere to go.
  m_pSnake->SetMessageReceiver(ShowUserMessage);
  m_pSnake->SetDefaultPoints();
  return TRUE;
}

// Other kinds of shape keep their points. The grabbed index is reset because it would otherwise
// refer to a point that is gone. The view is not invalidated here.
void CSurfaceViewWithSnake::ClearFreeSnake() {
  CancelDrag();
  if (m_pSnake && m_pSnake->GetKind() == SNAKE_FREE_POLYGON) {
    m_pSnake->ClearPoints();
    m_pSnake->m_nGrabbedPoint = 0;
  }
}

// SetSnake and CreateSnake do not pass this flag to a new shape, so call it after them.
void CSurfaceViewWithSnake::SetSnakeFollowsMouse(BOOL bFollows) {
  m_bFollowsMouse = bFollows;
  if (m_pSnake) m_pSnake->m_bAnchoredDrag = bFollows;
}

void CSurfaceViewWithSnake::MaskFromSnake(CMask* pMask, RECT& rcOut) const {
  // Without a mask or a shape, rcOut is left as the caller had it.
  if (pMask && m_pSnake) pMask->SetFromSnake(m_pSnake, rcOut, MASK_MEASURED, MASK_NOT_MEASURED);
}

// The window must lie wholly inside the image: at zoom 4 it covers a quarter, so a start may be at
// most 0.75. Zooms of zero or less are refused first, which also protects the division. A refused
// request changes neither the shape nor the view.
void CSurfaceViewWithSnake::SetZoomWindow(int nZoomX, int nZoomY, double dStartX, double dStartY) {
  if (nZoomX <= 0 || nZoomY <= 0) return;
  if (dStartX < 0 || dStartX > 1.0 - 1.0 / nZoomX || dStartY < 0 || dStartY > 1.0 - 1.0 / nZoomY) return;
  if (m_pSnake) m_pSnake->SetZoomWindow(CRealPoint(dStartX, dStartY), nZoomX, nZoomY);
  CSurfaceView::SetZoomWindow(nZoomX, nZoomY, dStartX, dStartY);
}

// Tries a handle, then the body, then adding a point, in that order, so a handle lying on the body
// wins. The cursor is confined whenever one of them applies, even for an added point, where the
// drag mode stays 0.
void CSurfaceViewWithSnake::OnLButtonDown(UINT nFlags, int x, int y) {
  if (m_nZoomWindowState != 0 || !m_bEditingEnabled) return;
  CPoint pt(x, y);
  m_ptLast = pt;
  m_rcDragBounds = DragBounds();
  m_nDragMode = 0;
  if (!m_pSnake) return;
  const int kind = m_pSnake->GetKind();
  // The hit test leaves its result in m_nGrabbedPoint, where 0 means no handle.
  m_pSnake->HitTestHandle(pt);
  if (m_pSnake->m_nGrabbedPoint != 0) {
    m_nDragMode = 2;
  } else if (kind != SNAKE_ELLIPSE && m_pSnake->HitTestBody(nFlags, pt)) {
    m_nDragMode = 1;
    if (kind != SNAKE_CIRCLE && kind != SNAKE_FREQUENCY_PORTION && kind != SNAKE_OBLIQUE_BAND) {
      // The shape's points stay within the image rectangle.
      const RECT b = m_pSnake->GetBoundingRect(TRUE);
      // The distance from the cursor to the shape's left edge, less the part of the image hidden
      // left of the view. With a click at 50, a shape starting at 30 and nothing hidden, dl is 20,
      // so the cursor stops 20 pixels inside and the shape stops at the edge. With 15 pixels
      // hidden, dl is 5 and the shape may slide that far out of view. The other sides work alike.
      const int dl = (x - b.left) - (m_rcView.left - m_rcImage.left);
      const int dt = (y - b.top) - (m_rcView.top - m_rcImage.top);
      const int dr = (b.right - x) - (m_rcImage.right - m_rcView.right);
      const int db = (b.bottom - y) - (m_rcImage.bottom - m_rcView.bottom);
      // A value of zero or less means the view's edge already stops the cursor in time.
      if (dl > 0) m_rcDragBounds.left += dl;
      if (dt > 0) m_rcDragBounds.top += dt;
      if (dr > 0) m_rcDragBounds.right -= dr;
      if (db > 0) m_rcDragBounds.bottom -= db;
    }
  } else if (kind == SNAKE_FREE_POLYGON && (m_bFreeDrawing || m_rcDragBounds.PtInRect(pt))) {
    // Free drawing accepts clicks beyond the bounds, so the point is pulled back to the nearest
    // allowed pixel; the right and bottom edges are exclusive, hence the - 1.
    pt.x = std::clamp<LONG>(pt.x, m_rcDragBounds.left, m_rcDragBounds.right - 1);
    pt.y = std::clamp<LONG>(pt.y, m_rcDragBounds.top, m_rcDragBounds.bottom - 1);
    m_pSnake->AddDevicePoint(pt);
    // The bounds must be updated first, because InvalidateSnake repaints just that rectangle.
    m_pSnake->UpdateBounds();
    InvalidateSnake();
  } else {
    return;  // no drag: the cursor stays free
  }
  ClipToDragBounds();
}

void CSurfaceViewWithSnake::OnMouseMove(UINT nFlags, int x, int y) {
  // The base class runs first, so the zoom and pan states tested below are those after this move.
  CSurfaceView::OnMouseMove(nFlags, x, y);
  if (m_nZoomWindowState != 0 || !m_pSnake || !m_bEditingEnabled) return;
  const CPoint pt(x, y);
  const int kind = m_pSnake->GetKind();
  if (m_nPanState == 1) {
    // Keeping the last point current stops the shape from jumping by the panned distance
    // afterwards.
    m_ptLast = pt;
    return;
  }
  // In this mode the shape follows every move, without a button or a drag mode.
  if (m_bFollowsMouse) {
    InvalidateSnake();
    m_pSnake->DragTo(pt);
    ::SetCursor(LoadViewCursor(710));
    InvalidateSnake();
    return;
  }
  if (m_nDragMode == 0) {
    // Hovering must not count as grabbing, but the hit test overwrites m_nGrabbedPoint, so its
    // value is saved and put back.
    const int saved = m_pSnake->m_nGrabbedPoint;
    m_pSnake->HitTestHandle(pt);
    const int handle = m_pSnake->m_nGrabbedPoint;
    m_pSnake->m_nGrabbedPoint = saved;
    if (handle != 0) {
      // The flag spares a cursor change and a repaint for each further move over the handle.
      if (!m_bCursorSet) {
        ::SetCursor(LoadViewCursor(m_pSnake->GetCursor(handle)));
        m_bCursorSet = TRUE;
        m_pSnake->m_nSelectedPoint = handle;
        InvalidateSnake();
      }
      return;
    }
    if (kind != SNAKE_ELLIPSE && m_pSnake->HitTestBody(nFlags, pt)) {
      ::SetCursor(LoadViewCursor(32646));
      return;
    }
    // Shows the insertion cursor under the same condition by which OnLButtonDown would add a
    // point.
    const bool insert = kind == SNAKE_FREE_POLYGON && (m_bFreeDrawing || DragBounds().PtInRect(pt));
    ::SetCursor(LoadViewCursor(insert ? 261 : 32512));
    m_bCursorSet = FALSE;
  } else if (m_nDragMode == 2) {
    InvalidateSnake();
    m_pSnake->MovePoint(m_pSnake->m_nGrabbedPoint, pt);
    InvalidateSnake();
    m_ptLast = pt;
  } else if (m_nDragMode == 1) {
    const CPoint d(pt.x - m_ptLast.x, pt.y - m_ptLast.y);
    if (d.x == 0 && d.y == 0) return;
    InvalidateSnake();
    // The frequency portion is given the cursor's position, the other shapes the offset. From
    // (100, 80) to (103, 78) the offset is (3, -2).
    m_pSnake->MoveBy(kind == SNAKE_FREQUENCY_PORTION ? pt : d);
    InvalidateSnake();
    m_ptLast = CPoint(m_ptLast.x + d.x, m_ptLast.y + d.y);
  }
}

void CSurfaceViewWithSnake::OnLButtonUp(UINT nFlags, int x, int y) {
  CSurfaceView::OnLButtonUp(nFlags, x, y);
  if (m_nZoomWindowState != 0 || !m_bEditingEnabled) return;
  m_nDragMode = 0;
  // The clip set on the press is released even if nothing was dragged, as an added point confines
  // the cursor too.
  ReleaseCursorClip();
  if (m_bCursorSet) {
    ::SetCursor(LoadViewCursor(32512));
    m_bCursorSet = FALSE;
  }
}

// Backspace and Delete are consumed here whether or not a point goes, and do nothing during a
// drag. m_bPointRemoved is cleared on each key, so it reports on the latest one only.
void CSurfaceViewWithSnake::OnKeyDown(UINT nKey, UINT nRepeat, UINT nFlags) {
  m_bPointRemoved = FALSE;
  if (nKey == VK_BACK || nKey == VK_DELETE) {
    if (m_pSnake && m_nDragMode == 0 && m_pSnake->RemoveSelectedPoint()) {
      Invalidate(FALSE);
      m_bPointRemoved = TRUE;
    }
    return;
  }
  CSurfaceView::OnKeyDown(nKey, nRepeat, nFlags);
}

void CSurfaceViewWithSnake::DrawSnake(CDC* pDC) {
  if (!m_pSnake || m_bMessageMode) return;
  // The limits are the image and not the view, so a zoomed shape may extend past the visible part.
  // They are set again only when they differ, for example after SetSnake, which uses the view
  // rectangle.
  CRect limits = m_rcImage;
  if (m_bFreeDrawing) limits.InflateRect(3, 3);
  if (!::EqualRect(&limits, &m_pSnake->GetLimits())) m_pSnake->SetLimits(limits);
  m_pSnake->Draw(pDC, CRect(0, 0, 0, 0));
}

void CSurfaceViewWithSnake::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    CSurfaceView::Draw(dc);
    DrawSnake(dc);
  });
}

// ---- CSurfaceViewWithSnakeAndMask -----------------------------------------------------------------

CSurfaceViewWithSnakeAndMask::CSurfaceViewWithSnakeAndMask() {
  // The image holds two ranges of 125 colours, the main palette from 0 and the secondary from 125,
  // instead of the single range of 250 used elsewhere.
  m_nPaletteSpan = 125;
  m_nPaletteStart = 0;
  m_bSecondaryPaletteMode = TRUE;
  m_pSecondaryPalette = GetDefaultPhotoPalette();
}

CSurfaceViewWithSnakeAndMask::~CSurfaceViewWithSnakeAndMask() { delete m_pImageMask; }

BOOL CSurfaceViewWithSnakeAndMask::CreateWithSnakes(CKXObject* pStudiable, int nLeft, int nTop, int nRight,
                                                    int nBottom, int nZoomX, int nZoomY, double dStartX,
                                                    double dStartY, CWnd* pParent, UINT nID, BOOL bFreeDrawing) {
  if (!CSurfaceViewWithSnake::CreateWithSnakes(pStudiable, nLeft, nTop, nRight, nBottom, nZoomX, nZoomY, dStartX,
                                               dStartY, pParent, nID, bFreeDrawing))
    return FALSE;
  ComputeReferenceRect(8);
  return TRUE;
}

// Takes ownership. The early return keeps the mask from being deleted when the same one is set
// again. An image already built still shows the old mask until it is discarded.
void CSurfaceViewWithSnakeAndMask::SetImageMask(CMask* pMask) {
  if (pMask == m_pImageMask) return;
  delete m_pImageMask;
  m_pImageMask = pMask;
}

void CSurfaceViewWithSnakeAndMask::SetPaletteRange(int nSpan, int nStart) {
  // For a start of 0 or more this asks for a span of at least 125. A negative start lowers the
  // minimum: with -10, a span of 115 passes. A refused pair leaves both old values.
  if (nSpan > 124 || nSpan >= nStart + 125) {
    m_nPaletteSpan = nSpan;
    m_nPaletteStart = nStart;
  }
}

void CSurfaceViewWithSnakeAndMask::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    auto* s = dynamic_cast<const CKXMatrix16*>(m_pStudiable);
    // The image is built on the first draw after it was discarded, and reused until then.
    if (s && !m_pImage) {
      CZAxisDisplayPrefs prefs;
      InitZAxisDisplayPrefs(s, prefs);
      double zoom[4];
      ResetZoomWindow(zoom);
      if (m_nDisplayType == 1 || m_nDisplayType == 2) {
        CDIB* whole = m_nDisplayType == 1
                          ? MakeShadedSurfaceImage(s, TRUE, m_pImageMask, TRUE)
                          : MakeLitSurfaceImage(s, FALSE, TRUE, m_pImageMask, m_nAlpha, m_nBeta, m_dContrast,
                                                m_dIntensity);
        // The shaded and lit images are made for the whole surface and cropped to the zoom window,
        // so the full one is deleted at once. If it could not be made, there is no image and the
        // palette steps are skipped.
        m_pImage = whole ? CropDIB(whole, m_nZoomX, m_nZoomY, m_dStartX, m_dStartY) : nullptr;
        delete whole;
      } else {
        m_pImage = MakeSurfaceImageWithMask(&prefs, m_nZoomX, m_nZoomY, zoom, m_dStartX, m_dStartY, s, m_pImageMask,
                                            MASK_NOT_MEASURED);
      }
      if (m_pImage) {
        if (s->GetMask() && s->HasNonMeasuredPoints() && m_bShowNonMeasured)
          PaintNonMeasuredPoints(NonMeasuredColor(), m_pImage, s->GetMask());
        // Both halves are filled, or pixels of one range would keep colours that belong to no
        // palette.
        ApplyPaletteToDIB(125, m_pPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 0);
        ApplyPaletteToDIB(125, m_pSecondaryPalette, m_pImage, m_nPaletteSpan, m_nPaletteStart, 125);
      }
    }
    if (m_pImage && !m_bMessageMode) {
      double zoom[4];
      ZoomFractions(zoom);
      m_pImage->DrawInRect(dc, m_rcView.left, m_rcView.top, m_rcView.right, m_rcView.bottom, 1, zoom, FALSE, 253,
                           SRCCOPY, COLORONCOLOR);
    }
    const COLORREF grey = RGB(192, 192, 192);
    if (m_bMessageMode) {
      dc->FillSolidRect(&m_rcClient, grey);
    } else {
      // Four bands fill the margin without touching the image: the top and bottom ones span the
      // client width, the side ones just the view's height.
      dc->FillSolidRect(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcView.top - m_rcClient.top, grey);
      dc->FillSolidRect(m_rcClient.left, m_rcView.top, m_rcView.left - m_rcClient.left, m_rcView.Height(), grey);
      dc->FillSolidRect(m_rcClient.left, m_rcView.bottom, m_rcClient.Width(), m_rcClient.bottom - m_rcView.bottom,
                        grey);
      dc->FillSolidRect(m_rcView.right, m_rcView.top, m_rcClient.right - m_rcView.right, m_rcView.Height(), grey);
    }
    DrawFrameAndBorder(dc);
    // The shape comes last, so neither the margins nor the frame can cover it; in message mode
    // DrawSnake draws nothing.
    DrawSnake(dc);
  });
}

// Handles the two palette submenus here, because the base class would not recolour an image in
// secondary palette mode. Other commands go to the base.
BOOL CSurfaceViewWithSnakeAndMask::OnViewCommand(UINT nID) {
  if (nID >= ID_FILLIN_FIRST && nID <= ID_FILLIN_LAST &&
      (m_nCurrentSubmenu == ID_STUDY_PALETTE || m_nCurrentSubmenu == ID_SURFACE_SECONDARY_PALETTE)) {
    m_bPaletteChanged = FALSE;
    CKXPalette* p = SafePaletteAt(static_cast<int>(nID - ID_FILLIN_FIRST));
    const bool first = m_nCurrentSubmenu == ID_STUDY_PALETTE;
    // A missing or unchanged palette leaves the flag FALSE, yet the host is still notified.
    if (p && p != (first ? m_pPalette : m_pSecondaryPalette)) {
      m_bPaletteChanged = TRUE;
      (first ? m_pPalette : m_pSecondaryPalette) = p;
      // Just the half that belongs to the chosen palette is rewritten, at 0 or 125, so the image
      // need not be rebuilt.
      if (m_pImage) ApplyPaletteToDIB(125, p, m_pImage, m_nPaletteSpan, m_nPaletteStart, first ? 0 : 125);
      if (m_hWnd) Invalidate();
    }
    NotifyHost(PREVIEW_AFTER_MENU_COMMAND);
    return TRUE;
  }
  return CSurfaceView::OnViewCommand(nID);
}
