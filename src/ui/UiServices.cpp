/*
 * Keeps a single callback table, built on first call, so it can be filled even during static
 * initialisation.
 */
#include "UiServices.h"

CKXUiServices& KXUiServices() {
  static CKXUiServices services;
  return services;
}

BOOL KXIsCommandAllowed(UINT nID) {
  auto f = KXUiServices().pfnIsCommandAllowed;
  return f ? f(nID) : TRUE;
}
