// The unit functions that read a studiable's axis units.
#include "KXObject.h"
#include "UnitFamilies.h"

namespace {

constexpr SHORT kAxisX = 1;
constexpr SHORT kAxisY = 2;
constexpr SHORT kAxisZ = 3;

CString AxisUnit(const CKXObject* pStudiable, SHORT nAxis) {
  return pStudiable ? pStudiable->GetLengthUnit(nAxis) : CString(u"mm");
}

}  // namespace

// The studiable is read only for the axis types; the degree and percent signs are the same with or
// without one. Powers and inverses are plain text around the axis unit: an X axis in "µm" gives
// "µm2" for RESULT_UNIT_X2 and "1/µm2" for RESULT_UNIT_INVERSE_X2.
CString UnitTextForUnitType(int nUnitType, const CKXObject* pStudiable) {
  switch (nUnitType) {
    case RESULT_UNIT_X:
      return AxisUnit(pStudiable, kAxisX);
    case RESULT_UNIT_Y:
      return AxisUnit(pStudiable, kAxisY);
    case RESULT_UNIT_Z:
      return AxisUnit(pStudiable, kAxisZ);
    case RESULT_UNIT_DEGREE:
      return u"\u00B0";
    case RESULT_UNIT_PERCENT:
      return u"%";
    case RESULT_UNIT_INVERSE_X:
      return u"1/" + AxisUnit(pStudiable, kAxisX);
    case RESULT_UNIT_INVERSE_X2:
      return u"1/" + AxisUnit(pStudiable, kAxisX) + u"2";
    case RESULT_UNIT_X2:
      return AxisUnit(pStudiable, kAxisX) + u"2";
    case RESULT_UNIT_X3:
      return AxisUnit(pStudiable, kAxisX) + u"3";
    case RESULT_UNIT_Z3:
      return AxisUnit(pStudiable, kAxisZ) + u"3";
    // RESULT_UNIT_NONE, RESULT_UNIT_VOLUME_PER_AREA and numbers outside the enum end here with an
    // empty text.
    default:
      return CString();
  }
}

// A null studiable passes an empty unit, not the "mm" that AxisUnit would give, so using AxisUnit
// here would change what CutoffToDisplayUnit receives.
double CutoffToDisplayUnitForStudiable(double dMm, const CKXObject* pStudiable, const CComputationContext& context) {
  return CutoffToDisplayUnit(pStudiable ? pStudiable->GetLengthUnit(kAxisX) : CString(), dMm, context);
}

double CutoffFromDisplayUnitForStudiable(double dValue, const CKXObject* pStudiable, const CComputationContext& context) {
  return CutoffFromDisplayUnit(pStudiable ? pStudiable->GetLengthUnit(kAxisX) : CString(), dValue, context);
}

double MotifLimitToMm(const CKXObject* pStudiable, double dValue, const CComputationContext& context) {
  // The null pointer tells the callee that there is no studiable, which an empty or "mm" text
  // would hide.
  if (!pStudiable) return MotifLimitToMmInUnit(nullptr, dValue, context);
  const CString strUnit = pStudiable->GetLengthUnit(kAxisX);
  return MotifLimitToMmInUnit(&strUnit, dValue, context);
}

double MotifLimitFromMm(const CKXObject* pStudiable, double dMm, const CComputationContext& context) {
  if (!pStudiable) return MotifLimitFromMmInUnit(nullptr, dMm, context);
  const CString strUnit = pStudiable->GetLengthUnit(kAxisX);
  return MotifLimitFromMmInUnit(&strUnit, dMm, context);
}
