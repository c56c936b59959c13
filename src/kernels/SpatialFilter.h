// Spatial filters: every point of a profile or surface replaced by a value computed over a window
// of wx by wy neighbours (convolution with a small table, mean, minimum, maximum, median, gradient
// magnitude, Laplacian), and the residue of a filtering. Each returns a new matrix of the source's
// size owned by the caller, or null on cancel or memory exhaustion.
//
// The window of point (x, y) covers columns x - wx/2 .. x - wx/2 + wx - 1 and rows likewise, so an
// even window reaches one point further before the centre than after it. A profile uses wy = 1.
// Windows are read in a copy of the data extended by half a window on every side with the caller's
// end-effect method (the minimum and maximum always repeat the edge).
#pragma once

#include "KXMatrix16.h"
#include "ComputationContext.h"
#include "UserMessage.h"

// A spatial filter takes from its caller's context the end-effect method of the filter settings,
// the receiver of "Not enough memory!" and the unit policy its result is compacted under.
class CComputationContext;

// 3 x 3 tables, row after row from the lowest row index.
extern const SHORT g_SpatialGaussianKernel[9];
extern const SHORT g_SpatialSobelXKernel[9];
extern const SHORT g_SpatialSobelYKernel[9];

CKXMatrix16* SpatialConvolutionFilter(const CKXMatrix16* pSource, const SHORT* pKernel, int wx, int wy,
                                      UINT nKernelNameId, BOOL bSlope, const CComputationContext& context);
CKXMatrix16* SpatialMeanFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context);
CKXMatrix16* SpatialMinimumFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context);
CKXMatrix16* SpatialMaximumFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context);
CKXMatrix16* SpatialMedianFilter(const CKXMatrix16* pSource, int wx, int wy, BOOL bDenoise,
                                 const CComputationContext& context);
CKXMatrix16* SpatialGradientFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context);
CKXMatrix16* SpatialLaplacianFilter(const CKXMatrix16* pSource, int wx, int wy, const CComputationContext& context);
// Source minus filtered, the source read at the centre of the size difference.
CKXMatrix16* SubtractSurfacesForResidue(const CKXMatrix16* pFiltered, const CKXMatrix16* pSource,
                                        PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// The filter of a type code of the spatial-filtering operator (0 median, 1 maximum, 2 minimum,
// 3 mean, 4 Gaussian, 5 Laplacian, 6 Sobel X, 7 Sobel Y, 8 median denoising, 9 gradient); null for
// another code.
CKXMatrix16* ApplySpatialFilterByType(const CKXMatrix16* pSource, int nType, int wx, int wy,
                                      const CComputationContext& context);
