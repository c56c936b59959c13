/*
 * Builds, copies, queries and archives messages that carry the messages which led to them. Each
 * message owns its history, a map from source name to a heap copy, and every entry may have a
 * history of its own, so the whole forms a tree. The copy constructor, the destructor, Contains
 * and SerializeAtDepth walk that tree recursively, while GetHistory and GetFullString look only at
 * the direct entries. Because copies are deep, no two messages share an entry.
 */
#include "RodizMessage.h"

#include <memory>

#include "Archive.h"
#include "Exceptions.h"

namespace {
// Messages nest through their histories; images from other processes are bounded in depth so a
// hostile image cannot exhaust the stack.
const int kMaxHistoryDepth = 64;
}  // namespace

CRodizMessage::CRodizMessage() = default;

CRodizMessage::CRodizMessage(const CFormattedString& reason, ESEVERITY severity)
    : m_eSeverity(severity), m_Reason(reason) {}

CRodizMessage::CRodizMessage(const CFormattedString& reason, const CRodizName& source, ESEVERITY severity)
    : m_eSeverity(severity), m_Reason(reason), m_Source(source) {}

CRodizMessage::CRodizMessage(const CString& strText, WORD wLanguage, const CRodizName& source,
                             ESEVERITY severity)
    : m_eSeverity(severity), m_Source(source) {
  m_Reason.SetString(strText, wLanguage);
}

CRodizMessage::CRodizMessage(const CRodizMessage& other)
    : m_eSeverity(other.m_eSeverity),
      m_Reason(other.m_Reason),
      m_Source(other.m_Source),
      m_bReported(other.m_bReported) {
  // Copying an entry runs this constructor again for its own history; null entries stay null.
  for (const auto* p = other.m_History.PGetFirstAssoc(); p; p = other.m_History.PGetNextAssoc(p))
    m_History[p->key] = p->value ? new CRodizMessage(*p->value) : nullptr;
}

CRodizMessage::~CRodizMessage() { FreeHistory(); }

void CRodizMessage::FreeHistory() {
  // Deleting an entry frees its own history through its destructor, so the whole subtree goes.
  for (auto* p = m_History.PGetFirstAssoc(); p; p = m_History.PGetNextAssoc(p)) delete p->value;
  m_History.RemoveAll();
}

CRodizMessage& CRodizMessage::operator=(const CRodizMessage& other) {
  if (this == &other) return *this;
  // copy first: the other message may live inside this one's history
  CRodizMessage copy(other);
  m_Reason = copy.m_Reason;
  m_Source = copy.m_Source;
  m_eSeverity = copy.m_eSeverity;
  m_bReported = copy.m_bReported;
  FreeHistory();
  for (auto* p = copy.m_History.PGetFirstAssoc(); p; p = copy.m_History.PGetNextAssoc(p)) {
    m_History[p->key] = p->value;
    // The entry now belongs to this message; the null keeps the destructor of copy from deleting
    // it.
    p->value = nullptr;
  }
  return *this;
}

// Only severities 13 to 15 are not OK. A message without severity, a user error report (8) and a
// completion with warning (12) all pass.
BOOL CRodizMessage::IsOk() const {
  return m_eSeverity != SEVERITY_CONTINUABLE_ERROR && m_eSeverity != SEVERITY_RETRYABLE_ERROR &&
         m_eSeverity != SEVERITY_FATAL_ERROR;
}

// Covers the instructions, warnings and questions from 5 to 11, plus 13. A continuable error is
// thus continuable but not OK, while 12 is OK but not continuable.
BOOL CRodizMessage::IsContinuable() const {
  return (m_eSeverity >= 5 && m_eSeverity <= 11) || m_eSeverity == SEVERITY_CONTINUABLE_ERROR;
}

// The values are the button styles of the Windows MessageBox function.
UINT CRodizMessage::GetButtons() const {
  switch (m_eSeverity) {
    case SEVERITY_CLIENT_INSTRUCTION:
    case SEVERITY_USER_INSTRUCTION:
    case SEVERITY_CONTINUABLE_ERROR:
      return 1;  // OK and Cancel
    case SEVERITY_USER_QUESTION:
      return 4;  // Yes and No
    case SEVERITY_USER_QUESTION_WITH_CANCEL:
      return 3;  // Yes, No and Cancel
    case SEVERITY_RETRYABLE_ERROR:
      return 5;  // Retry and Cancel
    default:
      return 0;
  }
}

UINT CRodizMessage::GetIcon() const {
  switch (m_eSeverity) {
    case SEVERITY_INFORMATION:
    case SEVERITY_TIMED_INFORMATION:
    case SEVERITY_STATUS:
    case SEVERITY_CLIENT_EVENT:
      return 64;
    case SEVERITY_CLIENT_INSTRUCTION:
    case SEVERITY_USER_INSTRUCTION:
    case SEVERITY_USER_QUESTION:
    case SEVERITY_USER_QUESTION_WITH_CANCEL:
      return 32;
    case SEVERITY_USER_WARNING:
    case SEVERITY_COMPLETED_WITH_WARNING:
      return 48;
    // Takes in the errors 13 to 15, but also 0, 8 and 10.
    default:
      return 16;
  }
}

CString CRodizMessage::GetFullString() const {
  CString str = GetInstanceString() + u"\n";
  // Own text A with entries B and C gives A, an empty line, then B and C on lines of their own, in
  // map order. Histories of the entries are left out, and a null entry leaves an empty line.
  for (const auto* p = m_History.PGetFirstAssoc(); p; p = m_History.PGetNextAssoc(p)) {
    str += u"\n";
    if (p->value) str += p->value->GetInstanceString();
  }
  return str;
}

void CRodizMessage::AddToHistory(const CRodizMessage& msg) {
  // Copied before the slot is touched, because msg may be the very entry that the delete below
  // frees. There is one slot per source, so a newer message from the same source replaces the
  // older one.
  auto* pCopy = new CRodizMessage(msg);
  CRodizMessage*& slot = m_History[msg.GetSource()];
  delete slot;
  slot = pCopy;
}

CRodizMessage CRodizMessage::GetHistory(const CRodizName& name) const {
  // The message's own source returns the whole message, history included. An unknown name gives a
  // default message, which the caller can tell by IsNull.
  if (name == m_Source) return *this;
  CRodizMessage* p = nullptr;
  if (m_History.Lookup(name, p) && p) return *p;
  return CRodizMessage();
}

const CRodizMessage& CRodizMessage::GetNextHistory(POSITION& pos) const {
  // Stands in for null entries. It is never freed, so the returned reference stays valid.
  static const CRodizMessage* s_pNull = new CRodizMessage();
  CRodizName key;
  CRodizMessage* p = nullptr;
  m_History.GetNextAssoc(pos, key, p);
  return p ? *p : *s_pNull;
}

// Depth first through all levels, so it can find a reason that sits deeper than GetHistory looks.
BOOL CRodizMessage::Contains(const CFormattedString& reason) const {
  if (m_Reason == reason) return TRUE;
  for (const auto* p = m_History.PGetFirstAssoc(); p; p = m_History.PGetNextAssoc(p))
    if (p->value && p->value->Contains(reason)) return TRUE;
  return FALSE;
}

BOOL CRodizMessage::Contains(const CRodizName& name) const {
  if (m_Source == name) return TRUE;
  for (const auto* p = m_History.PGetFirstAssoc(); p; p = m_History.PGetNextAssoc(p))
    if (p->value && p->value->Contains(name)) return TRUE;
  return FALSE;
}

void CRodizMessage::Serialize(CArchive& ar) { SerializeAtDepth(ar, 0); }

void CRodizMessage::SerializeAtDepth(CArchive& ar, int nDepth) {
  // The outermost message has depth 0, so an entry at depth 64 still loads and one at 65 throws.
  // Storing has no such limit.
  if (ar.IsLoading() && nDepth > kMaxHistoryDepth) AfxThrowArchiveException(CArchiveException::badIndex);
  m_Reason.Serialize(ar);
  m_Source.Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_eSeverity);
    // The image runs reason, source, severity, count, then a key and a full message per entry, and
    // last the reported flag. The loading half below must keep this order.
    ar.WriteCount(static_cast<DWORD_PTR>(m_History.GetCount()));
    for (const auto* p = m_History.PGetFirstAssoc(); p; p = m_History.PGetNextAssoc(p)) {
      CRodizName key(p->key);
      key.Serialize(ar);
      if (p->value) {
        p->value->SerializeAtDepth(ar, nDepth + 1);
      } else {
        // A null entry is written as a default message, so it comes back as a real entry whose
        // IsNull is true.
        CRodizMessage empty;
        empty.SerializeAtDepth(ar, nDepth + 1);
      }
    }
    ar << static_cast<DWORD>(m_bReported);
    return;
  }
  DWORD dwSeverity;
  ar >> dwSeverity;
  // Unsigned, so one upper bound is enough: 15 passes and 16 throws.
  if (dwSeverity > SEVERITY_FATAL_ERROR) AfxThrowArchiveException(CArchiveException::badIndex);
  m_eSeverity = static_cast<ESEVERITY>(dwSeverity);
  // an entry is at least a null name (20 bytes) and a message image
  const DWORD_PTR nCount = ar.ReadCountChecked(20);
  for (DWORD_PTR i = 0; i < nCount; ++i) {
    CRodizName key;
    key.Serialize(ar);
    // Held by a smart pointer until the slot takes it, so a throw in the nested read does not leak
    // the entry.
    auto pEntry = std::make_unique<CRodizMessage>();
    pEntry->SerializeAtDepth(ar, nDepth + 1);
    CRodizMessage*& slot = m_History[key];
    // If the image repeats a key, the later entry replaces the earlier one.
    delete slot;
    slot = pEntry.release();
  }
  DWORD dwReported;
  ar >> dwReported;
  m_bReported = static_cast<BOOL>(dwReported);
}

CArchive& operator<<(CArchive& ar, CRodizMessage& msg) {
  msg.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CRodizMessage& msg) {
  msg.Serialize(ar);
  return ar;
}
