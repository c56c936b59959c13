// Owners and access rights of stored objects.
#pragma once

#include "Array.h"
#include "AmbruleExport.h"

class CArchive;

// Pairs an owner name, compared without regard to case, with a mask that holds the owner's rights
// in the low four bits and everyone else's in the next four.
class AMBRULE_API CPrivilege {
 public:
  // Each OTHERS bit is the matching OWNER bit shifted left by four, which CheckPrivilege relies
  // on: 8 << 4 = 128.
  enum INTERNAL_PRIVILEGES {
    OWNER_READ = 1,
    OWNER_WRITE = 2,
    OWNER_RENAME = 4,
    OWNER_DELETE = 8,
    OTHERS_READ = 16,
    OTHERS_WRITE = 32,
    OTHERS_RENAME = 64,
    OTHERS_DELETE = 128
  };

  CPrivilege() = default;
  explicit CPrivilege(int nValue) : m_nValue(nValue) {}
  // An owner alone grants nothing, since the mask stays 0 until bits are added.
  explicit CPrivilege(const CString& strOwner) : m_strOwner(strOwner) {}
  CPrivilege(int nValue, const CString& strOwner) : m_strOwner(strOwner), m_nValue(nValue) {}
  CPrivilege(const CPrivilege&) = default;
  CPrivilege& operator=(const CPrivilege&) = default;
  virtual void Serialize(CArchive& ar);

  bool operator==(const CPrivilege& other) const;
  // All of nBits must be set; the owner plays no part here.
  BOOL HasPrivilege(int nBits) const { return (m_nValue & nBits) == nBits; }
  BOOL IsOwner(const CString& strUser) const { return m_strOwner.CompareNoCase(strUser) == 0; }
  int GetValue() const { return m_nValue; }
  CString& GetOwner() { return m_strOwner; }
  const CString& GetOwner() const { return m_strOwner; }
  void AddPrivilege(int nBits) { m_nValue |= nBits; }
  // Keeps only the low eight bits, so any higher bit is cleared along with nBits.
  void RemovePrivilege(int nBits) { m_nValue &= ~nBits & 0xFF; }
  static BOOL CheckPrivilege(const CPrivilege& object, const CPrivilege& user, int nWanted);

 private:
  CString m_strOwner;
  int m_nValue = 0;
};

AMBRULE_API CArchive& operator<<(CArchive& ar, CPrivilege& privilege);
AMBRULE_API CArchive& operator>>(CArchive& ar, CPrivilege& privilege);
// Writes or reads the items back to back without a count, so the caller must know nCount and pass
// constructed items.
AMBRULE_API void SerializeElements(CArchive& ar, CPrivilege* pItems, INT_PTR nCount);

class AMBRULE_API CPrivilegedObject {
 public:
  CPrivilegedObject() = default;
  CPrivilegedObject(const CPrivilegedObject&) = default;
  CPrivilegedObject& operator=(const CPrivilegedObject&) = default;
  virtual void Serialize(CArchive& ar) { m_Privilege.Serialize(ar); }
  CPrivilege& GetPrivilege() { return m_Privilege; }
  void SetPrivilege(const CPrivilege& privilege) { m_Privilege = privilege; }
  BOOL IsOwnedBy(const CString& strUser) const { return m_Privilege.IsOwner(strUser); }

 private:
  CPrivilege m_Privilege;
};
