// A coded text with up to nine typed parameters, filled from a printf-style format or one by one,
// and substituted into the text ("$1".."$9") where the text is rendered.
#pragma once

#include <cstdarg>
#include <iosfwd>
#include <memory>

#include "RodizStringRef.h"

class AMBRULE_API CValueContainer {
 public:
  enum EVALUE_TYPES { VALUE_NONE = 0, VALUE_STRING = 1, VALUE_STREAM = 2, VALUE_ATTRIB = 3 };

  virtual ~CValueContainer() = default;
  virtual void Serialize(CArchive& ar) = 0;
  virtual CString GetString() = 0;
  virtual EVALUE_TYPES GetType() const { return VALUE_NONE; }
  virtual void PerformPremapSubstitution(CRodizContext* /*pContext*/) {}
  virtual void PerformSubstitution() {}
};

class AMBRULE_API CStringContainer : public CValueContainer {
 public:
  explicit CStringContainer(const CString& str = CString()) : m_str(str) {}
  void Serialize(CArchive& ar) override;
  CString GetString() override { return m_str; }
  EVALUE_TYPES GetType() const override { return VALUE_STRING; }

 private:
  CString m_str;
};

// A narrow text stream; its text converts by the ANSI code page.
class AMBRULE_API CStreamContainer : public CValueContainer {
 public:
  CStreamContainer();
  CStreamContainer(const CStreamContainer& other);  // its own stream with the same text
  CStreamContainer& operator=(const CStreamContainer& other);
  ~CStreamContainer() override;
  void Serialize(CArchive& ar) override;
  CString GetString() override;
  EVALUE_TYPES GetType() const override { return VALUE_STREAM; }
  std::ostream& GetStream();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

class CAttribValue;
class CAttribute;
class CRodizName;
class CFormattedString;

// One attribute value, always the container's own duplicate.
class AMBRULE_API CAttribContainer : public CValueContainer {
 public:
  CAttribContainer() = default;
  CAttribContainer(const CAttribContainer& other);
  ~CAttribContainer() override;
  CAttribContainer& operator=(const CAttribContainer& other);
  CAttribContainer& operator=(const CAttribValue& value);
  CAttribContainer& operator=(const CRodizName& name);
  CAttribContainer& operator=(const CRodizStringRef& ref);
  CAttribContainer& operator=(const CFormattedString& f);
  void Serialize(CArchive& ar) override;
  CString GetString() override;
  EVALUE_TYPES GetType() const override { return VALUE_ATTRIB; }
  void PerformPremapSubstitution(CRodizContext* pContext) override;
  void PerformSubstitution() override;
  const CAttribValue* GetValue() const { return m_pValue; }

 private:
  void Hold(CAttribValue* pValue);
  CAttribValue* m_pValue = nullptr;
};

class AMBRULE_API CFormattedString : public CRodizStringRef {
 public:
  enum { NO_PARAMS = 9 };

  explicit CFormattedString(const CUuid& uuid = CUuid());
  explicit CFormattedString(const CRodizStringRef& ref);
  CFormattedString(const CFormattedString& other);
  CFormattedString& operator=(const CFormattedString& other);
  ~CFormattedString() override;

  void Serialize(CArchive& ar) override;
  CRodizStringRef* Duplicate() const override { return new CFormattedString(*this); }
  void PerformPremapSubstitution(CRodizContext* pContext) override;
  void PerformSubstitution() override;
  ESTRINGREF_TYPES GetType() const override { return STRINGREF_FORMATTED; }

  // Fills parameters 1.. from the conversions of a wide printf-style format; the words around
  // the conversions are dropped (the wording comes from the text the UUID names).
  template <class... A>
  void Format(const WCHAR* pszFormat, const A&... args) {
    FormatVa_(pszFormat, qstring_detail::VarArg(args)...);
  }
  void FormatV(const WCHAR* pszFormat, va_list args);
  void FormatVa_(const WCHAR* pszFormat, ...);
  std::ostream& StreamParameter(int n);
  CAttribContainer& AttribParameter(int n);
  int GetNoParams() const { return NO_PARAMS; }
  CValueContainer* GetParameter(int n) const;  // null for an empty slot or n outside 1..9
  CString GetParameterText(int n) const { return const_cast<CFormattedString*>(this)->GetParameterString(n); }

 private:
  virtual CString GetParameterString(int n);
  void SetParamsFromFormattedString(const CString& strExpanded);
  void FreeSlot(int n);

  CValueContainer* m_pParams[NO_PARAMS] = {};
};

AMBRULE_API void CopyElements(CFormattedString* pDest, const CFormattedString* pSrc, INT_PTR nCount);
AMBRULE_API void SerializeElements(CArchive& ar, CFormattedString* pItems, INT_PTR nCount);
