// Operator commands of the page view: the Operators menu and the add-on functions run the catalogue's
// operator on the current studiable; their update handlers disable what cannot run here.
#include "BankItem.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXView.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "PageViewHost.h"
#include "resource.h"

namespace {

constexpr UINT kNoOperators = 33199;
constexpr UINT kDifferenceMap = 33260;
constexpr int kDiscKind = 6;

}  // namespace

void CKXView::OnNewOperator(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  if (nID == ID_RECALL_LAST_OPERATOR) {
    RecallLastOperator(doc);
    return;
  }
  // The frame the user worked in gives way to the operator's dialog and comes back when nothing is
  // made.
  CReserve* saved = m_pActiveReserve;
  if (saved) {
    DeactivateActiveReserve();
    if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
  }
  // An add-on function runs as the add-on operator of its definition.
  const BOOL bAddon = nID >= ID_OP_ADDON_FIRST && nID <= ID_OP_ADDON_LAST;
  const BOOL bMade = bAddon ? RunNewOperator(doc, NewAddonOperator(nID), ID_ADDON_OPERATOR, this)
                            : RunOperatorCommand(doc, nID, this);
  if (!bMade && saved && doc->m_Reserves.Find(saved)) ClickSelectReserve(saved);
  if (bMade) SelectNewestReserveOfCurrentStudiable();
}

void CKXView::SelectNewestReserveOfCurrentStudiable() {
  CKXDocument* doc = GetDocument();
  const POSITION current = doc ? doc->m_Bank.FindPositionOfStudiable(doc->m_pCurrentStudiable) : nullptr;
  if (!current) return;
  const int nIndex = doc->m_Bank.IndexOf(current);
  for (POSITION pos = doc->m_Reserves.GetTailPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetPrev(pos);
    if (r->m_nBankPosition != nIndex) continue;
    // A frame already selected or being edited stays as it is.
    if (r != m_pActiveReserve && !(m_pSelection->GetCount() == 1 && IsSelected(r))) SelectReserve(r, FALSE);
    return;
  }
}

void CKXView::OnUpdateNewOperator(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  const UINT nID = pCmdUI->m_nID;
  if (nID >= ID_OP_ADDON_FIRST && nID <= ID_OP_ADDON_LAST) {
    pCmdUI->Enable(IsEditable() && !doc->m_bMasterPageMode);
    return;
  }
  BOOL enable = IsEditable() && !doc->m_bMasterPageMode && nID != kNoOperators &&
                IsOperatorCommandEnabled(doc, nID);
  if (enable && nID == kDifferenceMap) enable = doc->m_Bank.CountItemsOfType(kDiscKind) > 1;
  if (enable && IsDebugOnlyOperator(nID)) enable = DocWindows().IsDebug();
  pCmdUI->Enable(enable);
}
