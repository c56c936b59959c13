/*
 * Keeps the current IDocumentWindows and hands out a default one while none is set.
 */
#include "DocWindows.h"

namespace {
IDocumentWindows* g_pWindows = nullptr;
}

IDocumentWindows* SetDocumentWindows(IDocumentWindows* pWindows) {
  IDocumentWindows* previous = g_pWindows;
  g_pWindows = pWindows;
  return previous;
}

IDocumentWindows& DocWindows() {
  static IDocumentWindows none;
  return g_pWindows ? *g_pWindows : none;
}
