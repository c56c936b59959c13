// The outline drawn around an object being edited in place: a solid or dotted line, an optional
// hatched border and resize handles, in device units.
#pragma once

#include "Geometry.h"
#include "WinGdi.h"

class CDC;

class CRectTracker {
 public:
  enum StyleFlags { solidLine = 1, dottedLine = 2, hatchedBorder = 4, resizeInside = 8, resizeOutside = 16, hatchInside = 32 };

  CRectTracker() = default;
  CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : m_rect(*lpSrcRect), m_nStyle(nStyle) {}

  void Draw(CDC* pDC) const;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 4;
};
