// Joining of two profiles that share an overlap zone, cross-fading from the first to the second.
#pragma once

#include <memory>

#include "KXMatrix16.h"

class CComputationContext;

// Profile 2 put after profile 1, the two sharing dOverlapMm of length: a linear cross-fade across
// the overlap points. bLevel levels each profile on its own overlap part first; bAlign gives the two
// overlap parts the same mean (else both Z offsets, when valid, join them in absolute height). Null
// for a null profile, an overlap not positive or longer than a profile, X or Z steps that differ by
// more than 1 %, or units of different families; a failed levelled copy aborts by CUserException.
std::unique_ptr<CKXMatrix16> JoinTwoProfiles(const CKXMatrix16* pProfile1, const CKXMatrix16* pProfile2, BOOL bLevel,
                                             BOOL bAlign, double dOverlapMm, const CComputationContext& context);
