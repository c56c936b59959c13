// What the level studies of a surface share (volume of islands, slices): the Z range in the Z
// length unit, the colour strip of 250 indexes, the 8-connected labelling of the islands above a
// level, and the marker drawn beside the strip.
#pragma once

#include <memory>

#include "Geometry.h"
#include "WinTypes.h"

class CArchive;
class CBinaryMatrix;
class CDC;
class CDIB;
class CKXMatrix16;
class CProxyBarGraph;
class CView;

// (Z max - Z min) x Z step / Z unit ratio; 0 for null.
double MatrixGetZExtent(const CKXMatrix16* pMatrix);
// Holds the value within [dLow, dHigh]; a value that is not a number becomes dLow.
void ClampToRange(double& dValue, double dLow, double dHigh);

// The strip: 1 x 250 pixels, 8 bits, pixel row i (row 0 at the bottom) holding index i. FALSE when
// the bitmap cannot be made.
BOOL MakeColourStrip(CDIB& strip);

// The islands above a level: a point is set when it is measured and its sample lies above
// zmin + trunc((zmax - zmin) x fraction); the 8-connected regions of set points are labelled 1..N
// in the order a row-by-row scan meets them, N the image's Z maximum. Null when memory runs out
// (message "Not enough memory!") or on a cancel.
std::unique_ptr<CBinaryMatrix> LabelIslandsAbove(const CKXMatrix16* pSurface, double dFraction,
                                                 const CProxyBarGraph& progress);

// The marker's size for a column of the given height: a tenth of it, held within 5..10.
int LevelMarkerSize(int nColumnHeight);
// The triangle pointing left at (x, y), J wide and J high (J/2 above and below), outlined with the
// pen colour and, unless bHollow, filled with the fill colour.
void DrawLevelMarker(CDC* pDC, int x, int y, int J, COLORREF pen, int nPenWidth, BOOL bHollow, COLORREF fill);
// The label beside a marker, left and top aligned on a transparent background, clipped.
void DrawLevelLabel(CDC* pDC, int x, int y, int nFontHeight, COLORREF colour, const RECT& clip, const CString& strText);

// A slice colour of an archive: renumbered for documents of format version 5 or lower; outside the
// standard colours it is the bad-index archive error.
int ReadSliceColourIndex(CArchive& ar, int nVersion);

class CWnd;
class CMetrologyReserve;
// The parameter list: the frame's displayed values edited in the selection dialog. FALSE when
// cancelled.
BOOL EditFrameDisplayedValues(CMetrologyReserve& frame, CWnd* pParent);
// Page coordinates of a point the page view gives in client coordinates.
CPoint FrameClientToPage(CView* pView, int x, int y);

