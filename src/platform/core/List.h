// Doubly linked lists: the CList template, the typed-pointer view and the fixed-type lists.
//
// A POSITION names one node. It stays valid while other elements are inserted or removed, and
// becomes invalid when its own element is removed. GetNext/GetPrev return the element at the
// position and move the position on, so the element just returned may be removed with a saved copy
// of the position:
//   for (POSITION pos = list.GetHeadPosition(); pos;) {
//     POSITION cur = pos;
//     if (Unwanted(list.GetNext(pos))) list.RemoveAt(cur);
//   }
#pragma once

#include "Array.h"

typedef struct __POSITION* POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<INT_PTR>(-1)))

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
 protected:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  typedef TYPE BASE_TYPE;
  typedef ARG_TYPE BASE_ARG_TYPE;

  // The block size is accepted for compatibility; nodes are allocated one by one.
  explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
  ~CList() override;
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
  const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
  TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
  const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }

  // Hand the element to the caller (DestructElements is not called).
  TYPE RemoveHead();
  TYPE RemoveTail();

  POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(reinterpret_cast<POSITION>(m_pNodeHead), newElement); }
  POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(reinterpret_cast<POSITION>(m_pNodeTail), newElement); }
  // Copies of the other list's elements, in its order, before the head / after the tail.
  void AddHead(const CList* pNewList);
  void AddTail(const CList* pNewList);

  void RemoveAll();

  POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
  POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
  TYPE& GetNext(POSITION& rPosition) {
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
  }
  const TYPE& GetNext(POSITION& rPosition) const {
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
  }
  TYPE& GetPrev(POSITION& rPosition) {
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pPrev);
    return pNode->data;
  }
  const TYPE& GetPrev(POSITION& rPosition) const {
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pPrev);
    return pNode->data;
  }
  TYPE& GetAt(POSITION position) { return Node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
  void SetAt(POSITION pos, ARG_TYPE newElement) { Node(pos)->data = newElement; }
  void RemoveAt(POSITION position);

  // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

  // First element equal to searchValue (CompareElements) after startAfter (null: from the head).
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
  // The position of the nIndex-th element, null when out of range.
  POSITION FindIndex(INT_PTR nIndex) const;

  // The count (WriteCount form), then each element through SerializeElements. Loading appends.
  void Serialize(CArchive& ar) override;

 protected:
  static CNode* Node(POSITION pos) {
    if (pos == nullptr || pos == BEFORE_START_POSITION) [[unlikely]]
      QColl::ThrowBadArg();
    return reinterpret_cast<CNode*>(pos);
  }
  static CNode* NonEmpty(CNode* pNode) {
    if (pNode == nullptr) [[unlikely]]
      QColl::ThrowBadArg();
    return pNode;
  }
  void Unlink(CNode* pNode);

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
  INT_PTR m_nBlockSize;
};

template <class TYPE, class ARG_TYPE>
CList<TYPE, ARG_TYPE>::~CList() {
  RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Unlink(CNode* pNode) {
  (pNode->pPrev ? pNode->pPrev->pNext : m_pNodeHead) = pNode->pNext;
  (pNode->pNext ? pNode->pNext->pPrev : m_pNodeTail) = pNode->pPrev;
  --m_nCount;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
  CNode* pNode = NonEmpty(m_pNodeHead);
  TYPE value(std::move(pNode->data));
  Unlink(pNode);
  delete pNode;
  return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
  CNode* pNode = NonEmpty(m_pNodeTail);
  TYPE value(std::move(pNode->data));
  Unlink(pNode);
  delete pNode;
  return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList* pNewList) {
  if (pNewList == nullptr) QColl::ThrowBadArg();
  // Walk a fixed number of nodes, so that adding a list to itself ends.
  CNode* pNode = pNewList->m_pNodeTail;
  for (INT_PTR n = pNewList->m_nCount; n > 0; --n, pNode = pNode->pPrev) AddHead(pNode->data);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList* pNewList) {
  if (pNewList == nullptr) QColl::ThrowBadArg();
  CNode* pNode = pNewList->m_pNodeHead;
  for (INT_PTR n = pNewList->m_nCount; n > 0; --n, pNode = pNode->pNext) AddTail(pNode->data);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() {
  CNode* pNode = m_pNodeHead;
  m_pNodeHead = m_pNodeTail = nullptr;
  m_nCount = 0;
  while (pNode) {
    CNode* pNext = pNode->pNext;
    QColl::CallDestruct(&pNode->data, 1);
    delete pNode;
    pNode = pNext;
  }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
  CNode* pNode = Node(position);
  Unlink(pNode);
  QColl::CallDestruct(&pNode->data, 1);
  delete pNode;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
  CNode* pOld = position ? Node(position) : m_pNodeHead;
  CNode* pNew = new CNode{pOld, pOld ? pOld->pPrev : nullptr, TYPE(newElement)};
  (pNew->pPrev ? pNew->pPrev->pNext : m_pNodeHead) = pNew;
  (pOld ? pOld->pPrev : m_pNodeTail) = pNew;
  ++m_nCount;
  return reinterpret_cast<POSITION>(pNew);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
  CNode* pOld = position ? Node(position) : m_pNodeTail;
  CNode* pNew = new CNode{pOld ? pOld->pNext : nullptr, pOld, TYPE(newElement)};
  (pNew->pNext ? pNew->pNext->pPrev : m_pNodeTail) = pNew;
  (pOld ? pOld->pNext : m_pNodeHead) = pNew;
  ++m_nCount;
  return reinterpret_cast<POSITION>(pNew);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
  CNode* pNode = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
  for (; pNode; pNode = pNode->pNext)
    if (CompareElements(&pNode->data, &searchValue)) return reinterpret_cast<POSITION>(pNode);
  return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  CNode* pNode = m_pNodeHead;
  while (nIndex--) pNode = pNode->pNext;
  return reinterpret_cast<POSITION>(pNode);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  if (QColl::IsStoring(ar)) {
    QColl::WriteCount(ar, static_cast<DWORD_PTR>(m_nCount));
    for (CNode* pNode = m_pNodeHead; pNode; pNode = pNode->pNext) QColl::CallSerialize(ar, &pNode->data, 1);
  } else {
    DWORD_PTR nNewCount = QColl::ReadCount(ar, QColl::MinArchiveBytes<TYPE>());
    while (nNewCount--) {
      TYPE newData[1]{};
      QColl::CallSerialize(ar, newData, 1);
      AddTail(newData[0]);
    }
  }
}

// A CList-like view of BASE_CLASS (CObList, CPtrList or a class derived from them) whose elements
// are TYPE pointers.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
  using BASE_TYPE = typename BASE_CLASS::BASE_TYPE;
  static_assert(std::is_pointer_v<TYPE> && sizeof(TYPE) == sizeof(BASE_TYPE));

 public:
  using BASE_CLASS::BASE_CLASS;

  TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
  TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
  TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
  TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
  TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
  TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
  TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
  TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
  TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
  TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
  TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
  TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
  void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
  POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
  POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
  void AddHead(const CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
  void AddTail(const CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
  POSITION InsertBefore(POSITION position, TYPE newElement) { return BASE_CLASS::InsertBefore(position, newElement); }
  POSITION InsertAfter(POSITION position, TYPE newElement) { return BASE_CLASS::InsertAfter(position, newElement); }
};

extern template class CList<CObject*, CObject*>;
extern template class CList<void*, void*>;
extern template class CList<CString, const CString&>;

// Elements are object references in archives; the list does not own them.
class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
 public:
  explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// Not archivable (Serialize throws CNotSupportedException).
class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
 public:
  explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
