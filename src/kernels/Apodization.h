// Windows that fall towards the borders, applied before a Fourier transform to reduce the leakage
// of the jump between the two ends of the data.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CComputationContext;

enum : int {
  APODIZATION_NONE = 0,
  APODIZATION_HANN = 1,
  APODIZATION_HAMMING = 2,
  APODIZATION_BARTLETT = 3,
  APODIZATION_BLACKMAN = 4,
};

// The weight of point i of an axis of n points; 1 for an axis of one point or an unknown type.
double ApodizationWeight(int nType, int i, int n);

// A copy of the source whose samples are multiplied by the window (X weight times Y weight),
// truncated toward zero. FALSE for a null source, or on cancel (the partly windowed copy then stays
// in pResult).
BOOL ApplyApodizationWindow(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                            const CProxyBarGraph& progress, int nType, const CComputationContext& context);
