// The distance measurement on a page or a printer, and the mouse over its cursor: the image, the
// extremum markers, the cursor with its labels, the results list; drags of one point or of the
// whole cursor, snapped to the samples and confined to the image.
#include <algorithm>
#include <cmath>

#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MeasurementReserve.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "ShellState.h"
#include "StyledLines.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// First and last sample indexes of a window, both inclusive: x0 = 0 with x1 = 9 spans ten samples
// but nine steps between them.
struct TWindow {
  int x0, x1, y0, y1;
};

// The studiable's index window; the whole grid when it holds none.
TWindow IndexWindow(const CKXMatrix16& m) {
  TWindow w{m.m_nWindowFirstColumn, m.m_nWindowLastColumn, m.m_nWindowFirstRow, m.m_nWindowLastRow};
  // Columns and rows are checked separately, so an unusable column range falls back to the full
  // width while a valid row range is kept.
  if (w.x0 < 0 || w.x1 < w.x0 || w.x1 >= m.GetNx()) w.x0 = 0, w.x1 = m.GetNx() - 1;
  if (w.y0 < 0 || w.y1 < w.y0 || w.y1 >= m.GetNy()) w.y0 = 0, w.y1 = m.GetNy() - 1;
  return w;
}

// An empty rectangle carries the point through the rectangle conversion, and its top left corner
// is the converted point.
CPoint ToPage(CView* pView, int x, int y) { return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft(); }

}  // namespace

void CMeasurementReserve::DrawResultsList(CDC* pDC, const CRect& rect) {
  if (!pDC || !m_bShowParameters || !m_pListText) return;
  m_pListText->Draw(pDC, rect);
}

// The layout is computed in page coordinates, then scaled to the device only when printing. The
// image rectangle handed to the markers and the cursor stays in page coordinates in both cases.
void CMeasurementReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame(left, top, right, bottom), graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  int fontSize = g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10;
  // Line width in device pixels for one pixel at 96 dpi, never below 1 so that lines stay visible.
  // At 600 dpi, 600 / 96 = 6.25 gives 6.
  const int d = std::max(1, MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), 96));
  if (pDC->IsPrinting()) {
    // This return comes before SaveDC, so no saved state is left on the device.
    if (!m_bPrintable) return;
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    fontSize = ScaleYToDeviceDpi(pDC, fontSize);
  }
  const int saved = pDC->SaveDC();
  const CRect device = FitRectToAspect(graph);
  if (m_pImageCache) m_pImageCache->DrawInRect(pDC, device.left, device.top, device.right, device.bottom);
  CPen black(PS_SOLID, d, RGB(0, 0, 0));
  pDC->SelectObject(&black);
  const POINT outline[5] = {{device.left, device.bottom}, {device.left, device.top}, {device.right, device.top},
                            {device.right, device.bottom}, {device.left, device.bottom}};
  pDC->Polyline(outline, 5);
  // Taken from the unscaled frame, unlike the device rectangle above; DrawCursorDecorations does
  // its own scaling to the printer.
  const CRect image = GetImageRect(CRect(left, top, right, bottom));
  if (m_bDisplayExtremums && m_nType == ID_SNAKE_ONE_POINT && m_ExtremumPoints.m_bComputed)
    m_ExtremumPoints.Draw(pDC, &image, 0, 7, m_pZDisplay.get());
  if (m_pCursor) {
    // The decorations go first, so the cursor is drawn over the dotted lines and labels.
    DrawCursorDecorations(pDC, image, d, fontSize);
    m_pCursor->Draw(pDC, image);
  }
  DrawResultsList(pDC, results);
  // Restoring deselects the black pen before its destructor runs at the end of the function; GDI
  // cannot delete a pen that is still selected.
  pDC->RestoreDC(saved);
}

void CMeasurementReserve::DrawCursorDecorations(CDC* pDC, const CRect& image, int d, int nFontSize) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || m_CursorPoints.empty()) return;
  const TWindow w = IndexWindow(*m);
  // A window one sample wide has no scale: the cursor is drawn without its decorations.
  if (w.x1 == w.x0 || w.y1 == w.y0) return;
  const int nx = m->GetNx(), ny = m->GetNy();
  // Page pixels per step between samples, and the page position of sample 0, which may lie outside
  // the image. With an image from 10 to 209 and a window of columns 50 to 100, sx = 200 / 50 = 4
  // and ox = 10 - 50 * 4 = -190, so column 50 lands on 10.
  const double sx = (image.right - image.left + 1.0) / (w.x1 - w.x0), sy = (image.bottom - image.top + 1.0) / (w.y1 - w.y0);
  const double ox = image.left - w.x0 * sx, oy = image.top - w.y0 * sy;
  // Cursor points are fractions of the whole grid, not of the window. With nx = 101, p.x = 0.5 is
  // column 50, which the scale above then places on the page.
  auto at = [&](const CRealPoint& p) {
    return CPoint(SaturatedLong((nx - 1) * p.x * sx + ox), SaturatedLong((ny - 1) * p.y * sy + oy));
  };
  auto dev = [&](int v) { return ScaleYToDeviceDpi(pDC, v); };
  const CRect deviceImage(dev(image.left), dev(image.top), dev(image.right), dev(image.bottom));
  const int count = static_cast<int>(m_CursorPoints.size());
  if (count == 1) {
    const CPoint p = at(m_CursorPoints[0]);
    const POINT across[2] = {{dev(RoundToLong(ox)), dev(p.y)}, {dev(RoundToLong((nx - 1) * sx + ox)), dev(p.y)}};
    const POINT down[2] = {{dev(p.x), dev(RoundToLong(oy))}, {dev(p.x), dev(RoundToLong((ny - 1) * sy + oy))}};
    StyledPolyline(pDC, across, 2, PS_DOT, d, RGB(0, 0, 0), dev(1));
    StyledPolyline(pDC, down, 2, PS_DOT, d, RGB(0, 0, 0), dev(1));
    return;
  }
  // One point was finished above without a font; other counts than two or three get no labels.
  if (count != 2 && count != 3) return;
  constexpr int N = 10;
  CFont font;
  // A negative height asks GDI for the character height instead of the cell height.
  font.CreateFont(-nFontSize, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(0, 0, 0));
  // A label sits beyond its point along -u; it goes to the other side where its box would leave the image.
  auto label = [&](CPoint p, double ux, double uy, const WCHAR* digit) {
    // The label's centre is N page pixels from the point. For a point at (50, 50) with u = (1, 0),
    // the centre is (40, 50) and the box runs from 36 to 44 across and 44 to 56 down. On a screen
    // with the image starting at 38, the box would stick out, so the centre moves to x = 60. Each
    // axis flips on its own.
    const int offX = SaturatedLong(ux * N), offY = SaturatedLong(uy * N);
    int cx = p.x - offX, cy = p.y - offY;
    if (dev(cx - 4) < deviceImage.left || dev(cx + 4) > deviceImage.right) cx = p.x + offX;
    if (dev(cy - 6) < deviceImage.top || dev(cy + 6) > deviceImage.bottom) cy = p.y + offY;
    CRect box = ScaleRectToDeviceDpi(pDC, cx - 4, cy - 6, cx + 4, cy + 6);
    // The box grows by the line width for its border, then shrinks back so the digit is centred
    // inside it.
    box.InflateRect(d, d);
    pDC->Rectangle(&box);
    box.DeflateRect(d, d);
    pDC->DrawText(digit, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  };
  // The unit vector from a to b; points on one pixel take the upward direction.
  auto unit = [](CPoint a, CPoint b, double& ux, double& uy) {
    const double dx = b.x - a.x, dy = b.y - a.y, n = std::sqrt(dx * dx + dy * dy);
    // Coinciding points would divide by zero. With u = (0, 1) the label goes N pixels above the
    // point.
    if (n == 0) ux = 0, uy = 1;
    else ux = dx / n, uy = dy / n;
  };
  double ux = 0, uy = 0;
  if (count == 2) {
    const CPoint p1 = at(m_CursorPoints[0]), p2 = at(m_CursorPoints[1]);
    // The second label takes the opposite vector, so both sit outside the segment: for points at x
    // = 0 and x = 100 on one row, the digits are centred at -10 and 110 before any flip.
    unit(p1, p2, ux, uy);
    label(p1, ux, uy, u"1");
    label(p2, -ux, -uy, u"2");
  } else {
    // The middle point is the vertex: both unit vectors aim at it, so the digits lie beyond the
    // free ends of the arms and the vertex has none.
    const CPoint p1 = at(m_CursorPoints[0]), v = at(m_CursorPoints[1]), p3 = at(m_CursorPoints[2]);
    unit(p1, v, ux, uy);
    label(p1, ux, uy, u"1");
    unit(p3, v, ux, uy);
    label(p3, ux, uy, u"2");
  }
  // The old font goes back before the local one is destroyed, as a selected font cannot be
  // deleted.
  pDC->SelectObject(oldFont);
}

// ---- mouse ----

CPoint CMeasurementReserve::SnapToSample(const CRect& image, CPoint pt) const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return pt;
  const TWindow w = IndexWindow(*m);
  // Here the image is divided by the number of samples, not by the steps between them, so each
  // sample owns a cell. With an image from 0 to 99 and columns 0 to 9, lx = 10, and x = 32 falls
  // in cell 3 and snaps to its centre, 35.
  const double lx = (image.right - image.left + 1.0) / (w.x1 - w.x0 + 1);
  const double ly = (image.bottom - image.top + 1.0) / (w.y1 - w.y0 + 1);
  return CPoint(SaturatedLong(image.left - w.x0 * lx + lx * (SaturatedLong((pt.x - image.left) / lx) + 0.5)),
                SaturatedLong(image.top - w.y0 * ly + ly * (SaturatedLong((pt.y - image.top) / ly) + 0.5)));
}

void CMeasurementReserve::UpdateCursor(UINT nFlags, int x, int y) {
  const CPoint pt = ToPage(m_pView, x, y);
  // Handles are tested before the body, so a point lying on the body is offered for a point drag
  // and not for a move of the whole cursor.
  if (m_pCursor && m_pCursor->HitTestHandle(pt)) {
    const int handle = m_pCursor->m_nGrabbedPoint;
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(m_pCursor->GetCursor(handle))));
    m_pCursor->m_nSelectedPoint = handle;
    // Only the cursor's bounds are repainted, without erasing the background, to show the selected
    // point.
    if (m_pView) static_cast<CWnd*>(m_pView)->InvalidateRect(DocWindows().PageToClientRect(m_pView, m_pCursor->GetBounds()), FALSE);
    return;
  }
  if (m_pCursor && m_pCursor->HitTestBody(nFlags, pt)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    return;
  }
  CReserve::UpdateCursor(nFlags, x, y);
}

void CMeasurementReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return;
  const CPoint pt = ToPage(m_pView, x, y);
  const CRect image = GetImageRect(m_rect);
  // The right and bottom edges of a rectangle are exclusive, so one is added to keep the last
  // image pixel reachable.
  m_rcCursorClip = CRect(image.left, image.top, image.right + 1, image.bottom + 1);
  m_ptLastMouse = CPoint(x, y);
  m_nDragMode = DRAG_NONE;
  if (!m_pCursor) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  if (m_pCursor->HitTestHandle(pt)) {
    m_nDragMode = DRAG_POINT;
  } else if (m_pCursor->HitTestBody(nFlags, pt)) {
    m_nDragMode = DRAG_CURSOR;
    // The mouse may go only where the points' box stays inside the image.
    const CRect box = m_pCursor->GetBoundingRect(TRUE);
    // Each edge moves by the distance from the mouse to the same edge of the box. With the clip
    // from 0 to 200, the box from 50 to 80 and the mouse at 60, the mouse may go from 10 to 179,
    // which puts the box at 0 on one side and at 199 on the other.
    m_rcCursorClip.left += pt.x - box.left;
    m_rcCursorClip.top += pt.y - box.top;
    m_rcCursorClip.right += pt.x - box.right;
    m_rcCursorClip.bottom += pt.y - box.bottom;
  } else if (m_nType == ID_SNAKE_ONE_POINT && !(nFlags & MK_SHIFT)) {
    if (!image.PtInRect(pt)) return;
    m_pCursor->MovePoint(1, SnapToSample(image, pt));
    RefreshCursorPoints();
    Refresh();
    InvalidateInViews();
  } else {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  // The frame keeps the press to its release, with the mouse confined to the image.
  m_dragClip.Confine(m_pView, m_rcCursorClip);
}

void CMeasurementReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragMode == DRAG_NONE || !m_pCursor) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = ToPage(m_pView, x, y);
  CPoint pt = page;
  // The inner max keeps the upper bound from falling below the lower one when the clip is empty,
  // as std::clamp requires.
  pt.x = std::clamp<LONG>(pt.x, m_rcCursorClip.left, std::max(m_rcCursorClip.left, m_rcCursorClip.right - 1));
  pt.y = std::clamp<LONG>(pt.y, m_rcCursorClip.top, std::max(m_rcCursorClip.top, m_rcCursorClip.bottom - 1));
  // The client position is corrected by the same amount as the page position. With page x = 200
  // held at 179 and client x = 230, the move counts as 209, so the cursor stops at the edge.
  const CPoint reported(x + pt.x - page.x, y + pt.y - page.y);
  if (m_nDragMode == DRAG_POINT) {
    m_pCursor->MovePoint(m_pCursor->m_nGrabbedPoint, SnapToSample(GetImageRect(m_rect), pt));
    RefreshCursorPoints();
    Refresh();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    m_ptLastMouse = reported;
    return;
  }
  // A move of the whole cursor uses the step since the last confined position and does not go
  // through SnapToSample.
  const CPoint delta(reported.x - m_ptLastMouse.x, reported.y - m_ptLastMouse.y);
  if (delta.x == 0 && delta.y == 0) return;
  m_pCursor->MoveBy(delta);
  RefreshCursorPoints();
  Refresh();
  InvalidateInViews();
  m_ptLastMouse = reported;
}

void CMeasurementReserve::OnLButtonUp(UINT, int, int) {
  if (m_nDragMode != DRAG_NONE) RefreshCursorPoints();
  m_nDragMode = DRAG_NONE;
  // Released whatever the drag mode, since a click that places the single point confines the mouse
  // too.
  ReleaseClip();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}
