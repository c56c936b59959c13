// In-place inversion in Z and mirroring along X or Y of profiles, surfaces, binary images and their
// series, and the thresholded copy of a profile or surface.
//
// The in-place kernels change the studiable only when they finish: a cancel (or a refused class)
// leaves it as it was. Progress goes to the current progress window.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "UserMessage.h"

class CComputationContext;

// A 16-bit studiable: every sample negated (the most negative one saturates), Z range recomputed,
// mask untouched. A binary image: set and cleared points exchanged, then relabelled. 1, or 0 on
// cancel or for another class.
int InvertStudiableZ(CKXObject* pStudiable);
// Left-right (along X) and top-bottom (along Y), samples and mask together; the Z range stays.
// 1, or 0 on cancel, for null, or when memory runs out ("Not enough memory!" to pfnMessage).
int MirrorMatrixX(CKXMatrix16* pMatrix, PFN_USER_MESSAGE pfnMessage);
int MirrorMatrixY(CKXMatrix16* pMatrix, PFN_USER_MESSAGE pfnMessage);

// The same on every member, each member's Z range compacted afterwards and the series' range
// recomputed. 1, or 0 when a member fails; the members done by then are put back as they were.
int InvertSeriesZ(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
int MirrorSeriesX(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
int MirrorSeriesY(CKXMatrix16Series* pSeries, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// A copy of the source whose heights outside lower .. upper (fractions of the source's Z range,
// upper = zmin + trunc(range * dUpper)) are brought to the nearest level (bClamp) or marked
// non-measured. The Z range is compacted (bCompact) or recomputed. 1 with the copy in pResult;
// 0 (pResult empty) for null, fractions that are not finite, a cancel or exhausted memory (after
// "Not enough memory!" to pfnMessage).
int ThresholdHeights(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, BOOL bCompact, BOOL bClamp,
                     double dUpper, double dLower, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
