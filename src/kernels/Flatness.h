// The flatness surface: the part of a surface above a separation level, levelled, optionally cleaned
// of spikes by erosion and smoothed, clipped to its 0.1 % and 99.9 % bearing levels and levelled
// again.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "SpatialFilter.h"

enum : int { FLATNESS_SMOOTH_MEDIAN = 0, FLATNESS_SMOOTH_MEAN = 1 };

// A new surface, or null on any failure (no progress window, a failed step or cancel, a smoothing
// type other than median or mean); every intermediate object is freed. dSeparation: the fraction of
// the Z range below which points are left out; nWindow: the smoothing window (3, 5 or 7). The
// smoothing takes the caller's end-effect method; messages go to the caller's receiver.
std::unique_ptr<CKXMatrix16> MakeFlatnessSurface(const CKXMatrix16* pSurface, BOOL bErode, int nErosionPasses,
                                                 BOOL bSmooth, int nSmoothingType, int nWindow, double dSeparation,
                                                 const CComputationContext& context);

// Where a surface's two levels part, as a fraction 0..1 of its measured height range: halfway between
// the fullest classes of the lower and upper halves of a 1001-class height distribution. 0 without a
// surface or without a height range.
double EstimateFlatnessSeparation(const CKXMatrix16* pSurface);

// A copy of the studiable without its least-squares plane (over its measured points), the X step
// (and for a surface the Y step) divided by the cosine of the fitted tilt, Z range compacted. Null
// when the fit fails.
std::unique_ptr<CKXMatrix16> RemovePlaneCorrectingSteps(const CKXMatrix16* pMatrix, const CProxyBarGraph& progress, const CComputationContext& context);
