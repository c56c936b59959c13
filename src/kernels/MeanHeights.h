// Mean heights of a filtered profile about its zero line: the material below and above it, over all
// points and over the points on each side.
#pragma once

#include "KXMatrix16.h"

// Results in the profile's Z length unit. Total, valley part and peak part are -8888 for a null
// profile; the two parts divide by all points, masked ones included. The mean peak height and mean
// valley depth are whole Z steps (truncated) and -8888 when no point lies on their side. Only
// measured points (no mask, or cell 9) add to the sums; a sample of 0 is a valley point of depth 0.
void ComputeMeanPeakAndValleyHeights(const CKXMatrix16* pProfile, double* pTotal, double* pValleyPart,
                                     double* pPeakPart, double* pMeanPeakHeight, double* pMeanValleyDepth);
