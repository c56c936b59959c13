/*
 * Holds a record for each page with its name and a reference to its main studiable, and stores
 * these records. A reference is kept as a bank id or as a frame index with a studiable index, and
 * is resolved against the document at each request, so no studiable pointer is kept here.
 * CDocPagesInfo owns its records and finds them by page number through GetPageInfo, which creates
 * missing ones; even a getter can therefore lengthen the list.
 */
#include "DocPagesInfo.h"

#include "Archive.h"
#include "Exceptions.h"
#include "KXDocument.h"

IMPLEMENT_SERIAL(CPageInfo, CObject, 2 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CDocPagesInfo, CObject, 1 | VERSIONABLE_SCHEMA)

namespace {
CString PageName(int nPage) {
  CString name;
  name.Format(u"Page %d", nPage);
  return name;
}
}  // namespace

CPageInfo::CPageInfo(int nPage) : m_strName(PageName(nPage)) {}

CPageInfo::CPageInfo(const CPageInfo& other)
    : CObject(),
      m_strName(other.m_strName),
      m_nKind(other.m_nKind),
      m_nBankId(other.m_nBankId),
      m_nFrameIndex(other.m_nFrameIndex),
      m_nStudiableIndex(other.m_nStudiableIndex) {}

void CPageInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName << static_cast<LONG>(m_nKind);
    if (m_nKind == KIND_BANK) ar << static_cast<LONG>(m_nBankId);
    // Only the fields of the current kind are written, so the kind has to come before them for the
    // loader to know what follows.
    if (m_nKind == KIND_FRAME) ar << static_cast<LONG>(m_nFrameIndex) << static_cast<LONG>(m_nStudiableIndex);
    return;
  }
  UINT schema = ar.GetObjectSchema();
  LONG kind = KIND_BANK, a = 0, b = 0;
  ar >> m_strName;
  // Schema 1 had no kind field: the number after the name is a bank id.
  if (schema == 1) {
    ar >> a;
    m_nKind = KIND_BANK;
    m_nBankId = a;
    return;
  }
  ar >> kind;
  m_nKind = kind;
  if (kind == KIND_BANK) {
    ar >> a;
    m_nBankId = a;
  } else if (kind == KIND_FRAME) {
    ar >> a >> b;
    m_nFrameIndex = a;
    m_nStudiableIndex = b;
  }
}

void CPageInfo::SetBankStudiable(int nBankId) {
  m_nKind = KIND_BANK;
  m_nBankId = nBankId;
}

void CPageInfo::SetFrameStudiable(int nFrameIndex, int nStudiableIndex) {
  m_nKind = KIND_FRAME;
  m_nFrameIndex = nFrameIndex;
  m_nStudiableIndex = nStudiableIndex;
}

// May change the record as well as read it, so asking for a studiable can alter what is stored
// later.
CKXObject* CPageInfo::GetStudiable(CKXDocument* pDocument) {
  if (!pDocument) return nullptr;
  CKXObject* found = nullptr;
  if (m_nKind == KIND_BANK) {
    found = pDocument->m_Bank.FindStudiableById(m_nBankId);
  } else if (m_nKind == KIND_FRAME && m_nFrameIndex >= 0) {
    POSITION pos = pDocument->m_Reserves.FindIndex(m_nFrameIndex);
    CReserve* frame = pos ? pDocument->m_Reserves.GetAt(pos) : nullptr;
    if (frame && frame->HasOwnStudiables()) {
      CPtrArray studiables;
      frame->GetOwnStudiables(studiables);
      // The frame may hold fewer studiables than when the reference was made, so the index is
      // checked at each call.
      if (m_nStudiableIndex >= 0 && m_nStudiableIndex < studiables.GetSize())
        found = static_cast<CKXObject*>(studiables[m_nStudiableIndex]);
    }
  }
  // This call still returns null. With an empty bank the reference is left as it is and can
  // resolve later.
  if (!found && !pDocument->m_Bank.IsEmpty()) SetBankStudiable(0);
  return found;
}

CDocPagesInfo::CDocPagesInfo(const CKXDocument* pDocument) {
  for (int n = 1; pDocument && n <= pDocument->m_nPageCount; ++n) InsertPage(n);
}

CDocPagesInfo::~CDocPagesInfo() {
  while (!m_Pages.IsEmpty()) delete m_Pages.RemoveHead();
}

CDocPagesInfo& CDocPagesInfo::operator=(const CDocPagesInfo& other) {
  // Assigning a list to itself would otherwise delete the records about to be copied.
  if (this == &other) return *this;
  while (!m_Pages.IsEmpty()) delete m_Pages.RemoveHead();
  for (POSITION pos = other.m_Pages.GetHeadPosition(); pos;) m_Pages.AddTail(new CPageInfo(*other.m_Pages.GetNext(pos)));
  return *this;
}

void CDocPagesInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_Pages.GetCount());
    for (POSITION pos = m_Pages.GetHeadPosition(); pos;) ar.WriteObject(m_Pages.GetNext(pos));
    return;
  }
  LONG n = 0;
  ar >> n;
  // A record takes at least its class tag and an empty name.
  if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
  // The sign is tested first because -1 would become an enormous unsigned number here. A count of
  // 1000 needs at least 4000 bytes left.
  ar.CheckRemaining(static_cast<ULONGLONG>(n) * 4);
  for (LONG i = 0; i < n; ++i) {
    CObject* p = ar.ReadOwnedObject(RUNTIME_CLASS(CPageInfo));
    if (!p) AfxThrowArchiveException(CArchiveException::badClass);
    m_Pages.AddTail(static_cast<CPageInfo*>(p));
  }
}

CPageInfo* CDocPagesInfo::GetPageInfo(int nPage) {
  if (nPage < 1) return nullptr;
  // Records missing up to n are appended, each named for its own page.
  while (GetCount() < nPage) m_Pages.AddTail(new CPageInfo(GetCount() + 1));
  return m_Pages.GetAt(m_Pages.FindIndex(nPage - 1));
}

// Inserting page 2 into three records puts the new one at index 1; the old records 2 and 3 become
// 3 and 4 and keep their names. Numbers outside the list go to the nearer end.
void CDocPagesInfo::InsertPage(int nPage) {
  auto* record = new CPageInfo(nPage);
  if (nPage > GetCount())
    m_Pages.AddTail(record);
  else if (nPage < 1)
    m_Pages.AddHead(record);
  else
    m_Pages.InsertBefore(m_Pages.FindIndex(nPage - 1), record);
}

void CDocPagesInfo::RemovePage(int nPage) {
  // Having no record for the page is normal, as records are made on demand.
  if (nPage < 1 || nPage > GetCount()) return;
  POSITION pos = m_Pages.FindIndex(nPage - 1);
  delete m_Pages.GetAt(pos);
  m_Pages.RemoveAt(pos);
}

CString CDocPagesInfo::GetPageName(int nPage) {
  CPageInfo* p = GetPageInfo(nPage);
  return p ? p->GetName() : PageName(nPage);
}

// Like the two setters below, does nothing for a page below 1 and creates the missing records for
// a page past the end.
void CDocPagesInfo::SetPageName(int nPage, const CString& strName) {
  if (CPageInfo* p = GetPageInfo(nPage)) p->SetName(strName);
}

void CDocPagesInfo::SetPageBankStudiable(int nPage, int nBankId) {
  if (CPageInfo* p = GetPageInfo(nPage)) p->SetBankStudiable(nBankId);
}

void CDocPagesInfo::SetPageFrameStudiable(int nPage, int nFrameIndex, int nStudiableIndex) {
  if (CPageInfo* p = GetPageInfo(nPage)) p->SetFrameStudiable(nFrameIndex, nStudiableIndex);
}

CKXObject* CDocPagesInfo::GetPageStudiable(int nPage, CKXDocument* pDocument) {
  CPageInfo* p = GetPageInfo(nPage);
  return p ? p->GetStudiable(pDocument) : nullptr;
}
