// A named, typed and validated parameter: a name whose type chain decides the kind of value, a value
// shared between copies until one of them changes it, and an access mode with read/written marks.
#pragma once

#include "AttribValueArrays.h"

// Typed access funnels through a few private helpers: Assign, Read and ListOrThrow wrap the Set
// and Get overloads, while GateWrite and GateRead state when a value may be changed or read. The
// value and its share count are raw pointers, so copying, assigning and destroying have to keep
// the count in step with the number of attributes that hold the value.
class AMBRULE_API CAttribute : public CRodizNamedCObject {
  // MFC serialisation needs the default constructor declared below and one matching
  // IMPLEMENT_SERIAL in a source file.
  DECLARE_SERIAL(CAttribute)
 public:
  // Modes are exclusive states, not flags. Their numbers also come back from images through
  // ReadPropertyMode, so renumbering would change the meaning of stored attributes.
  enum EPROPERTY_MODES {
    PROPERTY_UNDEFINED = 0,
    PROPERTY_WRITABLE = 1,
    PROPERTY_WRITABLE_READ = 2,
    PROPERTY_MODIFIED = 3,
    PROPERTY_READ_ONLY = 4,
    PROPERTY_READ_ONLY_READ = 5,
    PROPERTY_HIDDEN = 6
  };
  // Events passed to UpdateProperty, numbered apart from the modes: 5 is ACCESSED_HIDDEN here but
  // PROPERTY_READ_ONLY_READ above, so never cast one enumeration to the other.
  enum EACCESSED_MODE {
    ACCESSED_READ = 0,
    ACCESSED_WRITTEN = 1,
    ACCESSED_RESET = 2,
    ACCESSED_CLEARED = 3,
    ACCESSED_READ_ONLY = 4,
    ACCESSED_HIDDEN = 5
  };

  CAttribute();
  CAttribute(const CRodizAttribName& name, EPROPERTY_MODES eMode);
  CAttribute(const CAttribute& other);
  ~CAttribute() override;
  CAttribute& operator=(const CAttribute& other);
  CAttribute& operator=(const CAttribValue& value);

  // Builds a fresh name from the inherited m_Name, so changing the result does not rename the
  // attribute.
  CRodizAttribName GetName() const { return CRodizAttribName(m_Name); }
  // Declaring this overload would hide the base class versions, hence the using line that follows.
  void SetName(const CRodizAttribName& name);
  using CRodizNamedCObject::SetName;
  void StripLanguageStrings();

  // Stores the mode directly and so replaces any read or modified mark; UpdateProperty is the call
  // that takes an access event instead.
  void SetProperty(EPROPERTY_MODES eMode) { m_eMode = eMode; }
  EPROPERTY_MODES GetProperty() const { return m_eMode; }
  // Const because reading through a const attribute may leave a mark; m_eMode is mutable for this.
  void UpdateProperty(EACCESSED_MODE eAccess) const;
  void MakeReadOnly(BOOL b);
  // Both read-only modes count: testing for PROPERTY_READ_ONLY alone would miss an attribute in
  // mode 5.
  BOOL IsReadOnly() const { return m_eMode == PROPERTY_READ_ONLY || m_eMode == PROPERTY_READ_ONLY_READ; }
  void MakeHidden(BOOL b);
  BOOL IsHidden() const { return m_eMode == PROPERTY_HIDDEN; }
  BOOL Validate() const;

  BOOL Get(CString& str) const;
  BOOL Get(CRodizStringRef& ref) const;
  BOOL Get(CRodizName& name) const;
  BOOL Get(LONG& l) const;
  BOOL Get(ULONG& ul) const;
  BOOL Get(double& d) const;
  BOOL Get(CFormattedString& f) const;
  BOOL Get(CObject& o) const;
  // The pointer overloads hand out the list itself instead of filling a caller's copy; the const
  // versions give a view that cannot be edited.
  BOOL Get(CStringArray*& p);
  BOOL Get(CFormattedStringArray*& p);
  BOOL Get(CNameChoiceArray*& p);
  BOOL Get(CLongChoiceArray*& p);
  BOOL Get(CDoubleChoiceArray*& p);
  BOOL Get(const CStringArray*& p) const;
  BOOL Get(const CFormattedStringArray*& p) const;
  BOOL Get(const CNameChoiceArray*& p) const;
  BOOL Get(const CLongChoiceArray*& p) const;
  BOOL Get(const CDoubleChoiceArray*& p) const;
  CObject* PointerToDataValue();
  const CObject* PointerToDataValue() const;

  BOOL Set(const CString& str, BOOL bForce = FALSE);
  BOOL Set(const CRodizStringRef& ref, BOOL bForce = FALSE);
  BOOL Set(const CFormattedString& f, BOOL bForce = FALSE);
  BOOL Set(const CRodizName& name, BOOL bForce = FALSE);
  BOOL Set(LONG l, BOOL bForce = FALSE);
  // Goes through the LONG overload, so values above 2147483647 arrive negative: 4294967295 becomes
  // -1.
  BOOL Set(ULONG ul, BOOL bForce = FALSE) { return Set(static_cast<LONG>(ul), bForce); }
  BOOL Set(double d, BOOL bForce = FALSE);
  BOOL Set(const CObject& o, BOOL bForce = FALSE);
  BOOL Set(const CStringArray& a, BOOL bForce = FALSE);
  BOOL Set(const CFormattedStringArray& a, BOOL bForce = FALSE);
  BOOL Set(const CNameChoiceArray& a, BOOL bForce = FALSE);
  BOOL Set(const CLongChoiceArray& a, BOOL bForce = FALSE);
  BOOL Set(const CDoubleChoiceArray& a, BOOL bForce = FALSE);
  BOOL Append(const CString& str, BOOL bForce = FALSE);
  BOOL Append(const CRodizStringRef& ref, BOOL bForce = FALSE);
  BOOL Append(const CRodizName& name, BOOL bForce = FALSE);
  BOOL Append(LONG l, BOOL bForce = FALSE);
  BOOL Append(double d, BOOL bForce = FALSE);
  BOOL Clear(BOOL bForce = FALSE);
  BOOL SetFromChoice(int nIndex, BOOL bForce = FALSE);
  BOOL Refresh(const CAttribute& src, BOOL bForce = FALSE);
  BOOL Refresh(const CAttribValue& value, BOOL bForce = FALSE);
  BOOL SetFromString(const CString& str, BOOL bForce = FALSE) { return Set(str, bForce); }
  int CurrentChoice() const;
  CString GetAsString() const;

  // Typed shorthands: assignment sets without force; conversion reads into a default datum.
  CAttribute& operator=(const CString& v) { return Assign(v); }
  CAttribute& operator=(const CRodizStringRef& v) { return Assign(v); }
  CAttribute& operator=(const CFormattedString& v) { return Assign(v); }
  CAttribute& operator=(const CRodizName& v) { return Assign(v); }
  // A plain int converts equally well to LONG, ULONG and double, so assigning one is ambiguous;
  // cast it or use a typed variable.
  CAttribute& operator=(LONG v) { return Assign(v); }
  CAttribute& operator=(ULONG v) { return Assign(v); }
  CAttribute& operator=(double v) { return Assign(v); }
  CAttribute& operator=(const CStringArray& v) { return Assign(v); }
  CAttribute& operator=(const CFormattedStringArray& v) { return Assign(v); }
  CAttribute& operator=(const CNameChoiceArray& v) { return Assign(v); }
  CAttribute& operator=(const CLongChoiceArray& v) { return Assign(v); }
  CAttribute& operator=(const CDoubleChoiceArray& v) { return Assign(v); }
  operator CString() const { return Read<CString>(); }
  operator CRodizStringRef() const { return Read<CRodizStringRef>(); }
  operator CFormattedString() const { return Read<CFormattedString>(); }
  operator CRodizName() const { return Read<CRodizName>(); }
  operator LONG() const { return Read<LONG>(); }
  operator ULONG() const { return Read<ULONG>(); }
  operator double() const { return Read<double>(); }
  // Throw STDERROR_ATTRIB_TYPE_MISMATCH when the value holds no such list.
  operator CStringArray&() { return ListOrThrow<CStringArray>(); }
  operator CFormattedStringArray&() { return ListOrThrow<CFormattedStringArray>(); }
  operator CNameChoiceArray&() { return ListOrThrow<CNameChoiceArray>(); }
  operator CLongChoiceArray&() { return ListOrThrow<CLongChoiceArray>(); }
  operator CDoubleChoiceArray&() { return ListOrThrow<CDoubleChoiceArray>(); }

  BOOL operator==(const CAttribute& other) const;
  BOOL operator==(const CAttribValue& value) const;
  // Defined as the negation of equality, so the two operators cannot disagree.
  BOOL operator!=(const CAttribute& other) const { return !(*this == other); }
  BOOL operator!=(const CAttribValue& value) const { return !(*this == value); }

  CAttribValue& Value();
  // Forwards to the non-const accessor, so whatever that one does to the attribute also happens
  // here. Range and Dependents follow the same pattern.
  const CAttribValue& Value() const { return const_cast<CAttribute*>(this)->Value(); }
  CAttribRange& Range();
  const CAttribRange& Range() const { return const_cast<CAttribute*>(this)->Range(); }
  CAttribDependents& Dependents();
  const CAttribDependents& Dependents() const { return const_cast<CAttribute*>(this)->Dependents(); }
  void SetFormatOptions(DWORD dwOptions);
  BOOL SetFormatString(const WCHAR* pszFormat);
  CString GetFormatString() const;
  BOOL HasValue() const { return m_pValue != nullptr; }
  // Compares pointers, not contents: equal values held separately give FALSE, and so do two
  // attributes without a value.
  BOOL SharesValueWith(const CAttribute& other) const { return m_pValue && m_pValue == other.m_pValue; }

  // The archive entry point fixes the selection at 15; call the two-argument form for any other
  // selection.
  void Serialize(CArchive& ar) override { Serialize(ar, 15); }
  void Serialize(CArchive& ar, WORD wSelection);
  // A mode read from an image; a value outside the enumeration is an archive error.
  static EPROPERTY_MODES ReadPropertyMode(LONG nMode);

  void PerformPremapSubstitution(const CRodizContext& context);
  void PerformSubstitution();

 private:
  template <class T>
  CAttribute& Assign(const T& v) {
    // The result of Set is dropped, so an assignment that was refused goes unnoticed. Call Set
    // directly where that matters.
    Set(v, FALSE);
    return *this;
  }
  template <class T>
  T Read() const {
    // Value-initialised, so numbers start at 0. The result of Get is ignored, and a caller cannot
    // tell a failed read from a stored 0.
    T v{};
    Get(v);
    return v;
  }
  template <class LIST>
  LIST& ListOrThrow() {
    LIST* p = nullptr;
    // Both the result and the pointer are checked, so the dereference below never sees null.
    if (!Get(p) || !p) ThrowTypeMismatch();
    return *p;
  }
  [[noreturn]] void ThrowTypeMismatch() const;
  // Force overrides read-only but not a missing value: mode 5 is refused with FALSE and allowed
  // with TRUE, while a null m_pValue is refused either way.
  BOOL GateWrite(BOOL bForce) const { return m_pValue && (bForce || !IsReadOnly()); }
  // Only the undefined mode blocks reading; hidden and read-only attributes pass.
  BOOL GateRead() const { return m_pValue && m_eMode != PROPERTY_UNDEFINED; }
  void Detach();
  void Release();
  void Take(CAttribValue* pValue);

  // Read-only unless a constructor chooses another mode.
  mutable EPROPERTY_MODES m_eMode = PROPERTY_READ_ONLY;
  CAttribValue* m_pValue = nullptr;
  // Has no initialiser here, unlike the two fields above, so every constructor must set it.
  DWORD* m_pShareCount;
};

// Overloads that MFC collection templates prefer to their generic helper, which copies raw bytes
// and would store addresses for pointer elements. They must be visible where such a collection is
// instantiated.
AMBRULE_API void SerializeElements(CArchive& ar, CAttribute* pItems, INT_PTR nCount);
AMBRULE_API void SerializeElements(CArchive& ar, CAttribute** pItems, INT_PTR nCount);
AMBRULE_API void DestructElements(CAttribute** pItems, INT_PTR nCount);
