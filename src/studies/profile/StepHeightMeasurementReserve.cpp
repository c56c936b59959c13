/*
 * Finds steps on a profile, or measures zones between bars, on a working copy levelled on the
 * parts taken as reference. Computation enters through ComputeMeasure, which goes by
 * m_nStepMethod: the automatic methods search for zones in two passes, the manual one starts from
 * the bars, and both end in LevelAndMeasure. m_Working owns the levelled copy while m_pProfile
 * merely points to it or to the bank profile, so the pointer has to step back before the copy is
 * replaced. Movers point into the bar vectors and need linking again after these change.
 */
#include "StepHeightMeasurementReserve.h"

#include <algorithm>
#include <cmath>

#include "ComputationSettings.h"
#include "Axis.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FillNonMeasured.h"
#include "FrameHost.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "KXDrawing.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA makes MFC hand older schemas to Serialize instead of refusing them; the 22
// has to match kLatestSchema in the archive code.
IMPLEMENT_SERIAL(CStepHeightMeasurementReserve, CProfileMeasureReserve, VERSIONABLE_SCHEMA | 22)

namespace step_height {

constexpr const WCHAR* kStepSection = u"Settings\\Step height";
constexpr int kMaxStandardColour = 42;

// The visibility keys, bound by position to the first 28 displayed values.
constexpr const WCHAR* kVisibilityKeys[CStepHeightMeasurementReserve::DISPLAYED_VALUE_COUNT - 1] = {
    u"MaximumHeight", u"MeanHeight",  u"MeanWidth",    u"TotalHeightLeftAndRight", u"TotalHeightByLeft",
    u"StepXl",        u"StepXr",      u"StepZl",       u"StepZr",                  u"StepHeight",
    u"StepTir",       u"AverageHeightManual", u"StepSlope", u"StepRadius",         u"StepAreaPlus",
    u"StepAreaMinus", u"StepArea",    u"ShPeak",       u"ShValley",                u"StepProfil",
    u"ShEdge",        u"StepWidth",   u"Z42R1",        u"Z42R2",                   u"Z42Rh",
    u"Z42W1",         u"Z42W2",       u"Z42Wh"};

// Entry i labels displayed value i: the summary values come first, then the per-step ones. The
// archive recognises the older order by finding IDS_STEP_WH, last here, at an earlier place.
constexpr UINT kLabels[CStepHeightMeasurementReserve::DISPLAYED_VALUE_COUNT] = {
    IDS_STEP_MAXIMUM_DEPTH, IDS_STEP_MEAN_DEPTH, IDS_STEP_WIDTH,      IDS_STEP_TOTAL_DEPTH_PVP, IDS_STEP_TOTAL_DEPTH_PV,
    IDS_STEP_MINIMUM_DEPTH, IDS_STEP_POS_LEFT,   IDS_STEP_POS_RIGHT,  IDS_STEP_HEIGHT_LEFT,     IDS_STEP_HEIGHT_RIGHT,
    IDS_STEP_STPHT,         IDS_STEP_TIR,        IDS_STEP_AVG,        IDS_STEP_SLOPE,           IDS_STEP_RADIUS,
    IDS_STEP_AREA_PLUS,     IDS_STEP_AREA_MINUS, IDS_STEP_AREA,       IDS_STEP_PP,              IDS_STEP_PV,
    IDS_STEP_PROFL,         IDS_STEP_EDGE,       IDS_STEP_STPWT,      IDS_STEP_R1,              IDS_STEP_R2,
    IDS_STEP_RH,            IDS_STEP_W1,         IDS_STEP_W2,         IDS_STEP_WH};

// A stored value below 1 is treated as absent: 0 gives 10.
int StepsBeforeMean() {
  const int n = static_cast<int>(ShellGetProfileInt(kStepSection, u"NbStepsBeforeMean", 10));
  return n >= 1 ? n : 10;
}

// At least 2, because the number of steps before the mean has to lie from 1 to this maximum minus
// 1.
int MaxStepsForAutomaticMethods() {
  const int n = static_cast<int>(ShellGetProfileInt(kStepSection, u"MaxNbStepsForAutomaticMethod2", 100));
  return n >= 2 ? n : 100;
}

bool ValidMargin(double d) { return std::isfinite(d) && d >= 0.0 && d <= 0.45; }
bool ValidColour(int c) { return c >= 0 && c <= kMaxStandardColour; }

}  // namespace step_height

using namespace step_height;

CReserve* NewStepHeightMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CStepHeightMeasurementReserve(pView, rect, nBankPosition);
}

CStepHeightMeasurementReserve::CStepHeightMeasurementReserve() { InitDefaults(TRUE); }

CStepHeightMeasurementReserve::CStepHeightMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults(TRUE);
}

// Takes over options, bar positions and bar states but no results: those start empty and come with
// the copy's own computation.
CStepHeightMeasurementReserve::CStepHeightMeasurementReserve(const CStepHeightMeasurementReserve& o)
    : CStudyFrameOf(o) {
  // The base copied the levelled profile; the copy levels its own at its next computation.
  if (m_pProfile != m_pBankProfile) delete m_pProfile;
  m_pProfile = m_pBankProfile;
  m_Working.SetSource(m_pBankProfile);
  // Has to come before the copied members, which it would overwrite. FALSE spares the
  // displayed-value descriptors, which a reset would replace with the default ones.
  InitDefaults(FALSE);
  TStepHeightOptions::operator=(o);
  m_CurveColor = o.m_CurveColor;
  bLevelProfile = o.bLevelProfile;
  m_nToolbarId = GetToolbarForMode();
  nCoupleOfBarsNb = o.nCoupleOfBarsNb;
  nCoupleOfBarsForRefLineNb = o.nCoupleOfBarsForRefLineNb;
  nRefLineCalculationMethod = o.nRefLineCalculationMethod;
  // The vector is grown before the loop, so that the other frame's bars find a place here; bars
  // beyond the counted couples end up inactive.
  EnsureBaseBars(static_cast<int>(o.m_Bars.size()));
  for (size_t i = 0; i < m_Bars.size(); ++i) {
    if (static_cast<int>(i) < 2 * nCoupleOfBarsNb && i < o.m_Bars.size()) {
      m_Bars[i].m_dPosition = std::min(o.m_Bars[i].m_dPosition, 1.0);
      m_Bars[i].m_bActive = o.m_Bars[i].m_bActive;
    } else {
      m_Bars[i].m_bActive = FALSE;
    }
  }
  for (int i = 0; i < 2 * nCoupleOfBarsForRefLineNb && i < REF_BAR_COUNT; ++i) {
    m_aRefLineBars[i].m_dPosition = o.m_aRefLineBars[i].m_dPosition;
    m_aRefLineBars[i].m_bActive = o.m_aRefLineBars[i].m_bActive;
  }
}

// Has to happen before the base destructor, which would otherwise find m_pProfile on a profile
// owned by m_Working.
CStepHeightMeasurementReserve::~CStepHeightMeasurementReserve() { DetachWorkingProfile(); }

int CStepHeightMeasurementReserve::GetToolbarForMode() const {
  return m_bCursorSetMode ? IDR_STEP_CURSOR_SET_TOOLBAR : IDR_STEP_HEIGHT_TOOLBAR;
}

// The counterpart of LetGoOfWorkingProfile: points the graph at the working profile, or at the
// bank profile when there is none. The result is borrowed and must not be deleted through
// m_pProfile.
void CStepHeightMeasurementReserve::FollowWorkingProfile() {
  const CKXMatrix16* p = m_Working.Get();
  m_pProfile = p ? const_cast<CKXMatrix16*>(p) : m_pBankProfile;
}

// The levelling replaces the working profile and may show a message meanwhile: a repaint then must
// not draw the one it frees.
void CStepHeightMeasurementReserve::LetGoOfWorkingProfile() {
  // Just the pointer moves; the working profile stays as it is until the levelling replaces it.
  if (m_pProfile && m_pProfile == m_Working.Get()) m_pProfile = m_pBankProfile;
}

// Goes further than LetGoOfWorkingProfile: m_Working is also given its source anew. This is the
// one to call when the bank profile changes or the frame is destroyed.
void CStepHeightMeasurementReserve::DetachWorkingProfile() {
  // The levelled profile belongs to m_Working: the base must not delete it.
  if (m_pProfile != m_pBankProfile && m_pProfile == m_Working.Get()) m_pProfile = m_pBankProfile;
  m_Working.SetSource(m_pBankProfile);
}

// Grows the bars to nBars and does not shrink them; new bars are numbered and inactive. The movers
// are linked again even without growth, because the vector may have been rearranged or moved in
// memory since the last call.
void CStepHeightMeasurementReserve::EnsureBaseBars(int nBars) {
  if (static_cast<int>(m_Bars.size()) < nBars) {
    const int old = static_cast<int>(m_Bars.size());
    m_Bars.resize(static_cast<size_t>(nBars));
    for (int i = old; i < nBars; ++i) {
      m_Bars[i].SetLabelNumber(i);
      m_Bars[i].m_bActive = FALSE;
    }
  }
  m_nBarCount = static_cast<int>(m_Bars.size());
  if (m_BarMovers.size() < m_Bars.size() / 2) m_BarMovers.resize(m_Bars.size() / 2);
  // Mover j joins bars 2j and 2j + 1, so mover 5 holds bars 10 and 11. A mover left over without a
  // full couple gets null links instead of stale pointers.
  for (size_t j = 0; j < m_BarMovers.size(); ++j)
    m_BarMovers[j].Link(2 * j + 1 < m_Bars.size() ? &m_Bars[2 * j] : nullptr,
                        2 * j + 1 < m_Bars.size() ? &m_Bars[2 * j + 1] : nullptr);
}

// To be called whenever m_aRefLineBars has been replaced, since the movers keep the addresses of
// its bars. A mover takes its active state from the first bar of its couple.
void CStepHeightMeasurementReserve::LinkRefLineMovers() {
  m_aRefLineBarMovers.resize(m_aRefLineBars.size() / 2);
  for (size_t k = 0; k < m_aRefLineBarMovers.size(); ++k) {
    m_aRefLineBarMovers[k].Link(&m_aRefLineBars[2 * k], &m_aRefLineBars[2 * k + 1]);
    m_aRefLineBarMovers[k].SetLabelNumber(static_cast<int>(k));
    m_aRefLineBarMovers[k].m_bActive = m_aRefLineBars[2 * k].m_bActive;
  }
}

// Puts settings, bars and results in their starting state. With bReset the displayed values are
// also rebuilt and the measure bars switched off, while the reference bars stay active.
void CStepHeightMeasurementReserve::InitDefaults(BOOL bReset) {
  m_nStepMethod = STEP_METHOD_AUTOMATIC;
  m_pZoneMask.reset();
  m_pReferenceMask.reset();
  m_nbSteps = 0;
  m_nMaxNbStepsForAutomaticMethod2 = MaxStepsForAutomaticMethods();
  m_nNbStepMaxi = StepsBeforeMean();
  // Keeps the limit strictly below the maximum: 150 steps before the mean with a maximum of 100
  // gives 99.
  if (m_nNbStepMaxi >= m_nMaxNbStepsForAutomaticMethod2) m_nNbStepMaxi = m_nMaxNbStepsForAutomaticMethod2 - 1;
  m_dMarginSize = 0.2;
  m_MarginColor = 30;
  m_bPositiveSteps = FALSE;
  bLevelProfile = TRUE;
  m_bCursorSetMode = FALSE;
  m_dHorizontalDiscrimination = 1.0;
  m_dReferenceLevel = 0;
  m_nDetectionLevel = 0;
  nRefLineCalculationMethod = 1;
  nCoupleOfBarsNb = 1;
  nCoupleOfBarsForRefLineNb = 1;
  m_bAutomaticMargin = FALSE;

  m_nToolbarId = GetToolbarForMode();
  m_nSettingsSectionId = IDS_STEP_HEIGHT_SECTION;
  SetRemoveBarOnClick(TRUE);
  SetAddBarOnClick(TRUE);
  SetStoredBarFlag(FALSE);
  m_bTakesDblClk = FALSE;
  SetMaxBarCount(2 * m_nNbStepMaxi);
  m_CurveColor = 8;
  m_pXAxis->m_nAxisColor = m_pZAxis->m_nAxisColor = GetShadeColourIndex(m_BkColor);
  // Six couples at least: the manual method measures up to six zones.
  EnsureBaseBars(std::max(2 * m_nNbStepMaxi, 2 * MAX_BAR_COUPLES));

  // This replaces the bars themselves, so LinkRefLineMovers has to follow before a mover is used.
  m_aRefLineBars.assign(REF_BAR_COUNT, CMeasureBar());
  for (int i = 0; i < REF_BAR_COUNT; ++i) {
    m_aRefLineBars[i].SetLabelNumber(i);
    m_aRefLineBars[i].m_nBoxColor = 2;
  }
  LinkRefLineMovers();
  // Places and activates all bars; on a reset the measure bars are switched off again further down
  // but keep these positions.
  PlaceDefaultBars(FALSE);
  for (std::vector<double>* v : {&m_aTotalHeightVPV, &m_aTotalHeightVP, &m_aStepHeights, &m_aStepMinHeights,
                                 &m_aStepMeanHeights, &m_aStepWidths})
    v->clear();
  m_aStepPositions.clear();
  DropPerStepValues();
  if (bReset) {
    InitDisplayedValues();
    for (CMeasureBar& b : m_Bars) b.m_bActive = FALSE;
  }
  m_pRoughnessProfile.reset();
  m_pWavinessProfile.reset();
  m_nFilterType = 1;
  m_dCutoff = 0.8;
  m_nCutoffIndex = 2;
  m_bFilterEndEffects = TRUE;
  m_nResultsLayout = 1;
}

// Empties the value lists without changing how many of them there are.
void CStepHeightMeasurementReserve::DropPerStepValues() {
  for (std::vector<double>& v : m_aPerStepValues) v.clear();
}

// Sets names and string ids by position and leaves visibility and style alone. It stops at the
// shorter of the two lengths and skips null entries, so it can be used on descriptors read from a
// document.
void CStepHeightMeasurementReserve::SetStepHeightResultLabels(TDisplayedValueDescriptorArray& descriptors) {
  for (int i = 0; i < DISPLAYED_VALUE_COUNT && i < descriptors.GetSize(); ++i) {
    if (!descriptors[i]) continue;
    descriptors[i]->m_nNameStringId = static_cast<int>(kLabels[i]);
    descriptors[i]->m_strName = LoadStringById(kLabels[i]);
  }
}

void CStepHeightMeasurementReserve::InitDisplayedValues() {
  // The array owns its descriptors, so the old ones are deleted before new ones are added.
  DeleteObArrayElements(m_Descriptors);
  for (int i = 0; i < DISPLAYED_VALUE_COUNT; ++i) {
    auto* d = new CDisplayedValueDescriptor();
    d->m_dwOwnerData = static_cast<DWORD>(i);
    d->m_bVisible = FALSE;
    m_Descriptors.Add(d);
  }
  SetStepHeightResultLabels(m_Descriptors);
  // The list counts from 1: 11 is index 10, the IDS_STEP_STPHT value.
  for (int shown : {1, 2, 3, 11, 12, 13, 14}) m_Descriptors[shown - 1]->m_bVisible = TRUE;
}

// Spreads the couples evenly, the first one at the right end. With 4 bars a is 0.25 and b 0.1875:
// couple 0 is centred on 0.75 and gets 0.5625 and 0.9375, couple 1 is centred on 0.25 and gets
// 0.0625 and 0.4375. With bOnlyInactive, bars in use keep their place.
void CStepHeightMeasurementReserve::PlaceDefaultBars(BOOL bOnlyInactive) {
  const int n = static_cast<int>(m_Bars.size());
  if (n >= 2) {
    const double a = 1.0 / n, b = 0.75 * a;
    for (int i = 0; i < n / 2; ++i) {
      const double c = 1.0 - a - 2.0 * a * i;
      for (int k = 0; k < 2; ++k) {
        CMeasureBar& bar = m_Bars[2 * i + k];
        if (bOnlyInactive && bar.m_bActive) continue;
        bar.m_dPosition = std::min(k == 0 ? c - b : c + b, 1.0);
        // A placed bar becomes active, so a caller that wants fewer couples has to switch the
        // others off afterwards.
        bar.m_bActive = TRUE;
      }
    }
  }
  const double ref[REF_BAR_COUNT] = {0.2, 0.3, 0.7, 0.8};
  for (int i = 0; i < REF_BAR_COUNT && i < static_cast<int>(m_aRefLineBars.size()); ++i) {
    if (bOnlyInactive && m_aRefLineBars[i].m_bActive) continue;
    m_aRefLineBars[i].m_dPosition = ref[i];
    m_aRefLineBars[i].m_bActive = TRUE;
  }
}

// Switches on the first nCoupleOfBarsNb couples and switches off the rest without removing them.
// It ends in RebuildBarMovers, which also recomputes the measure, so callers need no
// ComputeMeasure of their own.
void CStepHeightMeasurementReserve::ActivateBarCouples() {
  if (m_nStepMethod != STEP_METHOD_MANUAL) return;
  for (size_t k = 0; 2 * k + 1 < m_Bars.size(); ++k) {
    const BOOL on = static_cast<int>(k) < nCoupleOfBarsNb;
    m_Bars[2 * k].m_bActive = m_Bars[2 * k + 1].m_bActive = on;
    if (k < m_BarMovers.size()) m_BarMovers[k].m_bActive = on;
  }
  for (size_t k = 0; 2 * k + 1 < m_aRefLineBars.size(); ++k) {
    // The reference couples take part only with reference method 1; with another one they are all
    // switched off.
    const BOOL on = static_cast<int>(k) < nCoupleOfBarsForRefLineNb && nRefLineCalculationMethod == 1;
    m_aRefLineBars[2 * k].m_bActive = m_aRefLineBars[2 * k + 1].m_bActive = on;
    if (k < m_aRefLineBarMovers.size()) m_aRefLineBarMovers[k].m_bActive = on;
  }
  RebuildBarMovers();
}

// Names bars left or right and numbers them when there is more than one set or couple. In
// cursor-set mode four bars make a set, two left then two right, so bars 4 to 7 are set 2;
// otherwise bars 2 and 3 are left and right of couple 2.
void CStepHeightMeasurementReserve::RelabelBars() {
  const CString left = LoadStringById(IDS_STEP_BAR_LEFT), right = LoadStringById(IDS_STEP_BAR_RIGHT);
  auto label = [](const CString& s, int n, bool numbered) {
    if (!numbered) return s;
    CString t;
    t.Format(u"%d", n);
    return s + t;
  };
  if (m_bCursorSetMode) {
    const int sets = nCoupleOfBarsNb / 2;
    for (int s = 1; s <= sets; ++s)
      for (int k = 0; k < 4; ++k) {
        const size_t i = static_cast<size_t>(4 * (s - 1) + k);
        if (i < m_Bars.size()) m_Bars[i].m_strLabel = label(k < 2 ? left : right, s, sets > 1);
      }
  } else {
    for (int k = 0; k < nCoupleOfBarsNb; ++k)
      for (int j = 0; j < 2; ++j) {
        const size_t i = static_cast<size_t>(2 * k + j);
        if (i < m_Bars.size()) m_Bars[i].m_strLabel = label(j == 0 ? left : right, k + 1, nCoupleOfBarsNb > 1);
      }
  }
}

void CStepHeightMeasurementReserve::RebuildBarMovers() {
  // The base sorts the bars; the measure is recomputed once the labels and reference bars are right.
  const BOOL keep = m_bKeepBarLabels;
  // The bars get their labels from RelabelBars below, so the base is told to keep the present
  // ones; the caller's setting is put back afterwards.
  m_bKeepBarLabels = TRUE;
  // While this is set ComputeMeasure returns at once, so a computation started by the base cannot
  // run on half-rebuilt bars.
  m_bRebuilding = TRUE;
  CProfileMeasureReserve::RebuildBarMovers();
  m_bRebuilding = FALSE;
  m_bKeepBarLabels = keep;
  for (size_t k = 0; 2 * k + 1 < m_aRefLineBars.size(); ++k) {
    CMeasureBar &a = m_aRefLineBars[2 * k], &b = m_aRefLineBars[2 * k + 1];
    // Only the positions are exchanged, so active state, selection and mover links stay with their
    // bars.
    if (a.m_bActive && b.m_bActive && b.m_dPosition < a.m_dPosition) std::swap(a.m_dPosition, b.m_dPosition);
  }
  RelabelBars();
  // The size does not change here; the call is for linking the movers to the bars again.
  EnsureBaseBars(static_cast<int>(m_Bars.size()));
  if (m_pBankProfile) ComputeMeasure();
}

// ---- the pipelines ----

std::vector<TStepBar> CStepHeightMeasurementReserve::StepBars(const std::vector<CMeasureBar>& bars, int nCount) const {
  // The result has nCount entries even when there are fewer bars; a negative count gives an empty
  // list.
  std::vector<TStepBar> out(static_cast<size_t>(std::max(nCount, 0)));
  for (size_t i = 0; i < out.size() && i < bars.size(); ++i) out[i] = {bars[i].m_dPosition, bars[i].m_bActive};
  return out;
}

// Searches the working profile for zones and sets the detection level, the zone mask and the step
// count. Non-measured points are filled in a temporary copy used for this search alone; the
// results are computed on the unfilled profile.
void CStepHeightMeasurementReserve::ComputeStepZones() {
  const CKXMatrix16* p = m_Working.Get();
  if (!p) return;
  std::unique_ptr<CKXMatrix16> filled;
  if (p->GetMask()) {
    filled = FillNonMeasuredPointsMatrix(p, FALSE);
    if (filled) p = filled.get();
  }
  BuildStepZones(p, m_nDetectionLevel, m_pZoneMask, m_nbSteps, m_bPositiveSteps, m_dMarginSize,
                 m_dHorizontalDiscrimination);
}

// The zone mask is made on demand here: the manual method does not search for zones itself, yet
// ComputeStepResults gives nothing without a mask.
void CStepHeightMeasurementReserve::UpdateReferenceMask() {
  if (!m_pZoneMask) ComputeStepZones();
  const std::vector<TStepBar> ref = StepBars(m_aRefLineBars, static_cast<int>(m_aRefLineBars.size()));
  m_pReferenceMask = BuildReferenceMask(m_nStepMethod, m_bPositiveSteps, m_pZoneMask.get(), m_Working.Get(),
                                        ref.data(), static_cast<int>(ref.size()));
}

// Runs the zone search twice because a tilted profile can hide or invent crossings of the
// detection level. Success ends with the results computed; failure switches the frame to the
// manual method.
void CStepHeightMeasurementReserve::ComputeAutomaticSteps(BOOL bIso) {
  if (!m_Working.GetSource()) return;
  // Starts from the unlevelled source, so that the outcome does not depend on an earlier
  // levelling.
  m_Working.ResetToSource();
  // Found on the source, then again on the profile levelled on what the first pass found.
  for (int pass = 0; pass < 2; ++pass) {
    ComputeStepZones();
    // For the ISO method the mask is reduced before the reference mask is built from it.
    if (bIso && m_pZoneMask) KeepCentralStep(*m_pZoneMask, m_Working.Get(), m_nDetectionLevel, m_nbSteps, m_bPositiveSteps);
    UpdateReferenceMask();
    if (pass == 0) {
      // Just the first pass levels here; the second leaves it to LevelAndMeasure. ComputeMeasure
      // has already moved m_pProfile off the working profile that this call replaces.
      LevelOnReference(m_nStepMethod, m_pReferenceMask.get(), m_Working, bLevelProfile, nRefLineCalculationMethod,
                       m_dReferenceLevel);
    } else if (m_bAutomaticMargin && !bIso && m_pZoneMask) {
      // Done in the second pass, when the profile has been levelled and its zones found again.
      AdjustMarginsAutomatically(*m_pZoneMask, m_Working.Get(), m_dMarginSize,
                                 static_cast<int>(ShellGetProfileInt(kStepSection, u"AutoMarginTol", 1)),
                                 ParameterComputationContext());
    }
  }
  LevelAndMeasure();
  // A count equal to the maximum is accepted: with 100, 100 steps pass and 101 do not.
  const BOOL tooMany = m_nbSteps > m_nMaxNbStepsForAutomaticMethod2;
  if (tooMany || m_nbSteps < 1) {
    // In automated runs the box is written to the trace log instead of being shown.
    MessageBoxById(tooMany ? IDS_STEP_TOO_MANY_CROSSINGS : IDS_STEP_AUTOMATIC_FAILED, MB_OK | MB_ICONWARNING, 0);
    // The method changes first, because ActivateBarCouples acts for the manual method alone.
    // Through RebuildBarMovers it calls ComputeMeasure again, so the manual results are computed
    // while the outer call is still running.
    m_nStepMethod = STEP_METHOD_MANUAL;
    ActivateBarCouples();
    return;
  }
  EnsureBaseBars(m_nNbStepMaxi);
  for (int i = 0; i < m_nNbStepMaxi && i < static_cast<int>(m_Bars.size()); ++i) m_Bars[i].m_bActive = FALSE;
}

// Keeps an existing zone mask and renews the reference mask from the present bars. Without a
// source profile the previous results stay.
void CStepHeightMeasurementReserve::RecomputeFromBars() {
  if (!m_Working.GetSource()) return;
  UpdateReferenceMask();
  LevelAndMeasure();
}

// The order matters: m_pProfile steps off the working profile, the levelling replaces it, the
// pointer follows to the new one, and only then are results and Z axis settings taken from it.
void CStepHeightMeasurementReserve::LevelAndMeasure() {
  LetGoOfWorkingProfile();
  LevelOnReference(m_nStepMethod, m_pReferenceMask.get(), m_Working, bLevelProfile, nRefLineCalculationMethod,
                   m_dReferenceLevel);
  FollowWorkingProfile();
  ComputeStepResults();
  if (m_pProfile) InitZAxisDisplayPrefs(m_pProfile, *m_pZDisplay);
  m_bAxesUpToDate = FALSE;
}

// The results are collected in a local object and moved to the members at the end, so an early
// return leaves the earlier ones. The cursor sets fill the per-step values instead and leave the
// summary alone.
void CStepHeightMeasurementReserve::ComputeStepResults() {
  const CKXMatrix16* p = m_Working.Get();
  if (!p || !m_pZoneMask || m_nStepMethod == STEP_METHOD_NONE) return;
  TStepResults r;
  if (m_nStepMethod == STEP_METHOD_AUTOMATIC || m_nStepMethod == STEP_METHOD_ISO) {
    if (m_nbSteps > m_nMaxNbStepsForAutomaticMethod2) return;
    ComputeAutomaticStepResults(p, *m_pZoneMask, m_nbSteps, m_nMaxNbStepsForAutomaticMethod2, m_bPositiveSteps,
                                m_dReferenceLevel, r);
    m_aStepPositions = std::move(r.stepPositions);
  } else if (m_bCursorSetMode) {
    // Just the couples in use are passed here, whereas the manual method below passes room for all
    // six couples with their active flags.
    const std::vector<TStepBar> bars = StepBars(m_Bars, 2 * nCoupleOfBarsNb);
    ComputeCursorSetResults(p, bars.data(), static_cast<int>(bars.size()), m_pRoughnessProfile.get(),
                            m_pWavinessProfile.get(), p->m_bNoUsableHeights, m_aPerStepValues);
    return;
  } else {
    const std::vector<TStepBar> bars = StepBars(m_Bars, 2 * MAX_BAR_COUPLES);
    const std::vector<TStepBar> ref = StepBars(m_aRefLineBars, REF_BAR_COUNT);
    ComputeManualStepResults(p, bars.data(), static_cast<int>(bars.size()), ref.data(), static_cast<int>(ref.size()),
                             nCoupleOfBarsForRefLineNb, nRefLineCalculationMethod, m_dReferenceLevel, r);
  }
  m_aTotalHeightVPV = std::move(r.totalHeightVPV);
  m_aTotalHeightVP = std::move(r.totalHeightVP);
  m_aStepMinHeights = std::move(r.stepMinHeights);
  m_aStepHeights = std::move(r.stepHeights);
  m_aStepMeanHeights = std::move(r.stepMeanHeights);
  m_aStepWidths = std::move(r.stepWidths);
}

// Refreshes the limits, suggestions, unit and index that the filter dialog shows. The leading ::
// picks the free function of the same name; without it the name would find this method.
void CStepHeightMeasurementReserve::FitCutoffToProfile() {
  TStepCutoffChoice choice;
  ::FitCutoffToProfile(m_pBankProfile, m_dCutoff, choice, ParameterComputationContext());
  m_dMinCutoff = choice.dMinCutoffMm;
  m_dMaxCutoff = choice.dMaxCutoffMm;
  std::copy(std::begin(choice.suggestions), std::end(choice.suggestions), std::begin(m_aSuggestedCutoffs));
  m_strCutoffUnit = choice.strUnit;
  m_nCutoffIndex = choice.nCutoffIndex;
}

// The old profiles are dropped first, so that without a bank profile both pointers are null rather
// than out of date.
void CStepHeightMeasurementReserve::FilterProfile() {
  m_pRoughnessProfile.reset();
  m_pWavinessProfile.reset();
  if (!m_pBankProfile) return;
  FilterStepProfile(m_pBankProfile, m_nFilterType, m_dCutoff, !m_bFilterEndEffects, m_pRoughnessProfile,
                    m_pWavinessProfile, ParameterComputationContext());
  m_bAxesUpToDate = FALSE;
}

// The entry point of the computation. It finishes by pointing the graph at the working profile and
// rewriting the results table, whichever method ran.
void CStepHeightMeasurementReserve::ComputeMeasure() {
  if (m_bRebuilding) return;
  LetGoOfWorkingProfile();
  // The bank profile has changed since the last computation, so the working profile of the old one
  // is given up.
  if (m_Working.GetSource() != m_pBankProfile) {
    DetachWorkingProfile();
    m_Working.SetSource(m_pBankProfile);
  }
  switch (m_nStepMethod) {
    case STEP_METHOD_AUTOMATIC:
    case STEP_METHOD_ISO:
      // The automatic methods show no bars; if they fail, ActivateBarCouples switches the counted
      // couples on again.
      for (CMeasureBar& b : m_Bars) b.m_bActive = FALSE;
      for (CBarMover& m : m_BarMovers) m.m_bActive = FALSE;
      ComputeAutomaticSteps(m_nStepMethod == STEP_METHOD_ISO);
      break;
    case STEP_METHOD_MANUAL: RecomputeFromBars(); break;
    default:
      // Sets starting positions by couple: bars 0 and 1 get 0.5 and 0.15, bars 2 and 3 get 0.7 and
      // 0.35, capped at 1. The first two are then moved to 0.4 and 0.6.
      for (size_t i = 0; 2 * i < m_Bars.size(); ++i) {
        m_Bars[2 * i].m_dPosition = std::min(0.2 * static_cast<double>(i) + 0.5, 1.0);
        if (2 * i + 1 < m_Bars.size()) m_Bars[2 * i + 1].m_dPosition = std::min(0.2 * static_cast<double>(i) + 0.15, 1.0);
      }
      for (CMeasureBar& b : m_Bars) b.m_bActive = FALSE;
      if (m_Bars.size() >= 2) {
        m_Bars[1].SetPosition(0.6);
        m_Bars[0].SetPosition(0.4);
      }
      break;
  }
  // LetGoOfWorkingProfile may have left m_pProfile on the bank profile, and the branch without a
  // method does not move it back.
  FollowWorkingProfile();
  const CRect results = GetResultsRect();
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

BOOL CStepHeightMeasurementReserve::InitReserve() {
  // The mask belongs to the profile of the last computation; dropping it makes UpdateReferenceMask
  // search again in the manual method.
  m_pZoneMask.reset();
  DetachWorkingProfile();
  if (m_bCursorSetMode) {
    // Both pointers move together: the base deletes a profile that is not the bank's.
    m_pProfile = m_pBankProfile = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
    // The filtered profiles must be ready before RebuildBarMovers, whose computation reads them
    // for the cursor sets.
    FitCutoffToProfile();
    FilterProfile();
  }
  if (!CProfileMeasureReserve::InitReserve()) return FALSE;
  RebuildBarMovers();
  // Tested after the rebuild, because an automatic search that failed there has just changed the
  // method to manual.
  if (m_nStepMethod == STEP_METHOD_MANUAL) ActivateBarCouples();
  return TRUE;
}

void CStepHeightMeasurementReserve::OnLButtonUp(UINT, int, int) {
  m_bButtonDown = FALSE;
  m_nDragState = 0;
  if (m_nStepMethod != STEP_METHOD_AUTOMATIC) m_bAxesUpToDate = FALSE;
  // Bars may have been dragged past each other; this puts them in order and recomputes the
  // measure.
  RebuildBarMovers();
  InvalidateInViews();
}

// The getters cover the reference bars too, so a selection there is cleared along with one on the
// measure bars.
int CStepHeightMeasurementReserve::Deactivate() {
  if (CMeasureBar* bar = GetSelectedBar()) bar->m_bSelected = FALSE;
  if (CBarMover* mover = GetSelectedBarMover()) mover->m_bSelected = FALSE;
  return CProfileMeasureReserve::Deactivate();
}

// A visible list needs its own height plus 100: a list 60 high gives 160. Without one the minimum
// is 130.
int CStepHeightMeasurementReserve::GetMinHeight() const {
  if (!m_pListText || !m_bShowParameters || m_pListText->GetLineCount() == 0) return 130;
  return 100 + m_pListText->GetHeight();
}

// ---- reference bars under the mouse ----

BOOL CStepHeightMeasurementReserve::RefLineBarsShown() const {
  // The same condition under which DoDrawings draws them, so a bar that is not shown cannot be
  // picked up.
  return m_nStepMethod == STEP_METHOD_MANUAL && nRefLineCalculationMethod == 1;
}

// The measure bars are tried first and win where both kinds overlap. A hit on a reference bar also
// selects it, which is how GetSelectedBar finds it later.
CMeasureBar* CStepHeightMeasurementReserve::HitTestBars(const CRect& rect, CPoint point) {
  if (CMeasureBar* bar = CProfileMeasureReserve::HitTestBars(rect, point)) return bar;
  if (!RefLineBarsShown()) return nullptr;
  for (CMeasureBar& b : m_aRefLineBars)
    if (b.m_bActive && b.HitTest(rect.left, rect.top, rect.right, rect.bottom, point)) {
      b.m_bSelected = TRUE;
      return &b;
    }
  return nullptr;
}

// Follows the order of HitTestBars: measure movers first, then the reference movers while they are
// shown.
CBarMover* CStepHeightMeasurementReserve::HitTestBarMovers(const CRect& rect, CPoint point) {
  if (CBarMover* mover = CProfileMeasureReserve::HitTestBarMovers(rect, point)) return mover;
  if (!RefLineBarsShown()) return nullptr;
  for (CBarMover& m : m_aRefLineBarMovers)
    if (m.m_bActive && m.HitTest(rect.left, rect.top, rect.right, rect.bottom, point)) {
      m.m_bSelected = TRUE;
      return &m;
    }
  return nullptr;
}

// A selected measure mover takes precedence; the reference movers are searched when there is none.
CBarMover* CStepHeightMeasurementReserve::GetSelectedBarMover() {
  if (CBarMover* mover = CProfileMeasureReserve::GetSelectedBarMover()) return mover;
  for (CBarMover& m : m_aRefLineBarMovers)
    if (m.m_bSelected) return &m;
  return nullptr;
}

CMeasureBar* CStepHeightMeasurementReserve::GetSelectedBar() {
  if (CMeasureBar* bar = CProfileMeasureReserve::GetSelectedBar()) return bar;
  for (CMeasureBar& b : m_aRefLineBars)
    if (b.m_bSelected) return &b;
  return nullptr;
}

// ---- drawing ----

void CStepHeightMeasurementReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CProfileMeasureReserve::DoDrawings(pDC, left, top, right, bottom);
  // The reference bars over the curve, as the measure bars are.
  if (!pDC || !m_pProfile || m_nStepMethod != STEP_METHOD_MANUAL || nRefLineCalculationMethod != 1) return;
  if (pDC->IsPrinting() && !m_bPrintable) return;
  CRect graph;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  // The layout is computed in screen units, so on a printer the graph rectangle is scaled before
  // the bars are drawn in it.
  if (pDC->IsPrinting()) graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  for (CMeasureBar& b : m_aRefLineBars)
    if (b.m_bActive) b.Draw(pDC, graph.left, graph.top, graph.right, graph.bottom);
  for (CBarMover& m : m_aRefLineBarMovers)
    if (m.m_bActive && m.m_bSelected) m.Draw(pDC, graph.left, graph.top, graph.right, graph.bottom);
}

void CStepHeightMeasurementReserve::DrawResultsList(CDC* pDC, const CRect& rect) {
  // The same conditions as in GetMinHeight, so a list that was given no room is not drawn.
  if (!pDC || !m_pListText || !m_bShowParameters || m_pListText->GetLineCount() == 0) return;
  m_pListText->Draw(pDC, CRect(rect.left, rect.top + 4, rect.right, rect.bottom));
}

// ---- settings ----

BOOL CStepHeightMeasurementReserve::ExchangeSettings(CSettingsExchange& x) {
  // A source without m_MarginColor is refused before the step-height members are touched.
  if (!CProfileMeasureReserve::ExchangeSettings(x) || !x.Has(u"m_MarginColor")) return FALSE;
  // Colour and limit go through local copies, so that they can be checked before the members
  // change.
  int colour = m_MarginColor, maxi = m_nNbStepMaxi;
  x.Int(u"m_MarginColor", colour, 29);
  x.Double(u"m_dMarginSize", m_dMarginSize, 0.2, ValidMargin);
  x.Bool(u"m_bAutomaticMargin", m_bAutomaticMargin, m_bAutomaticMargin);
  x.Int(u"m_nbSteps", m_nbSteps, 0, [](int n) { return n >= 0; });
  x.Int(u"m_nStepMethod", m_nStepMethod, STEP_METHOD_NONE,
        CSettingsExchange::InRange(STEP_METHOD_AUTOMATIC, STEP_METHOD_ISO));
  x.Int(u"Nb Step Maxi", maxi, 5);
  if (x.IsLoading()) {
    // An index outside 0 to 42 becomes 30, the colour InitDefaults sets.
    m_MarginColor = ValidColour(colour) ? colour : 30;
    if (maxi < 1 || maxi >= m_nMaxNbStepsForAutomaticMethod2) {
      // Loading stops here: the couples, bar positions and visibilities that follow are not read
      // and keep their values.
      m_nNbStepMaxi = 5;
      return FALSE;
    }
    m_nNbStepMaxi = maxi;
    // The bars are made before their positions are read, since the loop below is bounded by the
    // size of m_Bars.
    SetMaxBarCount(2 * m_nNbStepMaxi);
    EnsureBaseBars(2 * m_nNbStepMaxi);
  }
  x.Int(u"nRefLineCalculationMethod", nRefLineCalculationMethod, 0, [](int n) { return n == 1; });
  // Counts the result arrays cannot hold fall back to one couple.
  x.Int(u"nCoupleOfBarsNb", nCoupleOfBarsNb, 1, CSettingsExchange::InRange(1, MAX_BAR_COUPLES));
  x.Int(u"nCoupleOfBarsForRefLineNb", nCoupleOfBarsForRefLineNb, 1, CSettingsExchange::InRange(1, MAX_REF_COUPLES));
  x.Bool(u"bLevelProfile", bLevelProfile, bLevelProfile);
  if (x.IsLoading()) {
    // The couple counts are known by now, and the bars must be active before their positions are
    // read, because inactive ones are skipped below.
    if (m_nStepMethod == STEP_METHOD_MANUAL) ActivateBarCouples();
    if (m_bCursorSetMode) {
      // A cursor set needs a left and a right couple, hence at least 2; reference method 1 gives
      // way to 0 in this mode.
      nCoupleOfBarsNb = std::max(nCoupleOfBarsNb, 2);
      if (nRefLineCalculationMethod == 1) nRefLineCalculationMethod = 0;
    }
  }
  // The automatic methods place no bars, so there are no positions to exchange for them.
  if (m_nStepMethod != STEP_METHOD_AUTOMATIC && m_nStepMethod != STEP_METHOD_ISO) {
    // a position that is no number leaves the bar where it is
    auto position = [&](const CString& name, double& member) {
      double d = member;
      x.Double(name, d, d);
      // A stored 1.3 is brought to 1.0, the right end of the graph.
      if (x.IsLoading() && std::isfinite(d)) member = std::clamp(d, 0.0, 1.0);
    };
    CString name;
    for (int i = 0; i < 2 * nCoupleOfBarsNb && i < static_cast<int>(m_Bars.size()); ++i) {
      if (!m_Bars[i].m_bActive) continue;
      name.Format(u"Bars%d", i);
      position(name, m_Bars[i].m_dPosition);
    }
    for (int i = 0; i < 2 * nCoupleOfBarsForRefLineNb && i < REF_BAR_COUNT; ++i) {
      if (!m_aRefLineBars[i].m_bActive) continue;
      name.Format(u"RefLineBar%d", i);
      position(name, m_aRefLineBars[i].m_dPosition);
      if (x.IsLoading()) m_aRefLineBars[i].m_bActive = TRUE;
    }
  }
  // The last displayed value has no key, so its visibility is not exchanged with the settings.
  x.Visibility(m_Descriptors, DISPLAYED_VALUE_COUNT - 1, [](int i) { return kVisibilityKeys[i]; },
               [this](int i) { return m_Descriptors[i]->m_bVisible; });
  return TRUE;
}
