// What the thresholding and binarization dialogs share: the colour index of a depth percentage, the
// palette bands laid over a colour table, the vertical colour scale beside the surface, the Z extent of
// the source and the palettes to colour it with. (The rectangle of a template frame is the dialog kit's.)
#pragma once

#include <memory>

#include "BaseDialog.h"  // DialogControlRect, which these dialogs lay out with
#include "ImagingHost.h"
#include "WinTypes.h"

class CDIB;
class CKXMatrix16;
class CKXPalette;
class COperator;

// The colour-table entry of a depth percentage (0 at the highest point): the lowest height is entry 0,
// the highest 249.
int ThresholdColourIndex(double dPercent);
// Entries nFirst to nFirst + nCount - 1 take the palette's whole ramp stretched over them (none for a
// count of 0).
void PaintPaletteBand(CDIB* pDIB, int nFirst, int nCount, const CKXPalette* pPalette);
// A 1 x 250 8-bit bitmap whose row k (from the bottom) holds entry k, coloured by the palette; null
// when it cannot be made.
std::unique_ptr<CDIB> NewColourScale(const CKXPalette* pPalette);
// The Z extent (highest minus lowest point) in the source's Z length unit; 0 for none, a flat source or
// a value that is not finite, so that no depth is ever divided by it.
double SourceZExtent(const CKXMatrix16* pSource);
// The palettes of the operator's document (the active one while it runs), else the imaging host's.
CKXPaletteArray* OperatorPalettes(const COperator* pOperator);
