// Series of profiles drawn as stacked curves: onto any context, or into a new 8-bit bitmap (entry 253
// the background, entry 0 the curves, entry 1 the highlighted member; standard colour indexes).
#pragma once

#include <memory>

#include "WinTypes.h"

class CDC;
class CDIB;
class CKXMatrix16Series;
class CZAxisDisplayPrefs;

// Every member in index order in one colour, the whole member over the rectangle; nothing for a null
// series or context.
void DrawSeriesProfiles(const CKXMatrix16Series* pSeries, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nColor,
                        LPCRECT lpRect);

// A bitmap of the rectangle's size with every member drawn, on a memory context compatible with the
// reference context. Null for a series of surfaces (or one without members), an empty rectangle, or
// when the bitmap or the context cannot be made. Without settings, settings filled from the series.
std::unique_ptr<CDIB> DrawSeriesPreview(CKXMatrix16Series* pSeries, CDC* pRefDC, const CZAxisDisplayPrefs* pPrefs,
                                        int nCurveColor, int nBackgroundColor, int nLeft, int nTop, int nRight,
                                        int nBottom);
// The same, with member nHighlighted (when it exists) drawn again on top in the highlight colour.
std::unique_ptr<CDIB> MakeSeriesThumbnail(CKXMatrix16Series* pSeries, CDC* pRefDC, const CZAxisDisplayPrefs* pPrefs,
                                          int nHighlighted, int nCurveColor, int nHighlightColor,
                                          int nBackgroundColor, int nLeft, int nTop, int nRight, int nBottom);
