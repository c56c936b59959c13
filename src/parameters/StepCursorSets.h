// The filtering and the per-set values of the step-height cursor sets: each set of four bars
// delimits a left zone (bars 4s, 4s + 1), a transition (4s + 1 .. 4s + 2) and a right zone
// (4s + 2, 4s + 3).
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "StepDetection.h"
#include "UnitFamilies.h"

// Filter types of the study filter dialogs (1 Gaussian, 2 2RC, 3 2RC-PC, 4 double Gaussian, 5
// spline, 6 robust Gaussian) to filter codes; anything else is the Gaussian.
int StudyFilterTypeToCode(int nFilterType);

// Roughness and waviness of the source at the cut-off (mm) by the study filter type; the valley
// suppression filter gives its final mean line as waviness. FALSE (both null) on failure.
BOOL FilterStepProfile(const CKXMatrix16* pSource, int nFilterType, double dCutoffMm, BOOL bManageEndEffects,
                       std::unique_ptr<CKXMatrix16>& pRoughness, std::unique_ptr<CKXMatrix16>& pWaviness,
                       const CComputationContext& context);

// The cut-offs offered for a profile: limits from two points to half its length (mm), the five
// suggestions of the standard series in their display unit, and the index of the chosen one (5: a
// free value).
struct TStepCutoffChoice {
  double dMinCutoffMm = 0;
  double dMaxCutoffMm = 0;
  TCutoffSuggestion suggestions[CUTOFF_SUGGESTION_COUNT] = {};
  CString strUnit;
  int nCutoffIndex = 5;
};
// Fills the choice for the cut-off (mm); a cut-off outside the limits becomes the first or last
// usable suggestion.
void FitCutoffToProfile(const CKXMatrix16* pProfile, double& dCutoffMm, TStepCutoffChoice& choice,
                        const CComputationContext& context);

constexpr int CURSOR_SET_VALUE_COUNT = 23;
// The value arrays, index 0 .. 22 for the values 1 .. 23: zone positions and heights, step
// height, transition TIR, mean height, slope (degrees), circle radius, areas above and below the
// zero level and their sum, Pp, Pv, developed length, (16: sized only), zone distance, R1, R2, Rh,
// W1, W2, Wh. -8888 where a value cannot be computed.
typedef std::vector<double> TCursorSetValues[CURSOR_SET_VALUE_COUNT];

// Fills element s of every array for the nBars / 4 sets; roughness and waviness may be null.
// bNoHeights: the profile holds no usable heights (the height values become -8888).
void ComputeCursorSetResults(const CKXMatrix16* pProfile, const TStepBar* pBars, int nBars,
                             const CKXMatrix16* pRoughness, const CKXMatrix16* pWaviness, BOOL bNoHeights,
                             TCursorSetValues& values);
