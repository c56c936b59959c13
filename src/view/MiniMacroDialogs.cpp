/*
 * Asks for the name of a new mini-macro, and lists and deletes the stored ones by kind. The
 * management dialog keeps no paths: the selected row of the kind box gives a kind, and the folder
 * of that kind is listed again for each fill and each deletion.
 */
#include "MiniMacroDialogs.h"

#include "Controls.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "MiniMacros.h"
#include "MsgMap.h"
#include "resource.h"

// ---- the name of a new mini-macro ----

CSaveAsMiniMacroDlg::CSaveAsMiniMacroDlg(CWnd* pParent) : CBaseDialog(IDD_SAVE_AS_MINI_MACRO, pParent) {}

// Returning without EndDialog keeps the dialog open, for an empty name silently and for a
// forbidden one after a message. The caller gets the trimmed name.
void CSaveAsMiniMacroDlg::OnOK() {
  CString name;
  GetDlgItemText(IDC_MINI_MACRO_NAME, name);
  name.Trim();
  if (name.IsEmpty()) return;
  if (!IsValidMiniMacroName(name)) {
    ShowMaskableMessageBoxById(IDS_MINI_MACRO_NAME_CHARACTERS, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  m_strName = name;
  EndDialog(IDOK);
}

// ---- management ----

namespace {
// Indexed by kind minus 1. Only kinds 1 to 7 have a name here; the dialog shows 8 to 14 as
// unknown.
const UINT kKindNames[] = {IDS_KIND_PROFILE,         IDS_KIND_SURFACE,         IDS_KIND_BINARY_IMAGE,
                           IDS_KIND_PROFILE_SERIES,  IDS_KIND_SURFACE_SERIES,  IDS_KIND_DISC_MERIDIANS,
                           IDS_KIND_DISC_PARALLELS};
}  // namespace

BEGIN_MESSAGE_MAP(CMiniMacroManagementDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_MINI_MACRO_KINDS, &CMiniMacroManagementDlg::OnKindChange)
ON_BN_CLICKED(IDC_MINI_MACRO_DELETE, &CMiniMacroManagementDlg::OnDelete)
END_MESSAGE_MAP()

CMiniMacroManagementDlg::CMiniMacroManagementDlg(CWnd* pParent, int nKind)
    : CBaseDialog(IDD_MINI_MACRO_MANAGEMENT, pParent), m_nKind(nKind) {}

BOOL CMiniMacroManagementDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_MINI_MACRO_KINDS));
  int select = 0;
  for (int kind = 1; kind <= 14; ++kind) {
    CStringArray paths;
    ListMiniMacros(kind, paths);
    if (paths.IsEmpty()) continue;
    const int row = kinds->AddString(kind <= 7 ? LoadStringById(kKindNames[kind - 1]) : LoadStringById(IDS_KIND_UNKNOWN));
    // Kinds without mini-macros get no row, so row and kind number differ and the kind travels as
    // item data.
    kinds->SetItemData(row, static_cast<DWORD_PTR>(kind));
    if (kind == m_nKind) select = row;
  }
  if (kinds->GetCount() > 0) kinds->SetCurSel(select);
  FillList();
  return TRUE;
}

int CMiniMacroManagementDlg::SelectedKind() {
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_MINI_MACRO_KINDS));
  const int row = kinds->GetCurSel();
  // With no row selected the kind is 0, for which ListMiniMacros returns empty lists.
  return row < 0 ? 0 : static_cast<int>(kinds->GetItemData(row));
}

void CMiniMacroManagementDlg::FillList() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MINI_MACRO_LIST));
  list->ResetContent();
  CStringArray paths, titles;
  ListMiniMacros(SelectedKind(), paths, &titles);
  for (INT_PTR i = 0; i < titles.GetSize(); ++i) list->AddString(titles[i]);
  if (list->GetCount() > 0) list->SetCurSel(0);
}

void CMiniMacroManagementDlg::OnKindChange() { FillList(); }

void CMiniMacroManagementDlg::OnDelete() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MINI_MACRO_LIST));
  const int row = list->GetCurSel();
  if (row < 0) return;
  CStringArray paths;
  // The list box holds titles only, so the path is the one at the same row of a new listing. This
  // needs the box to keep the order of ListMiniMacros. The size test covers files that have gone
  // since the list was filled.
  ListMiniMacros(SelectedKind(), paths);
  if (row < paths.GetSize()) DeleteFile(paths[row]);
  FillList();
}
