// Small kernels several callers share: nearest-index resampling, the 3 x 3 local-extremum test, the
// five strongest spatial frequencies of a surface and the mid-level between the two modes of a
// height distribution.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "UserMessage.h"

class CComputationContext;

// A copy of nNewX x nNewY points, each taking the source point at the integer-scaled index (heights
// and mask cells), the steps widened to keep the extent. A placeholder source gives a flagged,
// fully non-measured result. Null for a null source, sizes below 1, or exhausted memory (message
// 293, maskable, to pfnMessage).
std::unique_ptr<CKXMatrix16> ResampleNearestMatrix16(const CKXMatrix16* pSource, int nNewX, int nNewY,
                                                     BOOL bCompact, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// 1 when the point minus the threshold is at or above every measured neighbour (also when no
// neighbour counts), -1 when every measured neighbour is at or above the point plus the threshold,
// 0 otherwise.
SHORT ClassifyLocalExtremum(const CKXMatrix16* pMatrix, int x, int y, LONG threshold);

struct TSpectralPeak {
  double dAmplitude = 0.0;
  double dFx = 0.0;  // 1/mm
  double dFy = 0.0;  // 1/mm
};

// The five strongest bins of the amplitude spectrum of a surface whose sizes are powers of two, the
// neighbourhood of each cleared before the next search. 1, or 0 for a null argument, a failure or a
// cancel.
int FindDominantSpectralPeaks(const CKXMatrix16* pSurface, TSpectralPeak* pPeaks, const CComputationContext& context);

// The fraction (0..1) of the height range half-way between the modes of the upper and lower halves
// of the height distribution; 0 for a null studiable.
double DistributionMidLevel(const CKXMatrix16* pStudiable);
