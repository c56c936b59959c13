/*
 * A named attribute holds a value that several attributes can share and a mode that records how it
 * has been used. Copies share the value through a heap-allocated count, and code about to change
 * it calls Detach first to get a private copy. The typed writes follow one path: gate, detach, act
 * on the value, then let UpdateProperty move the mode through a table; a failure leaves the mode
 * alone. That mode decides whether Validate can succeed and whether Serialize writes the attribute
 * for a given selection.
 */
#include "Attribute.h"

#include "Archive.h"
#include "AttributeFactory.h"
#include "StdErrors.h"

IMPLEMENT_SERIAL(CAttribute, CObject, 1)

namespace {

// The row is the current mode and the column the access, both taken straight from the enum values,
// so reordering either enum breaks the table. The first row keeps an undefined attribute undefined
// when it is read and makes it modified when written. The last row leads back to hidden for every
// access.
const CAttribute::EPROPERTY_MODES kTransitions[7][6] = {
    // read, written, reset, cleared, read-only, hidden
    {CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_UNDEFINED,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_WRITABLE_READ, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_WRITABLE,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_WRITABLE_READ, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_WRITABLE,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY_READ, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_WRITABLE,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY_READ, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_READ_ONLY_READ, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_READ_ONLY,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_READ_ONLY_READ, CAttribute::PROPERTY_MODIFIED, CAttribute::PROPERTY_READ_ONLY,
     CAttribute::PROPERTY_UNDEFINED, CAttribute::PROPERTY_READ_ONLY_READ, CAttribute::PROPERTY_HIDDEN},
    {CAttribute::PROPERTY_HIDDEN, CAttribute::PROPERTY_HIDDEN, CAttribute::PROPERTY_HIDDEN,
     CAttribute::PROPERTY_HIDDEN, CAttribute::PROPERTY_HIDDEN, CAttribute::PROPERTY_HIDDEN},
};

// A leading decimal integer, as the C library's atoi reads it; 0 when there is none.
long DecimalValue(const CString& str) {
  int i = 0;
  const int n = str.GetLength();
  bool bNegative = false;
  // The index moves past either sign, but only a minus negates the result.
  if (i < n && (str[i] == u'+' || str[i] == u'-')) bNegative = str[i++] == u'-';
  long v = 0;
  // The limit on v ends the loop after nine significant digits, which keeps the result within 32
  // bits: "1234567890" gives 123456789, and "12abc" gives 12.
  for (; i < n && str[i] >= u'0' && str[i] <= u'9' && v < 100000000; ++i) v = v * 10 + (str[i] - u'0');
  return bNegative ? -v : v;
}

// Selection bits by mode: untouched 1, touched 2, read but not written 4.
WORD SelectionMask(CAttribute::EPROPERTY_MODES eMode) {
  switch (eMode) {
    case CAttribute::PROPERTY_UNDEFINED:
    case CAttribute::PROPERTY_WRITABLE:
    case CAttribute::PROPERTY_READ_ONLY:
    case CAttribute::PROPERTY_HIDDEN:
      return 0x0001;
    case CAttribute::PROPERTY_MODIFIED:
      return 0x0002;
    case CAttribute::PROPERTY_WRITABLE_READ:
    case CAttribute::PROPERTY_READ_ONLY_READ:
      // Bits 2 and 4 together: a selection of 2 takes both modified and read attributes, while a
      // selection of 4 takes just the read ones.
      return 0x0006;
    default:
      return 0;
  }
}

}  // namespace

// A count exists even while there is no value, so copying and releasing need no special case for
// an empty attribute.
CAttribute::CAttribute() : m_pShareCount(new DWORD(1)) {}

CAttribute::CAttribute(const CRodizAttribName& name, EPROPERTY_MODES eMode)
    : CRodizNamedCObject(name), m_eMode(eMode), m_pShareCount(new DWORD(1)) {
  // The name determines which kind of value is created.
  m_pValue = CAttributeFactory::CreateValueContainer(name);
  // Without a usable value the requested mode is overridden.
  if (!m_pValue || m_pValue->IsType(CAttribValue::ATTRIB_NONE)) m_eMode = PROPERTY_READ_ONLY;
}

CAttribute::CAttribute(const CAttribute& other)
    : CRodizNamedCObject(other), m_eMode(other.m_eMode), m_pValue(other.m_pValue), m_pShareCount(other.m_pShareCount) {
  // The count is a plain DWORD, so attributes that share a value must not be copied or released on
  // two threads at once.
  ++*m_pShareCount;
}

CAttribute::~CAttribute() { Release(); }

void CAttribute::Release() {
  // The last holder deletes the value and the count; earlier ones merely let go.
  if (--*m_pShareCount == 0) {
    delete m_pValue;
    delete m_pShareCount;
  }
  // No count is left after this point, so the caller must install one at once, as Take and the
  // assignment do, or be the destructor.
  m_pValue = nullptr;
  m_pShareCount = nullptr;
}

// Takes ownership of pValue, which may be null, and starts a new count for it.
void CAttribute::Take(CAttribValue* pValue) {
  Release();
  m_pValue = pValue;
  m_pShareCount = new DWORD(1);
}

void CAttribute::Detach() {
  // A sole holder may change the value in place, and an absent value needs no copy.
  if (*m_pShareCount <= 1 || !m_pValue) return;
  // Copied before the count is lowered, so a copy that throws leaves the sharing intact. With
  // three holders, the other two keep the old value and a count of 2, and this one starts again at
  // 1.
  CAttribValue* pCopy = m_pValue->Duplicate();
  --*m_pShareCount;
  m_pValue = pCopy;
  m_pShareCount = new DWORD(1);
}

CAttribute& CAttribute::operator=(const CAttribute& other) {
  if (this == &other) return *this;
  m_Name = other.m_Name;
  m_eMode = other.m_eMode;
  // Both already share this value, so name and mode are all there was to take over.
  if (m_pValue && m_pValue == other.m_pValue) return *this;
  Release();
  m_pValue = other.m_pValue;
  m_pShareCount = other.m_pShareCount;
  ++*m_pShareCount;
  return *this;
}

CAttribute& CAttribute::operator=(const CAttribValue& value) {
  // The duplicate is made before Take releases the old value, so assigning an attribute its own
  // value works.
  Take(value.Duplicate());
  UpdateProperty(ACCESSED_WRITTEN);
  return *this;
}

void CAttribute::SetName(const CRodizAttribName& name) {
  const BOOL bOldTyped = m_Name.HasType();
  const BOOL bNewTyped = name.HasType();
  // The same type means that the value still fits: only the name changes, and any sharing goes on.
  if (bOldTyped && bNewTyped && m_Name.GetType() == name.GetType()) {
    m_Name = name;
    return;
  }
  CAttribValue* pNew = CAttributeFactory::CreateValueContainer(name);
  // A value is carried over only between two typed names. It travels as text, and if the new kind
  // refuses that text, the fresh container stays as the factory made it.
  if (bOldTyped && bNewTyped && m_pValue) {
    Detach();
    CString str;
    if (m_pValue->Get(str) && pNew) pNew->Set(str, 0);  // carried over as far as the new kind accepts
  }
  // Done last, because the old value was needed as the source of the text.
  Take(pNew);
  m_Name = name;
}

void CAttribute::StripLanguageStrings() {
  m_Name.StripInstanceStrings();
  if (!m_pValue) return;
  // Other holders of the value keep their language strings.
  Detach();
  m_pValue->StripLanguageStrings();
}

// Const, because reads must record themselves too.
void CAttribute::UpdateProperty(EACCESSED_MODE eAccess) const {
  // Both numbers index the table, so anything outside it is ignored.
  if (m_eMode < 0 || m_eMode > PROPERTY_HIDDEN || eAccess < 0 || eAccess > ACCESSED_HIDDEN) return;
  m_eMode = kTransitions[m_eMode][eAccess];
}

// Lifting read-only is treated as a write: the mode becomes modified, not what it was before, and
// a hidden attribute stays hidden.
void CAttribute::MakeReadOnly(BOOL b) { UpdateProperty(b ? ACCESSED_READ_ONLY : ACCESSED_WRITTEN); }

// The table has no way out of hidden, so showing the attribute again sets the mode directly, and
// to read-only.
void CAttribute::MakeHidden(BOOL b) {
  if (b)
    UpdateProperty(ACCESSED_HIDDEN);
  else
    m_eMode = PROPERTY_READ_ONLY;
}

// An undefined mode fails even when the value itself would pass, which is what keeps a cleared
// attribute from comparing equal or serving as a refresh source.
BOOL CAttribute::Validate() const { return m_pValue && m_eMode != PROPERTY_UNDEFINED && m_pValue->Validate(); }

// ---- reads -----------------------------------------------------------------------------------------

#define Q_ATTRIBUTE_READ(Type)                      \
  BOOL CAttribute::Get(Type& v) const {             \
    if (!GateRead() || !m_pValue->Get(v)) return 0; \
    UpdateProperty(ACCESSED_READ);                  \
    return 1;                                       \
  }
// These reads use m_pValue straight after GateRead and so rely on it to refuse an attribute
// without a value. A read that fails leaves the mode unchanged.
Q_ATTRIBUTE_READ(CString)
Q_ATTRIBUTE_READ(CRodizStringRef)
Q_ATTRIBUTE_READ(CRodizName)
Q_ATTRIBUTE_READ(LONG)
Q_ATTRIBUTE_READ(double)

BOOL CAttribute::Get(ULONG& ul) const {
  LONG l;
  // Goes through the LONG read, which applies the gate and records the access, so neither is
  // repeated here.
  if (!Get(l)) return 0;
  ul = static_cast<ULONG>(l);
  return 1;
}

BOOL CAttribute::Get(CFormattedString& f) const {
  if (!m_pValue || !m_pValue->Get(f)) return 0;
  UpdateProperty(ACCESSED_WRITTEN);
  return 1;
}

BOOL CAttribute::Get(CObject& o) const {
  if (!m_pValue || !m_pValue->Get(o)) return 0;
  UpdateProperty(ACCESSED_READ);
  return 1;
}

// Generates two reads per list type. The changeable one passes the write gate, detaches and counts
// as a write at once, because edits made later through the pointer cannot be noticed. The const
// one leaves the sharing in place and counts as a read.
#define Q_ATTRIBUTE_LIST(List)                                        \
  BOOL CAttribute::Get(List*& p) {                                    \
    if (!GateWrite(FALSE)) return 0;                                  \
    Detach();                                                         \
    const List* pc = nullptr;                                         \
    if (!m_pValue->Get(pc)) return 0;                                 \
    p = const_cast<List*>(pc); /* the value's own list, changeable */ \
    UpdateProperty(ACCESSED_WRITTEN);                                 \
    return 1;                                                         \
  }                                                                   \
  BOOL CAttribute::Get(const List*& p) const {                        \
    if (!m_pValue || !m_pValue->Get(p)) return 0;                     \
    UpdateProperty(ACCESSED_READ);                                    \
    return 1;                                                         \
  }
Q_ATTRIBUTE_LIST(CStringArray)
Q_ATTRIBUTE_LIST(CFormattedStringArray)
Q_ATTRIBUTE_LIST(CNameChoiceArray)
Q_ATTRIBUTE_LIST(CLongChoiceArray)
Q_ATTRIBUTE_LIST(CDoubleChoiceArray)

CObject* CAttribute::PointerToDataValue() {
  if (!m_pValue) return nullptr;
  // The caller may write through the returned pointer, so it must lead to a private copy, and the
  // access is recorded as a write straight away.
  Detach();
  CObject* p = nullptr;
  if (!m_pValue->Get(p)) return nullptr;
  UpdateProperty(ACCESSED_WRITTEN);
  return p;
}

const CObject* CAttribute::PointerToDataValue() const {
  auto* self = const_cast<CAttribute*>(this);
  if (!m_pValue) return nullptr;
  // Even the const form detaches, so the pointer leads into this attribute's own copy and not into
  // one that other holders share. Detach changes members, hence the cast above.
  self->Detach();
  CObject* p = nullptr;
  if (!m_pValue->Get(p)) return nullptr;
  UpdateProperty(ACCESSED_READ);
  return p;
}

// ---- writes ----------------------------------------------------------------------------------------

#define Q_ATTRIBUTE_WRITE(Op, Type)                        \
  BOOL CAttribute::Op(Type v, BOOL bForce) {               \
    if (!GateWrite(bForce)) return 0;                      \
    Detach();                                              \
    if (!m_pValue->Op(v, bForce)) return 0;                \
    UpdateProperty(ACCESSED_WRITTEN);                      \
    return 1;                                              \
  }
// The force flag goes to both the gate and the value. Detaching comes before the write so that
// other holders do not see it; if the value then refuses, this attribute keeps its private copy
// and its old mode.
Q_ATTRIBUTE_WRITE(Set, const CString&)
Q_ATTRIBUTE_WRITE(Set, const CRodizStringRef&)
Q_ATTRIBUTE_WRITE(Set, const CFormattedString&)
Q_ATTRIBUTE_WRITE(Set, const CRodizName&)
Q_ATTRIBUTE_WRITE(Set, LONG)
Q_ATTRIBUTE_WRITE(Set, double)
Q_ATTRIBUTE_WRITE(Set, const CObject&)
Q_ATTRIBUTE_WRITE(Set, const CStringArray&)
Q_ATTRIBUTE_WRITE(Set, const CFormattedStringArray&)
Q_ATTRIBUTE_WRITE(Set, const CNameChoiceArray&)
Q_ATTRIBUTE_WRITE(Set, const CLongChoiceArray&)
Q_ATTRIBUTE_WRITE(Set, const CDoubleChoiceArray&)
Q_ATTRIBUTE_WRITE(Append, const CString&)
Q_ATTRIBUTE_WRITE(Append, const CRodizStringRef&)
Q_ATTRIBUTE_WRITE(Append, const CRodizName&)
Q_ATTRIBUTE_WRITE(Append, LONG)
Q_ATTRIBUTE_WRITE(Append, double)

BOOL CAttribute::Clear(BOOL bForce) {
  if (!GateWrite(bForce)) return 0;
  Detach();
  if (!m_pValue->Clear()) return 0;
  // Leaves a visible attribute undefined, so Validate fails until something is written again.
  UpdateProperty(ACCESSED_CLEARED);
  return 1;
}

BOOL CAttribute::SetFromChoice(int nIndex, BOOL bForce) {
  if (!GateWrite(bForce)) return 0;
  Detach();
  // Force opens the gate but is not passed on, so the value decides by itself whether the index is
  // acceptable.
  if (!m_pValue->SetFromChoice(nIndex)) return 0;
  UpdateProperty(ACCESSED_WRITTEN);
  return 1;
}

BOOL CAttribute::Refresh(const CAttribute& src, BOOL bForce) {
  // Validating the source also proves that it has a value, which is dereferenced below.
  if (!GateWrite(bForce) || !src.Validate()) return 0;
  Detach();
  if (!m_pValue->Refresh(*src.m_pValue)) return 0;
  UpdateProperty(ACCESSED_WRITTEN);
  return 1;
}

BOOL CAttribute::Refresh(const CAttribValue& value, BOOL bForce) {
  // A bare value has no mode, so its own validation is the whole test of the source.
  if (!GateWrite(bForce) || !value.Validate()) return 0;
  Detach();
  if (!m_pValue->Refresh(value)) return 0;
  UpdateProperty(ACCESSED_WRITTEN);
  return 1;
}

int CAttribute::CurrentChoice() const { return m_pValue ? m_pValue->CurrentChoice() : 0; }

CString CAttribute::GetAsString() const {
  CString str;
  // A failed read gives an empty text, the same as an empty value; callers that must tell them
  // apart use Get.
  return Get(str) ? str : CString();
}

BOOL CAttribute::operator==(const CAttribute& other) const {
  // Two attributes that fail validation are unequal, and an undefined one does not even equal
  // itself.
  if (!Validate() || !other.Validate() || !m_pValue->operator==(*other.m_pValue)) return FALSE;
  // A match tells the caller what the value is, so it counts as a read of this side; a mismatch is
  // not recorded.
  UpdateProperty(ACCESSED_READ);
  return TRUE;
}

BOOL CAttribute::operator==(const CAttribValue& value) const {
  if (!Validate() || !value.Validate() || !m_pValue->operator==(value)) return FALSE;
  UpdateProperty(ACCESSED_READ);
  return TRUE;
}

void CAttribute::ThrowTypeMismatch() const {
  CRodizMessage error(STDERROR_ATTRIB_TYPE_MISMATCH);
  // The name goes into the message so that the reader learns which attribute was asked for the
  // wrong type.
  error.GetReason().AttribParameter(1) = CAttribValueName(m_Name);
  throw error;
}

CAttribValue& CAttribute::Value() {
  // The call throws and does not return, so the value is present below.
  if (!m_pValue) ThrowTypeMismatch();
  // The reference allows changes, so the value is made private first. Neither the gate nor the
  // mode is involved here.
  Detach();
  return *m_pValue;
}

CAttribRange& CAttribute::Range() {
  // Callers get a usable reference even without a value, but what they set on it does not belong
  // to this attribute.
  if (!m_pValue) return CAttribValue::EmptyRange();
  Detach();
  return m_pValue->Range();
}

CAttribDependents& CAttribute::Dependents() {
  if (!m_pValue) return CAttribValue::EmptyDependents();
  Detach();
  return m_pValue->Dependents();
}

void CAttribute::SetFormatOptions(DWORD dwOptions) {
  if (!m_pValue) return;
  Detach();
  m_pValue->SetFormatOptions(dwOptions);
}

BOOL CAttribute::SetFormatString(const WCHAR* pszFormat) {
  if (!m_pValue || !pszFormat || !*pszFormat) return FALSE;
  CString strRest(pszFormat);
  // Items take effect as they are reached: "maxlength=20,other=1" sets the length to 20 and then
  // returns FALSE for the unknown key.
  for (;;) {
    const int nComma = strRest.Find(u',');
    const CString strItem = nComma < 0 ? strRest : strRest.Left(nComma);
    // An empty item is fine at the end of the text, so one trailing comma is accepted; a leading
    // or doubled comma leaves text behind and fails.
    if (strItem.IsEmpty()) return strRest.IsEmpty();
    const int nEq = strItem.Find(u'=');
    const CString strKey = nEq < 0 ? strItem : strItem.Left(nEq);
    const CString strValue = nEq < 0 ? CString() : strItem.Mid(nEq + 1);
    // An item without an equals sign has an empty value and is refused here as well.
    if (strKey.IsEmpty() || strValue.IsEmpty()) return FALSE;
    if (strKey.CompareNoCase(u"maxlength") == 0) {
      Detach();
      // Parsing stops at the first character that is not a digit: "20px" counts as 20, and a text
      // without a leading number as 0.
      m_pValue->Range().SetFieldSize(static_cast<WORD>(DecimalValue(strValue)));
    } else if (strKey.CompareNoCase(u"defaultsuffix") == 0) {
      Detach();
      CSuffixArray suffixes;
      m_pValue->Range().GetSuffixes(suffixes, -1);
      BOOL bFound = FALSE;
      for (INT_PTR i = 0; i < suffixes.GetSize() && !bFound; ++i) {
        // The suffix must already belong to the range. Its text is matched with its case, while
        // the keys ignore case.
        if (suffixes[i].SuffixRef().GetString() == strValue) {
          m_pValue->Range().SetDefaultOutputSuffix(suffixes[i].SuffixRef(), -1);
          bFound = TRUE;
        }
      }
      if (!bFound) return FALSE;
    } else {
      return FALSE;
    }
    // After the last item the rest is empty, and the next pass ends the loop with TRUE.
    strRest = nComma < 0 ? CString() : strRest.Mid(nComma + 1);
  }
}

CString CAttribute::GetFormatString() const {
  if (!m_pValue) return CString();
  CString str;
  CRodizStringRef suffix;
  if (m_pValue->Range().GetDefaultOutputSuffix(suffix, -1)) str += u",defaultsuffix=" + suffix.GetString();
  // Each part brings its own leading comma: a field size of 20 without a default suffix gives
  // ",maxlength=20".
  str.AppendFormat(u",maxlength=%i", static_cast<int>(m_pValue->Range().GetMaxFieldSize()));
  return str;
}

void CAttribute::PerformPremapSubstitution(const CRodizContext& context) {
  if (!m_pValue) return;
  // Substitution may rewrite the value, and the other holders must keep theirs as it was.
  Detach();
  m_pValue->PerformPremapSubstitution(context);
}

void CAttribute::PerformSubstitution() {
  if (!m_pValue) return;
  Detach();
  m_pValue->PerformSubstitution();
}

// ---- archive ---------------------------------------------------------------------------------------

CAttribute::EPROPERTY_MODES CAttribute::ReadPropertyMode(LONG nMode) {
  // The number comes from the archive and later indexes the transition table, so it is checked
  // before the cast.
  if (nMode < PROPERTY_UNDEFINED || nMode > PROPERTY_HIDDEN) AfxThrowArchiveException(CArchiveException::badIndex);
  return static_cast<EPROPERTY_MODES>(nMode);
}

void CAttribute::Serialize(CArchive& ar, WORD wSelection) {
  if (ar.IsStoring()) {
    // One common bit is enough: a modified attribute has mask 2, so a selection of 6 writes it and
    // a selection of 1 skips it.
    const BOOL bWrite = (SelectionMask(m_eMode) & wSelection) != 0;
    // This word heads the record: 0 says that nothing follows. A written attribute shares a bit
    // with the selection, so its word cannot be 0.
    ar << static_cast<WORD>(bWrite ? wSelection : 0);
    if (!bWrite) return;
    m_Name.Serialize(ar);
    ar << static_cast<LONG>(m_eMode);
    ar << static_cast<const CAttribValue*>(m_pValue);
    return;
  }
  WORD w;
  ar >> w;
  if (w == 0) {
    // A skipped attribute loses its value on loading but keeps its present name and mode.
    Take(nullptr);
    return;
  }
  m_Name.Serialize(ar);
  LONG nMode;
  ar >> nMode;
  const EPROPERTY_MODES eMode = ReadPropertyMode(nMode);
  CAttribValue* pValue = nullptr;
  ar >> pValue;
  // Mode and value are replaced only after everything has been read, so an archive error before
  // this leaves both as they were, although the name may already be the new one.
  m_eMode = eMode;
  Take(pValue);
}

void SerializeElements(CArchive& ar, CAttribute* pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}

void SerializeElements(CArchive& ar, CAttribute** pItems, INT_PTR nCount) {
  // A null slot leaves no trace in the archive, and loading creates no attributes, so the array
  // must already hold objects in the same positions as when it was stored.
  for (INT_PTR i = 0; i < nCount; ++i)
    if (pItems[i]) pItems[i]->Serialize(ar);
}

void DestructElements(CAttribute** pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) {
    // The pointer array owns its attributes. Deleting null does nothing, and the reset below keeps
    // a second call from deleting twice.
    delete pItems[i];
    pItems[i] = nullptr;
  }
}
