// Array values: lists of texts, string references, names, longs and doubles, with a bound on the
// element count kept in the range and every element checked by it.
#pragma once

#include "AttribValue.h"

// What the five kinds share; LIST is the held list, RANGE its range kind.
template <class LIST, class RANGE, CAttribValue::EATTRIBUTE_TYPES CODE, int MAXVALUES>
class CAttribValueArrayOf : public CAttribValue {
 public:
  // The count bounds start at 0 to MAXVALUES, so a new array without elements is already within
  // them.
  CAttribValueArrayOf() { m_Range.SetNumValues(0, MAXVALUES); }
  CAttribValueArrayOf(const CAttribValueArrayOf& o) : CAttribValue(o), m_Range(o.m_Range) { m_List.Copy(o.m_List); }
  CAttribValueArrayOf& operator=(const CAttribValueArrayOf& o) {
    if (this != &o) {
      // Copying the elements gives this value a list of its own, so later changes to either side
      // stay apart.
      m_List.Copy(o.m_List);
      m_Range = o.m_Range;
    }
    return *this;
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribRange& Range() override { return m_Range; }
  int Set(const LIST& list, int bForce) override;
  // The pointer leads to the live list, not to a copy: it shows later changes and is good only
  // while this value exists.
  int Get(const LIST*& p) const override {
    p = &m_List;
    return 1;
  }
  int Get(CString& str) const override;
  // The range's minimum is not consulted, so clearing succeeds even where Validate will then
  // refuse the empty list.
  int Clear() override {
    m_List.RemoveAll();
    return 1;
  }
  int Append(const CString& str, int bForce) override;
  int Validate() const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return CODE; }

  CAttribValueArrayOf& operator=(const LIST& list) {
    // Set's result is dropped: a list that the range refuses leaves the old one in place, and a
    // caller who must know calls Set directly.
    Set(list, 0);
    return *this;
  }
  // Changes made through this reference bypass the range; Validate can check the list afterwards.
  operator LIST&() { return m_List; }
  using CAttribValue::Append;
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;

 protected:
  // The element is about to be added, so the count must be strictly below the maximum: with 100
  // allowed, a count of 99 passes and 100 is refused. A nonzero bForce skips both tests.
  BOOL CheckNew(const typename LIST::BASE_TYPE& element, int bForce) const {
    return bForce || (m_Range.Validate(element) && m_List.GetSize() < m_Range.GetMaxValues());
  }
  LIST m_List;
  RANGE m_Range;
};

// The template arguments must match an explicit instantiation in the source file, otherwise the
// member functions are not found when linking.
class AMBRULE_API CAttribValueStringArray
    : public CAttribValueArrayOf<CStringArray, CAttribRangeStringArray, CAttribValue::ATTRIB_STRING_ARRAY, 100> {
 public:
  // The override in the concrete class keeps the copy's type when it is made through a
  // CAttribValue pointer; the new object belongs to the caller.
  CAttribValue* Duplicate() const override { return new CAttribValueStringArray(*this); }
  using CAttribValueArrayOf::operator=;
};

class AMBRULE_API CAttribValueStringRefArray
    : public CAttribValueArrayOf<CFormattedStringArray, CAttribRangeStringRefArray,
                                 CAttribValue::ATTRIB_STRING_REF_ARRAY, 100> {
 public:
  CAttribValue* Duplicate() const override { return new CAttribValueStringRefArray(*this); }
  // Declaring this overload hides the text form inherited from the template, which the using
  // declaration below brings back.
  int Append(const CRodizStringRef& ref, int bForce) override;
  using CAttribValueArrayOf::Append;
  using CAttribValueArrayOf::operator=;
};

class AMBRULE_API CAttribValueNameArray
    : public CAttribValueArrayOf<CNameChoiceArray, CAttribRangeNameArray, CAttribValue::ATTRIB_NAME_ARRAY, 10000> {
 public:
  CAttribValue* Duplicate() const override { return new CAttribValueNameArray(*this); }
  int Append(const CRodizName& name, int bForce) override;
  using CAttribValueArrayOf::Append;
  using CAttribValueArrayOf::operator=;
};

class AMBRULE_API CAttribValueLongArray
    : public CAttribValueArrayOf<CLongChoiceArray, CAttribRangeLongArray, CAttribValue::ATTRIB_LONG_ARRAY, 2000000> {
 public:
  CAttribValue* Duplicate() const override { return new CAttribValueLongArray(*this); }
  int Append(LONG l, int bForce) override;
  using CAttribValueArrayOf::Append;
  using CAttribValueArrayOf::operator=;
};

class AMBRULE_API CAttribValueDoubleArray
    : public CAttribValueArrayOf<CDoubleChoiceArray, CAttribRangeDoubleArray, CAttribValue::ATTRIB_DOUBLE_ARRAY,
                                 2000000> {
 public:
  CAttribValue* Duplicate() const override { return new CAttribValueDoubleArray(*this); }
  int Append(double d, int bForce) override;
  using CAttribValueArrayOf::Append;
  using CAttribValueArrayOf::operator=;
};
