// The averaged power spectral density of a profile, or of the horizontal line profiles of a
// surface: the densities of shorter and shorter parts summed per spatial period, as a new profile
// whose X axis runs over the periods.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

// Points of the density: the profile length brought by powers of ten into 1001..20000 (imperial
// lengths counted in 1/25.4 of their unit). 0 for no profile or a length that is not a positive
// finite number.
int PsdPointCount(const CKXMatrix16* pProfile);

// Zeros after the first value interpolated linearly towards the next nonzero value, then a moving
// mean over nWidth values written at the window's centre (none when nWidth is not below nCount).
void FillGapsAndSmooth(int nCount, double* pValues, int nWidth, const CProxyBarGraph& progress = CProxyBarGraph());

// The density normalised to 10000 at its strongest period. bWindow applies a Hann window to every
// part. Null for no studiable, no point count, a density that is 0 everywhere, a failure or a
// cancel (progress then reset).
std::unique_ptr<CKXMatrix16> ComputeAveragedPsd(const CKXMatrix16* pStudiable, int nIterations, int nSmoothing,
                                                BOOL bWindow, const CProxyBarGraph& progress = CProxyBarGraph());

// A transform of n real values (n a power of two) that leaves in pairs 1 .. n/2 - 1 what
// fft::TransformReal leaves there, or their conjugates. pData is aligned to 64 bytes and has room
// for n + 2 values.
using PsdRealTransform = void (*)(double* pData, int n);

// ComputeAveragedPsd with the parts without a mask transformed by pfnTransform (null: ours): the
// same work with another transform, for comparing transforms on it.
std::unique_ptr<CKXMatrix16> ComputeAveragedPsdWith(PsdRealTransform pfnTransform, const CKXMatrix16* pStudiable,
                                                    int nIterations, int nSmoothing, BOOL bWindow,
                                                    const CProxyBarGraph& progress = CProxyBarGraph());
