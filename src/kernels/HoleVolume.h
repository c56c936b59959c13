// Void below and material above a cover laid over a hole drawn on a surface, and the statistics of
// the slices that one or two horizontal planes cut from the relief.
//
// The hole mask has the surface's size; cells equal to the outside value lie outside the contour,
// every other cell (outline, inside) belongs to the hole.
#pragma once

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

struct THoleVolumeResults {
  double dVoidArea = 0;            // mm^2
  double dVoidVolume = 0;          // mm^3
  double dMeanVoidDepth = 0;       // mm
  double dMaxVoidDepth = 0;        // mm
  double dMaterialArea = 0;        // mm^2
  double dMaterialVolume = 0;      // mm^3
  double dMeanMaterialHeight = 0;  // mm
  double dMaxMaterialHeight = 0;   // mm
  void SetNoValue();
};

// Covers made of straight lines, one per run of hole cells along each column (rows for the Y lines),
// from the run's first cell to the first outside cell after it (or the last cell of the column);
// non-measured end cells move the ends inwards. 1; 0 with every result -8888 when no measured point
// lies above or below its cover. A run of one cell has no line and is skipped.
int HoleVolumeAlongColumns(const CKXMatrix16* pSurface, const CMask* pHoleMask, BYTE outside,
                           THoleVolumeResults& results);
int HoleVolumeAlongRows(const CKXMatrix16* pSurface, const CMask* pHoleMask, BYTE outside,
                        THoleVolumeResults& results);
// The cover is the polynomial of the degree (1: the plane) fitted over the measured outside points.
// 1; 0 with every result -8888 when no point lies above or below; 0 with the results untouched when
// the fit fails or is cancelled.
int HoleVolumeUnderForm(const CKXMatrix16* pSurface, const CMask* pHoleMask, int nDegree, BYTE outside,
                        THoleVolumeResults& results, const CProxyBarGraph& progress = CProxyBarGraph());

// Per slice k (0 below the lower plane, 1 between, 2 above the upper one): the share of measured
// points (%), the void and material ratios (%), and the void and material volumes per unit area (Z
// length unit). The planes lie at the fractions of the Z range. A slice the fractions leave out holds
// -8888. 1, or 0 for a null surface.
int SliceStatistics(const CKXMatrix16* pSurface, double dLowerFraction, double dUpperFraction, double share[3],
                    double voidRatio[3], double materialRatio[3], double voidVolume[3], double materialVolume[3]);
