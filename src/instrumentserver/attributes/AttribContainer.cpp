// The formatted-string parameter that holds an attribute value.
#include "Archive.h"
#include "AttribValue.h"
#include "FormattedString.h"

// The copy is deep: Duplicate gives this container its own object, which the deleting destructor
// depends on, since two containers sharing one value would free it twice.
CAttribContainer::CAttribContainer(const CAttribContainer& other) : CValueContainer() {
  if (other.m_pValue) m_pValue = other.m_pValue->Duplicate();
}

CAttribContainer::~CAttribContainer() { delete m_pValue; }

// Takes ownership of pValue, which may be null. It must come from new and must not be the value
// already held, because the old one is deleted before the pointer is stored.
void CAttribContainer::Hold(CAttribValue* pValue) {
  delete m_pValue;
  m_pValue = pValue;
}

CAttribContainer& CAttribContainer::operator=(const CAttribContainer& other) {
  if (this != &other) Hold(other.m_pValue ? other.m_pValue->Duplicate() : nullptr);
  return *this;
}

CAttribContainer& CAttribContainer::operator=(const CAttribValue& value) {
  // Duplicate runs before Hold deletes the old value, so the argument may be the very value this
  // container holds.
  Hold(value.Duplicate());
  return *this;
}

CAttribContainer& CAttribContainer::operator=(const CRodizName& name) {
  Hold(new CAttribValueName(name));
  return *this;
}

CAttribContainer& CAttribContainer::operator=(const CRodizStringRef& ref) {
  Hold(new CAttribValueStringRef(ref));
  return *this;
}

CAttribContainer& CAttribContainer::operator=(const CFormattedString& f) {
  Hold(new CAttribValueStringRefFormatted(f));
  return *this;
}

void CAttribContainer::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<const CAttribValue*>(m_pValue);
    return;
  }
  // The value reference image, with code 0 meaning no value here.
  LONG nType;
  ar >> nType;
  if (nType == 0) {
    Hold(nullptr);
    return;
  }
  // The new value stays in the unique_ptr until it has loaded completely. If Serialize throws, it
  // is freed and the container keeps its former value.
  std::unique_ptr<CAttribValue> pNew(CreateAttribValueOfType(nType));
  if (!pNew) AfxThrowArchiveException(CArchiveException::badClass);
  pNew->Serialize(ar, CAttribValue::SERIALIZE_ALL);
  Hold(pNew.release());
}

CString CAttribContainer::GetString() {
  CString str;
  if (m_pValue) m_pValue->Get(str);
  return m_pValue ? str : CString();
}

void CAttribContainer::PerformPremapSubstitution(CRodizContext* pContext) {
  if (m_pValue && pContext) m_pValue->PerformPremapSubstitution(*pContext);
}

void CAttribContainer::PerformSubstitution() {
  if (m_pValue) m_pValue->PerformSubstitution();
}
