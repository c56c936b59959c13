/*
 * Pairs the underived items of a template document with substitutes loaded from files or copied
 * from the template itself. The base dialog owns copies of the sources and the substitutes, keeps
 * one current row for each list and turns list notifications into changes of those rows.
 * LoadSubstitute checks what a file holds and passes each accepted item to the virtual
 * PlaceSubstitute, where the variants differ. The single-file variant keeps the substitutes in
 * template order through m_Map. The folder variant keeps one list per source in m_Lists, and the
 * right list shows a working copy that must be stored back after each edit.
 */
#include "MultiTemplateDlg.h"

#include <algorithm>

#include "ChoosePathAndFilesDlg.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace {

constexpr WCHAR kTemplateSection[] = u"Dialogs\\Template";

// Gives the control's rectangle in the dialog's client coordinates and hides the control, so that
// a list can be created in its place. Fails when the dialog has no such control.
BOOL RectOfControl(CWnd* pDialog, UINT nID, RECT& rc) {
  CWnd* item = pDialog->GetDlgItem(static_cast<int>(nID));
  if (!item) return FALSE;
  CRect r;
  item->GetWindowRect(&r);
  pDialog->ScreenToClient(&r);
  rc = r;
  item->ShowWindow(SW_HIDE);
  return TRUE;
}

// The caller owns the copy.
CBankItem* CopyOf(const CBankItem& item) {
  auto* copy = new CBankItem;
  copy->CopyConstruct(item);
  return copy;
}

void ShowError(const CString& strText) { ShowMaskableMessageBox(strText, MB_OK | MB_ICONEXCLAMATION, TRUE); }

}  // namespace

// An invalid source returns -1 and leaves the map alone. With the map {0, -1, 1}, source 1 and two
// substitutes, source 2 is the next one filled, so the position is 1 and the map becomes {0, 1,
// 2}.
int PlaceInSubstitutionMap(std::vector<int>& map, int nSource, int nSubstitutes, BOOL* pbReplace) {
  if (pbReplace) *pbReplace = FALSE;
  if (nSource < 0 || nSource >= static_cast<int>(map.size())) return -1;
  if (map[nSource] >= 0) {
    if (pbReplace) *pbReplace = TRUE;
    return map[nSource];
  }
  int position = nSubstitutes;
  // Positions rise with the source index, so the first later source that has a substitute marks
  // the insertion point.
  for (size_t j = nSource + 1; j < map.size(); ++j)
    if (map[j] >= 0) {
      position = map[j];
      break;
    }
  // Entries of -1 stay as they are, since the position is never negative here.
  for (int& entry : map)
    if (entry >= position) ++entry;
  map[nSource] = position;
  return position;
}

// Removing position 1 from {0, 1, 2} gives {0, -1, 1}. The position must be a real one: -1 would
// move every filled entry down.
void RemoveFromSubstitutionMap(std::vector<int>& map, int nPosition) {
  for (int& entry : map) {
    if (entry == nPosition)
      entry = -1;
    else if (entry > nPosition)
      --entry;
  }
}

// ---- the base ----

BEGIN_MESSAGE_MAP(CMultiTemplateDlg, CKXDialog)
ON_BN_CLICKED(IDC_MT_SUBSTITUTE_FILE, &CMultiTemplateDlg::OnSubstituteFile)
ON_BN_CLICKED(IDC_MT_USE_SAME_FILE, &CMultiTemplateDlg::OnUseSameFile)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CMultiTemplateDlg::CMultiTemplateDlg(CWnd* pParent, CKXDocument* pTemplate)
    : CKXDialog(IDD_MULTI_TEMPLATE, 0, pParent), m_pTemplateDocument(pTemplate) {}

// The list windows were created with the addresses of the item lists, so they are destroyed before
// the items.
CMultiTemplateDlg::~CMultiTemplateDlg() {
  for (CKXListCtrl* list : {&m_TemplateList, &m_SubstituteList})
    if (list->m_hWnd) list->DestroyWindow();
  DeleteItems(m_TemplateSources);
  DeleteItems(m_Substitutes);
}

void CMultiTemplateDlg::DeleteItems(CBankItemList& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
}

// Clears the state of every row before selecting one; a row out of range leaves nothing selected.
// The selection comes back through OnNotify and so can run OnListItemChanged.
void CMultiTemplateDlg::SelectListRow(CKXListCtrl& list, int nRow) {
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (nRow < 0 || nRow >= list.GetItemCount()) return;
  list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(nRow, FALSE);
}

BOOL CMultiTemplateDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (m_pTemplateDocument) {
    for (POSITION pos = m_pTemplateDocument->m_Bank.GetHeadPosition(); pos;) {
      const CBankItem* item = m_pTemplateDocument->m_Bank.GetNext(pos);
      // Derived items get no substitute. Skipping them means that a row number is an index into
      // m_TemplateSources, not into the document's bank.
      if (item->IsDerived()) continue;
      m_TemplateSources.AddTail(CopyOf(*item));
      m_SourceIds.push_back(item->m_nId);
    }
  }
  // Without a document, a placeholder control or one of the lists the dialog cannot work, so it
  // ends as cancelled.
  RECT left, right;
  if (!m_pTemplateDocument || !RectOfControl(this, IDC_MT_TEMPLATE_FRAME, left) ||
      !RectOfControl(this, IDC_MT_SUBSTITUTE_FRAME, right) ||
      !m_TemplateList.CreateList(left, this, &m_TemplateSources, m_pTemplateDocument, FALSE, FALSE) ||
      !m_SubstituteList.CreateList(right, this, &m_Substitutes, m_pTemplateDocument, FALSE, FALSE)) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  int row = 0;
  for (POSITION pos = m_TemplateSources.GetHeadPosition(); pos;)
    m_TemplateList.InsertStudiableItem(row++, m_TemplateSources.GetNext(pos));
  m_nCurrentTemplate = 0;
  SelectListRow(m_TemplateList, 0);
  return TRUE;
}

void CMultiTemplateDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MT_WITH_OPERATOR, m_bWithOperator);
  DDX_Check(pDX, IDC_MT_EXPORT, m_bExport);
}

// Returns null when no valid row is current, for instance when the template has no sources. The
// item stays owned by the dialog.
CBankItem* CMultiTemplateDlg::CurrentTemplateSource() const {
  if (m_nCurrentTemplate < 0 || m_nCurrentTemplate >= SourceCount()) return nullptr;
  return m_TemplateSources.GetAt(m_TemplateSources.FindIndex(m_nCurrentTemplate));
}

void CMultiTemplateDlg::OnListItemChanged(CKXListCtrl* pList, int nRow) {
  if (pList == &m_TemplateList)
    m_nCurrentTemplate = nRow;
  else
    m_nCurrentSubstitute = nRow;
}

void CMultiTemplateDlg::UpdateOkButton() {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_Substitutes.GetCount() == m_TemplateSources.GetCount());
}

BOOL CMultiTemplateDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->code == static_cast<UINT>(LVN_ITEMCHANGED) &&
      (hdr->hwndFrom == m_TemplateList.m_hWnd || hdr->hwndFrom == m_SubstituteList.m_hWnd)) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // A change of selection also notifies for the row that loses it; only the row that gains it
    // becomes current.
    if ((nm->uNewState & LVIS_SELECTED) && nm->iItem >= 0)
      OnListItemChanged(hdr->hwndFrom == m_TemplateList.m_hWnd ? &m_TemplateList : &m_SubstituteList, nm->iItem);
  }
  return CKXDialog::OnNotify(wParam, lParam, pResult);
}

void CMultiTemplateDlg::DoubleClickRow(int nRow) {
  // The row under the mouse is the one acted on, and only the template list acts.
  CWnd* focus = GetFocus();
  if (!focus || focus->m_hWnd != m_TemplateList.m_hWnd || nRow < 0 || nRow >= SourceCount()) return;
  SelectListRow(m_TemplateList, nRow);
  m_nCurrentTemplate = nRow;
  OnDoubleClick(nRow);
}

// Delete and Backspace remove a substitute only while the right list has the focus.
void CMultiTemplateDlg::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CWnd* focus = GetFocus();
  if ((nChar == VK_DELETE || nChar == VK_BACK) && focus && focus->m_hWnd == m_SubstituteList.m_hWnd) {
    DeleteCurrentSubstitute();
    return;
  }
  CKXDialog::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Rebuilds the rows from m_Substitutes, so it has to follow every change to that list. The current
// index is put back at the end because selecting a row can notify the dialog and write it.
void CMultiTemplateDlg::RefillSubstituteList() {
  m_SubstituteList.DeleteAllItems();
  int row = 0;
  for (POSITION pos = m_Substitutes.GetHeadPosition(); pos;)
    m_SubstituteList.InsertStudiableItem(row++, m_Substitutes.GetNext(pos));
  const int current = m_nCurrentSubstitute;
  SelectListRow(m_SubstituteList, current);
  m_nCurrentSubstitute = current;
  m_SubstituteList.Invalidate();
}

// Takes ownership of the item. Appending lets one source collect many substitutes, as the folder
// variant needs.
void CMultiTemplateDlg::PlaceSubstitute(CBankItem* pItem) {
  m_Substitutes.AddTail(pItem);
  m_nCurrentSubstitute = static_cast<int>(m_Substitutes.GetCount()) - 1;
}

void CMultiTemplateDlg::DeleteCurrentSubstitute() {
  const int row = m_nCurrentSubstitute;
  if (row < 0 || row >= m_Substitutes.GetCount()) return;
  const POSITION pos = m_Substitutes.FindIndex(row);
  delete m_Substitutes.GetAt(pos);
  m_Substitutes.RemoveAt(pos);
  // The row above becomes current: after row 2 it is row 1, after row 0 it is the new row 0, and
  // -1 when the list is empty.
  m_nCurrentSubstitute = m_Substitutes.IsEmpty() ? -1 : std::max(0, row - 1);
  RefillSubstituteList();
  UpdateOkButton();
}

void CMultiTemplateDlg::AfterSubstitution() {
  RefillSubstituteList();
  // Stays on the last source once it is reached. Without sources this is -1, which selects
  // nothing, and the index is then set to 0.
  const int next = std::min(m_nCurrentTemplate + 1, SourceCount() - 1);
  SelectListRow(m_TemplateList, next);
  m_nCurrentTemplate = std::max(0, next);
  UpdateOkButton();
  m_SubstituteList.SetFocus();
}

// Each object read is either deleted or handed over inside a new item. One refused studiable makes
// the result 0, but the others of the same file are still placed, so 0 does not mean that the list
// is unchanged.
int CMultiTemplateDlg::LoadSubstitute(const CString& strPath, const CKXObject* pTemplate, BOOL bShowErrors) {
  CObArray read;
  CLoadingStudiableParams params(m_pTemplateDocument ? m_pTemplateDocument->m_nLoadingValue : 0);
  const int loaded = LoadStudiablesFromFile(strPath, read, !bShowErrors, FALSE, -1, params);
  if (loaded == 0 || read.IsEmpty()) {
    // A failed load may still have left objects in the array, and they are owned here.
    for (INT_PTR i = 0; i < read.GetSize(); ++i) delete read[i];
    if (bShowErrors) ShowError(LoadStringById(AFX_IDP_FAILED_INVALID_FORMAT));
    return 0;
  }
  const CBankItem* source = CurrentTemplateSource();
  int result = loaded;
  for (INT_PTR i = 0; i < read.GetSize(); ++i) {
    auto* studiable = dynamic_cast<CKXObject*>(read[i]);
    if (!studiable) {
      delete read[i];
      result = 0;
      continue;
    }
    if (!studiable->IsValid(bShowErrors, CurrentComputationContext().GetMessageReceiver())) {
      delete studiable;
      result = 0;
      continue;
    }
    // Without a template studiable any type is accepted.
    if (pTemplate && studiable->GetStudiableType() != pTemplate->GetStudiableType()) {
      if (bShowErrors) {
        CString text;
        text.Format(LoadStringById(IDS_MT_NOT_SAME_TYPE).GetString(), pTemplate->GetName().GetString(),
                    studiable->GetName().GetString());
        ShowError(text);
      }
      delete studiable;
      result = 0;
      continue;
    }
    auto* item = new CBankItem;
    item->m_pStudiable = studiable;
    item->m_nKind = studiable->GetStudiableType();
    // The substitute carries the id of its source; OnOK of the folder variant uses it to find the
    // source in the bank.
    item->m_nId = source ? source->m_nId : 0;
    item->m_strName = item->GetDerivationText();
    PlaceSubstitute(item);
  }
  return result;
}

// ---- one file per source ----

BOOL CMultiTemplateDlgWithADocument::OnInitDialog() {
  m_bWithOperator = ShellGetProfileInt(kTemplateSection, u"WithOperator", 0) != 0;
  m_bExport = ShellGetProfileInt(kTemplateSection, u"WithCsvExport", 0) != 0;
  CMultiTemplateDlg::OnInitDialog();
  // Sized only now, because the base call above fills the sources. No source has a substitute yet.
  m_Map.assign(static_cast<size_t>(SourceCount()), -1);
  SetWindowText(LoadStringById(IDS_MT_TITLE_SUBSTITUTES));
  UpdateData(FALSE);
  UpdateOkButton();
  return TRUE;
}

// Every item of one file is placed for the same current source, so each accepted one replaces the
// one before and the last remains.
void CMultiTemplateDlgWithADocument::PlaceSubstitute(CBankItem* pItem) {
  BOOL replace = FALSE;
  const int position = PlaceInSubstitutionMap(m_Map, m_nCurrentTemplate, static_cast<int>(m_Substitutes.GetCount()), &replace);
  // No valid source is current, and the item belongs to this method, so it is deleted.
  if (position < 0) {
    delete pItem;
    return;
  }
  // The position is the source's own, so the old item is freed and the map needs no change.
  if (replace) {
    const POSITION pos = m_Substitutes.FindIndex(position);
    delete m_Substitutes.GetAt(pos);
    m_Substitutes.SetAt(pos, pItem);
  } else if (position >= m_Substitutes.GetCount()) {
    m_Substitutes.AddTail(pItem);
  } else {
    m_Substitutes.InsertBefore(m_Substitutes.FindIndex(position), pItem);
  }
  m_nCurrentSubstitute = position;
}

void CMultiTemplateDlgWithADocument::DeleteCurrentSubstitute() {
  if (m_nCurrentSubstitute < 0 || m_nCurrentSubstitute >= m_Substitutes.GetCount()) return;
  // The map is updated before the base call, which changes m_nCurrentSubstitute. The range check
  // above keeps -1 away from the map.
  RemoveFromSubstitutionMap(m_Map, m_nCurrentSubstitute);
  CMultiTemplateDlg::DeleteCurrentSubstitute();
}

void CMultiTemplateDlgWithADocument::OnSubstituteFile() {
  const CBankItem* source = CurrentTemplateSource();
  if (!source || !m_pTemplateDocument) return;
  int formatId = -1;
  CString extension;
  CStringArray paths;
  if (m_pTemplateDocument->OpenStudiableFiles(this, FALSE, &formatId, &extension, &paths, nullptr) != IDOK ||
      paths.IsEmpty())
    return;
  const CString path = paths[0];
  if (!IsImportableFile(path)) {
    ShowError(LoadStringById(AFX_IDP_FAILED_INVALID_FORMAT));
    return;
  }
  // AfterSubstitution moves one source on, so stepping back first keeps the refused source
  // current: 2 becomes 1, then 2 again.
  if (!LoadSubstitute(path, source->m_pStudiable, TRUE)) --m_nCurrentTemplate;
  AfterSubstitution();
}

void CMultiTemplateDlgWithADocument::OnUseSameFile() {
  m_nCurrentTemplate = std::clamp(m_nCurrentTemplate, 0, std::max(0, SourceCount() - 1));
  const CBankItem* source = CurrentTemplateSource();
  if (!source || !source->m_pStudiable) return;
  // A substitute equal to this source's studiable ends the call, so repeating the command adds no
  // second copy.
  for (POSITION pos = m_Substitutes.GetHeadPosition(); pos;) {
    const CBankItem* item = m_Substitutes.GetNext(pos);
    if (item->m_pStudiable && item->m_pStudiable->IsEqual(source->m_pStudiable)) return;
  }
  PlaceSubstitute(CopyOf(*source));
  AfterSubstitution();
}

void CMultiTemplateDlgWithADocument::OnDoubleClick(int) { OnUseSameFile(); }

void CMultiTemplateDlgWithADocument::OnOK() {
  // Brings the check boxes into the members before they are stored for the next opening.
  UpdateData(TRUE);
  ShellWriteProfileInt(kTemplateSection, u"WithOperator", m_bWithOperator ? 1 : 0);
  ShellWriteProfileInt(kTemplateSection, u"WithCsvExport", m_bExport ? 1 : 0);
  CKXDialog::OnOK();
}

// ---- a list of files per source ----

void CMultiTemplateDlgWithADirectory::CopyItems(const CBankItemList& from, CBankItemList& to) {
  // The target is emptied first, so both arguments must not be the same list.
  DeleteItems(to);
  for (POSITION pos = from.GetHeadPosition(); pos;) to.AddTail(CopyOf(*from.GetNext(pos)));
}

BOOL CMultiTemplateDlgWithADirectory::OnInitDialog() {
  m_bExport = ShellGetProfileInt(kTemplateSection, u"WithCsvExport", 0) != 0;
  CMultiTemplateDlg::OnInitDialog();
  // The base call selects row 0 while m_Lists is still empty; the range check in OnListItemChanged
  // covers that case.
  m_Lists.clear();
  for (int i = 0; i < SourceCount(); ++i) m_Lists.push_back(std::make_unique<CBankItemList>());
  for (UINT id : {IDC_MT_WITH_OPERATOR, IDC_MT_USE_SAME_FILE})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  UpdateData(FALSE);
  UpdateOkButton();
  return TRUE;
}

void CMultiTemplateDlgWithADirectory::UpdateOkButton() {
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
}

// Selecting a source replaces the right list with copies of that source's stored list. Edits not
// yet written by StoreCurrentList would be lost here. Selecting a substitute changes only its
// index.
void CMultiTemplateDlgWithADirectory::OnListItemChanged(CKXListCtrl* pList, int nRow) {
  CMultiTemplateDlg::OnListItemChanged(pList, nRow);
  if (pList != &m_TemplateList || nRow < 0 || nRow >= static_cast<int>(m_Lists.size())) return;
  CopyItems(*m_Lists[nRow], m_Substitutes);
  m_nCurrentSubstitute = m_Substitutes.IsEmpty() ? -1 : 0;
  RefillSubstituteList();
}

void CMultiTemplateDlgWithADirectory::StoreCurrentList() {
  if (m_nCurrentTemplate >= 0 && m_nCurrentTemplate < static_cast<int>(m_Lists.size()))
    CopyItems(m_Substitutes, *m_Lists[m_nCurrentTemplate]);
}

void CMultiTemplateDlgWithADirectory::OnSubstituteFile() {
  const CBankItem* source = CurrentTemplateSource();
  if (!source) return;
  CChoosePathAndFilesDlg choose(this, source->m_pStudiable, this);
  if (choose.DoModal() != IDOK) return;
  // The old substitutes are dropped only after the choice was confirmed, so cancelling keeps them.
  DeleteItems(m_Substitutes);
  m_nCurrentSubstitute = -1;
  m_Paths.RemoveAll();
  for (INT_PTR i = 0; i < choose.m_Paths.GetSize(); ++i) {
    m_Paths.Add(choose.m_Paths[i]);
    // Errors are not shown for each file: a refused file adds nothing, though its path stays in
    // m_Paths.
    LoadSubstitute(choose.m_Paths[i], source->m_pStudiable, FALSE);
  }
  StoreCurrentList();
  if (!m_Substitutes.IsEmpty()) m_nCurrentSubstitute = 0;
  RefillSubstituteList();
  m_SubstituteList.SetFocus();
}

void CMultiTemplateDlgWithADirectory::OnDoubleClick(int) { OnSubstituteFile(); }

void CMultiTemplateDlgWithADirectory::DeleteCurrentSubstitute() {
  CMultiTemplateDlg::DeleteCurrentSubstitute();
  // Without this the removed substitute would return when the source is selected again, and OnOK
  // would still count it.
  StoreCurrentList();
}

// Pads the shorter lists to the longest. With 3, 1 and 0 files, the second list gets two copies of
// its source's own item and the third stays empty.
void CMultiTemplateDlgWithADirectory::OnOK() {
  UpdateData(TRUE);
  size_t longest = 0;
  for (const auto& list : m_Lists) longest = std::max(longest, static_cast<size_t>(list->GetCount()));
  for (auto& list : m_Lists) {
    if (list->IsEmpty() || static_cast<size_t>(list->GetCount()) >= longest) continue;
    // A source with fewer files than the others keeps its own studiable for the remaining rows.
    const int id = list->GetHead()->m_nId;
    // The id serves as a one-based place in the bank, so id 3 reads index 2. An id outside the
    // bank leaves its list unpadded.
    const CBankItem* own = m_pTemplateDocument && id >= 1 && id <= m_pTemplateDocument->m_Bank.GetCount()
                               ? m_pTemplateDocument->m_Bank.GetAt(m_pTemplateDocument->m_Bank.FindIndex(id - 1))
                               : nullptr;
    if (!own) continue;
    while (static_cast<size_t>(list->GetCount()) < longest) {
      CBankItem* copy = CopyOf(*own);
      copy->m_nId = id;
      list->AddTail(copy);
    }
  }
  ShellWriteProfileInt(kTemplateSection, u"WithCsvExport", m_bExport ? 1 : 0);
  CKXDialog::OnOK();
}
