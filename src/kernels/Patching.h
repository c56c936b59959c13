// Assembly of surfaces measured side by side into one surface, each placed by its X and Y offsets.
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "UserMessage.h"

class CComputationContext;

// The surfaces placed by their offsets on one grid (the largest X and Y steps, the smallest Z step),
// overlapping heights averaged, uncovered points non-measured. nNaturalColumns and nNaturalRows
// receive the size of the result without size edition (0 first); bSize asks for nColumns x nRows
// instead; the result comes in inches with bImperial. The caller's surfaces are never changed. Null for
// an empty list, a null surface, a result of fewer than 2 columns or rows, zero steps, a failed
// resampling, a cancel or exhausted memory (a resampling's message to pfnMessage).
std::unique_ptr<CKXMatrix16> PatchSurfaces(const std::vector<const CKXMatrix16*>& surfaces, int& nNaturalColumns,
                                           int& nNaturalRows, BOOL bSize, int nColumns, int nRows, BOOL bImperial,
                                           PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// The first grid index at or after the position q (in steps from the grid origin), q on the grid
// within 1e-6 of a step giving that index.
int FirstIndexAtOrAfter(double q);
