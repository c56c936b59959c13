// Drawing the Rk profiles, control chart and critical size studies share: the title above (or
// below) the graph, and the four axes of the profile frame.
#pragma once

#include "WinTypes.h"

class CDC;
class CProfileReserve;
class CRect;
class CString;

// The title in the sans face at 10 points (11 for the interface languages 5 and 6), scaled to the
// device, transparent, centred on the graph, 2 pixels inside the top of the frame (its bottom with
// bBottom), clipped to the frame.
void DrawStudyTitle(CDC* pDC, const CString& strTitle, const CRect& frame, const CRect& graph, int nColour,
                    BOOL bBottom);
// The frame's two axes and, with bFrameAxes, the two facing ones, each as its settings say.
void DrawProfileFrameAxes(CProfileReserve& reserve, CDC* pDC, const CRect& frame, const CRect& graph,
                          BOOL bFrameAxes);
