// Documents that hold OLE items: the item list of the document, and client items with their extent,
// state and place on the page. Compound files (the storage the items keep their data in) are read
// and written by the storage layer; this layer only records that the document wants them.
// Linux has no ActiveX controls: an item cannot be created from a class id (CreateFromClsid fails),
// so items exist only as read from documents, with their stored extent.
#pragma once

#include <vector>

#include "DocView.h"
#include "List.h"

class COleDocument;

// DVASPECT values.
#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
#define DVASPECT_DOCPRINT 8

class CDocItem : public CCmdTarget {
  DECLARE_DYNAMIC(CDocItem)

 public:
  ~CDocItem() override;
  COleDocument* GetDocument() const { return m_pDocument; }
  // Blank items are not written with the document.
  virtual BOOL IsBlank() const { return FALSE; }

  COleDocument* m_pDocument = nullptr;

 protected:
  CDocItem() = default;
};

class COleClientItem : public CDocItem {
  DECLARE_DYNAMIC(COleClientItem)

 public:
  enum ItemState { emptyState, loadedState, openState, activeState, activeUIState };

  // Joins the document's item list when a document is given.
  explicit COleClientItem(COleDocument* pContainerDoc = nullptr);
  ~COleClientItem() override;

  // The item's number (its sub-storage is "Embedding" followed by it), draw aspect and extent.
  void Serialize(CArchive& ar) override;

  // No ActiveX on this platform: FALSE, and the item stays empty.
  BOOL CreateFromClsid(const void* clsid, int render = 0, const void* pFormatEtc = nullptr);

  // The extent in HIMETRIC; FALSE while the item has none (an empty item).
  BOOL GetExtent(LPSIZE lpSize, int nDrawAspect = -1);
  void SetExtent(const CSize& size, int nDrawAspect = DVASPECT_CONTENT);
  UINT GetItemState() const { return m_nItemState; }
  BOOL IsInPlaceActive() const { return m_nItemState == activeState || m_nItemState == activeUIState; }
  // The item's window while active in place; null otherwise (always here).
  virtual CWnd* GetInPlaceWindow() { return nullptr; }

  // The item's place in the client coordinates of its view (base: empty).
  virtual void OnGetItemPosition(CRect& rPosition);
  // The item moved; the base records the rectangle and returns TRUE.
  virtual BOOL OnChangeItemPosition(const CRect& rectPos);

  DWORD m_dwItemNumber = 0;
  int m_nDrawAspect = DVASPECT_CONTENT;
  UINT m_nItemState = emptyState;
  CRect m_rectPos;

 protected:
  CSize m_sizeExtent{0, 0};
  BOOL m_bHasExtent = FALSE;
};

class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)

 public:
  COleDocument();
  ~COleDocument() override;

  // The document is kept as a structured-storage file.
  void EnableCompoundFile(BOOL bEnable = TRUE) { m_bCompoundFile = bEnable; }
  BOOL HasCompoundFile() const { return m_bCompoundFile; }

  // The item list (owned: items are deleted with the document or its contents).
  void AddItem(CDocItem* pItem);
  void RemoveItem(CDocItem* pItem);
  POSITION GetStartPosition() const;
  CDocItem* GetNextItem(POSITION& pos) const;
  COleClientItem* GetNextClientItem(POSITION& pos) const;
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // A number for a new item, above every number in use.
  DWORD GetNewItemNumber();

  // Deletes every item.
  void DeleteContents() override;

  // With compound files the archive is the stream "Contents" of the root storage. Opening reads
  // the file without writing to it; saving writes a new file and renames it over the old one only
  // once complete, so a failed save leaves the file as it was and no new file behind.
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
  BOOL OnSaveDocument(LPCTSTR lpszPathName) override;

  BOOL m_bCompoundFile = FALSE;
  // FALSE while saving a copy: the document keeps its own path and title.
  BOOL m_bRemember = TRUE;

 protected:
  // Writes the document into the store's archive; FALSE when the document reports a failure of its
  // own, which abandons the new file like an exception does.
  virtual BOOL StoreDocument(CArchive& ar) {
    Serialize(ar);
    return TRUE;
  }

  std::vector<CDocItem*> m_items;
  DWORD m_dwNextItemNumber = 1;
};
