/*
 * Keeps a map from class name to maker function and uses it to build the frame that replaces an
 * old axonometric one; registration has to come before the first request.
 */
#include "AxonometricReplacement.h"

#include <map>
#include <string>

#include "Object.h"

namespace {
// Built at the first call, so makers can register during static initialisation, whatever the order
// of the source files.
std::map<std::string, TAxonometricReplacementMaker>& Makers() {
  static std::map<std::string, TAxonometricReplacementMaker> makers;
  return makers;
}
}  // namespace

void RegisterAxonometricReplacement(const char* pszClassName, TAxonometricReplacementMaker pMaker) {
  if (!pszClassName) return;
  // A later maker replaces an earlier one of the same name; null removes it.
  if (pMaker) Makers()[pszClassName] = pMaker;
  else Makers().erase(pszClassName);
}

BOOL CanMakeAxonometricReplacement(const char* pszClassName) {
  if (!pszClassName || !CRuntimeClass::FromName(pszClassName)) return FALSE;
  const auto it = Makers().find(pszClassName);
  return it != Makers().end() && it->second;
}

CReserve* MakeAxonometricReplacement(const char* pszClassName, const TAxonometricReplacement& record, CView* pView,
                                     const CRect& rect, int nBankPosition) {
  if (!CanMakeAxonometricReplacement(pszClassName)) return nullptr;
  return Makers()[pszClassName](record, pView, rect, nBankPosition);
}
