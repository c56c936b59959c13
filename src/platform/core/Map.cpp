/*
 * Holds the string hashes and the one explicit instantiation of each map the header declares
 * extern.
 */
#include "Map.h"

#include "Archive.h"

UINT HashKey(const WCHAR* key) {
  if (key == nullptr) QColl::ThrowBadArg();
  // The shift plus the addition multiplies by 33, wrapping on overflow: "ab" gives 97 * 33 + 98 =
  // 3299.
  UINT nHash = 0;
  while (*key) nHash = (nHash << 5) + nHash + *key++;
  return nHash;
}

// Without this overload a WCHAR* would prefer the pointer template and hash its address, not its
// text.
UINT HashKey(WCHAR* key) { return HashKey(static_cast<const WCHAR*>(key)); }

// Up to the first NUL, like the pointer form, so both find the same key.
UINT HashKey(const CString& key) { return HashKey(key.GetString()); }

template class CMap<CString, LPCTSTR, void*, void*>;
template class CMap<CString, LPCTSTR, CObject*, CObject*>;
template class CMap<CString, LPCTSTR, CString, LPCTSTR>;
template class CMap<WORD, WORD, void*, void*>;
template class CMap<void*, void*, void*, void*>;
template class CMap<void*, void*, WORD, WORD>;
template class CMap<WORD, WORD, CObject*, CObject*>;

IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
