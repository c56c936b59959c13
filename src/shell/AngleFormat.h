// Angles as frames, tables and dialogs show them.
#pragma once

#include "CString.h"

// An angle in degrees: as FormatNumberWithPrefs, rounded first to the decimals its digits take on a
// whole degree, so that an angle of nearly nothing reads 0 rather than 7.15e-05.
CString FormatAngleWithPrefs(double dDegrees);

// A value whose unit comes at run time (a result's, a measurement's): an angle in degrees ("°",
// "deg") as FormatAngleWithPrefs, any other as FormatNumberWithPrefs.
CString FormatNumberInUnitWithPrefs(double dValue, const CString& strUnit);
BOOL IsDegreeUnit(const CString& strUnit);

// An angle in an entry field the user may edit: a thousandth of a degree at most, in plain decimals
// and never -0, so that what the field shows is what RoundAngleEntry gives the computation.
constexpr int kAngleEntryDecimals = 3;
double RoundAngleEntry(double dDegrees);
CString FormatAngleEntry(double dDegrees);
