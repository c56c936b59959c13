/*
 * Keeps a document's list of owned items and loads or saves the document through one stream of a
 * storage file. An item's m_pDocument and the document's m_items mirror each other: AddItem and
 * RemoveItem change both sides together. Opening empties the list and leaves it to Serialize to
 * fill it again; saving runs StoreDocument on a new storage that counts only once committed.
 * Without the compound file flag both fall back to CDocument.
 */
#include "OleDocument.h"

#include <algorithm>

#include "Archive.h"
#include "Storage.h"

IMPLEMENT_DYNAMIC(CDocItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleClientItem, CDocItem)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

CDocItem::~CDocItem() {
  // DeleteContents clears m_pDocument before deleting, so this call matters for items deleted
  // directly, which would otherwise leave a dangling pointer in the list.
  if (m_pDocument) m_pDocument->RemoveItem(this);
}

COleClientItem::COleClientItem(COleDocument* pContainerDoc) {
  if (pContainerDoc) {
    pContainerDoc->AddItem(this);
    m_dwItemNumber = pContainerDoc->GetNewItemNumber();
  }
}

COleClientItem::~COleClientItem() = default;

void COleClientItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_dwItemNumber << static_cast<DWORD>(m_nDrawAspect) << static_cast<DWORD>(m_bHasExtent)
       << static_cast<LONG>(m_sizeExtent.cx) << static_cast<LONG>(m_sizeExtent.cy);
  } else {
    DWORD aspect = 0, hasExtent = 0;
    LONG cx = 0, cy = 0;
    ar >> m_dwItemNumber >> aspect >> hasExtent >> cx >> cy;
    m_nDrawAspect = static_cast<int>(aspect);
    m_bHasExtent = hasExtent != 0;
    m_sizeExtent = CSize(cx, cy);
    m_nItemState = loadedState;
    // Thrown while loading from OnOpenDocument, this ends in its catch block, which deletes the
    // items read so far. An item outside a document accepts the number as read.
    if (m_pDocument && m_dwItemNumber >= 0x7FFFFFFF) AfxThrowArchiveException(CArchiveException::badIndex);
  }
}

BOOL COleClientItem::CreateFromClsid(const void*, int, const void*) { return FALSE; }

BOOL COleClientItem::GetExtent(LPSIZE lpSize, int) {
  if (!lpSize || !m_bHasExtent) return FALSE;
  lpSize->cx = m_sizeExtent.cx;
  lpSize->cy = m_sizeExtent.cy;
  return TRUE;
}

void COleClientItem::SetExtent(const CSize& size, int) {
  m_sizeExtent = size;
  m_bHasExtent = TRUE;
}

void COleClientItem::OnGetItemPosition(CRect& rPosition) { rPosition.SetRectEmpty(); }

BOOL COleClientItem::OnChangeItemPosition(const CRect& rectPos) {
  m_rectPos = rectPos;
  return TRUE;
}

COleDocument::COleDocument() = default;

COleDocument::~COleDocument() { COleDocument::DeleteContents(); }

void COleDocument::AddItem(CDocItem* pItem) {
  if (!pItem || std::find(m_items.begin(), m_items.end(), pItem) != m_items.end()) return;
  // An item has one owner; leaving the old document first keeps that one from deleting it too.
  if (pItem->m_pDocument && pItem->m_pDocument != this) pItem->m_pDocument->RemoveItem(pItem);
  m_items.push_back(pItem);
  pItem->m_pDocument = this;
}

void COleDocument::RemoveItem(CDocItem* pItem) {
  auto it = std::find(m_items.begin(), m_items.end(), pItem);
  if (it == m_items.end()) return;
  m_items.erase(it);
  pItem->m_pDocument = nullptr;
}

POSITION COleDocument::GetStartPosition() const {
  // A position is the item's index plus one, so null can mean the end. With two items the walk
  // goes 1, 2, null.
  return m_items.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocItem* COleDocument::GetNextItem(POSITION& pos) const {
  auto i = reinterpret_cast<uintptr_t>(pos);
  if (i == 0 || i > m_items.size()) {
    pos = nullptr;
    return nullptr;
  }
  CDocItem* p = m_items[i - 1];
  pos = i < m_items.size() ? reinterpret_cast<POSITION>(i + 1) : nullptr;
  return p;
}

COleClientItem* COleDocument::GetNextClientItem(POSITION& pos) const {
  while (pos) {
    if (auto* p = dynamic_cast<COleClientItem*>(GetNextItem(pos))) return p;
  }
  return nullptr;
}

DWORD COleDocument::GetNewItemNumber() {
  DWORD n = m_dwNextItemNumber;
  // Loaded items bring their own numbers, so the counter alone isn't enough: with the counter at 1
  // and items 4 and 7, n becomes 8 and the counter 9.
  for (CDocItem* p : m_items)
    if (auto* c = dynamic_cast<COleClientItem*>(p)) n = std::max(n, c->m_dwItemNumber + 1);
  m_dwNextItemNumber = n + 1;
  return n;
}

void COleDocument::DeleteContents() {
  while (!m_items.empty()) {
    CDocItem* p = m_items.back();
    RemoveItem(p);
    delete p;
  }
}

BOOL COleDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  if (!m_bCompoundFile) return CDocument::OnOpenDocument(lpszPathName);
  std::unique_ptr<CStorageReader> storage;
  std::unique_ptr<CStorageStream> stream;
  if (!lpszPathName || FAILED(CStorageReader::Open(lpszPathName, storage)) ||
      FAILED(storage->OpenStream(u"Contents", stream)))
    return FALSE;
  // The old contents go only once the file and its stream are open, so a wrong path leaves them in
  // place.
  DeleteContents();
  try {
    CArchive ar(stream.get(), CArchive::load);
    ar.m_pDocument = this;
    Serialize(ar);
    ar.Close();
  } catch (...) {
    DeleteContents();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL COleDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  if (!m_bCompoundFile) return CDocument::OnSaveDocument(lpszPathName);
  std::unique_ptr<CStorageWriter> storage;
  if (!lpszPathName || FAILED(CStorageWriter::Create(lpszPathName, storage))) return FALSE;
  try {
    std::unique_ptr<CStorageStream> stream;
    if (FAILED(storage->CreateStream(u"Contents", stream))) return FALSE;
    CArchive ar(stream.get(), CArchive::store);
    ar.m_pDocument = this;
    if (!StoreDocument(ar)) return FALSE;  // the writer removes its new file
    // Order matters: the archive is closed into the stream, then the stream is closed, and only
    // then comes Commit.
    ar.Close();
    stream->Close();
  } catch (...) {
    return FALSE;
  }
  if (FAILED(storage->Commit())) return FALSE;
  // A copy (backup) leaves the document's state as it was.
  if (m_bRemember) SetModifiedFlag(FALSE);
  return TRUE;
}
