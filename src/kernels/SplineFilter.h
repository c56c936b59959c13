// Spline filter in the spatial domain: the mean line (or mean surface) as the smoothing spline of
// the data at a cut-off wavelength, solved along each line as a banded system, with tension beta
// (0 gives the cubic spline).
#pragma once

#include "FilterPrefs.h"
#include "KXMatrix16.h"

class CComputationContext;

// The spline of one line: z (n values) -> w (n values); a is the cut-off in steps, beta the tension.
// FALSE for a null input or output, n < 1 or a cut-off not above 0.
BOOL SplineFilterLine(const double* z, int n, double a, double beta, double* w);

// Waviness (the spline) and roughness (data minus spline) of a profile or surface at the cut-off lc
// (millimetres, both axes). New objects in the slots belong to the caller; an output not wanted is
// not left. FALSE without a source, with neither output wanted, or when the cut leaves fewer than
// two points on an axis. The tension and the end margins come from the caller's filter settings.
BOOL SplineFilterStudiable(const CKXMatrix16* pSource, const CMask* pSourceMask, CKXMatrix16** ppWaviness,
                           BOOL bWaviness, CKXMatrix16** ppRoughness, BOOL bRoughness, BOOL bCutEnds, BOOL bCompactZ,
                           double dCutoffMm, const TFilterPrefs& prefs, const CComputationContext& context);
