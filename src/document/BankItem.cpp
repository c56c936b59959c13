/*
 * Reads, writes, names and renumbers the entries of a bank, and exports their studiables to files.
 * An entry is loaded either with its studiable or with source ids and an operator, which several
 * entries may share. Ids occur in the entries, in their source lists, in the operators' inputs and
 * in the derived names, so the list shifts all four together: DeleteItem does it itself, while an
 * insertion has to be followed by ShiftIdsAfterInsert. The export compares each file with the
 * record kept in m_Cache and writes it again when they differ.
 */
#include "BankItem.h"

#include <memory>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "Operator.h"
#include "Placeholders.h"
#include "SpyLog.h"
#include "Sync.h"
#include "UnitNormalisation.h"
#include "VelkBridge.h"
#include "resource.h"

// The versionable flag lets Serialize receive older schemas and branch on them; without it the
// archive would refuse an entry stored under another schema number.
IMPLEMENT_SERIAL(CBankItem, CObject, CBankItem::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CBankList, CObList, 1 | VERSIONABLE_SCHEMA)

namespace {
// Together with the 4-byte kind this makes 64 bytes, the same length as the block that schema 2
// entries end with.
constexpr int kReservedBytes = 60;

CString FormatId(UINT n) { return FormatNumberWithPrefs(static_cast<double>(n)); }
}  // namespace

// ---- CBankItem ----------------------------------------------------------------------------------

CBankItem::~CBankItem() {
  // The operator must drop the result before it is deleted, or it would keep a dangling pointer.
  // The display pointer is cleared when it is the same object, so that the last delete does not
  // free it twice.
  if (m_pStudiable) {
    if (m_pOperator) m_pOperator->RemoveResult(m_pStudiable);
    if (m_pDisplayStudiable == m_pStudiable) m_pDisplayStudiable = nullptr;
    delete m_pStudiable;
    m_pStudiable = nullptr;
  }
  // An operator no entry counted yet (read, not rebuilt) is not this entry's to delete.
  if (m_pOperator && m_pOperator->m_nUseCount > 0 && --m_pOperator->m_nUseCount == 0) delete m_pOperator;
  m_pOperator = nullptr;
  delete m_pDisplayStudiable;
}

// The two branches must keep the same field order. The flag after the name tells the loader
// whether a studiable or a source list with an operator follows.
void CBankItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_nId) << m_strName;
    const BOOL bDerived = m_SourceIds.GetSize() > 0;
    ar << static_cast<DWORD>(bDerived ? 1 : 0);
    if (bDerived) {
      ar << static_cast<DWORD>(m_SourceIds.GetSize());
      for (INT_PTR i = 0; i < m_SourceIds.GetSize(); ++i) ar << static_cast<DWORD>(m_SourceIds[i]);
      ar.WriteObject(m_pOperator);
    } else {
      // Stored in metric units whatever the unit system; a metric copy is written so that the
      // studiable itself stays exactly as it is.
      if (!IsMetricSystem() && m_pStudiable) {
        std::unique_ptr<CKXObject> metric(m_pStudiable->Clone());
        const CUnitNormalisationPause kept;  // the units shown, in the metric system
        metric->ConvertToMetric(CurrentComputationContext());
        ar.WriteObject(metric.get());
      } else {
        ar.WriteObject(m_pStudiable);
      }
    }
    // The kind is taken afresh from the studiable at each store, so the stored number matches the
    // object rather than an earlier value of the field.
    m_nKind = m_pStudiable ? m_pStudiable->GetStudiableType() : 0;
    ar << static_cast<DWORD>(m_nKind);
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }

  // Documents below version 2 are read as schema 1, without asking the archive; an unknown schema
  // (-1) is taken as the current one.
  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = CURRENT_SCHEMA;
  }
  DWORD id = 0, n = 0;
  ar >> id >> m_strName >> n;
  m_nId = static_cast<int>(id);
  // The flag is compared as a signed number: 0 and negative values mean a source entry, 1 and
  // above a derived one.
  if (static_cast<LONG>(n) <= 0) {
    CObject* p = ar.ReadOwnedObject(RUNTIME_CLASS(CKXObject));
    m_pStudiable = static_cast<CKXObject*>(p);
    if (m_pStudiable) {
      // Back in the units it was shown in when stored: only the unit system is converted, the
      // display-unit choice is not made again.
      const CUnitNormalisationPause kept;
      if (IsMetricSystem())
        m_pStudiable->ConvertToMetric(CurrentComputationContext());
      else
        m_pStudiable->ConvertToImperial(CurrentComputationContext());
    }
  } else {
    DWORD count = 0;
    ar >> count;
    // Checked before the array is sized, so a damaged count cannot cause a huge allocation: 1000
    // ids need 4000 bytes left. The widening matters, since 0x40000000 * 4 would wrap to 0 in 32
    // bits.
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * 4);
    m_SourceIds.SetSize(count);
    for (DWORD i = 0; i < count; ++i) {
      DWORD sid = 0;
      ar >> sid;
      m_SourceIds[i] = sid;
    }
    // Shared by the consecutive entries of its results: later entries refer back to it.
    m_pOperator = static_cast<COperator*>(ar.ReadObject(RUNTIME_CLASS(COperator)));
  }
  // Schema 3 has the kind and 60 spare bytes, schema 2 has 64 spare bytes, and schema 1 has
  // nothing here. Skipping the wrong length would misplace every later read.
  if (nSchema >= 3) {
    DWORD kind = 0;
    ar >> kind;
    m_nKind = static_cast<int>(kind);
    model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);
  } else if (nSchema == 2) {
    model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  }
  // Older schemas hold no kind, so it comes from the studiable. A derived entry has no studiable
  // yet at this point and keeps the kind it had.
  if (m_pStudiable && nSchema < 3) m_nKind = m_pStudiable->GetStudiableType();
  // An entry must hold a studiable or an operator to derive it.
  if (!m_pStudiable && !m_pOperator) AfxThrowArchiveException(CArchiveException::badIndex);
}

void CBankItem::CopyConstruct(const CBankItem& other) {
  delete m_pStudiable;
  delete m_pDisplayStudiable;
  m_pStudiable = other.m_pStudiable ? other.m_pStudiable->Clone() : nullptr;
  // A display copy that is just the studiable itself is not cloned; the new entry starts without
  // one and GetDisplayStudiable supplies it when asked.
  m_pDisplayStudiable = other.m_pDisplayStudiable && other.m_pDisplayStudiable != other.m_pStudiable
                            ? other.m_pDisplayStudiable->Clone()
                            : nullptr;
  m_nKind = m_pStudiable ? m_pStudiable->GetStudiableType() : other.m_nKind;
  m_nId = other.m_nId;
  m_strName = other.m_strName;
  m_pOperator = other.m_pOperator;
  m_SourceIds.Copy(other.m_SourceIds);
}

// Entry 3 derived from 1 and 2 gives text of the form "3 : description (1, 2)", with the numbers
// formatted by the preferences. The ids are part of the text, so the name has to be rebuilt after
// any renumbering.
CString CBankItem::GetDerivationText() const {
  if (!m_pStudiable) return CString();
  CString text = FormatId(static_cast<UINT>(m_nId)) + u" : ";
  if (m_pOperator && m_SourceIds.GetSize() > 0) {
    CString description = m_pOperator->GetStoredResultName(m_pStudiable);
    // Without a stored result name the operator's description is used up to its first line break,
    // which keeps the name on one line.
    if (description.IsEmpty()) {
      description = m_pOperator->GetDescription(2, m_pStudiable);
      const int cut = description.FindOneOf(u"\r\n");
      if (cut >= 0) description = description.Left(cut);
    }
    text += description + u" (";
    for (INT_PTR i = 0; i < m_SourceIds.GetSize(); ++i) {
      if (i) text += u", ";
      text += FormatId(m_SourceIds[i]);
    }
    text += u")";
  } else {
    text += m_pStudiable->GetName();
  }
  return text;
}

// Only masked matrices and series with a masked member get a separate copy; other studiables are
// returned as they are. The caller must not delete the result, as the entry keeps ownership of
// both objects.
CKXObject* CBankItem::GetDisplayStudiable(BOOL bAsk, int& nCode) {
  nCode = 0;
  if (!m_pStudiable) return nullptr;
  BOOL bMasked = FALSE;
  if (auto* series = dynamic_cast<CKXMatrix16Series*>(m_pStudiable))
    bMasked = series->HasMaskedMember();
  else if (dynamic_cast<CKXMatrix16*>(m_pStudiable))
    bMasked = m_pStudiable->GetMask() != nullptr;
  if (!bMasked) return m_pStudiable;
  if (m_pStudiable->HasNoUsableHeights()) {
    nCode = 3;
    return m_pStudiable;
  }
  if (!m_pDisplayStudiable) {
    // The copy passes to the entry here and is reused by later calls until DeleteDisplayStudiable
    // drops it, so that method has to be called for a changed studiable to be copied again.
    m_pDisplayStudiable = CloneForNonMeasuredPoints(m_pStudiable, TRUE).release();
    nCode = 1;
  }
  // Code 2 replaces code 1 when the copy was also built in this call.
  if (bAsk) nCode = 2;
  return m_pDisplayStudiable ? m_pDisplayStudiable : m_pStudiable;
}

CString CBankItem::GetDisplayCodeText(int nCode) {
  if (nCode == 1) return LoadStringById(IDS_NMP_STUDY_UNUSABLE);
  if (nCode == 2) return LoadStringById(IDS_NMP_TOO_MANY_ZONES);
  return CString();
}

void CBankItem::DeleteDisplayStudiable() {
  // The pointer may be the studiable itself, which must survive this call.
  if (m_pDisplayStudiable != m_pStudiable) delete m_pDisplayStudiable;
  m_pDisplayStudiable = nullptr;
}

// ---- CBankList ----------------------------------------------------------------------------------

CBankList::~CBankList() { DeleteAll(); }

// The entries keep their order through the file, which shared operators rely on: the first entry
// read brings the operator and later ones refer back to it.
void CBankList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(GetCount());
    for (POSITION pos = GetHeadPosition(); pos;) ar.WriteObject(GetNext(pos));
    return;
  }
  // Each entry takes at least a tag, an id, a name and a flag.
  const DWORD_PTR n = ar.ReadCountChecked(11);
  for (DWORD_PTR i = 0; i < n; ++i) {
    CObject* p = ar.ReadOwnedObject(RUNTIME_CLASS(CBankItem));
    // A null entry is refused because the lookups use the entries without testing them.
    if (!p) AfxThrowArchiveException(CArchiveException::badClass);
    AddTail(p);
  }
}

CBankItem* CBankList::GetItemAt(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
  POSITION pos = FindIndex(nIndex);
  return pos ? static_cast<CBankItem*>(GetAt(pos)) : nullptr;
}

// GetNext moves pos on before the entry is tested, so the current position is kept aside to be
// returned. Lookups walk the list from the head and stop at the first match.
POSITION CBankList::FindPositionById(int nId) const {
  for (POSITION pos = GetHeadPosition(); pos;) {
    POSITION cur = pos;
    if (static_cast<CBankItem*>(GetNext(pos))->m_nId == nId) return cur;
  }
  return nullptr;
}

CBankItem* CBankList::FindItemById(int nId) const {
  POSITION pos = FindPositionById(nId);
  return pos ? static_cast<CBankItem*>(GetAt(pos)) : nullptr;
}

// Null has two meanings here: no entry has this id, or the entry has no studiable.
CKXObject* CBankList::FindStudiableById(int nId) const {
  CBankItem* p = FindItemById(nId);
  return p ? p->m_pStudiable : nullptr;
}

POSITION CBankList::FindPositionOfStudiable(const CKXObject* pStudiable) const {
  if (!pStudiable) return nullptr;
  for (POSITION pos = GetHeadPosition(); pos;) {
    POSITION cur = pos;
    if (static_cast<CBankItem*>(GetNext(pos))->m_pStudiable == pStudiable) return cur;
  }
  return nullptr;
}

CKXObject* CBankList::GetStudiableAt(POSITION pos) const {
  return pos ? static_cast<CBankItem*>(GetAt(pos))->m_pStudiable : nullptr;
}

// Returns 0 when the studiable is not in the bank, which cannot be mistaken for an entry as ids
// start at 1.
int CBankList::GetIdOfStudiable(const CKXObject* pStudiable) const {
  POSITION pos = FindPositionOfStudiable(pStudiable);
  return pos ? static_cast<CBankItem*>(GetAt(pos))->m_nId : 0;
}

int CBankList::CountItemsOfType(int nKind) const {
  int n = 0;
  for (POSITION pos = GetHeadPosition(); pos;) {
    const CBankItem* p = static_cast<CBankItem*>(GetNext(pos));
    // An entry without its studiable is counted by the kind it was stored with.
    const int kind = p->m_pStudiable ? p->m_pStudiable->GetStudiableType() : p->m_nKind;
    if (kind == nKind) ++n;
  }
  return n;
}

void CBankList::DeleteAll() {
  while (!IsEmpty()) delete static_cast<CBankItem*>(RemoveHead());
}

int CBankList::IndexOf(POSITION pos) const {
  int index = 0;
  for (POSITION p = GetHeadPosition(); p; GetNext(p), ++index)
    if (p == pos) return index;
  return -1;
}

// Inserting an entry with id 3 turns the old 3 into 4, and an entry 5 with sources 2 and 3 becomes
// 6 with sources 2 and 4. The new entry itself is stepped over and keeps its id and sources.
void CBankList::ShiftIdsAfterInsert(POSITION pos) {
  // Renumbered with or without windows: two entries must never share an id.
  if (!pos) return;
  if (m_pDocument) m_pDocument->FollowBankEntries(IndexOf(pos), +1);
  const UINT c = static_cast<UINT>(static_cast<CBankItem*>(GetAt(pos))->m_nId);
  std::vector<COperator*> seen;
  GetNext(pos);
  while (pos) {
    auto* p = static_cast<CBankItem*>(GetNext(pos));
    ++p->m_nId;
    for (INT_PTR i = 0; i < p->m_SourceIds.GetSize(); ++i)
      if (p->m_SourceIds[i] >= c) ++p->m_SourceIds[i];
    // Several entries can share one operator; without this list its inputs would be shifted once
    // per entry instead of once.
    if (p->m_pOperator && std::find(seen.begin(), seen.end(), p->m_pOperator) == seen.end()) {
      seen.push_back(p->m_pOperator);
      CUIntArray& in = p->m_pOperator->m_aInputIds;
      for (INT_PTR i = 0; i < in.GetSize(); ++i)
        if (in[i] >= c) ++in[i];
      p->m_pOperator->OnStudiableInserted(static_cast<int>(c));
    }
    // Done last, because the name is made from the entry's id, its source ids and its operator.
    p->RebuildName();
  }
}

void CBankList::DeleteItem(POSITION pos) {
  if (!pos) return;
  POSITION next = pos;
  // The following position and the id are taken first, since neither can be read once the entry is
  // removed and deleted. The document is told the index while the entry still has one.
  GetNext(next);
  auto* victim = static_cast<CBankItem*>(GetAt(pos));
  const UINT d = static_cast<UINT>(victim->m_nId);
  if (m_pDocument) m_pDocument->FollowBankEntries(IndexOf(pos), -1);
  RemoveAt(pos);
  delete victim;
  // The counter of the document whose bank this is (not of whichever document is active).
  if (m_pDocument && m_pDocument->m_nNextBankId > 1) --m_pDocument->m_nNextBankId;
  std::vector<COperator*> seen;
  // Followers are numbered on from the freed id: with 3 deleted, 4 and 5 become 3 and 4, and a
  // source id 5 becomes 4 while 2 stays.
  UINT id = d;
  while (next) {
    auto* p = static_cast<CBankItem*>(GetNext(next));
    p->m_nId = static_cast<int>(id++);
    for (INT_PTR i = 0; i < p->m_SourceIds.GetSize(); ++i)
      if (p->m_SourceIds[i] > d) --p->m_SourceIds[i];
    if (p->m_pOperator && std::find(seen.begin(), seen.end(), p->m_pOperator) == seen.end()) {
      seen.push_back(p->m_pOperator);
      CUIntArray& in = p->m_pOperator->m_aInputIds;
      for (INT_PTR i = 0; i < in.GetSize(); ++i)
        if (in[i] > d) --in[i];
      p->m_pOperator->OnStudiableRemoved(static_cast<int>(d));
    }
    p->RebuildName();
  }
}

void CBankList::DeleteItemById(int nId) { DeleteItem(FindPositionById(nId)); }

// The entry must have a studiable; ExportItems skips those without one before it gets here.
CFileCache::CItem CBankList::MakeCacheItem(const CFileStatus& status, const CBankItem* pItem) const {
  CFileCache::CItem item;
  item.status = status;
  item.pStudiable = pItem->m_pStudiable;
  item.strName = pItem->m_pStudiable->GetName();
  item.nDate = pItem->m_pStudiable->GetDate();
  item.nKind = pItem->m_pStudiable->GetStudiableType();
  item.strComment = pItem->m_pStudiable->GetComment();
  item.strSourcePath = pItem->m_pStudiable->GetFilePath();
  return item;
}

namespace {
// All fields must match, the access time included, so a mere change of that time also leads to a
// new write.
bool SameRecord(const CFileCache::CItem& a, const CFileCache::CItem& b) {
  return a.status.m_ctime == b.status.m_ctime && a.status.m_mtime == b.status.m_mtime &&
         a.status.m_atime == b.status.m_atime && a.status.m_size == b.status.m_size &&
         a.status.m_attribute == b.status.m_attribute && a.status.m_szFullName == b.status.m_szFullName &&
         a.pStudiable == b.pStudiable && a.strName == b.strName && a.nDate == b.nDate && a.nKind == b.nKind &&
         a.strComment == b.strComment && a.strSourcePath == b.strSourcePath;
}
}  // namespace

BOOL CBankList::ExportItems(const CString& strFolder, CStringArray* pNames) {
  CString folder = strFolder;
  if (!folder.IsEmpty() && folder.Right(1) != u"\\" && folder.Right(1) != u"/") folder += u"\\";
  for (POSITION pos = GetHeadPosition(); pos;) {
    const auto* pItem = static_cast<CBankItem*>(GetNext(pos));
    if (!pItem->m_pStudiable) continue;
    CString name;
    // Id 7 gives "BankItem 007.stu" and id 1234 "BankItem 1234.stu". The name follows the id, so
    // after a renumbering the same studiable goes to another file.
    name.Format(u"BankItem %03d.stu", pItem->m_nId);
    const CString path = folder + name;
    const std::u16string key(path.GetString(), path.GetLength());

    BOOL bUpToDate = FALSE;
    CFileStatus status;
    auto cached = m_Cache.m_items.find(key);
    // A file that has disappeared has no status and is written again even if the cache knows it.
    if (cached != m_Cache.m_items.end() && CFile::GetStatus(path, status))
      bUpToDate = SameRecord(cached->second, MakeCacheItem(status, pItem));

    if (!bUpToDate) {
      BOOL bWritten = FALSE;
      // Up to three attempts with a pause after the first two, so at 500 ms a failing file holds
      // the calling thread for at least a second.
      for (int attempt = 1; attempt <= 3 && !bWritten; ++attempt) {
        bWritten = m_pfnExportWriter ? m_pfnExportWriter(path, pItem->m_pStudiable)
                                     : SaveVelkObject(path, pItem->m_pStudiable);
        if (bWritten) break;
        if (attempt < 3) {
          SpyLogPrintf(u"WARNING: an error occured when exporting file %s. The system will retry to export in few "
                       u"seconds.\n",
                       path.GetString());
          ::Sleep(m_nExportRetryDelayMs);
        }
      }
      if (!bWritten) {
        SpyLogPrintf(u"ERROR: an error occured 3 times when exporting file %s. The system will no more retry to "
                     u"export this studiable.\n",
                     path.GetString());
        // Ends the whole export: later entries are not tried, while files already written and
        // names already added remain.
        return FALSE;
      }
      // The status is read after the write, so that the next export compares with the file as it
      // now stands. If it cannot be read, the old record is dropped and the file will be written
      // next time.
      if (CFile::GetStatus(path, status))
        m_Cache.m_items[key] = MakeCacheItem(status, pItem);
      else
        m_Cache.m_items.erase(key);
    }
    // Files that were up to date are listed too, by name without the folder.
    if (pNames) pNames->Add(name);
  }
  return TRUE;
}
