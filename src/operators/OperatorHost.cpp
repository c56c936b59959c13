/*
 * Holds the one installed operator host and falls back to a base host when none is set.
 * OperatorHost looks the pointer up at each call, so a change by SetOperatorHost takes effect at
 * the next one. Dialog records own their preview results until TakePreviewResults hands them over.
 */
#include "OperatorHost.h"

#include "DocWindows.h"
#include "KXObject.h"

namespace {
IOperatorHost g_baseHost;
IOperatorHost* g_pHost = nullptr;
}  // namespace

COperatorDialogRecord::~COperatorDialogRecord() { DeleteAllObjects(m_PreviewResults); }

void COperatorDialogRecord::TakePreviewResults(CTypedPtrArray<CObArray, CKXObject*>& target) {
  for (INT_PTR i = 0; i < m_PreviewResults.GetSize(); ++i) target.Add(m_PreviewResults[i]);
  // Emptying the array without deleting leaves the destructor nothing to free twice.
  m_PreviewResults.RemoveAll();
}

// The base reaches the windows the document layer knows of (none in a test without them).
BOOL IOperatorHost::HasMainFrame() { return DocWindows().HasMainFrame(); }

CView* IOperatorHost::GetActivePageView(CKXDocument* pDocument) {
  return pDocument ? DocWindows().GetActivePageView(pDocument) : nullptr;
}

void IOperatorHost::ShowProgress(BOOL bShow) {
  if (!bShow) DocWindows().ProgressHide();
}

IOperatorHost* SetOperatorHost(IOperatorHost* pHost) {
  IOperatorHost* previous = g_pHost;
  g_pHost = pHost;
  SetOperatorBindings(pHost);
  return previous;
}

IOperatorHost& OperatorHost() { return g_pHost ? *g_pHost : g_baseHost; }
