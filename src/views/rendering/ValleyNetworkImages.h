// The micro-valley network drawn as an image: each vector coloured and widened by its depth.
#pragma once

#include <memory>

#include "MicroValleys.h"

class CDIB;
class CZAxisDisplayPrefs;

// The vectors whose depth lies in lowest..highest drawn into a new 8-bit bitmap of the rectangle's
// size over entry 253 (the background, a standard colour index): colour index and pen width grow
// with depth over the displayed Z range (index 250 and width 5 at the full range; indexes saturate
// at 255). Null without studiable or when the bitmap cannot be made; no vector drawn when the
// displayed range is not positive.
std::unique_ptr<CDIB> DrawValleyNetworkBitmap(const CKXObject* pStudiable, const CZAxisDisplayPrefs& prefs,
                                              const CSKVectorArray& vectors, int nCount, int nBackgroundColor,
                                              int nLeft, int nTop, int nRight, int nBottom, double dLowest,
                                              double dHighest);
