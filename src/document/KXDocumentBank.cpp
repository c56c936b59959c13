// The bank operations of the document: adding and inserting studiables, rebuilding the derived
// entries of a file, re-running what depends on changed entries, recalling operators, deleting
// entries with what depends on them, and the substitution of a template's sources.
#include <algorithm>
#include <set>

#include "Exceptions.h"
#include "DocWindows.h"
#include "DocumentDialogs.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "Operator.h"
#include "Placeholders.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {
// When DocWindows allows this command, LoadAndInsertSurface exchanges the first bank entry for the
// first loaded studiable instead of inserting what was loaded.
constexpr UINT ID_REPLACE_FIRST_STUDIABLE = 50239;

// A null position gives a null item, so callers test the item once instead of testing the position
// as well.
CBankItem* ItemAt(const CBankItemList& bank, POSITION pos) { return pos ? bank.GetAt(pos) : nullptr; }

// Counts list steps from 0, which is the numbering the frames use in m_nBankPosition; entry ids
// start at 1. A position that is not met in the walk gives -1.
int IndexOf(const CBankItemList& bank, POSITION pos) {
  int index = 0;
  for (POSITION p = bank.GetHeadPosition(); p; bank.GetNext(p), ++index)
    if (p == pos) return index;
  return -1;
}
// A file that cannot be opened says why, in a box and in the log.
BOOL IsReadable(LPCTSTR lpszPath, const char16_t* pszCaller) {
  // The file is opened just to learn whether it can be read. Sharing is not denied, so other
  // programs may keep using it, and the CFile destructor closes it on return.
  CFile test;
  CFileException error;
  if (!test.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone, &error)) {
    const CString text = error.GetErrorText();
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    SpyLogPrintf(u"ERROR: CKXDocument::%s(), %s\n", pszCaller, text.GetString());
    return FALSE;
  }
  return TRUE;
}
}  // namespace

// The const_cast lets const callers bind the document, since the operator takes a non-const
// pointer.
void CKXDocument::PrepareOperatorInputs(COperator* pOperator) const {
  // An operator works in the document that runs it, whichever was active when it was made.
  pOperator->BindDocument(const_cast<CKXDocument*>(this));
}

// Without an operator the studiable is a source, with one it is derived. Derived entries go to the
// tail and sources before the first derived entry, so an entry comes after what it derives from.
// The forward walks of RerunDerivedItems and DeleteBankItem depend on this order.
void CKXDocument::AddToBank(COperator* pOperator, CKXObject* pStudiable, BOOL bLastOne) {
  auto* item = new CBankItem;
  item->m_pStudiable = pStudiable;
  item->m_nKind = pStudiable ? pStudiable->GetStudiableType() : 0;
  // The counter advances even when the id is replaced below. With ids 1 to 3 and the counter at 4,
  // inserting a source leaves four entries and the counter at 5.
  item->m_nId = m_nNextBankId++;
  item->m_pOperator = pOperator;
  POSITION inserted = nullptr;
  if (pOperator) {
    // One use is counted for each entry that holds the operator, because several results can share
    // one.
    ++pOperator->m_nUseCount;
    // The entry keeps its own copy of the input ids, and the searches for dependent entries read
    // this copy. Code that changes the operator's inputs must update both, as DeleteBankItem does.
    item->m_SourceIds.Copy(pOperator->m_aInputIds);
    m_Bank.AddTail(item);
  } else {
    // A new source goes before the first derived entry.
    POSITION firstDerived = nullptr;
    for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
      POSITION cur = pos;
      if (m_Bank.GetNext(pos)->IsDerived()) {
        firstDerived = cur;
        break;
      }
    }
    if (firstDerived) {
      // The new source continues the ids of the sources before it. With sources 1 and 2 and a
      // derived entry 3 it gets id 3, which the derived entry still has until ShiftIdsAfterInsert
      // has run. When the first derived entry is the head there is no predecessor and the id is 1.
      POSITION before = firstDerived;
      m_Bank.GetPrev(before);
      item->m_nId = before ? m_Bank.GetAt(before)->m_nId + 1 : 1;
      inserted = m_Bank.InsertBefore(firstDerived, item);
      m_Bank.ShiftIdsAfterInsert(inserted);
    } else {
      m_Bank.AddTail(item);
    }
  }
  item->RebuildName();
  m_pCurrentStudiable = pStudiable;
  // inserted stays null whenever the entry went to the tail, also for a source in a bank without
  // derived entries, so the narrower hint is sent just for a real insertion.
  UpdateViewsAndBars(nullptr, inserted ? HINT_BANK_INSERTED : HINT_BANK, nullptr);
  SetModifiedFlag(TRUE);
  // An insertion in the middle can leave operators with outdated inputs. A caller that adds
  // several studiables can pass FALSE until the last one, so that the re-runs happen once.
  if (inserted && bLastOne) {
    // The studiables are collected before the first recall, because a recall puts other studiables
    // into the entries this loop walks over.
    std::vector<CKXObject*> rerun;
    for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
      CBankItem* p = m_Bank.GetNext(pos);
      if (p->m_pOperator && p->m_pStudiable && p->m_pOperator->InputsOutOfDate()) rerun.push_back(p->m_pStudiable);
    }
    for (CKXObject* p : rerun) RecallOperatorOfStudiable(p, FALSE);
  }
}

// A valid studiable passes to the bank. An invalid one is deleted and its slot set to null, so the
// caller's array keeps no pointer to it. The loop goes on after a refusal: FALSE means that at
// least one was refused, not that none was inserted. Null slots are skipped and do not change the
// result.
BOOL CKXDocument::InsertStudiables(CTypedPtrArray<CObArray, CKXObject*>& studiables) {
  BOOL bResult = TRUE;
  for (INT_PTR i = 0; i < studiables.GetSize(); ++i) {
    CKXObject* p = studiables[i];
    if (!p) continue;
    if (p->IsValid(TRUE, CurrentComputationContext().GetMessageReceiver())) {
      AddToBank(nullptr, p, TRUE);
      UpdateViewsAndBars(nullptr, HINT_STUDIABLE_INSERTED, p);
    } else {
      delete p;
      studiables[i] = nullptr;
      bResult = FALSE;
    }
  }
  return bResult;
}

// Ownership of the loaded studiables stays here until the bank takes them, so each early exit
// after the load first deletes what was read. A load result of 1 means success, 0 is reported as
// an invalid format, and other values end without a further message.
BOOL CKXDocument::LoadAndInsertSurface(LPCTSTR lpszPath, int nFormatId, void*) {
  if (!lpszPath) {
    SpyLogPrintf(u"ERROR: CKXDocument::LoadAndInsertSurface(), NULL pointer as var name !\n");
    return FALSE;
  }
  if (!IsReadable(lpszPath, u"LoadAndInsertSurface")) return FALSE;
  CLoadingStudiableParams params(m_nLoadingValue);
  CObArray loaded;
  int result = LoadStudiablesFromFile(lpszPath, loaded, FALSE, FALSE, nFormatId, params);
  // Index 0 drops everything that was loaded; index 1 spares the first studiable once the bank has
  // taken it.
  auto deleteFrom = [&](INT_PTR first) {
    for (INT_PTR i = first; i < loaded.GetSize(); ++i) delete loaded[i];
  };
  // The chosen type is a guess of the user's: a file its reader refuses is detected as any other.
  if (result == 0 && nFormatId != 0 && nFormatId != -1) {
    // What the first attempt left must go before the same array is filled again, otherwise its
    // objects would mix with those of the second read.
    deleteFrom(0);
    loaded.RemoveAll();
    result = LoadStudiablesFromFile(lpszPath, loaded, FALSE, FALSE, 0, params);
  }
  if (result != 1) {
    deleteFrom(0);
    if (result == 0) {
      const CString text = LoadStringById(AFX_IDP_FAILED_INVALID_FORMAT) + u"\n" + DescribeLoadFailure(lpszPath);
      ShowMaskableMessageBox(text, MB_OK, TRUE);
    }
    return FALSE;
  }
  // Replacement needs a bank entry to replace and at least one loaded studiable; otherwise the
  // studiables are inserted as usual.
  if (DocWindows().IsCommandAllowed(ID_REPLACE_FIRST_STUDIABLE) && !m_Bank.IsEmpty() && loaded.GetSize() > 0) {
    auto* first = static_cast<CKXObject*>(loaded[0]);
    CKXObject* old = m_Bank.GetHead()->m_pStudiable;
    // The types are compared before the call. Once the replacement succeeds the bank owns the
    // first studiable and just the others are deleted; after a refusal all of them are still owned
    // here.
    if (old && old->GetStudiableType() == first->GetStudiableType() && ReplaceBankStudiable(0, first, FALSE)) {
      deleteFrom(1);
    } else {
      // The text takes the name of the first studiable, so it must be built before that studiable
      // is deleted below.
      CString text;
      text.Format(LoadStringById(IDS_FIRST_STUDIABLE_NOT_SAME_TYPE).GetString(), first->GetName().GetString());
      ShowMaskableMessageBox(text, MB_OK, TRUE);
      deleteFrom(0);
    }
    return TRUE;
  }
  CTypedPtrArray<CObArray, CKXObject*> studiables;
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) studiables.Add(static_cast<CKXObject*>(loaded[i]));
  return InsertStudiables(studiables);
}

// Counts changes of operator along the list, not distinct operators: A, A, B, A gives 3. Entries
// without operator do not end a run, so A, none, A gives 1.
int CKXDocument::CountOperatorsForProgress() const {
  int n = 0;
  const COperator* last = nullptr;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* p = m_Bank.GetNext(pos);
    if (p->m_pOperator && p->m_pOperator != last) ++n;
    if (p->m_pOperator) last = p->m_pOperator;
  }
  return n;
}

// Serves two cases. Without pChanges the entries are filled for the first time, during a rebuild,
// and each counts as a use of the operator. With pChanges the entries already hold studiables: the
// old ones are recorded, not deleted, and RerunDerivedItems deletes them when nothing needs them
// any more.
void CKXDocument::HandOutResults(POSITION posFirst, COperator* pOperator, CStudiableRefArray* pChanges) {
  // Result j goes to the j-th entry from the first one, while the entries hold this operator.
  POSITION pos = posFirst;
  for (INT_PTR j = 0; j < pOperator->m_lstResults.GetSize() && pos; ++j) {
    POSITION cur = pos;
    CBankItem* item = m_Bank.GetNext(pos);
    if (item->m_pOperator != pOperator) break;
    CKXObject* result = pOperator->m_lstResults[j];
    CKXObject* old = item->m_pStudiable;
    if (pChanges) {
      // The current studiable follows the replacement, since the old object is deleted later and
      // the pointer would then be left hanging.
      if (old == m_pCurrentStudiable) m_pCurrentStudiable = result;
      item->DeleteDisplayStudiable();
      // The position is filled in below. Both numbers are needed: frames find their change by
      // 0-based position, derived entries by id.
      auto* change = new CStudiableRef{old, result, 0, item->m_nId};
      int index = 0;
      for (POSITION p = m_Bank.GetHeadPosition(); p && p != cur; m_Bank.GetNext(p)) ++index;
      change->m_nPosition = index;
      pChanges->Add(change);
      DocWindows().BankRedrawItem(index);
    } else {
      ++pOperator->m_nUseCount;
    }
    item->m_pStudiable = result;
    // A null result leaves the kind as it was, so the entry still knows what sort of studiable
    // belongs there.
    item->m_nKind = result ? result->GetStudiableType() : item->m_nKind;
    item->m_SourceIds.Copy(pOperator->m_aInputIds);
    item->RebuildName();
  }
}

// Makes one empty studiable per entry of the operator, by the kind stored in the entry and in bank
// order, which is the order in which HandOutResults gives them out. FALSE means that at least one
// kind could not be created; the caller then treats the rebuild as failed.
BOOL CKXDocument::FillPlaceholders(COperator* pOperator) {
  pOperator->m_lstResults.RemoveAll();
  BOOL bAll = TRUE;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    CBankItem* item = m_Bank.GetNext(pos);
    if (item->m_pOperator != pOperator) continue;
    std::unique_ptr<CKXObject> p = CreateEmptyStudiable(item->m_nKind);
    if (!p) {
      bAll = FALSE;
      continue;
    }
    pOperator->m_lstResults.Add(p.release());
  }
  return bAll;
}

// Walks the bank in order and computes the entries that have no studiable yet, so the inputs of an
// operator are ready before it runs. HandOutResults fills the whole run of an operator at once,
// and the later entries of that run are then skipped as already filled. The first entry that
// cannot be made stops the walk.
BOOL CKXDocument::RebuildOperators(BOOL* pbContinue) {
  IDocumentWindows& w = DocWindows();
  // At least 1, because the stage computation divides by it even when no entry has an operator.
  const int n = std::max(1, CountOperatorsForProgress());
  w.ProgressPushLevel();
  int k = 0;
  POSITION failed = nullptr;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    CBankItem* item = m_Bank.GetNext(pos);
    if (item->m_pStudiable) continue;
    ++k;
    COperator* op = item->m_pOperator;
    // Each step starts at a fifth of its share of the bar and ends at its full share. With n = 5
    // and k = 2 the bar stands at (200 - 80) / 5 = 24 here and at 40 before the run.
    w.ProgressSetStage((100 * k - 80) / n);
    // An entry with neither studiable nor operator cannot be computed and ends the rebuild.
    BOOL bStep = op != nullptr;
    if (op) PrepareOperatorInputs(op);
    if (op && !op->InitOperator(FALSE)) {
      SpyLogPrintf(u"ERROR: on operator %s, when rebuilding operators.\n", op->GetDescription(1, nullptr).GetString());
      // A failed preparation is not final: after OK the operator goes on to the steps below.
      // Cancel also informs the caller through pbContinue, which may be null.
      if (ShowMaskableMessageBoxById(IDS_REBUILD_OPERATORS_ERROR, MB_OKCANCEL, TRUE) == IDCANCEL) {
        if (pbContinue) *pbContinue = FALSE;
        bStep = FALSE;
      }
    }
    // In the two dialog modes the user confirms the settings of each operator, and the answer
    // decides whether the rebuild goes on. The progress display is hidden so that it does not
    // stand in front of the dialog.
    if (op && (m_nOpenMode == OPEN_TEMPLATE_DIALOGS || m_nOpenMode == OPEN_DIALOGS)) {
      w.ProgressHide();
      bStep = op->DefineOperator(w.GetActivePageView(this));
      if (!bStep) w.ProgressReset();
    }
    if (!bStep) {
      failed = cur;
      break;
    }
    w.ProgressSetStage(100 * k / n);
    // A failed run does not stop the rebuild. Empty studiables of the stored kinds take the place
    // of the results, so the entries that derive from them still have inputs.
    if (!op->RunOperator()) {
      if (!FillPlaceholders(op)) {
        failed = cur;
        break;
      }
    }
    // The results get their names before they are handed out, because each entry rebuilds its own
    // name when it receives its result.
    op->NameResults();
    HandOutResults(cur, op, nullptr);
  }
  if (!failed) {
    w.ProgressPopLevel();
    return TRUE;
  }
  // The entries left without studiable keep their operators alive until the loader deletes them.
  for (POSITION pos = failed; pos;) {
    // HandOutResults counts a use when it fills an entry. The entries from the failing one on were
    // not reached by it, so their uses are added here.
    CBankItem* item = m_Bank.GetNext(pos);
    if (item->m_pOperator) ++item->m_pOperator->m_nUseCount;
  }
  w.ProgressReset();
  w.UpdateToolBarForReserve(w.GetActivePageView(this));
  m_bRebuildFailed = TRUE;
  return FALSE;
}

void CKXDocument::ReplaceOldDefectErasingOperators(std::vector<std::unique_ptr<COperator>>& pReplaced) {
  // Operators already judged. One shared by several entries is examined once, and one that cannot
  // be replaced brings a single error box instead of one per entry.
  std::set<const COperator*> kept;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    COperator* old = m_Bank.GetNext(pos)->m_pOperator;
    if (!old || kept.count(old)) continue;
    COperator* pNew = nullptr;
    const EOperatorReplacement r = ReplaceOldOperator(*old, pNew);
    if (r == EOperatorReplacement::Current) {
      kept.insert(old);
      continue;
    }
    if (r == EOperatorReplacement::Failed || !pNew) {
      kept.insert(old);
      const CString text(u"Critical error, unable to replace old defect erasing operator !");
      SpyLogPrintf(u"%s\n", text.GetString());
      ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
      continue;
    }
    pNew->BindDocument(this);
    // Every entry of its results, the earlier ones too.
    for (POSITION p = m_Bank.GetHeadPosition(); p;) {
      CBankItem* item = m_Bank.GetNext(p);
      if (item->m_pOperator == old) item->m_pOperator = pNew;
    }
    // From here the caller's list owns the old operator. This must follow the loop above, or an
    // entry could keep a pointer to an operator that the list later deletes.
    pReplaced.emplace_back(old);
  }
}

// One forward pass is enough, because derived entries come after their sources and HandOutResults
// appends each re-run result to changes. If entry 1 changed, entry 3 made from 1 is re-run and
// added, and then entry 5 made from 3 matches too. The function takes over the records in changes:
// it deletes them with the studiables they replaced and leaves the array empty.
void CKXDocument::RerunDerivedItems(CStudiableRefArray& changes) {
  IDocumentWindows& w = DocWindows();
  SetModifiedFlag(TRUE);
  int index = 0;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos; ++index) {
    POSITION cur = pos;
    CBankItem* item = m_Bank.GetNext(pos);
    COperator* op = item->m_pOperator;
    // Sources and entries without a studiable have nothing to re-run.
    if (!item->m_pStudiable || !op || item->m_SourceIds.GetSize() == 0) continue;
    bool bMatch = false;
    for (INT_PTR c = 0; c < changes.GetSize() && !bMatch; ++c)
      for (INT_PTR s = 0; s < item->m_SourceIds.GetSize(); ++s)
        if (static_cast<int>(item->m_SourceIds[s]) == changes[c]->m_nId) bMatch = true;
    if (!bMatch) continue;

    item->DeleteDisplayStudiable();
    std::vector<int> kinds;
    for (INT_PTR r = 0; r < op->m_lstResults.GetSize(); ++r)
      kinds.push_back(op->m_lstResults[r] ? op->m_lstResults[r]->GetStudiableType() : 0);
    // The entries hold the old results: the operator lets go of them without deleting.
    std::vector<CKXObject*> oldResults;
    for (INT_PTR r = 0; r < op->m_lstResults.GetSize(); ++r) oldResults.push_back(op->m_lstResults[r]);
    op->m_lstResults.RemoveAll();
    // The operator runs again with the parameters it has, as in a recall without dialog.
    op->m_bReuseParameters = TRUE;
    PrepareOperatorInputs(op);
    BOOL bOk = op->InitOperator(FALSE);
    if (!bOk) SpyLogPrintf(u"ERROR: %S->InitOperator() failed !\n", op->GetRuntimeClass()->m_lpszClassName);
    if (bOk) {
      bOk = op->RunOperator();
      if (!bOk) SpyLogPrintf(u"ERROR: %S->RunOperator() failed !\n", op->GetRuntimeClass()->m_lpszClassName);
    }
    if (!bOk) {
      // After a failure whatever the run left is deleted and copies of the previous results take
      // its place. The entries thus still get one result each, and the old studiables can be
      // recorded and deleted just as after a successful run.
      for (INT_PTR r = 0; r < op->m_lstResults.GetSize(); ++r) delete op->m_lstResults[r];
      op->m_lstResults.RemoveAll();
      for (size_t r = 0; r < oldResults.size(); ++r)
        op->m_lstResults.Add(CloneForNonMeasuredPoints(oldResults[r], FALSE).release());
    }
    op->NameResults();
    // The entry that caused the re-run must not end up without a studiable, so a missing first
    // result is filled with a copy of its present one.
    if (op->m_lstResults.GetSize() == 0 || !op->m_lstResults[0])
      op->m_lstResults.SetAtGrow(0, CloneForNonMeasuredPoints(item->m_pStudiable, TRUE).release());
    op->RefreshLinkedButtons();
    // Passing changes here is what carries the re-run on to the entries further down.
    HandOutResults(cur, op, &changes);
    // Skip the entries of this run: they were handed their results.
    while (pos && m_Bank.GetAt(pos)->m_pOperator == op) {
      m_Bank.GetNext(pos);
      ++index;
    }
  }

  CView* view = w.GetActivePageView(this);
  // The frames are told while the old studiables still exist, because the record they receive
  // points to both. Frames are matched by list position, not by id.
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* reserve = m_Reserves.GetNext(pos);
    for (INT_PTR c = 0; c < changes.GetSize(); ++c)
      if (changes[c]->m_nPosition == reserve->m_nBankPosition) reserve->OnStudiableReplaced(changes[c], changes[c]->m_pNew);
    UpdateViewsAndBars(nullptr, HINT_RESERVE, reserve);
  }
  // A record may name the same object as old and new; deleting it would take away the studiable
  // the entry still holds.
  for (INT_PTR c = 0; c < changes.GetSize(); ++c) {
    if (changes[c]->m_pNew != changes[c]->m_pOld) {
      // The operator's own list no longer holds the old results; the entry let go of them.
      delete changes[c]->m_pOld;
    }
    delete changes[c];
  }
  changes.RemoveAll();
  // Just the frames in m_Reserves were told of the replacements, so the undo list, which was not,
  // is emptied.
  if (view)
    if (CReserveList* undo = w.GetUndoList(view)) undo->DeleteAll();
}

// nIndex is the entry's id minus 1. The new studiable must have the type of the old one. On TRUE
// the bank owns pNew and the old studiable has been deleted; on FALSE nothing has changed and the
// caller still owns pNew.
BOOL CKXDocument::ReplaceBankStudiable(int nIndex, CKXObject* pNew, BOOL bFlag) {
  POSITION pos = m_Bank.FindPositionById(nIndex + 1);
  CBankItem* item = ItemAt(m_Bank, pos);
  if (!item || !item->m_pStudiable || !pNew || pNew->GetStudiableType() != item->m_pStudiable->GetStudiableType())
    return FALSE;
  // The list position is counted apart from the id, since the bank window and the frames go by
  // position.
  int position = 0;
  for (POSITION p = m_Bank.GetHeadPosition(); p && p != pos; m_Bank.GetNext(p)) ++position;
  CKXObject* old = item->m_pStudiable;
  if (old == m_pCurrentStudiable) m_pCurrentStudiable = pNew;
  item->m_pStudiable = pNew;
  item->DeleteDisplayStudiable();
  DocWindows().BankRedrawItem(position);
  CStudiableRefArray changes;
  changes.Add(new CStudiableRef{old, pNew, position, nIndex + 1});
  // The open mode tells the operators why they run while the re-run lasts, and must be back to
  // plain afterwards.
  m_nOpenMode = bFlag ? OPEN_RECALL : OPEN_NEW_DATA;
  // This also deletes the old studiable, through the record added above, so old must not be used
  // after it.
  RerunDerivedItems(changes);
  m_nOpenMode = OPEN_PLAIN;
  return TRUE;
}

// nIndex is the id minus 1 and may name any entry of the operator's run. The old results are set
// aside, not deleted, until the new run has succeeded, so cancelling or failing leaves the bank as
// it was. On success the entries get the new results and everything derived from them is re-run.
BOOL CKXDocument::RecallOperator(int nIndex, BOOL bWithDialog) {
  IDocumentWindows& w = DocWindows();
  POSITION pos = m_Bank.FindPositionById(nIndex + 1);
  CBankItem* item = ItemAt(m_Bank, pos);
  if (!item || !item->m_pOperator) return FALSE;
  COperator* op = item->m_pOperator;
  // Back to the first entry of the operator's run.
  for (POSITION prev = pos; prev;) {
    // With entries 1 (source), 2 and 3 (operator A) and a recall of 3, the walk passes from 3 to
    // 2, sees that 1 has another operator and stops at 2. Results are handed out from the first
    // entry of the run, so starting at 3 would shift them by one.
    POSITION cur = prev;
    m_Bank.GetPrev(prev);
    if (prev && m_Bank.GetAt(prev)->m_pOperator == op)
      continue;
    pos = cur;
    break;
  }
  item = m_Bank.GetAt(pos);
  m_nOpenMode = OPEN_RECALL;
  std::vector<CKXObject*> oldResults;
  for (INT_PTR r = 0; r < op->m_lstResults.GetSize(); ++r) oldResults.push_back(op->m_lstResults[r]);
  op->m_lstResults.RemoveAll();
  PrepareOperatorInputs(op);
  BOOL bOk;
  if (bWithDialog) {
    op->m_bReuseParameters = FALSE;
    const BOOL bInit = op->InitOperator(FALSE);
    // The dialog opens even when the preparation failed, but the run below needs both to have
    // succeeded.
    const BOOL bDefine = op->DefineOperator(w.GetActivePageView(this));
    bOk = bInit && bDefine;
  } else {
    op->m_bReuseParameters = TRUE;
    bOk = op->InitOperator(FALSE);
  }
  if (bOk) {
    bOk = op->RunOperator();
    item->DeleteDisplayStudiable();
  }
  // A run that succeeds without giving any result is treated like a failed one.
  if (!bOk || op->m_lstResults.GetSize() == 0) {
    // Cancelled or failed: the entries keep their studiables, and the operator its results.
    for (INT_PTR r = 0; r < op->m_lstResults.GetSize(); ++r) delete op->m_lstResults[r];
    op->m_lstResults.RemoveAll();
    for (CKXObject* p : oldResults) op->m_lstResults.Add(p);
    m_nOpenMode = OPEN_PLAIN;
    return FALSE;
  }
  op->NameResults();
  item->m_SourceIds.Copy(op->m_aInputIds);
  op->RefreshLinkedButtons();
  CStudiableRefArray changes;
  // The entries must hold the new results before the dependents run. The old results travel in
  // changes and are deleted by the call that follows.
  HandOutResults(pos, op, &changes);
  RerunDerivedItems(changes);
  m_nOpenMode = OPEN_PLAIN;
  return TRUE;
}

// The place of the operator's first entry is passed on as id minus 1, which holds as long as the
// ids follow the list order from 1. For an operator that is not in the bank the index equals the
// entry count, one past the last id, and the recall returns FALSE.
BOOL CKXDocument::RecallOperatorOf(COperator* pOperator, BOOL bWithDialog) {
  int index = 0;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos; ++index)
    if (m_Bank.GetNext(pos)->m_pOperator == pOperator) break;
  return RecallOperator(index, bWithDialog);
}

BOOL CKXDocument::RecallOperatorOfStudiable(CKXObject* pStudiable, BOOL bWithDialog) {
  return RecallOperator(m_Bank.GetIdOfStudiable(pStudiable) - 1, bWithDialog);
}

// First the ids that must go are collected. Then dependents that can do with fewer inputs are
// re-run, frames showing doomed entries are removed, and the entries are deleted. Last come the
// postponed re-runs and the choice of a new current entry.
void CKXDocument::DeleteBankItem(POSITION pos) {
  IDocumentWindows& w = DocWindows();
  CBankItem* item = ItemAt(m_Bank, pos);
  if (!item) return;
  // The results of an add-on operator go together, so the deletion starts from the first of them,
  // whichever was chosen.
  if (item->m_pOperator && item->m_pOperator->IsAddonOperator()) {
    for (POSITION p = m_Bank.GetHeadPosition(); p;) {
      POSITION cur = p;
      if (m_Bank.GetNext(p)->m_pOperator == item->m_pOperator) {
        pos = cur;
        break;
      }
    }
    item = m_Bank.GetAt(pos);
  }
  // Ends as the index of the entry before the deleted one, -1 for the head. Entries before pos are
  // not deleted, so the value stays good until the selection at the end.
  int beforeIndex = -1;
  for (POSITION p = m_Bank.GetHeadPosition(); p && p != pos; m_Bank.GetNext(p)) ++beforeIndex;

  // The set grows during the forward walk, so indirect dependents are found in one pass. Deleting
  // 1 dooms 3 made from 1, and then 4 made from 3.
  std::set<int> doomed{item->m_nId};
  std::vector<CKXObject*> rerunNow, rerunLater;
  POSITION walk = pos;
  m_Bank.GetNext(walk);
  while (walk) {
    CBankItem* p = m_Bank.GetNext(walk);
    if (item->m_pOperator && item->m_pOperator->IsAddonOperator() && p->m_pOperator == item->m_pOperator) {
      doomed.insert(p->m_nId);
      continue;
    }
    bool bHit = false;
    for (INT_PTR s = 0; s < p->m_SourceIds.GetSize(); ++s)
      if (doomed.count(static_cast<int>(p->m_SourceIds[s]))) bHit = true;
    if (!bHit) continue;
    if (p->m_pOperator && p->m_pOperator->CanLoseInputs()) {
      CUIntArray kept;
      for (INT_PTR s = 0; s < p->m_SourceIds.GetSize(); ++s)
        if (!doomed.count(static_cast<int>(p->m_SourceIds[s]))) kept.Add(p->m_SourceIds[s]);
      // An operator made from 1, 2 and 3 that needs at least two inputs survives the loss of 1
      // with 2 and 3; if it needs three, its entry is doomed as well. A surviving entry is not
      // added to the set, so the entries made from it survive too.
      if (kept.GetSize() >= p->m_pOperator->GetMinInputCount()) {
        p->m_SourceIds.Copy(kept);
        p->m_pOperator->m_aInputIds.Copy(kept);
        (p->m_pOperator->DefersInputUpdate() ? rerunLater : rerunNow).push_back(p->m_pStudiable);
        continue;
      }
    }
    doomed.insert(p->m_nId);
  }
  // These run while the doomed entries are still in the bank; operators that defer their input
  // update run after the deletion.
  for (CKXObject* s : rerunNow)
    if (s) RecallOperatorOfStudiable(s, FALSE);

  // Frames that show a doomed entry leave the page.
  CView* view = w.GetActivePageView(this);
  for (POSITION p = m_Reserves.GetHeadPosition(); p;) {
    CReserve* reserve = m_Reserves.GetNext(p);
    // Frames hold 0-based positions and the set holds ids from 1, hence the + 1. A negative
    // position means that the frame shows no entry.
    if (reserve->m_nBankPosition < 0 || !doomed.count(reserve->m_nBankPosition + 1)) continue;
    // The view must let go of its current frame before the frame is deleted.
    if (view && w.GetCurrentReserve(view) == reserve) {
      w.SetCurrentReserve(view, nullptr);
      w.UpdateToolBarForReserve(view);
    }
    RemoveReserve(reserve);
    delete reserve;
  }
  if (view) {
    w.RedrawView(view);
    if (CReserveList* undo = w.GetUndoList(view)) {
      bool bRefers = false;
      for (POSITION p = undo->GetHeadPosition(); p;) {
        const CReserve* r = undo->GetNext(p);
        if (r->m_nBankPosition >= 0 && doomed.count(r->m_nBankPosition + 1)) bRefers = true;
      }
      if (bRefers) undo->DeleteAll();
    }
  }
  // Cleared before the deletion, as it may point to a studiable that goes with its entry.
  m_pCurrentStudiable = nullptr;
  // The highest id goes first, so that removing an entry cannot disturb the smaller ids still to
  // be deleted.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) m_Bank.DeleteItemById(*it);
  UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  // An earlier re-run may have replaced a studiable collected here. One that has no id in the bank
  // any more is passed over.
  for (CKXObject* s : rerunLater)
    if (m_Bank.GetIdOfStudiable(s)) RecallOperatorOfStudiable(s, FALSE);

  if (!m_Bank.IsEmpty()) {
    // Selects the entry that moved into the freed place, or the last one. If the last of four
    // entries was deleted, beforeIndex is 2 and the result 3 is limited to 2.
    const int index = std::clamp(beforeIndex + 1, 0, static_cast<int>(m_Bank.GetCount()) - 1);
    m_pCurrentStudiable = m_Bank.GetItemAt(index)->m_pStudiable;
    w.BankSelectItem(index);
  }
}

// Puts the studiables of m_SourceStudiables in place of the template's sources, in list order.
// Each exchange takes the head of the list, so the list shrinks as the walk goes on. FALSE comes
// from an empty bank or from a user who cancels when too few were given; cancelling on a mismatch
// of kinds throws an archive exception instead.
BOOL CKXDocument::SubstituteStudiables(BOOL bScheduleDeletion) {
  if (m_Bank.IsEmpty()) return FALSE;
  int sourceCount = 0;
  for (POSITION pos = m_Bank.GetHeadPosition(); pos;)
    if (m_Bank.GetNext(pos)->m_SourceIds.GetSize() == 0) ++sourceCount;
  // Taken before the loop empties the list, for the message about sources that got no substitute.
  const int given = static_cast<int>(m_SourceStudiables.GetCount());

  for (POSITION pos = m_Bank.GetHeadPosition(); pos;) {
    POSITION cur = pos;
    CBankItem* entry = m_Bank.GetNext(pos);
    if (entry->m_SourceIds.GetSize() != 0) continue;
    if (!m_SourceStudiables.IsEmpty()) {
      // An entry whose studiable is not there is judged by its stored kind.
      const int kind = entry->m_pStudiable ? entry->m_pStudiable->GetStudiableType() : entry->m_nKind;
      auto kindOf = [](const CBankItem* p) { return p->m_pStudiable ? p->m_pStudiable->GetStudiableType() : p->m_nKind; };
      if (kindOf(m_SourceStudiables.GetHead()) != kind) {
        POSITION match = nullptr;
        for (POSITION s = m_SourceStudiables.GetHeadPosition(); s;) {
          POSITION sc = s;
          if (kindOf(m_SourceStudiables.GetNext(s)) == kind) {
            match = sc;
            break;
          }
        }
        if (match) {
          // The first match moves to the front and the others keep their order: with the kinds A,
          // B, C and an entry of kind B the list becomes B, A, C.
          CBankItem* moved = m_SourceStudiables.GetAt(match);
          m_SourceStudiables.RemoveAt(match);
          m_SourceStudiables.AddHead(moved);
          SpyLogPrintf(u"WARNING : the substitution list has been permutated: not same kind of studiable.\n");
        } else {
          if (DocWindows().GetUserMode() != 5) {
            SpyLogPrintf(u"ERROR: during studiable substitution: not same kind of studiables.\n");
            if (ShowMaskableMessageBoxById(IDS_TEMPLATE_NOT_COMPATIBLE, MB_OKCANCEL, TRUE) == IDCANCEL)
              AfxThrowArchiveException(CArchiveException::genericException);
          }
          // After OK the remaining sources stay as the template has them, and the list keeps what
          // was not used.
          return TRUE;
        }
      }
      CBankItem* substitute = m_SourceStudiables.RemoveHead();
      // The substitute takes over the id, so the derived entries, which name their sources by id,
      // now refer to it.
      substitute->m_nId = entry->m_nId;
      substitute->m_pOperator = nullptr;
      substitute->RebuildName();
      if (m_pCurrentStudiable == entry->m_pStudiable) m_pCurrentStudiable = substitute->m_pStudiable;
      // The insertion comes first because it needs the old position as its anchor. The walk is not
      // disturbed, as pos had already moved past it.
      m_Bank.InsertBefore(cur, substitute);
      m_Bank.RemoveAt(cur);
      delete entry;
      continue;
    }
    if (bScheduleDeletion) {
      // Nothing is deleted here: the ids of the sources without substitute are noted in
      // m_DeferredDeletions.
      m_DeferredDeletions.Add(static_cast<UINT>(entry->m_nId));
      continue;
    }
    if (given > 0) {
      // With 5 sources and 3 studiables given, the text tells of 2 that were not exchanged. When
      // none was given at all, the walk ends without a message.
      SpyLogPrintf(u"INFOS: Less studiables in list than in template document. The %d last ones have not been "
                   u"exchanged.\n",
                   sourceCount - given);
      CString text;
      text.Format(LoadStringById(IDS_TEMPLATE_MORE_STUDIABLES).GetString(), sourceCount, given, sourceCount - given);
      if (ShowMaskableMessageBox(text, MB_OKCANCEL, TRUE) == IDCANCEL) return FALSE;
    }
    break;
  }
  while (!m_SourceStudiables.IsEmpty()) {
    CBankItem* left = m_SourceStudiables.RemoveHead();
    // Studiables beyond the number of sources are kept as copies, because their list items are
    // deleted on the next line.
    if (left->m_pStudiable) m_PendingStudiables.Add(left->m_pStudiable->Clone());
    delete left;
  }
  return TRUE;
}

// The first nCountBefore frames were there before the merge, the rest came with it. The added
// frames move down by one common offset, so their arrangement among themselves is kept.
void CKXDocument::PlaceMergedReserves(int nCountBefore) {
  std::vector<CReserve*> added;
  int bottomBefore = 0;
  int index = 0;
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos; ++index) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (index < nCountBefore)
      bottomBefore = std::max(bottomBefore, static_cast<int>(r->m_rect.bottom));
    else
      added.push_back(r);
  }
  if (added.empty()) return;
  // Frames read from a file may lie anywhere within the document's bounds: the placement is
  // computed wide, the page count stays within what coordinates hold, and the frames saturate.
  long long top = added[0]->m_rect.top, bottom = added[0]->m_rect.bottom;
  for (CReserve* r : added) {
    top = std::min<long long>(top, r->m_rect.top);
    bottom = std::max<long long>(bottom, r->m_rect.bottom);
  }
  const long long h = bottom - top;
  const long long pageHeight = m_nPageHeight;
  const long long total = pageHeight * m_nPageCount;
  long long offset, pages = m_nPageCount;
  if (h <= pageHeight) {
    // Frames that reach below the last page count as ending at its bottom, so the free space is
    // never negative.
    const long long b = std::min<long long>(bottomBefore, total);
    // With two pages of 1000 and the lowest frame ending at 1400, there is room for 600. A block
    // 500 high moves down by 1405; one 700 high moves by 2000, to a new third page.
    if (h < total - b) {
      offset = b + 5;
    } else {
      offset = total;
      ++pages;
    }
  } else {
    // A block higher than a page starts on a new page. At 2300 with pages of 1000 it adds 2 + 1 =
    // 3 pages.
    offset = total;
    pages += (pageHeight > 0 ? h / pageHeight : 0) + 1;
  }
  if (pages != m_nPageCount) {
    // The limit restrains the added pages and never lowers the count the document already had.
    if (pageHeight > 0)
      pages = std::min(pages, std::max<long long>(m_nPageCount, kMaxDocumentCoordinate / pageHeight));
    m_nPageCount = static_cast<int>(std::min<long long>(pages, kMaxDocumentCoordinate));
    RecalcPageExtent(nullptr);
  }
  for (CReserve* r : added) {
    const CRect& at = r->m_rect;
    const int top = SaturatedCoordinate(at.top + offset), bottom = SaturatedCoordinate(at.bottom + offset);
    r->SetRect(CRect(at.left, top, at.right, bottom));
  }
  // The view shows the merged frames once the mini-macro is in.
  m_nMiniMacroScrollPosition = SaturatedCoordinate(top + offset);
}

BOOL CKXDocument::DeleteUnusedStudiables() {
  if (m_Bank.IsEmpty()) return FALSE;
  IDocumentWindows& w = DocWindows();
  // Positions shown by the normal, master and stored frames alike. They stay valid during the
  // backward walk, since a deletion does not move the entries before it.
  std::set<int> shown;
  for (const CReserveList* list : {&m_Reserves, &m_MasterReserves, &m_StoredPageReserves})
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      const CReserve* r = list->GetNext(pos);
      if (r->m_nBankPosition >= 0) shown.insert(r->m_nBankPosition);
    }
  CView* view = w.GetActivePageView(this);
  CReserveList* undo = view ? w.GetUndoList(view) : nullptr;
  BOOL bDeleted = FALSE, bCurrentGone = FALSE;
  // Backwards, so that a chain of unused derived items goes in one walk: once the last one is
  // deleted, its sources are nobody's sources any more.
  int index = static_cast<int>(m_Bank.GetCount()) - 1;
  for (POSITION pos = m_Bank.GetTailPosition(); pos; --index) {
    POSITION cur = pos;
    m_Bank.GetPrev(pos);
    CBankItem* item = m_Bank.GetAt(cur);
    if (shown.count(index)) continue;
    bool bSource = false;
    for (POSITION later = cur; later && !bSource;) {
      const CBankItem* l = m_Bank.GetNext(later);
      for (INT_PTR k = 0; k < l->m_SourceIds.GetSize(); ++k)
        if (static_cast<int>(l->m_SourceIds[k]) == item->m_nId) bSource = true;
    }
    if (bSource) continue;
    // Frames kept for undo do not save an entry from deletion; the undo list is emptied when one
    // of them shows it.
    if (undo)
      for (POSITION u = undo->GetHeadPosition(); u;)
        if (undo->GetNext(u)->m_nBankPosition == index) {
          undo->DeleteAll();
          break;
        }
    // Noted before the deletion, while the studiable can still be compared. The new current one is
    // chosen after the walk, when it is known which entries remain.
    if (item->m_pStudiable && item->m_pStudiable == m_pCurrentStudiable) bCurrentGone = TRUE;
    m_Bank.DeleteItemById(item->m_nId);
    bDeleted = TRUE;
  }
  if (!bDeleted) return FALSE;
  if (bCurrentGone) m_pCurrentStudiable = m_Bank.IsEmpty() ? nullptr : m_Bank.GetHead()->m_pStudiable;
  // With an empty bank the numbering starts again, so the next entry gets id 1.
  if (m_Bank.IsEmpty()) m_nNextBankId = 1;
  UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  return TRUE;
}

// Derived entries are refused, since they come from an operator and not from a file. The name in
// the bank outlives the reload, even if the file gives the studiable another one.
BOOL CKXDocument::ReloadBankItem(int nIndex) {
  CBankItem* item = m_Bank.GetItemAt(nIndex);
  if (!item || !item->m_pStudiable || item->IsDerived()) return FALSE;
  const CString path = item->m_pStudiable->GetFilePath();
  if (!IsReadable(path, u"ReloadBankItem")) return FALSE;
  CLoadingStudiableParams params(m_nLoadingValue);
  CObArray loaded;
  const int result = LoadStudiablesFromFile(path, loaded, FALSE, FALSE, 0, params);
  // The file's studiable of the same name and kind, else its first of the same kind.
  CKXObject* pick = nullptr;
  const int kind = item->m_pStudiable->GetStudiableType();
  for (INT_PTR i = 0; result == 1 && i < loaded.GetSize(); ++i) {
    auto* s = static_cast<CKXObject*>(loaded[i]);
    if (s->GetStudiableType() != kind) continue;
    // The first of the right kind is taken provisionally and gives way to one that also has the
    // same name, which ends the search.
    if (!pick || s->GetName() == item->m_pStudiable->GetName()) pick = s;
    if (s->GetName() == item->m_pStudiable->GetName()) break;
  }
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i)
    if (loaded[i] != pick) delete loaded[i];
  if (!pick) {
    // A result of -1 ends without this message. It does appear when the file was read but holds
    // nothing of the entry's kind.
    if (result != -1) ShowMaskableMessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK, TRUE);
    return FALSE;
  }
  pick->SetName(item->m_pStudiable->GetName());
  pick->SetFilePath(path);
  // The replacement looks the entry up by id, so the id minus 1 is passed and not nIndex. When it
  // refuses, the studiable is still owned here.
  if (!ReplaceBankStudiable(item->m_nId - 1, pick, FALSE)) {
    delete pick;
    return FALSE;
  }
  SetModifiedFlag(TRUE);
  UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  return TRUE;
}

void CKXDocument::SetCurrentBankItem(POSITION pos) {
  if (CBankItem* item = ItemAt(m_Bank, pos)) m_pCurrentStudiable = item->m_pStudiable;
  IDocumentWindows& w = DocWindows();
  // The row is 0-based, and -1 clears the selection in the bank window.
  if (w.GetActivePageView(this)) w.BankSelectItem(pos ? IndexOf(m_Bank, pos) : -1);
}

BOOL CKXDocument::SelectBankItemByCommand(UINT nCommandId) {
  // The command ID_BANK_EMPTY + 2 selects index 2, the third entry. The conversion to int makes a
  // smaller command negative, which counts as no entry.
  const int index = static_cast<int>(nCommandId) - ID_BANK_EMPTY;
  CBankItem* item = index >= 0 ? m_Bank.GetItemAt(index) : nullptr;
  m_pCurrentStudiable = item ? item->m_pStudiable : nullptr;
  DocWindows().BankSelectItem(item ? index : -1);
  return item != nullptr;
}

BOOL CKXDocument::IsBankItemUsed(POSITION pos) const {
  const CBankItem* item = ItemAt(m_Bank, pos);
  if (!item) return FALSE;
  const int index = IndexOf(m_Bank, pos);
  for (POSITION p = m_Reserves.GetHeadPosition(); p;)
    if (m_Reserves.GetNext(p)->m_nBankPosition == index) return TRUE;
  // The search starts at the entry itself, as the entries derived from it come later in the list.
  for (POSITION p = pos; p;) {
    const CBankItem* later = m_Bank.GetNext(p);
    for (INT_PTR s = 0; s < later->m_SourceIds.GetSize(); ++s)
      if (static_cast<int>(later->m_SourceIds[s]) == item->m_nId) return TRUE;
  }
  // Matches DeleteBankItem, which removes the results of an add-on operator together.
  if (item->m_pOperator && item->m_pOperator->IsAddonOperator())
    for (POSITION p = m_Bank.GetHeadPosition(); p;) {
      const CBankItem* other = m_Bank.GetNext(p);
      if (other != item && other->m_pOperator == item->m_pOperator) return TRUE;
    }
  return FALSE;
}

// The name of a derived entry is kept by its operator, that of a source by the studiable. A
// renamed source has its own name as name and the default as second text, so that the default can
// be offered again.
void CKXDocument::RenameBankItem(POSITION pos) {
  ASSERT(pos);
  CBankItem* item = ItemAt(m_Bank, pos);
  if (!item || !item->m_pStudiable) return;
  CKXObject* studiable = item->m_pStudiable;
  COperator* op = item->m_pOperator;
  CString strDefault, strOwn;
  if (op) PrepareOperatorInputs(op);
  if (op && op->IsAddonOperator()) {
    strDefault = studiable->GetSecondText();
    strOwn = op->GetStoredResultName(studiable);
  } else if (op) {
    strDefault = op->GetDescription(2, studiable);
    // Just the first line of the description serves as default name.
    const int cut = strDefault.Find(u'\n');
    if (cut >= 0) strDefault = strDefault.Left(cut);
    strOwn = op->GetStoredResultName(studiable);
  } else if (!studiable->GetSecondText().IsEmpty()) {
    strDefault = studiable->GetSecondText();
    strOwn = studiable->GetName();
  } else {
    // A source that was never renamed has no second text; its name is the default and the own name
    // stays empty.
    strDefault = studiable->GetName();
  }

  IDocumentDialogs* dialogs = GetDocumentDialogs();
  if (!dialogs) return;
  CWinApp* app = AfxGetApp();
  BOOL bOwnName = FALSE;
  CString strName;
  if (!dialogs->AskStudiableName(m_nOpenMode, strDefault, strOwn, app ? app->m_pMainWnd : nullptr, bOwnName, strName))
    return;
  SetModifiedFlag(TRUE);
  const BOOL bDefault = !bOwnName;
  const CString strChosen = bDefault ? CString() : strName;
  if (op) {
    op->SetResultName(studiable, bDefault, strChosen);
  } else if (!bDefault) {
    // Renaming "Surface" to "Sample" makes "Sample" the name and "Surface" the second text. Going
    // back to the default restores "Surface" and empties the second text, which marks the source
    // as not renamed.
    studiable->SetName(strChosen);
    studiable->SetSecondText(strDefault);
  } else {
    studiable->SetName(strDefault);
    studiable->SetSecondText(CString());
  }

  // Names chained from this studiable follow it.
  for (POSITION p = m_Bank.GetHeadPosition(); p;) {
    CBankItem* each = m_Bank.GetNext(p);
    if (each->m_pOperator && each->m_pStudiable) {
      PrepareOperatorInputs(each->m_pOperator);
      const CString stored = each->m_pOperator->GetStoredResultName(each->m_pStudiable);
      // An empty stored name makes the operator set the default again, which may contain the
      // changed name; a name the user gave is set again unchanged. Bank order ensures that sources
      // are done before what derives from them.
      each->m_pOperator->SetResultName(each->m_pStudiable, stored.IsEmpty(), stored);
    }
    each->RebuildName();
  }
  IDocumentWindows& w = DocWindows();
  w.BankRefreshList();
  UpdateViewsAndBars(nullptr, 0, nullptr);
  for (POSITION p = m_Reserves.GetHeadPosition(); p;) m_Reserves.GetNext(p)->RefreshIfAutoUpdate();
}
