/*
 * Holds the number display settings, moves them between memory, the user's profile and an archive,
 * and turns doubles into text. Load and Save exchange the fields with the profile, while Serialize
 * carries them in a versioned record whose older layouts it still reads. FormatNumberWithPrefs and
 * FormatAngleWithPrefs take the digit count and the padding flag from the shared instance and meet
 * in FormatSignificantDigits. FormatAngleEntry uses no settings and prints a fixed number of
 * decimals, less its trailing zeros.
 */
#include "NumbersPrefs.h"

#include "AngleFormat.h"

#include <cmath>

#include "Archive.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ShellState.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CNumbersPrefs, CObject, 5 | VERSIONABLE_SCHEMA)

namespace {

const WCHAR kSection[] = u"Settings\\Numbers";
// Must equal the number in IMPLEMENT_SERIAL above. Raise both when a field joins the record, and
// give that field its own schema test in Serialize.
constexpr UINT kSchema = 5;

void SkipReserved(CArchive& ar, UINT nBytes) {
  // nBytes may not exceed these 64 bytes.
  BYTE buf[64];
  ar.EnsureRead(buf, nBytes);
}

void WriteReserved(CArchive& ar, UINT nBytes) {
  const BYTE zeros[64] = {};
  ar.Write(zeros, nBytes);
}

}  // namespace

CNumbersPrefs::CNumbersPrefs()
    : m_bMetricSystem(1),
      m_nSignificantDigits(3),
      m_bSubstituteCharacters(0),
      m_bBestUnitXY(1),
      m_dBaseUnitXYFactor(1.0),
      m_bBestUnitZ(1),
      m_dBaseUnitZFactor(1.0),
      m_bDeleteLeadingZerosOnResults(1),
      m_bDeleteLeadingZerosAlways(1) {}

void CNumbersPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // This order is the schema 5 layout. The reading branch has to take the fields in the same
    // order, since nothing in the record names them.
    ar << m_bMetricSystem << m_nSignificantDigits << m_bSubstituteCharacters << m_bBestUnitXY
       << m_dBaseUnitXYFactor << m_bBestUnitZ << m_dBaseUnitZFactor << m_bDeleteLeadingZerosOnResults
       << m_bDeleteLeadingZerosAlways;
    WriteReserved(ar, 64);
    return;
  }
  const UINT nSchema = GetPrefsReadSchema(ar, kSchema);
  ar >> m_bMetricSystem;
  // Schemas 1 and 2 hold this flag between the metric flag and the digit count, so it must be read
  // here although it is used further down.
  LONG bAngstrom = 0;
  if (nSchema <= 2) ar >> bAngstrom;
  ar >> m_nSignificantDigits;
  // A field the stored schema lacks keeps the value the object already had, which is the
  // constructor's default in a new object.
  if (nSchema >= 4) ar >> m_bSubstituteCharacters;
  if (nSchema >= 3) {
    ar >> m_bBestUnitXY >> m_dBaseUnitXYFactor >> m_bBestUnitZ >> m_dBaseUnitZFactor;
  } else {
    // older records knew only one switch: ångström or best unit
    m_bBestUnitXY = m_bBestUnitZ = bAngstrom ? 0 : 1;
    // One ångström is 1e-7 mm, the factor that IsXYUnitAngstrom and IsZUnitAngstrom look for.
    m_dBaseUnitXYFactor = m_dBaseUnitZFactor = bAngstrom ? 1e-7 : 1.0;
  }
  if (nSchema >= 5) ar >> m_bDeleteLeadingZerosOnResults >> m_bDeleteLeadingZerosAlways;
  // Schema 1 records have no reserved bytes; skipping them there would swallow 64 bytes of
  // whatever follows.
  if (nSchema >= 2) SkipReserved(ar, 64);
}

void CNumbersPrefs::Load() {
  // The value names, with or without the m_ prefix, must match those in Save, or stored settings
  // would fall back to the defaults.
  m_bMetricSystem = static_cast<BOOL>(ShellGetProfileInt(kSection, u"MetricSystem", 1));
  m_nSignificantDigits = static_cast<int>(ShellGetProfileInt(kSection, u"NbSignificantDigits", 3));
  m_bSubstituteCharacters = static_cast<BOOL>(ShellGetProfileInt(kSection, u"bSubstituteCharacters", 0));
  m_bBestUnitXY = static_cast<BOOL>(ShellGetProfileInt(kSection, u"m_bBestUnitXY", 1));
  m_dBaseUnitXYFactor = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"m_dBaseUnitXYFactor", 1.0);
  m_bBestUnitZ = static_cast<BOOL>(ShellGetProfileInt(kSection, u"m_bBestUnitZ", 1));
  m_dBaseUnitZFactor = CRegistryHelpers::ReadUserRegistryDouble(kSection, u"m_dBaseUnitZFactor", 1.0);
  m_bDeleteLeadingZerosOnResults =
      static_cast<BOOL>(ShellGetProfileInt(kSection, u"m_bDeleteLeadingZerosOnResults", 1));
  m_bDeleteLeadingZerosAlways = 1;
}

void CNumbersPrefs::Save() const {
  ShellWriteProfileInt(kSection, u"MetricSystem", m_bMetricSystem);
  ShellWriteProfileInt(kSection, u"NbSignificantDigits", m_nSignificantDigits);
  ShellWriteProfileInt(kSection, u"bSubstituteCharacters", m_bSubstituteCharacters);
  ShellWriteProfileInt(kSection, u"m_bBestUnitXY", m_bBestUnitXY);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"m_dBaseUnitXYFactor", m_dBaseUnitXYFactor);
  ShellWriteProfileInt(kSection, u"m_bBestUnitZ", m_bBestUnitZ);
  CRegistryHelpers::WriteUserRegistryDouble(kSection, u"m_dBaseUnitZFactor", m_dBaseUnitZFactor);
  ShellWriteProfileInt(kSection, u"m_bDeleteLeadingZerosOnResults", m_bDeleteLeadingZerosOnResults);
  ShellWriteProfileInt(kSection, u"m_bDeleteLeadingZerosAlways", m_bDeleteLeadingZerosAlways);
}

CNumbersPrefs& GetNumbersPrefs() { return GetPreferences().m_NumbersPrefs; }

BOOL IsMetricSystem() { return GetNumbersPrefs().m_bMetricSystem; }

BOOL IsXYUnitAngstrom(const CNumbersPrefs& prefs) {
  // The factor counts only while best unit is off, so a leftover 1e-7 has no effect when it is on.
  return !prefs.m_bBestUnitXY && IsNearlyEqual(prefs.m_dBaseUnitXYFactor, 1e-7);
}

BOOL IsZUnitAngstrom(const CNumbersPrefs& prefs) {
  return !prefs.m_bBestUnitZ && IsNearlyEqual(prefs.m_dBaseUnitZFactor, 1e-7);
}

// ---- formatting ----------------------------------------------------------------------------------

void FormatSignificantDigits(int nDigits, BOOL bNoPad, double x, CString& strOut) {
  static const char16_t* const kFormats[] = {u"%.0g", u"%.1g", u"%.2g", u"%.3g", u"%.4g",
                                             u"%.5g", u"%.6g", u"%.7g", u"%.8g"};
  if (x == 0) x = 0.0;  // a negative zero reads 0, never "-0"
  if (x != 0 && std::isfinite(x)) {
    // never cut the integer part
    const double L = std::log10(std::fabs(x));
    // 12345 at 3 digits has a logarithm of about 4.09, so the count rises to 5 and the text is
    // 12345 instead of 1.23e+04. For 1000 the logarithm is 3, hence <= and not <.
    if (nDigits <= L) nDigits = SaturatedLong(L) + 1;
  }
  // Keeps the index inside kFormats, whose last entry is 8.
  if (nDigits < 1 || nDigits > 8) nDigits = 3;
  strOut.Format(kFormats[nDigits], x);
  if (bNoPad) return;

  const int nPoint = strOut.Find(u'.');
  if (!strOut.IsEmpty() && nPoint > 0) {
    // The target length counts the point and a leading zero, which is not significant: at 3 digits
    // 2.5 grows to 2.50 and 0.5 to 0.500.
    const int nTarget = strOut[0] == u'0' ? nDigits + 2 : nDigits + 1;
    while (strOut.GetLength() < nTarget) strOut += u'0';
  } else if (nPoint < 0 && strOut.GetLength() < nDigits) {
    // A whole number has no point yet: 2 at 3 digits gets a point and two zeros, 2.00.
    const int nIntegerDigits = strOut.GetLength();
    strOut += u'.';
    for (int i = nIntegerDigits; i < nDigits; ++i) strOut += u'0';
  }
}

CString FormatToDigits(int nDigits, BOOL bNoPad, double x) {
  CString str;
  FormatSignificantDigits(nDigits, bNoPad, x, str);
  return str;
}

CString FormatNumberWithPrefs(double x) {
  const CNumbersPrefs& prefs = GetNumbersPrefs();
  return FormatToDigits(prefs.m_nSignificantDigits, prefs.m_bDeleteLeadingZerosAlways, x);
}

CString FormatDisplayValue(double dValue) { return FormatNumberWithPrefs(dValue); }

BOOL IsDegreeUnit(const CString& strUnit) { return strUnit == u"\u00B0" || strUnit.CompareNoCase(u"deg") == 0; }

CString FormatNumberInUnitWithPrefs(double dValue, const CString& strUnit) {
  return IsDegreeUnit(strUnit) ? FormatAngleWithPrefs(dValue) : FormatNumberWithPrefs(dValue);
}

double RoundAngleEntry(double dDegrees) {
  // Past 1e12 a thousandth is below the double's resolution: the value is kept.
  if (!std::isfinite(dDegrees) || std::fabs(dDegrees) >= 1e12) return dDegrees;
  const double scale = std::pow(10.0, kAngleEntryDecimals);
  const double rounded = std::round(dDegrees * scale) / scale;
  // Turns a negative zero, left by rounding a tiny negative angle, into a plain one so that no
  // "-0" is printed.
  return rounded == 0.0 ? 0.0 : rounded;
}

CString FormatAngleEntry(double dDegrees) {
  const double rounded = RoundAngleEntry(dDegrees);
  CString s;
  // Tested on the rounded value, because an angle just below 1e12 can round up to it.
  if (std::fabs(rounded) >= 1e12 || !std::isfinite(rounded)) {
    s.Format(u"%.6g", rounded);
    return s;
  }
  s.Format(u"%.*f", kAngleEntryDecimals, rounded);
  // Zeros go first, then the point: 90.000 becomes "90." and then "90". The point shields the zero
  // that belongs to 90.
  s.TrimRight(u'0');
  s.TrimRight(u'.');
  return s;
}

CString FormatAngleWithPrefs(double dDegrees) {
  const CNumbersPrefs& prefs = GetNumbersPrefs();
  const int nDigits = prefs.m_nSignificantDigits >= 1 && prefs.m_nSignificantDigits <= 8 ? prefs.m_nSignificantDigits : 3;
  // Limits an angle to nDigits - 1 decimals before the significant digits apply: at 3 digits
  // 0.01234 becomes 0.01, where FormatNumberWithPrefs would show 0.0123.
  const double scale = std::pow(10.0, nDigits - 1);
  const double rounded = std::fabs(dDegrees) < 1e15 ? std::round(dDegrees * scale) / scale : dDegrees;
  return FormatToDigits(nDigits, prefs.m_bDeleteLeadingZerosAlways, rounded);
}
