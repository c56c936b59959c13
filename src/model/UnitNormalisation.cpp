/*
 * Rewrites the step, offset, ratio and unit texts of matrix axes so that the same physical lengths
 * are expressed in other units. The helpers work through TAxis, a set of references, and so write
 * straight into the matrix. Normalisation treats X and Y first, then brings these two to one
 * length unit, then treats Z; the automatic choice repeats a single-axis pass until nothing
 * changes, at most three times. Throughout, the step is in the step unit, the offset in the length
 * unit, and step / ratio is the step in the length unit.
 */
#include "UnitNormalisation.h"

#include <cmath>
#include <type_traits>

#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 0.03937007874015748;

BOOL IsLengthOfEitherSystem(const CString& s) { return IsMetricLengthUnit(s) || IsImperialLengthUnit(s); }

double Factor(const CString& s) { return UnitToMillimetreFactor(s); }

// "µ" -> "u" and "Å" -> "A" when the display units ask for it.
CString SubstituteSigns(const CString& strText, BOOL bSubstitute) {
  CString str = strText;
  if (bSubstitute) {
    str.Replace(u'\u00B5', u'u');
    str.Replace(u'\u00C5', u'A');
  }
  return str;
}

// The fields of one axis of a matrix.
struct TAxis {
  // Copying a TAxis copies the references, not the values, so NormaliseAxis can take one by value
  // and still change the matrix. It must not outlive the matrix.
  double& dStep;
  double& dOffset;
  double& dRatio;
  CString& strStepUnit;
  CString& strLengthUnit;
};

template <class T>
TAxis AxisOf(CKXMatrix<T>& m, SHORT nAxis) {
  switch (nAxis) {
    case AXIS_X:
      return {m.m_dXStep, m.m_dXOffset, m.m_dXRatio, m.m_strXStepUnit, m.m_strXLengthUnit};
    case AXIS_Y:
      return {m.m_dYStep, m.m_dYOffset, m.m_dYRatio, m.m_strYStepUnit, m.m_strYLengthUnit};
    default:
      return {m.m_dZStep, m.m_dZOffset, m.m_dZRatio, m.m_strZStepUnit, m.m_strZLengthUnit};
  }
}

template <class T>
void ConvertToImperialImpl(CKXMatrix<T>& m, const CComputationContext& context) {
  for (SHORT nAxis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    TAxis a = AxisOf(m, nAxis);
    if (!IsMetricLengthUnit(a.strStepUnit)) continue;
    // Has to come before the partner lookup, which pairs "nm" with "µin" but has no partner for
    // "Å".
    ReplaceAngstromByNanometre(a.dStep, a.dRatio, a.strLengthUnit, a.strStepUnit);
    ConvertLengthUnitSystem(a.strStepUnit);
    ConvertLengthUnitSystem(a.strLengthUnit);
    // Partner units are 25.4 apart, so 25.4 µm becomes 1 mil. The ratio stays when both units
    // change: µm per mm and mil per in are both 1000.
    a.dStep *= kInchPerMm;
    a.dOffset *= kInchPerMm;
  }
  m.ApplyUnitPreferences(context);
}

template <class T>
void ConvertToMetricImpl(CKXMatrix<T>& m, const CComputationContext& context) {
  for (SHORT nAxis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    TAxis a = AxisOf(m, nAxis);
    if (!IsImperialLengthUnit(a.strStepUnit)) continue;
    ConvertLengthUnitSystem(a.strStepUnit);
    ConvertLengthUnitSystem(a.strLengthUnit);
    a.dStep *= kMmPerInch;
    a.dOffset *= kMmPerInch;
  }
  m.ApplyUnitPreferences(context);
}

// One pass of the automatic choice; bRealCount: the count is a real extent (double samples), which
// only has to be positive.
int AdjustAxisUnitImpl(double& s, CString& L, CString& S, double& r, double n, int& nPass, bool bRealCount,
                       bool bMetric, bool bSubstitute) {
  // The negated comparison also refuses a NaN. A flat Z axis, with a count of 0, keeps its units
  // in either case.
  if (bRealCount ? !(n > 0.0) : n < 1.0) return 0;
  if (!IsLengthOfEitherSystem(L) || !IsLengthOfEitherSystem(S)) return 0;
  // The extent is compared in metric partner units, so 10.16 µm stands for 0.4 mil.
  const double dLower = bMetric ? 0.4 : 0.4 * kMmPerInch;
  bool bChanged = false;

  // Imperial units are adjusted as their metric partners (every partner is 25.4 times the other).
  const bool bConvertS = IsImperialLengthUnit(S) != 0;
  const bool bConvertL = IsImperialLengthUnit(L) != 0;
  if (bConvertS) {
    ConvertLengthUnitSystem(S);
    s *= kMmPerInch;
  }
  if (bConvertL) ConvertLengthUnitSystem(L);
  // When only one unit changed system, the ratio must absorb the 25.4 to keep the extent right: a
  // step in mil with a length in mm goes from ratio 39.37 to 1000.
  if (bConvertS != bConvertL) r = bConvertS ? r * kMmPerInch : r / kMmPerInch;

  // Taken before "Å" is replaced, so that this replacement alone still counts as a change.
  const CString strL0 = L, strS0 = S;
  ReplaceAngstromByNanometre(s, r, L, S);

  // Extent too small. At ratio 1000 only the length unit goes down: 300 steps of 1 µm shown as 0.3
  // mm become 300 µm with ratio 1. Otherwise both units go down together and the ratio holds; the
  // trial copies are kept only if both could move.
  if (s / r * n < dLower) {
    CString L2 = L, S2 = S;
    if (r != 1000.0) {
      if (StepDownUnit(L2) && StepDownUnit(S2)) {
        L = L2;
        S = S2;
        s *= 1000.0;
        bChanged = true;
      }
    } else if (StepDownUnit(L2)) {
      L = L2;
      r = 1.0;
      bChanged = true;
    }
  }
  bool bSkipStepSize = false;
  // Extent too large, the mirror case: at ratio 1 only the length unit goes up, so 1000 steps of 2
  // µm turn from 2000 µm into 2 mm with ratio 1000.
  if (s / r * n > 1500.0) {
    CString L2 = L, S2 = S;
    if (r != 1.0) {
      if (StepUpUnit(L2) && StepUpUnit(S2)) {
        L = L2;
        S = S2;
        s *= 0.001;
        bChanged = true;
      }
    } else if (StepUpUnit(L2)) {
      L = L2;
      r = 1000.0;
      bChanged = true;
      bSkipStepSize = true;
    }
  }
  // Here only the step unit moves and the extent stays: a step of 0.005 mm at ratio 1 becomes 5 µm
  // at ratio 1000, and 2500 nm at ratio 1000000 becomes 2.5 µm at ratio 1000.
  if (!bSkipStepSize) {
    CString S2 = S;
    if (r == 1.0 && s < 0.1 && StepDownUnit(S2)) {
      S = S2;
      s *= 1000.0;
      r = 1000.0;
      bChanged = true;
    } else if (r == 1000000.0 && s > 1000.0 && StepUpUnit(S2)) {
      S = S2;
      s *= 0.001;
      r = 1000.0;
      bChanged = true;
    }
  }
  if (L != strL0 || S != strS0) bChanged = true;

  if (bConvertS) {
    ConvertLengthUnitSystem(S);
    s *= kInchPerMm;
  }
  if (bConvertL) ConvertLengthUnitSystem(L);
  if (bConvertS != bConvertL) r = bConvertS ? r / kMmPerInch : r * kMmPerInch;

  // Done after the change test, so a new spelling alone does not ask for another pass, though
  // NormaliseAxis, comparing texts, still reports it.
  L = SubstituteSigns(L, bSubstitute);
  S = SubstituteSigns(S, bSubstitute);
  ++nPass;
  return bChanged ? 1 : 0;
}

// The fixed unit of the preferences: the size of the unit in mm (or inches) turned into a unit.
CString FixedUnit(double dSize, bool bMetric) {
  CString strUnit = bMetric ? CString(u"mm") : CString(u"in");
  double v = dSize;
  AdjustUnitPrefix(&v, &strUnit, 1);
  // A size of 0.0000001 mm ends as 0.1 nm, which is one Å.
  if (strUnit == u"nm" && IsNearlyEqual(v, 0.1)) strUnit = u"\u00C5";
  return strUnit;
}

// Returns 1 when a unit changed.
int NormaliseAxis(TAxis a, bool bAutomatic, bool bAllowAutomatic, double dSize, double dCount, bool bRealCount,
                  bool bMetric, bool bSubstitute) {
  if (bAutomatic) {
    if (!bAllowAutomatic) return 0;
    const CString strOld = a.strLengthUnit, strOldStep = a.strStepUnit;
    int nPass = 0;
    for (int k = 0; k < 3; ++k)
      if (!AdjustAxisUnitImpl(a.dStep, a.strLengthUnit, a.strStepUnit, a.dRatio, dCount, nPass, bRealCount, bMetric,
                              bSubstitute))
        break;
    // The pass never sees the offset, so it follows here: 2 mm becomes 2000 µm when the length
    // unit goes from mm to µm.
    if (a.strLengthUnit != strOld) {
      const double f = Factor(a.strLengthUnit);
      if (f != 0.0) a.dOffset = a.dOffset * Factor(strOld) / f;
    }
    return a.strLengthUnit != strOld || a.strStepUnit != strOldStep;
  }
  const CString U = FixedUnit(dSize, bMetric);
  const double fU = Factor(U);
  if (fU == 0.0) return 0;
  const int nChanged = (a.strLengthUnit != U || a.strStepUnit != U) ? 1 : 0;
  // Step and offset go through mm using their old units, so both lines must run before the unit
  // texts are overwritten.
  a.dStep = a.dStep * Factor(a.strStepUnit) / fU;
  a.dOffset = a.dOffset * Factor(a.strLengthUnit) / fU;
  a.strStepUnit = U;
  a.strLengthUnit = U;
  a.dRatio = 1.0;
  return nChanged;
}

// Every value that reads both lateral axes takes one length unit for both: when each axis chose
// its own, the shorter axis takes the longer one's units (step, length unit and their ratio), its
// step and offset converted.
template <class T>
int OneLateralLengthUnit(CKXMatrix<T>& m) {
  if (m.m_ny < 2) return 0;
  TAxis x = AxisOf(m, AXIS_X), y = AxisOf(m, AXIS_Y);
  if (x.strLengthUnit == y.strLengthUnit || !IsLengthOfEitherSystem(x.strLengthUnit) ||
      !IsLengthOfEitherSystem(y.strLengthUnit) || !IsLengthOfEitherSystem(x.strStepUnit) ||
      !IsLengthOfEitherSystem(y.strStepUnit) ||
      IsMetricLengthUnit(x.strLengthUnit) != IsMetricLengthUnit(y.strLengthUnit))
    return 0;
  // Extents are compared in mm because the axes may use different step units. On a tie Y takes the
  // units of X.
  const double ex = std::fabs(x.dStep * Factor(x.strStepUnit) * m.m_nx);
  const double ey = std::fabs(y.dStep * Factor(y.strStepUnit) * m.m_ny);
  TAxis& to = ex >= ey ? y : x;
  const TAxis& from = ex >= ey ? x : y;
  const double fStep = Factor(from.strStepUnit), fLength = Factor(from.strLengthUnit);
  const double fOldStep = Factor(to.strStepUnit), fOldLength = Factor(to.strLengthUnit);
  // Checked before the first write, so the axis is converted completely or not at all.
  if (!(fStep > 0) || !(fLength > 0) || !(fOldStep > 0) || !(fOldLength > 0)) return 0;
  to.dStep = to.dStep * fOldStep / fStep;
  to.dOffset = to.dOffset * fOldLength / fLength;
  to.strStepUnit = from.strStepUnit;
  to.strLengthUnit = from.strLengthUnit;
  to.dRatio = from.dRatio;
  return 1;
}

template <class T>
int NormaliseImpl(CKXMatrix<T>& m, const CComputationContext& context) {
  if (!context.units.bNormalise || !context.units.bAutomaticConversion) return 0;
  const TDisplayUnits& prefs = context.display;
  const bool bMetric = context.units.bMetricSystem != FALSE;
  const bool bSubstitute = prefs.bSubstituteCharacters != FALSE;
  int nChanged = 0;
  {
    TAxis x = AxisOf(m, AXIS_X);
    // An axis that is no length, such as one in seconds, goes the automatic way even with fixed
    // units; the pass then refuses it and leaves it alone.
    const bool bAuto = prefs.bBestUnitXY || !IsLengthOfEitherSystem(x.strLengthUnit);
    nChanged |= NormaliseAxis(x, bAuto, true, prefs.dBaseUnitXYFactor, m.m_nx, false, bMetric, bSubstitute);
  }
  {
    TAxis y = AxisOf(m, AXIS_Y);
    const bool bAuto = prefs.bBestUnitXY || !IsLengthOfEitherSystem(y.strLengthUnit);
    // With fewer than two rows Y gets no automatic choice, but a fixed unit is still imposed.
    nChanged |= NormaliseAxis(y, bAuto, m.m_ny >= 2, prefs.dBaseUnitXYFactor, m.m_ny, false, bMetric, bSubstitute);
  }
  // Needs the final units of both lateral axes, hence its place after them.
  nChanged |= OneLateralLengthUnit(m);
  {
    TAxis z = AxisOf(m, AXIS_Z);
    const bool bAuto = prefs.bBestUnitZ || !IsLengthOfEitherSystem(z.strLengthUnit);
    // Converting before subtracting keeps a wide LONG range from overflowing.
    const double dCount = static_cast<double>(m.m_zMax) - static_cast<double>(m.m_zMin);
    nChanged |= NormaliseAxis(z, bAuto, true, prefs.dBaseUnitZFactor, dCount, std::is_floating_point_v<T>, bMetric,
                              bSubstitute);
  }
  return nChanged;
}

}  // namespace

void ConvertMatrixToImperial(CKXMatrix<LONG>& m, const CComputationContext& c) { ConvertToImperialImpl(m, c); }
void ConvertMatrixToImperial(CKXMatrix<double>& m, const CComputationContext& c) { ConvertToImperialImpl(m, c); }
void ConvertMatrixToMetric(CKXMatrix<LONG>& m, const CComputationContext& c) { ConvertToMetricImpl(m, c); }
void ConvertMatrixToMetric(CKXMatrix<double>& m, const CComputationContext& c) { ConvertToMetricImpl(m, c); }

int NormaliseMatrixUnits(CKXMatrix<LONG>& m, const CComputationContext& c) { return NormaliseImpl(m, c); }
int NormaliseMatrixUnits(CKXMatrix<double>& m, const CComputationContext& c) { return NormaliseImpl(m, c); }

int AdjustAxisUnit(double& dStep, CString& strLengthUnit, CString& strStepUnit, double& dRatio, double dCount,
                   int& nPass, BOOL bMetricSystem, BOOL bSubstituteCharacters) {
  return AdjustAxisUnitImpl(dStep, strLengthUnit, strStepUnit, dRatio, dCount, nPass, false, bMetricSystem != FALSE,
                            bSubstituteCharacters != FALSE);
}

// ---- micro-sign texts ---------------------------------------------------------------------------

namespace {

struct TMicroAlias {
  const WCHAR* pszAscii;
  const WCHAR* pszSign;
};
const TMicroAlias kMicroAliases[] = {
    {u"um", u"\u00B5m"},   {u"uA", u"\u00B5A"}, {u"uV", u"\u00B5V"}, {u"uHz", u"\u00B5Hz"},
    {u"uin", u"\u00B5in"}, {u"uN", u"\u00B5N"}, {u"us", u"\u00B5s"},
};

}  // namespace

BOOL IsMicroUnitText(const CString& strText) {
  for (const TMicroAlias& a : kMicroAliases)
    if (strText == a.pszAscii || strText == a.pszSign) return TRUE;
  return FALSE;
}

// Only whole texts match, so "um2" comes back unchanged.
CString MicroUnitTextToSign(const CString& strText) {
  for (const TMicroAlias& a : kMicroAliases)
    if (strText == a.pszAscii) return CString(a.pszSign);
  return strText;
}

BOOL TextDiffersFromString(const CString& strText, UINT nID) {
  CString strOther;
  strOther.LoadString(nID);
  return strText != strOther;
}

BOOL TextDiffersFromString(const CString& strText, const WCHAR* pszOther) {
  // A null pointer compares as an empty text.
  return strText != CString(pszOther ? pszOther : u"");
}
