// Sizes, extents, steps, units and Z ranges of any studiable, whether a single matrix (profile,
// surface, binary image, disc) or a series of profiles or surfaces. Each function asks the
// studiable its kind and forwards to the matrix or to the series; another kind (none, or a disc of
// the second kind) gives the neutral result: null, 0, 0.0 or an empty text. Nothing here takes
// ownership.
//
// Axes: AXIS_X, AXIS_Y, AXIS_Z and AXIS_SERIES. Extents are in the axis's length unit, lengths in
// millimetres.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXObject;
class CKXMatrix16;
class CKXMatrix16Series;

// The matrix of a profile, surface, binary image or disc; the series of a series; else null.
CKXMatrix16* StudiableAsMatrix16(CKXObject* pStudiable);
const CKXMatrix16* StudiableAsMatrix16(const CKXObject* pStudiable);
CKXMatrix16Series* StudiableAsSeries(CKXObject* pStudiable);
const CKXMatrix16Series* StudiableAsSeries(const CKXObject* pStudiable);

// A binary image has no non-measured points to speak of.
BOOL StudiableHasNonMeasuredPoints(const CKXObject* pStudiable);
// Adds the value to every sample (of every member).
void StudiableAddToAll(CKXObject* pStudiable, LONG value);

int StudiableGetNx(const CKXObject* pStudiable);
int StudiableGetNy(const CKXObject* pStudiable);
double StudiableGetXExtent(const CKXObject* pStudiable);
double StudiableGetYExtent(const CKXObject* pStudiable);
int StudiableXIndexFromPosition(const CKXObject* pStudiable, double dPosition);
int StudiableXIndexFromFraction(const CKXObject* pStudiable, double dFraction);
int StudiableYIndexFromPosition(const CKXObject* pStudiable, double dPosition);
int StudiableYIndexFromFraction(const CKXObject* pStudiable, double dFraction);
double StudiableGetXLengthMm(const CKXObject* pStudiable);
double StudiableGetYLengthMm(const CKXObject* pStudiable);
// The stored Z range of a matrix; the lowest and highest over the members of a series.
LONG StudiableGetZMin(const CKXObject* pStudiable);
LONG StudiableGetZMax(const CKXObject* pStudiable);
// The offset of axis X, Y or Z of a matrix; 0 for a series.
double StudiableGetAxisOffset(const CKXObject* pStudiable, SHORT nAxis);
double StudiableGetStep(const CKXObject* pStudiable, SHORT nAxis);
double StudiableGetStepInLengthUnits(const CKXObject* pStudiable, SHORT nAxis);
CString StudiableGetLengthUnit(const CKXObject* pStudiable, SHORT nAxis);
CString StudiableGetAxisName(const CKXObject* pStudiable, SHORT nAxis);

// Points along the axis: nx, ny, the Z range in sample units, and 1 (a matrix) or the members.
LONGLONG StudiableGetAxisPointCount(const CKXObject* pStudiable, SHORT nAxis);
double StudiableGetAxisExtent(const CKXObject* pStudiable, SHORT nAxis);
double StudiableGetAxisLengthMm(const CKXObject* pStudiable, SHORT nAxis);
