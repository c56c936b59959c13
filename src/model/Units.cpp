/*
 * Answers three separate questions about a unit text: its factor to a base unit, its family number
 * and its surface-file code. The tables behind them are independent and do not share a base: "in"
 * is 25.4 as a factor, counted in millimetres, but code 1 with factor 1, counted in inches. Factor
 * and family compare the text as given, while FromText trims it and can ignore case. An unknown
 * text gets a default answer in all three, so a new unit must be added to each table that should
 * know it.
 */
#include "Units.h"

#include <cstring>
#include <iterator>

#include "Archive.h"
#include "Exceptions.h"

IMPLEMENT_SERIAL(CUnit, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

struct TUnitFactor {
  const WCHAR* pszUnit;
  double dFactor;
};

// Micro and Ångström texts come in both their sign and their plain-letter forms; every factor is
// exact to the unit (a micro-inch is 2.54e-5 mm).
constexpr TUnitFactor kUnitFactors[] = {
    {u"km", 1e6},      {u"m", 1000},      {u"cm", 10},       {u"mm", 1},         {u"\u00B5m", 0.001},
    {u"um", 0.001},    {u"nm", 1e-6},     {u"\u00C5", 1e-7}, {u"A", 1e-7},       {u"pm", 1e-9},
    {u"fm", 1e-12},    {u"in", 25.4},     {u"mil", 0.0254},  {u"\u00B5in", 2.54e-5}, {u"uin", 2.54e-5},
    {u"nin", 2.54e-8}, {u"pin", 2.54e-11},
    {u"N", 1},         {u"mN", 0.001},    {u"\u00B5N", 1e-6}, {u"uN", 1e-6},      {u"nN", 1e-9},
    {u"pN", 1e-12},
    {u"mA", 1},        {u"\u00B5A", 0.001}, {u"uA", 0.001},  {u"nA", 1e-6},       {u"pA", 1e-9},
    {u"V", 1},         {u"mV", 0.001},    {u"\u00B5V", 1e-6}, {u"uV", 1e-6},      {u"nV", 1e-9},
    {u"pV", 1e-12},
    {u"GHz", 1e9},     {u"MHz", 1e6},     {u"kHz", 1000},    {u"Hz", 1},         {u"mHz", 0.001},
    {u"\u00B5Hz", 1e-6}, {u"uHz", 1e-6},
    {u"H", 3600},      {u"mn", 60},       {u"s", 1},         {u"ms", 0.001},     {u"\u00B5s", 1e-6},
    {u"us", 1e-6},     {u"ns", 1e-9},     {u"ps", 1e-12},    {u"fs", 1e-15},
    {u"\u00B0", 1},    {u"deg", 1},       {u"rad", 1},       {u"rd", 1},         {u"mrad", 0.001},
    {u"\u00B5rad", 1e-6},
    {u"l", 1},         {u"dl", 0.1},      {u"cl", 0.01},     {u"ml", 0.001},     {u"\u00B5l", 1e-6},
};

bool IsOneOf(const CString& s, std::initializer_list<const WCHAR*> list) {
  for (const WCHAR* p : list)
    if (s == p) return true;
  return false;
}

bool EndsWith(const CString& s, const WCHAR* pszEnd) {
  const int n = static_cast<int>(std::char_traits<char16_t>::length(pszEnd));
  // The length test has to come first: for a text shorter than the ending, the start position
  // would turn into a huge unsigned number and compare would throw std::out_of_range.
  return s.GetLength() >= n && s.str().compare(s.GetLength() - n, n, pszEnd) == 0;
}

// The code table in lookup order; each text occurs once.
constexpr TUnitCodeName kUnitCodes[] = {
    {0, 1, "unknown", u"unknown"},
    {0, 1, "", u""},
    {1, 1e-12, "pin", u"pin"},
    {1, 1e-9, "nin", u"nin"},
    {1, 1e-6, "uin", u"uin"},
    {1, 1e-6, "\xB5in", u"\u00B5in"},
    {1, 0.001, "mil", u"mil"},
    {1, 1, "in", u"in"},
    {2, 1e-12, "fm", u"fm"},
    {2, 1e-9, "pm", u"pm"},
    {2, 1e-7, "\xC5", u"\u00C5"},
    {2, 1e-7, "A", u"A"},
    {2, 1e-6, "nm", u"nm"},
    {2, 0.001, "um", u"um"},
    {2, 0.001, "\xB5m", u"\u00B5m"},
    {2, 1, "mm", u"mm"},
    {2, 10, "cm", u"cm"},
    {2, 1000, "m", u"m"},
    {2, 1e6, "km", u"km"},
    {3, 1e-9, "pA", u"pA"},
    {3, 1e-6, "nA", u"nA"},
    {3, 0.001, "uA", u"uA"},
    {3, 0.001, "\xB5" "A", u"\u00B5A"},
    {3, 1, "mA", u"mA"},
    {4, 1e-12, "pV", u"pV"},
    {4, 1e-9, "nV", u"nV"},
    {4, 1e-6, "uV", u"uV"},
    {4, 1e-6, "\xB5V", u"\u00B5V"},
    {4, 0.001, "mV", u"mV"},
    {4, 1, "V", u"V"},
    {5, 1e-12, "pN", u"pN"},
    {5, 1e-9, "nN", u"nN"},
    {5, 1e-6, "uN", u"uN"},
    {5, 1e-6, "\xB5N", u"\u00B5N"},
    {5, 0.001, "mN", u"mN"},
    {5, 1, "N", u"N"},
    {6, 1, "deg", u"deg"},
    {6, 1, "\xB0", u"\u00B0"},
    {7, 1e-6, "urad", u"urad"},
    {7, 1e-6, "\xB5rad", u"\u00B5rad"},
    {7, 0.001, "mrad", u"mrad"},
    {7, 1, "rd", u"rd"},
    {7, 1, "rad", u"rad"},
    {8, 1, "\xB0K", u"\u00B0K"},
    {9, 1, "\xB0" "C", u"\u00B0" "C"},
    {10, 1, "\xB0" "F", u"\u00B0" "F"},
    {11, 1, "%", u"%"},
    {12, 1e-12, "ps", u"ps"},
    {12, 1e-9, "ns", u"ns"},
    {12, 1e-6, "us", u"us"},
    {12, 1e-6, "\xB5s", u"\u00B5s"},
    {12, 0.001, "ms", u"ms"},
    {12, 1, "s", u"s"},
    {12, 60, "mn", u"mn"},
    {12, 3600, "H", u"H"},
    {13, 1e-6, "uHz", u"uHz"},
    {13, 1e-6, "\xB5Hz", u"\u00B5Hz"},
    {13, 0.001, "mHz", u"mHz"},
    {13, 1, "Hz", u"Hz"},
    {13, 1000, "kHz", u"kHz"},
    {13, 1e6, "MHz", u"MHz"},
    {13, 1e9, "GHz", u"GHz"},
    {14, 1, "digit", u"digit"},
};

}  // namespace

double UnitToMillimetreFactor(const CString& strUnit) {
  for (const TUnitFactor& f : kUnitFactors)
    if (strUnit == f.pszUnit) return f.dFactor;
  // Also the answer for an empty text or a unit without a factor: "m2" gives 1 just as "mm" does,
  // so a caller cannot tell the two cases apart.
  return 1.0;
}

int GetUnitFamilyId(const CString& s) {
  if (s.IsEmpty()) return UNIT_FAMILY_NONE;

  if (EndsWith(s, u"m") &&
      IsOneOf(s, {u"km", u"m", u"cm", u"mm", u"\u00B5m", u"um", u"nm", u"pm", u"fm"}))
    return UNIT_FAMILY_LENGTH;
  // A bare "A" is settled here as a length, and the current list below leaves it out; "mA" does
  // not match here and goes on to that list.
  if (IsOneOf(s, {u"\u00C5", u"A", u"mil"})) return UNIT_FAMILY_LENGTH;
  if (EndsWith(s, u"in") && IsOneOf(s, {u"in", u"\u00B5in", u"uin", u"nin", u"pin"}))
    return UNIT_FAMILY_LENGTH;

  struct Step {
    const WCHAR* pszEnd;  // null: the texts are compared whole
    int nFamily;
    // The list does not own its texts. Initializing the static table directly with braces keeps
    // the arrays behind it alive; a list copied from a temporary would dangle.
    std::initializer_list<const WCHAR*> units;
  };
  static const Step kSteps[] = {
      {u"m2", UNIT_FAMILY_AREA, {u"m2", u"dm2", u"cm2", u"mm2", u"\u00B5m2", u"um2", u"nm2", u"pm2"}},
      {u"m3", UNIT_FAMILY_VOLUME, {u"m3", u"dm3", u"cm3", u"mm3", u"\u00B5m3", u"um3"}},
      {u"l", UNIT_FAMILY_VOLUME, {u"l", u"dl", u"cl", u"ml", u"\u00B5l", u"ul"}},
      {u"g", UNIT_FAMILY_MASS, {u"kg", u"g", u"mg", u"\u00B5g", u"ug"}},
      {u"N", UNIT_FAMILY_FORCE, {u"N", u"mN", u"\u00B5N", u"uN", u"nN", u"pN"}},
      {u"Pa", UNIT_FAMILY_PRESSURE, {u"GPa", u"MPa", u"kPa", u"Pa", u"mPa", u"\u00B5Pa", u"uPa"}},
      {u"C", UNIT_FAMILY_CHARGE, {u"C", u"mC", u"\u00B5C", u"uC", u"nC", u"pC", u"fC", u"aC"}},
      {u"V", UNIT_FAMILY_VOLTAGE, {u"kV", u"V", u"mV", u"\u00B5V", u"uV", u"nV", u"pV"}},
      {u"A", UNIT_FAMILY_CURRENT, {u"mA", u"\u00B5A", u"uA", u"nA", u"pA", u"fA"}},
      {u"Hz", UNIT_FAMILY_FREQUENCY, {u"GHz", u"MHz", u"kHz", u"Hz", u"mHz", u"\u00B5Hz", u"uHz"}},
      {nullptr, UNIT_FAMILY_TIME, {u"H", u"mn"}},
      {u"s", UNIT_FAMILY_TIME, {u"s", u"ms", u"\u00B5s", u"us", u"ns", u"ps", u"fs"}},
      {u"W", UNIT_FAMILY_POWER, {u"MW", u"kW", u"W", u"mW", u"\u00B5W", u"uW", u"nW", u"pW"}},
      {u"J", UNIT_FAMILY_ENERGY, {u"MJ", u"kJ", u"J", u"mJ", u"\u00B5J", u"uJ", u"nJ", u"pJ"}},
      {u"K", UNIT_FAMILY_TEMPERATURE, {u"kK", u"K", u"mK"}},
      {nullptr, UNIT_FAMILY_TEMPERATURE, {u"\u00B0" "C", u"\u00B0" "F"}},
      {nullptr, UNIT_FAMILY_ANGLE, {u"\u00B0", u"deg", u"rd"}},
      {u"rad", UNIT_FAMILY_ANGLE, {u"rad", u"mrad", u"\u00B5rad", u"urad"}},
  };
  for (const Step& step : kSteps) {
    if (step.pszEnd && !EndsWith(s, step.pszEnd)) continue;
    // The ending only saves comparisons and a miss must go on to the next step: the degree-sign
    // text for Celsius passes the "C" ending of the charge step, is not in its list, and is found
    // later as a temperature (15).
    if (IsOneOf(s, step.units)) return step.nFamily;
  }
  return UNIT_FAMILY_UNKNOWN;
}

// ---- CUnit ---------------------------------------------------------------------------------------

void CUnit::Serialize(CArchive& ar) {
  BYTE reserve[RESERVED_BYTES];
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nFamily);
    ar << m_strText;
    // Without this, leftover stack contents would be written and equal units could give different
    // archive bytes.
    std::memset(reserve, 0, sizeof reserve);
    ar.Write(reserve, sizeof reserve);
  } else {
    ar.GetObjectSchema();  // one schema so far
    LONG nFamily = 0;
    ar >> nFamily;
    CString strText;
    ar >> strText;
    ar.EnsureRead(reserve, sizeof reserve);
    // Members change only after the last read, so an exception on a short archive leaves the
    // object as it was. The family is kept as stored, not derived again from the text.
    m_nFamily = nFamily;
    m_strText = strText;
  }
}

// ---- TUnitCode -----------------------------------------------------------------------------------

const TUnitCodeName* GetUnitCodeNames(int* pnCount) {
  // Counts texts, not codes: code 5 alone has six entries, so this is larger than UNIT_CODE_COUNT.
  if (pnCount) *pnCount = static_cast<int>(std::size(kUnitCodes));
  return kUnitCodes;
}

TUnitCode::TUnitCode(int nCode, double dFactor) : m_nCode(nCode), m_dFactor(dFactor) {
  // FromText also builds its result here, so a table entry with code 15 would make it throw for
  // that text until UNIT_CODE_COUNT is raised.
  if (nCode < 0 || nCode >= UNIT_CODE_COUNT) AfxThrowUserException();
}

TUnitCode TUnitCode::FromText(const CString& strUnit) {
  CString s(strUnit);
  s.Trim();
  // An exact match first, so that case-only differences ("mn" and "mN", "MHz" and "mHz") keep
  // their own units.
  for (const TUnitCodeName& e : kUnitCodes)
    if (s == e.pszWide) return TUnitCode(e.nCode, e.dFactor);
  // Here table order decides between texts that differ only in case: "mhz" has no exact match and
  // meets "mHz" before "MHz", giving code 13 with factor 0.001. Reordering the entries would
  // change such results.
  for (const TUnitCodeName& e : kUnitCodes)
    if (s.CompareNoCase(e.pszWide) == 0) return TUnitCode(e.nCode, e.dFactor);
  return TUnitCode();
}
