// A small number drawn in the top-right corner of a window (the rich-text editor and the contour
// window show a page or item count there).
#pragma once

#include "Wnd.h"

// Draws " n " in bold 10-pixel text, blue, at the window's top-right corner; 1 when painted (also
// when the window is too small for the label, which is then left out), 0 when no context exists.
int DrawCornerNumber(CWnd* pWnd, int nNumber);
