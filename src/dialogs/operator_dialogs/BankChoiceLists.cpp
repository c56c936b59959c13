/*
 * Fills drop-down lists with bank items and reads the selection back. Each row carries its
 * CBankItem pointer as item data, which the lookup functions cast back, so they suit only lists
 * filled by FillBankChoices, and the bank's items must outlive the rows.
 */
#include "BankChoiceLists.h"

#include <cmath>

#include "BankItem.h"
#include "Controls.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "Operator.h"
#include "UnitFamilies.h"
#include "MessageBoxes.h"
#include "Utilities.h"
#include "resource.h"

bool IsBankSurface(const CKXObject* p) { return p && p->GetStudiableType() == STUDIABLE_SURFACE; }

bool IsBankProfile(const CKXObject* p) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(p);
  return m && m->GetNy() == 1;
}

void FillBankChoices(std::initializer_list<CComboBox*> boxes, const CBankList* pBank, const COperator* pOperator,
                     BOOL bInMacro, bool (*accept)(const CKXObject*)) {
  // Cleared before the bank is tested, so a null bank leaves empty lists, not stale rows.
  for (CComboBox* box : boxes) box->ResetContent();
  if (!pBank) return;
  for (INT_PTR i = 0; i < pBank->GetCount(); ++i) {
    CBankItem* item = pBank->GetItemAt(i);
    if (!item) continue;
    // Stopping here keeps the operator's own result and the items after it out of its inputs.
    if (bInMacro && pOperator && item->m_pOperator == pOperator) break;
    // The filter may be handed a null studiable and must refuse it, because the name is read from
    // it next.
    if (!accept(item->m_pStudiable)) continue;
    for (CComboBox* box : boxes) {
      const int n = box->AddString(item->m_pStudiable->GetName());
      box->SetItemData(n, reinterpret_cast<DWORD_PTR>(item));
    }
  }
}

int RowOfStudiable(CComboBox& box, const CKXObject* pStudiable) {
  if (!pStudiable) return -1;
  for (int i = 0; i < box.GetCount(); ++i)
    if (reinterpret_cast<const CBankItem*>(box.GetItemData(i))->m_pStudiable == pStudiable) return i;
  return -1;
}

CBankItem* SelectedBankItem(CComboBox& box) {
  // A list whose window does not exist yet counts as having no selection.
  const int n = box.m_hWnd ? box.GetCurSel() : -1;
  return n >= 0 ? reinterpret_cast<CBankItem*>(box.GetItemData(n)) : nullptr;
}

CKXMatrix16* SelectedMatrix(CComboBox& box) {
  CBankItem* item = SelectedBankItem(box);
  return item ? dynamic_cast<CKXMatrix16*>(item->m_pStudiable) : nullptr;
}

int NeighbourRow(int nRow, int nCount) {
  if (nCount <= 1) return nRow;
  // With three rows, 0 gives 1, 1 gives 2, and 2 gives 1.
  return nRow >= nCount - 1 ? nRow - 1 : nRow + 1;
}

CString RmsLine(const double* pRms, const CString& strUnit) {
  CString strValue = u"0", strShownUnit;
  // NaN and infinity are treated like a missing value.
  if (pRms && std::isfinite(*pRms)) {
    double d = *pRms;
    strShownUnit = strUnit;
    // A value near 0 has no magnitude to choose a prefix by, so it keeps its unit.
    if (!IsNearlyEqual(d, 0.0)) AdjustValueUnit(d, strShownUnit, 1);
    strValue = FormatNumberWithPrefs(d);
  }
  CString s;
  s.Format(LoadStringById(IDS_RMS_ERROR_LINE).GetString(), strValue.GetString(), strShownUnit.GetString());
  return s;
}
