// Element helpers shared by the collections, the CArray template and the fixed-type arrays.
//
// Customisation points. The containers call these unqualified with an `int` count, so an element
// type can supply its own as a plain overload declared next to the type, with either an `int` or an
// INT_PTR count, or as an explicit specialisation of the templates below:
//   void SerializeElements(CArchive& ar, CFoo* pElements, int nCount);
//   void CopyElements(CFoo* pDest, const CFoo* pSrc, int nCount);
//   void DestructElements(CFoo** pElements, int nCount);   // e.g. delete owned pointees
//   BOOL CompareElements(const CFoo* p1, const CFoo* p2);
// Declare them in the element type's header: every translation unit that instantiates a container
// of that type must see them.
//
// DestructElements is told about elements that leave a container (RemoveAt, RemoveAll, a shrinking
// SetSize, a map's RemoveKey, the container's destruction); it releases what the elements own. The
// container destroys the elements itself afterwards, so an overload must not call destructors.
// RemoveHead/RemoveTail hand their element to the caller and do not call it.
//
// Out-of-range indexes, null positions and removals from an empty list are programming errors: they
// assert in debug builds and throw CInvalidArgException otherwise, so nothing is read out of bounds.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;

// Out-of-line helpers the templates call, so that this header needs no archive definition.
namespace QColl {
[[noreturn]] void ThrowBadArg();  // asserts, then throws CInvalidArgException
[[noreturn]] void ThrowNotSupported();
[[noreturn]] void ThrowTooLarge();  // std::bad_alloc
BOOL IsStoring(CArchive& ar);
void WriteCount(CArchive& ar, DWORD_PTR nCount);
// Reads a count and checks that the archive holds at least nMinBytesEach bytes per element.
DWORD_PTR ReadCount(CArchive& ar, ULONGLONG nMinBytesEach);
// Element images, little-endian: with bSwapUnits each nElemSize-byte element is one number.
void WriteElements(CArchive& ar, const void* pData, size_t nCount, size_t nElemSize, bool bSwapUnits);
void ReadElements(CArchive& ar, void* pData, size_t nCount, size_t nElemSize, bool bSwapUnits);

// Smallest archive image of one element, for the count check before allocating: the raw size for
// numbers, otherwise one byte (an element's own Serialize writes at least that much in practice).
template <class TYPE>
constexpr ULONGLONG MinArchiveBytes() {
  if constexpr (std::is_arithmetic_v<TYPE> || std::is_enum_v<TYPE>)
    return sizeof(TYPE);
  else if constexpr (std::is_same_v<TYPE, CObject*>)
    return 2;  // an object reference is at least its WORD tag
  else
    return 1;
}

template <class TYPE>
constexpr bool IsInside(const TYPE* pBegin, INT_PTR nCount, const void* p) {
  std::less<const void*> lt;
  return !lt(p, pBegin) && lt(p, pBegin + nCount);
}
}  // namespace QColl

// Default element image: the element's bytes, as the raw memory image (numbers little-endian).
// Pointers have no meaningful image; CObject* is written as an object reference (overload below).
template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
  if constexpr (std::is_pointer_v<TYPE> || std::is_member_pointer_v<TYPE> ||
                !std::is_trivially_copyable_v<TYPE>) {
    (void)ar;
    (void)pElements;
    (void)nCount;
    QColl::ThrowNotSupported();
  } else {
    constexpr bool bNumber = std::is_arithmetic_v<TYPE> || std::is_enum_v<TYPE>;
    if (QColl::IsStoring(ar))
      QColl::WriteElements(ar, pElements, static_cast<size_t>(nCount), sizeof(TYPE), bNumber);
    else
      QColl::ReadElements(ar, pElements, static_cast<size_t>(nCount), sizeof(TYPE), bNumber);
  }
}
void SerializeElements(CArchive& ar, CString* pElements, INT_PTR nCount);
void SerializeElements(CArchive& ar, CObject** pElements, INT_PTR nCount);

template <class TYPE>
void CopyElements(TYPE* pDest, const TYPE* pSrc, INT_PTR nCount) {
  std::copy_n(pSrc, nCount, pDest);
}

template <class TYPE>
void DestructElements(TYPE* /*pElements*/, INT_PTR /*nCount*/) {}

template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
  return *pElement1 == *pElement2;
}

namespace QColl {
// Hooks take an `int` count; containers larger than that are handed over in slices.
template <class TYPE>
void CallDestruct(TYPE* p, INT_PTR n) {
  constexpr INT_PTR kMax = 0x7FFFFFFF;
  for (; n > 0; n -= kMax, p += kMax) DestructElements(p, static_cast<int>(std::min(n, kMax)));
}
template <class TYPE>
void CallCopy(TYPE* pDest, const TYPE* pSrc, INT_PTR n) {
  constexpr INT_PTR kMax = 0x7FFFFFFF;
  for (; n > 0; n -= kMax, pDest += kMax, pSrc += kMax) CopyElements(pDest, pSrc, static_cast<int>(std::min(n, kMax)));
}
template <class TYPE>
void CallSerialize(CArchive& ar, TYPE* p, INT_PTR n) {
  constexpr INT_PTR kMax = 0x7FFFFFFF;
  for (; n > 0; n -= kMax, p += kMax) SerializeElements(ar, p, static_cast<int>(std::min(n, kMax)));
}
}  // namespace QColl

// A growable array of TYPE; elements are passed in as ARG_TYPE.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  typedef TYPE BASE_TYPE;
  typedef ARG_TYPE BASE_ARG_TYPE;

  CArray() = default;
  ~CArray() override;
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  INT_PTR GetSize() const { return m_nSize; }
  INT_PTR GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  INT_PTR GetUpperBound() const { return m_nSize - 1; }

  // nGrowBy < 0 keeps the current growth step; 0 lets the array choose.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[CheckIndex(nIndex)]; }
  TYPE& GetAt(INT_PTR nIndex) { return m_pData[CheckIndex(nIndex)]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_pData[CheckIndex(nIndex)] = newElement; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[CheckIndex(nIndex)]; }
  TYPE& ElementAt(INT_PTR nIndex) { return m_pData[CheckIndex(nIndex)]; }
  const TYPE& operator[](INT_PTR nIndex) const { return m_pData[CheckIndex(nIndex)]; }
  TYPE& operator[](INT_PTR nIndex) { return m_pData[CheckIndex(nIndex)]; }

  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
  INT_PTR Add(ARG_TYPE newElement);
  INT_PTR Append(const CArray& src);  // returns the index of the first appended element
  void Copy(const CArray& src);

  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
  void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

  // The count (WriteCount form), then the elements through SerializeElements. Loading replaces the
  // contents.
  void Serialize(CArchive& ar) override;

 protected:
  INT_PTR CheckIndex(INT_PTR nIndex) const {
    if (static_cast<UINT_PTR>(nIndex) >= static_cast<UINT_PTR>(m_nSize)) [[unlikely]]
      QColl::ThrowBadArg();
    return nIndex;
  }
  void Reserve(INT_PTR nNewMax);     // reallocates to exactly nNewMax slots (>= m_nSize)
  void GrowFor(INT_PTR nNewSize);    // makes room for nNewSize elements with the growth policy
  void ConstructAt(INT_PTR nFirst, INT_PTR nCount);  // default elements in raw slots
  void DestroyTail(INT_PTR nNewSize);                // destroys [nNewSize, m_nSize)
  static TYPE* Allocate(INT_PTR n);
  static void Deallocate(TYPE* p);

  TYPE* m_pData = nullptr;
  INT_PTR m_nSize = 0;
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
CArray<TYPE, ARG_TYPE>::~CArray() {
  if (m_pData) {
    QColl::CallDestruct(m_pData, m_nSize);
    std::destroy_n(m_pData, m_nSize);
    Deallocate(m_pData);
  }
}

template <class TYPE, class ARG_TYPE>
TYPE* CArray<TYPE, ARG_TYPE>::Allocate(INT_PTR n) {
  if (n <= 0) return nullptr;
  if (static_cast<UINT_PTR>(n) > static_cast<UINT_PTR>(PTRDIFF_MAX) / sizeof(TYPE)) QColl::ThrowTooLarge();
  return static_cast<TYPE*>(::operator new(static_cast<size_t>(n) * sizeof(TYPE), std::align_val_t(alignof(TYPE))));
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Deallocate(TYPE* p) {
  ::operator delete(p, std::align_val_t(alignof(TYPE)));
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reserve(INT_PTR nNewMax) {
  TYPE* pNew = Allocate(nNewMax);
  if (m_pData) {
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
      if (m_nSize) std::memcpy(static_cast<void*>(pNew), m_pData, static_cast<size_t>(m_nSize) * sizeof(TYPE));
    } else {
      try {
        std::uninitialized_move_n(m_pData, m_nSize, pNew);
      } catch (...) {
        Deallocate(pNew);
        throw;
      }
      std::destroy_n(m_pData, m_nSize);
    }
    Deallocate(m_pData);
  }
  m_pData = pNew;
  m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::GrowFor(INT_PTR nNewSize) {
  if (nNewSize <= m_nMaxSize) return;
  // The step is at least half the current size, so a run of Adds stays linear overall.
  INT_PTR nGrowBy = m_nGrowBy > 0 ? m_nGrowBy : 4;
  nGrowBy = std::max(nGrowBy, m_nSize / 2);
  INT_PTR nNewMax = m_nMaxSize + nGrowBy;
  if (nNewMax < nNewSize || nNewMax < m_nMaxSize) nNewMax = nNewSize;
  Reserve(nNewMax);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::ConstructAt(INT_PTR nFirst, INT_PTR nCount) {
  if (nCount <= 0) return;
  if constexpr (std::is_trivially_default_constructible_v<TYPE>)
    std::memset(static_cast<void*>(m_pData + nFirst), 0, static_cast<size_t>(nCount) * sizeof(TYPE));
  else
    std::uninitialized_value_construct_n(m_pData + nFirst, nCount);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::DestroyTail(INT_PTR nNewSize) {
  QColl::CallDestruct(m_pData + nNewSize, m_nSize - nNewSize);
  std::destroy(m_pData + nNewSize, m_pData + m_nSize);
  m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
  if (nNewSize < 0) QColl::ThrowBadArg();
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize == 0) {
    if (m_pData) {
      DestroyTail(0);
      Deallocate(m_pData);
      m_pData = nullptr;
    }
    m_nMaxSize = 0;
  } else if (nNewSize <= m_nSize) {
    DestroyTail(nNewSize);
  } else {
    GrowFor(nNewSize);
    ConstructAt(m_nSize, nNewSize - m_nSize);
    m_nSize = nNewSize;
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
  if (m_nSize != m_nMaxSize) {
    if (m_nSize == 0) {
      Deallocate(m_pData);
      m_pData = nullptr;
      m_nMaxSize = 0;
    } else {
      Reserve(m_nSize);
    }
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
  if (nIndex < 0) QColl::ThrowBadArg();
  if (nIndex >= m_nSize) {
    if constexpr (std::is_reference_v<ARG_TYPE>) {
      if (QColl::IsInside(m_pData, m_nSize, std::addressof(newElement))) {
        TYPE copy(newElement);  // growing may move the element it refers to
        SetSize(nIndex + 1, -1);
        m_pData[nIndex] = std::move(copy);
        return;
      }
    }
    SetSize(nIndex + 1, -1);
  }
  m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE newElement) {
  INT_PTR nIndex = m_nSize;
  if (m_nSize < m_nMaxSize) {
    ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(newElement);
    ++m_nSize;
  } else {
    SetAtGrow(nIndex, newElement);
  }
  return nIndex;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
  INT_PTR nOldSize = m_nSize;
  INT_PTR nCount = src.m_nSize;  // read first: appending an array to itself doubles it
  SetSize(m_nSize + nCount);
  QColl::CallCopy(m_pData + nOldSize, src.m_pData, nCount);
  return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
  if (this != &src) {
    SetSize(src.m_nSize);
    QColl::CallCopy(m_pData, src.m_pData, src.m_nSize);
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
  if (nIndex < 0 || nCount < 0) QColl::ThrowBadArg();
  if (nCount == 0) return;
  if constexpr (std::is_reference_v<ARG_TYPE>) {
    if (QColl::IsInside(m_pData, m_nSize, std::addressof(newElement))) {
      TYPE copy(newElement);  // the shift below moves the element it refers to
      InsertAt(nIndex, copy, nCount);
      return;
    }
  }
  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount, -1);  // grows with default elements up to nIndex
  } else {
    INT_PTR nOldSize = m_nSize;
    SetSize(m_nSize + nCount, -1);
    std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
  }
  std::fill_n(m_pData + nIndex, nCount, newElement);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
  if (pNewArray == nullptr || nStartIndex < 0) QColl::ThrowBadArg();
  INT_PTR nCount = pNewArray->GetSize();
  if (nCount == 0) return;
  if (pNewArray == this) {
    // Inserting an array into itself: work from a copy so the shift does not disturb the source.
    CArray copy;
    copy.Copy(*this);
    InsertAt(nStartIndex, &copy);
    return;
  }
  InsertAt(nStartIndex, pNewArray->GetAt(0), nCount);
  QColl::CallCopy(m_pData + nStartIndex, pNewArray->m_pData, nCount);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
  if (nIndex < 0 || nCount < 0 || nIndex > m_nSize || nCount > m_nSize - nIndex) QColl::ThrowBadArg();
  if (nCount == 0) return;
  QColl::CallDestruct(m_pData + nIndex, nCount);
  std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
  std::destroy(m_pData + m_nSize - nCount, m_pData + m_nSize);
  m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  if (QColl::IsStoring(ar)) {
    QColl::WriteCount(ar, static_cast<DWORD_PTR>(m_nSize));
  } else {
    DWORD_PTR nNewSize = QColl::ReadCount(ar, QColl::MinArchiveBytes<TYPE>());
    if (nNewSize > static_cast<DWORD_PTR>(PTRDIFF_MAX)) QColl::ThrowTooLarge();
    SetSize(static_cast<INT_PTR>(nNewSize), -1);
  }
  QColl::CallSerialize(ar, m_pData, m_nSize);
}

// A CArray-like view of BASE_CLASS (CObArray, CPtrArray or a class derived from them) whose
// elements are TYPE pointers.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
  using BASE_TYPE = typename BASE_CLASS::BASE_TYPE;
  static_assert(std::is_pointer_v<TYPE> && sizeof(TYPE) == sizeof(BASE_TYPE));

 public:
  using BASE_CLASS::BASE_CLASS;

  TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
  TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
  void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
  void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
  INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
  INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
  void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
  void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
    BASE_CLASS::InsertAt(nIndex, newElement, nCount);
  }
  void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }
  TYPE operator[](INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
  TYPE& operator[](INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
  TYPE* GetData() { return reinterpret_cast<TYPE*>(BASE_CLASS::GetData()); }
  const TYPE* GetData() const { return reinterpret_cast<const TYPE*>(BASE_CLASS::GetData()); }
};

// The fixed-type arrays. Their code is instantiated once, in Array.cpp.
extern template class CArray<CObject*, CObject*>;
extern template class CArray<void*, void*>;
extern template class CArray<CString, const CString&>;
extern template class CArray<DWORD, DWORD>;
extern template class CArray<WORD, WORD>;
extern template class CArray<BYTE, BYTE>;

// Elements are object references in archives; the array does not own them.
class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)
 public:
  CObArray() = default;
};

// Not archivable (Serialize throws CNotSupportedException).
class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
 public:
  CPtrArray() = default;
};

class CStringArray : public CArray<CString, const CString&> {
  DECLARE_SERIAL(CStringArray)
 public:
  CStringArray() = default;
};

class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
 public:
  CDWordArray() = default;
};

// Archived as 32-bit values, like CDWordArray.
class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
 public:
  CUIntArray() = default;
};

class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
 public:
  CWordArray() = default;
};

class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
 public:
  CByteArray() = default;
};
