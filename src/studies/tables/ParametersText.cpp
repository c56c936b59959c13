// The table's text: title and notes, the groups of parameters under their family and filter
// headings, the value and description lines with their conditions, and the remarks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KXMatrix16.h"
#include "ComputationSettings.h"
#include "AngleFormat.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "NumbersPrefs.h"
#include "ParametersReserve.h"
#include "Preferences.h"
#include "RegistryHelpers.h"
#include "ProfileAccess.h"
#include "RichEditCtrlForTextReserve.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"

namespace {

// Marks an entry whose computation gave no result. It is compared with ==, so the computing side
// has to store this exact number. FormatValueText turns it into stars and BuildGroupHeading takes
// it as a sign that a filter could not run.
constexpr double kNoValue = -8888.0;

CString Str(UINT nID) {
  CString s;
  s.LoadString(nID);
  return s;
}

// The fallback keeps the style settings under a usable section when the string resource is absent.
CString GeneralSectionName() {
  CString s = Str(IDS_PARAMETERS_GENERAL_SECTION);
  return s.IsEmpty() ? CString(u"General\\Parameters") : s;
}

// Filter names of the roughness, waviness and EBT headings.
CString FilterNameA(LONG nType) {
  switch (nType) {
    case 2: return Str(IDS_FILTER_GAUSSIAN);
    case 3: return Str(IDS_FILTER_2CR_PC);
    case 4: return Str(IDS_FILTER_2CR);
    case 5: return Str(IDS_FILTER_DOUBLE_GAUSSIAN);
    case 7: return Str(IDS_FILTER_SPLINE);
    case 9: return Str(IDS_FILTER_ROBUST_GAUSSIAN);
    default: return CString();
  }
}

// Filter names of the Rk, straightness and areal headings.
CString FilterNameB(LONG nType, BOOL bDoubleGaussian = TRUE) {
  // Type 0 has a name here, unlike in FilterNameA. The straightness heading passes FALSE, which
  // leaves type 5 without a name.
  switch (nType) {
    case 0: return Str(IDS_FILTER_NOT_FILTERED);
    case 2: return Str(IDS_FILTER_TITLE_GAUSSIAN);
    case 5: return bDoubleGaussian ? Str(IDS_FILTER_DOUBLE_GAUSSIAN) : CString();
    case 7: return Str(IDS_FILTER_SPLINE);
    case 9: return Str(IDS_FILTER_ROBUST_GAUSSIAN);
    default: return CString();
  }
}

// ", cut-off mm" or ", inch cut-off in" by the unit system.
CString MetricOrInchCutoff(double dMm) {
  // The leading comma belongs to the result, so headings append it directly after the filter name.
  CString s(u", ");
  if (IsMetricSystem()) s += FormatDisplayValue(dMm) + u" mm";
  else s += FormatDisplayValue(CutoffMmToInch(dMm)) + u" in";
  return s;
}

// The catalogue decides the unit kind. The entry's own kind counts only when its id has no
// catalogue row.
LONG UnitKindOf(const TParamEntry& e, BOOL b2D) {
  const TParamEntry* row = GetCatalogueRow(b2D, e.id);
  return row ? row->typeUnit : e.typeUnit;
}

// The same id names different parameters in profile and areal tables, so callers in
// FormatCondition pair each list with a test of b2D.
bool In(LONG id, std::initializer_list<LONG> ids) {
  for (LONG i : ids)
    if (i == id) return true;
  return false;
}

}  // namespace

// ---- styles ----

void CParametersReserve::SetDefaultHeaderStyles() {
  const CString section = GeneralSectionName();
  // A single setting shows or hides both the title and the notes.
  const BOOL show = ShellGetProfileInt(section, u"DisplayTitle", 1) != 0;
  m_TitleStyle.m_bVisible = show;
  m_TitleStyle.m_Style.Set(u"ARIAL", 12, 0, TRUE, FALSE, FALSE, 1, 4);
  m_NotesStyle.m_bVisible = show;
  m_NotesStyle.m_Style.Set(u"Courier New", 8, 0, FALSE, FALSE, FALSE, 1, 4);
}

void CParametersReserve::SetDefaultFilterStyle() {
  m_FilterStyle.m_bVisible = ShellGetProfileInt(GeneralSectionName(), u"DisplayFilters", 1) != 0;
  m_FilterStyle.m_Style.Set(u"Courier New", 8, 0, FALSE, FALSE, FALSE, 1, 4);
}

// Adds one descriptor per entry in list order, because StyleOfEntry later finds a style by the
// entry's index alone. It appends without emptying m_ParameterStyles, so the array has to be empty
// beforehand.
void CParametersReserve::BuildDefaultParameterStyles() {
  if (m_ParamList.GetCount() == 0) return;
  const CString section = GeneralSectionName();
  // This setting governs the line with the value, and DisplayNames the description line below it.
  // By default the values show and the descriptions do not.
  const BOOL visible = ShellGetProfileInt(section, u"DisplayISONames", 1) != 0;
  const BOOL names = ShellGetProfileInt(section, u"DisplayNames", 0) != 0;
  const CString face = ShellGetProfileString(section, u"ParameterFontName", u"Courier New");
  const int size = CRegistryHelpers::ReadUserRegistryShort(section, u"ParameterFontSize", 8);
  int colour = CRegistryHelpers::ReadUserRegistryShort(section, u"ParameterColor", 0);
  // A colour index outside the table of standard colours is the default one.
  if (colour < 0 || colour > 40) colour = 0;
  const BOOL bold = ShellGetProfileInt(section, u"ParameterBold", 0) != 0;
  const BOOL italic = ShellGetProfileInt(section, u"ParameterItalic", 0) != 0;
  const BOOL underlined = ShellGetProfileInt(section, u"ParameterUnderlined", 0) != 0;
  for (int i = 0; i < m_ParamList.GetCount(); ++i) {
    auto* d = new CDisplayedValueDescriptor;
    d->m_bVisible = visible;
    d->m_bSecondaryFlag = names;
    // A stored size of 0 or less would give unusable text, so it falls back to 8.
    d->m_Style.Set(face, size > 0 ? size : 8, colour, bold, italic, underlined, 1, 4);
    d->m_strName = m_ParamList.GetEntry(i)->name;
    m_ParameterStyles.Add(d);
  }
}

// ---- rich text helpers ----

void CParametersReserve::AppendText(const CString& strText) {
  // ReplaceSel puts the text in place of the selection and leaves the insertion point behind it,
  // so successive calls append. This relies on the selection having been collapsed first, as
  // BuildText does by clearing the control.
  if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->ReplaceSel(strText);
}

void CParametersReserve::AppendStyled(const CDisplayedValueDescriptor& style, const CString& strText) {
  // The style has to be set first, since inserted text takes the character format in force at the
  // insertion point.
  ApplyStyleDescriptor(style.m_Style);
  AppendText(strText);
}

void CParametersReserve::SetTableParagraph(BOOL bCentred) {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  PARAFORMAT pf{};
  pf.cbSize = sizeof(pf);
  // The control reads only the members named in the mask. A centred paragraph therefore keeps the
  // tab stops it had, while a left-aligned one gets the three from kTabStops that the value lines
  // depend on.
  pf.dwMask = PFM_ALIGNMENT | (bCentred ? 0 : PFM_TABSTOPS);
  pf.wAlignment = bCentred ? PFA_CENTER : PFA_LEFT;
  if (!bCentred) {
    pf.cTabCount = 3;
    for (int i = 0; i < 3; ++i) pf.rgxTabs[i] = kTabStops[i];
  }
  m_pEdit->SetParaFormat(pf);
}

// ---- header ----

void CParametersReserve::BuildHeaderTexts() {
  const CKXObject* node = GetNodeStudiable();
  m_strTitle.Empty();
  // A node that is neither a single matrix nor a series gets a title made of the closing line
  // break alone.
  if (const auto* matrix = dynamic_cast<const CKXMatrix16*>(node)) {
    m_strTitle = Str(matrix->GetNy() == 1 ? IDS_PARAMETERS_ON_PROFILE : IDS_PARAMETERS_ON_SURFACE);
    m_strTitle += u" " + matrix->GetShortName() + u"\n";
  } else if (const auto* series = dynamic_cast<const CKXMatrix16Series*>(node)) {
    const int count = static_cast<int>(series->GetMemberArraySize());
    // The row count is read only when the series has members. An empty series is worded as one of
    // profiles.
    const BOOL profiles = count == 0 || series->GetReferenceNy() == 1;
    m_strTitle = Str(profiles ? IDS_PARAMETERS_ON_PROFILE_SERIES : IDS_PARAMETERS_ON_SURFACE_SERIES);
    m_strTitle += u" " + series->GetShortName() + u"\n";
    CString contains;
    // The resource text serves as the format string, so every translation must keep one integer
    // placeholder for the count.
    contains.Format(Str(profiles ? IDS_SERIES_CONTAINS_PROFILES : IDS_SERIES_CONTAINS_SURFACES).GetString(), count);
    m_strTitle += contains + u"\n";
  }
  m_strTitle += u"\n";

  m_strNotes.Empty();
  CPreferences& prefs = GetPreferences();
  if (m_ParamList.Is2D()) {
    BOOL roughOrWavy = FALSE;
    for (int i = 0; i < m_ParamList.GetCount(); ++i) {
      const LONG family = m_ParamList.GetEntry(i)->family;
      // Families 1 and 2 are roughness and waviness, and the note on sampling lengths appears only
      // when the list holds one of them.
      if (family == 1 || family == 2) roughOrWavy = TRUE;
    }
    if (roughOrWavy) {
      const CSamplingLengthPrefs& sl = prefs.m_SamplingLengthPrefs;
      if (sl.m_nMode == 0) m_strNotes += Str(IDS_PARAMETERS_SL_AVERAGE);
      else if (sl.m_nMode == 1) {
        CString s;
        s.Format(Str(IDS_PARAMETERS_SL_FIRST).GetString(), sl.m_nCount);
        m_strNotes += s;
      } else m_strNotes += Str(IDS_PARAMETERS_SL_FULL);
      m_strNotes += u"\n";
    }
    const CMicroroughnessPrefs& mr = prefs.m_MicroroughnessPrefs;
    if (mr.m_bFilter) {
      const BOOL metric = IsMetricSystem();
      // The factor goes from millimetres to micrometres or from inches to microinches. For
      // example, 0.0025 mm gives 2.5 and 0.0001 in gives 100.
      const double value = CutoffToDisplayUnit(CString(), mr.GetLambdaS(), CurrentComputationContext()) * (metric ? 1000.0 : 1000000.0);
      const CString unit = SubstituteMicroSign(CString(metric ? u"\u00B5m" : u"\u00B5in"));
      CString s;
      // The format takes the number first and the unit second, and translated strings must keep
      // that order.
      s.Format(Str(IDS_PARAMETERS_MR_ON).GetString(), value, unit.GetString());
      m_strNotes += s;
    } else {
      m_strNotes += Str(IDS_PARAMETERS_MR_OFF);
    }
    m_strNotes += u"\n";
  } else {
    m_strNotes += Str(prefs.m_3DParametersPrefs.m_bISOBased ? IDS_PT_NOTES_ISO : IDS_PT_NOTES_EUR);
    m_strNotes += u"\n";
  }
}

void CParametersReserve::WriteHeader() {
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->SetSel(0, -1);
  ClearBoldItalic();
  if (m_TitleStyle.m_bVisible) {
    SetTableParagraph(TRUE);
    AppendStyled(m_TitleStyle, m_strTitle);
  }
  // This comes before the early return below because the parameter lines need left alignment and
  // tab stops even when no notes are written.
  SetTableParagraph(FALSE);
  const CKXObject* node = GetNodeStudiable();
  const int kind = node ? node->GetStudiableType() : 0;
  // For surfaces the notes are kept only if the list holds id 7, 13 or 15. For other kinds,
  // including a missing node, whose kind is 0, they depend on the style's visibility alone.
  if (kind == STUDIABLE_SURFACE || kind == STUDIABLE_SURFACE_SERIES) {
    BOOL notes = FALSE;
    for (int i = 0; i < m_ParamList.GetCount(); ++i)
      if (In(m_ParamList.GetEntry(i)->id, {7, 13, 15})) notes = TRUE;
    if (!notes) return;
  }
  if (m_NotesStyle.m_bVisible) {
    ApplyStyleDescriptor(m_NotesStyle.m_Style);
    BuildHeaderTexts();
    AppendText(m_strNotes);
  }
}

// ---- group headings ----

void CParametersReserve::BuildGroupHeading(const TParamEntry& leader) {
  // Builds the heading from the group's first entry, which stands for the whole group because
  // WriteGroups joins entries on the properties shown here. As a side effect it collects the
  // warnings that WriteRemarks prints at the end.
  const CKXBaseMatrix* matrix = LabelMatrix();
  if (!matrix) return;
  const LONG family = leader.family;
  CString h;
  if (m_ParamList.Is2D()) {
    // The family is the index, so the order of this table is fixed. Slot 9 is 0 because that
    // family takes its title from the separate test below.
    static const UINT kTitles[] = {IDS_PT_FAMILY_UNFILTERED, IDS_PT_FAMILY_ROUGHNESS, IDS_PT_FAMILY_WAVINESS,
                                   IDS_PT_FAMILY_RK,         IDS_PT_FAMILY_MOTIFS,    IDS_PT_FAMILY_EBT,
                                   IDS_PT_FAMILY_PLASTIC,    IDS_PT_FAMILY_STRAIGHTNESS, IDS_PT_FAMILY_ROUNDNESS,
                                   0,                        IDS_PT_FAMILY_PELZOR};
    if (family == 9) h = Str(IDS_PT_FAMILY_PAINT);
    else if (family >= 0 && family <= 10) h = Str(kTitles[family]);
    const CString xUnit = matrix->GetLengthUnit(AXIS_X);
    switch (family) {
      case 1:
      case 2:
      case 5: {
        const CString cutoff = FormatDisplayValue(CutoffToDisplayUnitForStudiable(leader.cutoff, matrix, CurrentComputationContext())) + u" " + xUnit;
        h += u", " + FilterNameA(leader.filterType) + u", " + cutoff;
        // The filter needs a profile at least one cut-off long: without it every value of the group
        // is a row of stars, which the remark explains.
        const double length = matrix->GetStepMm(AXIS_X) * std::max(matrix->GetNx() - 1, 1);
        // The length covers Nx - 1 steps, and at least one. With 1001 points 0.001 mm apart it is
        // 1 mm, so a cut-off of 2.5 mm raises the remark. The test for an empty remark lets the
        // first group concerned keep it, and later groups do not overwrite it.
        if (leader.filterType != 0 && leader.cutoff > length && m_strCutoffRemark.IsEmpty())
          m_strCutoffRemark.Format(Str(IDS_PT_CUTOFF_WARNING).GetString(), cutoff.GetString(),
                                   (FormatDisplayValue(CutoffToDisplayUnitForStudiable(length, matrix, CurrentComputationContext())) + u" " + xUnit).GetString());
        break;
      }
      case 3:
        h += u", " + FilterNameB(leader.filterType);
        // An unfiltered group has no cut-off worth showing.
        if (leader.filterType != 0) h += MetricOrInchCutoff(leader.cutoff);
        break;
      case 4: {
        // Motifs have no filter: cutoff and option1 hold the two motif limits instead, which is
        // why WriteGroups compares both for this family.
        h += u", " + FormatDisplayValue(MotifLimitFromMm(matrix, leader.cutoff, CurrentComputationContext())) + u" " + xUnit + u" - " +
             FormatDisplayValue(MotifLimitFromMm(matrix, leader.option1, CurrentComputationContext())) + u" " + xUnit;
        // A range of stored heights below 150 raises the warning: values from 100 to 240 span 140
        // and do so. The cast makes the subtraction floating point, so it cannot overflow an
        // integer type.
        if (const auto* m16 = dynamic_cast<const CKXMatrix16*>(matrix))
          if (static_cast<double>(m16->GetZMax()) - m16->GetZMin() < 150) m_bIso12085Warning = TRUE;
        break;
      }
      case 7:
        h += u", LSLI, " + FilterNameB(leader.filterType, FALSE);
        if (leader.filterType != 0) h += MetricOrInchCutoff(leader.cutoff);
        break;
      case 8: h += u", LSCI, " + Str(IDS_FILTER_TITLE_GAUSSIAN) + MetricOrInchCutoff(leader.cutoff); break;
      default: break;
    }
  } else {
    static const UINT kTitles[] = {IDS_PT_FAMILY_AMPLITUDE, IDS_PT_FAMILY_AREA_VOLUME, IDS_PT_FAMILY_SPATIAL,
                                   IDS_PT_FAMILY_HYBRID,    IDS_PT_FAMILY_FUNCTIONAL,  0,
                                   IDS_PT_FAMILY_FLATNESS,  IDS_PT_FAMILY_PELZOR};
    // The zero in slot 5 is tested before loading, so that family gets an empty title.
    if (family >= 0 && family <= 7 && kTitles[family]) h = Str(kTitles[family]);
    // Only these two areal families show a filter, and family 6 also names its reference plane.
    if (family == 4 || family == 6) {
      h += u", ";
      if (family == 6) h += u"LSPL, ";
      h += FilterNameB(leader.filterType);
      if (leader.filterType != 0) h += MetricOrInchCutoff(leader.cutoff);
    }
  }
  // Shorter than the profile, the cut-off may still be past what its filter takes (half the length for
  // the Gaussian filter): the group's stars then need the same word, with the longest cut-off that runs.
  TParamEntry longest = leader;
  // The clamp works on the copy, so leader.cutoff stays as requested and the remark can quote both
  // lengths. Only the leader's value is examined, not those of the entries that join it.
  if (leader.filterType != 0 && leader.value == kNoValue && m_strCutoffRemark.IsEmpty() &&
      ClampCutoffToStudiable(longest, matrix)) {
    const CString unit = matrix->GetLengthUnit(AXIS_X);
    auto shown = [&](double mm) { return FormatDisplayValue(CutoffToDisplayUnitForStudiable(mm, matrix, CurrentComputationContext())) + u" " + unit; };
    m_strCutoffRemark.Format(Str(IDS_PT_CUTOFF_FILTER_WARNING).GetString(), shown(leader.cutoff).GetString(),
                             shown(longest.cutoff).GetString());
  }
  // The line breaks set the heading apart from the group before it and from its own lines.
  m_strGroupHeading = u"\n" + h + u"\n\n";
}

// ---- conditions and values ----

CString CParametersReserve::FormatCondition(const TParamEntry& e, const CKXBaseMatrix* pStudiable) const {
  // Gives the bracketed setting behind a value, such as a cutting height or a pair of percentages.
  // The meaning of option1 to option3 depends on the id, so each branch reads them its own way. An
  // id without a branch gives an empty text.
  if (!pStudiable) return CString();
  const BOOL b2D = m_ParamList.Is2D();
  const CString z = pStudiable->GetLengthUnit(AXIS_Z);
  const double zFactor = UnitToMillimetreFactor(z);
  // Heights are held in millimetres and shown in the Z unit. With micrometres the factor is 0.001,
  // so 0.002 mm shows as 2. A factor that is not positive leaves the millimetre value and avoids a
  // division by zero.
  auto inZ = [&](double mm) { return FormatDisplayValue(zFactor > 0 ? mm / zFactor : mm); };
  auto v = [](double d) { return FormatDisplayValue(d); };
  const LONG id = e.id;
  CString s;
  if ((!b2D && In(id, {8, 35})) || (b2D && In(id, {8, 18, 28, 92, 93, 94, 119, 120, 121}))) {
    s = u"(" + inZ(e.option1) + u" " + z + u" ";
    // option2 chooses the reference for the height in option1. Only cases 3 and 4 also use
    // option3, as a percentage. An unknown choice clears the text already begun, so no open
    // bracket is left.
    switch (TruncateSetting(e.option2)) {
      case 0: s += Str(IDS_PS_OVER_MEAN_PLANE) + u")"; break;
      case 1: s += Str(IDS_PS_UNDER_MEAN_PLANE) + u")"; break;
      case 2: s += Str(IDS_PS_UNDER_HIGHEST_PEAK) + u")"; break;
      case 3: s += Str(IDS_PARAMETERS_OVER_REF) + u" " + v(e.option3) + u"%)"; break;
      case 4: s += Str(IDS_PARAMETERS_UNDER_REF) + u" " + v(e.option3) + u"%)"; break;
      default: s.Empty(); break;
    }
  } else if (b2D && id == 46) {
    // This id keeps its height in option2, and id 47 its percentages in option2 and option3, one
    // place further on than in the neighbouring branches.
    s = u"(" + inZ(e.option2) + u" " + z + u")";
  } else if ((!b2D && In(id, {9, 47})) || (b2D && In(id, {9, 19, 29, 122, 123, 124}))) {
    s = u"(" + v(e.option1) + u"%-" + v(e.option2) + u"%)";
  } else if (b2D && id == 47) {
    s = u"(" + v(e.option2) + u"%-" + v(e.option3) + u"%)";
  } else if (!b2D && In(id, {36, 37})) {
    s = u"(" + v(e.option1) + u" %)";
  } else if (!b2D && id == 12) {
    s = u"(" + inZ(e.option1) + u" " + z + u" ; " + inZ(e.option2) + u" " + z + u")";
  } else if (b2D && In(id, {74, 79, 84})) {
    // option1 is the full width of a band and the text shows half of it on either side: a width of
    // 4 µm appears as +/- 2 µm.
    s = u"(+/- " + FormatDisplayValue((zFactor > 0 ? e.option1 / zFactor : e.option1) * 0.5) + u" " + z + u")";
  } else if (b2D && In(id, {69, 70, 71})) {
    // option1 acts as a switch here: when it is not 0 the limit is a multiple of R'av taken from
    // option2, otherwise it is the height in option3.
    if (e.option1 != 0) s = u"(" + v(e.option2) + u" x R'av)";
    else s = u"(" + v(e.option3) + u" " + z + u")";
  } else if (b2D && In(id, {116, 117, 118})) {
    s = u"(" + v(e.option1) + u"%)";
  } else if (b2D && id == 152) {
    s.Format(u"( CutDp : %s %s )", inZ(e.option1).GetString(), z.GetString());
  } else if (b2D && id == 153) {
    s.Format(u"( Tp : %s %%)", v(e.option1).GetString());
  } else if (b2D && In(id, {154, 155})) {
    // The axis offset is added after the conversion because it is already in the Z unit. The
    // result is a height on the displayed axis, whereas the band below is a width and takes no
    // offset.
    const double level = pStudiable->GetAxisOffset(AXIS_Z) + (zFactor > 0 ? e.option1 / zFactor : e.option1);
    s.Format(u"( Level : %s %s)", FormatDisplayValue(level).GetString(), z.GetString());
  } else if (b2D && In(id, {156, 157})) {
    s.Format(u"( Band : %s %s)", inZ(e.option1).GetString(), z.GetString());
  }
  return SubstituteMicroSign(s);
}

// Builds what follows the equals sign: value, unit, a tab and the condition. The optional pUnit is
// filled before the first return, so a caller gets the unit even for a value that prints as stars.
CString CParametersReserve::FormatValueText(const TParamEntry& e, const CKXBaseMatrix* pStudiable, CString* pUnit) const {
  const CString unit = SubstituteMicroSign(GetParameterUnit(e, pStudiable, ParameterComputationContext()));
  if (pUnit) *pUnit = unit;
  const CString condition = FormatCondition(e, pStudiable);
  if (e.value == kNoValue) return u"*****\t" + condition;
  const LONG kind = UnitKindOf(e, m_ParamList.Is2D());
  // Kind 18 follows the user's number preferences rather than the common display format.
  if (kind == 18) return FormatNumberWithPrefs(e.value) + u" " + unit + u"\t" + condition;
  if (kind == 17) {
    const double degrees = std::trunc(e.value);
    const double fraction = (e.value - degrees) * 60.0;
    // Rounds to the nearest minute, away from zero on a half. For 12.51 the fraction is 30.6
    // minutes, which becomes 31. The extra 1e-9 makes a half that floating point left slightly low
    // still round outwards.
    const double minutes = std::trunc(fraction >= 0 ? fraction + 0.500000001 : fraction - 0.5 - 1e-9);
    return FormatAngleWithPrefs(degrees) + u"\u00B0 " + FormatDisplayValue(minutes) + u"'" + condition;
  }
  const CString value = unit == u"\u00B0" ? FormatAngleWithPrefs(e.value) : FormatDisplayValue(e.value);
  return value + u" " + unit + u"\t" + condition;
}

// ---- lines and groups ----

const CDisplayedValueDescriptor* CParametersReserve::StyleOfEntry(int i) const {
  // A null result means there are fewer styles than entries, and WriteGroups stops there.
  return i < m_ParameterStyles.GetSize() ? m_ParameterStyles[i] : nullptr;
}

void CParametersReserve::WriteGroupEntry(int i, const CDisplayedValueDescriptor& style, const CKXBaseMatrix* pStudiable) {
  WriteEntryLines(*m_ParamList.GetEntry(i), style, pStudiable);
}

void CParametersReserve::WriteEntryLines(const TParamEntry& e, const CDisplayedValueDescriptor& style,
                                         const CKXBaseMatrix* pStudiable) {
  const CString value = FormatValueText(e, pStudiable);
  CString description;
  // The description is found by adding the id to a base, so the string resources must be numbered
  // in the same order as the parameter ids.
  description.LoadString(static_cast<UINT>(
      (m_ParamList.Is2D() ? IDS_PROFILE_PARAMETER_DESCRIPTION_BASE : IDS_AREAL_PARAMETER_DESCRIPTION_BASE) + e.id));
  // Needed for each entry, because the description line of the previous one may have left the
  // notes style in force.
  ApplyStyleDescriptor(style.m_Style);
  if (style.m_bVisible) AppendText(u"\t" + CString(e.name) + m_strNameSuffix + u"\t= " + value + u"\n");
  if (style.m_bSecondaryFlag) AppendStyled(m_NotesStyle, u"\t\t  " + description + u" " + m_strCommentSuffix + u"\n");
}

// Makes repeated passes over the list. The first entry not yet written leads a group, and later
// ones that match it join under its heading even when they are not adjacent. With families 1, 2, 1
// the first and third entries come together, then the second. FALSE means a style was missing, and
// BuildText then leaves out the remarks.
BOOL CParametersReserve::WriteGroups(const CKXBaseMatrix* pStudiable, BOOL bSeries) {
  const int n = m_ParamList.GetCount();
  const BOOL b2D = m_ParamList.Is2D();
  std::vector<bool> written(static_cast<size_t>(n), false);
  for (;;) {
    int lead = 0;
    while (lead < n && written[static_cast<size_t>(lead)]) ++lead;
    if (lead >= n) return TRUE;
    const TParamEntry leader = *m_ParamList.GetEntry(lead);
    BuildGroupHeading(leader);
    if (m_FilterStyle.m_bVisible) AppendStyled(m_FilterStyle, m_strGroupHeading);
    for (int i = lead; i < n; ++i) {
      if (written[static_cast<size_t>(i)]) continue;
      const CDisplayedValueDescriptor* style = StyleOfEntry(i);
      // A missing style ends the text where it stands.
      if (!style) return FALSE;
      const TParamEntry& e = *m_ParamList.GetEntry(i);
      // In a series, a difference in the handling of end effects does not split a group.
      const bool sameGrouping = bSeries || e.manageEndEffects == leader.manageEndEffects;
      bool joins;
      // The leader joins without being compared, so each pass writes at least one entry and the
      // outer loop ends even if a cut-off is not a number and thus unequal to itself. Family 9
      // joins whatever its filter, since its heading shows none.
      if (i == lead) joins = true;
      else if (b2D && e.family == 9 && leader.family == 9) joins = true;
      else if (b2D && e.family == 4)
        joins = e.cutoff == leader.cutoff && sameGrouping && e.option1 == leader.option1;
      else
        joins = e.family == leader.family && e.filterType == leader.filterType && e.cutoff == leader.cutoff && sameGrouping;
      if (!joins) continue;
      written[static_cast<size_t>(i)] = true;
      WriteGroupEntry(i, *style, pStudiable);
    }
  }
}

// Rebuilds the whole text. The warnings are reset first because BuildGroupHeading sets them again,
// and the remarks come last because they are known only once all headings are built.
void CParametersReserve::BuildText(void*) {
  m_bIso12085Warning = FALSE;
  m_strCutoffRemark.Empty();
  if (!BoundMatrix() || !m_pEdit || !m_pEdit->m_hWnd) return;
  m_pEdit->SendMessage(EM_HIDESELECTION, TRUE, 0);
  m_pEdit->SetSel(0, -1);
  m_pEdit->Clear();
  WriteHeader();
  if (WriteGroups(BoundMatrix(), FALSE)) WriteRemarks();
}

// Nothing is written, not even the heading, when no group raised a warning. The remark lines carry
// on in the filter style applied for that heading.
void CParametersReserve::WriteRemarks() {
  if (!m_bIso12085Warning && m_strCutoffRemark.IsEmpty()) return;
  AppendStyled(m_FilterStyle, u"\n" + Str(IDS_PT_REMARKS) + u"\n");
  if (m_bIso12085Warning) AppendText(u"\t" + Str(IDS_PT_ISO12085_WARNING) + u"\n");
  if (!m_strCutoffRemark.IsEmpty()) AppendText(u"\t" + m_strCutoffRemark + u"\n");
}
