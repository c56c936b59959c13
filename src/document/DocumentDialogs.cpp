/*
 * Holds one process-wide pointer to the installed dialogs; it is null until set and is not deleted
 * here.
 */
#include "DocumentDialogs.h"

namespace {
IDocumentDialogs* g_pDocumentDialogs = nullptr;
}  // namespace

IDocumentDialogs* SetDocumentDialogs(IDocumentDialogs* pDialogs) {
  IDocumentDialogs* old = g_pDocumentDialogs;
  g_pDocumentDialogs = pDialogs;
  return old;
}

IDocumentDialogs* GetDocumentDialogs() { return g_pDocumentDialogs; }
