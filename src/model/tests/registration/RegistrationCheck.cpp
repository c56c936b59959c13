// A program that links only the static libraries and calls RegisterModelClasses: every archivable
// class of the model (and the core's collections) must then be known by name and survive a round
// trip through an archive. Nothing here names a class directly, so only the registration function
// can have brought the classes into the link.
#include <cstdio>
#include <memory>

#include "Archive.h"
#include "File.h"
#include "KXMatrix16.h"
#include "Object.h"

namespace {

bool RoundTrip(const char* pszName) {
  const CRuntimeClass* pClass = CRuntimeClass::FromName(pszName);
  if (pClass == nullptr) {
    std::printf("%s: not registered\n", pszName);
    return false;
  }
  std::unique_ptr<CObject> pOb(CRuntimeClass::CreateObject(pszName));
  if (!pOb) return pClass->m_pfnCreateObject == nullptr;  // abstract: registered is all it needs
  try {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      ar.WriteObject(pOb.get());
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> pBack(ar.ReadObject(nullptr));
    if (!pBack || pBack->GetRuntimeClass() != pClass) {
      std::printf("%s: read back as another class\n", pszName);
      return false;
    }
  } catch (CException&) {
    std::printf("%s: round trip failed\n", pszName);
    return false;
  }
  return true;
}

}  // namespace

int main() {
  RegisterModelClasses();
  const char* const names[] = {"CKXObject",       "CKXObjectList",     "CMask",         "CKXBaseMatrix",
                               "CKXMatrix16",     "CKXMatrix32",       "CKXMatrixDouble", "CSnake",
                               "CBinaryMatrix",   "CDiscMatrix",       "CKXBaseSeries", "CKXMatrix16Series",
                               "CUnit",           "CObArray",          "CObList",       "CStringList",
                               "CMapStringToOb",  "CMapStringToString", "CMapWordToOb", "CStringArray",
                               "CDWordArray",     "CWordArray",        "CByteArray"};
  int nPassed = 0, nFailed = 0;
  for (const char* pszName : names) (RoundTrip(pszName) ? nPassed : nFailed)++;
  std::printf("%d passed, %d failed\n", nPassed, nFailed);
  return nFailed == 0 ? 0 : 1;
}
