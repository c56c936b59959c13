/*
 * Asks for the name and shortcut of a new mini-macro, and lists, deletes and renames existing ones
 * kind by kind. The first dialog keeps its description text in step with the key and the two check
 * boxes, and fills its result members only once the name and shortcut have passed the checks. The
 * second keeps no list of files: each action asks ListMiniMacros again for the selected kind,
 * works on the path it finds and refills the list. Shortcuts are stored by path, so deleting or
 * renaming a file must update them too.
 */
#include "MiniMacroDialogs.h"

#include "Controls.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "MiniMacros.h"
#include "MsgMap.h"
#include "Win32Errors.h"
#include "resource.h"

// ---- the name of a new mini-macro ----

BEGIN_MESSAGE_MAP(CSaveAsMiniMacroDlg, CBaseDialog)
ON_EN_CHANGE(IDC_MINI_MACRO_SHORTCUT_KEY, &CSaveAsMiniMacroDlg::OnShortcutChange)
ON_BN_CLICKED(IDC_MINI_MACRO_CTRL, &CSaveAsMiniMacroDlg::OnShortcutChange)
ON_BN_CLICKED(IDC_MINI_MACRO_SHIFT, &CSaveAsMiniMacroDlg::OnShortcutChange)
END_MESSAGE_MAP()

CSaveAsMiniMacroDlg::CSaveAsMiniMacroDlg(CWnd* pParent, int nKind)
    : CBaseDialog(IDD_SAVE_AS_MINI_MACRO, pParent), m_nKind(nKind) {}

BOOL CSaveAsMiniMacroDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // Nothing has changed yet at this point, so the call is needed to give the description its first
  // text.
  OnShortcutChange();
  return TRUE;
}

DWORD CSaveAsMiniMacroDlg::ReadShortcut() {
  CString key;
  GetDlgItemText(IDC_MINI_MACRO_SHORTCUT_KEY, key);
  // An empty key field is passed on as character 0, since key[0] may not be read as a key there.
  return MakeMiniMacroShortcut(key.IsEmpty() ? 0 : key[0], IsDlgButtonChecked(IDC_MINI_MACRO_CTRL) == BST_CHECKED,
                               IsDlgButtonChecked(IDC_MINI_MACRO_SHIFT) == BST_CHECKED);
}

// One character of key, and the description of the shortcut as it stands.
void CSaveAsMiniMacroDlg::OnShortcutChange() {
  CString key;
  GetDlgItemText(IDC_MINI_MACRO_SHORTCUT_KEY, key);
  if (key.GetLength() > 1) {
    SetDlgItemText(IDC_MINI_MACRO_SHORTCUT_KEY, key.Left(1));
    return;  // the change comes back with the one character
  }
  const BOOL ctrl = IsDlgButtonChecked(IDC_MINI_MACRO_CTRL) == BST_CHECKED;
  const BOOL shift = IsDlgButtonChecked(IDC_MINI_MACRO_SHIFT) == BST_CHECKED;
  CString text = u"<no shortcut>";
  // A key without Ctrl or Shift, or Ctrl and Shift without a key, is described as no shortcut.
  // With both boxes checked and K typed the text becomes "Shortcut: Ctrl-Shift-K".
  if ((ctrl || shift) && !key.IsEmpty()) {
    text = u"Shortcut: ";
    if (ctrl) text += u"Ctrl-";
    if (shift) text += u"Shift-";
    text += key.Left(1);
  }
  SetDlgItemText(IDC_MINI_MACRO_SHORTCUT_TEXT, text);
}

// Each failed check returns without EndDialog, so the dialog stays open with what was typed. A
// name that is empty after trimming is refused without a message. The result members are written
// last, so they change only when the dialog ends with IDOK.
void CSaveAsMiniMacroDlg::OnOK() {
  CString name;
  GetDlgItemText(IDC_MINI_MACRO_NAME, name);
  name.Trim();
  if (name.IsEmpty()) return;
  if (!IsValidMiniMacroName(name)) {
    ShowMaskableMessageBoxById(IDS_MINI_MACRO_NAME_CHARACTERS, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  const DWORD shortcut = ReadShortcut();
  // A mini-macro saved again under its own name may keep its shortcut.
  if (FindMiniMacroByShortcut(m_nKind, shortcut, name) >= 0) {
    ShowMaskableMessageBoxById(IDS_MINI_MACRO_SHORTCUT_USED, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  m_strName = name;
  m_dwShortcut = shortcut;
  EndDialog(IDOK);
}

// ---- management ----

namespace {
// Indexed by kind - 1 for the kinds 1 to 7, so the order of the entries must follow the kind
// numbers.
const UINT kKindNames[] = {IDS_KIND_PROFILE,         IDS_KIND_SURFACE,         IDS_KIND_BINARY_IMAGE,
                           IDS_KIND_PROFILE_SERIES,  IDS_KIND_SURFACE_SERIES,  IDS_KIND_DISC_MERIDIANS,
                           IDS_KIND_DISC_PARALLELS};
}  // namespace

BEGIN_MESSAGE_MAP(CMiniMacroManagementDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_MINI_MACRO_KINDS, &CMiniMacroManagementDlg::OnKindChange)
ON_BN_CLICKED(IDC_MINI_MACRO_DELETE, &CMiniMacroManagementDlg::OnDelete)
ON_BN_CLICKED(IDC_MINI_MACRO_RENAME, &CMiniMacroManagementDlg::OnRename)
ON_LBN_DBLCLK(IDC_MINI_MACRO_LIST, &CMiniMacroManagementDlg::OnRename)
ON_EN_KILLFOCUS(IDC_MINI_MACRO_NAME, &CMiniMacroManagementDlg::OnRenameEnd)
END_MESSAGE_MAP()

CMiniMacroManagementDlg::CMiniMacroManagementDlg(CWnd* pParent, int nKind)
    : CBaseDialog(IDD_MINI_MACRO_MANAGEMENT, pParent), m_nKind(nKind) {}

BOOL CMiniMacroManagementDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  AddHintTextColor(IDC_MINI_MACRO_HINT);
  if (m_MoreLink.SubclassDlgItem(IDC_MINI_MACRO_MORE, this)) m_MoreLink.SetHelpTopic(IDD_MINI_MACRO_MANAGEMENT);
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_MINI_MACRO_KINDS));
  int select = 0;
  // Kinds without mini-macros get no row, so a row number says nothing about the kind and the kind
  // travels as item data. If only the kinds 2 and 5 have any, the box holds two rows carrying 2
  // and 5. Kinds 8 to 14 have no entry in kKindNames and share the unknown name. When the kind
  // asked for has no row, select stays 0.
  for (int kind = 1; kind <= 14; ++kind) {
    CStringArray paths;
    ListMiniMacros(kind, paths);
    if (paths.IsEmpty()) continue;
    const int row = kinds->AddString(kind <= 7 ? LoadStringById(kKindNames[kind - 1]) : LoadStringById(IDS_KIND_UNKNOWN));
    kinds->SetItemData(row, static_cast<DWORD_PTR>(kind));
    if (kind == m_nKind) select = row;
  }
  if (kinds->GetCount() > 0) kinds->SetCurSel(select);
  FillList();
  return TRUE;
}

// Gives 0, which is none of the listed kinds, when the box has no selection, as when no kind has a
// mini-macro.
int CMiniMacroManagementDlg::SelectedKind() {
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_MINI_MACRO_KINDS));
  const int row = kinds->GetCurSel();
  return row < 0 ? 0 : static_cast<int>(kinds->GetItemData(row));
}

// The titles are added in the order of ListMiniMacros, and OnDelete uses the selected row as an
// index into the paths of that same order. The list box must therefore not sort its rows.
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
  ListMiniMacros(SelectedKind(), paths);
  // The files are listed afresh here, so the row is checked against the new count. The shortcut is
  // cleared only after the file is really gone; a failed deletion leaves it in place.
  if (row < paths.GetSize() && DeleteFile(paths[row])) SetMiniMacroShortcut(paths[row], 0);
  FillList();
}

void CMiniMacroManagementDlg::OnRename() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MINI_MACRO_LIST));
  const int row = list->GetCurSel();
  CRect rect;
  // A rename already under way, an empty selection or a row without a rectangle leaves everything
  // as it is.
  if (m_pRenameEdit || row < 0 || list->GetItemRect(row, &rect) == LB_ERR) return;
  // The row's rectangle is in the list's client coordinates, but the edit is a child of the
  // dialog, so it goes through screen coordinates into the dialog's.
  list->ClientToScreen(&rect);
  ScreenToClient(&rect);
  // The title is remembered because the edit may lose the focus to a click on another row;
  // OnRenameEnd finds the file by this title and not by the selection.
  list->GetText(row, m_strRenamed);
  m_nRenamedRow = row;
  m_pRenameEdit = std::make_unique<CEdit>();
  // A little taller than the row, so that the border leaves the text its height.
  rect.InflateRect(0, 2);
  if (!m_pRenameEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, this, IDC_MINI_MACRO_NAME)) {
    m_pRenameEdit.reset();
    return;
  }
  m_pRenameEdit->SendMessage(WM_SETFONT, list->SendMessage(WM_GETFONT), TRUE);
  m_pRenameEdit->SetWindowText(m_strRenamed);
  m_pRenameEdit->SetFocus();
  m_pRenameEdit->SetSel(m_strRenamed.GetLength(), m_strRenamed.GetLength());
}

void CMiniMacroManagementDlg::OnRenameEnd() {
  if (!m_pRenameEdit) return;
  CString name;
  m_pRenameEdit->GetWindowText(name);
  // Taken out first: the boxes below move the focus, which must not end the rename twice.
  std::unique_ptr<CEdit> edit = std::move(m_pRenameEdit);
  edit->DestroyWindow();
  name.Trim();
  // A blank or unchanged name ends the rename quietly, with the list untouched.
  if (name.IsEmpty() || name == m_strRenamed) return;
  if (!IsValidMiniMacroName(name)) {
    ShowMaskableMessageBoxById(IDS_MINI_MACRO_NAME_CHARACTERS, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  const int kind = SelectedKind();
  CStringArray paths, titles;
  ListMiniMacros(kind, paths, &titles);
  // The first title equal to the old one marks the file to rename and is not compared with the new
  // name. If no title matches, the mini-macro has gone since the edit opened and nothing is done.
  INT_PTR from = -1;
  for (INT_PTR i = 0; i < titles.GetSize(); ++i) {
    if (titles[i] == m_strRenamed && from < 0) {
      from = i;
      continue;
    }
    // Names differing in case only would be one file where file names ignore case.
    if (titles[i].CompareNoCase(name) == 0) {
      ShowMaskableMessageBoxById(IDS_MINI_MACRO_NAME_USED, MB_OK | MB_ICONEXCLAMATION, TRUE);
      return;
    }
  }
  if (from < 0) return;
  const CString& oldPath = paths[from];
  // The new path keeps the folder and the extension. For "m\old.ext" and the name "new", dot is 5,
  // the folder becomes "m/" and the result is "m/new.ext". Turning backslashes into slashes lets
  // one search find the last separator of either sort.
  const int dot = oldPath.ReverseFind(u'.');
  CString folder = oldPath;
  folder.Replace(u'\\', u'/');
  folder = folder.Left(folder.ReverseFind(u'/') + 1);
  const CString newPath = folder + name + oldPath.Mid(dot);
  // Read before the move, while the old path still stands for the file; after a successful move it
  // is cleared there and set under the new path.
  const DWORD shortcut = GetMiniMacroShortcut(oldPath);
  // Never replaces: a file of that name that is not a mini-macro stays as it is too.
  if (GetFileAttributes(newPath) != INVALID_FILE_ATTRIBUTES || !MoveFile(oldPath, newPath)) {
    if (GetFileAttributes(newPath) != INVALID_FILE_ATTRIBUTES)
      ShowMaskableMessageBoxById(IDS_MINI_MACRO_NAME_USED, MB_OK | MB_ICONEXCLAMATION, TRUE);
    else
      ShowMaskableMessageBox(FormatSystemErrorMessage(GetLastError()), MB_OK | MB_ICONEXCLAMATION, TRUE);
  } else if (shortcut) {
    SetMiniMacroShortcut(oldPath, 0);
    SetMiniMacroShortcut(newPath, shortcut);
  }
  FillList();
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MINI_MACRO_LIST));
  // FillList has selected the first row, so the row where the rename began is selected again if
  // the list still has it.
  if (m_nRenamedRow < list->GetCount()) list->SetCurSel(m_nRenamedRow);
}
