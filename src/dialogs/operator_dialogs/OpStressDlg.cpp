/*
 * Asks for two different discs of the bank and a polynomial degree for the stress operator.
 * RunStressOperatorDialog gathers the candidate items, runs the dialog and writes the choices to
 * the record on IDOK only. Both lists hold the same discs with their CBankItem pointers as row
 * data, so the bank items must stay alive while the dialog is open. StoreSelection turns the
 * chosen rows into item ids, which are mapped back to studiables at the end.
 */
#include "OpStressDlg.h"

#include <algorithm>

#include "BankItem.h"
#include "DiscMatrix.h"
#include "KXDocument.h"
#include "MsgMap.h"
#include "StressOperator.h"
#include "resource.h"

namespace {

bool IsStressDisc(const CKXObject* p) {
  return dynamic_cast<const CDiscMatrix*>(p) != nullptr && p->GetStudiableType() == STUDIABLE_DISC;
}

// Finds the row by pointer; null or an unlisted studiable gives -1, which OnInitDialog raises to
// the first row.
int RowOf(CComboBox& box, const CKXObject* pStudiable) {
  for (int i = 0; pStudiable && i < box.GetCount(); ++i)
    if (reinterpret_cast<const CBankItem*>(box.GetItemData(i))->m_pStudiable == pStudiable) return i;
  return -1;
}

// Gives 0 when no row is selected, so two empty lists compare equal and leave OK disabled.
int SelectedId(CComboBox& box) {
  const int n = box.GetCurSel();
  return n >= 0 ? reinterpret_cast<const CBankItem*>(box.GetItemData(n))->m_nId : 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(COpStressDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_OPSTRESS_PRE, &COpStressDlg::OnSelectScan)
ON_CBN_SELCHANGE(IDC_OPSTRESS_POST, &COpStressDlg::OnSelectScan)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &COpStressDlg::OnEditValidated)
END_MESSAGE_MAP()

COpStressDlg::COpStressDlg(int nMacroMode, const std::vector<CBankItem*>& candidates, BOOL bMacro, CWnd* pParent)
    : CKXDialog(IDD_OP_STRESS, nMacroMode, pParent), m_Candidates(candidates), m_bMacro(bMacro) {
  m_bOperatorDialog = TRUE;
}

BOOL COpStressDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_OPSTRESS_PRE_LABEL);
  AddHintTextColor(IDC_OPSTRESS_POST_LABEL);
  int nDiscs = 0;
  for (const CBankItem* item : m_Candidates)
    if (item && IsStressDisc(item->m_pStudiable)) ++nDiscs;
  // Two different scans are needed, so fewer than two discs end the dialog at once as a cancel.
  if (nDiscs <= 1) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  m_PreList.SubclassDlgItem(IDC_OPSTRESS_PRE, this);
  m_PostList.SubclassDlgItem(IDC_OPSTRESS_POST, this);
  m_OrderEdit.SubclassDlgItem(IDC_OPSTRESS_ORDER, this);
  for (CBankItem* item : m_Candidates) {
    if (!item || !IsStressDisc(item->m_pStudiable)) continue;
    for (CComboBox* box : {&m_PreList, &m_PostList}) {
      // AddString returns the row really used, which in a sorted list need not be the last, so the
      // item is attached to that row.
      const int n = box->AddString(item->m_pStudiable->GetName());
      box->SetItemData(n, reinterpret_cast<DWORD_PTR>(item));
    }
  }
  const int nCount = m_PreList.GetCount();
  const int nPre = std::max(0, RowOf(m_PreList, m_pFirstInput));
  int nPost = 0;
  // Outside macro mode the neighbour of the first scan is proposed: with 3 discs, row 0 gives row
  // 1, and the last row 2 gives row 1.
  if (m_bMacro && m_pSecondInput)
    nPost = std::max(0, RowOf(m_PostList, m_pSecondInput));
  else if (nCount >= 2)
    nPost = nPre + 1 < nCount ? nPre + 1 : nPre - 1;
  m_PreList.SetCurSel(nPre);
  m_PostList.SetCurSel(nPost);
  // SetCurSel sends no CBN_SELCHANGE, so the ids and the OK button are set by hand.
  StoreSelection();
  m_OrderEdit.SetInt(m_nPolynomeDegree);
  return TRUE;
}

void COpStressDlg::StoreSelection() {
  m_nPreScanId = SelectedId(m_PreList);
  m_nPostScanId = SelectedId(m_PostList);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_nPreScanId != m_nPostScanId);
}

void COpStressDlg::OnSelectScan() { StoreSelection(); }

LRESULT COpStressDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_OPSTRESS_ORDER) return 0;
  LONG v = m_nPolynomeDegree;
  // A refused entry is replaced by the last accepted degree.
  if (m_OrderEdit.GetIntInRange(&v, STRESS_ORDER_MIN, STRESS_ORDER_MAX))
    m_nPolynomeDegree = static_cast<int>(v);
  else
    m_OrderEdit.SetInt(m_nPolynomeDegree);
  return 0;
}

INT_PTR RunStressOperatorDialog(CStressDialogRecord& record, int nMacroMode, CWnd* pParent) {
  // The items above the operator's own: a derived item cannot be its own scan.
  std::vector<CBankItem*> candidates;
  // Without an operator there is no bank, the candidates stay empty and the dialog cancels itself.
  const CBankList* bank = record.m_pOperator ? record.m_pOperator->m_pBank : nullptr;
  for (INT_PTR i = 0; bank && i < bank->GetCount(); ++i) {
    CBankItem* item = bank->GetItemAt(i);
    if (!item) continue;
    if (item->m_pOperator == record.m_pOperator) break;
    candidates.push_back(item);
  }
  COpStressDlg dlg(nMacroMode, candidates, record.m_bMacroMode || nMacroMode != 0, pParent);
  dlg.m_pOperator = record.m_pOperator;
  dlg.m_pFirstInput = record.m_pPreScan;
  dlg.m_pSecondInput = record.m_pPostScan;
  dlg.m_nPolynomeDegree = record.m_nPolynomeDegree;
  const INT_PTR nResult = dlg.DoModal();
  if (nResult != IDOK) return nResult;
  auto studiableOf = [&](int nId) -> const CKXObject* {
    for (const CBankItem* item : candidates)
      if (item && item->m_nId == nId) return item->m_pStudiable;
    return nullptr;
  };
  record.m_pPreScan = studiableOf(dlg.m_nPreScanId);
  record.m_pPostScan = studiableOf(dlg.m_nPostScanId);
  record.m_nPolynomeDegree = dlg.m_nPolynomeDegree;
  return nResult;
}
