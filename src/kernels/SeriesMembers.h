// An in-place kernel applied to every member of a series, all or nothing: when a member fails, the
// members already changed get their former state back.
#pragma once

#include <functional>

#include "KXMatrix16Series.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// fn(member, context) returns 1 on success; context is the caller's, with the unit normalisation off
// under bPauseNormalisation, so that units stay as they are meanwhile. Each member's Z range is
// compacted after it (bCompact) and the series refreshes its reference; at the end the series' Z
// range is recomputed. One progress level, a stage per member. 1, or 0 for null or a failed member
// (after "Not enough memory!" to pfnMessage when memory ran out).
using TMemberKernel = std::function<int(CKXMatrix16*, const CComputationContext&)>;
int ApplyToEachMember(CKXMatrix16Series* pSeries, const TMemberKernel& fn, BOOL bCompact, BOOL bPauseNormalisation,
                      PFN_USER_MESSAGE pfnMessage, const CComputationContext& context,
                      const CProxyBarGraph& progress = CProxyBarGraph());
