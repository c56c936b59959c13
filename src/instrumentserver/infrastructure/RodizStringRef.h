// A language-independent reference to a text: its UUID, and the text in one language once known.
#pragma once

#include "Uuid.h"

class CRodizContext;

// Derived references can replace the virtual hooks. In this plain form both substitution methods
// do nothing, and the text is whatever the constructor, SetString or loading put there.
class AMBRULE_API CRodizStringRef {
 public:
  enum ESTRINGREF_TYPES { STRINGREF_PLAIN = 0, STRINGREF_FORMATTED = 1 };

  CRodizStringRef() = default;
  explicit CRodizStringRef(const CUuid& uuid) : m_Uuid(uuid) {}
  CRodizStringRef(const CUuid& uuid, const CString& str, WORD wLanguage)
      : m_Uuid(uuid), m_strText(str), m_wLanguage(wLanguage) {}
  CRodizStringRef(const CRodizStringRef& other) = default;
  CRodizStringRef& operator=(const CRodizStringRef& other) = default;

  virtual ~CRodizStringRef() = default;
  virtual void Serialize(CArchive& ar);
  // The caller owns the result. A derived class has to override this, or the copy would be a plain
  // reference without its extra data.
  virtual CRodizStringRef* Duplicate() const { return new CRodizStringRef(*this); }
  virtual void PerformPremapSubstitution(CRodizContext* /*pContext*/) {}
  virtual void PerformSubstitution() {}
  virtual ESTRINGREF_TYPES GetType() const { return STRINGREF_PLAIN; }

  const CUuid& Uuid() const { return m_Uuid; }
  // Changes text and language together and leaves UUID and help id alone.
  void SetString(const CString& str, WORD wLanguage) {
    m_strText = str;
    m_wLanguage = wLanguage;
  }
  CString GetString() const;
  // Lets a reference be passed where a CString is expected, with the UUID fallback of GetString.
  operator CString() const { return GetString(); }
  WORD GetLanguage() const { return m_wLanguage; }
  DWORD GetHelpId() const { return m_dwHelpId; }
  void SetHelpId(DWORD dwHelpId) { m_dwHelpId = dwHelpId; }

 protected:
  CUuid m_Uuid;
  CString m_strText;
  // 0 means no language has been set, so an empty text counts as not yet known.
  WORD m_wLanguage = 0;
  DWORD m_dwHelpId = 0;
};

AMBRULE_API CArchive& operator<<(CArchive& ar, CRodizStringRef& ref);
AMBRULE_API CArchive& operator>>(CArchive& ar, CRodizStringRef& ref);
AMBRULE_API bool operator==(const CRodizStringRef& a, const CRodizStringRef& b);
AMBRULE_API bool operator!=(const CRodizStringRef& a, const CRodizStringRef& b);
AMBRULE_API void CopyElements(CRodizStringRef* pDest, const CRodizStringRef* pSrc, INT_PTR nCount);
AMBRULE_API void SerializeElements(CArchive& ar, CRodizStringRef* pRefs, INT_PTR nCount);
