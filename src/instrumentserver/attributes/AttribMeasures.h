// Measure values: lengths, angles, linear and angular speeds, length pairs and the arrays of them,
// held in base units (millimetre, degree, per second) and shown and typed with unit suffixes chosen
// by a format-options word.
#pragma once

#include "AttribValueArrays.h"

// Common base of the single length and the single angle. Both run the same code, and only bit 31
// of the options word tells AddSuffixes which units to use.
class AMBRULE_API CAttribValueScalarMeasure : public CAttribValueDouble {
 public:
  explicit CAttribValueScalarMeasure(ULONG nOptions);
  CAttribValueScalarMeasure(double d, ULONG nOptions);
  CAttribValueScalarMeasure(const CAttribValueScalarMeasure& o) : CAttribValueDouble(o), m_nOptions(o.m_nOptions) {}
  CAttribValueScalarMeasure& operator=(const CAttribValueScalarMeasure& o) {
    CAttribValueDouble::operator=(o);
    m_nOptions = o.m_nOptions;
    return *this;
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override = 0;
  // Stores the word exactly as given. An angle therefore needs 0x80000000 included in it, and the
  // call must come before PerformPremapSubstitution has filled the range to have an effect on the
  // suffixes.
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override = 0;
  ULONG GetFormatOptions() const { return m_nOptions; }
  // Static, so that the array and pair classes can use it with a range and an options word of
  // their own.
  static void AddSuffixes(const ULONG& nOptions, CAttribRangeDouble& range, const CRodizContext& context);

 protected:
  // Bits 0 to 4 offer metric or angle units and bits 8 to 12 imperial ones. Default codes for
  // input and output are at bits 16 and 20 for metric and angles, and at 24 and 28 for imperial.
  // Bit 31 marks an angle.
  ULONG m_nOptions;
};

class AMBRULE_API CAttribValueLength : public CAttribValueScalarMeasure {
 public:
  // The default 0xFFFF offers all length units of either system and leaves the code fields at 0,
  // which selects mm or in.
  explicit CAttribValueLength(ULONG nOptions = 0xFFFF) : CAttribValueScalarMeasure(nOptions) {}
  CAttribValueLength(double d, ULONG nOptions) : CAttribValueScalarMeasure(d, nOptions) {}
  // Accepts any scalar measure and keeps its options word unchanged, bit 31 included.
  CAttribValueLength(const CAttribValueScalarMeasure& o) : CAttribValueScalarMeasure(o) {}  // NOLINT
  CAttribValueLength(const CAttribValueLength&) = default;
  CAttribValueLength& operator=(double d) {
    // The result of Set is dropped, so a caller who must know whether the number was accepted
    // should call Set directly.
    Set(d, 0);
    return *this;
  }
  CAttribValue* Duplicate() const override { return new CAttribValueLength(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LENGTH; }
  static double InchToMm(double x) { return x * 25.4; }
  // The factor is 1 / 25.4, so 50.8 mm gives 2 in, apart from rounding.
  static double MmToInch(double x) { return x * 0.03937007874015748; }
};

class AMBRULE_API CAttribValueAngle : public CAttribValueScalarMeasure {
 public:
  // Adds the angle mark whatever the caller passes: 0xFFFF becomes 0x8000FFFF, which offers all
  // angle units with degrees as the default.
  explicit CAttribValueAngle(ULONG nOptions = 0xFFFF) : CAttribValueScalarMeasure(nOptions | 0x80000000u) {}
  CAttribValueAngle(double d, ULONG nOptions) : CAttribValueScalarMeasure(d, nOptions | 0x80000000u) {}
  // Does not add bit 31 as the constructors above do, so the source must already carry it to be
  // given angle units.
  CAttribValueAngle(const CAttribValueScalarMeasure& o) : CAttribValueScalarMeasure(o) {}  // NOLINT
  CAttribValueAngle(const CAttribValueAngle&) = default;
  CAttribValueAngle& operator=(double d) {
    Set(d, 0);
    return *this;
  }
  CAttribValue* Duplicate() const override { return new CAttribValueAngle(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_ANGLE; }
  // The last factor is 1 / 360, so 180 degrees gives pi.
  static double DegToRad(double x) { return 6.283185307179586 * x * 0.002777777777777778; }
  static double RadToDeg(double x) { return x / 6.283185307179586 * 360; }
};

// Follows the same scheme as the scalar measure but is a separate branch of CAttribValueDouble,
// with its own AddSuffixes and unit tables.
class AMBRULE_API CAttribValueSpeed : public CAttribValueDouble {
 public:
  explicit CAttribValueSpeed(ULONG nOptions);
  CAttribValueSpeed(double d, ULONG nOptions);
  CAttribValueSpeed(const CAttribValueSpeed& o) : CAttribValueDouble(o), m_nOptions(o.m_nOptions) {}
  CAttribValueSpeed& operator=(const CAttribValueSpeed& o) {
    CAttribValueDouble::operator=(o);
    m_nOptions = o.m_nOptions;
    return *this;
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override = 0;
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override = 0;
  ULONG GetFormatOptions() const { return m_nOptions; }
  static void AddSuffixes(const ULONG& nOptions, CAttribRangeDouble& range, const CRodizContext& context);

 protected:
  // Has the same layout as the options word of the scalar measures, with bit 31 marking an angular
  // speed.
  ULONG m_nOptions;
};

class AMBRULE_API CAttribValueLinearSpeed : public CAttribValueSpeed {
 public:
  // With 0xFFFF all linear speed units are offered, and code 0 makes mm/s or in/s the default.
  explicit CAttribValueLinearSpeed(ULONG nOptions = 0xFFFF) : CAttribValueSpeed(nOptions) {}
  CAttribValueLinearSpeed(double d, ULONG nOptions) : CAttribValueSpeed(d, nOptions) {}
  CAttribValueLinearSpeed(const CAttribValueSpeed& o) : CAttribValueSpeed(o) {}  // NOLINT
  CAttribValueLinearSpeed(const CAttribValueLinearSpeed&) = default;
  CAttribValueLinearSpeed& operator=(double d) {
    Set(d, 0);
    return *this;
  }
  CAttribValue* Duplicate() const override { return new CAttribValueLinearSpeed(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LINEAR_SPEED; }
};

class AMBRULE_API CAttribValueAngularSpeed : public CAttribValueSpeed {
 public:
  // With the default word the code fields are 0, which selects degrees per minute for input and
  // output although the number is held in degrees per second.
  explicit CAttribValueAngularSpeed(ULONG nOptions = 0xFFFF) : CAttribValueSpeed(nOptions | 0x80000000u) {}
  CAttribValueAngularSpeed(double d, ULONG nOptions) : CAttribValueSpeed(d, nOptions | 0x80000000u) {}
  CAttribValueAngularSpeed(const CAttribValueSpeed& o) : CAttribValueSpeed(o) {}  // NOLINT
  CAttribValueAngularSpeed(const CAttribValueAngularSpeed&) = default;
  CAttribValueAngularSpeed& operator=(double d) {
    Set(d, 0);
    return *this;
  }
  CAttribValue* Duplicate() const override { return new CAttribValueAngularSpeed(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_ANGULAR_SPEED; }
};

// One range and one options word serve the whole array, so its numbers share limits and units.
class AMBRULE_API CAttribValueScalarMeasureArray : public CAttribValueDoubleArray {
 public:
  explicit CAttribValueScalarMeasureArray(ULONG nOptions) : m_nOptions(nOptions) { m_Range.SetFieldSize(14); }
  CAttribValueScalarMeasureArray(const CAttribValueScalarMeasureArray&) = default;
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override = 0;
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override = 0;
  ULONG GetFormatOptions() const { return m_nOptions; }
  using CAttribValueDoubleArray::operator=;

 protected:
  ULONG m_nOptions;
};

class AMBRULE_API CAttribValueLengthArray : public CAttribValueScalarMeasureArray {
 public:
  explicit CAttribValueLengthArray(ULONG nOptions = 0xFFFF) : CAttribValueScalarMeasureArray(nOptions) {}
  CAttribValueLengthArray(const CAttribValueScalarMeasureArray& o) : CAttribValueScalarMeasureArray(o) {}  // NOLINT
  CAttribValueLengthArray(const CAttribValueLengthArray&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueLengthArray(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LENGTH_ARRAY; }
  using CAttribValueScalarMeasureArray::operator=;
};

class AMBRULE_API CAttribValueAngleArray : public CAttribValueScalarMeasureArray {
 public:
  // Bit 31 is set here because the array passes its word to the scalar measure's AddSuffixes,
  // which would otherwise add length units.
  explicit CAttribValueAngleArray(ULONG nOptions = 0xFFFF) : CAttribValueScalarMeasureArray(nOptions | 0x80000000u) {}
  CAttribValueAngleArray(const CAttribValueScalarMeasureArray& o) : CAttribValueScalarMeasureArray(o) {}  // NOLINT
  CAttribValueAngleArray(const CAttribValueAngleArray&) = default;
  CAttribValue* Duplicate() const override { return new CAttribValueAngleArray(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_ANGLE_ARRAY; }
  using CAttribValueScalarMeasureArray::operator=;
};

// Just the two numbers, without a CObject base, so that arrays can hold many of them compactly.
struct AMBRULE_API CDoublePair {
  CDoublePair() = default;
  CDoublePair(double d1, double d2) : m_dFirst(d1), m_dSecond(d2) {}
  double m_dFirst = 0;
  double m_dSecond = 0;
};

// Gives a pair a CObject base, so that it can go through the Set and Get overloads that take a
// CObject and be recognised there by dynamic_cast.
class AMBRULE_API CDoublePairObject : public CObject, public CDoublePair {
 public:
  CDoublePairObject() = default;
  CDoublePairObject(double d1, double d2) : CDoublePair(d1, d2) {}
  explicit CDoublePairObject(const CDoublePair& p) : CDoublePair(p) {}
  CDoublePairObject(const CDoublePairObject& o) : CObject(), CDoublePair(o) {}
  // Allows a plain pair to be assigned; only the two numbers change.
  CDoublePairObject& operator=(const CDoublePair& p) {
    CDoublePair::operator=(p);
    return *this;
  }
  CDoublePairObject& operator=(const CDoublePairObject& o) {
    CDoublePair::operator=(o);
    return *this;
  }
  void Serialize(CArchive& ar) override;
};

typedef CArray<CDoublePair, const CDoublePair&> CDoublePairArray;

// Two lengths that share one range, so the same limits and units apply to both. The order of the
// numbers is not checked.
class AMBRULE_API CAttribValueLengthPair : public CAttribValue {
 public:
  explicit CAttribValueLengthPair(ULONG nOptions = 0xFFFF) : m_nOptions(nOptions) { m_Range.SetFieldSize(14); }
  // The pair is stored without being validated; call Validate to test it against the range.
  CAttribValueLengthPair(CDoublePairObject pair, ULONG nOptions) : m_Pair(pair), m_nOptions(nOptions) {
    m_Range.SetFieldSize(14);
  }
  CAttribValueLengthPair(const CAttribValueLengthPair&) = default;
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueLengthPair(*this); }
  // Returns the live range, so changed limits count from the next Set or Validate, while the
  // stored pair stays as it is.
  CAttribRange& Range() override { return m_Range; }
  int Set(const CObject& o, int bForce) override;
  int Set(const CString& str, int bForce) override;
  int Get(CObject*& p) override;
  int Get(CObject& o) const override;
  int Get(CString& str) const override;
  int Validate() const override;
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  int Refresh(const CAttribValue& other) override;
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LENGTH_PAIR; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;

 private:
  CDoublePairObject m_Pair;
  // Passed to the scalar measure's AddSuffixes, so bit 31 must stay clear for length units.
  ULONG m_nOptions;
  CAttribRangeDouble m_Range;
};

class AMBRULE_API CAttribValueLengthPairArray : public CAttribValue {
 public:
  explicit CAttribValueLengthPairArray(ULONG nOptions = 0xFFFF);
  CAttribValueLengthPairArray(const CAttribValueLengthPairArray& o)
      : CAttribValue(o), m_nOptions(o.m_nOptions), m_Range(o.m_Range) {
    // The pairs are copied explicitly, which gives a duplicate its own array.
    m_Pairs.Copy(o.m_Pairs);
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueLengthPairArray(*this); }
  CAttribRange& Range() override { return m_Range; }
  int Set(const CObject& o, int bForce) override;
  int Get(CObject*& p) override;
  int Get(CObject& o) const override;
  int Get(CString& str) const override;
  // Empties the array without asking the range, so a minimum count above zero shows up only in a
  // later Validate.
  int Clear() override {
    m_Pairs.RemoveAll();
    return 1;
  }
  int Validate() const override;
  void SetFormatOptions(ULONG nOptions) override { m_nOptions = nOptions; }
  int Refresh(const CAttribValue& other) override;
  void PerformPremapSubstitution(const CRodizContext& context) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_LENGTH_PAIR_ARRAY; }
  using CAttribValue::Get;
  using CAttribValue::Range;
  using CAttribValue::Set;

 private:
  BOOL Check(const CDoublePairArray& pairs) const;
  CDoublePairArray m_Pairs;
  ULONG m_nOptions;
  // Limits the number of pairs as well as the numbers in them; the count is in pairs, not in
  // single numbers.
  CAttribRangeDoubleArray m_Range;
};
