// The bearing-ratio (material ratio) curve of a profile or surface and its reading, as the kernels
// need them: point i of an N-point curve lies i * range / (N - 1) below the highest point; its
// sample is the material ratio there in tenths of a percent (0..1000). The density curve beside it
// holds the share of each depth class in hundredths of a percent (0..10000).
#pragma once

#include "KXMatrix16.h"

// Fills both N-point curves (N = the density curve's point count; the curve must have as many) from
// the used points of the source (cell 9 of its mask, every point without one). Nothing for a null
// argument, curves of different lengths or fewer than 2 points; FALSE then and for a source without
// used points (the samples are zero).
BOOL ComputeAbbottCurve(CKXMatrix16* pDensity, const CKXMatrix16* pSource, CKXMatrix16* pCurve);

// The depth fraction (0..1) at which the curve first reaches the ratio (percent), interpolated
// between classes; on a run of samples equal to the ratio, the middle of the run; -8888 for a null
// curve.
double AbbottCurvePositionOfRatio(const CKXMatrix16* pCurve, double dRatioPercent);
