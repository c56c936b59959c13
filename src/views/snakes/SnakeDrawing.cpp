/*
 * Draws a shape's outline and handles from its points, at their device positions or mapped into a
 * target rectangle. Full drawing and the drag outline both select a pen first, then call the
 * shape's own DrawHandles, so plain handle rectangles come out in that pen. Shapes reach these
 * functions through a table that must be installed beforehand.
 */
#include "SnakeDrawing.h"

#include <vector>

#include "SnakeDeviceScale.h"
#include "StandardColors.h"
#include "Utilities.h"

namespace snakes {

CSelectedPen::CSelectedPen(CDC* pDC, int nStyle, int nWidth, COLORREF colour) : m_pDC(pDC), m_pOld(nullptr) {
  m_pen.CreatePen(nStyle, nWidth, colour);
  m_pOld = m_pDC->SelectObject(&m_pen);
}

CSelectedPen::~CSelectedPen() {
  // Runs before m_pen is destroyed, so the pen is no longer selected when GDI deletes it.
  if (m_pOld) m_pDC->SelectObject(m_pOld);
}

namespace {

// A point of the outline: the device point, or the real point mapped into the target rectangle
// (frames printing a shape over an image of another size).
CPoint OutlinePoint(const CSnake& snake, const RECT& rcTarget, int i) {
  CPoint p;
  if (IsEmptyTarget(rcTarget)) {
    p = snake.GetDevicePointBuffer()[i];
  } else {
    const CRealPoint& r = snake.GetRealPointBuffer()[i];
    // Real coordinates are fractions of the target: x = 0.25 between left 100 and right 300 gives
    // 150.
    p = CPoint(rcTarget.left + RoundToLong((rcTarget.right - rcTarget.left) * r.x),
               rcTarget.top + RoundToLong((rcTarget.bottom - rcTarget.top) * r.y));
  }
  return p;
}

}  // namespace

void DrawPolyline(CSnake& snake, CDC* pDC, const RECT& rcTarget) {
  const int n = snake.GetPointCount();
  {
    const int nWidth = ScaleYToDeviceDpi(pDC, 1);
    const COLORREF colour = GetStandardColor(snake.m_nPenColor);
    CSelectedPen pen(pDC, snake.m_nPenStyle, nWidth, colour);
    if (n > 0) {
      std::vector<POINT> line;
      line.reserve(static_cast<size_t>(n) + 1);
      for (int i = 0; i < n; ++i) {
        CPoint p = OutlinePoint(snake, rcTarget, i);
        if (pDC->IsPrinting()) p = CPoint(ScaleYToDeviceDpi(pDC, p.x), ScaleYToDeviceDpi(pDC, p.y));
        line.push_back(p);
      }
      // Repeats the first point to draw the closing edge; line has an element here because n > 0.
      if (snake.m_bClosed) line.push_back(line.front());
      StyledPolyline(pDC, line.data(), static_cast<int>(line.size()), snake.m_nPenStyle, nWidth, colour);
    }
    // Handles in the outline's pen, as the rectangles of the other handles use it.
    if (snake.m_bShowHandles) snake.DrawHandles(pDC, rcTarget);
  }
}

void DrawHandleSquare(const CSnake& snake, CDC* pDC, int nIndex, int x, int y, int nHalf) {
  const RECT r{x - nHalf - 1, y - nHalf - 1, x + nHalf + 1, y + nHalf + 1};
  // The marked handle is a 0-based index but the selected point is 1-based: m_nSelectedPoint 3
  // means index 2. Red wins when both match.
  if (snake.m_bMarkHandles && nIndex == snake.m_nMarkedHandle)
    pDC->FillSolidRect(&r, RGB(255, 0, 0));
  else if (snake.m_bMarkHandles && nIndex == snake.m_nSelectedPoint - 1)
    pDC->FillSolidRect(&r, RGB(0, 255, 0));
  else
    pDC->Rectangle(&r);
}

void DrawHandleSquares(CSnake& snake, CDC* pDC, const RECT& rcTarget) {
  // Integer half: 3 / 2 = 1 on screen; at 600 dpi 3 scales to 19, giving 9.
  const int nHalf = (pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, 3) : 3) / 2;
  const RECT& L = snake.m_rcLimits;
  for (int i = snake.GetPointCount() - 1; i >= 0; --i) {
    CPoint p = OutlinePoint(snake, rcTarget, i);
    // Tested before the print scaling, while the point is still in the unscaled units compared
    // with the limits.
    if (p.x < L.left - 2 || p.x > L.right + 2 || p.y < L.top - 2 || p.y > L.bottom + 2) continue;
    if (pDC->IsPrinting()) p = CPoint(ScaleYToDeviceDpi(pDC, p.x), ScaleYToDeviceDpi(pDC, p.y));
    DrawHandleSquare(snake, pDC, i, p.x, p.y, nHalf);
  }
}

BOOL DrawOutlineMovedBy(CSnake& snake, CDC* pDC, CPoint ptOffset) {
  const int n = snake.GetPointCount();
  if (n <= 0) return TRUE;
  // The device points move for the time of the drawing, so that the handles follow too.
  CPoint* p = snake.m_pDevicePoints.get();
  // The offset is subtracted: x = 40 with offset 5 draws at 35. The loop after drawing must add
  // back exactly this.
  for (int i = 0; i < n; ++i) p[i] = CPoint(p[i].x - ptOffset.x, p[i].y - ptOffset.y);
  {
    CSelectedPen pen(pDC, PS_DOT, 1, PALETTERGB(0, 0, 0));
    pDC->Polyline(p, n);
    if (snake.m_bShowHandles) snake.DrawHandles(pDC, RECT{0, 0, 0, 0});
  }
  for (int i = 0; i < n; ++i) p[i] = CPoint(p[i].x + ptOffset.x, p[i].y + ptOffset.y);
  return TRUE;
}

}  // namespace snakes

void RegisterSnakeDrawing() {
  // Static because SetSnakeDrawing receives only its address.
  static const TSnakeDrawing kDrawing = {&snakes::DrawPolyline, &snakes::DrawHandleSquares,
                                         &snakes::DrawOutlineMovedBy};
  SetSnakeDrawing(&kDrawing);
}
