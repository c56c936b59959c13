/*
 * Takes an operator through InitOperator, DefineOperator and RunOperator in that order, and stops
 * with a log line at the first that fails. The progress window is held back for the first two
 * steps only. The operator stays the caller's, also on failure.
 */
#include "OperatorDriver.h"

#include "BankItem.h"
#include "Operator.h"
#include "OperatorHost.h"
#include "SpyLog.h"

namespace {

// The progress window stays hidden while the dialog is up, and comes back as it was.
class CProgressHold {
 public:
  explicit CProgressHold(IOperatorHost& host) : m_host(host), m_bWasVisible(host.IsProgressVisible()) {
    m_host.HoldProgress(TRUE);
    m_host.ShowProgress(FALSE);
  }
  ~CProgressHold() { Release(); }
  // Runs once, whether called early or by the destructor. The hold is lifted before the window is
  // shown again.
  void Release() {
    if (m_bReleased) return;
    m_bReleased = true;
    m_host.HoldProgress(FALSE);
    if (m_bWasVisible) m_host.ShowProgress(TRUE);
  }
  CProgressHold(const CProgressHold&) = delete;
  CProgressHold& operator=(const CProgressHold&) = delete;

 private:
  IOperatorHost& m_host;
  BOOL m_bWasVisible;
  bool m_bReleased = false;
};

}  // namespace

BOOL RunOperatorWithDialog(COperator* pOperator, CBankList* pBank) {
  IOperatorHost& host = OperatorHost();
  if (!pOperator || !host.HasMainFrame()) return FALSE;
  const char* pszClass = pOperator->GetRuntimeClass()->m_lpszClassName;
  COperatorWaitCursor wait;
  // Set before InitOperator, so that every step can reach the bank.
  pOperator->m_pBank = pBank;
  {
    CProgressHold hold(host);
    if (!pOperator->InitOperator(FALSE)) {
      hold.Release();
      SpyLogPrintf(u"ERROR: %S::InitOperator() failed !\n", pszClass);
      return FALSE;
    }
    const BOOL bDefined = pOperator->DefineOperator(host.GetActivePageView(pOperator->m_pDocument));
    hold.Release();
    if (!bDefined) {
      SpyLogPrintf(u"ERROR: %S::DefineOperator() failed !\n", pszClass);
      return FALSE;
    }
  }
  if (!pOperator->RunOperator()) {
    SpyLogPrintf(u"ERROR: %S::RunOperator() failed !\n", pszClass);
    return FALSE;
  }
  // Dropping comes before counting, so a run whose results are all rejected counts as failed.
  pOperator->DropRejectedResults(TRUE);
  if (pOperator->GetResultCount() == 0) {
    SpyLogPrintf(u"ERROR: operator %S generated no result!\n", pszClass);
    return FALSE;
  }
  return TRUE;
}
