// Step detection on a profile: the zones (steps and plateaus) of a zone mask, the reference line and
// its levelling, automatic margins, the per-step summary values of the automatic methods and the
// per-couple values of the manual method, and a stand-alone automatic step height. Heights are
// computed in samples and converted to the Z unit at the end; positions are sample indices.
//
// Zone codes: 10 above the detection band, 20 below it. The steps are the high zones (10) for
// positive steps and the low zones (20) otherwise; the other code marks the reference plateaus.
#pragma once

#include <memory>
#include <vector>

#include "ComputationContext.h"
#include "KXMatrix16.h"

constexpr BYTE STEP_ZONE_HIGH = 10;
constexpr BYTE STEP_ZONE_LOW = 20;
inline BYTE StepZoneCode(BOOL bPositiveSteps) { return bPositiveSteps ? STEP_ZONE_HIGH : STEP_ZONE_LOW; }
inline BYTE ReferenceZoneCode(BOOL bPositiveSteps) { return bPositiveSteps ? STEP_ZONE_LOW : STEP_ZONE_HIGH; }

// Step methods.
enum : int { STEP_METHOD_AUTOMATIC = 1, STEP_METHOD_MANUAL = 2, STEP_METHOD_NONE = 3, STEP_METHOD_ISO = 4 };

// A measure bar: position as a fraction 0..1 of the profile, and whether it is in use.
struct TStepBar {
  double dPosition = 0.0;
  BOOL bActive = FALSE;
};
// Index of a bar on a profile of n points: the integer part of (n - 1) x position.
int StepBarIndex(const TStepBar& bar, int n);

// The profile the step computations work on: the source, or a levelled copy that replaces it.
class CStepWorkingProfile {
 public:
  explicit CStepWorkingProfile(const CKXMatrix16* pSource = nullptr) : m_pSource(pSource) {}
  const CKXMatrix16* Get() const { return m_pLevelled ? m_pLevelled.get() : m_pSource; }
  const CKXMatrix16* GetSource() const { return m_pSource; }
  void SetSource(const CKXMatrix16* pSource) {
    m_pSource = pSource;
    m_pLevelled.reset();
  }
  void ResetToSource() { m_pLevelled.reset(); }
  void SetLevelled(std::unique_ptr<CKXMatrix16> p) { m_pLevelled = std::move(p); }

 private:
  const CKXMatrix16* m_pSource;
  std::unique_ptr<CKXMatrix16> m_pLevelled;
};

// The zone mask (n x 1 cells, replacing the old one) and the number of steps. dMarginSize is the
// fraction cleared at both ends of a zone, dDiscriminationPercent the shortest zone in percent of
// the profile.
void BuildStepZones(const CKXMatrix16* pProfile, LONG& nDetectionLevel, std::unique_ptr<CMask>& pZoneMask,
                    int& nbSteps, BOOL bPositiveSteps, double dMarginSize, double dDiscriminationPercent);

// ISO 5436-1 restriction to one step: the second step (the only one when there is one), its central
// third, and reference zones of a third of its width on either side. nbSteps becomes 1.
void KeepCentralStep(CMask& zoneMask, const CKXMatrix16* pProfile, LONG nDetectionLevel, int& nbSteps,
                     BOOL bPositiveSteps);

// The points of the reference line: the measured reference zones, or for the manual method the
// spans of the active reference couples (bars 0-1 and 2-3). Null without a zone mask.
std::unique_ptr<CMask> BuildReferenceMask(int nMethod, BOOL bPositiveSteps, const CMask* pZoneMask,
                                          const CKXMatrix16* pProfile, const TStepBar* pRefBars, int nRefBars);

// Levels the working profile on the reference points and sets the reference level (samples). For
// the manual method with the Z origin as reference, the source itself at the zero level. A failed
// line fit keeps the working profile and level (except in method 3).
void LevelOnReference(int nMethod, const CMask* pReferenceMask, CStepWorkingProfile& working, BOOL bLevelProfile,
                      int nRefLineCalculationMethod, double& dReferenceLevel);

// Widens every zone back over its margins as far as the levelled profile stays within the zone's
// own height band plus a tolerance of nTolerancePercent of the Z range (at least one sample).
void AdjustMarginsAutomatically(CMask& zoneMask, const CKXMatrix16* pProfile, double dMarginSize,
                                int nTolerancePercent, const CComputationContext& context);

// Summary values, in Z units (heights) and X units (widths), -8888 where missing.
struct TStepResults {
  std::vector<double> totalHeightVPV;
  std::vector<double> totalHeightVP;
  std::vector<double> stepMinHeights;
  std::vector<double> stepHeights;
  std::vector<double> stepMeanHeights;
  std::vector<double> stepWidths;
  std::vector<LONG> stepPositions;
};

// Automatic methods: one element per step plus one, when nbSteps does not exceed nMaxSteps.
void ComputeAutomaticStepResults(const CKXMatrix16* pProfile, const CMask& zoneMask, int nbSteps, int nMaxSteps,
                                 BOOL bPositiveSteps, double dReferenceLevel, TStepResults& results);

// Manual method: six couples (bars 2k and 2k + 1), the reference extremes from the first
// nRefCouples reference couples when nRefLineCalculationMethod is 1, else the zero level.
void ComputeManualStepResults(const CKXMatrix16* pProfile, const TStepBar* pBars, int nBars, const TStepBar* pRefBars,
                              int nRefBars, int nRefCouples, int nRefLineCalculationMethod, double dReferenceLevel,
                              TStepResults& results);

// Sample value of Z = 0.
double StepZeroLevel(const CKXMatrix16* pProfile);

// The step height of a profile without mask found automatically (grooves, margins 0.2,
// discrimination 1 %): the mean depth of the first step, Z units. 0 when none is found or more
// than the profile's limit.
BOOL ComputeAutomaticStepHeight(const CKXMatrix16* pProfile, double& dHeight, const CComputationContext& context);

// The same height in millimetres, through the Z length unit; -8888 when it cannot be computed.
double ComputeStepHeightMm(const CKXMatrix16* pProfile, const CComputationContext& context);
