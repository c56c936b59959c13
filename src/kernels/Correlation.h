// Autocorrelation of a profile or surface and intercorrelation of two, as centred studiables whose
// zero lag lies at the middle of a power-of-two grid. Results are owned by the caller.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

// The circular autocorrelation of the source resampled to powers of two, its zero lag (reading 1)
// at (nxP/2, nyP/2). FALSE, and pResult null, for a null or constant source, a failure or a cancel.
BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                        const CProxyBarGraph& progress);

// The cross-correlation of two profiles or two surfaces, read against the first one's
// autocorrelation peak. Null for a null input, a profile with a surface, or a failure.
std::unique_ptr<CKXMatrix16> ComputeIntercorrelation(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond);

// Replaces the matrix by one of nColumns x nRows holding it at the centre (samples 0 around), unless
// it has that size already.
void PadCentreMatrix(int nRows, std::unique_ptr<CKXMatrix16>& pMatrix, int nColumns);

// The smallest power of two at or above n (1 for n <= 1).
int PowerOfTwoAtLeast(int n);
