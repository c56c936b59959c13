// What the thresholding and binarization dialogs share: the colour index of a depth percentage, the
// palette bands laid over a colour table, the vertical colour scale beside the surface, and the
// rectangle of a template frame.
#pragma once

#include <memory>

#include "WinTypes.h"
#include "Wnd.h"

class CDIB;
class CKXPalette;

// The colour-table entry of a depth percentage (0 at the highest point): the lowest height is entry 0,
// the highest 249.
int ThresholdColourIndex(double dPercent);
// Entries nFirst to nFirst + nCount - 1 take the palette's whole ramp stretched over them (none for a
// count of 0).
void PaintPaletteBand(CDIB* pDIB, int nFirst, int nCount, const CKXPalette* pPalette);
// A 1 x 250 8-bit bitmap whose row k (from the bottom) holds entry k, coloured by the palette; null
// when it cannot be made.
std::unique_ptr<CDIB> NewColourScale(const CKXPalette* pPalette);
// The rectangle of a control of the dialog in its client coordinates; FALSE without the control.
BOOL DialogControlRect(const CWnd* pDlg, UINT nId, CRect& rc);
