// Styled lines drawn the same on the screen and on the page: a styled pen as wide as one screen pixel
// prints solid in its colour alone, so on a printer the screen's pattern is drawn piece by piece.
#pragma once

#include "DC.h"

// A polyline in a pen of the style, width and colour, the pen restored after. On a printer a styled
// pen keeps the pattern the screen draws, scaled by nUnit (the device units of one screen pixel; 0:
// the pen's width), its gaps in the background colour where that is opaque (a pen wider than one unit
// would print solid in its colour alone, a thinner one in dots of the printer's size).
void StyledPolyline(CDC* pDC, const POINT* pPoints, int nCount, int nStyle, int nWidth, COLORREF colour,
                    int nUnit = 0);

// An elliptic arc in the box, counter-clockwise on the device from the ray through ptStart to the ray
// through ptEnd (the whole ellipse when they meet), as StyledPolyline draws: its points lie on the
// grid of nUnit device units (one screen pixel), so that the printed pattern is the screen's scaled.
void StyledArc(CDC* pDC, const RECT& box, POINT ptStart, POINT ptEnd, int nUnit, int nStyle, int nWidth,
               COLORREF colour);
