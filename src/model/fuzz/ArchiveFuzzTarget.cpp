// Fuzz target of the archive readers: every registered class read as an object reference (the
// studiables, masks, shapes, units, series, the core's collections and the preference records),
// owned reads (masks, matrices of a series) and collections whose elements are then deleted once
// each. The first byte of the input chooses the document's format version and compression level.
#include "ArchiveFuzzTarget.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "Archive.h"
#include "Array.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "File.h"
#include "KXMatrix16.h"
#include "List.h"
#include "Map.h"
#include "Preferences.h"

namespace {

// Gathers an object and, for collections, their elements (recursively), each once.
void Collect(CObject* pOb, std::unordered_set<CObject*>& all, int nDepth = 0) {
  if (pOb == nullptr || !all.insert(pOb).second || nDepth > 64) return;
  if (auto* pList = dynamic_cast<CObList*>(pOb)) {
    for (POSITION pos = pList->GetHeadPosition(); pos != nullptr;) Collect(pList->GetNext(pos), all, nDepth + 1);
  } else if (auto* pArray = dynamic_cast<CObArray*>(pOb)) {
    for (INT_PTR i = 0; i < pArray->GetSize(); ++i) Collect(pArray->GetAt(i), all, nDepth + 1);
  } else if (auto* pMap = dynamic_cast<CMapStringToOb*>(pOb)) {
    for (POSITION pos = pMap->GetStartPosition(); pos != nullptr;) {
      CString key;
      CObject* pValue = nullptr;
      pMap->GetNextAssoc(pos, key, pValue);
      Collect(pValue, all, nDepth + 1);
    }
  } else if (auto* pWordMap = dynamic_cast<CMapWordToOb*>(pOb)) {
    for (POSITION pos = pWordMap->GetStartPosition(); pos != nullptr;) {
      WORD key = 0;
      CObject* pValue = nullptr;
      pWordMap->GetNextAssoc(pos, key, pValue);
      Collect(pValue, all, nDepth + 1);
    }
  }
}

}  // namespace

void RegisterArchiveFuzzClasses() {
  RegisterModelClasses();
  RegisterShellClasses();
}

int FuzzArchiveOne(const uint8_t* pData, size_t nSize) {
  if (nSize < 1) return 0;
  static const int kVersions[] = {1, 20, 41, CURRENT_DOCUMENT_FORMAT_VERSION};
  const int nVersion = kVersions[pData[0] & 3];
  const int nLevel = (pData[0] >> 2) & 1 ? 6 : 0;
  const int nEntry = (pData[0] >> 3) & 1;
  std::vector<BYTE> copy(pData + 1, pData + nSize);
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  std::vector<CObject*> read;
  try {
    CArchive ar(&file, CArchive::load);
    CFixedDocumentServices services(nVersion, nLevel);
    CArchiveServicesScope scope(ar, services);
    for (int i = 0; i < 16; ++i) {
      CObject* pOb = nEntry == 0 ? ar.ReadObject(nullptr) : ar.ReadOwnedObject(nullptr);
      if (pOb == nullptr) break;
      read.push_back(pOb);
    }
  } catch (CException&) {
  } catch (std::bad_alloc&) {
  }
  // Everything reachable is deleted once: an object handed out twice (an owned one) would show here.
  std::unordered_set<CObject*> all;
  for (CObject* p : read) Collect(p, all);
  for (CObject* p : all) delete p;
  return 0;
}
