// A rectangular window of a profile, surface or binary image copied one to one into a new studiable
// whose header, mask and offsets keep the window in its place.
#pragma once

#include <memory>

#include "KXMatrix16.h"

class CComputationContext;

// window: X and Y fractions of the first corner, then of the second (0..1 of the extent; the first
// corner is the smaller one). A window of fewer than three points along a used axis gives an 8 x 1
// (profile) or 8 x 8 placeholder with every point non-measured. A binary image gives a relabelled
// binary image; other results have their Z range compacted (bCompact) or recomputed. Null for a null
// or unknown source, a window that is not a number, or a cancel.
std::unique_ptr<CKXMatrix16> ZoomMatrix16(const double* pWindow, const CKXMatrix16* pSource, BOOL bCompact, const CComputationContext& context);
