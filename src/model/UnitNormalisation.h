// Unit-system conversion of studiables (metric <-> imperial, values scaled by 25.4) and the unit
// normalisation that, after each computation, gives every axis of a matrix units suited to its
// extent, or imposes the fixed units of the display preferences.
//
// Whether it runs, the unit system and the display units come from the computation context the
// caller passes (ComputationContext.h): a computation that must keep its units passes one that
// keeps them, and no other computation, on this thread or another, sees it.
#pragma once

#include "CString.h"
#include "ComputationContext.h"
#include "KXMatrix.h"
#include "WinTypes.h"

// ---- matrices -----------------------------------------------------------------------------------

// Every axis whose step unit is a metric length unit turns imperial (nm and Å first become nm):
// units to their partners, step and offset divided by 25.4; then the context's display units apply.
void ConvertMatrixToImperial(CKXMatrix<LONG>& matrix, const CComputationContext& context);
void ConvertMatrixToImperial(CKXMatrix<double>& matrix, const CComputationContext& context);
// Every axis whose step unit is imperial turns metric: step and offset times 25.4; then the
// context's display units apply.
void ConvertMatrixToMetric(CKXMatrix<LONG>& matrix, const CComputationContext& context);
void ConvertMatrixToMetric(CKXMatrix<double>& matrix, const CComputationContext& context);

// The units of X, Y and Z, chosen automatically (the axis's extent between 0.4 and 1500 of its
// length unit, 10.16 and 1500 in the imperial system) or fixed by the context's display units;
// offsets follow their unit. Nothing when the context's normalisation or automatic unit conversion is
// off. Returns 1 when a unit changed.
int NormaliseMatrixUnits(CKXMatrix<LONG>& matrix, const CComputationContext& context);
int NormaliseMatrixUnits(CKXMatrix<double>& matrix, const CComputationContext& context);

// One pass of the automatic choice for one axis (the step in its step unit, the extent being
// step / ratio * count in the length unit). 0 when nothing changed or the units are no lengths.
// The pass counter is increased by each pass that runs to its end. The lower bound is that of the
// unit system given; the units come back with "u" and "A" for "µ" and "Å" with bSubstituteCharacters.
int AdjustAxisUnit(double& dStep, CString& strLengthUnit, CString& strStepUnit, double& dRatio, double dCount,
                   int& nPass, BOOL bMetricSystem, BOOL bSubstituteCharacters);

// ---- micro-sign texts ---------------------------------------------------------------------------

// One of "um", "uA", "uV", "uHz", "uin", "uN", "us" or their forms with the micro sign.
BOOL IsMicroUnitText(const CString& strText);
// The micro-sign form of an ASCII alias; any other text unchanged.
CString MicroUnitTextToSign(const CString& strText);
// TRUE when the text differs from the string resource nID.
BOOL TextDiffersFromString(const CString& strText, UINT nID);
// TRUE when the text differs from the other text.
BOOL TextDiffersFromString(const CString& strText, const WCHAR* pszOther);
