// Heights of the points whose intensity (signal quality, a second map of the same size) lies below a
// threshold, replaced by one of five treatments when a file is loaded.
#pragma once

#include "KXMatrix16.h"

class CComputationContext;

enum {
  INTENSITY_KEEP = 0,
  INTENSITY_HOLD_LAST_VALID = 1,
  INTENSITY_VALID_MINIMUM = 2,
  INTENSITY_ZERO = 3,
  INTENSITY_REGRID = 4,
  INTENSITY_NON_MEASURED = 5
};

// The threshold is in the intensity map's Z length unit, counted from its Z minimum; a point is
// valid when its intensity is at or above it. 1, or 0 (heights unchanged) for a null map, maps of
// different sizes, an unknown treatment, or a treatment that fails. The height map's Z range is
// recomputed.
int ApplyIntensityThreshold(const CKXMatrix16* pIntensity, CKXMatrix16* pHeights, int nTreatment, double dThreshold, const CComputationContext& context);

// The fusion of a topography with its reflection image, as the file readers ask it: the methods are
// the treatments above (0 leaves the topography as it is), the threshold in the reflection's Z length
// unit. The neighbourhood size is not used: the regridding reaches as far as the valid points lie.
inline int FuseTopographyAndReflection(int nMethod, int /*nNeighbourhood*/, double dThreshold, CKXMatrix16* pTopography,
                                       const CKXMatrix16* pReflection, const CComputationContext& context) {
  return ApplyIntensityThreshold(pReflection, pTopography, nMethod, dThreshold, context);
}

// The treatments, with the level in the intensity map's samples.
void ZeroInvalidPoints(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level);
// Invalid points take the smallest valid height (2147483647 when no point is valid).
void SetInvalidToValidMinimum(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level);
// Row-major scan carrying the last valid height (0 before the first), across row ends.
void HoldLastValidValue(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level);
// The valid points gridded again over the whole map by inverse-distance weighting; nodes that no
// valid point reaches become non-measured. 0 (heights unchanged) when the points cannot be gridded.
int RegridValidPoints(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level, const CComputationContext& context);
// Mask cells: 22 at invalid points, 9 at valid ones (a mask is made when there is none; 0 when it
// cannot be). Heights unchanged.
int MarkInvalidNonMeasured(CKXMatrix16* pHeights, const CKXMatrix16* pIntensity, LONG level);
