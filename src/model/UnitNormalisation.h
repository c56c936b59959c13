// Unit-system conversion of studiables (metric <-> imperial, values scaled by 25.4) and the unit
// normalisation that, after each computation, gives every axis of a matrix units suited to its
// extent, or imposes the fixed units of the display preferences.
//
// The normalisation switch is process-wide (initially 1, on). A computation that must keep its
// units switches it off and restores it (CUnitNormalisationPause); the page view sets it to 1 when
// it creates a frame.
#pragma once

#include "CString.h"
#include "KXMatrix.h"
#include "WinTypes.h"

class CNumbersPrefs;

int GetUnitNormalisationSwitch();
// Returns the previous value.
int SetUnitNormalisationSwitch(int nValue);

// Switches the normalisation off for its lifetime, then puts back what was there.
class CUnitNormalisationPause {
 public:
  CUnitNormalisationPause() : m_nSaved(SetUnitNormalisationSwitch(0)) {}
  ~CUnitNormalisationPause() { SetUnitNormalisationSwitch(m_nSaved); }
  CUnitNormalisationPause(const CUnitNormalisationPause&) = delete;
  CUnitNormalisationPause& operator=(const CUnitNormalisationPause&) = delete;

 private:
  int m_nSaved;
};

// ---- matrices -----------------------------------------------------------------------------------

// Every axis whose step unit is a metric length unit turns imperial (nm and Å first become nm):
// units to their partners, step and offset divided by 25.4; then the unit preferences apply.
void ConvertMatrixToImperial(CKXMatrix<LONG>& matrix);
void ConvertMatrixToImperial(CKXMatrix<double>& matrix);
// Every axis whose step unit is imperial turns metric: step and offset times 25.4; then the unit
// preferences apply.
void ConvertMatrixToMetric(CKXMatrix<LONG>& matrix);
void ConvertMatrixToMetric(CKXMatrix<double>& matrix);

// The units of X, Y and Z, chosen automatically (the axis's extent between 0.4 and 1500 of its
// length unit, 10.16 and 1500 in the imperial system) or fixed by the preferences; offsets follow
// their unit. Nothing while the switch or the automatic unit conversion is off. Returns 1 when a unit
// changed.
int NormaliseMatrixUnits(CKXMatrix<LONG>& matrix, const CNumbersPrefs& prefs);
int NormaliseMatrixUnits(CKXMatrix<double>& matrix, const CNumbersPrefs& prefs);

// One pass of the automatic choice for one axis (the step in its step unit, the extent being
// step / ratio * count in the length unit). 0 when nothing changed or the units are no lengths.
// The pass counter is increased by each pass that runs to its end.
int AdjustAxisUnit(double& dStep, CString& strLengthUnit, CString& strStepUnit, double& dRatio, double dCount,
                   int& nPass);

// ---- micro-sign texts ---------------------------------------------------------------------------

// One of "um", "uA", "uV", "uHz", "uin", "uN", "us" or their forms with the micro sign.
BOOL IsMicroUnitText(const CString& strText);
// The micro-sign form of an ASCII alias; any other text unchanged.
CString MicroUnitTextToSign(const CString& strText);
// TRUE when the text differs from the string resource nID.
BOOL TextDiffersFromString(const CString& strText, UINT nID);
// TRUE when the text differs from the other text.
BOOL TextDiffersFromString(const CString& strText, const WCHAR* pszOther);
