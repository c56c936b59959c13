// Moves data between the 32-bit samples of a profile or surface and the complex matrices: loading
// samples into a spectrum-sized (power-of-two) complex matrix, writing real parts back as samples
// after an inverse transform, and turning a spectrum into an amplitude or power image.
#pragma once

#include <algorithm>
#include <complex>
#include <limits>
#include <memory>

#include "ComplexMatrix.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CComputationContext;

// A complex matrix of nTargetColumns x nTargetRows (-1: the smallest power of two at or above the
// source's size on that axis) holding the samples as real parts, the rest 0 + 0i. nPadMode 0 (zero
// padding) is the only mode. FALSE for a null source or on cancel (the partly filled matrix then
// stays in pResult for the caller to discard).
BOOL MatrixToPaddedComplex(int nTargetRows, int nTargetColumns, const CKXMatrix16* pSource,
                           std::unique_ptr<CKXComplexMatrix>& pResult,
                           const CProxyBarGraph& progress = CProxyBarGraph(), int nPadMode = 0);

// Writes the real parts of the region [nFirstColumn, nEndColumn) x [nFirstRow, nEndRow) (a first
// row equal to the end row stands for that single row), divided by N = nx * ny of the complex
// matrix, row after row into the samples of the target, truncated toward zero and clamped to 32
// bits. With the unit normalisation on, the samples are spread over about max(Z step in nm, 50000)
// counts and the Z step is divided accordingly. FALSE for a null argument.
BOOL ComplexToMatrix16(CKXMatrix16* pTarget, const CKXComplexMatrix* pSource, int nFirstColumn, int nEndColumn,
                       int nFirstRow, int nEndRow, const CComputationContext& context);

// The same conversion from values already divided by N, one per sample of the target, their samples
// spread whatever the unit normalisation says (a finer Z step is no change of unit), so that the
// values keep their precision whatever the Z step of the target.
BOOL ValuesToMatrix16(CKXMatrix16* pTarget, const double* pValues);

// That conversion in steps, for values converted as they are made: the range of every value (Add),
// then the scale of that range (which sets the target's Z step as the conversion does), then each
// value as a sample.
// Before the first value the extremes are crossed.
struct TValuesRange {
  double dMax = -std::numeric_limits<double>::infinity(), dMin = std::numeric_limits<double>::infinity();
  void Add(double v) {
    dMax = std::max(dMax, v);
    dMin = std::min(dMin, v);
  }
  void Add(const TValuesRange& other) {
    dMax = std::max(dMax, other.dMax);
    dMin = std::min(dMin, other.dMin);
  }
};
double ScaleValuesRangeTo(CKXMatrix16* pTarget, const TValuesRange& range);
LONG ValueToSample(double v, double dScale);

// Real parts into a target of the complex matrix's size: scaled onto 20000 counts with
// bScaleToRange (FALSE for constant real parts), else divided by nx * ny; the units become "%"
// for Z and " " for X and Y. FALSE on cancel.
BOOL CopyComplexRealPartToMatrix16(CKXMatrix16* pTarget, const CKXComplexMatrix* pSource, BOOL bScaleToRange,
                                   const CProxyBarGraph& progress = CProxyBarGraph());

// |z| / N, or with bDecibel 10 log10 of it (at least -50).
double SpectrumAmplitude(int nPoints, BOOL bDecibel, std::complex<double> z);

// The amplitude image of a spectrum, zero frequency at the centre, strongest bin at height 0. The
// Z units are "dBc" with bDecibel, else those of the transformed studiable. TRUE.
BOOL BuildAmplitudeSpectrumMatrix16(const CKXComplexMatrix* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                                    const CKXMatrix16* pTransformed, BOOL bDecibel, const CComputationContext& context);

// Every value z becomes +-|z|^2 / (nx * ny) + 0i, the sign alternating from value to value and
// carried over from one row to the next ((-1)^(x + y) for an even nx), so that a later inverse
// transform puts the zero lag at the centre. FALSE on cancel.
BOOL ComplexPowerSpectrum(CKXComplexMatrix* pMatrix, const CProxyBarGraph& progress = CProxyBarGraph());
