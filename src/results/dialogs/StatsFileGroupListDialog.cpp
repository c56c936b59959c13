/*
 * Edits a private set of document groups with two list boxes, one for the groups and one for the
 * files of the single selected group. The caller's groups move into m_OwnedGroups on opening, and
 * the group items carry raw pointers to them. While a group is shown, the document list box holds
 * its current files; StoreShownDocuments copies them back, and SelectionStep does so before it
 * shows another group. Saving goes in a fixed order: store the shown files, rebuild the caller's
 * list as copies, then write that list to the population file.
 */
#include "StatsFileGroupListDialog.h"

#include <algorithm>

#include "DialogServices.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ResultManager.h"
#include "WndDC.h"
#include "resource.h"

namespace {

constexpr int kMaxNameTries = 99;
constexpr UINT kStatisticsHelpTopic = 150025;
constexpr UINT kSavedInfoMilliseconds = 3000;

// The result keeps its separator, and the later of the two kinds counts: "C:\a/b.sts" gives
// "C:\a/". ReverseFind gives -1 for a missing separator, so a bare file name gives an empty
// string.
CString FolderOf(const CString& strPath) {
  const int slash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
  return slash >= 0 ? strPath.Left(slash + 1) : CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CStatsFileGroupListDialog, CBaseDialog)
ON_BN_CLICKED(IDC_POP_ADD_GROUP, &CStatsFileGroupListDialog::OnAddGroup)
ON_BN_CLICKED(IDC_POP_DELETE_GROUP, &CStatsFileGroupListDialog::OnDeleteGroups)
ON_BN_CLICKED(IDC_POP_GROUP_UP, &CStatsFileGroupListDialog::OnGroupUp)
ON_BN_CLICKED(IDC_POP_GROUP_DOWN, &CStatsFileGroupListDialog::OnGroupDown)
ON_BN_CLICKED(IDC_POP_ADD_DOCUMENTS, &CStatsFileGroupListDialog::OnAddDocuments)
ON_BN_CLICKED(IDC_POP_DELETE_DOCUMENTS, &CStatsFileGroupListDialog::OnDeleteDocuments)
ON_BN_CLICKED(IDC_POP_DOCUMENT_UP, &CStatsFileGroupListDialog::OnDocumentUp)
ON_BN_CLICKED(IDC_POP_DOCUMENT_DOWN, &CStatsFileGroupListDialog::OnDocumentDown)
ON_BN_CLICKED(IDC_POP_SAVE_AS, &CStatsFileGroupListDialog::OnSaveAs)
ON_LBN_SELCHANGE(IDC_POP_GROUPS, &CStatsFileGroupListDialog::OnGroupsChanged)
ON_LBN_SELCHANGE(IDC_POP_DOCUMENTS, &CStatsFileGroupListDialog::OnDocumentsChanged)
ON_LBN_DBLCLK(IDC_POP_GROUPS, &CStatsFileGroupListDialog::OnGroupDoubleClick)
ON_EN_KILLFOCUS(IDC_POP_RENAME_EDIT, &CStatsFileGroupListDialog::OnRenameDone)
END_MESSAGE_MAP()

CStatsFileGroupListDialog::CStatsFileGroupListDialog(CKXDocument* pDocument, TStatFileGroupList* pGroups, CWnd* pParent)
    : CBaseDialog(IDD_STAT_POPULATIONS, pParent), m_pDocument(pDocument), m_pCallerGroups(pGroups) {}

CStatsFileGroupListDialog::~CStatsFileGroupListDialog() = default;

BOOL CStatsFileGroupListDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Groups.SubclassDlgItem(IDC_POP_GROUPS, this);
  m_Documents.SubclassDlgItem(IDC_POP_DOCUMENTS, this);
  if (m_PopulationLink.SubclassDlgItem(IDC_POP_LINK_POPULATION, this)) m_PopulationLink.SetHelpTopic(IDD_STAT_POPULATIONS);
  if (m_StatisticsLink.SubclassDlgItem(IDC_POP_LINK_STATISTICS, this)) m_StatisticsLink.SetHelpTopic(kStatisticsHelpTopic);
  // Moving the groups out leaves null pointers in the caller's list; clear() drops them. The
  // caller's list stays empty until RebuildCallerList fills it.
  if (m_pCallerGroups) {
    for (auto& group : *m_pCallerGroups)
      if (group) AddGroup(std::move(group));
    m_pCallerGroups->clear();
  }
  // The dialog opens with at least one group to work on.
  if (m_Groups.GetCount() == 0) OnAddGroup();
  for (int i = 0; i < m_Groups.GetCount(); ++i) m_Groups.SetSel(i, i == 0);
  SelectionStep();
  const CString file = m_pDocument ? m_pDocument->GetStatPopulationFile() : CString();
  SetDlgItemText(IDC_POP_FILE_PATH, file.IsEmpty() ? LoadStringById(IDS_UNTITLED) : file);
  return TRUE;
}

// Null for an index out of range, so a caller may pass -1. The pointer is borrowed from
// m_OwnedGroups and ends with the deletion of that group.
TStatFileGroup* CStatsFileGroupListDialog::GetGroup(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_Groups.GetCount()) return nullptr;
  return static_cast<TStatFileGroup*>(m_Groups.GetItemDataPtr(nIndex));
}

void CStatsFileGroupListDialog::AddGroup(std::unique_ptr<TStatFileGroup> pGroup) {
  const int at = m_Groups.AddString(pGroup->m_strName);
  // The raw pointer is taken before the move below empties pGroup. It stays good when
  // m_OwnedGroups grows, since only the owning pointers are moved there, not the groups.
  m_Groups.SetItemDataPtr(at, pGroup.get());
  m_OwnedGroups.push_back(std::move(pGroup));
}

// Rebuilds the shown group's files from the list box, in the box's order. It has to run while the
// box still belongs to m_pShownGroup: after a refill it would write one group's files into
// another.
void CStatsFileGroupListDialog::StoreShownDocuments() {
  if (!m_pShownGroup) return;
  m_pShownGroup->m_Files.RemoveAll();
  for (int i = 0; i < m_Documents.GetCount(); ++i) {
    CString path;
    m_Documents.GetText(i, path);
    m_pShownGroup->m_Files.AddTail(path);
  }
}

// Brings group data, document list and buttons in line with the group selection. It must follow
// every change of either list made in code, because the list box sends its selection message only
// for the user's own actions.
void CStatsFileGroupListDialog::SelectionStep() {
  StoreShownDocuments();
  TStatFileGroup* single = nullptr;
  int selected = 0;
  for (int i = 0; i < m_Groups.GetCount(); ++i)
    if (m_Groups.GetSel(i) > 0) {
      ++selected;
      single = GetGroup(i);
    }
  // With several groups selected no documents are shown, as they could not be assigned to one
  // group.
  if (selected != 1) single = nullptr;
  // The box is refilled only when the group changes. This step also runs when the selection among
  // the documents changes, and a refill would wipe that selection out.
  if (single != m_pShownGroup) {
    m_Documents.ResetContent();
    if (single)
      for (POSITION pos = single->m_Files.GetHeadPosition(); pos;) m_Documents.AddString(single->m_Files.GetNext(pos));
    m_pShownGroup = single;
  }
  for (UINT id : {IDC_POP_DOCUMENTS, IDC_POP_ADD_DOCUMENTS, IDC_POP_DOCUMENT_UP, IDC_POP_DOCUMENT_DOWN})
    GetDlgItem(static_cast<int>(id))->EnableWindow(single != nullptr);
  GetDlgItem(IDC_POP_DELETE_GROUP)->EnableWindow(selected > 0);
  GetDlgItem(IDC_POP_DELETE_DOCUMENTS)->EnableWindow(single && m_Documents.GetSelCount() > 0);
}

void CStatsFileGroupListDialog::OnAddGroup() {
  auto group = std::make_unique<TStatFileGroup>();
  const CString format = LoadStringById(IDS_POPULATION_NAME);
  // Numbering starts after the present count and goes on while the name is taken: with "population
  // 1" and "population 3" it tries 3, finds it used, and takes 4.
  int n = m_Groups.GetCount() + 1;
  for (int tries = 0; tries < kMaxNameTries; ++tries, ++n) {
    group->m_strName.Format(format, n);
    if (m_Groups.FindStringExact(-1, group->m_strName) < 0) break;
  }
  CResultManager* manager = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  // The id comes from the result manager's running counter, so groups added later get higher ids.
  // Without a document or manager it is 0.
  group->m_nUid = manager ? manager->m_nNextGroupUid++ : 0;
  AddGroup(std::move(group));
  const int last = m_Groups.GetCount() - 1;
  for (int i = 0; i <= last; ++i) m_Groups.SetSel(i, i == last);
  SelectionStep();
}

void CStatsFileGroupListDialog::OnDeleteGroups() {
  std::vector<int> selected;
  for (int i = 0; i < m_Groups.GetCount(); ++i)
    if (m_Groups.GetSel(i) > 0) selected.push_back(i);
  if (selected.empty()) return;
  const UINT question = selected.size() == 1 ? IDS_DELETE_POPULATION : IDS_DELETE_POPULATIONS;
  if (MessageBoxById(question, MB_OKCANCEL | MB_ICONQUESTION, 0) != IDOK) return;
  // The shown group may be among those deleted. Forgetting it here keeps the StoreShownDocuments
  // call in SelectionStep from writing through a dangling pointer; its files were stored when the
  // selection last changed or the list was last edited.
  m_Documents.ResetContent();
  m_pShownGroup = nullptr;
  // Going from the last index to the first keeps the smaller indices valid. The pointer is fetched
  // before DeleteString, which takes the item data away with the item.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    TStatFileGroup* group = GetGroup(*it);
    m_Groups.DeleteString(static_cast<UINT>(*it));
    std::erase_if(m_OwnedGroups, [&](const auto& g) { return g.get() == group; });
  }
  if (m_Groups.GetCount() > 0) {
    // Picks the group to select next. Deleting index 1 of three gives 1, the group that followed;
    // deleting index 2 of three gives 2, clamped to 1, the new last one; deleting 2 and 3 of five
    // gives 1.
    const int at = std::clamp(selected.front() - static_cast<int>(selected.size()) + 1, 0, m_Groups.GetCount() - 1);
    for (int i = 0; i < m_Groups.GetCount(); ++i) m_Groups.SetSel(i, i == at);
  }
  SelectionStep();
}

void CStatsFileGroupListDialog::MoveSelected(CListBox& list, int nStep) {
  if (&list == &m_Documents) StoreShownDocuments();
  const int n = list.GetCount();
  // A list box cannot exchange items, so each is deleted and inserted again with the other's text
  // and data. Everything is read beforehand, since deletion loses it, and each place is refilled
  // at once so that a and b keep their meaning. The selection moves with the items.
  auto swap = [&](int a, int b) {
    CString ta, tb;
    list.GetText(a, ta);
    list.GetText(b, tb);
    const DWORD_PTR da = list.GetItemData(a), db = list.GetItemData(b);
    const int sa = list.GetSel(a), sb = list.GetSel(b);
    list.DeleteString(static_cast<UINT>(b));
    list.InsertString(b, ta);
    list.SetItemData(b, da);
    list.DeleteString(static_cast<UINT>(a));
    list.InsertString(a, tb);
    list.SetItemData(a, db);
    list.SetSel(a, sb > 0);
    list.SetSel(b, sa > 0);
  };
  // The loop runs against the direction of the move, so an item moves only once and a selected
  // block stays together. With 1 and 2 selected, moving up swaps 0 with 1, then 1 with 2, leaving
  // 0 and 1 selected. A selected neighbour that could not move blocks the next one, so a block at
  // the edge keeps its order.
  if (nStep < 0) {
    for (int i = 1; i < n; ++i)
      if (list.GetSel(i) > 0 && list.GetSel(i - 1) <= 0) swap(i - 1, i);
  } else {
    for (int i = n - 2; i >= 0; --i)
      if (list.GetSel(i) > 0 && list.GetSel(i + 1) <= 0) swap(i, i + 1);
  }
  SelectionStep();
}

void CStatsFileGroupListDialog::OnAddDocuments() {
  if (!m_pShownGroup) return;
  CFileDialog dlg(TRUE, nullptr, GetLastDocForStatSelected(), OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_EXPLORER,
                  LoadStringById(IDS_STAT_DOCUMENT_FILTER), this);
  if (dlg.DoModal() != IDOK) return;
  CString last;
  for (void* pos = dlg.GetStartPosition(); pos;) {
    // The user can type a name past the filter, so the ending is checked here without regard to
    // case. A skipped file still counts as the last one chosen, which is remembered for the next
    // opening.
    const CString path = dlg.GetNextPathName(pos);
    last = path;
    if (path.GetLength() >= 3 && path.Right(3).CompareNoCase(u"qrl") == 0) m_Documents.AddString(path);
  }
  if (!last.IsEmpty()) SetLastDocForStatSelected(last);
  SelectionStep();
}

void CStatsFileGroupListDialog::OnDeleteDocuments() {
  if (m_Documents.GetSelCount() <= 0) return;
  if (MessageBoxById(IDS_REMOVE_STAT_DOCUMENTS, MB_OKCANCEL | MB_ICONQUESTION, 0) != IDOK) return;
  // Backwards, so that a deletion does not shift the items still to be checked.
  for (int i = m_Documents.GetCount() - 1; i >= 0; --i)
    if (m_Documents.GetSel(i) > 0) m_Documents.DeleteString(static_cast<UINT>(i));
  SelectionStep();
}

// Fills the caller's list with copies, because the list items go on pointing to the dialog's own
// groups and the dialog may stay open after a save. StoreShownDocuments must run first, or the
// latest edits of the shown group are missing.
void CStatsFileGroupListDialog::RebuildCallerList() {
  if (!m_pCallerGroups) return;
  m_pCallerGroups->clear();
  for (int i = 0; i < m_Groups.GetCount(); ++i) {
    const TStatFileGroup* g = GetGroup(i);
    auto copy = std::make_unique<TStatFileGroup>();
    copy->m_strName = g->m_strName;
    copy->m_nUid = g->m_nUid;
    // AddTail wants a non-const list, hence the cast.
    copy->m_Files.AddTail(const_cast<CStringList*>(&g->m_Files));
    m_pCallerGroups->push_back(std::move(copy));
  }
}

// Asks for a file and writes the caller's list to it, so RebuildCallerList must come first. FALSE
// means no manager or list, a cancelled file dialog or a failed write; in these cases the document
// keeps its population file.
BOOL CStatsFileGroupListDialog::SaveUnderName() {
  CResultManager* manager = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  if (!manager || !m_pCallerGroups) return FALSE;
  const CString population = m_pDocument->GetStatPopulationFile();
  const CString proposed = !population.IsEmpty() ? population : FolderOf(m_pDocument->GetPathName());
  const CString startFolder = GetLastSavedStatPopulationDir();
  CFileDialog dlg(FALSE, u"*.sts", proposed, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                  LoadStringById(IDS_POPULATION_FILE_FILTER), this);
  // The structure only borrows the text, so startFolder has to live until DoModal returns.
  if (!startFolder.IsEmpty()) dlg.m_ofn.lpstrInitialDir = startFolder.GetString();
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString path = dlg.GetPathName();
  SetLastSavedStatPopulationDir(FolderOf(path));
  if (!WriteStatisticsDefinitionFile(path, *m_pCallerGroups, *manager)) return FALSE;
  // Saving to the same file again changes nothing in the document; a new path does and marks it
  // modified.
  if (path != population) {
    m_pDocument->SetStatPopulationFile(path);
    m_pDocument->SetModifiedFlag(TRUE);
    SetDlgItemText(IDC_POP_FILE_PATH, path);
  }
  return TRUE;
}

void CStatsFileGroupListDialog::OnSaveAs() {
  StoreShownDocuments();
  RebuildCallerList();
  // Success implies a document, since SaveUnderName needs its manager, so the pointer needs no
  // check below. The dialog stays open.
  if (!SaveUnderName()) return;
  m_pDocument->ShowTimedInformation(GetMessageBoxCaption(),
                                    FormatStringById(IDS_POPULATION_SAVED, m_pDocument->GetStatPopulationFile().GetString()),
                                    kSavedInfoMilliseconds);
}

void CStatsFileGroupListDialog::OnOK() {
  // Enter in the name being edited ends the edit, not the dialog.
  if (m_RenameEdit.m_hWnd) {
    OnRenameDone();
    return;
  }
  StoreShownDocuments();
  RebuildCallerList();
  CResultManager* manager = m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
  const CString population = m_pDocument ? m_pDocument->GetStatPopulationFile() : CString();
  // A known population file is overwritten without asking; otherwise the user picks a name. If
  // nothing was written, the dialog stays open with the groups intact.
  const BOOL written = !population.IsEmpty() && manager
                           ? WriteStatisticsDefinitionFile(population, *m_pCallerGroups, *manager)
                           : SaveUnderName();
  if (written) EndDialog(IDOK);
}

void CStatsFileGroupListDialog::OnCancel() {
  if (m_RenameEdit.m_hWnd) m_RenameEdit.DestroyWindow();
  CBaseDialog::OnCancel();
}

// An empty name is refused silently, a name in use with a warning. The group's own index is left
// out of the comparison, so confirming an unchanged name succeeds.
BOOL CStatsFileGroupListDialog::RenameGroup(int nIndex, const CString& strName) {
  TStatFileGroup* group = GetGroup(nIndex);
  if (!group || strName.IsEmpty()) return FALSE;
  for (int i = 0; i < m_Groups.GetCount(); ++i)
    if (i != nIndex && GetGroup(i)->m_strName == strName) {
      MessageBoxText(FormatStringById(IDS_POPULATION_NAME_USED, strName.GetString()), MB_OK | MB_ICONWARNING, 0);
      return FALSE;
    }
  group->m_strName = strName;
  const BOOL wasSelected = m_Groups.GetSel(nIndex) > 0;
  // The text of a list item cannot be changed in place, so the item is replaced at the same index;
  // its group pointer and selection have to be set again.
  m_Groups.DeleteString(static_cast<UINT>(nIndex));
  m_Groups.InsertString(nIndex, strName);
  m_Groups.SetItemDataPtr(nIndex, group);
  m_Groups.SetSel(nIndex, wasSelected);
  return TRUE;
}

void CStatsFileGroupListDialog::OnGroupDoubleClick() {
  int at = -1;
  for (int i = 0; i < m_Groups.GetCount() && at < 0; ++i)
    if (m_Groups.GetSel(i) > 0) at = i;
  if (at < 0 || m_RenameEdit.m_hWnd) return;
  // Reduces the selection to the group being renamed, so its documents are the ones shown during
  // the edit.
  for (int i = 0; i < m_Groups.GetCount(); ++i) m_Groups.SetSel(i, i == at);
  SelectionStep();
  // the edit lies over the item, a line of the list's font high
  CRect rc;
  m_Groups.GetWindowRect(&rc);
  ScreenToClient(&rc);
  const auto font = reinterpret_cast<HFONT>(m_Groups.SendMessage(WM_GETFONT));
  CClientDC dc(&m_Groups);
  HGDIOBJ old = font ? ::SelectObject(dc.GetSafeHdc(), font) : nullptr;
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  if (old) ::SelectObject(dc.GetSafeHdc(), old);
  const int line = static_cast<int>(tm.tmHeight + tm.tmExternalLeading) + 2;
  // With at = 2 and line = 18 the edit reaches from 37 to 57 below the list's top: two pixels
  // higher than the item, to make room for its border.
  const CRect edit(rc.left + 1, rc.top + 1 + at * line, rc.right - 1, rc.top + 3 + (at + 1) * line);
  m_nRenamedIndex = at;
  m_RenameEdit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, edit, this, IDC_POP_RENAME_EDIT);
  m_RenameEdit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  m_RenameEdit.SetWindowText(GetGroup(at)->m_strName);
  m_RenameEdit.SetSel(0, -1);
  m_RenameEdit.SetFocus();
}

// Reached by Enter, through OnOK, and by loss of focus; the window check lets a second call pass
// without effect.
void CStatsFileGroupListDialog::OnRenameDone() {
  if (!m_RenameEdit.m_hWnd) return;
  CString name;
  m_RenameEdit.GetWindowText(name);
  // The text is read before this, as it goes with the window. The edit is closed before
  // RenameGroup can open its warning, which would take the focus and end the edit a second time.
  m_RenameEdit.DestroyWindow();
  RenameGroup(m_nRenamedIndex, name);
  m_nRenamedIndex = -1;
}


