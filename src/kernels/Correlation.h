// Autocorrelation of a profile or surface and intercorrelation of two, as centred studiables whose
// zero lag lies at the middle of a power-of-two grid. Results are owned by the caller.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "UserMessage.h"

class CComputationContext;

// The autocorrelation of the source's mean-free heights over the overlap with its shifted copy (no
// wrap-around), each lag divided by its number of point pairs and by the zero lag: nxP x nyP lags (the
// powers of two at or above the source's size) at the source's steps, zero lag (reading 1) at
// (nxP/2, nyP/2), 0 where no pair exists. Non-measured points take no part. FALSE, and pResult null,
// for a null or constant source, a failure or a cancel. Display units as the caller's context
// ask.
BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                        const CProxyBarGraph& progress, const CComputationContext& context);

// While one lives, on any thread, the autocorrelation keeps the lags it computed last for the next
// call on the very same samples and measured points (a parameter table reads Sz, Sal and Str from
// one); when the last one ends the lags are given back. Outside, every call computes and nothing is
// kept.
class CCorrelationReuse {
 public:
  CCorrelationReuse();
  ~CCorrelationReuse();
  CCorrelationReuse(const CCorrelationReuse&) = delete;
  CCorrelationReuse& operator=(const CCorrelationReuse&) = delete;
};

// The cross-correlation of two profiles or two surfaces, read against the first one's
// autocorrelation peak. Null for a null input, a profile with a surface, or a failure. Display units as
// the caller's context ask; a resampling's message goes to pfnMessage.
std::unique_ptr<CKXMatrix16> ComputeIntercorrelation(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond,
                                                      const CComputationContext& context, PFN_USER_MESSAGE pfnMessage);

// Replaces the matrix by one of nColumns x nRows holding it at the centre (samples 0 around), unless
// it has that size already.
void PadCentreMatrix(int nRows, std::unique_ptr<CKXMatrix16>& pMatrix, int nColumns, const CComputationContext& context);

// The smallest power of two at or above n (1 for n <= 1).
int PowerOfTwoAtLeast(int n);
