// Ranges of attribute values: choices, limits, field size, number of values, unit suffixes with
// their factors, precision and special values; one base with the whole vocabulary, one kind per
// datum type and array form.
#pragma once

#include "Array.h"
#include "RodizName.h"
#include "RodizStringRef.h"

// A declaration is enough, because the context is passed on by reference and not used here.
class CRodizContext;

// Pairs a text with a number. In a suffix list the number is the unit's factor; in a list of
// special values it is the value the text stands for.
class AMBRULE_API CAttribSuffixSpecifier {
 public:
  CAttribSuffixSpecifier() = default;
  CAttribSuffixSpecifier(const CRodizStringRef& suffix, double dFactor) : m_Suffix(suffix), m_dFactor(dFactor) {}
  CAttribSuffixSpecifier(const CAttribSuffixSpecifier& other) = default;
  CAttribSuffixSpecifier& operator=(const CAttribSuffixSpecifier& other) = default;
  virtual ~CAttribSuffixSpecifier() = default;
  virtual void Serialize(CArchive& ar);

  CRodizStringRef GetSuffix() const { return m_Suffix; }
  const CRodizStringRef& SuffixRef() const { return m_Suffix; }
  // Gives write access to the stored reference, so a caller can change the text in place while the
  // factor stays.
  CRodizStringRef& SuffixRef() { return m_Suffix; }
  double GetScale() const { return m_dFactor; }
  // Compares the text and ignores the factor, so two units with the same text but different
  // factors both equal that string.
  bool operator==(const CString& str) const { return m_Suffix.GetString() == str; }
  bool operator!=(const CString& str) const { return !(*this == str); }

 private:
  CRodizStringRef m_Suffix;
  // A factor of 1 leaves a number unchanged when multiplied or divided by it.
  double m_dFactor = 1.0;
};

// These two overloads take the place of raw byte handling when an array of specifiers is copied or
// serialized.
AMBRULE_API void CopyElements(CAttribSuffixSpecifier* pDest, const CAttribSuffixSpecifier* pSrc, INT_PTR nCount);
AMBRULE_API void SerializeElements(CArchive& ar, CAttribSuffixSpecifier* pItems, INT_PTR nCount);

// The second argument is the type in which elements are passed: LONG goes by value, the others by
// constant reference.
typedef CArray<double, const double&> CDoubleChoiceArray;
typedef CArray<LONG, LONG> CLongChoiceArray;
typedef CArray<CRodizName, const CRodizName&> CNameChoiceArray;
typedef CArray<CRodizStringRef, const CRodizStringRef&> CStringRefChoiceArray;
typedef CArray<CAttribSuffixSpecifier, const CAttribSuffixSpecifier&> CSuffixArray;

// LONG is the 32-bit int here, so the int overloads of the long operations are the long ones.
class AMBRULE_API CAttribRange {
 public:
  enum TYPE_DEFAULT_SUFFIX {
    // Output and input are separate bits, so BOTH is 1 + 2 = 3; a caller can make a new suffix the
    // default for showing, for entering, for both or for neither.
    DEFAULT_SUFFIX_NONE = 0,
    DEFAULT_SUFFIX_OUTPUT = 1,
    DEFAULT_SUFFIX_INPUT = 2,
    DEFAULT_SUFFIX_BOTH = 3
  };

  CAttribRange() = default;
  CAttribRange(const CAttribRange& other) = default;
  CAttribRange& operator=(const CAttribRange& other) = default;
  // Virtual, because ranges are held and deleted through base class pointers.
  virtual ~CAttribRange() = default;

  // An override calls its base version first, so the field size and the non-specific flag lead the
  // stream.
  virtual void Serialize(CArchive& ar);
  virtual void SetFieldSize(WORD wSize) { m_wFieldSize = wSize; }
  virtual WORD GetMaxFieldSize() const { return m_wFieldSize; }
  // A scalar range ignores the bounds and reports exactly one value; the array kinds override all
  // three functions.
  virtual void SetNumValues(int /*nMin*/, int /*nMax*/) {}
  virtual int GetMinValues() const { return 1; }
  virtual int GetMaxValues() const { return 1; }
  virtual void ClearChoices() {}
  // Nonzero turns the choices into suggestions: Validate then skips the list, while limits and a
  // string's length still count.
  virtual void SetChoicesNonSpecific(int bNonSpecific) { m_bChoicesNonSpecific = bNonSpecific; }
  virtual int AreChoicesNonSpecific() const { return m_bChoicesNonSpecific; }
  // One overload per element type, so a caller with just a base pointer can try any of them; the
  // ones a kind does not override log an error. The units code matters to ranges that keep
  // separate metric and imperial sets.
  virtual void SetChoices(const CDoubleChoiceArray& choices, char cUnits);
  virtual void SetChoices(const CLongChoiceArray& choices, char cUnits);
  virtual void SetChoices(const CNameChoiceArray& choices, char cUnits);
  virtual void SetChoices(const CStringRefChoiceArray& choices, char cUnits);
  virtual void SetChoices(const CStringArray& choices, char cUnits);
  virtual void AddChoice(double d, char cUnits);
  // Falls through to the double overload, which either takes the number or logs the refusal. The
  // long kind overrides this to keep its integers.
  virtual void AddChoice(LONG l, char cUnits) { AddChoice(static_cast<double>(l), cUnits); }
  virtual void AddChoice(const CRodizName& name, char cUnits);
  virtual void AddChoice(const CRodizStringRef& ref, char cUnits);
  virtual void AddChoice(const CString& str, char cUnits);
  virtual void AddChoices(const CDoubleChoiceArray& choices, char cUnits);
  virtual void AddChoices(const CLongChoiceArray& choices, char cUnits);
  virtual void AddChoices(const CNameChoiceArray& choices, char cUnits);
  virtual void AddChoices(const CStringRefChoiceArray& choices, char cUnits);
  virtual void AddChoices(const CStringArray& choices, char cUnits);
  virtual int GetChoices(CDoubleChoiceArray& choices, char cUnits) const;
  virtual int GetChoices(CLongChoiceArray& choices, char cUnits) const;
  virtual int GetChoices(CNameChoiceArray& choices, char cUnits) const;
  virtual int GetChoices(CStringRefChoiceArray& choices, char cUnits) const;
  virtual int GetChoices(CStringArray& choices, char cUnits) const;
  virtual void ClearSuffixes() {}
  virtual void SetSuffixes(const CSuffixArray& suffixes, char cUnits);
  virtual void AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX eDefault, char cUnits);
  virtual int GetSuffixes(CSuffixArray& suffixes, char cUnits) const;
  // Returns 0 for a suffix that was not found, which is also the right answer for a range without
  // suffixes, so nothing is logged.
  virtual int SetDefaultOutputSuffix(const CRodizStringRef&, char) { return 0; }
  virtual int GetDefaultOutputSuffix(CRodizStringRef&, char) const { return 0; }
  virtual void ClearDefaultOutputSuffix();
  virtual int SetDefaultInputSuffix(const CRodizStringRef&, char) { return 0; }
  virtual int GetDefaultInputSuffix(CRodizStringRef&, char) const { return 0; }
  virtual void ClearDefaultInputSuffix();
  virtual void ClearLimits() {}
  virtual void SetLimits(double, double) {}
  virtual void SetLimits(LONG, LONG) {}
  // A result of 0 means there are no limits, and the arguments are then not written.
  virtual int GetLimits(double&, double&) const { return 0; }
  virtual int GetLimits(LONG&, LONG&) const { return 0; }
  // The base refuses a value of any type, so a value checked against a range of another kind fails
  // instead of slipping through.
  virtual int Validate(double) const { return 0; }
  virtual int Validate(LONG) const { return 0; }
  virtual int Validate(const CRodizName&) const { return 0; }
  virtual int Validate(const CRodizStringRef&) const { return 0; }
  virtual int Validate(const CString&) const { return 0; }
  virtual void SetPrecision(double dPrecision, char cUnits);
  virtual int GetPrecision(double&, char) const { return 0; }
  virtual void ClearPrecision();
  // The virtual step behind number text. Number and suffix come back apart so that a caller can
  // place them separately, and 0 means that no text could be made.
  virtual int Convert(const double& d, CString& strText, CString& strSuffix) const;
  virtual int Convert(LONG l, CString& strText, CString& strSuffix) const;
  // The reverse direction, from entered text to a value; 0 means the text is not accepted and the
  // base accepts none.
  virtual int Convert(const CString&, double&) const { return 0; }
  virtual int Convert(const CString&, LONG&) const { return 0; }
  virtual int Convert(const CString&, CRodizName&) const { return 0; }
  virtual int Convert(const CString&, CRodizStringRef&) const { return 0; }
  virtual int ScaleUsingInput(double&) const { return 0; }
  virtual int ScaleUsingInput(LONG&) const { return 0; }
  virtual void ClearSpecialValues() {}
  virtual int AddSpecialValue(const double&, const CRodizStringRef&) { return 0; }
  virtual int IsSpecialValue(const CString&, double&, CRodizStringRef&) const { return 0; }
  virtual int IsSpecialValue(const double&, CRodizStringRef&) const { return 0; }
  // Does nothing unless a range has alternatives to choose from, so it can be called on any range.
  virtual void PerformPremapSubstitution(const CRodizContext&) {}

  // The text a value shows: number and suffix joined; a row of "#" when it does not fit.
  int Convert(LONG l, CString& strText) const;
  // Returns 0 on failure and leaves the hash signs to the two forms below, which have no other way
  // to report it.
  int Convert(const double& d, CString& strText) const;
  CString Convert(LONG l) const;
  CString Convert(const double& d) const;

 protected:
  // Repeats the sign nLength times, with a minimum of one.
  CString HashRow(int nLength) const;

 private:
  // The base's own starting size, which the constructors of the derived kinds replace with theirs;
  // in the string kind it is also the longest text that passes Validate.
  WORD m_wFieldSize = 256;
  // Zero makes the choices binding; ClearChoices does not reset this.
  int m_bChoicesNonSpecific = 0;
};

// An override hides the base overloads of the same name, so the using declarations bring them
// back. Without them, a call with another element type would fail to compile or convert its
// argument instead of reaching the base's refusal.
class AMBRULE_API CAttribRangeString : public CAttribRange {
 public:
  CAttribRangeString() { SetFieldSize(256); }
  CAttribRangeString(const CAttribRangeString& o) : CAttribRange(o) { CopyFrom(o); }
  CAttribRangeString& operator=(const CAttribRangeString& o) {
    // The test avoids copying the choice array onto itself.
    if (this != &o) {
      CAttribRange::operator=(o);
      CopyFrom(o);
    }
    return *this;
  }
  void Serialize(CArchive& ar) override;
  void ClearChoices() override { m_Choices.RemoveAll(); }
  void SetChoices(const CStringArray& choices, char) override { m_Choices.Copy(choices); }
  // Duplicates are not filtered, so a string added twice is listed twice.
  void AddChoice(const CString& str, char) override { m_Choices.Add(str); }
  void AddChoices(const CStringArray& choices, char) override { m_Choices.Append(choices); }
  int GetChoices(CStringArray& choices, char) const override;
  int Validate(const CString& str) const override;
  using CAttribRange::AddChoice;
  using CAttribRange::AddChoices;
  using CAttribRange::Convert;
  using CAttribRange::GetChoices;
  using CAttribRange::SetChoices;
  using CAttribRange::Validate;

 protected:
  CStringArray m_Choices;

 private:
  // Shared by the copy constructor and the assignment, and the place to add any new member; the
  // base part is copied separately.
  void CopyFrom(const CAttribRangeString& o) { m_Choices.Copy(o.m_Choices); }
};

// Its choices are references to strings, and the text is looked up when it is needed for display
// or for matching an entry.
class AMBRULE_API CAttribRangeStringRef : public CAttribRange {
 public:
  CAttribRangeStringRef() { SetFieldSize(20); }
  CAttribRangeStringRef(const CAttribRangeStringRef& o) : CAttribRange(o) { CopyFrom(o); }
  CAttribRangeStringRef& operator=(const CAttribRangeStringRef& o) {
    if (this != &o) {
      CAttribRange::operator=(o);
      CopyFrom(o);
    }
    return *this;
  }
  void Serialize(CArchive& ar) override;
  void ClearChoices() override { m_Choices.RemoveAll(); }
  void SetChoices(const CStringRefChoiceArray& choices, char) override { m_Choices.Copy(choices); }
  void AddChoice(const CRodizStringRef& ref, char) override { m_Choices.Add(ref); }
  void AddChoices(const CStringRefChoiceArray& choices, char) override { m_Choices.Append(choices); }
  int GetChoices(CStringRefChoiceArray& choices, char) const override;
  int GetChoices(CStringArray& choices, char) const override;
  int Validate(const CRodizStringRef& ref) const override;
  // Accepts just the texts of the choices, so with an empty list no text converts although
  // Validate accepts any reference.
  int Convert(const CString& str, CRodizStringRef& ref) const override;
  // Gives direct access to the stored array, so changes made through it take effect at once.
  CStringRefChoiceArray& ChoiceList() { return m_Choices; }
  using CAttribRange::AddChoice;
  using CAttribRange::AddChoices;
  using CAttribRange::Convert;
  using CAttribRange::GetChoices;
  using CAttribRange::SetChoices;
  using CAttribRange::Validate;

 protected:
  CStringRefChoiceArray m_Choices;

 private:
  void CopyFrom(const CAttribRangeStringRef& o) { m_Choices.Copy(o.m_Choices); }
};

// Differs from the string reference kind in how it reads text: a well-formed name converts even if
// it is not among the choices.
class AMBRULE_API CAttribRangeName : public CAttribRange {
 public:
  CAttribRangeName() { SetFieldSize(35); }
  CAttribRangeName(const CAttribRangeName& o) : CAttribRange(o) { CopyFrom(o); }
  CAttribRangeName& operator=(const CAttribRangeName& o) {
    if (this != &o) {
      CAttribRange::operator=(o);
      CopyFrom(o);
    }
    return *this;
  }
  void Serialize(CArchive& ar) override;
  void ClearChoices() override { m_Choices.RemoveAll(); }
  void SetChoices(const CNameChoiceArray& choices, char) override { m_Choices.Copy(choices); }
  void AddChoice(const CRodizName& name, char) override { m_Choices.Add(name); }
  void AddChoices(const CNameChoiceArray& choices, char) override { m_Choices.Append(choices); }
  int GetChoices(CNameChoiceArray& choices, char) const override;
  int GetChoices(CStringArray& choices, char) const override;
  int Validate(const CRodizName& name) const override;
  int Convert(const CString& str, CRodizName& name) const override;
  // A live reference into this range, valid for as long as the range exists.
  CNameChoiceArray& ChoiceList() { return m_Choices; }
  using CAttribRange::AddChoice;
  using CAttribRange::AddChoices;
  using CAttribRange::Convert;
  using CAttribRange::GetChoices;
  using CAttribRange::SetChoices;
  using CAttribRange::Validate;

 protected:
  CNameChoiceArray m_Choices;

 private:
  void CopyFrom(const CAttribRangeName& o) { m_Choices.Copy(o.m_Choices); }
};

// Suffix lists and default indices shared by the two number kinds.
class AMBRULE_API CAttribSuffixList {
 public:
  CAttribSuffixList() = default;
  // The members get their initial values first and are then assigned, which keeps the copying in
  // one place.
  CAttribSuffixList(const CAttribSuffixList& o) { *this = o; }
  CAttribSuffixList& operator=(const CAttribSuffixList& o) {
    // The list and both indices are copied together, since an index means nothing without its own
    // list.
    m_Suffixes.Copy(o.m_Suffixes);
    m_nDefaultOutput = o.m_nDefaultOutput;
    m_nDefaultInput = o.m_nDefaultInput;
    return *this;
  }
  CSuffixArray m_Suffixes;
  // A position in m_Suffixes; 255 is the starting and cleared value and stands for having no
  // default.
  BYTE m_nDefaultOutput = 255;
  BYTE m_nDefaultInput = 255;

  // With three suffixes, 0 to 2 are valid and the cleared value 255 is not, so a getter needs no
  // separate test for a missing default.
  BOOL IsValidIndex(int n) const { return n >= 0 && n < m_Suffixes.GetSize(); }
  // Callers take a negative result as not found and otherwise use it as a position in m_Suffixes.
  int FindByRef(const CRodizStringRef& ref) const;
  int FindByText(const CString& str) const;
  double InputFactor(BOOL* pbHas) const;
  void Serialize(CArchive& ar);
};

// Keeps choices, limits and suffixes for integers. A value must lie within the limits and, unless
// the choices are empty or non-specific, also be one of them.
class AMBRULE_API CAttribRangeLong : public CAttribRange {
 public:
  // Eleven characters hold the longest 32-bit integer, -2147483648, including its sign.
  CAttribRangeLong() { SetFieldSize(11); }
  CAttribRangeLong(const CAttribRangeLong& o) : CAttribRange(o) { CopyFrom(o); }
  CAttribRangeLong& operator=(const CAttribRangeLong& o) {
    if (this != &o) {
      CAttribRange::operator=(o);
      CopyFrom(o);
    }
    return *this;
  }
  void Serialize(CArchive& ar) override;
  void ClearChoices() override { m_Choices.RemoveAll(); }
  void SetChoices(const CLongChoiceArray& choices, char) override { m_Choices.Copy(choices); }
  // Overrides the base's detour through double, so the integer goes into the list directly.
  void AddChoice(LONG l, char) override { m_Choices.Add(l); }
  void AddChoices(const CLongChoiceArray& choices, char) override { m_Choices.Append(choices); }
  int GetChoices(CLongChoiceArray& choices, char) const override;
  int GetChoices(CStringArray& choices, char) const override;
  void ClearSuffixes() override;
  void SetSuffixes(const CSuffixArray& suffixes, char cUnits) override;
  void AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX eDefault, char cUnits) override;
  int GetSuffixes(CSuffixArray& suffixes, char cUnits) const override;
  int SetDefaultOutputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultOutputSuffix(CRodizStringRef& ref, char cUnits) const override;
  // The suffix stays in the list; just its role as default ends.
  void ClearDefaultOutputSuffix() override { m_List.m_nDefaultOutput = 255; }
  int SetDefaultInputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultInputSuffix(CRodizStringRef& ref, char cUnits) const override;
  void ClearDefaultInputSuffix() override { m_List.m_nDefaultInput = 255; }
  void ClearLimits() override;
  void SetLimits(LONG lLow, LONG lHigh) override;
  int GetLimits(LONG& lLow, LONG& lHigh) const override;
  int Validate(LONG l) const override;
  int Convert(LONG l, CString& strText, CString& strSuffix) const override;
  int Convert(const CString& str, LONG& l) const override;
  int ScaleUsingInput(LONG& l) const override;
  virtual int HasSuffixes() const { return m_List.m_Suffixes.GetSize() > 0; }
  // Changing the list through this reference does not adjust the default indices, so after
  // removing or reordering entries the defaults have to be set again.
  CSuffixArray& SuffixList() { return m_List.m_Suffixes; }
  using CAttribRange::AddChoice;
  using CAttribRange::AddChoices;
  using CAttribRange::Convert;
  using CAttribRange::GetChoices;
  using CAttribRange::GetLimits;
  using CAttribRange::ScaleUsingInput;
  using CAttribRange::SetChoices;
  using CAttribRange::SetLimits;
  using CAttribRange::Validate;

 protected:
  CLongChoiceArray m_Choices;
  CAttribSuffixList m_List;
  // These two values must match the constants used by ClearLimits, GetLimits and Serialize, or a
  // new range would report and store limits nobody set.
  LONG m_lLow = LONG(-2147483647 - 1);
  LONG m_lHigh = 2147483647;

 private:
  // A new member must be added here as well as in Serialize, otherwise copies or loaded ranges
  // would lack it.
  void CopyFrom(const CAttribRangeLong& o) {
    m_Choices.Copy(o.m_Choices);
    m_List = o.m_List;
    m_lLow = o.m_lLow;
    m_lHigh = o.m_lHigh;
  }
  // Differs from the public three-argument form in its last parameter, a suffix position instead
  // of a string to fill.
  int Convert(LONG l, CString& strText, int nIndex) const;
  int ConvertAutoSuffix(LONG l, CString& strText, int& nIndex) const;
};

// Adds a precision and special values to what the long kind has, and serves as base for ranges
// with more than one set of units. Such a range overrides the virtual functions and swaps the
// protected members.
class AMBRULE_API CAttribRangeDouble : public CAttribRange {
 public:
  CAttribRangeDouble() { SetFieldSize(14); }
  CAttribRangeDouble(const CAttribRangeDouble& o) : CAttribRange(o) { CopyFrom(o); }
  CAttribRangeDouble& operator=(const CAttribRangeDouble& o) {
    if (this != &o) {
      CAttribRange::operator=(o);
      CopyFrom(o);
    }
    return *this;
  }
  void Serialize(CArchive& ar) override;
  void ClearChoices() override { m_Choices.RemoveAll(); }
  void SetChoices(const CDoubleChoiceArray& choices, char) override { m_Choices.Copy(choices); }
  void AddChoice(double d, char) override { m_Choices.Add(d); }
  // Goes through the virtual double overload, so a derived range that sorts choices by units code
  // receives integers too: 5 with code 1 reaches its imperial list as 5.0.
  void AddChoice(LONG l, char cUnits) override { AddChoice(static_cast<double>(l), cUnits); }
  void AddChoices(const CDoubleChoiceArray& choices, char) override { m_Choices.Append(choices); }
  int GetChoices(CDoubleChoiceArray& choices, char) const override;
  int GetChoices(CStringArray& choices, char) const override;
  void ClearSuffixes() override;
  void SetSuffixes(const CSuffixArray& suffixes, char cUnits) override;
  void AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX eDefault, char cUnits) override;
  int GetSuffixes(CSuffixArray& suffixes, char cUnits) const override;
  int SetDefaultOutputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultOutputSuffix(CRodizStringRef& ref, char cUnits) const override;
  // Derived ranges with a second suffix set extend this to clear both defaults, since no units
  // code is passed.
  void ClearDefaultOutputSuffix() override { m_List.m_nDefaultOutput = 255; }
  int SetDefaultInputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultInputSuffix(CRodizStringRef& ref, char cUnits) const override;
  void ClearDefaultInputSuffix() override { m_List.m_nDefaultInput = 255; }
  void ClearLimits() override;
  void SetLimits(double dLow, double dHigh) override;
  void SetLimits(LONG lLow, LONG lHigh) override;
  int GetLimits(double& dLow, double& dHigh) const override;
  int Validate(double d) const override;
  // Integers are checked by the same limits and choices as doubles; the conversion is exact for 32
  // bits.
  int Validate(LONG l) const override { return Validate(static_cast<double>(l)); }
  void SetPrecision(double dPrecision, char) override { m_dPrecision = dPrecision; }
  int GetPrecision(double& dPrecision, char) const override;
  void ClearPrecision() override { m_dPrecision = 0; }
  int Convert(const double& d, CString& strText, CString& strSuffix) const override;
  int Convert(const CString& str, double& d) const override;
  int ScaleUsingInput(double& d) const override;
  void ClearSpecialValues() override { m_SpecialValues.RemoveAll(); }
  int AddSpecialValue(const double& d, const CRodizStringRef& text) override;
  int IsSpecialValue(const CString& str, double& d, CRodizStringRef& text) const override;
  int IsSpecialValue(const double& d, CRodizStringRef& text) const override;
  // Makes a copy of the same dynamic type when overridden, which a copy constructor called on a
  // base reference could not do. The caller owns the result.
  virtual CAttribRangeDouble* Duplicate() const { return new CAttribRangeDouble(*this); }
  virtual int HasSuffixes() const { return m_List.m_Suffixes.GetSize() > 0; }
  double RoundValue(const double& d) const;
  CSuffixArray& SuffixList() { return m_List.m_Suffixes; }
  // In these entries GetScale() returns the special number and not a unit factor.
  CSuffixArray& SpecialValueList() { return m_SpecialValues; }
  using CAttribRange::AddChoice;
  using CAttribRange::AddChoices;
  using CAttribRange::Convert;
  using CAttribRange::GetChoices;
  using CAttribRange::GetLimits;
  using CAttribRange::ScaleUsingInput;
  using CAttribRange::SetChoices;
  using CAttribRange::SetLimits;
  using CAttribRange::Validate;

 protected:
  CDoubleChoiceArray m_Choices;
  CAttribSuffixList m_List;
  // Must stay equal to the negative and positive limit constant in the source file, because an
  // untouched range is recognised by exact comparison.
  double m_dLow = -1.7976931348623157e308;
  double m_dHigh = 1.7976931348623157e308;
  // Zero means that no precision is set, and Serialize then leaves it out.
  double m_dPrecision = 0;
  CSuffixArray m_SpecialValues;

 private:
  // Private, so a derived range copies this part through the constructor or operator= and then
  // adds its own members.
  void CopyFrom(const CAttribRangeDouble& o) {
    m_Choices.Copy(o.m_Choices);
    m_List = o.m_List;
    m_dLow = o.m_dLow;
    m_dHigh = o.m_dHigh;
    m_dPrecision = o.m_dPrecision;
    m_SpecialValues.Copy(o.m_SpecialValues);
  }
  // Private and not virtual, with a suffix position in place of the suffix string of the public
  // form.
  int Convert(double d, CString& strText, int nIndex) const;
  int ConvertAutoSuffix(double d, CString& strText, int& nIndex) const;
};

// The array kinds: their scalar base's range for each element, and bounds on the element count.
template <class BASE>
class CAttribRangeArrayOf : public BASE {
 public:
  // Declared here and defined in the source file, which instantiates it for the five scalar kinds.
  void Serialize(CArchive& ar) override;
  // Stores the bounds as given, without checking that the minimum is not above the maximum.
  void SetNumValues(int nMin, int nMax) override {
    m_nMinValues = nMin;
    m_nMaxValues = nMax;
  }
  int GetMinValues() const override { return m_nMinValues; }
  int GetMaxValues() const override { return m_nMaxValues; }

 private:
  // By default an array may be empty and hold up to 10000 elements. The bounds are reported
  // through the getters; the inherited Validate checks one element and does not look at them.
  int m_nMaxValues = 10000;
  int m_nMinValues = 0;
};

// The named kinds add nothing to the template; they give each array form a class of its own to
// export and to create.
class AMBRULE_API CAttribRangeStringArray : public CAttribRangeArrayOf<CAttribRangeString> {};
class AMBRULE_API CAttribRangeStringRefArray : public CAttribRangeArrayOf<CAttribRangeStringRef> {};
class AMBRULE_API CAttribRangeNameArray : public CAttribRangeArrayOf<CAttribRangeName> {};
class AMBRULE_API CAttribRangeLongArray : public CAttribRangeArrayOf<CAttribRangeLong> {};
// The element rules, such as limits and precision, are those of the double kind and apply to each
// element alike.
class AMBRULE_API CAttribRangeDoubleArray : public CAttribRangeArrayOf<CAttribRangeDouble> {};
