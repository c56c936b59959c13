// Per-page information of a document: a name and a main studiable for each page. Record i belongs
// to page i; the list may be shorter than the page count (records are made on demand) or longer.
#pragma once

#include "CString.h"
#include "List.h"
#include "Object.h"

class CKXDocument;
class CKXObject;

class CPageInfo : public CObject {
  DECLARE_SERIAL(CPageInfo)

 public:
  enum { KIND_BANK = 0, KIND_FRAME = 1 };

  CPageInfo() = default;
  // A new record for page n: "Page n", kind 0, bank id 0.
  explicit CPageInfo(int nPage);
  CPageInfo(const CPageInfo& other);
  CPageInfo& operator=(const CPageInfo&) = delete;

  // Schema 2: name, kind, and the bank id or the frame and studiable indexes.
  void Serialize(CArchive& ar) override;

  const CString& GetName() const { return m_strName; }
  void SetName(const CString& str) { m_strName = str; }
  void SetBankStudiable(int nBankId);
  void SetFrameStudiable(int nFrameIndex, int nStudiableIndex);
  // The main studiable, or null; a reference that no longer resolves becomes bank id 0 while the
  // bank holds entries.
  CKXObject* GetStudiable(CKXDocument* pDocument);

  CString m_strName;
  int m_nKind = KIND_BANK;
  int m_nBankId = 0;
  int m_nFrameIndex = 0;
  int m_nStudiableIndex = 0;
};

class CDocPagesInfo : public CObject {
  DECLARE_SERIAL(CDocPagesInfo)

 public:
  CDocPagesInfo() = default;
  // One record per page of the document.
  explicit CDocPagesInfo(const CKXDocument* pDocument);
  ~CDocPagesInfo() override;
  CDocPagesInfo(const CDocPagesInfo&) = delete;
  CDocPagesInfo& operator=(const CDocPagesInfo& other);

  void Serialize(CArchive& ar) override;

  int GetCount() const { return static_cast<int>(m_Pages.GetCount()); }
  // Record n; past the end the missing records up to n are appended, each named for its own page.
  // Null for n < 1.
  CPageInfo* GetPageInfo(int nPage);
  void InsertPage(int nPage);
  void RemovePage(int nPage);
  CString GetPageName(int nPage);
  void SetPageName(int nPage, const CString& strName);
  void SetPageBankStudiable(int nPage, int nBankId);
  void SetPageFrameStudiable(int nPage, int nFrameIndex, int nStudiableIndex);
  CKXObject* GetPageStudiable(int nPage, CKXDocument* pDocument);

  CTypedPtrList<CObList, CPageInfo*> m_Pages;
};
