/*
 * Lets the user assemble a list of roughness parameters from a catalogue tree, edit the one or two
 * values some of them take, and choose one cut-off for the whole list. Each row of the list owns a
 * heap copy of its entry, so edits stay inside the dialog until OnOK replaces the contents of
 * m_pList. The three number members stand between the edits and the selected row: ShowValues
 * writes them out, ReadValues takes them back. The cut-off is held in the profile's X unit, but in
 * millimetres in the combo's item data and the resulting list.
 */
#include "SimpleParametersDlg.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "CustomEdit.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ParamList.h"
#include "Units.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "resource.h"

namespace {

// The cut-off of an item travels as a single-precision float in the item's data; 0 is "other".
DWORD_PTR CutoffData(double dMm) {
  // The 32 bits fit an item's data on every Windows target, at the price of precision: 0.8 comes
  // back as about 0.800000012, which OnCutoffChange evens out.
  const float f = static_cast<float>(dMm);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

double CutoffOfData(DWORD_PTR data) {
  const std::uint32_t bits = static_cast<std::uint32_t>(data);
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Parameters whose settings the configuration group edits: the first value only, or both.
BOOL TakesOneValue(LONG id) { return id == 18 || id == 28 || id == 79 || id == 84; }
BOOL TakesTwoValues(LONG id) { return id == 19 || id == 29; }
// Parameters that may stand several times in the list, with other settings.
BOOL MayRepeat(LONG id) { return id == 18 || id == 19 || id == 28 || id == 29; }

// Not null and not the address of a catalogue row, so OnSelect can tell the root from both.
constexpr DWORD_PTR kRootItem = 1;

}  // namespace

IMPLEMENT_DYNAMIC(CSimpleParametersDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CSimpleParametersDlg, CBaseDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_SPD_SELECT, &CSimpleParametersDlg::OnSelect)
ON_BN_CLICKED(IDC_SPD_REMOVE, &CSimpleParametersDlg::OnRemove)
ON_NOTIFY(NM_DBLCLK, IDC_SPD_TREE, &CSimpleParametersDlg::OnTreeDoubleClick)
ON_LBN_SELCHANGE(IDC_SPD_SELECTED, &CSimpleParametersDlg::OnSelectionChange)
ON_CONTROL_RANGE(EN_CHANGE, IDC_SPD_VALUE_1, IDC_SPD_VALUE_1, &CSimpleParametersDlg::OnValueChange)
ON_CONTROL_RANGE(EN_CHANGE, IDC_SPD_VALUE_2, IDC_SPD_VALUE_2, &CSimpleParametersDlg::OnValueChange)
ON_CONTROL_RANGE(EN_CHANGE, IDC_SPD_CUTOFF, IDC_SPD_CUTOFF, &CSimpleParametersDlg::OnValueChange)
ON_CBN_SELCHANGE(IDC_SPD_CUTOFF_COMBO, &CSimpleParametersDlg::OnCutoffChange)
END_MESSAGE_MAP()

CSimpleParametersDlg::CSimpleParametersDlg(CWnd* pParent) : CBaseDialog(IDD_SIMPLE_PARAMETERS, pParent) {}

// The rows' entries are not freed here but in OnDestroy, while the list window still exists to
// give their pointers.
CSimpleParametersDlg::~CSimpleParametersDlg() = default;

CString CSimpleParametersDlg::XUnit() const { return m_pProfile ? m_pProfile->GetLengthUnit(AXIS_X) : CString(); }

// Cut-offs in mm, in ascending order, for a profile. The candidates start at a third of the
// length, are rounded, and go down by thirds while they stay above seven sampling steps. A length
// of 12 starts at 4; should the rounding give 2.5, the next candidate is about 0.833. The result
// is empty without a profile or for one too short.
std::vector<double> CSimpleParametersDlg::CutoffSeries(const CKXMatrix16* pProfile) {
  std::vector<double> values;
  if (!pProfile) return values;
  const CString unit = pProfile->GetLengthUnit(AXIS_X);
  const double toMm = UnitToMillimetreFactor(unit);
  const double lower = 7.0 * pProfile->GetStepInLengthUnits(AXIS_X);
  double c = pProfile->GetXExtent() / 3.0;
  // A step of 0 or a length that is no number would never end the division.
  if (!(lower > 0.0) || !std::isfinite(c)) return values;
  while (c > lower) {
    const double b = RoundToNiceNumber(TRUE, IsMetricSystem(), c);
    // The next candidate is b / 3, so a b of 3c or more would never let the loop shrink: 12 for a
    // c of 4 gives 4 again. The negated comparisons also stop on a NaN.
    if (!(b > 0.0) || !(b < c * 3.0)) break;
    values.insert(values.begin(), b * toMm);
    c = b / 3.0;
  }
  return values;
}

BOOL CSimpleParametersDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Tree.SubclassDlgItem(IDC_SPD_TREE, this);
  m_Selected.SubclassDlgItem(IDC_SPD_SELECTED, this);
  m_Cutoffs.SubclassDlgItem(IDC_SPD_CUTOFF_COMBO, this);

  const CString xUnit = XUnit();
  const double toMm = UnitToMillimetreFactor(xUnit);
  for (double mm : CutoffSeries(m_pProfile)) {
    // The text is in the profile's unit, the item data in millimetres.
    const int i = m_Cutoffs.AddString(FormatNumberWithPrefs(mm / toMm) + u" " + xUnit);
    m_Cutoffs.SetItemData(i, CutoffData(mm));
  }
  const int other = m_Cutoffs.AddString(LoadStringById(IDS_SPD_OTHER_CUTOFF));
  m_Cutoffs.SetItemData(other, 0);
  // A cut-off of the user's own that the series does not hold stays as "other cut-off".
  const int current = m_Cutoffs.FindStringExact(-1, FormatNumberWithPrefs(m_dCutoff) + u" " + xUnit);
  m_Cutoffs.SetCurSel(current >= 0 ? current : other);
  // SetCurSel sends no notification, so the handler is called directly.
  OnCutoffChange();

  SetDlgItemText(IDC_SPD_CUTOFF_UNIT, xUnit);
  SetDlgItemText(IDC_SPD_LABEL_1, LoadStringById(IDS_PS_LEVEL));
  const CString zUnit = m_pProfile ? m_pProfile->GetLengthUnit(AXIS_Z) : CString();
  SetDlgItemText(IDC_SPD_UNIT_1, zUnit);
  SetDlgItemText(IDC_SPD_UNIT_2, zUnit);

  TVINSERTSTRUCTW ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
  const CString rootText = LoadStringById(IDS_SPD_ROUGHNESS_PARAMETERS);
  ins.item.pszText = const_cast<LPWSTR>(rootText.GetString());
  ins.item.lParam = kRootItem;
  ins.item.state = ins.item.stateMask = TVIS_BOLD | TVIS_EXPANDED;
  HTREEITEM hRoot = m_Tree.InsertItem(&ins);
  const TParamEntry* rows = ProfileParameterCatalogue();
  for (int i = 0; i < PROFILE_PARAMETER_COUNT; ++i) {
    if (rows[i].family != 1) continue;  // the roughness group
    HTREEITEM h = m_Tree.InsertItem(rows[i].name, hRoot);
    // Points into the catalogue itself, which the dialog does not own; only the list rows get
    // copies to edit.
    m_Tree.SetItemData(h, reinterpret_cast<DWORD_PTR>(&rows[i]));
  }
  m_Tree.Expand(hRoot, TVE_EXPAND);
  m_Tree.SelectItem(hRoot);

  if (m_pList)
    for (int i = 0; i < m_pList->GetCount(); ++i) AddEntry(*m_pList->GetEntry(i));
  ShowValues();
  UpdateConfiguration();
  return TRUE;
}

void CSimpleParametersDlg::AddEntry(const TParamEntry& entry) {
  const int i = m_Selected.AddString(entry.name);
  // Uses the index AddString returned, and allocates nothing if the row could not be added.
  if (i >= 0) m_Selected.SetItemDataPtr(i, new TParamEntry(entry));
}

void CSimpleParametersDlg::OnSelect() {
  HTREEITEM h = m_Tree.m_hWnd ? m_Tree.GetSelectedItem() : nullptr;
  const DWORD_PTR data = h ? m_Tree.GetItemData(h) : 0;
  if (!data || data == kRootItem) return;
  const auto* entry = reinterpret_cast<const TParamEntry*>(data);
  // Most parameters may stand in the list once, compared by name. Id 18 can be added twice, to be
  // given two levels, while a second 79 only beeps.
  if (!MayRepeat(entry->id) && m_Selected.FindStringExact(-1, entry->name) >= 0) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  AddEntry(*entry);
}

void CSimpleParametersDlg::OnTreeDoubleClick(NMHDR*, LRESULT* pResult) {
  OnSelect();
  if (pResult) *pResult = 0;
}

void CSimpleParametersDlg::OnRemove() {
  const int n = m_Selected.GetCount();
  int last = -1;
  // Going backwards keeps the remaining indexes valid, and last ends as the lowest row removed.
  // Taking rows 1 and 3 out of five leaves three, and row 1, formerly 2, is selected. If nothing
  // stands at that index any more, row 0 is.
  for (int i = n - 1; i >= 0; --i) {
    if (m_Selected.GetSel(i) <= 0) continue;
    // The entry has to be freed before its row goes, as the row holds the only pointer to it.
    delete static_cast<TParamEntry*>(m_Selected.GetItemDataPtr(i));
    m_Selected.DeleteString(static_cast<UINT>(i));
    last = i;
  }
  if (last >= 0 && m_Selected.GetCount() > 0)
    m_Selected.SetSel(last < m_Selected.GetCount() ? last : 0, TRUE);
  UpdateConfiguration();
}

void CSimpleParametersDlg::OnSelectionChange() {
  UpdateConfiguration();
  // With none or several rows selected there is no single entry to show, so the edits keep their
  // numbers.
  if (m_Selected.GetSelCount() != 1) return;
  for (int i = 0; i < m_Selected.GetCount(); ++i) {
    if (m_Selected.GetSel(i) <= 0) continue;
    const auto* entry = static_cast<const TParamEntry*>(m_Selected.GetItemDataPtr(i));
    if (entry && (TakesOneValue(entry->id) || TakesTwoValues(entry->id))) {
      m_dValue1 = entry->option1;
      if (TakesTwoValues(entry->id)) m_dValue2 = entry->option2;
      ShowValues();
    }
    break;
  }
}

void CSimpleParametersDlg::ReadValues() {
  // A field that holds no number keeps the value it had.
  const std::pair<UINT, double*> fields[] = {
      {IDC_SPD_CUTOFF, &m_dCutoff}, {IDC_SPD_VALUE_1, &m_dValue1}, {IDC_SPD_VALUE_2, &m_dValue2}};
  for (const auto& [id, value] : fields) {
    CString text;
    GetDlgItemText(static_cast<int>(id), text);
    double v = 0.0;
    if (ParseWholeDouble(text.Trim(), v)) *value = v;
  }
}

void CSimpleParametersDlg::ShowValues() {
  // The values are copied before an edit is written, because SetDlgItemText raises EN_CHANGE at
  // once and OnValueChange then reads all three edits into the members, including those still
  // showing old text. The copy keeps the intended numbers for the edits to follow.
  const std::pair<UINT, double> fields[] = {
      {IDC_SPD_CUTOFF, m_dCutoff}, {IDC_SPD_VALUE_1, m_dValue1}, {IDC_SPD_VALUE_2, m_dValue2}};
  for (const auto& [id, value] : fields) {
    const CString text = FormatNumberWithPrefs(value);
    CString shown;
    GetDlgItemText(static_cast<int>(id), shown);
    // Text that already matches is left alone, which spares another EN_CHANGE.
    if (shown != text) SetDlgItemText(static_cast<int>(id), text);
  }
}

// Stores typed values straight in the entry of the one selected row. The cut-off belongs to no
// single row, so it stays in its member until OnOK.
void CSimpleParametersDlg::OnValueChange(UINT nID) {
  ReadValues();
  if (nID == IDC_SPD_CUTOFF || m_Selected.GetSelCount() != 1) return;
  for (int i = 0; i < m_Selected.GetCount(); ++i) {
    if (m_Selected.GetSel(i) <= 0) continue;
    auto* entry = static_cast<TParamEntry*>(m_Selected.GetItemDataPtr(i));
    if (entry && (TakesOneValue(entry->id) || TakesTwoValues(entry->id))) {
      entry->option1 = m_dValue1;
      if (TakesTwoValues(entry->id)) entry->option2 = m_dValue2;
    }
    break;
  }
}

void CSimpleParametersDlg::OnCutoffChange() {
  const int i = m_Cutoffs.GetCurSel();
  const DWORD_PTR data = i >= 0 ? m_Cutoffs.GetItemData(i) : 0;
  // No selection at all counts as "other" too.
  const BOOL bOther = data == 0;
  for (UINT id : {IDC_SPD_CUTOFF, IDC_SPD_CUTOFF_LABEL, IDC_SPD_CUTOFF_UNIT})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(bOther);
  if (!bOther) {
    const double factor = UnitToMillimetreFactor(XUnit());
    // From millimetres back to the X unit; a factor of 0 gives 0 and no division.
    double v = factor > 0.0 ? CutoffOfData(data) / factor : 0.0;
    // The value as shown, so what is handed back is what the user read.
    double shown = 0.0;
    if (ParseWholeDouble(FormatNumberWithPrefs(v), shown)) v = shown;
    m_dCutoff = v;
  }
  ShowValues();
}

// Fits labels and edits to the selection. With anything but one row selected, id is -1, which
// matches no parameter, so both value fields are off.
void CSimpleParametersDlg::UpdateConfiguration() {
  const TParamEntry* entry = nullptr;
  const BOOL bOne = m_Selected.m_hWnd && m_Selected.GetSelCount() == 1;
  if (bOne)
    for (int i = 0; i < m_Selected.GetCount() && !entry; ++i)
      if (m_Selected.GetSel(i) > 0) entry = static_cast<const TParamEntry*>(m_Selected.GetItemDataPtr(i));
  const LONG id = entry ? entry->id : -1;
  const BOOL bFirst = bOne && (TakesOneValue(id) || TakesTwoValues(id));
  const BOOL bSecond = bOne && TakesTwoValues(id);
  if (bOne) {
    const CString label = id == 18 || id == 28 ? LoadStringById(IDS_PS_LEVEL)
                          : id == 79 || id == 84 ? LoadStringById(IDS_PS_BAND)
                          : TakesTwoValues(id)   ? CString(u"c1:")
                                                 : CString();
    // A parameter without values leaves the old label in place, merely disabled.
    if (!label.IsEmpty()) SetDlgItemText(IDC_SPD_LABEL_1, label);
    if (bSecond) SetDlgItemText(IDC_SPD_LABEL_2, u"c2:");
  }
  for (UINT c : {IDC_SPD_LABEL_1, IDC_SPD_VALUE_1, IDC_SPD_UNIT_1})
    if (CWnd* w = GetDlgItem(static_cast<int>(c))) w->EnableWindow(bFirst);
  for (UINT c : {IDC_SPD_LABEL_2, IDC_SPD_VALUE_2, IDC_SPD_UNIT_2})
    if (CWnd* w = GetDlgItem(static_cast<int>(c))) {
      w->ShowWindow(bSecond ? SW_SHOW : SW_HIDE);
      w->EnableWindow(bSecond);
    }
  for (UINT c : {IDC_SPD_CUTOFF, IDC_SPD_CUTOFF_LABEL, IDC_SPD_CUTOFF_UNIT})
    if (CWnd* w = GetDlgItem(static_cast<int>(c))) w->EnableWindow(bOne);
}

void CSimpleParametersDlg::OnOK() {
  ReadValues();
  if (m_pList) {
    const double toMm = UnitToMillimetreFactor(XUnit());
    const int n = m_Selected.GetCount();
    // The list is emptied first, so removing every row hands back an empty list.
    m_pList->RemoveAll();
    if (n > 0) {
      m_pList->SetSize(n);
      for (int i = 0; i < n; ++i) {
        TParamEntry entry = *static_cast<const TParamEntry*>(m_Selected.GetItemDataPtr(i));
        // Every entry gets the same cut-off, in millimetres: 800 with a factor of 0.001 is stored
        // as 0.8.
        entry.cutoff = m_dCutoff * toMm;
        m_pList->SetEntry(i, entry);
      }
    }
  }
  CBaseDialog::OnOK();
}

void CSimpleParametersDlg::FreeSelected() {
  if (!m_Selected.m_hWnd) return;
  for (int i = 0; i < m_Selected.GetCount(); ++i) {
    delete static_cast<TParamEntry*>(m_Selected.GetItemDataPtr(i));
    // The null left behind makes a second call harmless, since deleting null does nothing.
    m_Selected.SetItemDataPtr(i, nullptr);
  }
}

void CSimpleParametersDlg::OnDestroy() {
  FreeSelected();
  CBaseDialog::OnDestroy();
}
