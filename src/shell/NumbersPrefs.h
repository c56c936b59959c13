// The user's number display settings and the routines that turn a double into text with a given
// count of significant digits.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;

class CNumbersPrefs : public CObject {
  DECLARE_SERIAL(CNumbersPrefs)
 public:
  CNumbersPrefs();
  CNumbersPrefs(const CNumbersPrefs&) = default;
  CNumbersPrefs& operator=(const CNumbersPrefs&) = default;
  ~CNumbersPrefs() override = default;

  void Serialize(CArchive& ar) override;

  // Reads section "Settings\Numbers" of the profile; m_bDeleteLeadingZerosAlways starts at 1.
  void Load();
  void Save() const;

  BOOL m_bMetricSystem;                  // 1 millimetres, 0 inches
  int m_nSignificantDigits;
  BOOL m_bSubstituteCharacters;          // "µ" -> "u", "Å" -> "A" on outputs that cannot show them
  BOOL m_bBestUnitXY;
  double m_dBaseUnitXYFactor;            // fixed X/Y unit as its size in millimetres (or inches)
  BOOL m_bBestUnitZ;
  double m_dBaseUnitZFactor;
  BOOL m_bDeleteLeadingZerosOnResults;   // results are not padded with trailing zeros
  BOOL m_bDeleteLeadingZerosAlways;      // FormatNumberWithPrefs does not pad
};

// The application's instance (a member of the preferences object).
CNumbersPrefs& GetNumbersPrefs();
BOOL IsMetricSystem();
BOOL IsXYUnitAngstrom(const CNumbersPrefs& prefs = GetNumbersPrefs());
BOOL IsZUnitAngstrom(const CNumbersPrefs& prefs = GetNumbersPrefs());

// x with nDigits significant digits (1..8; other counts give 3), never cutting the integer part;
// without bNoPad, padded with trailing zeros to the digit count.
void FormatSignificantDigits(int nDigits, BOOL bNoPad, double x, CString& strOut);
CString FormatToDigits(int nDigits, BOOL bNoPad, double x);
// With the application's significant digits and padding setting.
CString FormatNumberWithPrefs(double x);
// A value shown in a frame or a result: as FormatNumberWithPrefs.
CString FormatDisplayValue(double dValue);
