/*
 * Edits a working copy of a spreadsheet frame's entries: the tree offers results, the list box
 * shows the chosen rows, and each row's data pointer refers to an entry owned by m_Entries. The
 * row order lives in the list box alone, because m_Entries just appends, so OnOK walks the list
 * box to refill the frame's list. Picking or removing a result also updates its holder's tracker
 * list at once under m_nFrameId, so that id has to be set before the dialog runs.
 */
#include "ResultsSpreadSheetDlg.h"

#include <algorithm>

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ResultManager.h"
#include "ResultTree.h"
#include "StyleBarView.h"
#include "Wnd.h"
#include "resource.h"

namespace {

constexpr WCHAR kBlankName[] = u"<br>";
constexpr WCHAR kBlankText[] = u"< blank line >";
constexpr int kSheetStyleBarNotify = 1;

std::unique_ptr<CSpreadSheetListInfo> NewEntry(int nOwner, const CString& strName) {
  auto e = std::make_unique<CSpreadSheetListInfo>();
  e->m_nOwnerId = nOwner;
  e->m_strResultName = strName;
  e->m_Style.m_nHorzAlign = 2;
  e->m_Style.m_nVertAlign = 2;
  return e;
}

}  // namespace

BEGIN_MESSAGE_MAP(CResultsSpreadSheetDlg, CBaseDialog)
ON_NOTIFY(TVN_SELCHANGED, IDC_SHEET_AVAILABLE, &CResultsSpreadSheetDlg::OnTreeSelection)
ON_NOTIFY(NM_DBLCLK, IDC_SHEET_AVAILABLE, &CResultsSpreadSheetDlg::OnTreeDoubleClick)
ON_LBN_SELCHANGE(IDC_SHEET_ENTRIES, &CResultsSpreadSheetDlg::OnListSelection)
ON_BN_CLICKED(IDC_SHEET_SELECT, &CResultsSpreadSheetDlg::OnSelect)
ON_BN_CLICKED(IDC_SHEET_INSERT_BLANK, &CResultsSpreadSheetDlg::OnInsertBlank)
ON_BN_CLICKED(IDC_SHEET_REMOVE, &CResultsSpreadSheetDlg::OnRemove)
ON_BN_CLICKED(IDC_SHEET_REMOVE_ALL, &CResultsSpreadSheetDlg::OnRemoveAll)
ON_BN_CLICKED(IDC_SHEET_STUDY_MODE, &CResultsSpreadSheetDlg::OnMode)
ON_BN_CLICKED(IDC_SHEET_VALUE_MODE, &CResultsSpreadSheetDlg::OnMode)
ON_MESSAGE(WM_KX_STYLE_CHANGED, &CResultsSpreadSheetDlg::OnStyleChanged)
END_MESSAGE_MAP()

CResultsSpreadSheetDlg::CResultsSpreadSheetDlg(CResultManager* pManager, CWnd* pParent)
    : CBaseDialog(IDD_RESULTS_SPREADSHEET, pParent), m_pManager(pManager) {}

// Defaulted here and not in the header, because deleting m_pStyleBar needs the complete
// CStyleBarView, which the header only forward-declares.
CResultsSpreadSheetDlg::~CResultsSpreadSheetDlg() = default;

BOOL CResultsSpreadSheetDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Tree.SubclassDlgItem(IDC_SHEET_AVAILABLE, this);
  m_List.SubclassDlgItem(IDC_SHEET_ENTRIES, this);
  if (m_pManager) FillResultTree(m_Tree, *m_pManager, nullptr);
  // entries whose result has gone are left out
  if (m_pEntries)
    for (const auto& e : *m_pEntries) {
      if (!e) continue;
      if (e->IsBlankLine()) {
        // The rows get copies, so edits stay in the dialog until OnOK; appending at GetCount()
        // keeps the frame's order.
        InsertEntry(m_List.GetCount(), std::make_unique<CSpreadSheetListInfo>(*e), kBlankText);
      } else if (CResultHolder* h = m_pManager ? m_pManager->FindResultByName(e->m_nOwnerId, e->m_strResultName) : nullptr) {
        InsertEntry(m_List.GetCount(), std::make_unique<CSpreadSheetListInfo>(*e), ResultItemText(*h));
      }
    }
  CRect rc;
  GetDlgItem(IDC_SHEET_STYLE)->GetWindowRect(&rc);
  // The style bar takes over the rectangle of a placeholder control, which has to be converted
  // from screen to client coordinates to place a child window.
  ScreenToClient(&rc);
  m_pStyleBar = std::make_unique<CStyleBarView>();
  m_pStyleBar->CreateBar(rc, this, kSheetStyleBarNotify);
  m_pStyleBar->ShowWindow(SW_SHOW);
  CheckRadioButton(IDC_SHEET_STUDY_MODE, IDC_SHEET_VALUE_MODE, m_nMode == 1 ? IDC_SHEET_VALUE_MODE : IDC_SHEET_STUDY_MODE);
  CheckRadioButton(IDC_SHEET_BEFORE, IDC_SHEET_AFTER, IDC_SHEET_AFTER);
  UpdateButtons(FALSE, TRUE, FALSE, FALSE);
  return TRUE;
}

// Returns null for an index outside the list, so the -1 of CurrentEntry can be passed straight in.
CSpreadSheetListInfo* CResultsSpreadSheetDlg::Entry(int nIndex) const {
  return nIndex >= 0 && nIndex < m_List.GetCount() ? static_cast<CSpreadSheetListInfo*>(m_List.GetItemDataPtr(nIndex))
                                                   : nullptr;
}

// The Before and After radios are useful only while something can be inserted, so they follow
// bSelect or bInsert; the caption of the Select button follows the mode.
void CResultsSpreadSheetDlg::UpdateButtons(BOOL bSelect, BOOL bInsert, BOOL bRemove, BOOL bStyleBar) {
  GetDlgItem(IDC_SHEET_SELECT)->EnableWindow(bSelect);
  GetDlgItem(IDC_SHEET_INSERT_BLANK)->EnableWindow(bInsert);
  GetDlgItem(IDC_SHEET_REMOVE)->EnableWindow(bRemove);
  GetDlgItem(IDC_SHEET_REMOVE_ALL)->EnableWindow(bRemove);
  GetDlgItem(IDC_SHEET_BEFORE)->EnableWindow(bSelect || bInsert);
  GetDlgItem(IDC_SHEET_AFTER)->EnableWindow(bSelect || bInsert);
  if (m_pStyleBar) m_pStyleBar->EnableWindow(bStyleBar);
  SetDlgItemText(IDC_SHEET_SELECT, LoadStringById(m_nMode == 1 ? IDS_SHEET_SELECT_RESULT : IDS_SHEET_SELECT_STUDY));
}

// Takes the first selected row when several are selected, and -1 when none is. GetSel returns a
// negative value on error, hence the test for more than 0.
int CResultsSpreadSheetDlg::CurrentEntry() const {
  for (int i = 0; i < m_List.GetCount(); ++i)
    if (m_List.GetSel(i) > 0) return i;
  return -1;
}

// With three rows and row 1 selected, After gives 2 and Before gives 1. No selection counts as row
// 0, so After then gives 1; an empty list gives 0.
int CResultsSpreadSheetDlg::InsertPosition() const {
  const int current = std::max(0, CurrentEntry());
  if (!IsDlgButtonChecked(IDC_SHEET_AFTER) || m_List.GetCount() == 0) return std::min(current, m_List.GetCount());
  return std::min(current + 1, m_List.GetCount());
}

void CResultsSpreadSheetDlg::SelectOnly(int nIndex) {
  // SetSel works on multiple-selection list boxes, where each row has its own state, so the other
  // rows have to be cleared one by one.
  for (int i = 0; i < m_List.GetCount(); ++i) m_List.SetSel(i, i == nIndex);
}

void CResultsSpreadSheetDlg::InsertEntry(int nAt, std::unique_ptr<CSpreadSheetListInfo> pEntry, const CString& strText) {
  // InsertString puts the row where it is told, without sorting. The entry's address does not
  // change when its unique_ptr moves into m_Entries or when that vector grows, so the row's
  // pointer stays valid.
  const int at = m_List.InsertString(nAt, strText);
  m_List.SetItemDataPtr(at, pEntry.get());
  m_Entries.push_back(std::move(pEntry));
}

void CResultsSpreadSheetDlg::RemoveEntry(int nIndex) {
  CSpreadSheetListInfo* e = Entry(nIndex);
  if (!e) return;
  // The holder is looked up while the entry still exists, and the row goes before the entry is
  // freed, so no row is left pointing to a deleted entry.
  if (CResultHolder* h = m_pManager ? m_pManager->FindResultByName(e->m_nOwnerId, e->m_strResultName) : nullptr)
    if (h->HasItem(m_nFrameId)) h->RemoveItem(m_nFrameId);
  m_List.DeleteString(static_cast<UINT>(nIndex));
  std::erase_if(m_Entries, [&](const auto& p) { return p.get() == e; });
}

void CResultsSpreadSheetDlg::RemoveAllEntries() {
  while (m_List.GetCount() > 0) RemoveEntry(m_List.GetCount() - 1);
}

void CResultsSpreadSheetDlg::OnTreeSelection(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  HTREEITEM item = m_Tree.GetSelectedItem();
  const auto* h = item ? reinterpret_cast<const CResultHolder*>(m_Tree.GetItemData(item)) : nullptr;
  if (!h) return;
  const BOOL value = h->m_nKind == RESULT_KIND_VALUE;
  // With results picked one by one, only a value can be selected for the table; with whole
  // studies, only a title can, and a value in the tree disables every button.
  if (m_nMode == 1)
    value ? UpdateButtons(TRUE, TRUE, TRUE, TRUE) : UpdateButtons(FALSE, TRUE, TRUE, FALSE);
  else
    value ? UpdateButtons(FALSE, FALSE, FALSE, FALSE) : UpdateButtons(TRUE, FALSE, FALSE, TRUE);
}

void CResultsSpreadSheetDlg::OnTreeDoubleClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  // OnSelect checks the item's kind itself, since a double click gets here even while the Select
  // button is disabled.
  OnSelect();
}

void CResultsSpreadSheetDlg::OnListSelection() {
  const CSpreadSheetListInfo* e = Entry(CurrentEntry());
  // A blank line leaves the bar's style as it was. In study mode the rows belong to the study as a
  // whole, so only their style can be changed.
  if (e && !e->IsBlankLine() && m_pStyleBar) m_pStyleBar->SetStyle(e->m_Style);
  if (m_nMode == 0)
    UpdateButtons(FALSE, FALSE, FALSE, TRUE);
  else
    UpdateButtons(FALSE, TRUE, TRUE, TRUE);
}

void CResultsSpreadSheetDlg::OnSelect() {
  UpdateData(TRUE);
  HTREEITEM item = m_Tree.GetSelectedItem();
  CResultHolder* h = item ? reinterpret_cast<CResultHolder*>(m_Tree.GetItemData(item)) : nullptr;
  if (m_nMode == 1) {
    if (!h || h->m_nKind != RESULT_KIND_VALUE) {
      MessageBeep(MB_ICONWARNING);
      return;
    }
    h->AddUnique(m_nFrameId);
    // The position depends on the current selection, so it is taken before the new row goes in.
    const int at = InsertPosition();
    auto e = NewEntry(h->m_nOwnerId, h->m_strIdentifier);
    // The bar has to read the style before the entry is moved away on the next line, which leaves
    // e null.
    if (m_pStyleBar) m_pStyleBar->SetStyle(e->m_Style);
    InsertEntry(at, std::move(e), ResultItemText(*h));
    // Selecting the new row makes the next pick land beside it: with After checked, picking A, B
    // and C lists them in that order.
    SelectOnly(at);
    return;
  }
  if (!h || h->m_nKind != RESULT_KIND_FRAME_TITLE) {
    MessageBeep(MB_ICONWARNING);
    return;
  }
  // Clearing comes first because RemoveEntry takes this frame's id off the results; done after the
  // loop, it would undo the registrations made there.
  RemoveAllEntries();
  m_nChosenStudy = h->m_nOwnerId;
  TResultList& holders = m_pManager->GetHolders();
  for (POSITION pos = holders.GetHeadPosition(); pos;) {
    CResultHolder* r = holders.GetNext(pos);
    if (r->m_nOwnerId != m_nChosenStudy) continue;
    if (r->m_nKind == RESULT_KIND_VALUE) {
      r->AddUnique(m_nFrameId);
      InsertEntry(m_List.GetCount(), NewEntry(r->m_nOwnerId, r->m_strIdentifier), ResultItemText(*r));
      SelectOnly(m_List.GetCount() - 1);
    } else if (r->m_nKind == RESULT_KIND_FRAME_TITLE) {
      // The title is tracked by the frame too, though it gets no row.
      r->AddUnique(m_nFrameId);
    }
  }
}

void CResultsSpreadSheetDlg::OnInsertBlank() {
  const int at = InsertPosition();
  auto e = NewEntry(0, kBlankName);
  if (m_pStyleBar) m_pStyleBar->SetStyle(e->m_Style);
  InsertEntry(at, std::move(e), kBlankText);
}

void CResultsSpreadSheetDlg::OnRemove() { RemoveEntry(CurrentEntry()); }

void CResultsSpreadSheetDlg::OnRemoveAll() { RemoveAllEntries(); }

void CResultsSpreadSheetDlg::OnMode() {
  const int mode = IsDlgButtonChecked(IDC_SHEET_VALUE_MODE) ? 1 : 0;
  // A click on the radio that is already checked changes nothing and must not ask the question
  // below. Answering No there keeps the rows, but the mode still changes.
  if (mode == m_nMode) return;
  m_nMode = mode;
  if (mode == 0 && m_List.GetCount() > 0 &&
      MessageBoxById(IDS_SHEET_MODE_QUESTION, MB_YESNO | MB_ICONQUESTION, 0) == IDYES)
    RemoveAllEntries();
  SetDlgItemText(IDC_SHEET_SELECT, LoadStringById(m_nMode == 1 ? IDS_SHEET_SELECT_RESULT : IDS_SHEET_SELECT_STUDY));
}

LRESULT CResultsSpreadSheetDlg::OnStyleChanged(WPARAM wParam, LPARAM) {
  // The message carries the id given to CreateBar, so notifications with another id are ignored.
  if (static_cast<int>(wParam) != kSheetStyleBarNotify || !m_pStyleBar) return 0;
  CStyleDescriptor bar;
  m_pStyleBar->GetStyle(bar);
  for (int i = 0; i < m_List.GetCount(); ++i) {
    if (m_List.GetSel(i) <= 0) continue;
    CStyleDescriptor& s = Entry(i)->m_Style;
    // The bar's font settings go to every selected row, while the last two arguments repeat the 2,
    // 2 alignment that NewEntry gives.
    s.Set(bar.m_strFontName, bar.m_nFontSize, bar.m_nFontColor, bar.m_bBold, bar.m_bItalic, bar.m_bUnderlined, 2, 2);
  }
  return 0;
}

void CResultsSpreadSheetDlg::OnOK() {
  if (m_pEntries) {
    m_pEntries->clear();
    // The frame's list gets its own copies in row order, because m_Entries goes away with the
    // dialog. Clearing that list first loses nothing, as the rows point to the dialog's entries.
    for (int i = 0; i < m_List.GetCount(); ++i) m_pEntries->push_back(std::make_unique<CSpreadSheetListInfo>(*Entry(i)));
  }
  CBaseDialog::OnOK();
}
