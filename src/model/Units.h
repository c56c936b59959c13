// Units of measure: the factor of a unit text to the base unit of its kind, the unit families that
// CUnit objects store, and the unit codes of the own surface-file format.
//
// Unit texts are wide strings; "µ" is U+00B5 (micro sign, never the Greek mu), "Å" is U+00C5 and
// the plain letter "A" is the Ångström (currents always carry a prefix, such as "mA"). Lengths come
// out in millimetres.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;

// ---- factors -------------------------------------------------------------------------------------

// Factor from the unit to the base unit of its kind: millimetres, newtons, milliamperes, volts,
// hertz, seconds, litres; angles are 1 (degrees and radians are never converted here). Exact,
// case-sensitive comparison; an unknown text gives 1.
double UnitToMillimetreFactor(const CString& strUnit);

// ---- families ------------------------------------------------------------------------------------

enum EUnitFamily {
  UNIT_FAMILY_NONE = 0,  // empty text
  UNIT_FAMILY_UNKNOWN = 1,
  UNIT_FAMILY_LENGTH = 2,
  UNIT_FAMILY_AREA = 3,
  UNIT_FAMILY_VOLUME = 4,
  UNIT_FAMILY_MASS = 5,
  UNIT_FAMILY_FORCE = 6,
  UNIT_FAMILY_PRESSURE = 7,
  UNIT_FAMILY_CHARGE = 8,
  UNIT_FAMILY_VOLTAGE = 9,
  UNIT_FAMILY_CURRENT = 10,
  UNIT_FAMILY_FREQUENCY = 11,
  UNIT_FAMILY_TIME = 12,
  UNIT_FAMILY_POWER = 13,
  UNIT_FAMILY_ENERGY = 14,
  UNIT_FAMILY_TEMPERATURE = 15,
  UNIT_FAMILY_ANGLE = 16,
};

// The family number (0 to 16) of a unit text; exact, case-sensitive.
int GetUnitFamilyId(const CString& strUnit);
// The same parser under its other name.
inline int ParseUnit(const CString& strUnit) { return GetUnitFamilyId(strUnit); }

// ---- archived unit -------------------------------------------------------------------------------

// The archived form of a unit of measure: its family and its text. Archive form: family (int32),
// text (wide string), 64 reserved bytes (zero when written).
class CUnit : public CObject {
  DECLARE_SERIAL(CUnit)
 public:
  CUnit() = default;
  CUnit(int nFamily, const CString& strText) : m_nFamily(nFamily), m_strText(strText) {}
  // The family is that of the text.
  explicit CUnit(const CString& strText) : m_nFamily(GetUnitFamilyId(strText)), m_strText(strText) {}
  CUnit(const CUnit&) = default;
  CUnit& operator=(const CUnit&) = default;
  ~CUnit() override = default;

  void Serialize(CArchive& ar) override;

  int GetFamily() const { return m_nFamily; }
  const CString& GetText() const { return m_strText; }

  int m_nFamily = 0;
  CString m_strText;

  static constexpr int RESERVED_BYTES = 64;
};

// ---- surface-file unit codes ---------------------------------------------------------------------

constexpr int UNIT_CODE_COUNT = 15;  // codes 0 to 14

// One entry of the code table: the code, the factor of the unit to the base unit of its code, and
// the text in its single-byte (Windows-1252) and wide forms.
struct TUnitCodeName {
  int nCode;
  double dFactor;
  const char* pszAnsi;
  const WCHAR* pszWide;
};

// The code table in lookup order (code 0 first); *pnCount receives the number of entries.
const TUnitCodeName* GetUnitCodeNames(int* pnCount);

// A unit as the own surface-file format stores it: a code 0 to 14 and a factor to the base unit of
// that code (inch for code 1, millimetre for code 2, ...).
struct TUnitCode {
  TUnitCode() = default;  // code 0, factor 1
  // Throws CUserException for a code outside 0..14.
  TUnitCode(int nCode, double dFactor);

  // Trimmed of white space, then looked up in the code table: an exact match first, else the first
  // match without regard to case; no match gives code 0, factor 1.
  static TUnitCode FromText(const CString& strUnit);

  int GetCode() const { return m_nCode; }
  double GetFactor() const { return m_dFactor; }

  int m_nCode = 0;
  double m_dFactor = 1.0;
};
