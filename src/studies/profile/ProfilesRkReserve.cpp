/*
 * Filters the bound profile into four derived profiles and draws the chosen one, if wanted over
 * the raw profile. CheckCutoff fits the cut-off to the profile's length, then ComputeProfiles
 * filters with it and refreshes the Z display; opening a frame and loading one both run the two in
 * that order. Menu commands change the viewed profile, the overlay, the colours or the filter
 * settings, and then either redraw or filter again. The derived profiles are owned by the frame
 * and are not archived, so loading rebuilds them from the stored settings.
 */
#include "ProfilesRkReserve.h"

#include <cmath>

#include "ComputationSettings.h"
#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "CutoffDialog.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "RkKernels.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Units.h"
#include "Utilities.h"
#include "StudyCommandHelpers.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CProfilesRkReserve, CProfileReserve, VERSIONABLE_SCHEMA | 11)

namespace {

// Must stay equal to the number in IMPLEMENT_SERIAL; Serialize branches on it when reading older
// data.
constexpr UINT kRkLatestSchema = 11;
// Highest accepted colour index, inclusive: colour picks, settings and archive reading share this
// limit.
constexpr int kRkMaxColour = 42;


// The cut-off a new frame starts from: the Rk cut-off preference.
double RkPreferredCutoff() {
  // The result is in millimetres, since ComputeProfiles compares it with a length in millimetres.
  // Any choice other than 1 or 2 gives 0.8.
  CIso13565Prefs prefs;
  prefs.Load();
  if (prefs.m_nCutoffChoice == 1) return 2.5;
  if (prefs.m_nCutoffChoice == 2) return prefs.m_dCustomCutoff;
  return 0.8;
}

BOOL RkCustomCutoffMode() {
  CIso13565Prefs prefs;
  prefs.Load();
  return prefs.m_nCutoffChoice == 2;
}

}  // namespace

CReserve* NewProfilesRkReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CProfilesRkReserve(pView, rect, nBankPosition);
}

CProfilesRkReserve::CProfilesRkReserve() { InitRkDefaults(); }

CProfilesRkReserve::CProfilesRkReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitRkDefaults();
}

// The defaults run first to set the frame kind, then the other frame's values replace them. The
// filtered profiles are duplicated, not shared, because both frames delete their own.
CProfilesRkReserve::CProfilesRkReserve(const CProfilesRkReserve& o) : CStudyFrameOf(o) {
  InitRkDefaults();
  m_nViewedProfile = o.m_nViewedProfile;
  m_bViewPProfile = o.m_bViewPProfile;
  m_nPProfileColor = o.m_nPProfileColor;
  m_CurveColor = o.m_CurveColor;
  m_nCutoffChoice = o.m_nCutoffChoice;
  m_dCutoff = o.m_dCutoff;
  m_bManageEndEffects = o.m_bManageEndEffects;
  m_dMinCutoff = o.m_dMinCutoff;
  m_dMaxCutoff = o.m_dMaxCutoff;
  m_strCutoffUnit = o.m_strCutoffUnit;
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) m_SuggestedCutoffs[i] = o.m_SuggestedCutoffs[i];
  for (int i = 0; i < 4; ++i) {
    const CKXMatrix16* p = o.m_pRkProfiles[i].get();
    if (!p) continue;
    m_pRkProfiles[i] = std::make_unique<CKXMatrix16>(*p);
    // The display window is carried over explicitly, so that the copy shows the same columns and
    // rows as the original.
    m_pRkProfiles[i]->m_nWindowFirstColumn = p->m_nWindowFirstColumn;
    m_pRkProfiles[i]->m_nWindowLastColumn = p->m_nWindowLastColumn;
    m_pRkProfiles[i]->m_nWindowFirstRow = p->m_nWindowFirstRow;
    m_pRkProfiles[i]->m_nWindowLastRow = p->m_nWindowLastRow;
  }
}

CProfilesRkReserve::~CProfilesRkReserve() = default;

void CProfilesRkReserve::InitRkDefaults() {
  SetStudyFrameKind(*this, IDR_RK_PROFILES_TOOLBAR, IDS_RK_PROFILES_SECTION, 0);
  InitDefaults();
}

void CProfilesRkReserve::InitDefaults() {
  m_nViewedProfile = ROUGHNESS;
  m_bViewPProfile = FALSE;
  m_nPProfileColor = 4;
  m_CurveColor = 8;
  m_nCutoffChoice = 0;
  m_bManageEndEffects = FALSE;
  // This is a starting value not yet compared with any profile; CheckCutoff may replace it once
  // one is bound.
  m_dCutoff = RkPreferredCutoff();
}

void CProfilesRkReserve::DeleteProfiles() {
  for (auto& p : m_pRkProfiles) p.reset();
}

// Null without a document, or when the bound object is not a matrix of profile type. Callers test
// for this before filtering or opening the dialog.
const CKXMatrix16* CProfilesRkReserve::BoundProfile() const {
  const auto* m = m_pDocument ? dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) : nullptr;
  return m && m->GetStudiableType() == STUDIABLE_PROFILE ? m : nullptr;
}

// Viewed numbers run from 1 while the array starts at 0, so 3 reads m_pRkProfiles[2]. The result
// is null for a number out of range or before a successful computation, and it dangles after the
// next ComputeProfiles.
const CKXMatrix16* CProfilesRkReserve::GetRkProfile(int nViewed) const {
  return nViewed >= 1 && nViewed <= 4 ? m_pRkProfiles[nViewed - 1].get() : nullptr;
}

// The axes and Z display follow the object returned here. With the overlay on it is the raw
// profile, so that both curves are drawn on the raw profile's scale; the roughness profile is
// never overlaid and keeps its own.
CKXObject* CProfilesRkReserve::GetStudiable() const {
  if (m_bViewPProfile && m_nViewedProfile != ROUGHNESS) return GetNodeStudiable();
  return const_cast<CKXMatrix16*>(GetRkProfile(m_nViewedProfile));
}

BOOL CProfilesRkReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  // The cut-off has to be settled before the profiles are computed, because the filter reads
  // m_dCutoff.
  CheckCutoff();
  ComputeProfiles();
  return TRUE;
}

// ---- filtering ----

void CProfilesRkReserve::CheckCutoff() {
  // Without a bound profile the limits, suggestions and cut-off all stay as they were.
  const CKXMatrix16* p = BoundProfile();
  if (!p) return;
  m_dMinCutoff = p->XPositionMmFromIndex(2);
  // The upper limit is a third of the length: a 12 mm profile allows cut-offs up to 4 mm.
  m_dMaxCutoff = p->GetXLengthMm() / 3.0;
  SuggestCutoffSeries(m_SuggestedCutoffs, m_dMinCutoff, m_dMaxCutoff, m_strCutoffUnit, CurrentComputationContext());
  const double factor = study_commands::UnitFactor(m_strCutoffUnit);
  int choice = -1;
  // Falls back on the last usable suggestion; -1 remains when there is none.
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i)
    if (m_SuggestedCutoffs[i].bUsable) choice = i;
  const double current = CutoffToDisplayUnitForStudiable(m_dCutoff, p, CurrentComputationContext());
  // A usable suggestion equal to the current cut-off takes precedence over the fallback. Both
  // sides are converted to display units first, as suggestions are held in m_strCutoffUnit and
  // need the factor to become millimetres.
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i)
    if (m_SuggestedCutoffs[i].bUsable &&
        IsNearlyEqual(CutoffToDisplayUnitForStudiable(m_SuggestedCutoffs[i].dValue * factor, p, CurrentComputationContext()), current))
      choice = i;
  // A free cut-off survives only if the preference is in custom mode and the value lies within the
  // limits. With limits of 0.01 to 4 mm, a custom 3 mm is kept, while 8 mm is replaced by the
  // chosen suggestion.
  if (!RkCustomCutoffMode() || m_dCutoff < m_dMinCutoff || m_dCutoff > m_dMaxCutoff) {
    // with no usable suggestion the cut-off stays as it is
    if (choice >= 0) {
      m_nCutoffChoice = choice;
      m_dCutoff = m_SuggestedCutoffs[choice].dValue * factor;
    }
  } else {
    m_nCutoffChoice = kFreeCutoff;
  }
}

void CProfilesRkReserve::ComputeProfiles() {
  // The old profiles go first, so every early return below leaves the frame with none rather than
  // with results of an earlier filter.
  DeleteProfiles();
  const CKXMatrix16* bound = BoundProfile();
  if (!bound || m_nBankPosition < 0) return;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  if (!item) return;
  int code = 0;
  auto* source = dynamic_cast<CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
  if (!source || source->GetStudiableType() != STUDIABLE_PROFILE) return;
  const double length = source->GetXLengthMm();
  // Without end-effect management the cut-off must not exceed a third of the length. For a 6 mm
  // profile whose index 1 lies at 0.01 mm, a cut-off of 2.5 becomes 2 - 0.01 = 1.99 and counts as
  // free.
  if (!m_bManageEndEffects && length / 3.0 < m_dCutoff) {
    m_dCutoff = length / 3.0 - source->XPositionMmFromIndex(1);
    m_nCutoffChoice = kFreeCutoff;
  }
  // Starting from null lets an output the filter does not set become an empty slot, which
  // GetRkProfile returns as null.
  CKXMatrix16* out[4] = {};
  CKXMatrix16* curve = nullptr;
  CKXMatrix16* depth = nullptr;
  FilterDinValleySuppression(source, bound->GetMask(), &out[0], &out[1], &out[2], &out[3], &curve, &depth,
                             !m_bManageEndEffects, m_dCutoff, ParameterComputationContext());
  // The filter also hands back these two results, which this study does not use; they are released
  // here, while the four profiles pass to the smart pointers.
  delete curve;
  delete depth;
  for (int i = 0; i < 4; ++i) m_pRkProfiles[i].reset(out[i]);
  m_bAxesUpToDate = FALSE;
  if (GetStudiable()) InitZDisplayFromStudiable();
}

BOOL CProfilesRkReserve::EditFilterSettings() {
  const CKXMatrix16* p = BoundProfile();
  if (!p) return FALSE;
  // the double filter alone: no type to choose
  TCutoffDialogChoice choice{4, m_nCutoffChoice, m_dCutoff, m_bManageEndEffects};
  // Cancelling, or confirming unchanged values, returns FALSE without filtering again. The limits
  // and suggestions offered are those of the last CheckCutoff.
  if (!EditCutoffChoice(reinterpret_cast<CWnd*>(m_pView), m_SuggestedCutoffs, m_dMinCutoff, m_dMaxCutoff, m_strCutoffUnit,
                        TRUE, choice))
    return FALSE;
  if (choice.nCutoffChoice == m_nCutoffChoice && choice.dCutoff == m_dCutoff && choice.bEndEffects == m_bManageEndEffects)
    return FALSE;
  m_nCutoffChoice = choice.nCutoffChoice;
  m_dCutoff = choice.dCutoff;
  m_bManageEndEffects = choice.bEndEffects;
  // May still lower the cut-off just chosen, if end effects are not managed.
  ComputeProfiles();
  InvalidateInViews();
  return TRUE;
}

// ---- commands ----

BOOL CProfilesRkReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_FILL_COLOR);
  DeleteMenuCommand(menu, ID_STUDY_WITH_AXIS);
  int at = menu.FindPosition(ID_STUDY_AXES_COLOR);
  if (at >= 0) CMenuInserter(menu, at).ColourPopup(ID_RK_RAW_PROFILE_COLOR);
  at = menu.FindPosition(ID_STUDY_TEXT_COLOR);
  // The text colour entry may be a plain item or sit inside a popup, so both are searched.
  if (at < 0) at = menu.FindPopupByCommand(ID_STUDY_TEXT_COLOR);
  if (at >= 0) {
    CMenuInserter after(menu, at);
    InsertMenuItems(after, {0, ID_RK_FIRST_MEAN_LINE, ID_RK_FILLED_HOLES, ID_RK_SECOND_MEAN_LINE, ID_RK_ROUGHNESS, 0,
                            ID_FILTERED_WITH_RAW_PROFILE});
  }
  AppendMenuItems(menu, {0, ID_STUDY_FILTER_SETTINGS});
  // Has to come last, since the deletions and insertions above can leave separators side by side.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Call it after m_nViewedProfile or m_bViewPProfile has changed: GetStudiable depends on both, and
// the Z display is set up again from its result.
void CProfilesRkReserve::AfterViewChange() {
  m_bAxesUpToDate = FALSE;
  if (GetStudiable()) InitZDisplayFromStudiable();
  InvalidateInViews();
}

BOOL CProfilesRkReserve::OnCommand(UINT nID) {
  if (!study_commands::HasMainWindow() || !BoundProfile()) return FALSE;
  CWaitCursor wait;
  switch (nID) {
    case ID_FILTERED_WITH_RAW_PROFILE:
      m_bViewPProfile = !m_bViewPProfile;
      AfterViewChange();
      return TRUE;
    case ID_STUDY_FILTER_SETTINGS: return EditFilterSettings();
    case ID_RK_FIRST_MEAN_LINE:
    case ID_RK_FILLED_HOLES:
    case ID_RK_SECOND_MEAN_LINE:
    case ID_RK_ROUGHNESS: {
      // Relies on the four command ids being consecutive and in the order of m_pRkProfiles: the
      // first gives 1, the fourth gives 4.
      const int viewed = static_cast<int>(nID - ID_RK_FIRST_MEAN_LINE) + 1;
      if (viewed == m_nViewedProfile) return FALSE;
      m_nViewedProfile = viewed;
      AfterViewChange();
      return TRUE;
    }
    // Just opens the palette; the pick arrives later as a command of its own, recognised below
    // through m_nPendingFillInCommand.
    case ID_RK_RAW_PROFILE_COLOR: TrackColourPopup(nID); return FALSE;
    default: break;
  }
  if (!IsColourPick(nID)) return CProfileReserve::OnCommand(nID);
  // A pick meant for another colour belongs to the base class, but still goes through
  // AfterColourPick.
  if (m_nPendingFillInCommand != ID_RK_RAW_PROFILE_COLOR) return AfterColourPick(CProfileReserve::OnCommand(nID));
  return AfterColourPick(TakeColourPick(nID, m_nPProfileColor, kRkMaxColour, TRUE));
}

void CProfilesRkReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_RK_RAW_PROFILE_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_nPProfileColor);
      return;
    case ID_FILTERED_WITH_RAW_PROFILE:
      // The overlay flag is kept while roughness is viewed, so the raw profile reappears when
      // another profile is selected.
      pCmdUI->Enable(m_nViewedProfile != ROUGHNESS);
      pCmdUI->SetCheck(m_bViewPProfile && m_nViewedProfile != ROUGHNESS);
      return;
    case ID_RK_FIRST_MEAN_LINE:
    case ID_RK_FILLED_HOLES:
    case ID_RK_SECOND_MEAN_LINE:
    case ID_RK_ROUGHNESS:
      pCmdUI->SetRadio(static_cast<int>(id - ID_RK_FIRST_MEAN_LINE) + 1 == m_nViewedProfile);
      return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- drawing ----

CString CProfilesRkReserve::GetCaption() const {
  static const UINT kTitles[] = {IDS_FIRST_REFERENCE_LINE, IDS_PROFILE_HOLES_FILLED, IDS_FINAL_REFERENCE_LINE,
                                 IDS_ROUGHNESS_PROFILE};
  // A number outside 1 to 4 takes the roughness title.
  const int k = m_nViewedProfile >= 1 && m_nViewedProfile <= 4 ? m_nViewedProfile - 1 : 3;
  return SubstituteMicroSign(LoadStringById(kTitles[k]));
}

void CProfilesRkReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  // Other methods merely mark the axes as stale; they are rebuilt here, before anything is drawn
  // with them.
  if (!m_bAxesUpToDate) UpdateAxes();
  DrawAxes(pDC, frame, graph, TRUE);
  auto curve = [&](const CKXMatrix16* m, int colour) {
    if (!m) return;
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m, colour, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(saved);
  };
  // The raw profile is drawn first so that the filtered curve lies on top of it. Both use the same
  // Z display and graph rectangle, which makes their heights comparable.
  if (m_bViewPProfile && m_nViewedProfile != ROUGHNESS) curve(BoundProfile(), m_nPProfileColor);
  curve(GetRkProfile(m_nViewedProfile), m_CurveColor);
  if (!m_bWithDimensions) return;
  DrawStudyCaption(pDC, GetCaption(), m_pXAxis ? m_pXAxis->m_nTextColor : m_nTextColor, frame, graph,
                   m_pZDisplay && m_pZDisplay->m_nDisplayType == 1);
}

// ---- settings ----

BOOL CProfilesRkReserve::ExchangeSettings(CSettingsExchange& x) {
  // The base settings have already been exchanged when a missing m_nViewedProfile makes this
  // return FALSE; this class's values are then left alone.
  if (!CProfileReserve::ExchangeSettings(x) || !x.Has(u"m_nViewedProfile")) return FALSE;
  x.Int(u"m_nViewedProfile", m_nViewedProfile, ROUGHNESS, CSettingsExchange::InRange(1, 4));
  x.Bool(u"m_bViewPProfile", m_bViewPProfile, 0);
  x.Colour(u"m_nPProfileColor", m_nPProfileColor, 4, kRkMaxColour);
  return TRUE;
}

// ---- archive ----

void CProfilesRkReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileReserve>(ar, *this, kRkLatestSchema, 1,
                                                                    study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    // The reading code below must take these values in the same order and width.
    ar << static_cast<LONG>(m_nViewedProfile) << static_cast<LONG>(m_bViewPProfile)
       << static_cast<LONG>(m_nPProfileColor) << m_dCutoff << static_cast<LONG>(m_nCutoffChoice)
       << static_cast<LONG>(m_bManageEndEffects);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  m_nViewedProfile = study_commands::ReadLong(ar);
  // An unknown viewed profile is tolerated and becomes roughness, whereas a bad colour, cut-off or
  // choice fails the load.
  if (m_nViewedProfile < 1 || m_nViewedProfile > 4) m_nViewedProfile = ROUGHNESS;
  m_bViewPProfile = study_commands::ReadLong(ar) != 0;
  int colour = study_commands::ReadLong(ar);
  RemapLegacyColorIndex(colour);
  if (colour < 0 || colour > kRkMaxColour) study_commands::Fail(ar, CArchiveException::badIndex);
  m_nPProfileColor = colour;
  if (schema <= 2) {
    // the profiles of that time were stored; they are computed again
    for (int i = 0; i < 4; ++i) {
      // The objects must be read even though they are dropped, or the cut-off that follows would
      // be read from the wrong place.
      std::unique_ptr<CObject> old(ar.ReadObject(RUNTIME_CLASS(CKXMatrix16)));
      if (old && !dynamic_cast<CKXMatrix16*>(old.get())) study_commands::Fail(ar, CArchiveException::badClass);
    }
  }
  double cutoff = 0;
  ar >> cutoff;
  // Written as a negated comparison next to the finite test, it rejects zero, negative values,
  // infinities and NaN.
  if (!std::isfinite(cutoff) || !(cutoff > 0)) study_commands::Fail(ar, CArchiveException::badIndex);
  m_dCutoff = cutoff;
  m_nCutoffChoice = study_commands::ReadLong(ar);
  if (m_nCutoffChoice < 0 || m_nCutoffChoice > kFreeCutoff) study_commands::Fail(ar, CArchiveException::badIndex);
  // Schemas before 11 hold no such value, so nothing may be read for them.
  m_bManageEndEffects = schema >= 11 ? study_commands::ReadLong(ar) != 0 : FALSE;
  if (schema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Runs once all the fields are in, since both calls use the cut-off and the end-effect flag just
  // read.
  CheckCutoff();
  ComputeProfiles();
}
