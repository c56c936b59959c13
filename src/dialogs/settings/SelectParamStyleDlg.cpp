// The displayed-results dialog and the two that add their settings above its list.
#include "SelectParamStyleDlg.h"

#include <vector>

#include "DialogServices.h"
#include "MsgMap.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "StyleBarView.h"
#include "Units.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CSelectParamStyleDlg, CBaseDialog)
IMPLEMENT_DYNAMIC(C2DDistanceParametersDlg, CSelectParamStyleDlg)
IMPLEMENT_DYNAMIC(CSpiralStepHeightParamStyleDlg, CSelectParamStyleDlg)

namespace {

// Appends deep copies, so each array owns its objects and the target has to be emptied beforehand.
// A null entry becomes a default descriptor, which is why m_Values can be used without null tests.
void CopyDescriptors(const TDisplayedValueDescriptorArray& from, TDisplayedValueDescriptorArray& to) {
  for (INT_PTR i = 0; i < from.GetSize(); ++i)
    to.Add(from[i] ? new CDisplayedValueDescriptor(*from[i]) : new CDisplayedValueDescriptor());
}

// Rows in ascending order; the first serves OnSelectionChange as the reference for the others.
std::vector<int> SelectedItems(CListBox& list) {
  std::vector<int> items;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetSel(i) > 0) items.push_back(i);
  return items;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSelectParamStyleDlg, CBaseDialog)
ON_LBN_SELCHANGE(IDC_PSTYLE_LIST, &CSelectParamStyleDlg::OnSelectionChange)
ON_CLBN_CHKCHANGE(IDC_PSTYLE_LIST, &CSelectParamStyleDlg::OnCheckChange)
ON_MESSAGE(WM_KX_STYLE_CHANGED, &CSelectParamStyleDlg::OnStyleChanged)
ON_COMMAND(ID_HELP, &CSelectParamStyleDlg::OnHelpButton)
END_MESSAGE_MAP()

CSelectParamStyleDlg::CSelectParamStyleDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent)
    : CSelectParamStyleDlg(IDD_SELECT_PARAM_STYLE, values, pParent) {}

CSelectParamStyleDlg::CSelectParamStyleDlg(UINT nIDTemplate, const TDisplayedValueDescriptorArray& values,
                                           CWnd* pParent)
    : CBaseDialog(nIDTemplate, pParent) {
  CopyDescriptors(values, m_Values);
}

CSelectParamStyleDlg::~CSelectParamStyleDlg() { DeleteObArrayElements(m_Values); }

// The caller's old descriptors are deleted, so pointers kept to them become invalid. The array
// passed must not be m_Values itself, which would be emptied before it is copied.
void CSelectParamStyleDlg::GetDescriptors(TDisplayedValueDescriptorArray& values) const {
  DeleteObArrayElements(values);
  CopyDescriptors(m_Values, values);
}

void CSelectParamStyleDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_LBIndex(pDX, IDC_PSTYLE_LIST, m_nCurrent);
}

BOOL CSelectParamStyleDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (GetDlgItem(IDC_PSTYLE_HINT)) AddHintTextColor(IDC_PSTYLE_HINT);
  m_List.SubclassDlgItem(IDC_PSTYLE_LIST, this);
  for (INT_PTR i = 0; i < m_Values.GetSize(); ++i) {
    const CDisplayedValueDescriptor& d = *m_Values[i];
    // A positive string id takes precedence over the stored name.
    const CString text = d.m_nNameStringId > 0 ? LoadStringById(static_cast<UINT>(d.m_nNameStringId)) : d.m_strName;
    // Row i has to stand for m_Values[i], as the handlers index the array by list row. A sorting
    // list would pair names with the wrong descriptors.
    const int item = m_List.AddString(text);
    m_List.SetCheck(item, d.m_bVisible ? 1 : 0);
  }
  if (m_List.GetCount() > 0) m_List.SetSel(0);
  CRect place;
  if (CWnd* frame = GetDlgItem(IDC_PSTYLE_BAR_PLACE)) {
    frame->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  m_pStyleBar = std::make_unique<CStyleBarView>();
  // Without a place or a bar the dialog closes with 3, which is neither IDOK nor IDCANCEL, so a
  // caller testing for IDOK takes nothing back. The pointer is cleared because the handlers test
  // it.
  if (place.IsRectEmpty() || !m_pStyleBar->CreateBar(place, this, kStyleBarNotify)) {
    m_pStyleBar.reset();
    EndDialog(3);
    return TRUE;
  }
  if (m_Values.GetSize() > 0) m_pStyleBar->SetStyle(m_Values[0]->m_Style);
  // With an empty list OnSelectionChange returns early, and the bar stays disabled as set here.
  m_pStyleBar->EnableParts(FALSE, FALSE, FALSE, FALSE, FALSE, FALSE);
  m_pStyleBar->ShowWindow(SW_SHOW);
  // SetSel sends no notification, so the bar is brought in line with the first row by hand.
  OnSelectionChange();
  return TRUE;
}

// Shows the style common to the selected rows. It starts from the first one's style and replaces
// each part that differs in a later row by a value meaning "mixed"; OnStyleChanged later writes
// back only the parts the bar reports as defined.
void CSelectParamStyleDlg::OnSelectionChange() {
  UpdateData(TRUE);
  const std::vector<int> selected = SelectedItems(m_List);
  if (selected.empty() || !m_pStyleBar) return;
  CStyleDescriptor style = m_Values[selected[0]]->m_Style;
  const int check = m_List.GetCheck(selected[0]);
  bool mixedChecks = false;
  for (size_t k = 1; k < selected.size(); ++k) {
    const CStyleDescriptor& other = m_Values[selected[k]]->m_Style;
    if (other.m_strFontName != style.m_strFontName) style.m_strFontName.Empty();
    // A mixed mark stays once set: sizes 8, 10 and 8 give 0 at the second row, and the third
    // differs from 0 and sets it again.
    if (other.m_nFontSize != style.m_nFontSize) style.m_nFontSize = 0;
    if (other.m_nFontColor != style.m_nFontColor) style.m_nFontColor = -1;
    if (other.m_bBold != style.m_bBold) style.m_bBold = 2;
    if (other.m_bItalic != style.m_bItalic) style.m_bItalic = 2;
    if (other.m_bUnderlined != style.m_bUnderlined) style.m_bUnderlined = 2;
    if (m_List.GetCheck(selected[k]) != check) mixedChecks = true;
  }
  m_pStyleBar->SetStyle(style);
  // The parts are disabled only when the whole selection is unchecked. One checked row among
  // hidden ones keeps them usable, and a new style then reaches the hidden rows too.
  const BOOL on = mixedChecks || check != 0;
  m_pStyleBar->EnableParts(on, on, on, on, on, on);
}

// OK needs at least one checked result. The selection is evaluated again because the checks decide
// whether the bar is enabled.
void CSelectParamStyleDlg::OnCheckChange() {
  BOOL any = FALSE;
  for (int i = 0; i < m_List.GetCount(); ++i) any = any || m_List.GetCheck(i) == 1;
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(any);
  OnSelectionChange();
}

LRESULT CSelectParamStyleDlg::OnStyleChanged(WPARAM wParam, LPARAM) {
  // Messages bearing another notify id are not this bar's and are answered with -1.
  if (wParam != static_cast<WPARAM>(kStyleBarNotify)) return -1;
  if (!m_pStyleBar) return 0;
  CStyleDescriptor style;
  m_pStyleBar->GetStyle(style);
  BOOL font, size, bold, italic, underline, colour;
  m_pStyleBar->GetDefinedParts(font, size, bold, italic, underline, colour);
  // Writes defined parts alone: if two rows differ in font and the user sets a size, both get the
  // size and keep their own fonts.
  for (int i : SelectedItems(m_List)) {
    CStyleDescriptor& s = m_Values[i]->m_Style;
    if (font) s.m_strFontName = style.m_strFontName;
    if (size) s.m_nFontSize = style.m_nFontSize;
    if (bold) s.m_bBold = style.m_bBold;
    if (italic) s.m_bItalic = style.m_bItalic;
    if (underline) s.m_bUnderlined = style.m_bUnderlined;
    if (colour) s.m_nFontColor = style.m_nFontColor;
  }
  return 0;
}

// Styles reach m_Values as they are edited, but visibility stays in the list's check marks until
// here. After a cancel m_Values may thus hold changed styles, and should not be taken back.
void CSelectParamStyleDlg::OnOK() {
  for (INT_PTR i = 0; i < m_Values.GetSize() && i < m_List.GetCount(); ++i)
    m_Values[i]->m_bVisible = m_List.GetCheck(static_cast<int>(i)) == 1;
  CBaseDialog::OnOK();
}

void CSelectParamStyleDlg::OnHelpButton() { ShowHelpTopic(GetHelpTopicToShow()); }

// ---- the number of measurements

C2DDistanceParametersDlg::C2DDistanceParametersDlg(CWnd* pParent, const TDisplayedValueDescriptorArray& values,
                                                   int nDistanceMode)
    : CSelectParamStyleDlg(IDD_DISTANCE_PARAMETERS, values, pParent), m_nDistanceMode(nDistanceMode) {}

void C2DDistanceParametersDlg::DoDataExchange(CDataExchange* pDX) {
  CSelectParamStyleDlg::DoDataExchange(pDX);
  // A count the list does not offer (six measures stored, more steps than listed) shows no entry;
  // without a pick it is kept.
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DIST_CHOICE));
  if (!(pDX->m_bSaveAndValidate && combo && combo->GetCurSel() < 0)) DDX_CBIndex(pDX, IDC_DIST_CHOICE, m_nChoice);
  DDX_Check(pDX, IDC_PSTYLE_LEVEL, m_bLevel);
}

BOOL C2DDistanceParametersDlg::OnInitDialog() {
  // The base version exchanges data before the entries below are added, so the choice is kept
  // aside and restored for the UpdateData that selects it.
  const int choice = m_nChoice;
  CSelectParamStyleDlg::OnInitDialog();
  m_nChoice = choice;
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_DIST_CHOICE));
  if (!combo) return TRUE;
  CString text;
  if (m_nDistanceMode) {
    combo->AddString(LoadStringById(IDS_ONE_COUPLE_OF_BARS));
    // The entry's index is the count less one: index 0 is one couple, index 4 is five.
    for (int n = 2; n <= 5; ++n) {
      text.Format(LoadStringById(IDS_N_COUPLES_OF_BARS), n);
      combo->AddString(text);
    }
    // Has to follow the AddString calls, as an index cannot be selected before its entry exists.
    UpdateData(FALSE);
    if (CWnd* level = GetDlgItem(IDC_PSTYLE_LEVEL)) level->ShowWindow(SW_HIDE);
  } else {
    const CString title = LoadStringById(IDS_STEP_HEIGHT);
    SetWindowText(title);
    SetDlgItemText(IDC_DIST_GROUP, title);
    SetDlgItemText(IDC_DIST_LABEL, LoadStringById(IDS_STEPS_BEFORE_MEAN));
    combo->AddString(LoadStringById(IDS_ONE_STEP));
    // The preference sets the longest choice: 10 gives ten entries, with indexes 0 to 9, while 1
    // or less leaves only the single step.
    const int last = static_cast<int>(ShellGetProfileInt(u"Settings\\Step height", u"NbStepsBeforeMean", 10));
    for (int n = 2; n <= last; ++n) {
      text.Format(LoadStringById(IDS_N_STEPS), n);
      combo->AddString(text);
    }
    UpdateData(FALSE);
  }
  return TRUE;
}

// ---- the summits-height settings

BEGIN_MESSAGE_MAP(CSpiralStepHeightParamStyleDlg, CSelectParamStyleDlg)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CSpiralStepHeightParamStyleDlg::OnEditChanged)
END_MESSAGE_MAP()

CSpiralStepHeightParamStyleDlg::CSpiralStepHeightParamStyleDlg(const TDisplayedValueDescriptorArray& values,
                                                               CWnd* pParent)
    : CSelectParamStyleDlg(IDD_SPIRAL_PARAM_STYLE, values, pParent) {}

BOOL CSpiralStepHeightParamStyleDlg::OnInitDialog() {
  CSelectParamStyleDlg::OnInitDialog();
  // The profile has to be set before the dialog is opened, because the upper bound of both edits
  // comes from its length.
  if (!m_pProfile) {
    EndDialog(3);
    return TRUE;
  }
  m_WidthEdit.SubclassDlgItem(IDC_SPIRAL_WIDTH, this);
  m_SpacingEdit.SubclassDlgItem(IDC_SPIRAL_SPACING, this);
  m_WidthEdit.SetDouble(TRUE, m_dStepWidth);
  m_SpacingEdit.SetDouble(TRUE, m_dStepSpacing);
  SetDlgItemText(IDC_SPIRAL_WIDTH_UNIT, m_strUnit);
  SetDlgItemText(IDC_SPIRAL_SPACING_UNIT, m_strUnit);
  CheckDlgButton(IDC_PSTYLE_LEVEL, m_bLevel ? 1 : 0);
  return TRUE;
}

BOOL CSpiralStepHeightParamStyleDlg::CheckValue(UINT nID) {
  const BOOL width = nID == IDC_SPIRAL_WIDTH;
  CCustomEdit& edit = width ? m_WidthEdit : m_SpacingEdit;
  double& value = width ? m_dStepWidth : m_dStepSpacing;
  const double factor = UnitToMillimetreFactor(m_strUnit);
  // The length in mm is turned into the edit's unit before the quarter is taken: 8 mm with a
  // factor of 0.001 gives 8000 units and a bound of 2000. Without a profile or a positive factor
  // the bound is 0.
  const double most = m_pProfile && factor > 0 ? m_pProfile->GetXLengthMm() / factor * 0.25 : 0;
  if (edit.GetDoubleInRange(&value, 0, most)) return TRUE;
  edit.SetDouble(TRUE, value);
  return FALSE;
}

LRESULT CSpiralStepHeightParamStyleDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT id = static_cast<UINT>(lParam);
  // The message carries the control's id in lParam; other edits are ignored.
  if (id == IDC_SPIRAL_WIDTH || id == IDC_SPIRAL_SPACING) CheckValue(id);
  return 0;
}

void CSpiralStepHeightParamStyleDlg::OnOK() {
  m_WidthEdit.CommitText();
  m_SpacingEdit.CommitText();
  // A refused value keeps the dialog open, with the previous number back in its edit. A refused
  // width ends the test before the spacing is looked at.
  if (!CheckValue(IDC_SPIRAL_WIDTH) || !CheckValue(IDC_SPIRAL_SPACING)) return;
  // Read by hand, since this class adds no data exchange of its own for the box.
  m_bLevel = IsDlgButtonChecked(IDC_PSTYLE_LEVEL) ? 1 : 0;
  CSelectParamStyleDlg::OnOK();
}
