// Discs taken apart: one profile per meridian, the profile nearest an angle, and the square surface
// seen from above. A meridian disc (kind STUDIABLE_DISC) has the radius along X and the angle along
// Y; rows whose radius starts below zero are diameters. Results are new studiables of the caller.
#pragma once

#include <memory>
#include <vector>

#include "DiscMatrix.h"
#include "KXMatrix16Series.h"

class CComputationContext;

// The meridians as profiles (X and Z from the disc, the series axis its angle axis), non-measured
// points kept; bCompact compacts each profile's Z range. Null for a null disc or one that is not a
// meridian disc.
std::unique_ptr<CKXMatrix16Series> DiscToSeries(const CDiscMatrix* pDisc, const CComputationContext& context, BOOL bCompact = FALSE);
// DiscToSeries when the studiable is a meridian disc, else null.
std::unique_ptr<CKXMatrix16Series> DiscToSeriesIfDisc(const CKXObject* pStudiable, BOOL bCompact, const CComputationContext& context);

// The row nearest the angle (in the disc's angle unit): whole turns drop out, and for diameters an
// angle past the rows takes the row half a turn away; beyond that the rows are clamped. The row's
// own angle goes to pAngleOut. Null for a null disc or one that is not a meridian disc.
std::unique_ptr<CKXMatrix16> ExtractProfileFromDisc(const CDiscMatrix* pDisc, double dTheta,
                                                    const CComputationContext& context, double* pAngleOut = nullptr);

// Where a point at radius r and angle theta (degrees) lies in the disc's index space: fractional
// column and row; FALSE when it lies beyond the outermost radius or outside the rows.
BOOL PolarToDiscIndex(const CDiscMatrix& disc, double dRadiusMm, double dThetaDegrees, double& dColumn, double& dRow);

// A square surface of nSide x nSide points covering the disc's outer diameter, seen from above:
// heights interpolated between the two nearest radii and meridians (bInterpolated) or taken from
// the nearest; points outside the disc or next to a non-measured point are non-measured. Null for
// a null disc, a disc that is not a meridian disc, nSide below 2, a cancel (progress per row) or
// exhausted memory.
std::unique_ptr<CKXMatrix16> DiscToSurface(const CDiscMatrix* pDisc, int nSide, BOOL bInterpolated);

// Where the radial line of one row of a disc crosses a selection shape: the stretch as fractions
// 0..1 along the row, from its first to its last column.
struct TDiscRadiusCrossing {
  int bIntersects = 0;
  double dP1 = 0.0;
  double dP2 = 0.0;
};

class CSnake;
// One record per row of a meridian disc: the row's line runs at the row's angle (index times the
// angle step) from the inner radius to the rim, in the shape's real coordinates (the disc filling
// 0..1 on both axes, angles counter-clockwise from the right). 0 (records emptied) for a null
// shape or a disc that is not a meridian disc.
int IntersectDiscRadiiWithSnake(const CDiscMatrix* pDisc, CSnake* pSnake, std::vector<TDiscRadiusCrossing>& records);
