/*
 * Archives, compares and prints text references. The UUID is the identity; text, language and help
 * id travel with it in the archive but do not affect equality.
 */
#include "RodizStringRef.h"

#include "Archive.h"

void CRodizStringRef::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    m_Uuid.Write(ar);
    // The loading branch must read in this same order: UUID, language, text, help id.
    ar << static_cast<WORD>(m_wLanguage) << m_strText << static_cast<DWORD>(m_dwHelpId);
  } else {
    m_Uuid.Read(ar);
    WORD wLanguage;
    DWORD dwHelpId;
    ar >> wLanguage >> m_strText >> dwHelpId;
    m_wLanguage = wLanguage;
    m_dwHelpId = dwHelpId;
  }
}

CString CRodizStringRef::GetString() const {
  // A set language makes even an empty text valid; otherwise the UUID's text stands in for the
  // missing one.
  if (m_wLanguage != 0 || !m_strText.IsEmpty()) return m_strText;
  if (m_Uuid.IsNull()) return CString();
  return m_Uuid.GetString();
}

CArchive& operator<<(CArchive& ar, CRodizStringRef& ref) {
  ref.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CRodizStringRef& ref) {
  ref.Serialize(ar);
  return ar;
}

// References to the same text in different languages are equal.
bool operator==(const CRodizStringRef& a, const CRodizStringRef& b) { return a.Uuid() == b.Uuid(); }
bool operator!=(const CRodizStringRef& a, const CRodizStringRef& b) { return !(a == b); }

void CopyElements(CRodizStringRef* pDest, const CRodizStringRef* pSrc, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

void SerializeElements(CArchive& ar, CRodizStringRef* pRefs, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pRefs[i].Serialize(ar);
}
