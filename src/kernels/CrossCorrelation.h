// Cross-correlation of two complex matrices through the Fourier transform.
#pragma once

#include "ComplexMatrix.h"

// A becomes the cross-correlation of A (its values scaled by a) with B (scaled by b), the zero shift
// at the centre (nx/2, ny/2). B is left forward-transformed. 1, or 0 when B is null, A is empty, the
// sizes differ (both then unchanged), a transform fails or the user cancels.
int CrossCorrelateComplex(CKXComplexMatrix* pA, CKXComplexMatrix* pB, const CProxyBarGraph& progress, double a,
                          double b);
