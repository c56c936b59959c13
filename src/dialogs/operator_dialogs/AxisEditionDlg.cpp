/*
 * Lets the user change the axes of a profile or surface one at a time, beside the original values.
 * SetRecord must run before the dialog opens, since the original values are read from
 * m_pStudiable. Each handler writes into the record of the chosen axis, m_Axes[m_nAxis], sets or
 * clears its "modified" flags, then reaches UpdateModifiedValues, which derives the tied values
 * and refreshes the check boxes, the texts and the OK button. The edits stay in the dialog's own
 * copies until GetRecord hands them back.
 */
#include "AxisEditionDlg.h"

#include <cfloat>
#include <cmath>

#include "KXMatrix16.h"

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "StudiableAccess.h"
#include "UnitFamilies.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Rows are X, Y, Z as in m_Axes; columns are name, length, spacing, offset, unit. OnInitDialog
// addresses the columns by number, so their order matters.
constexpr UINT kOriginal[3][5] = {
    {IDC_AX_ORIG_X_NAME, IDC_AX_ORIG_X_LENGTH, IDC_AX_ORIG_X_SPACING, IDC_AX_ORIG_X_OFFSET, IDC_AX_ORIG_X_UNIT},
    {IDC_AX_ORIG_Y_NAME, IDC_AX_ORIG_Y_LENGTH, IDC_AX_ORIG_Y_SPACING, IDC_AX_ORIG_Y_OFFSET, IDC_AX_ORIG_Y_UNIT},
    {IDC_AX_ORIG_Z_NAME, IDC_AX_ORIG_Z_LENGTH, IDC_AX_ORIG_Z_SPACING, IDC_AX_ORIG_Z_OFFSET, IDC_AX_ORIG_Z_UNIT}};
// Same layout as kOriginal. The columns must keep the order of the shown array in
// UpdateModifiedValues, which is walked with the same index.
constexpr UINT kModified[3][5] = {
    {IDC_AX_MOD_X_NAME, IDC_AX_MOD_X_LENGTH, IDC_AX_MOD_X_SPACING, IDC_AX_MOD_X_OFFSET, IDC_AX_MOD_X_UNIT},
    {IDC_AX_MOD_Y_NAME, IDC_AX_MOD_Y_LENGTH, IDC_AX_MOD_Y_SPACING, IDC_AX_MOD_Y_OFFSET, IDC_AX_MOD_Y_UNIT},
    {IDC_AX_MOD_Z_NAME, IDC_AX_MOD_Z_LENGTH, IDC_AX_MOD_Z_SPACING, IDC_AX_MOD_Z_OFFSET, IDC_AX_MOD_Z_UNIT}};
constexpr UINT kAxesHelp = 882;
// Longest custom unit and axis name in characters; longer input is cut to its first characters,
// not refused.
constexpr int kUnitChars = 10, kNameChars = 12;

CString Spaced(const CString& a, const CString& b) { return a + u" " + b; }

}  // namespace

// The range entry needs the five "fix" check boxes to have consecutive identifiers from
// IDC_AX_FIX_LENGTH to IDC_AX_FIX_NAME. UpdateModifiedValues also counts on their order: length,
// spacing, offset, unit, name.
BEGIN_MESSAGE_MAP(CAxisEditionDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_AX_AXIS, &CAxisEditionDlg::OnAxisSelected)
ON_CBN_SELCHANGE(IDC_AX_FAMILY, &CAxisEditionDlg::OnUnitFamilySelected)
ON_CBN_SELCHANGE(IDC_AX_UNIT, &CAxisEditionDlg::OnUnitSelected)
ON_EN_CHANGE(IDC_AX_CUSTOM_UNIT, &CAxisEditionDlg::OnCustomUnitChange)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CAxisEditionDlg::OnEditValidated)
ON_CONTROL_RANGE(BN_CLICKED, IDC_AX_FIX_LENGTH, IDC_AX_FIX_NAME, &CAxisEditionDlg::OnFixedCheck)
ON_BN_CLICKED(IDC_AX_RESET, &CAxisEditionDlg::OnReset)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAxisEditionDlg::CAxisEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_AXIS_EDITION, nMacroMode, pParent), m_Families(BuildUnitFamilyTable(IsMetricSystem())) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CAxisEditionDlg::~CAxisEditionDlg() = default;

// Only the length family depends on the unit system. A family's index here is also its row in the
// family list, so that list must keep the order of insertion, and no family may be empty because
// FillUnitList falls back on unit 0.
std::vector<CUnitFamily> CAxisEditionDlg::BuildUnitFamilyTable(BOOL bMetric) {
  std::vector<CUnitFamily> t;
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_LENGTH),
               bMetric ? std::vector<CString>{u"pm", u"nm", u"µm", u"mm"} : std::vector<CString>{u"nin", u"µin", u"mil", u"in"}});
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_ELECTRIC), {u"pV", u"nV", u"µV", u"mV", u"pA", u"nA", u"µA", u"mA"}});
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_ARBITRARY),
               {LoadStringById(IDS_UNIT_PIXELS), LoadStringById(IDS_UNIT_GRAY_LEVEL), LoadStringById(IDS_POINTS)}});
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_FREQUENCY), {u"Hz", u"kHz"}});
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_ANGULAR), {u"°", u"rad"}});
  t.push_back({LoadStringById(IDS_UNIT_FAMILY_ENERGETIC), {u"J", u"kJ"}});
  return t;
}

void CAxisEditionDlg::SetRecord(CAxisEditionDialogRecord& record) {
  // Borrowed, not copied: the studiable must outlive the dialog, which reads its original values
  // on each refresh.
  m_pStudiable = record.m_pInput;
  m_Axes[0] = record.m_XAxis, m_Axes[1] = record.m_YAxis, m_Axes[2] = record.m_ZAxis;
}

void CAxisEditionDlg::GetRecord(CAxisEditionDialogRecord& record) const {
  record.m_XAxis = m_Axes[0], record.m_YAxis = m_Axes[1], record.m_ZAxis = m_Axes[2];
}

// More than one line of points makes a surface. With a single line Y is left out of the axis list,
// the original and modified columns and the unit check.
BOOL CAxisEditionDlg::IsSurface() const { return StudiableGetNy(m_pStudiable) > 1; }

SHORT CAxisEditionDlg::AxisOf(int nIndex) const { return nIndex == 0 ? AXIS_X : nIndex == 1 ? AXIS_Y : AXIS_Z; }

double CAxisEditionDlg::Intervals(int nIndex) const {
  // The operator steps Z by its range in samples: the same count here.
  if (nIndex == 2) return static_cast<double>(StudiableGetZMax(m_pStudiable)) - StudiableGetZMin(m_pStudiable);
  // n points span n - 1 intervals: 1001 points give 1000, and a single point gives 0, which
  // callers must test before dividing.
  return (nIndex == 0 ? StudiableGetNx(m_pStudiable) : StudiableGetNy(m_pStudiable)) - 1.0;
}

double CAxisEditionDlg::OriginalSpacing(int nIndex) const {
  return StudiableGetStepInLengthUnits(m_pStudiable, AxisOf(nIndex));
}

// For example, 1001 points spaced by 0.5 give 1000 * 0.5 = 500, in the axis's length unit.
double CAxisEditionDlg::OriginalLength(int nIndex) const { return Intervals(nIndex) * OriginalSpacing(nIndex); }

BOOL CAxisEditionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_AX_NOTE);
  m_Link.SubclassDlgItem(IDC_AX_LINK, this);
  m_Link.SetHelpTopic(kAxesHelp);
  m_LengthEdit.SubclassDlgItem(IDC_AX_LENGTH, this);
  m_SpacingEdit.SubclassDlgItem(IDC_AX_SPACING, this);
  m_OffsetEdit.SubclassDlgItem(IDC_AX_OFFSET, this);
  m_NameEdit.SubclassDlgItem(IDC_AX_NAME, this);
  // A null studiable counts as type 0 and so closes the dialog just like an unsupported type,
  // before anything below reads it.
  const int type = m_pStudiable ? m_pStudiable->GetStudiableType() : 0;
  if (type != 1 && type != 2) {
    EndDialog(IDABORT);
    return TRUE;
  }
  for (int a = 0; a < 3; ++a) {
    if (a == 1 && !IsSurface()) continue;
    const SHORT axis = AxisOf(a);
    // Only the displayed text gets the substituted micro sign; the studiable's unit is left as it
    // is.
    const CString unit = SubstituteMicroSign(StudiableGetLengthUnit(m_pStudiable, axis));
    SetDlgItemText(kOriginal[a][0], StudiableGetAxisName(m_pStudiable, axis));
    SetDlgItemText(kOriginal[a][1], Spaced(FormatNumberWithPrefs(OriginalLength(a)), unit));
    SetDlgItemText(kOriginal[a][2], Spaced(FormatNumberWithPrefs(OriginalSpacing(a)), unit));
    SetDlgItemText(kOriginal[a][3], Spaced(FormatNumberWithPrefs(StudiableGetAxisOffset(m_pStudiable, axis)), unit));
    SetDlgItemText(kOriginal[a][4], unit);
  }
  auto* axes = static_cast<CComboBox*>(GetDlgItem(IDC_AX_AXIS));
  auto* families = static_cast<CComboBox*>(GetDlgItem(IDC_AX_FAMILY));
  if (!axes || !families) {
    EndDialog(IDABORT);
    return TRUE;
  }
  axes->AddString(u"X");
  // Without Y the second row is Z, a shift that OnAxisSelected undoes when it turns the row into
  // an axis index.
  if (IsSurface()) axes->AddString(u"Y");
  axes->AddString(u"Z");
  axes->SetCurSel(0);
  for (const CUnitFamily& f : m_Families) families->AddString(f.m_strName);
  // "Custom" comes after the table's families, so its row equals m_Families.size(), the value
  // OnAxisSelected and FillUnitList take to mean "no family".
  families->AddString(LoadStringById(IDS_UNIT_FAMILY_CUSTOM));
  // SetCurSel sends no selection message, so the first axis has to be loaded by a direct call.
  OnAxisSelected();
  return TRUE;
}

void CAxisEditionDlg::ShowNumber(CCustomEdit& edit, double dValue) {
  edit.SetDouble(TRUE, dValue);
  // Puts the caret at the start with nothing selected.
  edit.SetSel(0, 0);
}

void CAxisEditionDlg::ShowUnitLabels(const CString& strUnit) {
  for (UINT id : {IDC_AX_LENGTH_UNIT, IDC_AX_SPACING_UNIT, IDC_AX_OFFSET_UNIT}) SetDlgItemText(id, strUnit);
}

// Loads the chosen axis's record into the edit fields and the unit lists. OnReset and the unit
// check box call it too, whenever the lists must be matched again to a changed record.
void CAxisEditionDlg::OnAxisSelected() {
  auto* axes = static_cast<CComboBox*>(GetDlgItem(IDC_AX_AXIS));
  // No selection (-1) is treated as the first row, X.
  const int sel = axes ? std::max(axes->GetCurSel(), 0) : 0;
  // On a surface rows 0, 1, 2 are the axis indexes; on a profile row 0 is X and row 1 becomes
  // index 2, Z.
  m_nAxis = IsSurface() ? sel : (sel == 0 ? 0 : 2);
  TAxisEdition& r = m_Axes[m_nAxis];
  ShowNumber(m_LengthEdit, r.m_dNewLength);
  ShowNumber(m_SpacingEdit, r.m_dNewSpacing);
  ShowNumber(m_OffsetEdit, r.m_dNewOffset);
  m_NameEdit.SetWindowTextWithNotify(0, r.m_sNewName);
  m_NameEdit.CommitText();
  // An axis of fewer than two values has no length to fix: its spacing only.
  const BOOL bLength = Intervals(m_nAxis) >= 1.0;
  EnableDialogItem(this, IDC_AX_LENGTH, bLength);
  EnableDialogItem(this, IDC_AX_FIX_LENGTH, bLength);
  // Starts at the "Custom" row and stays there when no family holds the unit. The loop condition
  // stops at the first family that does; case is ignored.
  int family = static_cast<int>(m_Families.size());
  for (int f = 0; f < static_cast<int>(m_Families.size()) && family == static_cast<int>(m_Families.size()); ++f)
    for (const CString& u : m_Families[f].m_units)
      if (u.CompareNoCase(r.m_sNewUnit) == 0) {
        family = f;
        break;
      }
  // Selecting by code does not run OnUnitFamilySelected, so showing an axis does not mark its unit
  // as modified.
  if (auto* families = static_cast<CComboBox*>(GetDlgItem(IDC_AX_FAMILY))) families->SetCurSel(family);
  FillUnitList();
  UpdateModifiedValues();
}

// Shows either the unit list or the free text field, according to the family row, and selects the
// record's unit in it. It does not change the record: the selection handlers do that.
void CAxisEditionDlg::FillUnitList() {
  auto* families = static_cast<CComboBox*>(GetDlgItem(IDC_AX_FAMILY));
  auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_AX_UNIT));
  CWnd* custom = GetDlgItem(IDC_AX_CUSTOM_UNIT);
  if (!families || !units || !custom) return;
  const int f = families->GetCurSel();
  const TAxisEdition& r = m_Axes[m_nAxis];
  if (f < 0 || f >= static_cast<int>(m_Families.size())) {
    units->ShowWindow(SW_HIDE);
    custom->ShowWindow(SW_SHOW);
    // SetWindowText raises EN_CHANGE at once; the flag makes OnCustomUnitChange ignore it, or
    // merely showing the unit would mark it as modified.
    m_bUpdating = TRUE;
    custom->SetWindowText(r.m_sNewUnit);
    m_bUpdating = FALSE;
    ShowUnitLabels(r.m_sNewUnit);
    return;
  }
  custom->ShowWindow(SW_HIDE);
  units->ShowWindow(SW_SHOW);
  units->ResetContent();
  // Row 0 stands when the record's unit is not of this family: going from "mm" to the frequency
  // family selects "Hz".
  int selected = 0, i = 0;
  for (const CString& u : m_Families[f].m_units) {
    units->AddString(u);
    if (u.CompareNoCase(r.m_sNewUnit) == 0) selected = i;
    ++i;
  }
  units->SetCurSel(selected);
  CString text;
  units->GetLBText(selected, text);
  ShowUnitLabels(text);
}

void CAxisEditionDlg::OnUnitFamilySelected() {
  // Must come first: it fills and selects the unit list that is read back below.
  FillUnitList();
  TAxisEdition& r = m_Axes[m_nAxis];
  r.m_bUnitModified = TRUE;
  auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_AX_UNIT));
  // For "Custom" the unit list is hidden, so the record keeps its previous unit, which becomes the
  // starting text of the custom field.
  if (units && units->IsWindowVisible() && units->GetCurSel() >= 0) units->GetLBText(units->GetCurSel(), r.m_sNewUnit);
  UpdateModifiedValues();
}

void CAxisEditionDlg::OnUnitSelected() {
  auto* units = static_cast<CComboBox*>(GetDlgItem(IDC_AX_UNIT));
  if (!units || units->GetCurSel() < 0) return;
  TAxisEdition& r = m_Axes[m_nAxis];
  r.m_bUnitModified = TRUE;
  units->GetLBText(units->GetCurSel(), r.m_sNewUnit);
  ShowUnitLabels(r.m_sNewUnit);
  UpdateModifiedValues();
}

void CAxisEditionDlg::OnCustomUnitChange() {
  // The change comes from the dialog's own SetWindowText, not from typing.
  if (m_bUpdating) return;
  CWnd* custom = GetDlgItem(IDC_AX_CUSTOM_UNIT);
  if (!custom) return;
  TAxisEdition& r = m_Axes[m_nAxis];
  CString text;
  custom->GetWindowText(text);
  if (text.GetLength() > kUnitChars) {
    text = text.Left(kUnitChars);
    // Writing back the shortened text would enter this handler again; the guard lets the outer
    // call finish with the text already cut.
    m_bUpdating = TRUE;
    custom->SetWindowText(text);
    m_bUpdating = FALSE;
  }
  r.m_sNewUnit = text;
  r.m_bUnitModified = TRUE;
  ShowUnitLabels(text);
  UpdateModifiedValues();
}

// Leaves dValue untouched on failure, so callers can put the record's last value back in the
// field.
BOOL CAxisEditionDlg::ReadPositive(CCustomEdit& edit, double& dValue) {
  double v = 0.0;
  if (!edit.GetDoubleInRange(&v, 0.0, DBL_MAX)) return FALSE;
  // A length or spacing of 0 would write a zero or infinite step.
  if (!(v > 0.0)) {
    // The framework's range prompt is filled in by hand, since GetDoubleInRange accepts 0 as its
    // lower bound and gives no message for it.
    CString text = LoadStringById(AFX_IDP_PARSE_REAL_RANGE);
    text.Replace(u"%1", u"0");
    text.Replace(u"%2", FormatNumberWithPrefs(DBL_MAX));
    MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION, 0);
    return FALSE;
  }
  dValue = v;
  return TRUE;
}

// lParam carries the identifier of the edit field whose text was validated. A refused number is
// replaced by the one in the record, so field and record agree again.
LRESULT CAxisEditionDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  TAxisEdition& r = m_Axes[m_nAxis];
  const double n = Intervals(m_nAxis);
  double v = 0.0;
  switch (static_cast<UINT>(lParam)) {
    case IDC_AX_LENGTH:
      // The interval count is tested first, which keeps the division below from dividing by 0.
      if (n >= 1.0 && ReadPositive(m_LengthEdit, v)) {
        // Length and spacing are not fixed together: the flag tells which one was given and which
        // is derived from it.
        r.m_bSpacingModified = FALSE, r.m_bLengthModified = TRUE;
        r.m_dNewLength = v;
        // A length of 100 over 1000 intervals gives a spacing of 0.1.
        r.m_dNewSpacing = v / n;
        ShowNumber(m_SpacingEdit, r.m_dNewSpacing);
      } else {
        ShowNumber(m_LengthEdit, r.m_dNewLength);
      }
      break;
    case IDC_AX_SPACING:
      if (ReadPositive(m_SpacingEdit, v)) {
        r.m_bLengthModified = FALSE, r.m_bSpacingModified = TRUE;
        r.m_dNewSpacing = v;
        // The reverse of the above: 1000 intervals of 0.2 give a length of 200. With 0 intervals
        // the length is 0.
        r.m_dNewLength = n * v;
        ShowNumber(m_LengthEdit, r.m_dNewLength);
      } else {
        ShowNumber(m_SpacingEdit, r.m_dNewSpacing);
      }
      break;
    case IDC_AX_OFFSET:
      if (m_OffsetEdit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
        r.m_bOffsetModified = TRUE;
        r.m_dNewOffset = v;
      } else {
        ShowNumber(m_OffsetEdit, r.m_dNewOffset);
      }
      break;
    case IDC_AX_NAME: {
      CString name = m_NameEdit.GetCommittedText();
      // Leaving the field without a change must not mark the name as modified.
      if (name == r.m_sNewName) return 0;
      if (name.GetLength() > kNameChars) {
        name = name.Left(kNameChars);
        m_NameEdit.SetWindowTextWithNotify(0, name);
        m_NameEdit.CommitText();
      }
      r.m_sNewName = name;
      r.m_bNameModified = TRUE;
      break;
    }
    default:
      return 0;
  }
  UpdateModifiedValues();
  return 0;
}

// Checking a box fixes the value the record already holds; clearing it brings back the studiable's
// own value.
void CAxisEditionDlg::OnFixedCheck(UINT nID) {
  TAxisEdition& r = m_Axes[m_nAxis];
  const BOOL bChecked = IsDlgButtonChecked(static_cast<int>(nID)) == BST_CHECKED;
  switch (nID) {
    case IDC_AX_FIX_LENGTH:
    case IDC_AX_FIX_SPACING: {
      // References to the flag of the clicked box and to that of its counterpart let both boxes
      // share one path; checking one clears the other.
      BOOL& mine = nID == IDC_AX_FIX_LENGTH ? r.m_bLengthModified : r.m_bSpacingModified;
      BOOL& other = nID == IDC_AX_FIX_LENGTH ? r.m_bSpacingModified : r.m_bLengthModified;
      mine = bChecked;
      if (bChecked) {
        other = FALSE;
      } else {
        // Both are restored, since the counterpart was derived from the value being released.
        r.m_dNewLength = OriginalLength(m_nAxis);
        r.m_dNewSpacing = OriginalSpacing(m_nAxis);
        ShowNumber(m_LengthEdit, r.m_dNewLength);
        ShowNumber(m_SpacingEdit, r.m_dNewSpacing);
      }
      break;
    }
    case IDC_AX_FIX_OFFSET:
      r.m_bOffsetModified = bChecked;
      if (!bChecked) {
        r.m_dNewOffset = StudiableGetAxisOffset(m_pStudiable, AxisOf(m_nAxis));
        ShowNumber(m_OffsetEdit, r.m_dNewOffset);
      }
      break;
    case IDC_AX_FIX_UNIT:
      r.m_bUnitModified = bChecked;
      if (!bChecked) {
        r.m_sNewUnit = StudiableGetLengthUnit(m_pStudiable, AxisOf(m_nAxis));
        // The original unit may belong to another family, so the family and unit lists have to be
        // selected anew, not just the labels.
        OnAxisSelected();
      }
      break;
    case IDC_AX_FIX_NAME:
      r.m_bNameModified = bChecked;
      if (!bChecked) {
        r.m_sNewName = StudiableGetAxisName(m_pStudiable, AxisOf(m_nAxis));
        m_NameEdit.SetWindowTextWithNotify(0, r.m_sNewName);
        m_NameEdit.CommitText();
      }
      break;
    default:
      return;
  }
  UpdateModifiedValues();
}

void CAxisEditionDlg::OnReset() {
  TAxisEdition& r = m_Axes[m_nAxis];
  const SHORT axis = AxisOf(m_nAxis);
  // Only the chosen axis is reset; the records of the other axes keep their edits. The original
  // values are then filled in, as a default record does not know them.
  r = TAxisEdition();
  r.m_dNewLength = OriginalLength(m_nAxis);
  r.m_dNewSpacing = OriginalSpacing(m_nAxis);
  r.m_dNewOffset = StudiableGetAxisOffset(m_pStudiable, axis);
  r.m_sNewUnit = StudiableGetLengthUnit(m_pStudiable, axis);
  r.m_sNewName = StudiableGetAxisName(m_pStudiable, axis);
  OnAxisSelected();
}

// Brings everything shown into line with the records: the check boxes of the chosen axis, the
// modified columns of each axis the studiable has, the warning and the OK button.
void CAxisEditionDlg::UpdateModifiedValues() {
  const TAxisEdition& chosen = m_Axes[m_nAxis];
  const BOOL flags[5] = {chosen.m_bLengthModified, chosen.m_bSpacingModified, chosen.m_bOffsetModified,
                         chosen.m_bUnitModified, chosen.m_bNameModified};
  BOOL bAny = FALSE;
  for (int k = 0; k < 5; ++k) {
    CheckDlgButton(static_cast<int>(IDC_AX_FIX_LENGTH + k), flags[k] ? BST_CHECKED : BST_UNCHECKED);
    bAny = bAny || flags[k];
  }
  if (CWnd* p = GetDlgItem(IDC_AX_MODIFIED_TEXT)) p->ShowWindow(bAny ? SW_SHOW : SW_HIDE);
  BOOL bUnitsFit = TRUE;
  const BOOL bMetric = IsMetricSystem();
  for (int a = 0; a < 3; ++a) {
    if (a == 1 && !IsSurface()) continue;
    TAxisEdition& r = m_Axes[a];
    const double n = Intervals(a);
    const SHORT axis = AxisOf(a);
    // Derived again here because checking a box in OnFixedCheck changes the flags only. With no
    // interval the spacing stays as it was.
    if (r.m_bLengthModified && n >= 1.0) r.m_dNewSpacing = r.m_dNewLength / n;
    if (r.m_bSpacingModified) r.m_dNewLength = n * r.m_dNewSpacing;
    // The edit fields show the chosen axis alone; another axis's numbers must not be written
    // there.
    if (a == m_nAxis) {
      if (r.m_bLengthModified) ShowNumber(m_SpacingEdit, r.m_dNewSpacing);
      if (r.m_bSpacingModified) ShowNumber(m_LengthEdit, r.m_dNewLength);
    }
    const CString u = SubstituteMicroSign(r.m_bUnitModified ? r.m_sNewUnit : StudiableGetLengthUnit(m_pStudiable, axis));
    // Either flag makes both record values valid as a pair; with neither, both come from the
    // studiable.
    const BOOL bFixed = r.m_bLengthModified || r.m_bSpacingModified;
    const double length = bFixed ? r.m_dNewLength : OriginalLength(a);
    double spacing = bFixed ? r.m_dNewSpacing : OriginalSpacing(a);
    // The prefix is adjusted on copies, for display: the spacing may be shown in a smaller unit
    // than the length, while the record keeps its value in the axis's unit.
    CString spacingUnit = u;
    AdjustUnitPrefix(&spacing, &spacingUnit, 1);
    const double offset = r.m_bOffsetModified ? r.m_dNewOffset : StudiableGetAxisOffset(m_pStudiable, axis);
    const CString name = r.m_bNameModified ? r.m_sNewName : StudiableGetAxisName(m_pStudiable, axis);
    const std::pair<CString, BOOL> shown[5] = {{name, r.m_bNameModified},
                                               {Spaced(FormatNumberWithPrefs(length), u), r.m_bLengthModified},
                                               {Spaced(FormatNumberWithPrefs(spacing), SubstituteMicroSign(spacingUnit)),
                                                r.m_bSpacingModified},
                                               {Spaced(FormatNumberWithPrefs(offset), u), r.m_bOffsetModified},
                                               {u, r.m_bUnitModified}};
    for (int k = 0; k < 5; ++k) {
      SetDlgItemText(kModified[a][k], shown[k].first);
      // A value that is not modified is shown greyed.
      EnableDialogItem(this, kModified[a][k], shown[k].second);
    }
    // One axis is enough to block OK: an imperial length unit in a metric program, or a metric one
    // in an imperial program. Units that are not lengths of the other system pass.
    if (bMetric ? IsImperialLengthUnit(r.m_sNewUnit) : IsMetricLengthUnit(r.m_sNewUnit)) bUnitsFit = FALSE;
  }
  EnableDialogItem(this, IDOK, bUnitsFit);
  if (CWnd* p = GetDlgItem(IDC_AX_WARNING_TEXT)) p->ShowWindow(bUnitsFit ? SW_HIDE : SW_SHOW);
  Invalidate();  // the marks beside the two texts
}

void CAxisEditionDlg::OnPaint() {
  // Needed even when no mark is drawn: it validates the window's update region, without which
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  // Each mark stands beside its text, while the text shows.
  const std::pair<UINT, DialogIcon> marks[] = {{IDC_AX_MODIFIED_TEXT, {IDI_AXIS_MODIFIED, 328, 185}},
                                               {IDC_AX_WARNING_TEXT, {IDI_UNIT_WARNING, 8, 247}}};
  for (const auto& [text, icon] : marks)
    if (CWnd* p = GetDlgItem(text); p && p->IsWindowVisible()) PaintDialogIcons(this, &dc, &icon, 1);
}
