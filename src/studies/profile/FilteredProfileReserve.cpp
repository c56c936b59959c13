/*
 * Splits the bound profile into a roughness and a waviness curve at a cut-off and draws them with
 * the raw profile on shared axes. NormalizeCutoffChoice fits the cut-off to the limits of the
 * profile, then ComputeFilteredProfiles filters with it and rebuilds the two results that drawing,
 * axes and studiables read. InitReserve, the copy constructor and the script command go through
 * both steps; the settings dialog uses the first for its limits only. Cut-offs are held in
 * millimetres: suggestions are converted to them and the caption from them. Changing a display
 * switch needs no new filtering, only new axes.
 */
#include "FilteredProfileReserve.h"

#include <cmath>
#include <cstdlib>

#include "ComputationSettings.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "CutoffDialog.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StepCursorSets.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The 23 is repeated as kLatestSchema in FilteredProfileArchive.cpp; a new schema has to change
// both.
IMPLEMENT_SERIAL(CFilteredProfileReserve, CProfileReserve, VERSIONABLE_SCHEMA | 23)

namespace {

constexpr int kMaxCurveColour = 42;

double UnitFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0 ? f : 1.0;
}

CString FilterCaption(int nFilterType) {
  switch (nFilterType) {
    case 2: return LoadStringById(IDS_FILTER_2CR);
    case 3: return LoadStringById(IDS_FILTER_2CR_PC);
    case 4: return LoadStringById(IDS_FILTER_DOUBLE_GAUSSIAN);
    case 5: return CString(u"Spline Filter");
    case 6: return LoadStringById(IDS_FILTER_ROBUST_GAUSSIAN);
    // other types filter as Gaussian and are named so
    default: return LoadStringById(IDS_FILTER_TITLE_GAUSSIAN);
  }
}

// The cast to double comes before the subtraction, so extreme samples can't overflow an integer.
// With samples from -3000 to 5000, a step of 0.001 and the unit µm, the range is 0.001 * 8000 *
// 0.001 = 0.008 mm.
double HeightRangeMm(const CKXMatrix16* m) {
  return UnitToMillimetreFactor(m->GetStepUnit(AXIS_Z)) * (static_cast<double>(m->GetZMax()) - m->GetZMin()) *
         m->m_dZStep;
}

}  // namespace

CReserve* NewFilteredProfileReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CFilteredProfileReserve(pView, rect, nBankPosition);
}

CFilteredProfileReserve::CFilteredProfileReserve() { InitFilteredDefaults(); }

CFilteredProfileReserve::CFilteredProfileReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitFilteredDefaults();
  SetDefaults();
}

// The order matters: InitFilteredDefaults resets the curve colour and SetDefaults the options, so
// the source's values are taken after them. The cut-off limits, the suggestions and the two
// results are not copied but worked out again by the last two calls, so each frame owns its own
// curves.
CFilteredProfileReserve::CFilteredProfileReserve(const CFilteredProfileReserve& o) : CStudyFrameOf(o) {
  InitFilteredDefaults();
  SetDefaults();
  TFilteredProfileOptions::operator=(o);
  m_CurveColor = o.m_CurveColor;
  NormalizeCutoffChoice();
  ComputeFilteredProfiles();
}

CFilteredProfileReserve::~CFilteredProfileReserve() = default;

void CFilteredProfileReserve::InitFilteredDefaults() {
  m_CurveColor = 10;
  SetStudyFrameKind(*this, IDR_FILTERED_PROFILE_TOOLBAR, IDS_FILTERED_PROFILE_SECTION, 0);
}

void CFilteredProfileReserve::SetDefaults() {
  m_pRoughness.reset();
  m_pWaviness.reset();
  m_RoughnessColor = 18;
  m_WavinessColor = 32;
  m_bWithPProfile = TRUE;
  m_bRCurve = FALSE;
  m_bWCurve = TRUE;
  m_FilterType = 1;
  m_FilterSize = 2;
  m_FilterSizeValue = 0.8;
  m_bCutEnds = TRUE;
  m_bManageEndEffects = FALSE;
  if (m_pDocument && m_nBankPosition >= 0) NormalizeCutoffChoice();
}

// Null when nothing is bound or the bound studiable is not a CKXMatrix16; callers use it as the
// test for having a profile at all.
const CKXMatrix16* CFilteredProfileReserve::BoundProfile() const {
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

BOOL CFilteredProfileReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_bAxesUpToDate = FALSE;
  // The cut-off has to be settled first, because the filtering takes m_FilterSizeValue as it
  // stands.
  NormalizeCutoffChoice();
  ComputeFilteredProfiles();
  return TRUE;
}

// ---- filtering ----

void CFilteredProfileReserve::NormalizeCutoffChoice() {
  const CKXMatrix16* p = m_pDocument ? BoundProfile() : nullptr;
  if (!p) return;
  // The limits, in millimetres, come from the profile itself: the X position of its third point
  // and the one at half its length.
  m_dMinCutoff = p->XPositionMmFromIndex(2);
  m_dMaxCutoff = p->XPositionMmFromFraction(0.5);
  SuggestCutoffSeries(m_SuggestedCutoffs, m_dMinCutoff, m_dMaxCutoff, m_CutoffUnit, CurrentComputationContext());
  const double factor = UnitFactor(m_CutoffUnit);
  m_FilterSize = kFreeCutoff;
  int first = -1, last = -1;
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
    if (!m_SuggestedCutoffs[i].bUsable) continue;
    if (first < 0) first = i;
    last = i;
    // The match is exact, so a cut-off merely close to a suggestion remains a free value; if two
    // suggestions are equal, the later one wins.
    if (m_SuggestedCutoffs[i].dValue * factor == m_FilterSizeValue) m_FilterSize = i;
  }
  if (m_FilterSize != kFreeCutoff) return;
  // Without a usable suggestion the index is -1, and the limit set just before the call stays as a
  // free value.
  auto take = [&](int i) {
    if (i < 0) return;
    m_FilterSize = i;
    m_FilterSizeValue = m_SuggestedCutoffs[i].dValue * factor;
  };
  if (m_FilterSizeValue < m_dMinCutoff) {
    m_FilterSizeValue = m_dMinCutoff;
    take(first);
  }
  // With a limit of 2 mm and usable suggestions of 0.08, 0.25 and 0.8 mm, a cut-off of 5 is first
  // cut to 2 and then replaced by the last usable suggestion, 0.8. Inside the limits a free
  // cut-off is left alone.
  if (m_FilterSizeValue > m_dMaxCutoff) {
    m_FilterSizeValue = m_dMaxCutoff;
    take(last);
  }
}

void CFilteredProfileReserve::ComputeFilteredProfiles() {
  // Dropped before the early returns, so a frame that has lost its profile keeps no curves of the
  // previous one. Pointers to these curves handed out by GetStudiable or GetOwnStudiables end here
  // too.
  m_pRoughness.reset();
  m_pWaviness.reset();
  if (!m_pDocument || m_nBankPosition < 0 || !BoundProfile()) return;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  if (!item) return;
  int code = 0;
  auto* source = dynamic_cast<CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
  if (!source) return;
  // The imperial conversion to the matching metric standard is made by the filtering itself.
  FilterStepProfile(source, m_FilterType, m_FilterSizeValue, m_bManageEndEffects, m_pRoughness, m_pWaviness,
                    ParameterComputationContext());
  if (m_pRoughness && source->GetAxisOffset(AXIS_Z) != 0.0)
    m_pRoughness->SetAxisOffset(AXIS_Z, source->GetAxisOffset(AXIS_Z));
  // The height display is set up after the results are stored, since GetStudiable chooses among
  // them.
  InitZDisplayFromStudiable();
  m_bAxesUpToDate = FALSE;
}

CKXObject* CFilteredProfileReserve::GetStudiable() const {
  std::vector<const CKXMatrix16*> candidates;
  if (m_bRCurve && m_pRoughness) candidates.push_back(m_pRoughness.get());
  if (m_bWCurve && m_pWaviness) candidates.push_back(m_pWaviness.get());
  const CKXMatrix16* bound = BoundProfile();
  if (bound && (m_bWithPProfile || candidates.empty())) candidates.push_back(bound);
  if (candidates.empty()) return GetNodeStudiable();
  const CKXMatrix16* best = candidates.front();
  // Only a strictly larger range wins, so on a tie the order roughness, waviness, raw decides.
  // Ranges of 0.004, 0.010 and 0.012 mm, with both filtered curves shown and the raw profile
  // hidden, give the waviness.
  for (const CKXMatrix16* c : candidates)
    if (HeightRangeMm(c) > HeightRangeMm(best)) best = c;
  return const_cast<CKXMatrix16*>(best);
}

void CFilteredProfileReserve::GetOwnStudiables(CPtrArray& studiables) const {
  studiables.RemoveAll();
  studiables.Add(m_bRCurve ? m_pRoughness.get() : m_pWaviness.get());
}

// ---- script and page buttons ----

int CFilteredProfileReserve::ExecuteTextCommand(const CString& strCommand) {
  if (!BoundProfile()) return 0;
  static const CString kKeyword(u"SET_FILTER");
  // Only the prefix is compared. After it, "1 0.8" gives type 1 from strtol and cut-off 0.8 from
  // strtod, which goes on where strtol stopped; "1" alone leaves strtod nothing to read and
  // returns 0. No member changes until both numbers have been read.
  if (strCommand.Left(kKeyword.GetLength()) != kKeyword) return CMetrologyReserve::ExecuteTextCommand(strCommand);
  CString rest = strCommand.Mid(kKeyword.GetLength());
  rest.Trim();
  const std::string text = rest.ToUtf8();
  char* end = nullptr;
  const long type = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  char* endCutoff = nullptr;
  const double cutoff = std::strtod(end, &endCutoff);
  // the filter is taken only with a usable cut-off
  if (endCutoff == end || !std::isfinite(cutoff) || !(cutoff > 0)) return 0;
  m_FilterType = static_cast<int>(type);
  m_FilterSizeValue = cutoff;
  m_CutoffUnit = u"mm";
  m_FilterSize = kFreeCutoff;
  // InitReserve normalises the cut-off before filtering, so one outside the limits is still
  // adjusted and one equal to a usable suggestion gets that suggestion's index.
  return InitReserve();
}

void CFilteredProfileReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  const char16_t* names[] = {u"Roughness Profile", u"Waviness Profile", u"Filter settings"};
  actions.clear();
  for (int i = 0; i < 3; ++i) actions.push_back({i, CString(names[i]), CString(names[i])});
}

BOOL CFilteredProfileReserve::RunButtonAction(int nAction) {
  // Same order as the names in GetButtonActions, whose index comes back as nAction.
  static const UINT kCommands[] = {ID_FILTERED_ROUGHNESS_CURVE, ID_FILTERED_WAVINESS_CURVE, ID_STUDY_FILTER_SETTINGS};
  if (nAction < 0 || nAction > 2) return FALSE;
  return OnCommand(kCommands[nAction]);
}

// ---- commands ----

BOOL CFilteredProfileReserve::BuildContextMenu() {
  if (!CProfileReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The text colour is taken out here and put back beside the axes colour; in a menu without an
  // axes colour entry it stays out.
  for (UINT id : {static_cast<UINT>(ID_STUDY_FILL_COLOR), static_cast<UINT>(ID_STUDY_WITH_AXIS),
                  static_cast<UINT>(ID_STUDY_TEXT_COLOR)})
    DeleteMenuCommand(menu, id);
  int at = menu.FindPosition(ID_STUDY_AXES_COLOR);
  if (at >= 0) CMenuInserter(menu, at).ColourPopup(ID_STUDY_TEXT_COLOR);
  at = menu.FindPosition(ID_STUDY_CURVE_COLOR);
  if (at >= 0) {
    CMenuInserter after(menu, at);
    after.ColourPopup(ID_FILTERED_ROUGHNESS_COLOR);
    after.ColourPopup(ID_FILTERED_WAVINESS_COLOR);
    InsertMenuItems(after, {0, ID_FILTERED_ROUGHNESS_CURVE, ID_FILTERED_WAVINESS_CURVE, 0,
                            ID_FILTERED_WITH_RAW_PROFILE});
  }
  AppendMenuItems(menu, {0, ID_STUDY_FILTER_SETTINGS});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CFilteredProfileReserve::AfterDisplayChange() {
  // The switches change which curve GetStudiable picks, so the height display and the axes must
  // follow, while the filtered curves stay valid.
  InitZDisplayFromStudiable();
  m_bAxesUpToDate = FALSE;
  InvalidateInViews();
}

BOOL CFilteredProfileReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_FILTERED_ROUGHNESS_COLOR:
    // Only opens the palette, so nothing has changed yet; the pick arrives as a later command and
    // is told apart by m_nPendingFillInCommand.
    case ID_FILTERED_WAVINESS_COLOR: TrackColourPopup(nID); return FALSE;
    case ID_FILTERED_ROUGHNESS_CURVE:
      // one curve is always shown
      if (m_bRCurve && !m_bWCurve) m_bWCurve = TRUE;
      // With only the roughness shown, the waviness has just been switched on and the roughness
      // now goes off, so the two trade places.
      m_bRCurve = !m_bRCurve;
      AfterDisplayChange();
      return TRUE;
    case ID_FILTERED_WAVINESS_CURVE:
      if (m_bWCurve && !m_bRCurve) m_bRCurve = TRUE;
      m_bWCurve = !m_bWCurve;
      AfterDisplayChange();
      return TRUE;
    case ID_FILTERED_WITH_RAW_PROFILE:
      m_bWithPProfile = !m_bWithPProfile;
      AfterDisplayChange();
      return TRUE;
    case ID_STUDY_FILTER_SETTINGS: return EditFilterSettings();
    default: break;
  }
  if (!IsColourPick(nID) || (m_nPendingFillInCommand != ID_FILTERED_ROUGHNESS_COLOR &&
                       m_nPendingFillInCommand != ID_FILTERED_WAVINESS_COLOR))
    return CProfileReserve::OnCommand(nID);
  int& colour = m_nPendingFillInCommand == ID_FILTERED_ROUGHNESS_COLOR ? m_RoughnessColor : m_WavinessColor;
  return AfterColourPick(TakeColourPick(nID, colour, kMaxCurveColour, TRUE));
}

void CFilteredProfileReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_FILTERED_ROUGHNESS_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_RoughnessColor);
      return;
    case ID_FILTERED_WAVINESS_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_WavinessColor);
      return;
    case ID_FILTERED_ROUGHNESS_CURVE: pCmdUI->SetCheck(m_bRCurve); return;
    case ID_FILTERED_WAVINESS_CURVE: pCmdUI->SetCheck(m_bWCurve); return;
    case ID_FILTERED_WITH_RAW_PROFILE: pCmdUI->SetCheck(m_bWithPProfile); return;
    default: CProfileReserve::OnUpdateCommandUI(pCmdUI);
  }
}

BOOL CFilteredProfileReserve::EditFilterSettings() {
  if (!BoundProfile()) return FALSE;
  const double savedValue = m_FilterSizeValue;
  const int savedSize = m_FilterSize;
  // the limits and suggestions of the dialog, the choice itself left as it is
  NormalizeCutoffChoice();
  // NormalizeCutoffChoice may have clamped the cut-off; putting it back means that opening and
  // cancelling the dialog changes neither the cut-off nor the choice.
  m_FilterSizeValue = savedValue;
  m_FilterSize = savedSize;
  TCutoffDialogChoice choice{m_FilterType, m_FilterSize, m_FilterSizeValue, m_bManageEndEffects};
  if (!EditCutoffChoice(reinterpret_cast<CWnd*>(m_pView), m_SuggestedCutoffs, m_dMinCutoff, m_dMaxCutoff, m_CutoffUnit,
                        FALSE, choice))
    return FALSE;
  m_FilterSize = choice.nCutoffChoice;
  m_FilterSizeValue = choice.dCutoff;
  m_FilterType = choice.nFilterType;
  m_bManageEndEffects = choice.bEndEffects;
  ComputeFilteredProfiles();
  InvalidateInViews();
  return TRUE;
}

// ---- drawing ----

CString CFilteredProfileReserve::GetCaption() const {
  CString text;
  if (m_bRCurve && m_bWCurve)
    text = LoadStringById(IDS_ROUGHNESS_PROFILE) + u" & " + LoadStringById(IDS_WAVINESS_PROFILE);
  else
    text = LoadStringById(m_bRCurve ? IDS_ROUGHNESS_PROFILE : IDS_WAVINESS_PROFILE);
  text += u", " + FilterCaption(m_FilterType) + u", " + LoadStringById(IDS_CUTOFF_CAPTION);
  if (const CKXMatrix16* p = BoundProfile()) {
    const CString unit = p->GetLengthUnit(AXIS_X);
    // Kept in millimetres but shown in the X unit: 0.8 on a µm axis becomes 0.8 / 0.001 = 800.
    text += u" " + FormatDisplayValue(m_FilterSizeValue / UnitFactor(unit)) + u" " + unit;
  }
  return SubstituteMicroSign(text);
}

void CFilteredProfileReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph)) return;
  const CKXMatrix16* raw = BoundProfile();
  if (!raw) return;
  if (!m_bAxesUpToDate) UpdateAxes();
  DrawAxes(pDC, frame, graph, TRUE);
  // The curves share the graph rectangle and the height display, so their heights can be compared
  // directly; saving the context keeps the drawing state of one from reaching the next.
  auto curve = [&](const CKXMatrix16* m, int colour) {
    const int saved = pDC->SaveDC();
    DrawCurveWithDefaultStyle(m, colour, pDC, m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    pDC->RestoreDC(saved);
  };
  // the roughness on top
  if (m_bWithPProfile) curve(raw, m_CurveColor);
  if (m_bWCurve && m_pWaviness) curve(m_pWaviness.get(), m_WavinessColor);
  if (m_bRCurve && m_pRoughness) curve(m_pRoughness.get(), m_RoughnessColor);
  if (m_bWithDimensions)
    DrawStudyCaption(pDC, GetCaption(), m_nTextColor, frame, graph, m_pZDisplay->m_nDisplayType == 1);
}

// ---- settings ----

BOOL CFilteredProfileReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CProfileReserve::ExchangeSettings(x)) return FALSE;
  // Settings without this key leave the filter options as they are and still count as a success.
  if (!x.Has(u"m_RoughnessColor")) return TRUE;
  x.Colour(u"m_RoughnessColor", m_RoughnessColor, 10, kMaxCurveColour);
  x.Colour(u"m_WavinessColor", m_WavinessColor, 32, kMaxCurveColour);
  x.Bool(u"m_bWithPProfile", m_bWithPProfile, 0);
  x.Bool(u"m_bRCurve", m_bRCurve, 1);
  x.Int(u"m_FilterSize", m_FilterSize, 2, CSettingsExchange::InRange(0, kFreeCutoff));
  x.Positive(u"m_FilterSizeValue", m_FilterSizeValue, 0.8);
  x.Int(u"m_FilterType", m_FilterType, 1);
  x.Bool(u"m_bCutEnds", m_bCutEnds, 1);
  x.Bool(u"m_bManageEndEffects", m_bManageEndEffects, 0);
  // the waviness switch is not kept: one curve stays shown
  if (x.IsLoading() && !m_bRCurve) m_bWCurve = TRUE;
  return TRUE;
}
