// What the profile studies draw alike around their own curves: the frame and graph rectangles
// (scaled to a printer), the four axes, and the caption in the graph's top or bottom margin.
#pragma once

#include "ProfileReserve.h"

// The study frame drawn by its base, then its frame and graph rectangles in device pixels. FALSE on
// a printer when the frame is not printed.
BOOL DrawStudyFrameBase(CProfileReserve& frame, CDC* pDC, int left, int top, int right, int bottom, CRect& rectFrame,
                        CRect& rectGraph);
// The four axes of the profile frame in the frame's style.
void DrawProfileFrameAxes(CProfileReserve& frame, CDC* pDC, const CRect& rectFrame, const CRect& rectGraph);
// The caption in "ARIAL" 10 points (11 for the Japanese and Chinese interfaces), transparent,
// centred on the graph, 2 pixels inside the frame's top, or its bottom with bBelow, clipped to it.
void DrawStudyCaption(CDC* pDC, const CString& strText, int nTextColor, const CRect& rectFrame, const CRect& rectGraph,
                      BOOL bBelow);
