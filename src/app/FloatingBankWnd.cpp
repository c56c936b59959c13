#include "FloatingBankWnd.h"

#include "BankItem.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

namespace {

constexpr char16_t kBankSection[] = u"Settings\\ControlBars\\FloatingBank";

}  // namespace

IMPLEMENT_DYNAMIC(CFloatingBankWnd, CDockingWindow)

BEGIN_MESSAGE_MAP(CFloatingBankWnd, CDockingWindow)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BANK_LIST, &CFloatingBankWnd::OnItemChanged)
END_MESSAGE_MAP()

int CFloatingBankWnd::Create(CKXDocument* pDocument, CSize size, CWnd* pParentWnd) {
  m_pDocument = pDocument;
  m_nCurrentRow = -1;
  m_bPlaced = FALSE;
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!CreateBar(LoadStringById(IDS_BANK_OF_STUDIABLES), pParentWnd, size, style, ID_VIEW_BANK)) return 0;
  EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  SetStateSection(kBankSection);
  if (!m_List.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER,
                     GetBodyRect(), this, IDC_BANK_LIST))
    return 0;
  m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_List.InsertColumn(0, LoadStringById(IDS_BANK_OF_STUDIABLES), LVCFMT_LEFT, size.cx - 8);
  RefreshList(TRUE);
  return 1;
}

int CFloatingBankWnd::SetDocument(CKXDocument* pDocument) {
  const BOOL bChanged = pDocument != m_pDocument;
  m_pDocument = pDocument;
  if (bChanged && pDocument) RefreshList(TRUE);
  return 1;
}

CString CFloatingBankWnd::RowText(int nIndex) const {
  const CBankItem* item = m_pDocument ? m_pDocument->m_Bank.GetItemAt(nIndex) : nullptr;
  if (!item) return CString();
  return item->m_strName.IsEmpty() ? item->GetDerivationText() : item->m_strName;
}

void CFloatingBankWnd::RefreshList(BOOL bAll) {
  if (!m_pDocument || !m_List.m_hWnd) return;
  const int count = static_cast<int>(m_pDocument->m_Bank.GetCount());
  m_bFilling = TRUE;
  if (bAll || m_List.GetItemCount() >= count) {
    m_List.DeleteAllItems();
    m_nCurrentRow = 0;
    for (int i = 0; i < count; ++i) m_List.InsertItem(i, RowText(i));
  } else if (count > 0) {
    m_List.InsertItem(m_List.GetItemCount(), RowText(count - 1));
  }
  m_bFilling = FALSE;
  if (m_nCurrentRow != -1) ShowRow(m_nCurrentRow);
  m_List.Invalidate();
}

void CFloatingBankWnd::ShowRow(int nRow) {
  if (nRow < 0 || nRow >= m_List.GetItemCount()) return;
  m_bFilling = TRUE;
  m_List.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_bFilling = FALSE;
  m_List.EnsureVisible(nRow, FALSE);
}

void CFloatingBankWnd::SelectRow(int nRow) {
  if (!m_pDocument || nRow == m_nCurrentRow) return;
  if (CBankItem* item = m_pDocument->m_Bank.GetItemAt(nRow)) {
    m_pDocument->m_pCurrentStudiable = item->m_pStudiable;
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_CURRENT_BANK_ITEM, nullptr);
  }
  m_nCurrentRow = nRow;
  m_List.EnsureVisible(nRow, FALSE);
}

void CFloatingBankWnd::SelectItemAt(int nIndex) {
  m_nCurrentRow = nIndex;
  ShowRow(nIndex);
  m_List.UpdateWindow();
}

void CFloatingBankWnd::UpdateRow(int nIndex) {
  if (nIndex < 0 || nIndex >= m_List.GetItemCount()) return;
  m_List.SetItemText(nIndex, 0, RowText(nIndex));
  m_List.UpdateWindow();
}

void CFloatingBankWnd::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  if (!m_bFilling && (nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
    SelectRow(nm->iItem);
  *pResult = 0;
}
