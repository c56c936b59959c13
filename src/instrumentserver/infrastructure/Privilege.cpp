/*
 * Compares, checks and archives privileges, each an owner name plus a bit mask of rights.
 * CheckPrivilege wants the bits set in both masks, and the stream operators and SerializeElements
 * all go through CPrivilege::Serialize.
 */
#include "Privilege.h"

#include "Archive.h"

bool CPrivilege::operator==(const CPrivilege& other) const {
  return m_nValue == other.m_nValue && m_strOwner.CompareNoCase(other.m_strOwner) == 0;
}

BOOL CPrivilege::CheckPrivilege(const CPrivilege& object, const CPrivilege& user, int nWanted) {
  // When the owners differ, a wanted 2 (OWNER_WRITE) becomes 32 (OTHERS_WRITE), and the user's
  // mask is tested with the shifted bits too.
  if (!object.IsOwner(user.m_strOwner)) nWanted <<= 4;  // the rights of others apply
  return (object.m_nValue & nWanted) == nWanted && (user.m_nValue & nWanted) == nWanted;
}

void CPrivilege::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strOwner << static_cast<LONG>(m_nValue);
  } else {
    LONG n;
    ar >> m_strOwner >> n;
    m_nValue = n;
  }
}

CArchive& operator<<(CArchive& ar, CPrivilege& privilege) {
  privilege.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CPrivilege& privilege) {
  privilege.Serialize(ar);
  return ar;
}

void SerializeElements(CArchive& ar, CPrivilege* pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}
