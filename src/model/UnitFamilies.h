// Unit families for display, display units for lengths, unit steps and prefixes, and the
// conversions of filter cut-offs and motif limits between millimetres and the display unit.
//
// Lengths handed in are millimetres unless a unit text goes with them; factors are those of
// UnitToMillimetreFactor. Functions that tell metric from imperial read IsMetricSystem() unless
// they take the choice as an argument. Unit texts compare exactly; values compare with
// IsNearlyEqual.
#pragma once

#include "CString.h"
#include "ComputationContext.h"
#include "WinTypes.h"

class CKXObject;

// ---- families and lists --------------------------------------------------------------------------

// "pm", "nm", "µm", "um", "mm", "m", "fm", "Å", "A".
BOOL IsMetricLengthUnit(const CString& strUnit);
// "nin", "µin", "uin", "mil", "in".
BOOL IsImperialLengthUnit(const CString& strUnit);
// Every length unit with a factor: "km", "m", "cm", "mm", "µm", "um", "nm", "Å", "A", "pm", "fm",
// "in", "mil", "µin", "uin", "nin", "pin".
BOOL IsLengthUnit(const CString& strUnit);
// "°", "deg", "rad", "rd", "mrad", "µrad".
BOOL IsAngleUnit(const CString& strUnit);

// "mm", "N", "mA", "V", "Hz", "s", "deg", "rad" or "l"; empty for any other unit.
CString GetUnitFamilyBaseUnit(const CString& strUnit);
// Same base unit text (two texts of no known family count as the same family).
BOOL IsSameUnitFamily(const CString& strUnit1, const CString& strUnit2);

// Replaces a metric length unit by its imperial partner or the reverse ("nm" <-> "µin",
// "µm"/"um" <-> "mil", "mm" <-> "in", "pm" <-> "nin"; "uin" gives "nm"). 1 when replaced, 0 (text
// unchanged) otherwise. The value that goes with the unit is not touched.
int ConvertLengthUnitSystem(CString& strUnit);

// The next smaller / larger unit of the family; 1 when changed, 0 at the end of a chain or for a
// unit of no chain.
int StepDownUnit(CString& strUnit);
int StepUpUnit(CString& strUnit);

// "um", "uA", "uV", "uHz", "uin", "uN", "us" written with the micro sign; other texts unchanged.
CString NormaliseMicroPrefix(const CString& strUnit);

// A length unit "Å" becomes "nm" (ratio x 10); a step unit "Å" becomes "nm" (step and ratio x 0.1).
void ReplaceAngstromByNanometre(double& dStep, double& dRatio, CString& strLengthUnit, CString& strStepUnit);

// Result unit types of UnitTextForUnitType.
enum EResultUnitType {
  RESULT_UNIT_NONE = 0,
  RESULT_UNIT_X = 1,
  RESULT_UNIT_Y = 2,
  RESULT_UNIT_Z = 3,
  RESULT_UNIT_DEGREE = 4,
  RESULT_UNIT_PERCENT = 5,
  RESULT_UNIT_VOLUME_PER_AREA = 6,  // no text of its own
  RESULT_UNIT_INVERSE_X = 7,
  RESULT_UNIT_INVERSE_X2 = 8,
  RESULT_UNIT_X2 = 9,
  RESULT_UNIT_X3 = 10,
  RESULT_UNIT_Z3 = 11,
};
// The unit text of a result of that unit type; without a studiable "mm" stands for every axis.
CString UnitTextForUnitType(int nUnitType, const CKXObject* pStudiable);

// ---- display units -------------------------------------------------------------------------------

// A readable unit for a length in mm (the value itself is compared, not its absolute value).
CString ChooseDisplayLengthUnit(BOOL bMetric, BOOL bAngstrom, double dValueMm);

// The first unit of the list (metric "km" ... "fm", imperial "in" ... "pin") in which the absolute
// value exceeds 0.4 (0.16 for areas, 0.064 for volumes), with the value converted into it; the
// linear unit is given (the caller appends "2" or "3"). When no unit fits: "mm" or "in" and 0.
void ChooseLengthUnitForValue(double dValueMm, BOOL bMetric, CString& strUnit, double& dValueOut);
void ChooseAreaUnitForValue(double dValueMm2, BOOL bMetric, CString& strUnit, double& dValueOut);
void ChooseVolumeUnitForValue(double dValueMm3, BOOL bMetric, CString& strUnit, double& dValueOut);

// Factor that turns millimetres (mm2, mm3) into the unit; 0.999 for a text that is no length unit.
double UnitFactorFromMm(const CString& strUnit);
double AreaUnitFactorFromMm2(const CString& strUnit);
double VolumeUnitFactorFromMm3(const CString& strUnit);

// ---- prefixes and conversions --------------------------------------------------------------------

// Steps the unit of a value of dimension nPower (1 length, 2 area, ...) up or down its family until
// the value is readable (between 0.05 and 100 for lengths), recomputing the value from the original
// one after each step; stops when a step changes nothing.
void AdjustUnitPrefix(double* pValue, CString* pUnit, int nPower);
inline void AdjustValueUnit(double& dValue, CString& strUnit, int nPower) {
  AdjustUnitPrefix(&dValue, &strUnit, nPower);
}
// The same for a quantity per unit (a density per mm): a large value takes a smaller unit.
void AdjustInverseUnitPrefix(double* pValue, CString* pUnit, int nPower);

// Converts a length, an area ("µm2") or a ratio of lengths ("µm/mm") from one unit to another of
// the same kind. 1 on success, 0 when the units do not fit (value unchanged).
int ConvertValueBetweenUnits(double& dValue, const CString& strFrom, const CString& strTo);

// ---- cut-offs and motif limits -------------------------------------------------------------------

// The standard cut-offs 0.025 ... 25 mm map to 0.001 ... 1 inch; other values by 25.4.
double CutoffMmToInch(double dMm);
double CutoffInchToMm(double dInch);

// A cut-off in mm into the display unit, and back (imperial: the standard values by their table).
double CutoffToDisplayUnit(const CString& strUnit, double dMm, const CComputationContext& context);
double CutoffFromDisplayUnit(const CString& strUnit, double dValue, const CComputationContext& context);
// The same in the studiable's X length unit (an empty unit without studiable).
double CutoffToDisplayUnitForStudiable(double dMm, const CKXObject* pStudiable, const CComputationContext& context);
double CutoffFromDisplayUnitForStudiable(double dValue, const CKXObject* pStudiable, const CComputationContext& context);

// Motif limits between the display unit of the studiable's X axis and mm.
double MotifLimitToMm(const CKXObject* pStudiable, double dValue, const CComputationContext& context);
double MotifLimitFromMm(const CKXObject* pStudiable, double dMm, const CComputationContext& context);
// The same for a given X length unit (null: no studiable).
double MotifLimitToMmInUnit(const CString* pXUnit, double dValue, const CComputationContext& context);
double MotifLimitFromMmInUnit(const CString* pXUnit, double dMm, const CComputationContext& context);

struct TCutoffSuggestion {
  double dValue;  // in the unit returned by SuggestCutoffSeries
  BOOL bUsable;   // between the sampling step and the profile length
};
constexpr int CUTOFF_SUGGESTION_COUNT = 5;

// Five cut-offs of the standard series for a profile of length dLengthMm sampled every dStepMm, in
// the display unit returned in strUnit.
void SuggestCutoffSeries(TCutoffSuggestion suggestions[CUTOFF_SUGGESTION_COUNT], double dStepMm,
                         double dLengthMm, CString& strUnit, const CComputationContext& context);
