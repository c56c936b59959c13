// A double range with a second, imperial set of choices, suffixes, defaults and precision, one of
// which is put in force by the first premap substitution; and the double value that embeds it.
#pragma once

#include "AttribValue.h"

// The inherited members are the metric set until the substitution and the set in force after it.
// Base class code such as Validate looks at those members alone, so imperial choices take no part
// in it before they are copied over.
class AMBRULE_API CAttribRangeMetricImperial : public CAttribRangeDouble {
 public:
  CAttribRangeMetricImperial() = default;
  // The base constructor copies just its own part, so the imperial members are added here.
  CAttribRangeMetricImperial(const CAttribRangeMetricImperial& o) : CAttribRangeDouble(o) { CopyImperial(o); }
  CAttribRangeMetricImperial& operator=(const CAttribRangeMetricImperial& o) {
    if (this != &o) {
      CAttribRangeDouble::operator=(o);
      CopyImperial(o);
    }
    return *this;
  }

  void Serialize(CArchive& ar) override;
  void ClearChoices() override;
  void SetChoices(const CDoubleChoiceArray& choices, char cUnits) override;
  void AddChoice(double d, char cUnits) override;
  void AddChoices(const CDoubleChoiceArray& choices, char cUnits) override;
  int GetChoices(CDoubleChoiceArray& choices, char cUnits) const override;
  int GetChoices(CStringArray& choices, char cUnits) const override;
  void ClearSuffixes() override;
  void SetSuffixes(const CSuffixArray& suffixes, char cUnits) override;
  void AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX eDefault, char cUnits) override;
  int GetSuffixes(CSuffixArray& suffixes, char cUnits) const override;
  int SetDefaultOutputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultOutputSuffix(CRodizStringRef& ref, char cUnits) const override;
  // Takes no units code and clears the default of both sets.
  void ClearDefaultOutputSuffix() override;
  int SetDefaultInputSuffix(const CRodizStringRef& ref, char cUnits) override;
  int GetDefaultInputSuffix(CRodizStringRef& ref, char cUnits) const override;
  void ClearDefaultInputSuffix() override;
  void SetPrecision(double dPrecision, char cUnits) override;
  int GetPrecision(double& dPrecision, char cUnits) const override;
  void ClearPrecision() override;
  void PerformPremapSubstitution(const CRodizContext& context) override;
  // Returns a new object that the caller owns. A copy made through a base pointer keeps its
  // imperial set this way.
  CAttribRangeDouble* Duplicate() const override { return new CAttribRangeMetricImperial(*this); }
  using CAttribRangeDouble::AddChoice;
  using CAttribRangeDouble::AddChoices;
  using CAttribRangeDouble::GetChoices;
  using CAttribRangeDouble::SetChoices;

 private:
  // Serves both the copy constructor and the assignment; a new imperial member has to be added
  // here and in Serialize.
  void CopyImperial(const CAttribRangeMetricImperial& o) {
    m_Imperial = o.m_Imperial;
    m_ImperialChoices.Copy(o.m_ImperialChoices);
    m_dImperialPrecision = o.m_dImperialPrecision;
  }
  // Code -1 passes both this test and the next, 0 this one, 1 the next. A code such as 2 passes
  // neither, which turns a setter into a no-op.
  static BOOL Metric(char c) { return c == -1 || c == 0; }
  static BOOL Imperial(char c) { return c == -1 || c == 1; }

  // Holds the imperial suffixes with their default indices; the substitution empties the suffixes
  // but leaves the indices.
  CAttribSuffixList m_Imperial;
  CDoubleChoiceArray m_ImperialChoices;
  double m_dImperialPrecision = 0;
};

class AMBRULE_API CAttribValueMetricImperial : public CAttribValueDouble {
 public:
  CAttribValueMetricImperial();
  explicit CAttribValueMetricImperial(double d);
  CAttribValueMetricImperial(const CAttribValueMetricImperial& o);
  ~CAttribValueMetricImperial() override;
  CAttribValueMetricImperial& operator=(const CAttribValueMetricImperial& o);
  CAttribValueMetricImperial& operator=(double d) {
    // Gives the object a new number through Set and does not assign to m_Embedded.
    Set(d, 0);
    return *this;
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueMetricImperial(*this); }
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_METRIC_IMPERIAL; }

 private:
  // A member and not a heap object, though the base class reaches it through m_pRange; the
  // constructors and the destructor keep that pointer from owning it.
  CAttribRangeMetricImperial m_Embedded;
};
