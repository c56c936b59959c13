// Outlines of the cells of one value of a mask as closed selection shapes: the motif outlines that
// the watershed frames draw.
#include <vector>

#include "Mask.h"
#include "MaskShapes.h"
#include "MaskShapesTrace.h"
#include "Snake.h"

BOOL CMask::TraceOutlines(BYTE value, const RECT& rect, CSnake& templateSnake, CObList& list, POINT origin, int nx,
                          int ny) const {
  if (rect.left < 0 || rect.top < 0 || rect.right > m_nx - 1 || rect.bottom > m_ny - 1 || rect.left > rect.right ||
      rect.top > rect.bottom)
    return FALSE;
  // The value becomes the measured code on a copy, so that one extraction finds its regions and the
  // holes they enclose.
  CMask marked(*this);
  for (int y = -1; y <= m_ny; ++y)
    for (int x = -1; x <= m_nx; ++x) marked.Cell(x, y) = Cell(x, y) == value ? MASK_MEASURED : MASK_NOT_MEASURED;
  std::vector<TContour> contours;
  if (!MaskExtractContours(marked, rect, MASK_OUTLINE, contours)) return FALSE;
  for (TContour& c : contours)
    for (POINT& p : c) {
      p.x += origin.x;
      p.y += origin.y;
    }
  templateSnake.m_bClosed = TRUE;
  AppendContoursAsSnakes(contours, list, templateSnake, nx > 0 ? nx : m_nx, ny > 0 ? ny : m_ny);
  return TRUE;
}
