// The bank of studiables: its entries (a source studiable, or the operator and source ids of a
// derived one), the list with its numbering (ids are the 1-based positions) and lookups, and the
// export of the bank's studiables with a cache of what was written.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "Array.h"
#include "CString.h"
#include "File.h"
#include "List.h"
#include "Object.h"

class CKXDocument;
class CKXObject;
class COperator;

class CBankItem : public CObject {
  DECLARE_SERIAL(CBankItem)

 public:
  CBankItem() = default;
  // Forgets the studiable as a result of its operator, deletes it, releases the operator (deleted
  // when no entry holds it any more) and deletes the display copy.
  ~CBankItem() override;
  CBankItem(const CBankItem&) = delete;
  CBankItem& operator=(const CBankItem&) = delete;

  // Schema 3: id, name, derived flag, then the source ids and the operator or the studiable
  // (stored in metric units), kind and 60 reserved bytes.
  void Serialize(CArchive& ar) override;

  // A copy of a source entry: studiable and display copy cloned; the operator pointer is shared
  // without changing its use count.
  void CopyConstruct(const CBankItem& other);

  // "id : name" for a source, "id : description (sources)" for a derived entry; empty without
  // studiable.
  CString GetDerivationText() const;
  void RebuildName() { m_strName = GetDerivationText(); }

  // The studiable to draw: a copy with its non-measured points handled when it has some (built once;
  // code 1 when built now, 2 when bAsk, 3 when the studiable itself is such a copy); else itself
  // (code 0).
  CKXObject* GetDisplayStudiable(BOOL bAsk, int& nCode);
  static CString GetDisplayCodeText(int nCode);
  void DeleteDisplayStudiable();

  BOOL IsDerived() const { return m_pOperator != nullptr || m_SourceIds.GetSize() > 0; }

  CKXObject* m_pStudiable = nullptr;
  int m_nKind = 0;
  int m_nId = 0;
  CString m_strName;
  COperator* m_pOperator = nullptr;
  CUIntArray m_SourceIds;
  CKXObject* m_pDisplayStudiable = nullptr;

  static constexpr int CURRENT_SCHEMA = 3;
};

// What was exported to a path.
class CFileCache : public CObject {
 public:
  struct CItem {
    CFileStatus status;
    const CKXObject* pStudiable = nullptr;
    CString strName;
    std::int64_t nDate = 0;
    int nKind = 0;
    CString strComment;
    CString strSourcePath;
  };
  std::map<std::u16string, CItem> m_items;
};

class CBankList : public CObList {
  DECLARE_SERIAL(CBankList)

 public:
  CBankList() = default;
  // Deletes every entry.
  ~CBankList() override;

  // The object list's form; every object read must be a CBankItem, and the count must fit in what
  // remains.
  void Serialize(CArchive& ar) override;

  CBankItem* GetItemAt(INT_PTR nIndex) const;
  CBankItem* FindItemById(int nId) const;
  CKXObject* FindStudiableById(int nId) const;
  POSITION FindPositionById(int nId) const;
  POSITION FindPositionOfStudiable(const CKXObject* pStudiable) const;
  CKXObject* GetStudiableAt(POSITION pos) const;
  int GetIdOfStudiable(const CKXObject* pStudiable) const;
  int CountItemsOfType(int nKind) const;

  void DeleteAll();
  // The entry's place in the list (0 first), -1 when it is not in it.
  int IndexOf(POSITION pos) const;
  // The entry at pos was just inserted with id c: the following ids, source ids and operator inputs
  // from c on grow by 1, and the owning document's frames keep to their entries.
  void ShiftIdsAfterInsert(POSITION pos);
  // Removes and deletes the entry; the following entries are renumbered, the owning document's
  // frames keep to their entries and its next bank id goes down.
  void DeleteItem(POSITION pos);
  void DeleteItemById(int nId);

  // Writes "BankItem %03d.stu" for every entry with a studiable into the folder (files found up to
  // date are not written again); their names go to pNames. FALSE when a file failed three times.
  BOOL ExportItems(const CString& strFolder, CStringArray* pNames);

  // The document whose bank this is (its next bank id follows deletions); null for other lists.
  CKXDocument* m_pDocument = nullptr;
  CFileCache m_Cache;
  // How the export writes a file, and the pause between attempts.
  std::function<BOOL(const CString&, const CKXObject*)> m_pfnExportWriter;
  DWORD m_nExportRetryDelayMs = 500;

 private:
  CFileCache::CItem MakeCacheItem(const CFileStatus& status, const CBankItem* pItem) const;
};

using CBankItemList = CTypedPtrList<CBankList, CBankItem*>;
