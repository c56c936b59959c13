/*
 * Builds, compares, edits, prints and archives hierarchical names. A name owns deep copies of its
 * type and its parent, which are names themselves, so the work is done by recursing or walking
 * along these two chains. The two-argument text constructor hands its text to Parse, which splits
 * off the parent and then the type; the longer text constructors take the text literally as the
 * instance string. Setters and copies exchange owned objects through ReplaceType and
 * ReplaceParent, while loading in Serialize fills objects already present. A level with neither
 * language nor UUID is null, and chain walks stop at a null parent as at a missing one.
 */
#include "RodizName.h"

#include <new>

#include "Archive.h"
#include "Exceptions.h"
#include "LogEvent.h"
#include "StdNames.h"

namespace {

// 32 hex digits and 4 hyphens, without the surrounding braces.
const int kUuidTextLength = 36;

// Index of the last unescaped separator at or after index 1, or -1.
int FindLastUnescaped(const CString& str, WCHAR sep) {
  // Stops at index 1 because a separator at index 0 is the leading one, which starts the level and
  // does not split it.
  for (int i = str.GetLength() - 1; i >= 1; --i) {
    if (str[i] == sep && str[i - 1] != u'\\') return i;
  }
  return -1;
}

// Types and parents compare alike: both absent, one absent and the other null, or both equal.
bool SameOptional(const CRodizName* a, const CRodizName* b) {
  if (!a && !b) return true;
  if (!a) return b->IsNullName() != FALSE;
  if (!b) return a->IsNullName() != FALSE;
  return *a == *b;
}

}  // namespace

// Defined out of line, so callers in other modules allocate and free through the same pair here.
// The name kinds inherit both.
void* CRodizName::operator new(std::size_t n) { return ::operator new(n); }
void CRodizName::operator delete(void* p) { ::operator delete(p); }

CRodizName::CRodizName() = default;

CRodizName::CRodizName(const CString& strText, WORD wLanguage) { Parse(strText, wLanguage); }

// The text is stored as it stands: slashes, dots and backslashes get no special meaning here.
CRodizName::CRodizName(const CString& strText, WORD wLanguage, const CRodizTemplateName& type)
    : m_strInstance(strText), m_wLanguage(wLanguage) {
  ReplaceType(&type);
}

CRodizName::CRodizName(const CString& strText, WORD wLanguage, const CRodizTemplateName& type,
                       const CRodizName& parent)
    : CRodizName(strText, wLanguage, type) {
  // SetParent turns a null parent into no parent object at all.
  SetParent(parent);
}

CRodizName::CRodizName(const CUuid& uuid) : m_Uuid(uuid) {}

CRodizName::CRodizName(const CUuid& uuid, const CRodizTemplateName& type) : m_Uuid(uuid) {
  ReplaceType(&type);
}

CRodizName::CRodizName(const CUuid& uuid, const CRodizTemplateName& type, const CRodizName& parent)
    : m_Uuid(uuid) {
  ReplaceType(&type);
  ReplaceParent(&parent);
}

// The chain pointers start as nullptr through their member initialisers, so the Replace calls have
// nothing old to delete. Both chains are duplicated in full; no two names share a level.
CRodizName::CRodizName(const CRodizName& other)
    : m_nKind(other.m_nKind),
      m_Uuid(other.m_Uuid),
      m_strInstance(other.m_strInstance),
      m_wLanguage(other.m_wLanguage) {
  ReplaceType(other.m_pType);
  ReplaceParent(other.m_pParent);
}

CRodizName::~CRodizName() {
  // Deleting the direct type and parent frees both chains, since each level's destructor deletes
  // its own.
  delete m_pType;
  delete m_pParent;
}

// A failed allocation leaves the name without that object.
void CRodizName::ReplaceType(const CRodizName* pSource) {
  CRodizTemplateName* pCopy = nullptr;
  if (pSource) {
    try {
      pCopy = new CRodizTemplateName();
      pCopy->CRodizName::operator=(*pSource);  // keeps the source's kind
    } catch (const std::bad_alloc&) {
      delete pCopy;
      pCopy = nullptr;
    }
  }
  delete m_pType;
  m_pType = pCopy;
}

void CRodizName::ReplaceParent(const CRodizName* pSource) {
  CRodizName* pCopy = nullptr;
  if (pSource) {
    try {
      // The copy is a plain CRodizName whatever class the source has, but it carries the source's
      // kind, so IsObjectName and its siblings still answer correctly for a stored parent. Copying
      // before the delete below lets the source lie inside the old parent chain, as in
      // SetParent(GetParent().GetParent()).
      pCopy = new CRodizName(*pSource);
    } catch (const std::bad_alloc&) {
      pCopy = nullptr;
    }
  }
  delete m_pParent;
  m_pParent = pCopy;
}

CRodizName& CRodizName::operator=(const CRodizName& other) {
  if (this == &other) return *this;
  m_nKind = other.m_nKind;
  m_Uuid = other.m_Uuid;
  m_wLanguage = other.m_wLanguage;
  m_strInstance = other.m_strInstance;
  // copies are made before the old objects go, so a name assigned from its own chain stays sound
  ReplaceType(other.m_pType);
  ReplaceParent(other.m_pParent);
  return *this;
}

// Splits from the right and recurses on the shorter left part. With "/A.B/C.D" the last slash
// gives parent "/A.B" and rest "/C.D"; the last dot of the rest gives type "/C" and instance "D".
// The parent splits the same way into type "/A" and instance "B". Several dots nest types:
// "/A.B.C" has type "/A.B", whose own type is "/A".
void CRodizName::Parse(const CString& strText, WORD wLanguage) {
  if (wLanguage == 0 || strText.GetLength() < 2 || strText[0] != u'/') return;  // the null name
  CString strRest = strText;
  // The slash has to be split off before the dot, otherwise a dot in a parent level could be taken
  // for this level's type separator.
  const int nSlash = FindLastUnescaped(strRest, u'/');
  if (nSlash > 0) {
    CRodizName parent(strRest.Left(nSlash), wLanguage);
    ReplaceParent(&parent);
    // Keeps the slash at the front, because the type text cut from this rest is parsed again and
    // must start with one.
    strRest = strRest.Mid(nSlash);
  }
  const int nDot = FindLastUnescaped(strRest, u'.');
  if (nDot > 0) {
    CRodizTemplateName type(strRest.Left(nDot), wLanguage);
    ReplaceType(&type);
    strRest = strRest.Mid(nDot + 1);
  } else if (!strRest.IsEmpty() && strRest[0] == u'/') {
    strRest = strRest.Mid(1);
  }
  m_wLanguage = wLanguage;
  // More than 36 characters leaves room for the opening brace and a full UUID text. The braced
  // text is also kept as the instance string, so the level has both a language and a UUID; if the
  // UUID text is rejected, only the string identifies it.
  if (strRest.GetLength() > kUuidTextLength && strRest[0] == u'{') {
    try {
      m_Uuid = CUuid(strRest.Mid(1, kUuidTextLength));
    } catch (const CUserException&) {
      m_Uuid = CUuid();
    }
    m_strInstance = strRest;
    return;
  }
  CString strInstance;
  const int n = strRest.GetLength();
  // Drops each escaping backslash and takes the next character literally, so "/T.a\.b" yields type
  // "/T" and instance "a.b". A lone backslash at the end is discarded.
  for (int i = 0; i < n; ++i) {
    WCHAR c = strRest[i];
    if (c == u'\\') {
      if (++i >= n) break;
      c = strRest[i];
    }
    strInstance += c;
  }
  m_strInstance = strInstance;
}

BOOL CRodizName::IsNullName() const { return m_wLanguage == 0 && m_Uuid.IsNull(); }

// UUIDs decide alone when both sides have one, even if the texts differ. Otherwise both need a
// language, and text, language and type must match. A name with just a UUID never matches one with
// just a text. Parents and kinds play no part.
BOOL CRodizName::IsSameInstance(const CRodizName& other) const {
  if (!m_Uuid.IsNull() && !other.m_Uuid.IsNull()) return m_Uuid == other.m_Uuid;
  if (m_wLanguage != 0 && other.m_wLanguage != 0) {
    return m_strInstance == other.m_strInstance && m_wLanguage == other.m_wLanguage &&
           SameOptional(m_pType, other.m_pType);
  }
  return IsNullName() && other.IsNullName();
}

bool CRodizName::operator==(const CRodizName& other) const {
  // Recurses up the parents, so equal names agree on every level.
  return IsSameInstance(other) && SameOptional(m_pParent, other.m_pParent);
}

BOOL CRodizName::IsSameOrTypeOf(const CRodizName& other) const {
  if (*this == other) return TRUE;
  // the other name as a template: compare through the type chain
  for (const CRodizName* p = m_pType; p; p = p->m_pType) {
    if (*p == other) return TRUE;
  }
  return FALSE;
}

BOOL CRodizName::IsTypeOf(const CRodizTemplateName& templ, int nLevels) const {
  int n = 0;
  // Level 1 is the direct type. The name itself is not tested, and nLevels of 0 or less gives
  // FALSE.
  for (const CRodizName* p = m_pType; p && n < nLevels; p = p->m_pType, ++n) {
    if (*p == templ) return TRUE;
  }
  return FALSE;
}

BOOL CRodizName::IsChildOf(const CRodizName& name, int nLevels) const {
  int n = 0;
  for (const CRodizName* p = m_pParent; p && n < nLevels; p = p->m_pParent, ++n) {
    // Compares with ==, so the ancestor's own parents must match too, unlike the looser test in
    // MoveParent.
    if (*p == name) return TRUE;
  }
  return FALSE;
}

BOOL CRodizName::GenerateNewUuid(BOOL bOnlyIfNone) {
  if (bOnlyIfNone && HasUuid()) return FALSE;
  m_Uuid.GenerateNewUuid();
  return TRUE;
}

void CRodizName::StripUuids() {
  m_Uuid = CUuid();
  if (m_pParent) m_pParent->StripUuids();
  if (m_pType) m_pType->StripUuids();
}

void CRodizName::StripInstanceStrings() {
  // The text goes only where a UUID remains to identify the level; a level known by text alone
  // keeps it.
  if (!m_strInstance.IsEmpty() && !m_Uuid.IsNull()) {
    m_strInstance.Empty();
    m_wLanguage = 0;
  }
  if (m_pParent) m_pParent->StripInstanceStrings();
  if (m_pType) m_pType->StripInstanceStrings();
}

CRodizName CRodizName::GetInstance() const {
  CRodizName copy(*this);
  copy.ReplaceParent(nullptr);
  return copy;
}

BOOL CRodizName::HasParent() const { return m_pParent && !m_pParent->IsNullName(); }

const CRodizName& CRodizName::GetParent() const { return m_pParent ? *m_pParent : STDNAME_NULL; }

// Counts this level too: no parent gives 1, "/A/B/C" gives 3. A null parent object still counts.
int CRodizName::GetParentNesting() const { return m_pParent ? 1 + m_pParent->GetParentNesting() : 1; }

void CRodizName::SetParent(const CRodizName& parent) {
  ReplaceParent(parent.IsNullName() ? nullptr : &parent);
}

// Walks to the outermost non-null level and hangs the new parent above it, so "/B/C" with parent
// "/A" becomes "/A/B/C".
void CRodizName::SetTopParent(const CRodizName& parent) {
  CRodizName* p = this;
  while (p->m_pParent && !p->m_pParent->IsNullName()) p = p->m_pParent;
  p->SetParent(parent);
}

BOOL CRodizName::MoveParent(const CRodizName& oldParent, const CRodizName& newParent) {
  for (CRodizName* p = this; p->m_pParent && !p->m_pParent->IsNullName(); p = p->m_pParent) {
    // Finds the nearest matching ancestor and replaces it together with everything above it. In
    // "/A/B/C", moving from B to "/X" gives "/X/C". The match ignores the ancestor's own parents.
    if (p->m_pParent->IsSameInstance(oldParent)) {
      p->SetParent(newParent);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CRodizName::HasType() const { return m_pType && !m_pType->IsNullName(); }

const CRodizTemplateName& CRodizName::GetType() const {
  // Created on first use and never deleted, so the returned reference stays valid until the
  // process ends.
  static const CRodizTemplateName* s_pNullTemplate = new CRodizTemplateName();
  return m_pType ? *m_pType : *s_pNullTemplate;
}

int CRodizName::GetTypeNesting() const { return m_pType ? 1 + m_pType->GetTypeNesting() : 1; }

void CRodizName::SetType(const CRodizTemplateName& type) { ReplaceType(&type); }

void CRodizName::SetInstanceString(const CString& str, WORD wLanguage) {
  m_strInstance = str;
  m_wLanguage = wLanguage;
}

// Text wins over UUID; a level with just a UUID shows it in braces, and a null name gives an empty
// string.
CString CRodizName::GetInstanceString() const {
  if (m_wLanguage != 0) return m_strInstance;
  if (!m_Uuid.IsNull()) return u"{" + m_Uuid.GetString() + u"}";
  return CString();
}

CString CRodizName::GetFullString() const {
  CString str;
  if (m_pParent && !m_pParent->IsNullName()) str = m_pParent->GetFullString();
  if (m_wLanguage != 0) {
    if (m_pType) {
      // The type's text brings its own leading slash, so parent "/A", type "/T" and instance "x"
      // join to "/A/T.x". A level without a language shows its UUID and no type.
      str += m_pType->GetFullString();
      str += u".";
      str += m_strInstance;
    } else {
      str += u"/";
      str += m_strInstance;
    }
  } else if (IsNullName()) {
    str = u"/";
  } else {
    str += u"/";
    str += GetInstanceString();
  }
  return str;
}

// Leaves the types out: a name whose full string is "/T.x/U.y" is summarised as "/x/y".
CString CRodizName::GetSummaryString() const {
  CString str;
  if (m_pParent) str = m_pParent->GetSummaryString();
  if (m_wLanguage != 0) {
    str += u"/";
    str += m_strInstance;
  } else if (IsNullName()) {
    str = u"/";
  } else {
    str += u"/";
    str += GetInstanceString();
  }
  return str;
}

// Stream order is kind, language, text if there is a language, flags, UUID, parent, type. Both
// branches must keep this order, since nothing in the stream marks the fields. Flag bit 1
// announces a parent, bit 2 a type.
void CRodizName::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(m_nKind & 0xFF) << static_cast<WORD>(m_wLanguage);
    if (m_wLanguage != 0) ar << m_strInstance;
    BYTE flags = 0;
    if (m_pParent) flags |= 1;
    if (m_pType) flags |= 2;
    ar << flags;
    m_Uuid.Write(ar);
    if (m_pParent) m_pParent->Serialize(ar);
    if (m_pType) m_pType->Serialize(ar);
    return;
  }
  BYTE kind;
  WORD wLanguage;
  ar >> kind >> wLanguage;
  // Goes through signed char so that a negative kind stored in one byte comes back negative. The
  // loaded kind replaces the one set by the object's class.
  m_nKind = static_cast<signed char>(kind);
  m_wLanguage = wLanguage;
  if (m_wLanguage != 0)
    ar >> m_strInstance;
  else
    m_strInstance.Empty();
  BYTE flags;
  ar >> flags;
  m_Uuid.Read(ar);
  if (flags & 1) {
    // Objects already present are refilled in place; those the flags do not announce are deleted,
    // so nothing of the former chains survives a load.
    if (!m_pParent) m_pParent = new CRodizName();
    m_pParent->Serialize(ar);
  } else {
    delete m_pParent;
    m_pParent = nullptr;
  }
  if (flags & 2) {
    if (!m_pType) m_pType = new CRodizTemplateName();
    m_pType->CRodizName::Serialize(ar);
  } else {
    delete m_pType;
    m_pType = nullptr;
  }
}

// The archive's mode decides the direction, not the operator: both operators end in the same
// Serialize.
CArchive& operator<<(CArchive& ar, CRodizName& name) {
  name.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CRodizName& name) {
  name.Serialize(ar);
  return ar;
}

// Takes the first 32 bits of the UUID, so names without a UUID all get the same hash value.
DWORD HashKey(const CRodizName& name) { return name.GetUuid().Data1; }

void CopyElements(CRodizName* pDest, const CRodizName* pSrc, INT_PTR nCount) {
  CDebugEvent ev("CRodizName::", 8, "CopyElements", 3);
  ev << static_cast<int>(nCount);
  ev.endline();
  // Assigns one by one because names own their chains; a raw memory copy would leave two names
  // deleting the same objects.
  for (INT_PTR i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

void SerializeElements(CArchive& ar, CRodizName* pNames, INT_PTR nCount) {
  CDebugEvent ev("CRodizName::", 8, "SerializeElements", 3);
  ev << static_cast<int>(nCount);
  ev.endline();
  for (INT_PTR i = 0; i < nCount; ++i) pNames[i].Serialize(ar);
}

// ---- named objects ---------------------------------------------------------------------------------

void CRodizNamedObject::Serialize(CArchive& ar) { m_Name.Serialize(ar); }

IMPLEMENT_SERIAL(CRodizNamedCObject, CObject, 1)

void CRodizNamedCObject::Serialize(CArchive& ar) { m_Name.Serialize(ar); }

// ---- utilities -------------------------------------------------------------------------------------

void CNameUtils::MakeRelativeName(const CRodizName& base, CRodizName& name) {
  // The null name cuts the chain at the base: "/A/B/C" relative to "/A" becomes "/B/C". If the
  // base is no ancestor, the chain stays whole, but the UUIDs are stripped all the same.
  name.MoveParent(base, STDNAME_NULL);
  StripInstanceUuids(name);
}

// Clears UUIDs on the name and its parents but leaves those in the type chains, which StripUuids
// would clear too.
void CNameUtils::StripInstanceUuids(CRodizName& name) {
  CRodizName* p = &name;
  for (;;) {
    p->m_Uuid = CUuid();
    if (!p->HasParent()) break;
    p = p->m_pParent;
  }
}

BOOL CNameUtils::HasAnyParentOfType(const CRodizName& name, const CRodizTemplateName& templ) {
  // Starts with the parent, so the type of the name itself does not count. The bound of 999 is far
  // beyond any ordinary type chain.
  for (const CRodizName* p = &name; p->HasParent();) {
    p = p->GetParentObject();
    if (p->IsTypeOf(templ, 999)) return TRUE;
  }
  return FALSE;
}
