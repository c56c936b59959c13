/*
 * Supplies the filtering dialogs with suggested cut-offs, a check of a typed one, and the preview
 * filtering itself. Cut-offs pass between these functions in millimetres, and XUnitMmFactor
 * converts them to and from the source's X unit for labels and edits. The suggestions and the
 * typed check, when the ends are cut, draw on the same GetCutoffLimits. FilterForPreview picks the
 * filter by code and gives its results to the caller's unique_ptrs.
 */
#include "FilterDialogParts.h"

#include <cfloat>

#include "ComputationSettings.h"
#include "CustomEdit.h"
#include "CutoffLimits.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RkKernels.h"
#include "RobustRegressionFilter.h"
#include "SplineFilter.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "afxres.h"
#include "ComputationContext.h"

double XUnitMmFactor(const CKXMatrix16& source) {
  const double f = UnitToMillimetreFactor(source.GetLengthUnit(AXIS_X));
  // Callers divide by this factor, so it must never be zero.
  return f > 0.0 ? f : 1.0;
}

int FillCutoffSuggestions(const CKXMatrix16& source, double dCutoffMm, TCutoffChoices& choices) {
  choices = TCutoffChoices{};
  double dMinimum = 0.0, dMaximum = 0.0;
  GetCutoffLimits(&source, ReadFilterPrefs(), dMinimum, dMaximum);
  TCutoffSuggestion suggested[CUTOFF_SUGGESTION_COUNT] = {};
  CString strUnit;
  SuggestCutoffSeries(suggested, dMinimum, dMaximum, strUnit, CurrentComputationContext());
  // The series comes in a unit of its own, which may differ from the X unit: 800 in micrometres
  // becomes 0.8 mm for dValue, and the label is then worked out from the millimetres.
  const double fSuggested = UnitToMillimetreFactor(strUnit) > 0.0 ? UnitToMillimetreFactor(strUnit) : 1.0;
  const double fX = XUnitMmFactor(source);
  const CString strXUnit = source.GetLengthUnit(AXIS_X);
  int nChoice = CUTOFF_CHOICE_TYPED;
  for (int i = 0; i < CUTOFF_CHOICES; ++i) {
    choices.dValue[i] = suggested[i].dValue * fSuggested;
    choices.strLabel[i] = FormatNumberWithPrefs(choices.dValue[i] / fX) + u" " + strXUnit;
    choices.bUsable[i] = suggested[i].bUsable;
    if (IsNearlyEqual(choices.dValue[i], dCutoffMm)) nChoice = i;
  }
  // If choice 3 matches but 3 and 2 are unusable, choice 1 is returned when usable. The search
  // stops at 0 without testing it, so 0 may itself be unusable.
  if (nChoice != CUTOFF_CHOICE_TYPED)
    while (nChoice > 0 && !choices.bUsable[nChoice]) --nChoice;
  return nChoice;
}

BOOL ReadTypedCutoff(CCustomEdit& edit, const CKXMatrix16& source, BOOL bManageEndEffects, double& dCutoffMm) {
  const double fX = XUnitMmFactor(source);
  double v = 0.0;
  BOOL bValid;
  if (bManageEndEffects) {
    // The full range of a double makes the edit check little more than that a number was typed;
    // the sign is tested separately below.
    bValid = edit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX);
    if (bValid && v <= 0.0) {
      MessageBoxById(AFX_IDP_PARSE_REAL, MB_OK | MB_ICONWARNING, AFX_IDP_PARSE_REAL);
      bValid = FALSE;
    }
  } else {
    double dMinimum = 0.0, dMaximum = 0.0;
    GetCutoffLimits(&source, ReadFilterPrefs(), dMinimum, dMaximum);
    // The limits are in millimetres and the edit in the X unit: with a factor of 0.001, limits of
    // 0.08 and 8 mm become 80 and 8000.
    bValid = edit.GetDoubleInRange(&v, dMinimum / fX, dMaximum / fX);
  }
  if (bValid)
    dCutoffMm = v * fX;
  else
    edit.SetDouble(TRUE, dCutoffMm / fX);
  return bValid;
}

BOOL FilterForPreview(const CKXMatrix16& source, const CMask* pMask, int nFilterCode, BOOL bCutEnds,
                      double dCutoffMm, std::unique_ptr<CKXMatrix16>& waviness,
                      std::unique_ptr<CKXMatrix16>& roughness) {
  // Emptied first, so an unknown code returns with no results left from an earlier preview.
  waviness.reset();
  roughness.reset();
  CKXMatrix16* pWaviness = nullptr;
  CKXMatrix16* pRoughness = nullptr;
  BOOL bDone = FALSE;
  const BOOL bSplineByFft = ShellGetProfileInt(u"General\\Filters\\Spline", u"byFFT", 0) != 0;
  switch (nFilterCode) {
    case FILTER_CODE_SPLINE:
      // With the byFFT setting on, the spline takes the same route as the Gaussian and RC filters
      // below.
      if (!bSplineByFft) {
        // Mind the order of the outputs: waviness comes first here, whereas ApplyStudiableFilter
        // takes the roughness first.
        bDone = SplineFilterStudiable(&source, pMask, &pWaviness, TRUE, &pRoughness, TRUE, bCutEnds, TRUE, dCutoffMm,
                                      ReadFilterPrefs(), CurrentComputationContext());
        break;
      }
      [[fallthrough]];
    case FILTER_CODE_GAUSSIAN:
    case FILTER_CODE_RC2:
    case FILTER_CODE_RC2_PHASE_CORRECTED:
      // No progress window: the preview is quick and shows nothing of its progress.
      bDone = ApplyStudiableFilter(&source, pMask, &pRoughness, TRUE, &pWaviness, TRUE, nFilterCode, bCutEnds, TRUE,
                                   CProxyBarGraph(), dCutoffMm, dCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
      break;
    case FILTER_CODE_DIN_VALLEY_SUPPRESSION: {
      CKXMatrix16 *pFirst = nullptr, *pFilled = nullptr, *pCurve = nullptr, *pDepth = nullptr;
      bDone = FilterDinValleySuppression(&source, pMask, &pFirst, &pFilled, &pWaviness, &pRoughness, &pCurve, &pDepth,
                                         bCutEnds, dCutoffMm, ParameterComputationContext());
      // This filter also produces four intermediate results that the preview has no use for; they
      // are freed here, and deleting a null one does nothing.
      delete pFirst, delete pFilled, delete pCurve, delete pDepth;
      break;
    }
    case FILTER_CODE_ROBUST_REGRESSION:
      // Returns directly because this filter fills the unique_ptrs itself; going on to the resets
      // below would replace its results with the null raw pointers.
      return RobustRegressionFilterStudiable(&source, pMask, roughness, TRUE, waviness, TRUE, bCutEnds, TRUE,
                                             CProxyBarGraph(), FALSE, dCutoffMm, dCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
    default:
      return FALSE;
  }
  // Ownership is taken even when bDone is FALSE, so partial results are neither lost nor leaked.
  waviness.reset(pWaviness);
  roughness.reset(pRoughness);
  return bDone;
}
