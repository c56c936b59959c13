// The right-hand groups of the parameter settings: filter type, cut-off, the band row of the selected
// parameter and the motifs limits. Every change goes at once into the working copies of all
// selected chosen entries.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "KXBaseMatrix.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "NumbersPrefs.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ParametersSettings.h"
#include "Units.h"
#include "resource.h"

namespace {

// Index i here matches index i of kFilterCodes and of the F_ values. OnFilterButton finds the
// index by subtracting IDC_PS_FILTER_NONE from the control id, so the resource ids have to be
// consecutive and in this order.
constexpr UINT kFilterIds[] = {IDC_PS_FILTER_NONE,   IDC_PS_FILTER_GAUSSIAN,        IDC_PS_FILTER_RC,
                               IDC_PS_FILTER_RC_PC,  IDC_PS_FILTER_DOUBLE_GAUSSIAN, IDC_PS_FILTER_SPLINE,
                               IDC_PS_FILTER_ROBUST_GAUSSIAN};
// The codes stored in an entry's filterType. The double Gaussian button stands for
// PARAM_FILTER_DIN.
constexpr LONG kFilterCodes[] = {PARAM_FILTER_NONE,    PARAM_FILTER_GAUSSIAN, PARAM_FILTER_RC, PARAM_FILTER_RC_PHASE_CORRECTED,
                                 PARAM_FILTER_DIN,     PARAM_FILTER_SPLINE,   PARAM_FILTER_ROBUST_GAUSSIAN};
enum { F_NONE, F_GAUSSIAN, F_RC, F_RC_PC, F_DOUBLE, F_SPLINE, F_ROBUST };
// The first five belong to m_suggestions by index, and index 5 is the custom button.
// OnSuggestedCutoff subtracts IDC_PS_CUTOFF_1 from the id, so these ids have to be consecutive
// too.
constexpr UINT kCutoffIds[] = {IDC_PS_CUTOFF_1, IDC_PS_CUTOFF_2, IDC_PS_CUTOFF_3, IDC_PS_CUTOFF_4, IDC_PS_CUTOFF_5,
                               IDC_PS_CUTOFF_CUSTOM};

// Band rows.
enum { ROW_NONE, ROW_LEVEL, ROW_FROM_TO, ROW_C1_C2, ROW_THRESHOLD, ROW_FROM };
enum { LEVEL_ABSOLUTE, LEVEL_SIGNED, LEVEL_SECOND };

// The controls of all band rows together. HideBandRow walks this table, so a control used by a row
// but absent here would stay visible when another row is shown.
constexpr UINT kBandIds[] = {IDC_PS_LEVEL_LABEL, IDC_PS_LEVEL,          IDC_PS_LEVEL_UNIT,     IDC_PS_REFERENCE,
                             IDC_PS_PERCENT,     IDC_PS_PERCENT_UNIT,   IDC_PS_FROM_LABEL,     IDC_PS_FROM,
                             IDC_PS_FROM_UNIT,   IDC_PS_TO_LABEL,       IDC_PS_TO,             IDC_PS_TO_UNIT,
                             IDC_PS_THRESHOLD_MODE, IDC_PS_THRESHOLD,   IDC_PS_THRESHOLD_UNIT, IDC_PS_MULTIPLE_MODE,
                             IDC_PS_MULTIPLE,    IDC_PS_MULTIPLE_UNIT};

// The match is exact and case-sensitive: "PC" does not match "PPc".
bool NameIn(const TParamEntry& e, std::initializer_list<const char16_t*> names) {
  const CString name(e.name);
  for (const char16_t* n : names)
    if (name == n) return true;
  return false;
}

int FilterIndexOf(LONG code) {
  for (int i = 0; i < 7; ++i)
    if (kFilterCodes[i] == code) return i;
  // An unknown code gives -1, which leaves all filter buttons unchecked in RefreshSettings.
  return -1;
}

bool IsArealSk(const TParamEntry& e) { return NameIn(e, {u"Sk", u"Spk", u"Svk", u"Sr1", u"Sr2"}); }
bool IsArealFlatness(const TParamEntry& e) { return NameIn(e, {u"FLTt", u"FLTp", u"FLTv", u"FLTq"}); }

}  // namespace

// ---- units and suggestions -----------------------------------------------------------------------

double CParametersSettings::CutoffUnitFactor() const { return UnitToMillimetreFactor(m_strSuggestionUnit); }

// Heights are kept in mm: divide by this factor to display, multiply by it to store. With a factor
// of 0.001, a setting of 0.002 mm shows as 2. Without a studiable the factor is 1.
double CParametersSettings::ZUnitFactor() const {
  return m_pStudiable ? UnitToMillimetreFactor(m_pStudiable->GetLengthUnit(AXIS_Z)) : 1.0;
}

// Has to run before RefreshSettings, which compares the stored cut-offs with m_suggestions. The
// limits of 0.5 and 10 serve when there is no studiable.
void CParametersSettings::ComputeSuggestions() {
  double lo = 0.5, hi = 10;
  // A single row is a profile, so X alone sets the limits: two sampling steps up to half the
  // length. A step of 0.001 mm and a length of 8 mm give 0.002 to 4 mm.
  if (m_pStudiable && m_pStudiable->GetNy() == 1) {
    lo = 2 * m_pStudiable->GetStepMm(AXIS_X);
    hi = m_pStudiable->GetXLengthMm() / 2;
  } else if (m_pStudiable) {
    // On a surface the stricter axis wins at both ends. Steps of 0.01 and 0.02 mm with lengths of
    // 10 and 6 mm give 0.04 to 3 mm.
    lo = std::max(2 * m_pStudiable->GetStepMm(AXIS_X), 2 * m_pStudiable->GetStepMm(AXIS_Y));
    hi = std::min(m_pStudiable->GetXLengthMm() / 2, m_pStudiable->GetYLengthMm() / 2);
  }
  SuggestCutoffSeries(m_suggestions, lo, hi, m_strSuggestionUnit, CurrentComputationContext());
  SetText(IDC_PS_CUTOFF_UNIT, m_strSuggestionUnit);
  // The buttons name this studiable's suggestions even while the group is disabled.
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i)
    SetText(kCutoffIds[i], FormatNumberWithPrefs(m_suggestions[i].dValue) + u" " + m_strSuggestionUnit);
}

// The value keeps its full precision; the number preferences shape the text alone. Callers raise
// m_bFilling first, or the change handler would read the rounded text back as the user's entry.
void CParametersSettings::SetNumber(UINT nID, TEditNumber& number, double dValue) {
  number.value = dValue;
  number.text = FormatNumberWithPrefs(dValue);
  SetText(nID, number.text);
}

// FALSE means that the selected entries must be left alone: the dialog itself is writing, the text
// could not be read, or the number is not finite. The value in "number" may have changed all the
// same, so a caller that needs the old one saves it beforehand.
BOOL CParametersSettings::ReadNumber(UINT nID, TEditNumber& number) {
  if (m_bFilling) return FALSE;
  CDataExchange dx(this, TRUE);
  try {
    DDX_EditNumber(&dx, static_cast<int>(nID), number);
  } catch (CUserException&) {
    return FALSE;
  }
  return std::isfinite(number.value);
}

void CParametersSettings::SetGroupTitle(UINT nID, const CString& strBase, BOOL bEnabled, const CString& strSuffix) {
  CString title = strBase;
  // A base text that already contains " : " is cut there, so a title holds one suffix at most. An
  // empty suffix or a disabled group leaves the base alone.
  const int at = title.Find(u" : ");
  if (at >= 0) title = title.Left(at);
  if (bEnabled && !strSuffix.IsEmpty()) title += u" : " + strSuffix;
  SetText(nID, title);
}

// ---- refresh for a selection ---------------------------------------------------------------------

void CParametersSettings::ShowFilterAndCutoff(BOOL bShow) {
  for (UINT id : kFilterIds) GetDlgItem(static_cast<int>(id))->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  for (UINT id : kCutoffIds) GetDlgItem(static_cast<int>(id))->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  for (UINT id : {IDC_PS_FILTER_GROUP, IDC_PS_CUTOFF_GROUP, IDC_PS_END_EFFECTS, IDC_PS_CUTOFF_EDIT, IDC_PS_CUTOFF_UNIT})
    GetDlgItem(static_cast<int>(id))->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  // The motif controls take the opposite state, so the two sets are not shown together.
  // OnOtherLimits relies on this visibility.
  for (UINT id : m_motifIds) GetDlgItem(static_cast<int>(id))->ShowWindow(bShow ? SW_HIDE : SW_SHOW);
}

// Starts with all seven buttons off and turns on those that suit the whole selection. The
// selection must not be empty, because the "all of" tests would then succeed.
void CParametersSettings::EnableFilterButtons(const std::vector<TParamEntry*>& sel) {
  bool on[7] = {};
  if (m_pList->Is2D()) {
    const auto inFamily = [&](int f) { return std::count_if(sel.begin(), sel.end(), [&](auto* e) { return e->family == f; }); };
    const auto all = [&](int f) { return inFamily(f) == static_cast<long>(sel.size()); };
    const auto any = [&](std::initializer_list<const char16_t*> names) {
      return std::any_of(sel.begin(), sel.end(), [&](auto* e) { return NameIn(*e, names); });
    };
    // Families 3, 5, 7 and 8 have button sets of their own. A mix such as one entry of family 7
    // and one of family 1 passes none of the tests below and leaves all seven buttons off.
    if (!inFamily(3) && !inFamily(5) && !inFamily(7) && !inFamily(8)) {
      on[F_GAUSSIAN] = on[F_RC] = on[F_RC_PC] = on[F_SPLINE] = on[F_ROBUST] = true;
    } else if (!all(3)) {
      if (all(8)) on[F_GAUSSIAN] = on[F_SPLINE] = on[F_ROBUST] = true;
      else if (all(5)) on[F_GAUSSIAN] = on[F_DOUBLE] = on[F_SPLINE] = on[F_ROBUST] = true;
      else if (all(7)) on[F_NONE] = on[F_GAUSSIAN] = on[F_SPLINE] = on[F_ROBUST] = true;
    } else {
      // Within family 3, names such as Rpq take away "no filter" alone, while Ppq, Pvq or Pmq take
      // away all the buttons, because they fail the next test as well.
      if (!any({u"Ppq", u"Pvq", u"Pmq", u"Rpq", u"Rvq", u"Rmq"})) on[F_NONE] = true;
      if (!any({u"Ppq", u"Pvq", u"Pmq"})) on[F_GAUSSIAN] = on[F_DOUBLE] = on[F_SPLINE] = on[F_ROBUST] = true;
    }
  } else {
    // Areal lists offer filters for a pure Sk selection or a pure flatness selection; a mix of the
    // two gets none. The double Gaussian is for the Sk group.
    if (std::all_of(sel.begin(), sel.end(), [](auto* e) { return IsArealSk(*e); }))
      on[F_NONE] = on[F_GAUSSIAN] = on[F_DOUBLE] = on[F_SPLINE] = on[F_ROBUST] = true;
    else if (std::all_of(sel.begin(), sel.end(), [](auto* e) { return IsArealFlatness(*e); }))
      on[F_NONE] = on[F_GAUSSIAN] = on[F_SPLINE] = on[F_ROBUST] = true;
  }
  for (int i = 0; i < 7; ++i) GetDlgItem(static_cast<int>(kFilterIds[i]))->EnableWindow(on[i]);
  // End effects follow the availability of the spline button, whether or not the spline is the
  // filter chosen.
  GetDlgItem(IDC_PS_END_EFFECTS)->EnableWindow(on[F_SPLINE]);
}

// Rebuilds the right-hand groups from the selected chosen entries. nClickedFilter is the index of
// a button just clicked and overrides the stored filter, because OnFilterButton stores the new
// code after this call.
void CParametersSettings::RefreshSettings(int nClickedFilter) {
  // The old flag is saved and put back at the end, so that a caller already filling texts is still
  // doing so afterwards.
  const int filling = m_bFilling;
  m_bFilling = 1;
  const std::vector<TParamEntry*> sel = SelectedEntries();
  RefreshStyle(sel);
  std::vector<CString> names;
  for (auto* e : sel) names.push_back(e->name);
  const CString suffix = JoinNamesForTitle(names);

  BOOL bFilterGroup = FALSE, bCutoffGroup = FALSE, bMotif = FALSE, bMotifEnabled = FALSE;
  bool same[4] = {true, true, true, true};  // filter, cut-off, end effects, motif limits
  for (auto* e : sel) {
    same[0] &= e->filterType == sel[0]->filterType;
    same[1] &= e->cutoff == sel[0]->cutoff;
    same[2] &= e->manageEndEffects == sel[0]->manageEndEffects;
    // Motif entries keep their two limits in cutoff and option1. Both, and the filter type, have
    // to agree before the limits can be edited together.
    same[3] &= e->filterType == sel[0]->filterType && e->cutoff == sel[0]->cutoff && e->option1 == sel[0]->option1;
  }
  // Everything is switched off first, because EnableFilterButtons is not called for an empty
  // selection or for families without a filter.
  for (UINT id : kFilterIds) GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
  GetDlgItem(IDC_PS_END_EFFECTS)->EnableWindow(FALSE);

  if (!sel.empty() && m_pList->Is2D()) {
    const TParamEntry& first = *sel[0];
    // The first selected entry decides which groups apply to a profile list.
    const int f = first.family;
    if (f == 1 || f == 2 || f == 3 || f == 5 || f == 7 || f == 8 || (f == 10 && NameIn(first, {u"MaxRa", u"SD"}))) {
      bFilterGroup = TRUE;
      EnableFilterButtons(sel);
      // Families 3 and 5 cannot share the groups with others. Two entries of family 3 beside one
      // of family 1 give n = 2 of 3, which closes both groups.
      for (int partly : {3, 5}) {
        const auto n = std::count_if(sel.begin(), sel.end(), [&](auto* e) { return e->family == partly; });
        if (n > 0 && n < static_cast<long>(sel.size())) bFilterGroup = FALSE;
      }
      bCutoffGroup = bFilterGroup;
    } else if (f == 4) {
      bMotif = TRUE;
      bMotifEnabled = same[3];
    }
  } else if (!sel.empty()) {
    const bool sk = std::all_of(sel.begin(), sel.end(), [](auto* e) { return IsArealSk(*e); });
    const bool flt = std::all_of(sel.begin(), sel.end(), [](auto* e) { return IsArealFlatness(*e); });
    if (sk || flt) {
      EnableFilterButtons(sel);
      // An areal group opens only when its value is common to the selection. A profile group may
      // stay open with differing values, and then no filter button is checked.
      bFilterGroup = same[0];
      bCutoffGroup = same[1];
    }
  }
  // EnableFilterButtons may already have enabled some buttons before the mix test closed the
  // group, so they are switched off again.
  if (!bFilterGroup && m_pList->Is2D()) {
    for (UINT id : kFilterIds) GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    GetDlgItem(IDC_PS_END_EFFECTS)->EnableWindow(FALSE);
  }
  ShowFilterAndCutoff(!bMotif);
  GetDlgItem(IDC_PS_FILTER_GROUP)->EnableWindow(bFilterGroup);

  // The common values.
  int filterIndex = sel.empty() || !same[0] ? -1 : FilterIndexOf(sel[0]->filterType);
  if (nClickedFilter >= 0) filterIndex = nClickedFilter;
  // Without a filter there is no cut-off to set. The group closes, but the stored cut-off stays
  // and returns when a filter is chosen again.
  if (filterIndex == F_NONE) bCutoffGroup = FALSE;
  int cutoffIndex = -1;
  if (!sel.empty() && same[1]) {
    const double shown = sel[0]->cutoff / CutoffUnitFactor();
    // Custom is the answer unless a suggestion matches. The comparison is relative because the
    // stored mm were divided by the unit factor: 0.8 matches within 8e-10. A cut-off of zero
    // matches nothing but an exact zero.
    cutoffIndex = 5;
    for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i)
      if (std::fabs(shown - m_suggestions[i].dValue) <= 1e-9 * std::fabs(shown)) {
        // A suggestion that cannot be used has its button disabled below, so an equal value is
        // shown as custom.
        cutoffIndex = m_suggestions[i].bUsable ? i : 5;
        break;
      }
  }
  for (int i = 0; i < 7; ++i) CheckDlgButton(static_cast<int>(kFilterIds[i]), i == filterIndex ? 1 : 0);
  CheckDlgButton(IDC_PS_END_EFFECTS, !sel.empty() && same[2] && sel[0]->manageEndEffects ? 1 : 0);
  for (int i = 0; i < 6; ++i) CheckDlgButton(static_cast<int>(kCutoffIds[i]), i == cutoffIndex ? 1 : 0);
  // The edit shows the matching suggestion, else the first entry's own cut-off if the group is
  // open, else the third suggestion as a neutral value.
  double custom = m_suggestions[2].dValue;
  if (cutoffIndex >= 0 && cutoffIndex < 5)
    custom = m_suggestions[cutoffIndex].dValue;
  else if (bCutoffGroup && !sel.empty())
    custom = sel[0]->cutoff / CutoffUnitFactor();
  SetNumber(IDC_PS_CUTOFF_EDIT, m_customCutoff, custom);
  m_dPreviousCutoff = custom;
  // All six buttons follow the group first; the loop below then disables the suggestions that
  // cannot be used. In the other order they would come back enabled.
  for (int i = 0; i < 6; ++i) GetDlgItem(static_cast<int>(kCutoffIds[i]))->EnableWindow(bCutoffGroup);
  for (UINT id : {IDC_PS_CUTOFF_GROUP, IDC_PS_CUTOFF_EDIT, IDC_PS_CUTOFF_UNIT})
    GetDlgItem(static_cast<int>(id))->EnableWindow(bCutoffGroup);
  if (bCutoffGroup)
    for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
      SetText(kCutoffIds[i], FormatNumberWithPrefs(m_suggestions[i].dValue) + u" " + m_strSuggestionUnit);
      GetDlgItem(static_cast<int>(kCutoffIds[i]))->EnableWindow(m_suggestions[i].bUsable);
    }

  if (bMotif) FillMotifLimits(sel, bMotifEnabled);
  for (UINT id : m_motifIds) GetDlgItem(static_cast<int>(id))->EnableWindow(bMotifEnabled);

  SetGroupTitle(IDC_PS_FILTER_GROUP, u" Filter Type ", bFilterGroup, suffix);
  SetGroupTitle(IDC_PS_CUTOFF_GROUP, u" Cut-off ", bCutoffGroup, suffix);
  SetGroupTitle(IDC_PS_MOTIF_GROUP, u"Motifs limits", bMotifEnabled, suffix);

  // A profile list may hold one parameter several times with different settings, and such entries
  // share a band row. An areal list shows the row for a single entry. An empty selection has to
  // take the other branch, since ShowBandRow reads sel[0].
  const bool sameParameter =
      !sel.empty() && std::all_of(sel.begin(), sel.end(), [&](auto* e) { return CString(e->name) == CString(sel[0]->name); });
  if (sel.size() == 1 || (m_pList->Is2D() && sameParameter))
    ShowBandRow(sel);
  else
    HideBandRow();
  m_bFilling = filling;
}

// ---- filter and cut-off edits --------------------------------------------------------------------

void CParametersSettings::OnFilterButton(UINT nID) {
  if (m_bFilling) return;
  const int index = static_cast<int>(nID - IDC_PS_FILTER_NONE);
  // The refresh comes first and is told the index, since the entries still hold the old filter. It
  // also opens or closes the cut-off group for the new choice.
  RefreshSettings(index);
  for (auto* e : SelectedEntries()) e->filterType = kFilterCodes[index];
}

void CParametersSettings::OnEndEffects() {
  if (m_bFilling) return;
  const BOOL on = IsDlgButtonChecked(IDC_PS_END_EFFECTS) == 1;
  for (auto* e : SelectedEntries()) e->manageEndEffects = on;
}

// From the display unit to the mm of the entries: 800 with a factor of 0.001 is stored as 0.8.
void CParametersSettings::ApplyCutoffToSelection(double dDisplayValue) {
  for (auto* e : SelectedEntries()) e->cutoff = dDisplayValue * CutoffUnitFactor();
}

void CParametersSettings::OnSuggestedCutoff(UINT nID) {
  if (m_bFilling) return;
  const int i = static_cast<int>(nID - IDC_PS_CUTOFF_1);
  // Without the flag, writing the edit would run OnCustomCutoffChange, which checks the custom
  // button and stores the rounded text. The entries have to get the exact suggestion, or
  // RefreshSettings would no longer recognise it.
  m_bFilling = 1;
  SetNumber(IDC_PS_CUTOFF_EDIT, m_customCutoff, m_suggestions[i].dValue);
  m_bFilling = 0;
  m_dPreviousCutoff = m_suggestions[i].dValue;
  ApplyCutoffToSelection(m_suggestions[i].dValue);
}

void CParametersSettings::OnCustomCutoffChange() {
  if (m_bFilling) return;
  // Taken before ReadNumber, which may overwrite the value. It is put back when the text is
  // refused and becomes the previous cut-off when it is accepted.
  const double before = m_customCutoff.value;
  if (!ReadNumber(IDC_PS_CUTOFF_EDIT, m_customCutoff)) {
    m_bFilling = 1;
    SetNumber(IDC_PS_CUTOFF_EDIT, m_customCutoff, before);
    m_bFilling = 0;
    GetDlgItem(IDC_PS_CUTOFF_EDIT)->SetFocus();
    return;
  }
  m_dPreviousCutoff = before;
  // A typed value counts as custom at once, even when it equals a suggestion; the next refresh may
  // then check that suggestion's button.
  for (int i = 0; i < 6; ++i) CheckDlgButton(static_cast<int>(kCutoffIds[i]), i == 5 ? 1 : 0);
  ApplyCutoffToSelection(m_customCutoff.value);
}

void CParametersSettings::OnCustomCutoffKillFocus() {
  // Closing the dialog also takes the focus away, and no message should appear then.
  if (m_bClosing || m_bFilling) return;
  const double v = m_customCutoff.value;
  // The range is checked when the edit is left, not while typing, so that half-typed numbers can
  // pass. Both ends are allowed.
  if (v >= 0.001 && v <= 50) return;
  MessageBoxText(LoadStringById(IDS_PS_INVALID_VALUES), MB_OK, 0);
  // A previous value that is no cut-off would give every selected entry "no filter" without saying so:
  // the third suggestion stands in for it.
  const double restored = m_dPreviousCutoff > 0 ? m_dPreviousCutoff : m_suggestions[2].dValue;
  m_bFilling = 1;
  SetNumber(IDC_PS_CUTOFF_EDIT, m_customCutoff, restored);
  m_bFilling = 0;
  ApplyCutoffToSelection(restored);
  GetDlgItem(IDC_PS_CUTOFF_EDIT)->SetFocus();
}

// ---- band rows -----------------------------------------------------------------------------------

int CParametersSettings::BandRowOf(const TParamEntry& e) const {
  // A parameter has a band row only if it is named here, and profile and areal lists have separate
  // names. The row chosen also decides how ApplyBandLimit converts what is typed.
  if (m_pList->Is2D()) {
    if (NameIn(e, {u"Pmr", u"Rmr", u"Wmr", u"PTp", u"RTp", u"WTp", u"PHSC", u"RHSC", u"WHSC", u"PPc", u"RPc", u"WPc", u"PC",
                   u"SmPC", u"HSC", u"SmHSC", u"Tp", u"Trc"}))
      return ROW_LEVEL;
    if (NameIn(e, {u"Pdc", u"Rdc", u"Wdc", u"PHTp", u"RHTp", u"WHTp", u"HTrc"})) return ROW_FROM_TO;
    if (NameIn(e, {u"CutDp"})) return ROW_FROM;
    if (NameIn(e, {u"Mcd", u"Ndc", u"AMcd"})) return ROW_THRESHOLD;
    return ROW_NONE;
  }
  if (NameIn(e, {u"Smr", u"STp"})) return ROW_LEVEL;
  if (NameIn(e, {u"Sdc", u"SHTp"})) return ROW_FROM_TO;
  if (NameIn(e, {u"Vv", u"Vm"})) return ROW_FROM;
  if (NameIn(e, {u"SPc"})) return ROW_C1_C2;
  return ROW_NONE;
}

void CParametersSettings::HideBandRow() {
  for (UINT id : kBandIds) GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
  // With no row, OnLevelChange ignores its edit.
  m_nBandRow = ROW_NONE;
  SetGroupTitle(IDC_PS_BAND_GROUP, u" Band ", FALSE, CString());
}

// Places the controls from left to right in the order given and shows them. With the group's left
// edge at 100 and widths of 40 and 60, they start at 105 and 155, and a third at 220, because the
// gap after the first is 10 and later ones are 5.
void CParametersSettings::LayoutBandRow(const std::vector<UINT>& ids) {
  const CRect group = ChildRect(IDC_PS_BAND_GROUP);
  int x = group.left + 5;
  for (size_t k = 0; k < ids.size(); ++k) {
    CWnd* c = GetDlgItem(static_cast<int>(ids[k]));
    const CRect r = ChildRect(ids[k]);
    const UINT id = ids[k];
    const bool edit = id == IDC_PS_LEVEL || id == IDC_PS_REFERENCE || id == IDC_PS_PERCENT || id == IDC_PS_FROM ||
                      id == IDC_PS_TO || id == IDC_PS_THRESHOLD || id == IDC_PS_MULTIPLE;
    // The two zero sizes are ignored because of SWP_NOSIZE. Edits and the combo sit 5 pixels
    // higher than labels, units and mode buttons.
    c->SetWindowPos(nullptr, x, group.top + (edit ? 30 : 35), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    c->ShowWindow(SW_SHOW);
    x += r.Width() + (k == 0 ? 10 : 5);
  }
}

void CParametersSettings::ShowPercent(BOOL bShow) {
  GetDlgItem(IDC_PS_PERCENT)->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_PS_PERCENT_UNIT)->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CParametersSettings::ShowBandRow(const std::vector<TParamEntry*>& sel) {
  // Hiding everything first leaves visible only what LayoutBandRow shows for this row. The values
  // come from the first selected entry.
  HideBandRow();
  const TParamEntry& e = *sel[0];
  m_nBandRow = BandRowOf(e);
  if (m_nBandRow == ROW_NONE) return;
  const CString zUnit = m_pStudiable ? m_pStudiable->GetLengthUnit(AXIS_Z) : CString(u"mm");
  const double z = ZUnitFactor();
  CString title(u" Band ");
  switch (m_nBandRow) {
    case ROW_LEVEL: {
      const bool band = NameIn(e, {u"PPc", u"RPc", u"WPc", u"PC", u"SmPC"});
      title = LoadStringById(band ? IDS_PS_BAND : IDS_PS_LEVEL);
      SetText(IDC_PS_LEVEL_LABEL, title);
      SetText(IDC_PS_LEVEL_UNIT, zUnit);
      const bool five = NameIn(e, {u"Pmr", u"Rmr", u"Wmr", u"PTp", u"RTp", u"WTp", u"Smr", u"STp"});
      const bool three = NameIn(e, {u"PHSC", u"RHSC", u"WHSC"});
      // The level is stored in mm, in option1 and shown without its sign for most parameters. Tp
      // keeps the sign, and Trc has its level in option2; OnLevelChange writes by the same rules.
      double level = std::fabs(e.option1);
      if (NameIn(e, {u"Tp"})) level = e.option1;
      if (NameIn(e, {u"Trc"})) level = e.option2;
      SetNumber(IDC_PS_LEVEL, m_level, level / z);
      if (five || three) {
        // The position in the combo is the number stored in option2, so the order of these strings
        // must not change. The last two exist only for the parameters with five references.
        m_referenceCombo.ResetContent();
        for (UINT s : {IDS_PS_OVER_MEAN_PLANE, IDS_PS_UNDER_MEAN_PLANE, IDS_PS_UNDER_HIGHEST_PEAK}) m_referenceCombo.AddString(LoadStringById(s));
        if (five)
          for (UINT s : {IDS_PS_OVER_REFERENCE, IDS_PS_UNDER_REFERENCE}) m_referenceCombo.AddString(LoadStringById(s));
        const int reference = TruncateSetting(e.option2);
        // A stored reference beyond the list shows the first item: 4 selects the fifth of five,
        // but item 0 of three. The entry itself is not changed.
        m_referenceCombo.SetCurSel(reference >= 0 && reference < m_referenceCombo.GetCount() ? reference : 0);
        SetNumber(IDC_PS_PERCENT, m_percent, e.option3);
        LayoutBandRow({IDC_PS_LEVEL_LABEL, IDC_PS_LEVEL, IDC_PS_LEVEL_UNIT, IDC_PS_REFERENCE, IDC_PS_PERCENT, IDC_PS_PERCENT_UNIT});
        // Has to follow LayoutBandRow, which shows everything it places. The percentage belongs to
        // references 3 and 4, the two that refer to a reference level.
        ShowPercent(reference == 3 || reference == 4);
      } else {
        LayoutBandRow({IDC_PS_LEVEL_LABEL, IDC_PS_LEVEL, IDC_PS_LEVEL_UNIT});
      }
      break;
    }
    case ROW_FROM_TO:
    case ROW_FROM:
    case ROW_C1_C2: {
      const bool c = m_nBandRow == ROW_C1_C2;
      const bool htrc = NameIn(e, {u"HTrc"});
      SetText(IDC_PS_FROM_LABEL, c ? u"c1:" : u"From:");
      SetText(IDC_PS_TO_LABEL, c ? u"c2:" : u"To:");
      SetText(IDC_PS_FROM_UNIT, c ? zUnit : CString(u"%"));
      SetText(IDC_PS_TO_UNIT, c ? zUnit : CString(u"%"));
      // c1 and c2 are heights in mm and are converted; the others are percentages shown as stored.
      // HTrc has its limits in option2 and option3 instead of option1 and option2.
      SetNumber(IDC_PS_FROM, m_from, c ? e.option1 / z : htrc ? e.option2 : e.option1);
      SetNumber(IDC_PS_TO, m_to, c ? e.option2 / z : htrc ? e.option3 : e.option2);
      if (m_nBandRow == ROW_FROM)
        LayoutBandRow({IDC_PS_FROM_LABEL, IDC_PS_FROM, IDC_PS_FROM_UNIT});
      else
        LayoutBandRow({IDC_PS_FROM_LABEL, IDC_PS_FROM, IDC_PS_FROM_UNIT, IDC_PS_TO_LABEL, IDC_PS_TO, IDC_PS_TO_UNIT});
      break;
    }
    case ROW_THRESHOLD: {
      // option1 is the mode: 1 uses the multiple in option2, anything else the threshold in
      // option3. Both numbers are shown whichever is active.
      const int mode = TruncateSetting(e.option1) == 1 ? 1 : 0;
      CheckDlgButton(IDC_PS_THRESHOLD_MODE, mode == 0);
      CheckDlgButton(IDC_PS_MULTIPLE_MODE, mode == 1);
      SetNumber(IDC_PS_MULTIPLE, m_multiple, e.option2);
      SetNumber(IDC_PS_THRESHOLD, m_threshold, e.option3);
      LayoutBandRow({IDC_PS_THRESHOLD_MODE, IDC_PS_THRESHOLD, IDC_PS_THRESHOLD_UNIT, IDC_PS_MULTIPLE_MODE, IDC_PS_MULTIPLE,
                     IDC_PS_MULTIPLE_UNIT});
      break;
    }
    default:
      break;
  }
  std::vector<CString> names;
  for (auto* s : sel) names.push_back(s->name);
  SetGroupTitle(IDC_PS_BAND_GROUP, title, TRUE, JoinNamesForTitle(names));
}

// Typing -2 with a factor of 0.001 stores 0.002 for Rmr but -0.002 for Tp; Trc takes the signed
// value in option2.
void CParametersSettings::OnLevelChange() {
  if (m_bFilling || m_nBandRow != ROW_LEVEL || !ReadNumber(IDC_PS_LEVEL, m_level)) return;
  const double mm = m_level.value * ZUnitFactor();
  for (auto* e : SelectedEntries()) {
    if (NameIn(*e, {u"Trc"}))
      e->option2 = mm;
    else
      e->option1 = NameIn(*e, {u"Tp"}) ? mm : std::fabs(mm);
  }
}

void CParametersSettings::OnReferenceChange() {
  if (m_bFilling) return;
  const int reference = m_referenceCombo.GetCurSel();
  // CB_ERR is negative and must not be stored as a reference.
  if (reference < 0) return;
  for (auto* e : SelectedEntries()) e->option2 = reference;
  ShowPercent(reference == 3 || reference == 4);
}

void CParametersSettings::OnPercentChange() {
  if (m_bFilling || !ReadNumber(IDC_PS_PERCENT, m_percent)) return;
  for (auto* e : SelectedEntries()) e->option3 = m_percent.value;
}

void CParametersSettings::OnFromChange() { ApplyBandLimit(IDC_PS_FROM, m_from, 0); }
void CParametersSettings::OnToChange() { ApplyBandLimit(IDC_PS_TO, m_to, 1); }

void CParametersSettings::ApplyBandLimit(UINT nID, TEditNumber& number, int nLimit) {
  if (m_bFilling || !ReadNumber(nID, number)) return;
  for (auto* e : SelectedEntries()) {
    // c1 and c2 are heights in mm; the other limits are percentages, HTrc's one setting further.
    double* settings[3] = {&e->option1, &e->option2, &e->option3};
    // For the percentage limits, 120 typed is stored as 100, while the edit keeps the typed text
    // until the next refresh. The "to" of HTrc lands on index 1 + 1, which is option3.
    if (m_nBandRow == ROW_C1_C2)
      *settings[nLimit] = number.value * ZUnitFactor();
    else
      *settings[nLimit + (NameIn(*e, {u"HTrc"}) ? 1 : 0)] = std::clamp(number.value, 0.0, 100.0);
  }
}

void CParametersSettings::OnThresholdChange() {
  if (m_bFilling || !ReadNumber(IDC_PS_THRESHOLD, m_threshold)) return;
  for (auto* e : SelectedEntries()) {
    // Editing the threshold also makes it the active mode, just as editing the multiple stores 1.
    e->option1 = 0;
    e->option3 = m_threshold.value;
  }
}

void CParametersSettings::OnMultipleChange() {
  if (m_bFilling || !ReadNumber(IDC_PS_MULTIPLE, m_multiple)) return;
  for (auto* e : SelectedEntries()) {
    e->option1 = 1;
    e->option2 = m_multiple.value;
  }
}

// ---- motif limits --------------------------------------------------------------------------------

void CParametersSettings::SetLimitText(UINT nID, double dValue) {
  // Restoring the old value, not zero, lets this be called while RefreshSettings is filling the
  // dialog.
  const int filling = m_bFilling;
  m_bFilling = 1;
  (nID == IDC_PS_LIMIT_A ? m_limitAEdit : m_limitBEdit).SetDouble(TRUE, dValue);
  m_bFilling = filling;
}

// With limits that cannot be edited, 0.5 and 2.5 are shown and neither button is checked.
void CParametersSettings::FillMotifLimits(const std::vector<TParamEntry*>& sel, BOOL bEnabled) {
  double a = 0.5, b = 2.5;
  if (bEnabled && !sel.empty()) {
    a = sel[0]->cutoff;
    b = sel[0]->option1;
  }
  // An exact comparison works because OnRecommendedLimits stores these very constants in mm.
  // Limits of 0.5 and 3 count as "other".
  const int mode = bEnabled && !(a == 0.5 && b == 2.5) ? 1 : 0;
  CheckDlgButton(IDC_PS_LIMITS_RECOMMENDED, bEnabled && mode == 0);
  CheckDlgButton(IDC_PS_LIMITS_OTHER, bEnabled && mode == 1);
  m_dLimitA = MotifLimitFromMm(m_pStudiable, a, CurrentComputationContext());
  m_dLimitB = MotifLimitFromMm(m_pStudiable, b, CurrentComputationContext());
  SetLimitText(IDC_PS_LIMIT_A, m_dLimitA);
  SetLimitText(IDC_PS_LIMIT_B, m_dLimitB);
}

void CParametersSettings::ApplyLimitsToSelection() {
  for (auto* e : SelectedEntries()) {
    // Both limits are written even if one was edited, because correcting one may have moved the
    // other.
    e->cutoff = MotifLimitToMm(m_pStudiable, m_dLimitA, CurrentComputationContext());
    e->option1 = MotifLimitToMm(m_pStudiable, m_dLimitB, CurrentComputationContext());
  }
}

void CParametersSettings::OnRecommendedLimits() {
  if (m_bFilling) return;
  m_dLimitA = MotifLimitFromMm(m_pStudiable, 0.5, CurrentComputationContext());
  m_dLimitB = MotifLimitFromMm(m_pStudiable, 2.5, CurrentComputationContext());
  SetLimitText(IDC_PS_LIMIT_A, m_dLimitA);
  SetLimitText(IDC_PS_LIMIT_B, m_dLimitB);
  for (auto* e : SelectedEntries()) {
    // The constants are stored directly, not converted back from the display unit, where rounding
    // could make FillMotifLimits take them for other limits.
    e->cutoff = 0.5;
    e->option1 = 2.5;
  }
}

void CParametersSettings::OnOtherLimits() {
  // While the motif group is hidden, the selected entries use cutoff and option1 for other
  // settings, which the limits would overwrite.
  if (m_bFilling || !GetDlgItem(IDC_PS_MOTIF_GROUP)->IsWindowVisible()) return;
  CheckDlgButton(IDC_PS_LIMITS_RECOMMENDED, 0);
  CheckDlgButton(IDC_PS_LIMITS_OTHER, 1);
  ApplyLimitsToSelection();
}

// lParam is the id of the limit that was edited. The method also calls itself for the second limit
// when the first one pushes it.
LRESULT CParametersSettings::OnLimitEdited(WPARAM, LPARAM lParam) {
  const UINT id = static_cast<UINT>(lParam);
  if (m_bFilling || (id != IDC_PS_LIMIT_A && id != IDC_PS_LIMIT_B)) return 0;
  CIso12085Prefs prefs;
  prefs.Load();
  const bool isA = id == IDC_PS_LIMIT_A;
  CCustomEdit& edit = isA ? m_limitAEdit : m_limitBEdit;
  double& current = isA ? m_dLimitA : m_dLimitB;
  // The preferences hold the allowed range of each limit in mm, so it is converted to the display
  // unit before the typed number is compared.
  const double lo = MotifLimitFromMm(m_pStudiable, isA ? prefs.m_dRLimitMin : prefs.m_dWLimitMin, CurrentComputationContext());
  const double hi = MotifLimitFromMm(m_pStudiable, isA ? prefs.m_dRLimitMax : prefs.m_dWLimitMax, CurrentComputationContext());
  CString text;
  edit.GetWindowText(text);
  text.Trim();
  double v = 0;
  // Text that is not a whole number string, or a value out of range, puts the last accepted limit
  // back and leaves the entries alone.
  if (!ParseWholeDouble(text, v) || v < lo || v > hi) {
    SetLimitText(id, current);
    return 0;
  }
  // The value as it is shown is the value kept.
  ParseWholeDouble(FormatNumberWithPrefs(v), v);
  current = v;
  SetLimitText(id, v);
  // Limit A has to stay below limit B. With B at 2.5, typing 3 for A moves B to 3.1, and the
  // nested call then treats B as if it had been typed.
  if (isA && m_dLimitA >= m_dLimitB) {
    m_dLimitB = m_dLimitA + 0.1;
    SetLimitText(IDC_PS_LIMIT_B, m_dLimitB);
    OnLimitEdited(0, IDC_PS_LIMIT_B);
  } else if (!isA && m_dLimitB <= m_dLimitA) {
    // The mirror case: with A at 0.5, typing 0.4 for B moves A down to 0.3.
    m_dLimitA = m_dLimitB - 0.1;
    SetLimitText(IDC_PS_LIMIT_A, m_dLimitA);
    OnLimitEdited(0, IDC_PS_LIMIT_A);
  }
  // Comes after the correction above, so that the entries end with the adjusted pair.
  ApplyLimitsToSelection();
  return 0;
}
