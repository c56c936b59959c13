// Profile and surface filtering engine: roughness (short wavelengths) and waviness (long
// wavelengths) at a cut-off, in the frequency domain, with the ends handled by an end-effect
// extension or by cutting a margin off the result.
#pragma once

#include <vector>

#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CComputationContext;

// Filter codes shared with the filtering operator and the parameter catalogue.
enum : int {
  FILTER_CODE_GAUSSIAN = 2,
  FILTER_CODE_RC2_PHASE_CORRECTED = 3,
  FILTER_CODE_RC2 = 4,
  FILTER_CODE_DIN_VALLEY_SUPPRESSION = 5,
  FILTER_CODE_SPLINE = 7,
  FILTER_CODE_ROBUST_REGRESSION = 9,
};

// The transfer-function kind (FILTER_SHAPE_...) of a filter code, and its end margins among the
// filter settings; any unknown code is the Gaussian.
int FilterShapeKind(int nFilterCode);
TEndCutFractions FilterEndCuts(int nFilterCode, const TFilterPrefs& prefs);

// The transform filtering of samples (FILTER_SHAPE_... kind, cut-offs in points), in doubles: the
// waviness into wave and the roughness into rough, each when asked (a surface always gives its
// waviness). The transforms are padded to a power of two by the mirror of the ends, never resampled;
// a surface is filtered by rows then columns, the lines shared out over the worker threads. The
// spline's transfer function takes the tension dSplineBeta.
BOOL FilterSamples(const CKXMatrix16& work, int nKind, int nCutX, int nCutY, double dSplineBeta, BOOL bWaviness,
                   BOOL bRoughness, std::vector<double>& wave, std::vector<double>& rough);

// Both outputs are new objects owned by the caller. FALSE on failure (an output already in a slot
// then stays there); a null source leaves the slots alone. The end margins, the end-effect method and
// the spline's tension come from the caller's filter settings.
BOOL ApplyStudiableFilter(const CKXMatrix16* pSource, const CMask* pSourceMask, CKXMatrix16** ppRoughness,
                          BOOL bRoughness, CKXMatrix16** ppWaviness, BOOL bWaviness, int nFilterCode, BOOL bCutEnds,
                          BOOL bCompactZ, const CProxyBarGraph& progress, double dCutoffXMm, double dCutoffYMm,
                          const TFilterPrefs& prefs, const CComputationContext& context);

// One output at one cut-off for both axes: the waviness when bWaviness, else the roughness; null on
// failure. *pnCutoffPoints receives the points of one sampling length of the result, the cut-off's
// steps (1 to nx - 1; not written for a cut-off of 0, which gives a copy of the source).
CKXMatrix16* FilterAtCutoff(const CKXMatrix16* pSource, const CMask* pSourceMask, int nFilterCode, BOOL bWaviness,
                            BOOL bCutEnds, BOOL bCompactZ, double dCutoffMm, int* pnCutoffPoints,
                            const TFilterPrefs& prefs, const CComputationContext& context);

// Replaces a profile's samples by its own Gaussian mean line; FALSE for a surface or a profile
// shorter than twice the cut-off.
BOOL ReplaceProfileByMeanLine(CKXMatrix16* pProfile, double dCutoffMm, const TFilterPrefs& prefs, const CComputationContext& context);
