// Erasing of a defect region that the user outlined on a profile or surface: the points of the fill
// label of a label grid (a CMask of the studiable's size) get values taken from the points of the
// reference label: an oblique plane (a straight line on a profile), a smooth inverse-distance shape,
// their mean, minimum or maximum, or they are marked non-measured.
//
// A reference point must be measured (except for the straight line of a profile). Every replaced
// point gets its height and, when the studiable has a mask, mask cell 9. The studiable changes only
// when the routine finishes: results 1 done, 0 nothing could be done, 2 cancelled (unchanged).
#pragma once

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// The methods of the defect-erasing dialog.
enum EDefectRegionMethod {
  DEFECT_REGION_PLANE = 0,
  DEFECT_REGION_SMOOTH = 1,
  DEFECT_REGION_MEAN = 2,
  DEFECT_REGION_MINIMUM = 3,
  DEFECT_REGION_MAXIMUM = 4,
  DEFECT_REGION_NON_MEASURED = 5,
};

// Dispatches on the method (any other code: the smooth shape) and compacts the Z range after a 1.
// rect holds inclusive indices (left, top, right, bottom), clipped to the grid by the routines.
// "Not enough memory!" goes to pfnMessage.
int EraseDefectRegion(CKXMatrix16* pStudiable, const CMask* pLabels, const CProxyBarGraph& progress, BYTE fillLabel,
                      BYTE referenceLabel, int nMethod, BOOL bUseInsideArea, const RECT& rect,
                      PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

int FillRegionWithPlane(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                        const CProxyBarGraph& progress);
// With bUseInsideArea the fill label's own points count as references too (before replacement).
int FillRegionWithLevel(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                        int nMethod, BOOL bUseInsideArea, const CProxyBarGraph& progress);
int FillRegionSmoothly(CKXMatrix16* pStudiable, const CMask* pLabels, BYTE fillLabel, BYTE referenceLabel,
                       const CProxyBarGraph& progress, const RECT& rect, PFN_USER_MESSAGE pfnMessage);
// Cells 22 of the grid inside the rectangle become 22 in the studiable's mask (made when missing).
// 0 when the rectangle covers the whole studiable.
int MarkRegionNonMeasured(CKXMatrix16* pStudiable, const CMask* pLabels, const RECT& rect);

// The line through the first two points of a profile carrying the label (every point without a
// grid): z = slope * x + intercept in samples per index. A missing second end is the last point, a
// missing first end (-1, 0); two ends at one place give a level line. Always 1.
int FitLineThroughLabelEnds(const CMask* pLabels, const CKXMatrix16* pProfile, BYTE label, double& dSlope,
                            double& dIntercept);
