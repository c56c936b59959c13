// Drawing shared by the shape classes: the base drawing of every shape (installed into the model's
// table by RegisterSnakeDrawing), handle squares and the pens the shapes draw with.
#pragma once

#include "DC.h"
#include "Snake.h"
#include "StyledLines.h"

// Installs the base drawing of CSnake. Safe to call more than once.
void RegisterSnakeDrawing();

namespace snakes {

// A target of (0, 0, 0, 0): draw at the device points.
inline bool IsEmptyTarget(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The base drawing bodies (what CSnake::Draw, DrawHandles and DrawDragOutline do).
void DrawPolyline(CSnake& snake, CDC* pDC, const RECT& rcTarget);
void DrawHandleSquares(CSnake& snake, CDC* pDC, const RECT& rcTarget);
BOOL DrawOutlineMovedBy(CSnake& snake, CDC* pDC, CPoint ptOffset);

// One handle square around (x, y) with the given half size: filled red when it is the marked handle,
// green when it is the selected point's (and handles are marked), else a rectangle in the current
// pen and brush.
void DrawHandleSquare(const CSnake& snake, CDC* pDC, int nIndex, int x, int y, int nHalf);

using ::StyledArc;
using ::StyledPolyline;

// A pen selected for the lifetime of the object, the previous one restored after.
class CSelectedPen {
 public:
  CSelectedPen(CDC* pDC, int nStyle, int nWidth, COLORREF colour);
  ~CSelectedPen();
  CSelectedPen(const CSelectedPen&) = delete;
  CSelectedPen& operator=(const CSelectedPen&) = delete;

 private:
  CDC* m_pDC;
  CPen m_pen;
  CPen* m_pOld;
};

}  // namespace snakes
