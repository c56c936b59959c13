/*
 * Holds one program-wide pointer and swaps it on installation; nothing here deletes the dialogs,
 * so the installer keeps them alive.
 */
#include "PageViewDialogs.h"

namespace {
IPageViewDialogs* g_pPageViewDialogs = nullptr;
}  // namespace

IPageViewDialogs* SetPageViewDialogs(IPageViewDialogs* pDialogs) {
  IPageViewDialogs* old = g_pPageViewDialogs;
  g_pPageViewDialogs = pDialogs;
  return old;
}

IPageViewDialogs* GetPageViewDialogs() { return g_pPageViewDialogs; }
