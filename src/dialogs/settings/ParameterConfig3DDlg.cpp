/*
 * Presents the areal parameters for reading: a tree of standards, families and parameters, and
 * beside it the texts and settings of the chosen item. OnInitDialog builds the records and
 * FillTree hangs them in the tree, with the record's address or a small marker as item data. A
 * change of selection leads to ShowItem, which tells the kinds of item apart by that data. The
 * records belong to m_Parameters and the tree merely points at them, so they have to outlive its
 * use.
 */
#include "ParameterConfig3DDlg.h"

#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "UnitFamilies.h"
#include "resource.h"

namespace {
// Stands in all four text fields while no record is behind the selection.
const WCHAR* const kUnknown = u"*****";
}  // namespace

IMPLEMENT_DYNAMIC(C3DParameterConfigDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(C3DParameterConfigDlg, CBaseDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_P3D_TREE, &C3DParameterConfigDlg::OnSelectionChanged)
END_MESSAGE_MAP()

C3DParameterConfigDlg::C3DParameterConfigDlg(CWnd* pParent) : CBaseDialog(IDD_3D_PARAMETER_CONFIG, pParent) {}

C3DParameterConfigDlg::~C3DParameterConfigDlg() { FreeArealParameterTree(m_Parameters); }

BOOL C3DParameterConfigDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // Frees the records of an earlier opening of the same object before new ones are built.
  FreeArealParameterTree(m_Parameters);
  BuildArealParameterTree(m_Parameters);
  AddHintTextColor(IDC_P3D_NOTE_1);
  AddHintTextColor(IDC_P3D_NOTE_2);
  if (m_Link.SubclassDlgItem(IDC_P3D_LINK, this)) m_Link.SetHelpTopic(IDD_3D_PARAMETER_CONFIG);
  // "no configuration" stands in the place of the second value row (apart in the template).
  CRect row, text;
  if (CWnd* label = GetDlgItem(IDC_P3D_LABEL_2); label && GetDlgItem(IDC_P3D_NO_CONFIGURATION)) {
    label->GetWindowRect(&row);
    ScreenToClient(&row);
    GetDlgItem(IDC_P3D_NO_CONFIGURATION)->GetWindowRect(&text);
    ScreenToClient(&text);
    // Only the height changes: with the label at 120 and the text at 300 the offset is -180, and
    // the text keeps its left edge and size.
    text.OffsetRect(0, row.top - text.top);
    GetDlgItem(IDC_P3D_NO_CONFIGURATION)->MoveWindow(&text);
  }
  // The tree has to be attached before FillTree, which returns at once without a window.
  m_Tree.SubclassDlgItem(IDC_P3D_TREE, this);
  FillTree();
  ShowItem(nullptr);
  return TRUE;
}

// Builds the tree in one pass, opening a heading wherever an id differs from that of the record
// before. The nodes therefore have to come grouped by standard, then by family; standards in the
// order 1, 2, 1 would give two headings for 1.
void C3DParameterConfigDlg::FillTree() {
  if (!m_Tree.m_hWnd) return;
  HTREEITEM hStandard = TVI_ROOT, hFamily = TVI_ROOT;
  const CSurfaceTextureParameter* pPrevious = nullptr;
  for (CSurfaceTextureParameter* p : m_Parameters.nodes) {
    TVINSERTSTRUCTW ins{};
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
    if (!pPrevious || pPrevious->nStandardId != p->nStandardId) {
      const CString title = GetParameterStandardTitle(p->nStandardId);
      ins.hParent = TVI_ROOT;
      // The tree control copies the text while inserting, so a pointer into the local string is
      // enough.
      ins.item.pszText = const_cast<LPWSTR>(title.GetString());
      ins.item.lParam = kStandardItem;
      ins.item.state = ins.item.stateMask = TVIS_BOLD | TVIS_EXPANDED;
      hStandard = m_Tree.InsertItem(&ins);
      // Forces a new family heading under the new standard, even if its first group has the same
      // id as the last group of the standard before.
      pPrevious = nullptr;
    }
    if (!pPrevious || pPrevious->nGroupId != p->nGroupId) {
      const CString title = GetParameterGroupTitle(p->nGroupId);
      ins.hParent = hStandard;
      ins.item.pszText = const_cast<LPWSTR>(title.GetString());
      ins.item.lParam = kFamilyItem;
      ins.item.state = ins.item.stateMask = TVIS_EXPANDED;
      hFamily = m_Tree.InsertItem(&ins);
    }
    ins.hParent = hFamily;
    // Without the state flag, the expanded state left in ins by a heading just inserted does not
    // reach the parameter's item.
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(p->strName.GetString());
    ins.item.lParam = reinterpret_cast<LPARAM>(p);
    p->pTreeItem = m_Tree.InsertItem(&ins);
    pPrevious = p;
  }
  // Expanded once their children are there.
  for (HTREEITEM s = m_Tree.GetRootItem(); s; s = m_Tree.GetNextSiblingItem(s)) {
    m_Tree.Expand(s, TVE_EXPAND);
    for (HTREEITEM f = m_Tree.GetChildItem(s); f; f = m_Tree.GetNextSiblingItem(f)) m_Tree.Expand(f, TVE_EXPAND);
  }
}

void C3DParameterConfigDlg::OnSelectionChanged(NMHDR*, LRESULT* pResult) {
  ShowItem(m_Tree.m_hWnd ? m_Tree.GetSelectedItem() : nullptr);
  if (pResult) *pResult = 0;
}

void C3DParameterConfigDlg::ShowItem(HTREEITEM hItem) {
  const DWORD_PTR kind = hItem ? m_Tree.GetItemData(hItem) : 0;
  // A standard or a family is described by the first parameter below it.
  HTREEITEM hRecord = hItem;
  // Goes down twice from a standard and once from a family. A heading without children ends in
  // null, which leaves p null and the placeholders in place.
  while (hRecord && (m_Tree.GetItemData(hRecord) == kStandardItem || m_Tree.GetItemData(hRecord) == kFamilyItem))
    hRecord = m_Tree.GetChildItem(hRecord);
  const auto* p = kind && hRecord ? reinterpret_cast<const CSurfaceTextureParameter*>(m_Tree.GetItemData(hRecord))
                                  : nullptr;
  CString symbol = kUnknown, fullName = kUnknown, standard = kUnknown, family = kUnknown;
  // A heading blanks the fields that do not apply to it: a standard leaves family, symbol and name
  // empty, a family the last two.
  if (p) {
    standard = GetParameterStandardTitle(p->nStandardId);
    family = kind == kStandardItem ? CString() : GetParameterGroupTitle(p->nGroupId);
    symbol = kind == kStandardItem || kind == kFamilyItem ? CString() : p->strName;
    fullName = kind == kStandardItem || kind == kFamilyItem ? CString() : p->GetDescription();
  }
  SetDlgItemText(IDC_P3D_SYMBOL, symbol);
  SetDlgItemText(IDC_P3D_FULL_NAME, fullName);
  SetDlgItemText(IDC_P3D_STANDARD, standard);
  SetDlgItemText(IDC_P3D_FAMILY, family);

  // The configuration panel is a parameter's own.
  const int nRows = p && kind != kStandardItem && kind != kFamilyItem
                        ? (p->nOptionType >= 1 && p->nOptionType <= 4 ? 1 : p->nOptionType >= 5 && p->nOptionType <= 6 ? 2 : 0)
                        : 0;
  // The last column is no control but the number of the setting, counted from 1, that is passed to
  // the record. Option type 5, for example, gives two rows, showing settings 1 and 2; type 3 gives
  // one.
  const UINT rows[2][4] = {{IDC_P3D_LABEL_1, IDC_P3D_VALUE_1, IDC_P3D_UNIT_1, 1},
                           {IDC_P3D_LABEL_2, IDC_P3D_VALUE_2, IDC_P3D_UNIT_2, 2}};
  for (int r = 0; r < 2; ++r) {
    const BOOL bShown = r < nRows;
    for (int c = 0; c < 3; ++c)
      if (CWnd* w = GetDlgItem(rows[r][c])) w->ShowWindow(bShown ? SW_SHOW : SW_HIDE);
    // Beyond this point p is not null, since nRows is above 0 only for a parameter's record.
    if (!bShown) continue;
    const int k = static_cast<int>(rows[r][3]);
    SetDlgItemText(rows[r][0], p->GetSettingLabel(k));
    SetDlgItemText(rows[r][1], FormatNumberWithPrefs(p->GetSettingValue(k)));
    SetDlgItemText(rows[r][2], UnitTextForUnitType(p->GetSettingUnit(k), nullptr));
  }
  for (UINT id : {IDC_P3D_LABEL_3, IDC_P3D_VALUE_3})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  // Also shown for headings and for an empty selection, which have no rows either.
  if (CWnd* w = GetDlgItem(IDC_P3D_NO_CONFIGURATION)) w->ShowWindow(nRows == 0 ? SW_SHOW : SW_HIDE);
}
