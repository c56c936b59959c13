/*
 * Runs one in-place kernel over a series as a transaction. Before a member is changed its clone
 * goes into a vector, and the first failure hands the clones back to the series, which then
 * refreshes its reference and Z range. The clones live until the function ends, so a long series
 * needs about twice its memory.
 */
#include "SeriesMembers.h"

#include <memory>
#include <new>
#include <vector>

#include "ComputationContext.h"
#include "UnitNormalisation.h"
#include "resource.h"

int ApplyToEachMember(CKXMatrix16Series* pSeries, const TMemberKernel& fn, BOOL bCompact, BOOL bPauseNormalisation,
                      PFN_USER_MESSAGE pfnMessage, const CComputationContext& context, const CProxyBarGraph& progress) {
  if (pSeries == nullptr) return 0;
  const CComputationContext member = bPauseNormalisation ? context.KeepingUnits() : context;
  const INT_PTR n = pSeries->GetMemberArraySize();
  std::vector<std::unique_ptr<CKXMatrix16>> originals(static_cast<size_t>(n));
  CNewProxyBagraphLevel level(progress);
  for (INT_PTR i = 0; i < n; ++i) {
    CKXMatrix16* pMember = pSeries->GetMember(i);
    // A missing member leaves its slot in originals null, which the rollback skips.
    if (pMember == nullptr) continue;
    level.SetStage(100.0 * static_cast<double>(i + 1) / static_cast<double>(n), 100);
    bool bDone = false;
    try {
      // Cloned before the kernel runs, so a failed allocation here leaves this member untouched.
      originals[i].reset(static_cast<CKXMatrix16*>(pMember->Clone()));
      bDone = fn(pMember, member) != 0;
    } catch (const std::bad_alloc&) {
      TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    }
    if (!bDone) {
      level.Reset();
      // A failed member may be half done too: it gets its copy back as well.
      for (INT_PTR k = 0; k <= i; ++k)
        if (originals[k]) pSeries->SetMember(static_cast<int>(k), originals[k].release());
      pSeries->UpdateReferenceMember();
      pSeries->RecomputeZRange();
      return 0;
    }
    if (bCompact) pMember->CompactZRange(member);
    pSeries->UpdateReferenceMember();
  }
  pSeries->RecomputeZRange();
  return 1;
}
