// Hash maps: the CMap template, the typed-pointer view and the fixed-type maps.
//
// Keys hash through HashKey(key), called unqualified: an element type supplies its own as a plain
// overload (UINT HashKey(const CFoo&)) declared next to the type. Numbers, enums and pointers hash
// to their 32-bit value shifted right by 4; strings as h = h * 33 + unit up to the first NUL.
//
// Iteration order (GetNextAssoc, and so the order Serialize writes): bucket by bucket from 0, and
// within a bucket the most recently added key first. It is fixed by the hash table size and the
// sequence of insertions and removals; the table does not grow by itself (InitHashTable sets it,
// 17 buckets by default), so the order, and the bytes of a stored map, are those of the classic
// layout. Removing the association just returned by GetNextAssoc is safe during an iteration.
#pragma once

#include <cstring>

#include "List.h"

// Default key hash: numbers, enums and pointers.
template <class ARG_KEY>
UINT HashKey(ARG_KEY key) {
  if constexpr (std::is_pointer_v<ARG_KEY>) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
  } else if constexpr (std::is_integral_v<ARG_KEY> || std::is_enum_v<ARG_KEY>) {
    return static_cast<UINT>(static_cast<DWORD>(key) >> 4);
  } else {
    static_assert(std::is_pointer_v<ARG_KEY>, "declare UINT HashKey(key) for this key type");
    return 0;
  }
}
// Strings hash by their text. A null string pointer is a programming error.
UINT HashKey(const WCHAR* key);
UINT HashKey(WCHAR* key);
UINT HashKey(const CString& key);

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE = const VALUE&>
class CMap : public CObject {
 public:
  typedef KEY BASE_KEY;
  typedef ARG_KEY BASE_ARG_KEY;
  typedef VALUE BASE_VALUE;
  typedef ARG_VALUE BASE_ARG_VALUE;

  // One association; its key never changes.
  class CPair {
   public:
    const KEY key;
    VALUE value;

   protected:
    explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
  };

 protected:
  class CAssoc : public CPair {
    friend class CMap;
    CAssoc* pNext = nullptr;
    UINT nHashValue = 0;  // the full hash; the bucket is nHashValue % table size

   public:
    explicit CAssoc(ARG_KEY keyval) : CPair(keyval) {}
  };

 public:
  // The block size is accepted for compatibility; associations are allocated one by one.
  explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
  ~CMap() override;
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
  const CPair* PLookup(ARG_KEY key) const { return GetAssocAt(key, HashKey(key)); }
  CPair* PLookup(ARG_KEY key) { return GetAssocAt(key, HashKey(key)); }

  // The value of key, added with a default value when absent.
  VALUE& operator[](ARG_KEY key);
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

  BOOL RemoveKey(ARG_KEY key);
  void RemoveAll();

  // Null for an empty map.
  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;
  const CPair* PGetFirstAssoc() const { return FirstAssoc(); }
  CPair* PGetFirstAssoc() { return FirstAssoc(); }
  const CPair* PGetNextAssoc(const CPair* pAssoc) const { return NextAssoc(static_cast<const CAssoc*>(pAssoc)); }
  CPair* PGetNextAssoc(const CPair* pAssoc) { return NextAssoc(static_cast<const CAssoc*>(pAssoc)); }

  UINT GetHashTableSize() const { return m_nHashTableSize; }
  // Sets the number of buckets (a prime a little above the expected count works best). Existing
  // associations are rehashed into the new table.
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

  // The count (WriteCount form), then key and value of each association in iteration order, through
  // SerializeElements. Loading adds to the map, later values overwriting earlier ones.
  void Serialize(CArchive& ar) override;

 protected:
  CAssoc* GetAssocAt(ARG_KEY key, UINT nHashValue) const;
  CAssoc* FirstAssoc() const;
  CAssoc* NextAssoc(const CAssoc* pAssoc) const;
  void FreeAssoc(CAssoc* pAssoc);

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
  INT_PTR m_nBlockSize;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::~CMap() {
  RemoveAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
auto CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(ARG_KEY key, UINT nHashValue) const -> CAssoc* {
  if (m_pHashTable == nullptr) return nullptr;
  for (CAssoc* pAssoc = m_pHashTable[nHashValue % m_nHashTableSize]; pAssoc; pAssoc = pAssoc->pNext) {
    if (pAssoc->nHashValue == nHashValue && CompareElements(&pAssoc->key, &key)) return pAssoc;
  }
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const {
  CAssoc* pAssoc = GetAssocAt(key, HashKey(key));
  if (pAssoc == nullptr) return FALSE;
  rValue = pAssoc->value;
  return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
  UINT nHashValue = HashKey(key);
  CAssoc* pAssoc = GetAssocAt(key, nHashValue);
  if (pAssoc == nullptr) {
    if (m_pHashTable == nullptr) InitHashTable(m_nHashTableSize);
    pAssoc = new CAssoc(key);
    pAssoc->nHashValue = nHashValue;
    CAssoc*& rBucket = m_pHashTable[nHashValue % m_nHashTableSize];
    pAssoc->pNext = rBucket;
    rBucket = pAssoc;
    ++m_nCount;
  }
  return pAssoc->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc* pAssoc) {
  QColl::CallDestruct(&pAssoc->value, 1);
  QColl::CallDestruct(const_cast<KEY*>(&pAssoc->key), 1);
  delete pAssoc;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
  if (m_pHashTable == nullptr) return FALSE;
  UINT nHashValue = HashKey(key);
  for (CAssoc** ppPrev = &m_pHashTable[nHashValue % m_nHashTableSize]; *ppPrev; ppPrev = &(*ppPrev)->pNext) {
    CAssoc* pAssoc = *ppPrev;
    if (pAssoc->nHashValue == nHashValue && CompareElements(&pAssoc->key, &key)) {
      *ppPrev = pAssoc->pNext;
      --m_nCount;
      FreeAssoc(pAssoc);
      return TRUE;
    }
  }
  return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
  CAssoc** pTable = m_pHashTable;
  UINT nSize = m_nHashTableSize;
  m_pHashTable = nullptr;
  m_nCount = 0;
  if (pTable == nullptr) return;
  for (UINT nBucket = 0; nBucket < nSize; ++nBucket) {
    for (CAssoc* pAssoc = pTable[nBucket]; pAssoc;) {
      CAssoc* pNext = pAssoc->pNext;
      FreeAssoc(pAssoc);
      pAssoc = pNext;
    }
  }
  delete[] pTable;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow) {
  if (hashSize == 0) QColl::ThrowBadArg();
  CAssoc** pNewTable = nullptr;
  if (bAllocNow || m_nCount > 0) pNewTable = new CAssoc*[hashSize]();
  if (m_pHashTable) {
    for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
      for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc;) {
        CAssoc* pNext = pAssoc->pNext;
        CAssoc*& rBucket = pNewTable[pAssoc->nHashValue % hashSize];
        pAssoc->pNext = rBucket;
        rBucket = pAssoc;
        pAssoc = pNext;
      }
    }
    delete[] m_pHashTable;
  }
  m_pHashTable = pNewTable;
  m_nHashTableSize = hashSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
auto CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FirstAssoc() const -> CAssoc* {
  if (m_pHashTable == nullptr) return nullptr;
  for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket)
    if (m_pHashTable[nBucket]) return m_pHashTable[nBucket];
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
auto CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NextAssoc(const CAssoc* pAssoc) const -> CAssoc* {
  if (pAssoc == nullptr) QColl::ThrowBadArg();
  if (pAssoc->pNext) return pAssoc->pNext;
  for (UINT nBucket = pAssoc->nHashValue % m_nHashTableSize + 1; nBucket < m_nHashTableSize; ++nBucket)
    if (m_pHashTable[nBucket]) return m_pHashTable[nBucket];
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
  CAssoc* pAssoc;
  if (rNextPosition == BEFORE_START_POSITION) {
    pAssoc = FirstAssoc();
  } else {
    pAssoc = reinterpret_cast<CAssoc*>(rNextPosition);
  }
  if (pAssoc == nullptr) QColl::ThrowBadArg();
  // Find the next one before handing this one out, so the caller may remove it.
  rNextPosition = reinterpret_cast<POSITION>(NextAssoc(pAssoc));
  rKey = pAssoc->key;
  rValue = pAssoc->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar) {
  if (QColl::IsStoring(ar)) {
    QColl::WriteCount(ar, static_cast<DWORD_PTR>(m_nCount));
    for (CAssoc* pAssoc = FirstAssoc(); pAssoc; pAssoc = NextAssoc(pAssoc)) {
      QColl::CallSerialize(ar, const_cast<KEY*>(&pAssoc->key), 1);
      QColl::CallSerialize(ar, &pAssoc->value, 1);
    }
  } else {
    DWORD_PTR nNewCount =
        QColl::ReadCount(ar, QColl::MinArchiveBytes<KEY>() + QColl::MinArchiveBytes<VALUE>());
    while (nNewCount--) {
      KEY newKey[1]{};
      VALUE newValue[1]{};
      QColl::CallSerialize(ar, newKey, 1);
      QColl::CallSerialize(ar, newValue, 1);
      SetAt(newKey[0], newValue[0]);
    }
  }
}

// A CMap-like view of BASE_CLASS (one of the fixed-type maps below, or a class derived from one)
// whose keys and values are KEY and VALUE.
template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
  using BASE_KEY = typename BASE_CLASS::BASE_KEY;
  using BASE_ARG_KEY = typename BASE_CLASS::BASE_ARG_KEY;
  using BASE_VALUE = typename BASE_CLASS::BASE_VALUE;
  static_assert(sizeof(KEY) == sizeof(BASE_KEY) && sizeof(VALUE) == sizeof(BASE_VALUE));

 public:
  using BASE_CLASS::BASE_CLASS;

  BOOL Lookup(BASE_ARG_KEY key, VALUE& rValue) const {
    return BASE_CLASS::Lookup(key, reinterpret_cast<BASE_VALUE&>(rValue));
  }
  VALUE& operator[](BASE_ARG_KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key)); }
  void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
  BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
  void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const {
    BASE_CLASS::GetNextAssoc(rPosition, reinterpret_cast<BASE_KEY&>(rKey), reinterpret_cast<BASE_VALUE&>(rValue));
  }
};

extern template class CMap<CString, LPCTSTR, void*, void*>;
extern template class CMap<CString, LPCTSTR, CObject*, CObject*>;
extern template class CMap<CString, LPCTSTR, CString, LPCTSTR>;
extern template class CMap<WORD, WORD, void*, void*>;
extern template class CMap<void*, void*, void*, void*>;
extern template class CMap<void*, void*, WORD, WORD>;
extern template class CMap<WORD, WORD, CObject*, CObject*>;

// Not archivable (Serialize throws CNotSupportedException).
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// Values are object references in archives; the map does not own them.
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
 public:
  explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
  DECLARE_SERIAL(CMapStringToString)
 public:
  explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// Not archivable (Serialize throws CNotSupportedException).
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)
 public:
  explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// Not archivable (Serialize throws CNotSupportedException).
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)
 public:
  explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// Not archivable (Serialize throws CNotSupportedException).
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
  DECLARE_DYNAMIC(CMapPtrToWord)
 public:
  explicit CMapPtrToWord(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// Values are object references in archives; the map does not own them.
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
  DECLARE_SERIAL(CMapWordToOb)
 public:
  explicit CMapWordToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
