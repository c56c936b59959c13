// What the addition dialogs' tests do to them: a thumbnail row chosen as the user would, and a
// candidate on offer that the series refuses (as a recalled operator may still hold one).
#pragma once

#include "BankItem.h"
#include "CommonControls.h"
#include "KXListCtrl.h"
#include "SeriesAdditionOperator.h"

namespace series_addition_rows {

// The row chosen (-1: none), told to the dialog as the list would.
inline void PickRow(CKXListCtrl& list, int row) {
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (row >= 0) list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  NMLISTVIEW nm{};
  nm.hdr.hwndFrom = list.m_hWnd;
  nm.hdr.idFrom = static_cast<UINT_PTR>(list.GetDlgCtrlID());
  nm.hdr.code = static_cast<UINT>(LVN_ITEMCHANGED);
  nm.iItem = row;
  nm.uChanged = LVIF_STATE;
  nm.uNewState = LVIS_SELECTED;
  list.GetParent()->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The operator's candidates as the bank gives them, then the entry of pRefused.
inline void OfferWithRefused(CSeriesProfileAdditionOperator& op, CBankItemList& bank, CKXObject* pRefused) {
  op.m_aCandidates = op.BuildCandidates();
  CInserableProfil refused;
  refused.nKind = CInserableProfil::KIND_PROFILE;
  refused.nBankId = bank.GetIdOfStudiable(pRefused);
  refused.pStudiable = pRefused;
  op.m_aCandidates.push_back(refused);
}

}  // namespace series_addition_rows
