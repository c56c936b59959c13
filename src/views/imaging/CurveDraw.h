// Plotting a profile as a curve into a rectangle of a device context.
#pragma once

#include <vector>

#include "DC.h"

class CDIB;
class CKXMatrix16;
class CZAxisDisplayPrefs;
class CCurveDescriptor;

void DrawCurve(const CKXMatrix16* pProfile, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nLowestIndex,
               LPCRECT lpRect, double dZoom, double dStartFraction, const CCurveDescriptor& style);
void DrawCurveWithDefaultStyle(const CKXMatrix16* pProfile, int nColor, CDC* pDC, const CZAxisDisplayPrefs* pPrefs,
                               int nLowestIndex, LPCRECT lpRect, double dZoom, double dStartFraction);
void DrawCurveSymbols(const CCurveDescriptor& style, CDC* pDC, const std::vector<POINT>& points);

// A new 8-bit bitmap for curves: entry 0 the curve colour, entry 253 the background (every pixel), as
// standard colour indexes. Null when it cannot be made. Owned by the caller.
CDIB* NewCurveBitmap(int nWidth, int nHeight, int nCurveColor, int nBackgroundColor);
// The rectangle over the whole of such a bitmap: the curve plotter's right and bottom are inclusive.
CRect CurveBitmapRect(const CDIB& dib);
// A new curve bitmap of two profiles in the default style on one Z scale: pUnder in the standard colour
// nUnderColor (table entry 1), pOver over it in nOverColor (entry 0). Null when the bitmap or its device
// context cannot be made. Owned by the caller.
CDIB* MakeOverlaidCurvesBitmap(const CKXMatrix16* pUnder, const CKXMatrix16* pOver, CDC* pDC,
                               const CZAxisDisplayPrefs& prefs, int nWidth, int nHeight, int nOverColor,
                               int nUnderColor, int nBackgroundColor);
