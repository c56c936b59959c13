// Resampling of profiles and surfaces to new numbers of points over the same extent, and bringing
// pairs of studiables to common steps.
#pragma once

#include <memory>

#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// Z levels of ResampleMatrix16 when 0 is asked.
constexpr int RESAMPLE_DEFAULT_Z_LEVELS = 32000;

// Resamples to nNewColumns x nNewRows points over the same extent: bilinear interpolation without a
// mask, the mask-aware row and column kernels with one. With bRescaleZ the heights are re-quantised
// to about nZLevels levels (0: 32000) and the Z step follows. The header is the source's with the new
// steps; bCompact compacts the Z range, else it is recomputed. 1 with the new matrix in pResult;
// 0 for a null source, counts below 1, a cancel or exhausted memory (message 293 to pfnMessage),
// pResult then null. pResult may own the source: it is replaced only at the end. The resamplings
// below pass their pfnMessage on to it.
int ResampleMatrix16(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int nNewColumns,
                     int nNewRows, int nZLevels, BOOL bShowLabel, BOOL bRescaleZ, BOOL bCompact,
                     PFN_USER_MESSAGE pfnMessage, const CComputationContext& context, const CProxyBarGraph& progress = CProxyBarGraph());

// Brings two profiles to one X step and one Z step (the smaller of each, enlarged so that neither
// profile exceeds max(500000, nx1, nx2) points nor max(2^24, their Z ranges) levels). A profile that
// already has both steps keeps a null out (use the input as it is); another gets its resampled copy.
// FALSE when an argument is null or a resampling fails, both outs then null.
BOOL ResampleToCommonStep(const CKXMatrix16* pProfile1, const CKXMatrix16* pProfile2,
                          std::unique_ptr<CKXMatrix16>& pOut1, std::unique_ptr<CKXMatrix16>& pOut2,
                          PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// Brings two profiles or two surfaces to the same X and Y steps (the smaller of each). 1 with two
// new studiables; 0 (outs null) when the kinds differ or are not profile or surface (the outs are
// then left untouched), when a matched size would exceed 5000 points per axis, or when a resampling
// fails.
int ResampleSurfaceToMatch(const CKXMatrix16* pA, const CKXMatrix16* pB, std::unique_ptr<CKXMatrix16>& pOutA,
                           std::unique_ptr<CKXMatrix16>& pOutB, BOOL bShowLabel, BOOL bRescaleZ,
                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context, const CProxyBarGraph& progress = CProxyBarGraph());

// A new profile with an X step of 0.004 mm (halving the count first while the step is more than
// twice too fine). Null for null or a failed resampling.
std::unique_ptr<CKXMatrix16> ResampleProfileForMotifs(const CKXMatrix16* pProfile, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// Resamples a disc (radius along X, angle along Y) to nRadii radii and nAngles angles: the radii by
// ResampleMatrix16, the angles by linear interpolation (past the last angle row, toward the first row
// at the mirrored radius). 1 with the new disc in pOut; 0 for a null disc, counts below 1 (2 angles),
// a disc whose angle does not run along Y, or a failed resampling.
int ResampleDisc(const CDiscMatrix* pDisc, std::unique_ptr<CDiscMatrix>& pOut, int nRadii, int nAngles,
                 PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
