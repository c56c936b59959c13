// Difference of two surfaces, B displaced against A by whole points and lines, and the search for
// that displacement at the peak of their intercorrelation. Results are new studiables owned by the
// caller.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// A - B over their overlap, B's point (i, j) lying on A's point (i + dx, j + dy). Surfaces of other
// steps are first brought to common steps (message 7566, maskable, to pfnMessage when that fails).
// The used portions of A and B go to the outs; the result's display units follow the caller's unit
// preferences. Failures (a null input, a failed resampling, an overlap of fewer than 2 columns or
// lines, a null or invalid result) abort by CUserException.
std::unique_ptr<CKXMatrix16> SubtractSurfaces(const CKXMatrix16* pA, const CKXMatrix16* pB,
                                              std::unique_ptr<CKXMatrix16>& pUsedA,
                                              std::unique_ptr<CKXMatrix16>& pUsedB, int dx, int dy, BOOL bCompact,
                                              const CProxyBarGraph* pProgress, const CComputationContext& context,
                                              PFN_USER_MESSAGE pfnMessage);

// The point-by-point difference over the overlap: a point measured in one surface only holds that
// surface's value (A's, or minus B's); in neither, non-measured. bWide spreads the differences over a
// larger Z step when they would leave the 32-bit range. Null for a null input, different X or Y step
// units, or an empty overlap. Display units as the caller's context ask.
std::unique_ptr<CKXMatrix16> SubtractShiftedSurfaces(const CKXMatrix16* pA, const CKXMatrix16* pB,
                                                     std::unique_ptr<CKXMatrix16>& pUsedA,
                                                     std::unique_ptr<CKXMatrix16>& pUsedB, int dx, int dy,
                                                     BOOL bCompact, BOOL bWide, const CComputationContext& context);

// The displacement (dx, dy) of B against A, in the sense of SubtractSurfaces, at the peak of their
// intercorrelation. 1, or 0 for a null input; a failed resampling or correlation, or a peak on the
// border of the correlation (no shift found), aborts by CUserException. A resampling's message goes to
// pfnMessage.
int FindSurfaceShift(const CKXMatrix16* pA, const CKXMatrix16* pB, double& dShiftX, double& dShiftY,
                     PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
