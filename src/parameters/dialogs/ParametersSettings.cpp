// The two lists, the family filter, the display options and styles, the advanced layout and the
// dialog's life. The settings groups are in ParametersSettingsGroups.cpp.
#include "ParametersSettings.h"

#include <algorithm>

#include "EditParameterList.h"
#include "KXBaseMatrix.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "UnitFamilies.h"
#include "resource.h"

namespace {

// The profile section for the dialog's own habits: the last family shown, the default name display
// and whether the advanced part is open.
constexpr const char16_t* kSection = u"General\\Parameters";

// One line of the family combo. The code is compared with the family of the catalogue rows, and -1
// lets all of them through.
struct TFamilyLine {
  UINT nString;  // 0: the fixed text
  int nCode;
};

// The order here is the order in the combo, and the chosen position, not the code, is what the
// profile keeps. Inserting or moving a line therefore changes what a stored choice means.
constexpr TFamilyLine kProfileLines[] = {
    {IDS_PS_FAMILY_ALL, -1},          {IDS_PS_FAMILY_PELZOR, 10},        {IDS_PS_FAMILY_UNFILTERED, 0},
    {IDS_PS_FAMILY_ROUGHNESS, 1},     {IDS_PS_FAMILY_WAVINESS, 2},       {IDS_PS_FAMILY_RK, 3},
    {IDS_PS_FAMILY_MOTIFS, 4},        {IDS_PS_FAMILY_STRAIGHTNESS, 7},   {IDS_PS_FAMILY_ROUNDNESS, 8},
    {IDS_PS_FAMILY_PLASTIC, 6},       {0, 9}};
// Codes are private to each table: 7 stands for the second line here but for straightness in the
// profile table, so a code can't be read without knowing the kind of list.
constexpr TFamilyLine kArealLines[] = {
    {IDS_PS_FAMILY_ALL, -1},       {IDS_PS_FAMILY_PELZOR, 7},     {IDS_PS_FAMILY_AMPLITUDE, 0},
    {IDS_PS_FAMILY_AREA_VOLUME, 1}, {IDS_PS_FAMILY_SPATIAL, 2},   {IDS_PS_FAMILY_HYBRID, 3},
    {IDS_PS_FAMILY_FUNCTIONAL, 4}, {IDS_PS_FAMILY_FLATNESS, 6},   {IDS_PS_FAMILY_SPIN, 5}};

}  // namespace

BEGIN_MESSAGE_MAP(CParametersSettings, CBaseDialog)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_PS_FAMILY, &CParametersSettings::OnFamilyChange)
ON_BN_CLICKED(IDC_PS_COPY, &CParametersSettings::OnCopy)
ON_LBN_DBLCLK(IDC_PS_AVAILABLE, &CParametersSettings::OnCopy)
ON_BN_CLICKED(IDC_PS_COPY_ALL, &CParametersSettings::OnCopyAll)
ON_BN_CLICKED(IDC_PS_REMOVE, &CParametersSettings::OnRemove)
ON_BN_CLICKED(IDC_PS_REMOVE_ALL, &CParametersSettings::OnRemoveAll)
ON_LBN_SELCHANGE(IDC_PS_AVAILABLE, &CParametersSettings::OnAvailableSelChange)
ON_LBN_SELCHANGE(IDC_PS_SELECTED, &CParametersSettings::OnChosenSelChange)
ON_BN_CLICKED(3, &CParametersSettings::OnAdvanced)
ON_BN_CLICKED(IDC_PS_SHOW_DESCRIPTION, &CParametersSettings::OnShowDescription)
ON_MESSAGE(WM_KX_STYLE_CHANGED, &CParametersSettings::OnStyleChanged)
ON_CONTROL_RANGE(BN_CLICKED, IDC_PS_FILTER_NONE, IDC_PS_FILTER_ROBUST_GAUSSIAN, &CParametersSettings::OnFilterButton)
ON_BN_CLICKED(IDC_PS_END_EFFECTS, &CParametersSettings::OnEndEffects)
ON_CONTROL_RANGE(BN_CLICKED, IDC_PS_CUTOFF_1, IDC_PS_CUTOFF_5, &CParametersSettings::OnSuggestedCutoff)
ON_EN_CHANGE(IDC_PS_CUTOFF_EDIT, &CParametersSettings::OnCustomCutoffChange)
ON_EN_KILLFOCUS(IDC_PS_CUTOFF_EDIT, &CParametersSettings::OnCustomCutoffKillFocus)
ON_EN_CHANGE(IDC_PS_LEVEL, &CParametersSettings::OnLevelChange)
ON_CBN_SELCHANGE(IDC_PS_REFERENCE, &CParametersSettings::OnReferenceChange)
ON_EN_CHANGE(IDC_PS_PERCENT, &CParametersSettings::OnPercentChange)
ON_EN_CHANGE(IDC_PS_FROM, &CParametersSettings::OnFromChange)
ON_EN_CHANGE(IDC_PS_TO, &CParametersSettings::OnToChange)
ON_EN_CHANGE(IDC_PS_THRESHOLD, &CParametersSettings::OnThresholdChange)
ON_EN_CHANGE(IDC_PS_MULTIPLE, &CParametersSettings::OnMultipleChange)
ON_BN_CLICKED(IDC_PS_LIMITS_RECOMMENDED, &CParametersSettings::OnRecommendedLimits)
ON_BN_CLICKED(IDC_PS_LIMITS_OTHER, &CParametersSettings::OnOtherLimits)
ON_EN_SETFOCUS(IDC_PS_LIMIT_A, &CParametersSettings::OnOtherLimits)
ON_EN_SETFOCUS(IDC_PS_LIMIT_B, &CParametersSettings::OnOtherLimits)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CParametersSettings::OnLimitEdited)
ON_MESSAGE(CParametersSettings::kRelayoutMessage, &CParametersSettings::OnRelayout)
END_MESSAGE_MAP()

CParametersSettings::CParametersSettings(CWnd* pParent) : CBaseDialog(IDD_PARAMETERS_SETTINGS, pParent) {
  m_customCutoff.mode = 1;
  m_level.mode = m_percent.mode = m_from.mode = m_to.mode = m_threshold.mode = m_multiple.mode = 1;
  m_threshold.value = 1.0;
  m_threshold.text = u"1";
  m_multiple.value = 3.0;
  m_multiple.text = u"3";
}

// Only the descriptors are freed here. The entries hang on list box items and must go while those
// windows still exist, which OnDestroy sees to.
CParametersSettings::~CParametersSettings() { DeleteObArrayElements(m_Descriptors); }

// Makes deep copies, so edits in the dialog leave the caller's descriptors alone until they are
// copied back. A null element becomes a default descriptor, which lets the other methods
// dereference the elements without a test. The source must be another array, as the dialog's own
// is emptied first.
void CParametersSettings::CopyDescriptorsFrom(const TDisplayedValueDescriptorArray& source) {
  DeleteObArrayElements(m_Descriptors);
  for (INT_PTR i = 0; i < source.GetSize(); ++i)
    m_Descriptors.Add(source[i] ? new CDisplayedValueDescriptor(*source[i]) : new CDisplayedValueDescriptor);
}

// Frees what the target held and fills it with new objects that belong to the target, so they
// outlive the dialog.
void CParametersSettings::CopyDescriptorsTo(TDisplayedValueDescriptorArray& target) const {
  DeleteObArrayElements(target);
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i) target.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
}

CString CParametersSettings::JoinNamesForTitle(const std::vector<CString>& names) {
  CString joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) joined += u"/";
    joined += names[i];
  }
  // Up to 12 characters stay whole. "Ra/Rq/Rz/Rt/Rp" has 14, so it becomes its first 10 and three
  // dots: "Ra/Rq/Rz/R...".
  if (joined.GetLength() > 12) joined = joined.Left(10) + u"...";
  return joined;
}

// Looks the family up in the column for the kind of data, as the same code means different
// families. 0 means no topic, either because the row is missing (5 and 9) or because the areal
// column is 0 (8 and 10); RefreshStyle then hides the link.
UINT CParametersSettings::FamilyHelpTopic(BOOL bProfile, int nFamily) {
  static constexpr struct {
    int family;
    UINT profile, areal;
  } kTopics[] = {{0, 100517, 100523}, {1, 100517, 100524}, {2, 100517, 100528}, {3, 100518, 100527},
                 {4, 100519, 100526}, {6, 100520, 100525}, {7, 100521, 100531}, {8, 100522, 0},
                 {10, 100530, 0}};
  for (const auto& t : kTopics)
    if (t.family == nFamily) return bProfile ? t.profile : t.areal;
  return 0;
}

// ---- the lists' items ----------------------------------------------------------------------------

TParamEntry* CParametersSettings::EntryOf(const CListBox& list, int i) const {
  // Each item's data is a TParamEntry the dialog owns. The index must be valid: for a bad one the
  // list box returns LB_ERR, which arrives as a pointer that isn't null.
  return static_cast<TParamEntry*>(list.GetItemDataPtr(i));
}

const TParamEntry* CParametersSettings::GetAvailableEntry(int i) const { return EntryOf(m_availableList, i); }
const TParamEntry* CParametersSettings::GetChosenEntry(int i) const { return EntryOf(m_chosenList, i); }
// The count is 0 before the list box is attached and after it is destroyed, so callers may ask at
// any time.
int CParametersSettings::GetAvailableCount() const { return m_availableList.m_hWnd ? m_availableList.GetCount() : 0; }
int CParametersSettings::GetChosenCount() const { return m_chosenList.m_hWnd ? m_chosenList.GetCount() : 0; }

// Gives the positions in rising order. GetSel returns -1 on an error, hence the test for more than
// 0 rather than for nonzero.
std::vector<int> CParametersSettings::SelectedItems(const CListBox& list) const {
  std::vector<int> items;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetSel(i) > 0) items.push_back(i);
  return items;
}

// The pointers are borrowed from the list items and die with them, so the result must not be kept
// across a removal. Items without an entry are skipped, so it can be shorter than SelectedItems.
std::vector<TParamEntry*> CParametersSettings::SelectedEntries() {
  std::vector<TParamEntry*> entries;
  for (int i : SelectedItems(m_chosenList))
    if (TParamEntry* e = EntryOf(m_chosenList, i)) entries.push_back(e);
  return entries;
}

// May be called repeatedly: after OK or Cancel, OnDestroy comes here again and finds the lists
// empty. Each pointer is cleared as soon as its entry is deleted, so no item refers to freed
// memory while the list is being emptied.
void CParametersSettings::FreeItems(CListBox& list) {
  if (!list.m_hWnd) return;
  for (int i = 0; i < list.GetCount(); ++i) {
    delete EntryOf(list, i);
    list.SetItemDataPtr(i, nullptr);
  }
  list.ResetContent();
}

// Rebuilds the left list with the rows of one family, or of every family for -1. The outer loop
// adds them family by family, whatever their order in the catalogue.
void CParametersSettings::FillAvailable(int nFamilyCode) {
  FreeItems(m_availableList);
  const BOOL b2D = m_pList->Is2D();
  const TParamEntry* rows = b2D ? ProfileParameterCatalogue() : ArealParameterCatalogue();
  const int count = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
  const int families = b2D ? kProfileFamilies : kArealFamilies;
  for (int family = 0; family < families; ++family)
    for (int i = 0; i < count; ++i) {
      if (rows[i].family != family || (nFamilyCode != -1 && nFamilyCode != family)) continue;
      const int item = m_availableList.AddString(rows[i].name);
      // Each item gets its own copy, since FreeItems deletes what the items point to and the
      // catalogue rows must survive. The position comes from AddString because a sorting list box
      // may not append.
      m_availableList.SetItemDataPtr(item, new TParamEntry(rows[i]));
    }
}

// Fills the combo and m_familyCodes in step, so a combo position is also the index of its code.
// Needs m_pList, whose kind selects the table and the stored setting.
void CParametersSettings::FillFamilies() {
  const BOOL b2D = m_pList->Is2D();
  m_familyCombo.ResetContent();
  m_familyCodes.clear();
  const auto add = [&](const TFamilyLine& line) {
    m_familyCombo.AddString(LoadStringById(line.nString ? line.nString : IDS_PT_FAMILY_PAINT));
    m_familyCodes.push_back(line.nCode);
  };
  if (b2D)
    for (const TFamilyLine& line : kProfileLines) add(line);
  else
    for (const TFamilyLine& line : kArealLines) add(line);
  // Without a stored choice, a profile list opens on position 2, which is code 0, and an areal
  // list on position 1, which is code 7.
  m_nFamilyIndex = static_cast<int>(ShellGetProfileInt(kSection, b2D ? u"2DFamily" : u"3DFamily", b2D ? 2 : 1));
  // A stored position outside the table falls back to the first line, which shows all families.
  if (m_nFamilyIndex < 0 || m_nFamilyIndex >= static_cast<int>(m_familyCodes.size())) m_nFamilyIndex = 0;
  m_familyCombo.SetCurSel(m_nFamilyIndex);
  FillAvailable(m_familyCodes[static_cast<size_t>(m_nFamilyIndex)]);
}

// Without a studiable there is nothing to limit the cut-off by, and it stays as it is.
void CParametersSettings::ClampCutoff(TParamEntry& entry) const {
  if (m_pStudiable) ClampCutoffToStudiable(entry, m_pStudiable);
}

// Adds a copy of the entry to the chosen list with a descriptor at the same position, and returns
// FALSE when it adds nothing. An entry without the multi flag may stand there once. With bAgain
// false, one that matches a chosen entry in every compared setting is refused too.
BOOL CParametersSettings::CopyEntry(const TParamEntry& entry, BOOL bAgain) {
  if (!entry.multi && m_chosenList.FindStringExact(-1, entry.name) >= 0) {
    // FindStringExact ignores case; a name differing in case only is another parameter.
    for (int i = 0; i < m_chosenList.GetCount(); ++i) {
      CString text;
      m_chosenList.GetText(i, text);
      if (text == CString(entry.name)) return FALSE;
    }
  }
  auto* copy = new TParamEntry(entry);
  // Family 3 takes its cut-off from the stored preferences, not from the catalogue: choice 0 gives
  // 0.8, choice 1 gives 2.5, and any other the custom value.
  if (copy->family == 3) {
    CIso13565Prefs rk;
    rk.Load();
    copy->cutoff = rk.m_nCutoffChoice == 0 ? 0.8 : rk.m_nCutoffChoice == 1 ? 2.5 : rk.m_dCustomCutoff;
  } else if (copy->family != 4 && copy->filterType != PARAM_FILTER_NONE) {
    // The cut-off the user chose for the family's filter in this list, rather than the catalogue's.
    for (int i = 0; i < m_chosenList.GetCount(); ++i) {
      const TParamEntry* chosen = EntryOf(m_chosenList, i);
      // The first match decides. If a chosen entry of the same family and filter has cut-off 2.5,
      // the new one gets 2.5 and the same end-effect setting, whatever its catalogue row says.
      if (chosen && chosen->family == copy->family && chosen->filterType == copy->filterType) {
        copy->cutoff = chosen->cutoff;
        copy->manageEndEffects = chosen->manageEndEffects;
        break;
      }
    }
  }
  // Kept from before the limit is applied, so that the message can show both the cut-off asked for
  // and the one used.
  const double wanted = copy->cutoff;
  ClampCutoff(*copy);
  // Compared after clamping, because the chosen entries may already hold clamped cut-offs.
  // Comparing the value asked for would miss such a twin and add it again.
  if (!bAgain) {
    for (int i = 0; i < m_chosenList.GetCount(); ++i) {
      const TParamEntry* chosen = EntryOf(m_chosenList, i);
      if (chosen && chosen->id == copy->id && chosen->family == copy->family && chosen->filterType == copy->filterType &&
          chosen->cutoff == copy->cutoff && chosen->option1 == copy->option1 && chosen->option2 == copy->option2 &&
          chosen->option3 == copy->option3) {
        delete copy;
        return FALSE;
      }
    }
  }
  // Equal values mean that no message is waiting. Only the first clamp of a command is recorded,
  // so copying a whole family brings up one message at most.
  if (copy->cutoff != wanted && m_dClampedFrom == m_dClampedTo) {
    m_dClampedFrom = wanted;
    m_dClampedTo = copy->cutoff;
  }
  const int item = m_chosenList.AddString(copy->name);
  m_chosenList.SetItemDataPtr(item, copy);
  CStyleDescriptor style;
  style.m_strFontName = LoadStringById(IDS_FONT_FACE_FIXED);
  style.m_nFontSize = 8;
  auto* descriptor = new CDisplayedValueDescriptor;
  descriptor->m_Style = style;
  descriptor->m_bVisible = ShellGetProfileInt(kSection, u"DisplayISONames", 1) ? TRUE : FALSE;
  descriptor->m_bSecondaryFlag = ShellGetProfileInt(kSection, u"DisplayNames", 0) ? TRUE : FALSE;
  // The descriptor goes in at the position the list box gave the item. The two are matched by
  // index alone, so every insertion and deletion must touch both.
  m_Descriptors.InsertAt(item, descriptor);
  return TRUE;
}

// Removes the entry, its row and its descriptor together. The entry goes first, as its pointer is
// lost with the row. Items after i move down by one, so positions collected earlier no longer
// hold.
void CParametersSettings::DeleteChosen(int i) {
  delete EntryOf(m_chosenList, i);
  m_chosenList.DeleteString(static_cast<UINT>(i));
  if (i < m_Descriptors.GetSize()) {
    delete m_Descriptors[i];
    m_Descriptors.RemoveAt(i);
  }
}

// ---- life ----------------------------------------------------------------------------------------

BOOL CParametersSettings::OnInitDialog() {
  // Without a list to edit the dialog ends at once with 3, which a caller can tell from IDOK (1)
  // and IDCANCEL (2).
  if (!m_pList) {
    EndDialog(3);
    return FALSE;
  }
  CBaseDialog::OnInitDialog();
  m_availableList.SubclassDlgItem(IDC_PS_AVAILABLE, this);
  m_chosenList.SubclassDlgItem(IDC_PS_SELECTED, this);
  m_familyCombo.SubclassDlgItem(IDC_PS_FAMILY, this);
  m_referenceCombo.SubclassDlgItem(IDC_PS_REFERENCE, this);
  m_moreParametersLink.SubclassDlgItem(IDC_PS_MORE_PARAMETERS_LINK, this);
  m_moreParameterLink.SubclassDlgItem(IDC_PS_MORE_PARAMETER_LINK, this);
  m_limitAEdit.SubclassDlgItem(IDC_PS_LIMIT_A, this);
  m_limitBEdit.SubclassDlgItem(IDC_PS_LIMIT_B, this);
  // Stays set until the end of this method, to mark the changes the code makes to the controls as
  // not typed by the user.
  m_bFilling = 1;

  FillAvailable(-1);
  m_moreParametersLink.SetHelpTopic(100514);
  m_moreParameterLink.ShowWindow(SW_HIDE);

  // Must come before the next lines, which start the custom cut-off at the third suggestion.
  ComputeSuggestions();
  m_customCutoff.value = m_suggestions[2].dValue;
  m_customCutoff.text = FormatNumberWithPrefs(m_customCutoff.value);
  m_dPreviousCutoff = m_customCutoff.value;

  // The working copies of the caller's entries; the descriptors stay at their positions.
  const int count = m_nSingleMode ? std::min(m_pList->GetCount(), 1) : m_pList->GetCount();
  for (int i = 0; i < count; ++i) {
    const TParamEntry* e = m_pList->GetEntry(i);
    const int item = m_chosenList.AddString(e->name);
    m_chosenList.SetItemDataPtr(item, new TParamEntry(*e));
  }
  // One descriptor per chosen item, whatever the caller's array held.
  while (m_Descriptors.GetSize() < m_chosenList.GetCount()) m_Descriptors.Add(new CDisplayedValueDescriptor);
  // Surplus descriptors go from the end, so those that remain keep their items: with 5 descriptors
  // and 3 items, numbers 4 and 3 are deleted.
  while (m_Descriptors.GetSize() > m_chosenList.GetCount()) {
    delete m_Descriptors[m_Descriptors.GetSize() - 1];
    m_Descriptors.RemoveAt(m_Descriptors.GetSize() - 1);
  }
  // Selecting the only parameter at once lets RefreshSettings below show its settings without a
  // click.
  if (m_nSingleMode && m_chosenList.GetCount() > 0) m_chosenList.SetSel(0, TRUE);

  FillFamilies();

  // The motif limits group lies over the filter group, hidden until a motif parameter is selected.
  m_motifIds = {IDC_PS_MOTIF_GROUP,  IDC_PS_LIMITS_RECOMMENDED, IDC_PS_LIMITS_OTHER, IDC_PS_LIMIT_A,
                IDC_PS_LIMIT_A_UNIT, IDC_PS_LIMIT_B,            IDC_PS_LIMIT_B_UNIT};
  {
    CUIntArray ids;
    for (UINT id : m_motifIds) ids.Add(id);
    MoveControlGroup(IDC_PS_MOTIF_GROUP, this, ids, IDC_PS_FILTER_GROUP);
    ShowControls(this, ids, SW_HIDE);
  }
  // Only the non-metric case rewrites these texts; otherwise the template's wording stands. The
  // recommended limits start from 0.5 and 2.5 mm and are converted for display.
  if (!IsMetricSystem()) {
    const CString in(u"in");
    CString text;
    text.Format(LoadStringById(IDS_MOTIF_RECOMMENDED_LIMITS), FormatNumberWithPrefs(MotifLimitFromMm(m_pStudiable, 0.5, CurrentComputationContext())).GetString(),
                in.GetString(), FormatNumberWithPrefs(MotifLimitFromMm(m_pStudiable, 2.5, CurrentComputationContext())).GetString(), in.GetString());
    SetText(IDC_PS_LIMITS_RECOMMENDED, text);
    SetText(IDC_PS_LIMIT_A_UNIT, u"in -");
    SetText(IDC_PS_LIMIT_B_UNIT, u"in");
  }

  const UINT places[3] = {IDC_PS_TITLE_STYLE_PLACE, IDC_PS_FILTER_STYLE_PLACE, IDC_PS_PARAMETER_STYLE_PLACE};
  for (int i = 0; i < 3; ++i) {
    m_pStyleBars[i] = std::make_unique<CStyleBarView>();
    // The bars are numbered 1 to 3, and OnStyleChanged recognises the parameter bar by its 3.
    m_pStyleBars[i]->CreateBar(ChildRect(places[i]), this, i + 1);
  }
  // The third bar gets no style here: it shows that of the selected parameters, which RefreshStyle
  // sets.
  m_pStyleBars[0]->SetStyle(m_TitleDescriptor.m_Style);
  m_pStyleBars[1]->SetStyle(m_FilterDescriptor.m_Style);
  // Collected by position, so a control placed wholly inside the marker in the template opens and
  // closes with the advanced part without being named here.
  m_advancedChildren = ChildrenInside(ChildRect(IDC_PS_ADVANCED_MARKER));
  // The bars stand in the placeholders' places; the placeholders stay hidden.
  std::erase_if(m_advancedChildren, [](CWnd* c) {
    const int id = c->GetDlgCtrlID();
    return id == IDC_PS_TITLE_STYLE_PLACE || id == IDC_PS_FILTER_STYLE_PLACE || id == IDC_PS_PARAMETER_STYLE_PLACE;
  });
  for (auto& bar : m_pStyleBars) m_advancedChildren.push_back(bar.get());
  HideBandRow();

  m_nAdvancedState = CRegistryHelpers::ReadUserRegistryShort(kSection, u"AdvancedState", 0);
  // A stored value other than 0 or 1 counts as closed.
  if (m_nAdvancedState != 0 && m_nAdvancedState != 1) m_nAdvancedState = 0;
  if (m_nSingleMode) {
    // Changed in memory only, so the stored state still applies the next time several parameters
    // are edited. The button that toggles it is hidden just below.
    m_nAdvancedState = 0;
    for (UINT id : {3u, static_cast<UINT>(IDC_PS_COPY_ALL), static_cast<UINT>(IDC_PS_REMOVE), static_cast<UINT>(IDC_PS_REMOVE_ALL)})
      GetDlgItem(static_cast<int>(id))->ShowWindow(SW_HIDE);
  } else {
    GetDlgItem(IDC_PS_SINGLE_WARNING)->ShowWindow(SW_HIDE);
  }
  ApplyLayout();
  // The window's frame is known once it shows: the client area is measured again then.
  PostMessage(kRelayoutMessage);

  CString zUnit = m_pStudiable ? m_pStudiable->GetLengthUnit(AXIS_Z) : CString(u"mm");
  SetText(IDC_PS_LEVEL_UNIT, zUnit);
  // Set before UpdateData(FALSE), which carries them into the check boxes.
  m_bShowTitle = m_TitleDescriptor.m_bVisible ? 1 : 0;
  m_bShowFilter = m_FilterDescriptor.m_bVisible ? 1 : 0;
  UpdateData(FALSE);
  RefreshSettings();
  // An empty list can be accepted only if the caller's was empty too. For example, a dialog opened
  // on no parameters can be confirmed unchanged.
  GetDlgItem(IDOK)->EnableWindow(m_chosenList.GetCount() > 0 || m_pList->GetCount() == 0);
  m_bFilling = 0;
  return TRUE;
}

// Serves both directions: OnInitDialog fills the controls through it, and OnOK reads them back. A
// value that fails to read makes UpdateData return FALSE, and OnOK then keeps the dialog open.
void CParametersSettings::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PS_SHOW_TITLE, m_bShowTitle);
  DDX_Check(pDX, IDC_PS_SHOW_FILTER, m_bShowFilter);
  DDX_Text(pDX, IDC_PS_NAME_TEXT, m_strNameText);
  DDX_Text(pDX, IDC_PS_COMMENT_TEXT, m_strCommentText);
  DDX_EditNumber(pDX, IDC_PS_CUTOFF_EDIT, m_customCutoff);
  DDX_EditNumber(pDX, IDC_PS_LEVEL, m_level);
  DDX_EditNumber(pDX, IDC_PS_PERCENT, m_percent);
  DDX_EditNumber(pDX, IDC_PS_FROM, m_from);
  DDX_EditNumber(pDX, IDC_PS_TO, m_to);
  DDX_EditNumber(pDX, IDC_PS_THRESHOLD, m_threshold);
  DDX_EditNumber(pDX, IDC_PS_MULTIPLE, m_multiple);
}

// Nothing reaches the caller's list until the controls have been read successfully. The entries
// are copied out before FreeItems deletes them, and the style bars are read while their windows
// still exist.
void CParametersSettings::OnOK() {
  m_bFilling = 1;
  if (!UpdateData(TRUE)) {
    m_bFilling = 0;
    return;
  }
  const int n = m_chosenList.GetCount();
  m_pList->SetSize(n);
  for (int i = 0; i < n; ++i) m_pList->SetEntry(i, *EntryOf(m_chosenList, i));
  // The combo position is stored, under a separate name for each kind of list, and only on OK.
  ShellWriteProfileInt(kSection, m_pList->Is2D() ? u"2DFamily" : u"3DFamily", m_nFamilyIndex);
  FreeItems(m_availableList);
  FreeItems(m_chosenList);
  // Only the title and filter bars are read. Changes in the parameter bar are already in
  // m_Descriptors, put there by ApplyParameterStyle as they were made.
  m_pStyleBars[0]->GetStyle(m_TitleDescriptor.m_Style);
  m_TitleDescriptor.m_bVisible = m_bShowTitle ? TRUE : FALSE;
  m_pStyleBars[1]->GetStyle(m_FilterDescriptor.m_Style);
  m_FilterDescriptor.m_bVisible = m_bShowFilter ? TRUE : FALSE;
  m_bClosing = 1;
  EndDialog(IDOK);
}

// The caller's list needs no restoring, since all the work was done on copies. Settings written at
// the moment of a click, such as the advanced state, stay as they are.
void CParametersSettings::OnCancel() {
  m_bFilling = 1;
  FreeItems(m_availableList);
  FreeItems(m_chosenList);
  m_bClosing = 1;
  EndDialog(IDCANCEL);
}

void CParametersSettings::OnDestroy() {
  // A run ended otherwise than by OK or Cancel leaves no copy behind.
  m_bClosing = 1;
  m_bFilling = 1;
  // Must run before the lists are gone: the dialog gets WM_DESTROY ahead of its children, so the
  // items can still be read here.
  FreeItems(m_availableList);
  FreeItems(m_chosenList);
  CBaseDialog::OnDestroy();
}

// ---- list commands -------------------------------------------------------------------------------

void CParametersSettings::OnFamilyChange() {
  const int index = m_familyCombo.GetCurSel();
  // GetCurSel gives -1 when nothing is selected; the list then stays as it is.
  if (index < 0 || index >= static_cast<int>(m_familyCodes.size())) return;
  m_nFamilyIndex = index;
  FillAvailable(m_familyCodes[static_cast<size_t>(index)]);
}

// In single mode the copied parameter replaces the present one, so the chosen list is emptied
// first. AfterRemoval disables OK at that point, and a successful copy enables it again.
void CParametersSettings::OnCopy() {
  if (m_nSingleMode) {
    while (m_chosenList.GetCount() > 0) DeleteChosen(0);
    DeleteObArrayElements(m_Descriptors);
    AfterRemoval();
  }
  BOOL added = FALSE;
  for (int i : SelectedItems(m_availableList))
    if (const TParamEntry* e = EntryOf(m_availableList, i)) added |= CopyEntry(*e);
  if (added) GetDlgItem(IDOK)->EnableWindow(TRUE);
  TellClampedCutoff();
}

// Takes what the left list shows, so a family filter limits it. Passing FALSE keeps a second click
// from adding twins of parameters that may stand in the list several times.
void CParametersSettings::OnCopyAll() {
  for (int i = 0; i < m_availableList.GetCount(); ++i)
    if (const TParamEntry* e = EntryOf(m_availableList, i)) CopyEntry(*e, FALSE);
  GetDlgItem(IDOK)->EnableWindow(TRUE);
  TellClampedCutoff();
}

// Both arguments are in millimetres. The display unit is chosen for each value on its own, so the
// two numbers in the message may carry different units.
CString CutoffClampedMessage(double dWantedMm, double dUsedMm) {
  const BOOL bMetric = IsMetricSystem();
  auto text = [&](double mm) {
    const CString unit = ChooseDisplayLengthUnit(bMetric, FALSE, mm);
    return FormatNumberWithPrefs(CutoffToDisplayUnit(unit, mm, CurrentComputationContext())) + u" " + unit;
  };
  CString message;
  message.Format(LoadStringById(IDS_PS_CUTOFF_CLAMPED).GetString(), text(dWantedMm).GetString(), text(dUsedMm).GetString());
  return message;
}

void CParametersSettings::TellClampedCutoff() {
  if (m_dClampedFrom == m_dClampedTo) return;
  const CString message = CutoffClampedMessage(m_dClampedFrom, m_dClampedTo);
  // Cleared before the box opens, as messages are still handled while it is up. An equal pair also
  // lets CopyEntry record the next clamp.
  m_dClampedFrom = m_dClampedTo = 0;
  MessageBoxText(message, MB_OK | MB_ICONINFORMATION, 0);
}

// Reads the selection again after each deletion, because positions shift. With items 1 and 3
// selected, deleting 1 moves the other to 2, where the next pass finds it.
void CParametersSettings::OnRemove() {
  for (;;) {
    const std::vector<int> selected = SelectedItems(m_chosenList);
    if (selected.empty()) break;
    DeleteChosen(selected.front());
  }
  AfterRemoval();
}

void CParametersSettings::OnRemoveAll() {
  while (m_chosenList.GetCount() > 0) DeleteChosen(0);
  // DeleteChosen has already freed the descriptor of each item; this clears any without one.
  DeleteObArrayElements(m_Descriptors);
  AfterRemoval();
}

// The settings must be refreshed because the selected entries they were showing may be gone.
void CParametersSettings::AfterRemoval() {
  GetDlgItem(IDOK)->EnableWindow(m_chosenList.GetCount() > 0);
  RefreshSettings();
}

void CParametersSettings::OnAvailableSelChange() {
  if (!m_nSingleMode) return;
  const std::vector<int> selected = SelectedItems(m_availableList);
  // Single mode keeps only the topmost selected row: of rows 2 and 5, 5 is deselected. SetSel
  // sends no LBN_SELCHANGE, so this doesn't call itself again.
  for (size_t k = 1; k < selected.size(); ++k) m_availableList.SetSel(selected[k], FALSE);
}

void CParametersSettings::OnChosenSelChange() { RefreshSettings(); }

// ---- display options -----------------------------------------------------------------------------

void CParametersSettings::RefreshStyle(const std::vector<TParamEntry*>& sel) {
  CStyleBarView& bar = *m_pStyleBars[2];
  const std::vector<int> items = SelectedItems(m_chosenList);
  CWnd* description = GetDlgItem(IDC_PS_SHOW_DESCRIPTION);
  if (sel.empty() || items.empty()) {
    bar.EnableParts(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE);
    description->EnableWindow(FALSE);
    m_moreParameterLink.ShowWindow(SW_HIDE);
    return;
  }
  bar.EnableParts(TRUE, TRUE, TRUE, TRUE, TRUE, TRUE);
  const CDisplayedValueDescriptor* first = items[0] < m_Descriptors.GetSize() ? m_Descriptors[items[0]] : nullptr;
  CStyleDescriptor common;
  int nDescription = 0;
  if (first) {
    common = first->m_Style;
    nDescription = first->m_bSecondaryFlag ? 1 : 0;
  }
  // Each mark differs from the real values, so it sticks. With sizes 8, 10 and 8, the 10 sets the
  // common size to 0, and the last 8 differs from 0 and leaves it there. An empty font name,
  // colour -1 and flag 2 work alike.
  for (int i : items) {
    if (i >= m_Descriptors.GetSize() || !first) continue;
    const CDisplayedValueDescriptor& d = *m_Descriptors[i];
    if (d.m_Style.m_strFontName != common.m_strFontName) common.m_strFontName.Empty();
    if (d.m_Style.m_nFontSize != common.m_nFontSize) common.m_nFontSize = 0;
    if (d.m_Style.m_nFontColor != common.m_nFontColor) common.m_nFontColor = -1;
    if (d.m_Style.m_bBold != common.m_bBold) common.m_bBold = 2;
    if (d.m_Style.m_bItalic != common.m_bItalic) common.m_bItalic = 2;
    if (d.m_Style.m_bUnderlined != common.m_bUnderlined) common.m_bUnderlined = 2;
    if ((d.m_bSecondaryFlag ? 1 : 0) != nDescription) nDescription = 2;
  }
  bar.SetStyle(common);
  description->EnableWindow(TRUE);
  m_nShowDescription = nDescription;
  // A value of 2 puts the box in its mixed state.
  CheckDlgButton(IDC_PS_SHOW_DESCRIPTION, static_cast<UINT>(nDescription));

  // The link needs exactly one selected parameter and a studiable. A single row (Ny of 1) means a
  // profile and selects that column of the topics.
  const UINT topic = sel.size() == 1 && m_pStudiable ? FamilyHelpTopic(m_pStudiable->GetNy() == 1, sel[0]->family) : 0;
  if (topic) m_moreParameterLink.SetHelpTopic(topic);
  m_moreParameterLink.ShowWindow(topic ? SW_SHOW : SW_HIDE);
}

// Writes the bar's style into the descriptors of all selected items, but only the parts the bar
// reports as defined. If two parameters differ in font and the user clicks bold, both turn bold
// and each keeps its font.
void CParametersSettings::ApplyParameterStyle() {
  CStyleBarView& bar = *m_pStyleBars[2];
  BOOL bFont, bSize, bBold, bItalic, bUnderline, bColour;
  bar.GetDefinedParts(bFont, bSize, bBold, bItalic, bUnderline, bColour);
  CStyleDescriptor style;
  bar.GetStyle(style);
  m_nShowDescription = static_cast<int>(IsDlgButtonChecked(IDC_PS_SHOW_DESCRIPTION));
  for (int i : SelectedItems(m_chosenList)) {
    if (i >= m_Descriptors.GetSize()) continue;
    CDisplayedValueDescriptor& d = *m_Descriptors[i];
    if (m_nShowDescription != 2) d.m_bSecondaryFlag = m_nShowDescription ? TRUE : FALSE;
    if (bFont) d.m_Style.m_strFontName = style.m_strFontName;
    if (bSize) d.m_Style.m_nFontSize = style.m_nFontSize;
    if (bColour) d.m_Style.m_nFontColor = style.m_nFontColor;
    if (bBold) d.m_Style.m_bBold = style.m_bBold;
    if (bItalic) d.m_Style.m_bItalic = style.m_bItalic;
    if (bUnderline) d.m_Style.m_bUnderlined = style.m_bUnderlined;
  }
  // A definite choice also becomes the default that CopyEntry gives to parameters added later; the
  // mixed state is not stored.
  if (m_nShowDescription != 2) ShellWriteProfileInt(kSection, u"DisplayNames", m_nShowDescription);
}

void CParametersSettings::OnShowDescription() {
  // The box cycles through the mixed state; a click on it means a choice.
  if (IsDlgButtonChecked(IDC_PS_SHOW_DESCRIPTION) == 2) CheckDlgButton(IDC_PS_SHOW_DESCRIPTION, 0);
  ApplyParameterStyle();
}

LRESULT CParametersSettings::OnStyleChanged(WPARAM wParam, LPARAM) {
  // Only the parameter bar is applied at once. The title and filter bars are read when OK is
  // pressed.
  if (wParam == 3) ApplyParameterStyle();
  return 0;
}

// ---- layout --------------------------------------------------------------------------------------

CRect CParametersSettings::ChildRect(UINT nID) const {
  CRect r;
  if (CWnd* c = GetDlgItem(static_cast<int>(nID))) {
    c->GetWindowRect(&r);
    ScreenToClient(&r);
  }
  return r;
}

// Returns the direct children that lie entirely within the rectangle, hidden ones included. The
// marker is left out because it would otherwise count as inside itself.
std::vector<CWnd*> CParametersSettings::ChildrenInside(const CRect& rc) const {
  std::vector<CWnd*> children;
  for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
    if (c->GetDlgCtrlID() == IDC_PS_ADVANCED_MARKER) continue;
    CRect r;
    c->GetWindowRect(&r);
    ScreenToClient(&r);
    if (r.left >= rc.left && r.right <= rc.right && r.top >= rc.top && r.bottom <= rc.bottom) children.push_back(c);
  }
  return children;
}

// Shows or hides the advanced controls, then moves the three buttons under the lowest visible part
// and fits the window's height to them. It measures the present positions each time, so it can be
// repeated without drifting.
void CParametersSettings::ApplyLayout() {
  const BOOL bAdvanced = m_nAdvancedState == 1;
  for (CWnd* c : m_advancedChildren) c->ShowWindow(bAdvanced ? SW_SHOW : SW_HIDE);
  SetText(3, LoadStringById(bAdvanced ? IDS_PS_ADVANCED_CLOSE : IDS_PS_ADVANCED_OPEN));

  // The four groups set the least height; the advanced area counts only when it is open.
  int lowest = 0;
  for (UINT id : {IDC_PS_PARAMETERS_GROUP, IDC_PS_FILTER_GROUP, IDC_PS_CUTOFF_GROUP, IDC_PS_BAND_GROUP})
    lowest = std::max(lowest, static_cast<int>(ChildRect(id).bottom));
  if (bAdvanced) lowest = std::max(lowest, static_cast<int>(ChildRect(IDC_PS_ADVANCED_MARKER).bottom));
  int buttonsBottom = lowest;
  for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), 3u}) {
    CWnd* button = GetDlgItem(static_cast<int>(id));
    const CRect r = ChildRect(id);
    button->SetWindowPos(nullptr, r.left, lowest + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With the lowest edge at 300 and a button 23 high, the buttons end at 333 and the client area
    // should be 353 high.
    buttonsBottom = std::max(buttonsBottom, static_cast<int>(lowest + 10 + r.Height()));
  }
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // SetWindowPos takes the outer height, so the caption and borders are added to the client height
  // wanted.
  const int frameHeight = window.Height() - client.Height();
  SetWindowPos(nullptr, 0, 0, window.Width(), buttonsBottom + 20 + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame's height is known for sure once the window has its new size.
  GetClientRect(&client);
  // If the client area came out at 350 instead of 353, the window grows by the missing 3.
  if (client.bottom != buttonsBottom + 20) {
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + buttonsBottom + 20 - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Runs from the message OnInitDialog posts, so after that method has returned.
LRESULT CParametersSettings::OnRelayout(WPARAM, LPARAM) {
  ApplyLayout();
  return 0;
}

void CParametersSettings::OnAdvanced() {
  // The new state is stored at once and so outlasts a Cancel.
  m_nAdvancedState = m_nAdvancedState ? 0 : 1;
  CRegistryHelpers::WriteUserRegistryShort(kSection, u"AdvancedState", m_nAdvancedState);
  ApplyLayout();
}

// Writes a control's text without it passing for the user's typing. Setting an edit's text sends
// EN_CHANGE, so m_bFilling is up during the call. Its former value is put back, not 0, as callers
// such as OnInitDialog have it set already.
void CParametersSettings::SetText(UINT nID, const CString& strText) {
  CString current;
  GetDlgItemText(static_cast<int>(nID), current);
  // Text that is already there is not written again, which spares the caret and a needless change
  // notice.
  if (current == strText) return;
  const int filling = m_bFilling;
  m_bFilling = 1;
  SetDlgItemText(static_cast<int>(nID), strText);
  m_bFilling = filling;
}
