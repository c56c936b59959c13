/*
 * Recognises unit texts, moves values between units and picks units that make a value readable,
 * driven by small tables of spellings and factors. StepUnit walks one chain of units at a time,
 * and AdjustPrefix calls it repeatedly until a value falls inside a readable window;
 * ChooseUnitForValue instead tries a fixed list from the largest unit down. Cut-offs and motif
 * limits go through paired tables of nominal millimetre and inch values first and fall back on
 * plain arithmetic. Unit texts passed by reference are rewritten in place, and the tables are
 * constant, so calls do not influence one another.
 */
#include "UnitFamilies.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "ComputationContext.h"
#include "Units.h"
#include "Utilities.h"

namespace {

// The micro sign U+00B5, not the Greek letter mu U+03BC: the two look alike, but only this one
// matches the table entries.
constexpr WCHAR kMicro = u'\u00B5';
const WCHAR* const kAngstrom = u"\u00C5";

bool IsOneOf(const CString& s, std::initializer_list<const WCHAR*> list) {
  for (const WCHAR* p : list)
    if (s == p) return true;
  return false;
}

// Plain repeated multiplication: n = 0 gives 1, and a negative n the reciprocal, so Power(10, -2)
// is 1 / 100.
double Power(double x, int n) {
  double r = 1.0;
  for (int i = 0; i < std::abs(n); ++i) r *= x;
  return n < 0 ? 1.0 / r : r;
}

// ---- unit chains ---------------------------------------------------------------------------------

// Each chain from large to small. Aliases step as the unit they stand for.
const WCHAR* const kMetricChain[] = {u"km", u"m", u"mm", u"\u00B5m", u"nm", u"pm", u"fm"};
const WCHAR* const kImperialChain[] = {u"in", u"mil", u"\u00B5in", u"nin", u"pin"};
const WCHAR* const kForceChain[] = {u"N", u"mN", u"\u00B5N", u"nN", u"pN"};
// This chain begins at mA, so stepping up from mA fails; mA is also the base unit that
// GetUnitFamilyBaseUnit gives for currents.
const WCHAR* const kCurrentChain[] = {u"mA", u"\u00B5A", u"nA", u"pA"};
const WCHAR* const kVoltageChain[] = {u"V", u"mV", u"\u00B5V", u"nV", u"pV"};
const WCHAR* const kFrequencyChain[] = {u"GHz", u"MHz", u"kHz", u"Hz", u"mHz", u"\u00B5Hz"};
const WCHAR* const kTimeChain[] = {u"H", u"mn", u"s", u"ms", u"\u00B5s", u"ns", u"ps", u"fs"};

struct TChain {
  const WCHAR* const* pUnits;
  int nCount;
};
// The length comes from the array type, so a unit added to a chain is counted without further
// change.
template <size_t N>
constexpr TChain Chain(const WCHAR* const (&units)[N]) {
  return {units, static_cast<int>(N)};
}
const TChain kChains[] = {Chain(kMetricChain),  Chain(kImperialChain), Chain(kForceChain),
                          Chain(kCurrentChain), Chain(kVoltageChain),  Chain(kFrequencyChain),
                          Chain(kTimeChain)};

struct TAlias {
  const WCHAR* pszUnit;
  const WCHAR* pszActsAs;
};
const TAlias kStepAliases[] = {
    {u"um", u"\u00B5m"}, {u"uin", u"\u00B5in"}, {u"uN", u"\u00B5N"},
    {u"uA", u"\u00B5A"}, {u"uV", u"\u00B5V"},   {u"us", u"\u00B5s"},
};

// Units outside a chain with a step of their own in one direction or both (null: no step).
struct TSideStep {
  const WCHAR* pszUnit;
  const WCHAR* pszDown;
  const WCHAR* pszUp;
};
const TSideStep kSideSteps[] = {
    {u"cm", u"mm", u"m"},
    {u"\u00C5", u"pm", u"\u00B5m"},
    {u"A", u"pm", u"\u00B5m"},
    {u"uHz", nullptr, u"mHz"},
};

// Returns 1 after replacing the unit, or 0 with the text unchanged when the unit is unknown or has
// no neighbour on that side. The side steps are searched first, and a null there ends the search.
int StepUnit(CString& strUnit, bool bDown) {
  for (const TSideStep& side : kSideSteps) {
    if (strUnit != side.pszUnit) continue;
    const WCHAR* pszNext = bDown ? side.pszDown : side.pszUp;
    if (!pszNext) return 0;
    strUnit = pszNext;
    return 1;
  }
  // The alias is resolved in a copy, so that a failed step leaves the caller's spelling alone. The
  // loop needs no exit after a match, since no replacement is itself an alias.
  CString strKey(strUnit);
  for (const TAlias& alias : kStepAliases)
    if (strKey == alias.pszUnit) strKey = alias.pszActsAs;
  for (const TChain& chain : kChains) {
    for (int i = 0; i < chain.nCount; ++i) {
      if (strKey != chain.pUnits[i]) continue;
      const int j = bDown ? i + 1 : i - 1;
      if (j < 0 || j >= chain.nCount) return 0;
      strUnit = chain.pUnits[j];
      return 1;
    }
  }
  return 0;
}

// ---- factors from millimetres --------------------------------------------------------------------

struct TFromMm {
  const WCHAR* pszUnit;
  double dFactor;
};
// Each factor is the number of units in one millimetre, to be multiplied with a value in mm.
// UnitToMillimetreFactor goes the other way.
const TFromMm kFactorsFromMm[] = {
    {u"km", 1e-6},       {u"m", 0.001},          {u"cm", 0.1},         {u"mm", 1},
    {u"\u00B5m", 1000},  {u"um", 1000},          {u"nm", 1e6},         {u"\u00C5", 1e7},
    {u"A", 1e7},         {u"pm", 1e9},           {u"fm", 1e12},        {u"in", 1 / 25.4},
    {u"mil", 1000 / 25.4}, {u"\u00B5in", 1e6 / 25.4}, {u"uin", 1e6 / 25.4}, {u"nin", 1e9 / 25.4},
    {u"pin", 1e12 / 25.4},
};
constexpr double kNoLengthFactor = 0.999;

double FactorFromMm(const CString& strUnit, int nPower) {
  for (const TFromMm& f : kFactorsFromMm)
    if (strUnit == f.pszUnit) return Power(f.dFactor, nPower);
  return kNoLengthFactor;
}

// The order from large to small matters, because ChooseUnitForValue takes the first unit that
// passes. These lists are separate from the stepping chains, so a change to one does not reach the
// other.
const WCHAR* const kMetricDisplayUnits[] = {u"km", u"m", u"mm", u"\u00B5m", u"nm", u"pm", u"fm"};
const WCHAR* const kImperialDisplayUnits[] = {u"in", u"mil", u"\u00B5in", u"nin", u"pin"};

void ChooseUnitForValue(double dValue, BOOL bMetric, int nPower, double dThreshold, CString& strUnit,
                        double& dValueOut) {
  const WCHAR* const* pUnits = bMetric ? kMetricDisplayUnits : kImperialDisplayUnits;
  const int nUnits = bMetric ? static_cast<int>(std::size(kMetricDisplayUnits))
                             : static_cast<int>(std::size(kImperialDisplayUnits));
  for (int i = 0; i < nUnits; ++i) {
    const double v = dValue * FactorFromMm(pUnits[i], nPower);
    if (std::fabs(v) > dThreshold) {
      strUnit = pUnits[i];
      dValueOut = v;
      return;
    }
  }
  strUnit = bMetric ? u"mm" : u"in";
  dValueOut = 0.0;
}

// ---- table lookups on values ---------------------------------------------------------------------

bool LookUpNearly(double x, const double* pFrom, const double* pTo, int n, double& dResult) {
  for (int i = 0; i < n; ++i) {
    if (IsNearlyEqual(x, pFrom[i])) {
      dResult = pTo[i];
      return true;
    }
  }
  return false;
}

// Entries pair up by index, so both tables must keep the same length and order. The pairs are
// nominal: 0.8 mm stands for 0.03 in, where exact division gives about 0.0315.
const double kCutoffsMm[] = {0.025, 0.08, 0.25, 0.8, 2.5, 8, 25};
const double kCutoffsInch[] = {0.001, 0.003, 0.01, 0.03, 0.1, 0.3, 1};

// Decade and mantissa of a positive value, the decade's exponent rounded as the display does.
bool SplitDecade(double x, double& dDecade, double& dMantissa) {
  // The negated test also turns away NaN. As the exponent is rounded to the nearest integer, the
  // mantissa runs from about 0.32 to 3.16, not from 1 to 10: 8 has log10 0.903, hence decade 10
  // and mantissa 0.8, while 2.5 keeps decade 1.
  if (!(x > 0) || !std::isfinite(x)) return false;
  dDecade = std::pow(10.0, RoundToLong(std::log10(x)));
  dMantissa = x / dDecade;
  return true;
}

}  // namespace

// ---- families and lists --------------------------------------------------------------------------

BOOL IsMetricLengthUnit(const CString& s) {
  return IsOneOf(s, {u"pm", u"nm", u"\u00B5m", u"um", u"mm", u"m", u"fm", kAngstrom, u"A"});
}

BOOL IsImperialLengthUnit(const CString& s) {
  return IsOneOf(s, {u"nin", u"\u00B5in", u"uin", u"mil", u"in"});
}

// Wider than the metric and imperial lists combined: km, cm and pin are accepted only here, so a
// length unit may answer FALSE to both of the narrower questions.
BOOL IsLengthUnit(const CString& s) {
  return IsOneOf(s, {u"mm", u"\u00B5m", u"um", u"nm", kAngstrom, u"A", u"pm", u"fm", u"in", u"mil",
                     u"\u00B5in", u"uin", u"nin", u"pin", u"km", u"m", u"cm"});
}

BOOL IsAngleUnit(const CString& s) {
  return IsOneOf(s, {u"\u00B0", u"deg", u"rad", u"rd", u"mrad", u"\u00B5rad"});
}

// Metric and imperial lengths share the base mm. Degrees and radians have separate bases, so
// IsSameUnitFamily keeps them apart.
CString GetUnitFamilyBaseUnit(const CString& s) {
  if (IsLengthUnit(s)) return u"mm";
  if (IsOneOf(s, {u"N", u"mN", u"\u00B5N", u"uN", u"nN", u"pN"})) return u"N";
  if (IsOneOf(s, {u"mA", u"\u00B5A", u"uA", u"nA", u"pA"})) return u"mA";
  if (IsOneOf(s, {u"V", u"mV", u"\u00B5V", u"uV", u"nV", u"pV"})) return u"V";
  if (IsOneOf(s, {u"GHz", u"MHz", u"kHz", u"Hz", u"mHz", u"\u00B5Hz", u"uHz"})) return u"Hz";
  if (IsOneOf(s, {u"H", u"mn", u"s", u"ms", u"\u00B5s", u"us", u"ns", u"ps", u"fs"})) return u"s";
  if (IsOneOf(s, {u"\u00B0", u"deg"})) return u"deg";
  if (IsOneOf(s, {u"rad", u"rd", u"mrad", u"\u00B5rad"})) return u"rad";
  if (IsOneOf(s, {u"l", u"dl", u"cl", u"ml", u"\u00B5l"})) return u"l";
  return CString();
}

BOOL IsSameUnitFamily(const CString& strUnit1, const CString& strUnit2) {
  return GetUnitFamilyBaseUnit(strUnit1) == GetUnitFamilyBaseUnit(strUnit2);
}

// Swaps a unit for its partner in the other system, returning 0 with the text unchanged if it has
// none, as for km or m. Only the text changes; the caller must convert the value itself.
int ConvertLengthUnitSystem(CString& strUnit) {
  struct TPartners {
    const WCHAR* pszMetric;
    const WCHAR* pszImperial;
  };
  // First match decides, so "µin" and "uin" both go back to "nm" and "mil" to "µm".
  static const TPartners kPartners[] = {
      {u"pm", u"nin"}, {u"nm", u"\u00B5in"}, {u"nm", u"uin"}, {u"\u00B5m", u"mil"},
      {u"um", u"mil"}, {u"mm", u"in"},
  };
  for (const TPartners& p : kPartners) {
    if (strUnit == p.pszMetric) {
      strUnit = p.pszImperial;
      return 1;
    }
  }
  for (const TPartners& p : kPartners) {
    if (strUnit == p.pszImperial) {
      strUnit = p.pszMetric;
      return 1;
    }
  }
  return 0;
}

int StepDownUnit(CString& strUnit) { return StepUnit(strUnit, true); }
int StepUpUnit(CString& strUnit) { return StepUnit(strUnit, false); }

// Works from an explicit list, not from the leading letter, so other texts that start with u pass
// through unchanged.
CString NormaliseMicroPrefix(const CString& strUnit) {
  if (IsOneOf(strUnit, {u"um", u"uA", u"uV", u"uHz", u"uin", u"uN", u"us"})) {
    CString s(strUnit);
    s.SetAt(0, kMicro);
    return s;
  }
  return strUnit;
}

// Keeps dStep / dRatio describing the same distance. A new length unit is ten times larger and
// holds ten times as many step units, hence the ratio * 10; a new step unit shrinks both numbers.
// With both in ångströms, step 5 and ratio 1 become step 0.5 and ratio 10 * 0.1 = 1, so 5 Å turns
// into 0.5 nm.
void ReplaceAngstromByNanometre(double& dStep, double& dRatio, CString& strLengthUnit, CString& strStepUnit) {
  if (strLengthUnit == kAngstrom) {
    strLengthUnit = u"nm";
    dRatio *= 10.0;
  }
  if (strStepUnit == kAngstrom) {
    strStepUnit = u"nm";
    dStep *= 0.1;
    dRatio *= 0.1;
  }
}

// ---- display units -------------------------------------------------------------------------------

CString ChooseDisplayLengthUnit(BOOL bMetric, BOOL bAngstrom, double dValueMm) {
  if (bMetric) {
    if (dValueMm < 0.0009999) return bAngstrom ? CString(kAngstrom) : CString(u"nm");
    if (dValueMm < 0.0799) return u"\u00B5m";
    if (dValueMm < 999.9) return u"mm";
    if (dValueMm < 999900) return u"m";
    return u"km";
  }
  if (dValueMm < 3e-9) return u"nin";
  if (dValueMm < 0.003) return u"\u00B5in";
  return u"in";
}

void ChooseLengthUnitForValue(double dValueMm, BOOL bMetric, CString& strUnit, double& dValueOut) {
  ChooseUnitForValue(dValueMm, bMetric, 1, 0.4, strUnit, dValueOut);
}

// The threshold is 0.4 squared, and that for volumes 0.4 cubed, so a square or cube changes unit
// at the same side length as a plain length does.
void ChooseAreaUnitForValue(double dValueMm2, BOOL bMetric, CString& strUnit, double& dValueOut) {
  ChooseUnitForValue(dValueMm2, bMetric, 2, 0.16, strUnit, dValueOut);
}

void ChooseVolumeUnitForValue(double dValueMm3, BOOL bMetric, CString& strUnit, double& dValueOut) {
  ChooseUnitForValue(dValueMm3, bMetric, 3, 0.064, strUnit, dValueOut);
}

double UnitFactorFromMm(const CString& strUnit) { return FactorFromMm(strUnit, 1); }
double AreaUnitFactorFromMm2(const CString& strUnit) { return FactorFromMm(strUnit, 2); }
double VolumeUnitFactorFromMm3(const CString& strUnit) { return FactorFromMm(strUnit, 3); }

// ---- prefixes and conversions --------------------------------------------------------------------

namespace {

// Thresholds of a value of dimension |p|: 100 and 0.05 for lengths, wider by 1000^((|p|-1)/2) each
// way for areas and volumes.
void PrefixThresholds(int nPower, double& dUpper, double& dLower) {
  // The window is twice as wide as one metric step of 1000^|p|: 100 / 0.05 = 2000 for lengths,
  // about 3162 / 0.00158 = 2e6 for areas. A value just above the top therefore lands inside after
  // one step and is not sent back.
  const double e = (std::abs(nPower) - 1) / 2.0;
  dUpper = 100.0 * std::pow(1000.0, e);
  dLower = 0.05 * std::pow(0.001, e);
}

void AdjustPrefix(double* pValue, CString* pUnit, int nPower, bool bInverse) {
  if (!pValue || !pUnit || nPower == 0) return;
  const double V = *pValue;
  // Zero and non-numbers have no readable unit to look for; the sign does not choose the unit.
  if (V == 0.0 || !std::isfinite(V)) return;
  double dUpper, dLower;
  PrefixThresholds(nPower, dUpper, dLower);
  const double fFrom = UnitToMillimetreFactor(*pUnit);

  double v = V;
  CString u = *pUnit;
  auto valueIn = [&](const CString& strUnit) {
    const double fTo = UnitToMillimetreFactor(strUnit);
    return V * Power(bInverse ? fTo / fFrom : fFrom / fTo, nPower);
  };
  while (std::fabs(v) > dUpper) {
    CString next = u;
    if (!(bInverse ? StepDownUnit(next) : StepUpUnit(next))) break;
    u = next;
    v = valueIn(u);
  }
  while (std::fabs(v) < dLower) {
    CString next = u;
    if (!(bInverse ? StepUpUnit(next) : StepDownUnit(next))) break;
    u = next;
    v = valueIn(u);
  }
  *pValue = v;
  *pUnit = u;
}

// Expects an ordinary digit 2 at the end, as in "mm2". strLength may be filled even when the
// result is false.
bool SplitLengthPower2(const CString& s, CString& strLength) {
  const int n = s.GetLength();
  if (n < 2 || s[n - 1] != u'2') return false;
  strLength = s.Left(n - 1);
  return IsLengthUnit(strLength) != FALSE;
}

// Splits at the first slash; a second one stays in the denominator, which then is no length unit,
// and the split fails.
bool SplitLengthRatio(const CString& s, CString& strNumerator, CString& strDenominator) {
  const int nSlash = s.Find(u'/');
  if (nSlash < 0) return false;
  strNumerator = s.Left(nSlash);
  strDenominator = s.Mid(nSlash + 1);
  return IsLengthUnit(strNumerator) && IsLengthUnit(strDenominator);
}

}  // namespace

void AdjustUnitPrefix(double* pValue, CString* pUnit, int nPower) { AdjustPrefix(pValue, pUnit, nPower, false); }

void AdjustInverseUnitPrefix(double* pValue, CString* pUnit, int nPower) {
  AdjustPrefix(pValue, pUnit, nPower, true);
}

// Source and target must have the same form: length, squared length or ratio of lengths. Otherwise
// the result is 0 and dValue stays as it was.
int ConvertValueBetweenUnits(double& dValue, const CString& strFrom, const CString& strTo) {
  const auto f = UnitToMillimetreFactor;
  if (IsLengthUnit(strFrom) && IsLengthUnit(strTo)) {
    dValue = dValue * f(strFrom) / f(strTo);
    return 1;
  }
  CString a, b, c, d;
  if (SplitLengthPower2(strFrom, a)) {
    if (!SplitLengthPower2(strTo, b)) return 0;
    dValue = dValue * (f(a) * f(a)) / (f(b) * f(b));
    return 1;
  }
  if (SplitLengthRatio(strFrom, a, b)) {
    if (!SplitLengthRatio(strTo, c, d)) return 0;
    dValue = dValue * f(a) * f(d) / (f(b) * f(c));
    return 1;
  }
  return 0;
}

// ---- cut-offs and motif limits -------------------------------------------------------------------

double CutoffMmToInch(double dMm) {
  double r;
  if (LookUpNearly(dMm, kCutoffsMm, kCutoffsInch, static_cast<int>(std::size(kCutoffsMm)), r)) return r;
  return dMm / 25.4;
}

double CutoffInchToMm(double dInch) {
  double r;
  if (LookUpNearly(dInch, kCutoffsInch, kCutoffsMm, static_cast<int>(std::size(kCutoffsInch)), r)) return r;
  return dInch * 25.4;
}

double CutoffToDisplayUnit(const CString& strUnit, double dMm, const CComputationContext& context) {
  if (context.units.bMetricSystem) return strUnit.IsEmpty() ? dMm : dMm / UnitToMillimetreFactor(strUnit);
  double e, m;
  // Matching the mantissa extends the nominal pairs to every decade: 0.8 mm gives 0.03 and 8 mm,
  // with decade 10, gives 0.3. Zero and negative values fail the split and take the plain
  // conversion.
  if (SplitDecade(dMm, e, m)) {
    if (IsNearlyEqual(m, 0.8)) return 0.03 * e;
    if (IsNearlyEqual(m, 2.5)) return 0.1 * e;
  }
  return strUnit.IsEmpty() ? dMm / 25.4 : dMm / UnitToMillimetreFactor(strUnit);
}

double CutoffFromDisplayUnit(const CString& strUnit, double dValue, const CComputationContext& context) {
  if (context.units.bMetricSystem) return strUnit.IsEmpty() ? dValue : dValue * UnitToMillimetreFactor(strUnit);
  double e, m;
  // Reverses the pairs of CutoffToDisplayUnit: 0.03 splits into 3 * 0.01 and gives 80 * 0.01 = 0.8
  // mm, and 0.1 gives 25 * 0.1 = 2.5 mm.
  if (SplitDecade(dValue, e, m)) {
    if (IsNearlyEqual(m, 1.0)) return 25.0 * e;
    if (IsNearlyEqual(m, 3.0)) return 80.0 * e;
  }
  return strUnit.IsEmpty() ? dValue * 25.4 : dValue * UnitToMillimetreFactor(strUnit);
}

namespace {
// These pairs count 25 mm to the inch, for example 0.004 in and 0.1 mm, so a listed limit must be
// looked up before the exact factor is tried.
const double kMotifLimitsInch[] = {0.0008, 0.004, 0.02, 0.1, 0.5};
const double kMotifLimitsMm[] = {0.02, 0.1, 0.5, 2.5, 12.5};
}  // namespace

// The motif limits in a given X unit (null: no studiable).
double MotifLimitToMmInUnit(const CString* pXUnit, double dValue, const CComputationContext& context) {
  // Nominal limits apply only outside the metric system. In the metric system a null unit means
  // that the value is already in mm.
  if (!context.units.bMetricSystem) {
    double r;
    if (LookUpNearly(dValue, kMotifLimitsInch, kMotifLimitsMm, static_cast<int>(std::size(kMotifLimitsInch)), r))
      return r;
    return pXUnit ? dValue * UnitToMillimetreFactor(*pXUnit) : dValue * 25.4;
  }
  return pXUnit ? dValue * UnitToMillimetreFactor(*pXUnit) : dValue;
}

double MotifLimitFromMmInUnit(const CString* pXUnit, double dMm, const CComputationContext& context) {
  if (!context.units.bMetricSystem) {
    double r;
    if (LookUpNearly(dMm, kMotifLimitsMm, kMotifLimitsInch, static_cast<int>(std::size(kMotifLimitsMm)), r))
      return r;
    return pXUnit ? dMm / UnitToMillimetreFactor(*pXUnit) : dMm / 25.4;
  }
  return pXUnit ? dMm / UnitToMillimetreFactor(*pXUnit) : dMm;
}

// Fills every entry with a rising series of cut-offs and marks as usable those from a to L, both
// given in mm. The start is 0.08 mm for a small a with a long L; otherwise it is the geometric
// mean of a and L / 100 when L is at least 100 a, and a itself when not. For a = 0.01 and L = 4
// that is sqrt(4 * 0.01 * 0.01) = 0.02.
void SuggestCutoffSeries(TCutoffSuggestion suggestions[CUTOFF_SUGGESTION_COUNT], double a, double L,
                         CString& strUnit, const CComputationContext& context) {
  const BOOL bMetric = context.units.bMetricSystem;
  double s;
  if (a <= 0.08 && L > 8)
    s = 0.08;
  else
    s = a * 100 <= L ? std::sqrt(L * 0.01 * a) : a;

  // A single unit, chosen from L, serves the whole series; k then takes millimetres into it.
  strUnit = ChooseDisplayLengthUnit(bMetric, FALSE, L);
  const double k = 1.0 / UnitToMillimetreFactor(strUnit);
  const double dInchScale = bMetric ? 1.0 : 25.4;  // the nice numbers are chosen on mm mantissas
  double v = k * s * dInchScale;
  for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
    v = RoundToNiceNumber(FALSE, bMetric, v);
    suggestions[i].dValue = v;
    // An entry outside the bounds still carries its value, so callers must look at bUsable. The
    // bounds are in the display unit, without the inch scale.
    suggestions[i].bUsable = v >= k * a && v <= k * L;
    // Two steps of sqrt(10) make one decade: 0.08 goes to about 0.253 before rounding. The inch
    // scale is applied again here because the next rounding expects mm mantissas.
    v *= std::sqrt(10.0) * dInchScale;
  }
}
