/*
 * Runs, records and undoes retouch steps on a working copy, leaving the source untouched. Take
 * fills the object from the record and Give hands back clones, so the record and this object each
 * own their steps. Apply alters the working copy in place, while undoing builds a new one and
 * passes it through ReplaceWorking.
 */
#include "RetouchSteps.h"

#include <new>

#include "DefectErasing.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

std::unique_ptr<CKXMatrix16> CopyOf(const CKXMatrix16& m) {
  return std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(m.Clone()));
}

void NotEnoughMemory() { MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1)); }

}  // namespace

CRetouchSteps::~CRetouchSteps() { DeleteAllObjects(m_Operations); }

void CRetouchSteps::Take(CRetouchDialogRecord& record) {
  // The source becomes null when the input is not a CKXMatrix16; CancelLast and CancelAll then do
  // nothing.
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  m_pWorking = std::move(record.m_pPreview);
  if (!m_pWorking && m_pSource) m_pWorking = CopyOf(*m_pSource);
  DeleteAllObjects(m_Operations);
  AppendRetouchStepCopies(record.m_Operations, m_Operations);
}

void CRetouchSteps::Give(CRetouchDialogRecord& record) const {
  // Emptied first, so that the record does not end up with its earlier steps as well as these.
  DeleteAllObjects(record.m_Operations);
  AppendRetouchStepCopies(m_Operations, record.m_Operations);
  if (m_pWorking) record.m_PreviewResults.Add(m_pWorking->Clone());
}

void CRetouchSteps::ReplaceWorking(std::unique_ptr<CKXMatrix16> pWorking) {
  // The view receives the new pointer while the old object still exists; the assignment after it
  // destroys the old one, which the view must no longer be using.
  if (m_ShowWorking) m_ShowWorking(pWorking.get());
  m_pWorking = std::move(pWorking);
}

BOOL CRetouchSteps::Apply(std::unique_ptr<CArchivedDefectsNMPOperation> pStep, IBarGraph* pProgress) {
  if (!m_pWorking || !pStep) return FALSE;
  try {
    std::unique_ptr<CKXMatrix16> backup = CopyOf(*m_pWorking);
    const CProxyBarGraph progress(pProgress);
    progress.SetTextFromResource(pStep->m_bNonMeasuredOnly ? IDS_PROGRESS_ERASING_NON_MEASURED : IDS_DEFECT_ERASING);
    // A region step without a contour is refused before the kernel runs and takes the same path as
    // a kernel failure, back to the backup.
    if ((!pStep->m_bRegion || pStep->m_pSnake) && EraseDefects(m_pWorking.get(), pStep.get(), CurrentComputationContext(), &progress) == 1) {
      m_Operations.Add(pStep.release());
      return TRUE;
    }
    ReplaceWorking(std::move(backup));
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
  }
  return FALSE;
}

std::unique_ptr<CArchivedDefectsNMPOperation> CRetouchSteps::CancelLast(IBarGraph* pProgress) {
  const INT_PTR n = m_Operations.GetSize();
  if (n == 0 || !m_pSource) return nullptr;
  // Ownership moves from the list to the pointer before the entry is removed, so the step survives
  // to be returned or put back.
  std::unique_ptr<CArchivedDefectsNMPOperation> removed(m_Operations[n - 1]);
  m_Operations.RemoveAt(n - 1);
  int nResult = 0;
  std::unique_ptr<CKXMatrix16> copy;
  try {
    copy = CopyOf(*m_pSource);
    // With three steps, the first two are replayed; with one, the plain copy of the source is
    // already the answer.
    nResult = m_Operations.GetSize() == 0 ? 1
                                          : ApplyDefectsNMPOperations(IDS_PROGRESS_CANCELING_LAST,
                                                                      CProxyBarGraph(pProgress), m_Operations, copy.get());
  } catch (const std::bad_alloc&) {
    NotEnoughMemory();
  }
  if (nResult != 1) {
    // The replay failed: nothing changes.
    m_Operations.Add(removed.release());
    return nullptr;
  }
  ReplaceWorking(std::move(copy));
  return removed;
}

void CRetouchSteps::CancelAll() {
  if (!m_pSource) return;
  // The copy is made before the steps are deleted, so if it throws, list and working copy still
  // match.
  ReplaceWorking(CopyOf(*m_pSource));
  DeleteAllObjects(m_Operations);
}

void CRetouchSteps::EnableButtons(CWnd* pDialog) const {
  const BOOL bAny = m_Operations.GetSize() > 0;
  EnableDialogItem(pDialog, IDOK, bAny);
  EnableDialogItem(pDialog, IDC_RTS_CANCEL_LAST, bAny);
  EnableDialogItem(pDialog, IDC_RTS_CANCEL_ALL, bAny);
}
