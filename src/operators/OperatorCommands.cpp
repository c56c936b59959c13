/*
 * Carries an operator command from the menu to new items in the bank. RunOperatorCommand finds the
 * catalogue entry and makes the operator, then RunNewOperator runs it with its dialog, adds its
 * results and chooses the next current studiable. Enabling uses the same lookup, so a command is
 * offered only when its operator can be made.
 */
#include "OperatorCommands.h"

#include "resource.h"

#include <memory>

#include "BankItem.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "Operator.h"
#include "OperatorCatalogue.h"
#include "OperatorDriver.h"
#include "SpyLog.h"

namespace {

// Add-on functions share one entry: 44005 is looked up as 32953.
const TOperatorCatalogueEntry* EntryFor(const CKXDocument* pDocument, UINT nID) {
  if (!pDocument) return nullptr;
  if (nID >= ID_ADDON_FUNCTION_FIRST && nID <= ID_ADDON_FUNCTION_LAST) nID = ID_ADDON_OPERATOR;
  return GetOperatorCatalogue().Find(nID, GetStudiableFamily(pDocument->m_pCurrentStudiable));
}

}  // namespace

BOOL RunOperatorCommand(CKXDocument* pDocument, UINT nID, CView* pView) {
  if (!pDocument) return FALSE;
  const UINT nCommand = nID >= ID_ADDON_FUNCTION_FIRST && nID <= ID_ADDON_FUNCTION_LAST ? ID_ADDON_OPERATOR : nID;
  const TOperatorCatalogueEntry* entry = EntryFor(pDocument, nID);
  if (!entry) return FALSE;
  const int nInputId = pDocument->GetCurrentBankItemId();
  // An entry without factory or a studiable without a positive bank id leaves op null, which
  // RunNewOperator logs. The factory gets the unmapped nID, the log the mapped nCommand.
  std::unique_ptr<COperator> op(entry->pfnCreate && nInputId > 0 ? entry->pfnCreate(static_cast<UINT>(nInputId), nID)
                                                                 : nullptr);
  return RunNewOperator(pDocument, op.release(), nCommand, pView);
}

BOOL RunNewOperator(CKXDocument* pDocument, COperator* pNew, UINT nCommand, CView* pView) {
  // Takes ownership at once, so each early return below deletes the operator.
  std::unique_ptr<COperator> op(pNew);
  if (!op || !pDocument) {
    SpyLogPrintf(u"ERROR: Fail to create new operator ( ID: %d )", static_cast<int>(nCommand));
    return FALSE;
  }
  // It works in the document that runs it.
  op->BindDocument(pDocument);
  SpyLogPrintf(u"New Operator ( ID: %d, class name: %S )", static_cast<int>(nCommand),
               op->GetRuntimeClass()->m_lpszClassName);
  if (!RunOperatorWithDialog(op.get(), &pDocument->m_Bank)) return FALSE;

  COperator* pOperator = op.release();
  // The bank takes the results one by one; the list is copied first.
  CTypedPtrArray<CObArray, CKXObject*> results;
  results.Copy(pOperator->m_lstResults);
  for (INT_PTR i = 0; i < results.GetSize(); ++i) {
    CKXObject* result = results[i];
    result->SetName(pOperator->GetResultName(result));
    result->SetFilePath(CString());
    // The last argument is TRUE for the final result only: FALSE, FALSE, TRUE for three.
    pDocument->AddToBank(pOperator, result, i + 1 == results.GetSize());
    // Counted after the insertion, so it is the index of the item just appended.
    const int nPosition = static_cast<int>(pDocument->m_Bank.GetCount()) - 1;
    pOperator->AddDefaultStudyForResult(pView, result, nPosition);
  }
  // Each new frame made its result current; the next command works on the result the user wants.
  const INT_PTR nWorking = pOperator->GetWorkingResultIndex();
  // An index outside the results leaves the current studiable as it is.
  // CPartitionLevellingOperator returns 0 and so selects its first result.
  if (nWorking >= 0 && nWorking < results.GetSize()) pDocument->m_pCurrentStudiable = results[nWorking];
  // The bank and the status bar were last told of the last result: they show the working one too.
  if (results.GetSize() > 1) pDocument->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  return TRUE;
}

BOOL IsOperatorCommandEnabled(const CKXDocument* pDocument, UINT nID) {
  if (!pDocument || !pDocument->m_pCurrentStudiable) return FALSE;
  // Handled apart because the catalogue has no entry for this command.
  if (nID == ID_RECALL_LAST_OPERATOR) {
    const CBankItem* item = pDocument->m_Bank.FindItemById(pDocument->GetCurrentBankItemId());
    return item && item->m_pOperator != nullptr;
  }
  const TOperatorCatalogueEntry* entry = EntryFor(pDocument, nID);
  return entry && entry->pfnCreate != nullptr;
}

BOOL RecallLastOperator(CKXDocument* pDocument) {
  if (!pDocument || !IsOperatorCommandEnabled(pDocument, ID_RECALL_LAST_OPERATOR)) return FALSE;
  return pDocument->RecallOperatorOfStudiable(pDocument->m_pCurrentStudiable, TRUE);
}

BOOL IsDebugOnlyOperator(UINT nID) { return nID == ID_OP_SURFACE_GENERATOR || nID == ID_OP_FLATNESS_SURFACE; }
