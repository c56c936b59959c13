// Attribute values: the base with the whole typed vocabulary (unsupported accesses log and answer
// 0), the type codes that travel in archive images, and the plain scalar kinds.
#pragma once

#include <memory>

#include "AttribDependents.h"
#include "AttribRange.h"
#include "FormattedString.h"
#include "Object.h"

// The second template argument makes the array take its elements by const reference, so passing
// one in does not need an extra temporary copy.
typedef CArray<CFormattedString, const CFormattedString&> CFormattedStringArray;

// Root of the value kinds. Callers can use any Set or Get form on any value and learn from the
// result whether it worked, without knowing the kind. A new kind overrides the forms it supports
// and repeats the using declarations, since declaring one Set or Get hides the inherited overloads
// of that name.
class AMBRULE_API CAttribValue : public CObject {
 public:
  // These numbers are written to archives as the type code and choose the class when reading.
  // Changing or reusing one makes existing images load as another kind or fail, so a new kind
  // needs a number not yet taken.
  enum EATTRIBUTE_TYPES {
    ATTRIB_NONE = 0,
    ATTRIB_STRING = 1,
    ATTRIB_STRING_REF = 2,
    ATTRIB_NAME = 3,
    ATTRIB_LONG = 4,
    ATTRIB_DOUBLE = 5,
    ATTRIB_BOOL = 6,
    ATTRIB_STRING_ARRAY = 7,
    ATTRIB_STRING_REF_ARRAY = 8,
    ATTRIB_NAME_ARRAY = 9,
    ATTRIB_LONG_ARRAY = 10,
    ATTRIB_DOUBLE_ARRAY = 11,
    ATTRIB_STRING_REF_FORMATTED = 12,
    ATTRIB_BOOL_WITH_DEPENDENTS = 13,
    ATTRIB_MULTILINE_STRING = 19,
    ATTRIB_LENGTH = 20,
    ATTRIB_ANGLE = 21,
    ATTRIB_LENGTH_ARRAY = 22,
    ATTRIB_ANGLE_ARRAY = 23,
    ATTRIB_LINEAR_SPEED = 24,
    ATTRIB_ANGULAR_SPEED = 25,
    ATTRIB_LENGTH_PAIR = 26,
    ATTRIB_LENGTH_PAIR_ARRAY = 27,
    ATTRIB_COLOUR = 30,
    ATTRIB_FONT = 31,
    ATTRIB_PEN = 32,
    ATTRIB_BYTE_ARRAY = 33,
    ATTRIB_TIME = 34,
    ATTRIB_FILENAME = 35,
    ATTRIB_DATASOURCE = 36,
    ATTRIB_TIME_ARRAY = 37,
    ATTRIB_FILE_DIRECTORY = 38,
    ATTRIB_GROUPING = 39,
    ATTRIB_METRIC_IMPERIAL = 40,
    ATTRIB_PASSWORD = 41
  };
  // Bit flags for Serialize: 15 is 8 + 4 + 2 + 1 and so includes the range bit. The scalar kinds
  // here test no bit other than SERIALIZE_RANGE.
  enum { SERIALIZE_RANGE = 8, SERIALIZE_ALL = 15 };

  CAttribValue() = default;
  // Builds the CObject part fresh instead of copying it. The base holds no data, so nothing is
  // lost.
  CAttribValue(const CAttribValue&) : CObject() {}
  ~CAttribValue() override = default;

  using CObject::Serialize;  // the archive's own call, beside the one with options
  // One method for both directions: the overrides ask the archive whether it is storing. The order
  // of the reads must mirror the order of the writes exactly.
  virtual void Serialize(CArchive& ar, WORD wOptions);
  virtual CAttribValue& operator=(const CAttribValue& other);
  // Returns a new object that the caller must delete. A kind has to override this, or its copies
  // would come out as plain base values.
  virtual CAttribValue* Duplicate() const { return new CAttribValue(); }
  virtual CAttribRange& Range();
  virtual CAttribDependents& Dependents();
  // Kinds with no use for the formatting get the string through their plain reference overload.
  // The cast is needed, as without it the call would select this same function again.
  virtual int Set(const CFormattedString& f, int bForce) { return Set(static_cast<const CRodizStringRef&>(f), bForce); }
  virtual int Set(const CDoubleChoiceArray& a, int bForce);
  virtual int Set(const CLongChoiceArray& a, int bForce);
  virtual int Set(const CNameChoiceArray& a, int bForce);
  virtual int Set(const CFormattedStringArray& a, int bForce);
  virtual int Set(const CStringArray& a, int bForce);
  virtual int Set(const CObject& o, int bForce);
  virtual int Set(double d, int bForce);
  virtual int Set(LONG l, int bForce);
  virtual int Set(const CRodizName& name, int bForce);
  virtual int Set(const CRodizStringRef& ref, int bForce);
  virtual int Set(const CString& str, int bForce);
  // Fills the reference part of f through the kind's plain Get. A kind that can hold a full
  // formatted string overrides this to deliver the rest as well.
  virtual int Get(CFormattedString& f) const { return Get(static_cast<CRodizStringRef&>(f)); }
  virtual int Get(const CDoubleChoiceArray*& p) const;
  virtual int Get(const CLongChoiceArray*& p) const;
  virtual int Get(const CNameChoiceArray*& p) const;
  virtual int Get(const CFormattedStringArray*& p) const;
  virtual int Get(const CStringArray*& p) const;
  virtual int Get(CObject*& p);
  virtual int Get(CObject& o) const;
  virtual int Get(double& d) const;
  virtual int Get(LONG& l) const;
  virtual int Get(CRodizName& name) const;
  virtual int Get(CRodizStringRef& ref) const;
  virtual int Get(CString& str) const;
  // Reports success without doing anything; the scalar kinds in this header keep this version, so
  // their value survives a Clear.
  virtual int Clear() { return 1; }
  virtual int Append(double d, int bForce);
  virtual int Append(LONG l, int bForce);
  virtual int Append(const CRodizName& name, int bForce);
  virtual int Append(const CRodizStringRef& ref, int bForce);
  virtual int Append(const CString& str, int bForce);
  // Fails silently, unlike the Set and Get defaults: having no choices is not logged as an error.
  virtual int SetFromChoice(int /*nIndex*/) { return 0; }
  virtual int CurrentChoice() const { return 0; }
  // With no range to break, a value counts as valid until a kind says otherwise.
  virtual int Validate() const { return 1; }
  virtual void SetFormatOptions(ULONG /*nOptions*/) {}
  // Meant for taking over another value's content across kinds. The overrides here fetch it with
  // Get and store it with an unforced Set, so the target's own range still decides.
  virtual int Refresh(const CAttribValue& /*other*/) { return 0; }
  virtual void StripLanguageStrings() {}
  // Plain base values are never equal, not even to themselves, so operator!= answers 1 for them.
  virtual int operator==(const CAttribValue& /*other*/) const { return 0; }
  // Substitution hooks; the formatted-string parameters that hold values forward to them.
  virtual void PerformPremapSubstitution(const CRodizContext& /*context*/) {}
  virtual void PerformSubstitution() {}
  virtual EATTRIBUTE_TYPES GetAttribType() const { return ATTRIB_NONE; }

  // Strips const to reach the virtual Range(), so kinds implement one version only. The call may
  // change the object: the double kind creates its range at this point.
  const CAttribRange& Range() const { return const_cast<CAttribValue*>(this)->Range(); }
  const CAttribDependents& Dependents() const { return const_cast<CAttribValue*>(this)->Dependents(); }
  // Matches the exact code, not the class hierarchy: a CAttribValueStringRefFormatted is not of
  // type ATTRIB_STRING_REF although it derives from that kind.
  int IsType(EATTRIBUTE_TYPES eType) const { return eType == GetAttribType(); }
  // Negates the virtual operator== of the left operand, so two values that cannot be compared
  // count as different.
  int operator!=(const CAttribValue& other) const { return !(*this == other); }

  // The one shared range of kinds that have none of their own.
  static CAttribRange& EmptyRange();
  static CAttribDependents& EmptyDependents();
};

// Images of a value reference (type code, then body) and of a body alone; bodies carry their range.
AMBRULE_API CArchive& operator<<(CArchive& ar, const CAttribValue* pValue);
// On success pValue points to a new object owned by the caller; the previous pointer is not freed.
// An unknown type code throws an archive exception.
AMBRULE_API CArchive& operator>>(CArchive& ar, CAttribValue*& pValue);
AMBRULE_API CArchive& operator<<(CArchive& ar, CAttribValue& value);
// Reads into an existing value. No type code is stored or checked, so the value must be of the
// kind that wrote the body.
AMBRULE_API CArchive& operator>>(CArchive& ar, CAttribValue& value);

// An empty value of a type code; null for a code without a kind here.
AMBRULE_API CAttribValue* CreateAttribValueOfType(int nType);

// Text value. No conversion is needed, so its range serves only to validate strings and to list
// choices.
class AMBRULE_API CAttribValueString : public CAttribValue {
 public:
  CAttribValueString() = default;
  // Stores the string unchecked, as the range is still in its default state at this point. Call
  // Validate after setting up the range to test it.
  explicit CAttribValueString(const CString& str) : m_str(str) {}
  CAttribValueString(const CAttribValueString& o) : CAttribValue(o), m_str(o.m_str), m_Range(o.m_Range) {}
  CAttribValueString& operator=(const CAttribValueString& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueString(*this); }
  CAttribRange& Range() override { return m_Range; }
  int Set(const CString& str, int bForce) override;
  int Get(CString& str) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override;
  int Validate() const override { return m_Range.Validate(m_str); }
  int Refresh(const CAttribValue& other) override;
  int operator==(const CAttribValue& other) const override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_STRING; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  CString m_str;
  CAttribRangeString m_Range;
};

// Holds an optional reference to a string. Empty is a state of its own: Get and Validate answer 0,
// and operator== is false. The pointer's static type is the plain reference, but the derived kind
// stores a CFormattedString in the same member.
class AMBRULE_API CAttribValueStringRef : public CAttribValue {
 public:
  CAttribValueStringRef() = default;
  // Always stores a plain CRodizStringRef, even when the argument is of a derived class.
  explicit CAttribValueStringRef(const CRodizStringRef& ref) : m_pRef(std::make_unique<CRodizStringRef>(ref)) {}
  CAttribValueStringRef(const CAttribValueStringRef& o);
  CAttribValueStringRef& operator=(const CAttribValueStringRef& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override;
  CAttribRange& Range() override { return m_Range; }
  int Set(const CRodizStringRef& ref, int bForce) override;
  int Set(const CString& str, int bForce) override;
  int Get(CRodizStringRef& ref) const override;
  int Get(CString& str) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override;
  int Validate() const override;
  int Refresh(const CAttribValue& other) override;
  int operator==(const CAttribValue& other) const override;
  void PerformSubstitution() override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_STRING_REF; }
  // Null while the value is empty. The value keeps ownership, and the next successful Set,
  // assignment or load replaces the object, so the pointer must not be kept across those calls.
  const CRodizStringRef* GetHeldRef() const { return m_pRef.get(); }
  // Gives direct write access to the held object; changes made this way bypass the range check in
  // Set.
  CRodizStringRef* HeldRef() { return m_pRef.get(); }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  // Owned by this value alone; copying makes a second object and does not share this one.
  std::unique_ptr<CRodizStringRef> m_pRef;
  CAttribRangeStringRef m_Range;
};

// String reference that can keep a complete formatted string. It reuses the base's pointer and
// range, so what it holds may be formatted, plain or absent, and the code has to check the held
// type before casting.
class AMBRULE_API CAttribValueStringRefFormatted : public CAttribValueStringRef {
 public:
  CAttribValueStringRefFormatted() = default;
  explicit CAttribValueStringRefFormatted(const CFormattedString& f);
  CAttribValueStringRefFormatted(const CAttribValueStringRefFormatted& o);
  CAttribValueStringRefFormatted& operator=(const CAttribValueStringRefFormatted& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  // The copy constructor is enough here because it works by assignment and so keeps the held
  // reference's class.
  CAttribValue* Duplicate() const override { return new CAttribValueStringRefFormatted(*this); }
  int Set(const CFormattedString& f, int bForce) override;
  int Get(CFormattedString& f) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override { return CAttribValueStringRef::CurrentChoice(); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_STRING_REF_FORMATTED; }
  using CAttribValueStringRef::Get;
  using CAttribValueStringRef::Set;
  using CAttribValue::operator=;
};

// Name value that can also be set from text and read as its instance string.
class AMBRULE_API CAttribValueName : public CAttribValue {
 public:
  CAttribValueName() = default;
  explicit CAttribValueName(const CRodizName& name) : m_Name(name) {}
  CAttribValueName(const CAttribValueName& o) : CAttribValue(o), m_Name(o.m_Name), m_Range(o.m_Range) {}
  CAttribValueName& operator=(const CAttribValueName& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueName(*this); }
  CAttribRange& Range() override { return m_Range; }
  int Set(const CRodizName& name, int bForce) override;
  int Set(const CString& str, int bForce) override;
  int Get(CRodizName& name) const override;
  int Get(CString& str) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override;
  int Validate() const override { return m_Range.Validate(m_Name); }
  int Refresh(const CAttribValue& other) override;
  // Changes the stored name in place, with no range check afterwards.
  void StripLanguageStrings() override { m_Name.StripInstanceStrings(); }
  int operator==(const CAttribValue& other) const override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_NAME; }
  // Writable access to the name itself. Edits through it skip the validation that Set performs.
  CRodizName& NameRef() { return m_Name; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  CRodizName m_Name;
  CAttribRangeName m_Range;
};

// Whole-number value. It can be read as a LONG, a double or text, but set only from a LONG or
// text; a Set with a double reaches the base, is logged and fails.
class AMBRULE_API CAttribValueLong : public CAttribValue {
 public:
  CAttribValueLong() = default;
  explicit CAttribValueLong(LONG l) : m_l(l) {}
  CAttribValueLong(const CAttribValueLong& o) : CAttribValue(o), m_l(o.m_l), m_Range(o.m_Range) {}
  CAttribValueLong& operator=(const CAttribValueLong& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueLong(*this); }
  CAttribRange& Range() override { return m_Range; }
  int Set(LONG l, int bForce) override;
  int Set(const CString& str, int bForce) override;
  int Get(double& d) const override;
  int Get(LONG& l) const override;
  int Get(CString& str) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override;
  int Validate() const override { return m_Range.Validate(m_l); }
  int Refresh(const CAttribValue& other) override;
  int operator==(const CAttribValue& other) const override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LONG; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  LONG m_l = 0;
  CAttribRangeLong m_Range;
};

// Floating-point value whose range object is created only when first asked for, so a value that is
// just constructed, forced or read as a number carries none.
class AMBRULE_API CAttribValueDouble : public CAttribValue {
 public:
  CAttribValueDouble() = default;
  explicit CAttribValueDouble(double d) : m_d(d) {}
  CAttribValueDouble(const CAttribValueDouble& o);
  CAttribValueDouble& operator=(const CAttribValueDouble& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueDouble(*this); }
  CAttribRange& Range() override;
  int Set(double d, int bForce) override;
  // Widens to double, which holds every 32-bit LONG exactly, and then goes through the virtual
  // Set(double), so its range check applies here too.
  int Set(LONG l, int bForce) override { return Set(static_cast<double>(l), bForce); }
  int Set(const CString& str, int bForce) override;
  int Get(double& d) const override;
  int Get(LONG& l) const override;
  int Get(CString& str) const override;
  int SetFromChoice(int nIndex) override;
  int CurrentChoice() const override;
  int Validate() const override;
  int Refresh(const CAttribValue& other) override;
  int operator==(const CAttribValue& other) const override;
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_DOUBLE; }
  // Tests the pointer directly. Calling Range() first would create the object and make the answer
  // true every time.
  BOOL HasOwnRange() const { return m_pRange != nullptr; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  CAttribRangeDouble& DoubleRange();
  double m_d = 0;
  std::unique_ptr<CAttribRangeDouble> m_pRange;  // made on first need
};

// Flag value stored as a LONG. It supports LONG and text access but no double form, so a double
// value cannot refresh from it.
class AMBRULE_API CAttribValueBool : public CAttribValue {
 public:
  CAttribValueBool() = default;
  // Keeps n as given, whereas Set reduces it to 0 or 1. A value built with 5 therefore reads back
  // as 5 until it is set again.
  explicit CAttribValueBool(int n) : m_n(n) {}
  CAttribValueBool(const CAttribValueBool& o) : CAttribValue(o), m_n(o.m_n), m_Range(o.m_Range) {}
  CAttribValueBool& operator=(const CAttribValueBool& o);
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueBool(*this); }
  CAttribRange& Range() override { return m_Range; }
  int Set(LONG l, int bForce) override;
  int Set(const CString& str, int bForce) override;
  int Get(LONG& l) const override;
  int Get(CString& str) const override;
  // Both states are acceptable, so the range is not asked.
  int Validate() const override { return 1; }
  int Refresh(const CAttribValue& other) override;
  int operator==(const CAttribValue& other) const override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_BOOL; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;
  using CAttribValue::operator=;

 protected:
  LONG m_n = 0;
  CAttribRangeLong m_Range;  // kept for the kind's shape; never consulted or archived
};
