// Unit suffixes of the number ranges, and conversions between numbers and text with suffixes.
#include <charconv>
#include <cmath>

#include "Archive.h"
#include "AttribRange.h"
#include "SmallUtilities.h"
#include "Saturated.h"

namespace {

// Largest LONG value, held as a double so that a parsed number can be compared before it is cut.
// The test against it uses >=, so 2147483647 typed without a suffix is itself refused.
const double kLongLimit = 2147483647.0;

// The longest leading run of characters from the set, and the rest trimmed.
void SplitNumber(const CString& str, const char16_t* pszSet, CString& strNumber, CString& strSuffix) {
  // Leading blanks are not skipped, so callers trim the left side first. With the digit set, "12
  // ms" gives "12" and "ms"; text that starts outside the set gives an empty number, which both
  // text conversions refuse.
  int n = 0;
  while (n < str.GetLength() && std::char_traits<char16_t>::find(pszSet, std::char_traits<char16_t>::length(pszSet), str[n]))
    ++n;
  strNumber = str.Left(n);
  strSuffix = str.Mid(n);
  strSuffix.Trim();
}

// Reads a number as the C library's "%lg" would (stopping where the number ends): a sign, then
// digits with an optional fraction and exponent. The text holds only ASCII characters here.
BOOL ReadNumber(const CString& strNumber, double& d) {
  // The cast to char loses nothing because SplitNumber has kept only characters from its ASCII
  // sets.
  std::string s;
  for (int i = 0; i < strNumber.GetLength(); ++i) s += static_cast<char>(strNumber[i]);
  const char* p = s.c_str();
  const char* end = p + s.size();
  bool bNegative = false;
  // std::from_chars does not accept a leading plus, so the sign is taken off by hand and applied
  // again at the end.
  if (p < end && (*p == '+' || *p == '-')) bNegative = *p++ == '-';
  // A second sign is refused here because from_chars would accept a minus itself and read "+-5" as
  // -5.
  if (p >= end || *p == '+' || *p == '-') return FALSE;
  double v = 0;
  auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
  // If ptr has not moved there was no number at all. Characters left over after a valid number are
  // ignored, so "12-3" reads as 12, and d is written only on success.
  if (ptr == p || (ec != std::errc() && ec != std::errc::result_out_of_range)) return FALSE;
  if (ec == std::errc::result_out_of_range) v = std::isinf(v) || std::fabs(v) > 1 ? HUGE_VAL : 0.0;
  d = bNegative ? -v : v;
  return TRUE;
}

// Cuts a product to a long towards zero; refused when it does not fit (rather than wrapping).
BOOL CutToLong(double d, LONG& l) {
  // The open bounds lie one beyond the LONG range on each side because the fraction is dropped:
  // 2147483647.9 still fits as 2147483647. Written as a negated test, it also refuses NaN, and l
  // stays unchanged on refusal.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return FALSE;
  l = SaturatedLong(d);
  return TRUE;
}

// Here nDigits counts significant digits, and %g drops trailing zeros and may switch to an
// exponent, so the text length is known only after formatting.
CString FormatG(double x, int nDigits) {
  CString s;
  s.Format(u"%0.*g", nDigits, x);
  return s;
}

// Here nDecimals counts places after the point and zeros are kept, so 2.5 with two decimals
// becomes "2.50".
CString FormatF(double x, int nDecimals) {
  CString s;
  s.Format(u"%0.*f", nDecimals, x);
  return s;
}

}  // namespace

// ---- the shared suffix list ------------------------------------------------------------------------

int CAttribSuffixList::FindByRef(const CRodizStringRef& ref) const {
  // The first match wins, so of two entries with the same reference only the earlier one is found.
  for (INT_PTR i = 0; i < m_Suffixes.GetSize(); ++i)
    if (m_Suffixes[i].SuffixRef() == ref) return static_cast<int>(i);
  return -1;
}

int CAttribSuffixList::FindByText(const CString& str) const {
  for (INT_PTR i = 0; i < m_Suffixes.GetSize(); ++i)
    if (m_Suffixes[i] == str) return static_cast<int>(i);
  return -1;
}

// Factor for a number typed without a suffix: the default input suffix if one is set, else the
// first in the list, else 1.0. The flag lets callers tell an empty list from a real factor of 1.
double CAttribSuffixList::InputFactor(BOOL* pbHas) const {
  *pbHas = !m_Suffixes.IsEmpty();
  if (IsValidIndex(m_nDefaultInput)) return m_Suffixes[m_nDefaultInput].GetScale();
  return m_Suffixes.IsEmpty() ? 1.0 : m_Suffixes[0].GetScale();
}

// Both branches must keep the same order, suffixes, then output index, then input index, or stored
// archives are read back wrongly.
void CAttribSuffixList::Serialize(CArchive& ar) {
  m_Suffixes.Serialize(ar);
  if (ar.IsStoring())
    ar << m_nDefaultOutput << m_nDefaultInput;
  else
    ar >> m_nDefaultOutput >> m_nDefaultInput;
}

// The suffix operations are the same for both number kinds.
#define Q_SUFFIX_OPERATIONS(Kind)                                                                       \
  void Kind::ClearSuffixes() {                                                                          \
    ClearDefaultOutputSuffix();                                                                         \
    ClearDefaultInputSuffix();                                                                          \
    m_List.m_Suffixes.RemoveAll();                                                                      \
  }                                                                                                     \
  void Kind::SetSuffixes(const CSuffixArray& suffixes, char) {                                          \
    ClearDefaultOutputSuffix();                                                                         \
    ClearDefaultInputSuffix();                                                                          \
    m_List.m_Suffixes.Copy(suffixes);                                                                   \
  }                                                                                                     \
  void Kind::AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX eDefault, char) { \
    const INT_PTR n = m_List.m_Suffixes.Add(CAttribSuffixSpecifier(suffix, dFactor));                   \
    const BYTE index = n < 255 ? static_cast<BYTE>(n) : BYTE(255);                                      \
    if (eDefault == DEFAULT_SUFFIX_OUTPUT || eDefault == DEFAULT_SUFFIX_BOTH) m_List.m_nDefaultOutput = index; \
    if (eDefault == DEFAULT_SUFFIX_INPUT || eDefault == DEFAULT_SUFFIX_BOTH) m_List.m_nDefaultInput = index;   \
  }                                                                                                     \
  int Kind::GetSuffixes(CSuffixArray& suffixes, char) const {                                           \
    suffixes.Copy(m_List.m_Suffixes);                                                                   \
    return 1;                                                                                           \
  }                                                                                                     \
  int Kind::SetDefaultOutputSuffix(const CRodizStringRef& ref, char) {                                  \
    const int n = m_List.FindByRef(ref);                                                                \
    if (n < 0 || n >= 255) return 0;                                                                    \
    m_List.m_nDefaultOutput = static_cast<BYTE>(n);                                                     \
    return 1;                                                                                           \
  }                                                                                                     \
  int Kind::GetDefaultOutputSuffix(CRodizStringRef& ref, char) const {                                  \
    if (!m_List.IsValidIndex(m_List.m_nDefaultOutput)) return 0;                                        \
    ref = m_List.m_Suffixes[m_List.m_nDefaultOutput].SuffixRef();                                       \
    return 1;                                                                                           \
  }                                                                                                     \
  int Kind::SetDefaultInputSuffix(const CRodizStringRef& ref, char) {                                   \
    const int n = m_List.FindByRef(ref);                                                                \
    if (n < 0 || n >= 255) return 0;                                                                    \
    m_List.m_nDefaultInput = static_cast<BYTE>(n);                                                      \
    return 1;                                                                                           \
  }                                                                                                     \
  int Kind::GetDefaultInputSuffix(CRodizStringRef& ref, char) const {                                   \
    if (!m_List.IsValidIndex(m_List.m_nDefaultInput)) return 0;                                         \
    ref = m_List.m_Suffixes[m_List.m_nDefaultInput].SuffixRef();                                        \
    return 1;                                                                                           \
  }

// Both classes get the same bodies. The defaults are indexes into the suffix array, so clearing or
// replacing the array resets them first. They are stored in a BYTE, so setting a default by
// reference accepts indexes up to 254 and returns 0, keeping the old default, for an unknown or
// later suffix. The getters return 0 and leave ref alone when no valid default exists.
Q_SUFFIX_OPERATIONS(CAttribRangeLong)
Q_SUFFIX_OPERATIONS(CAttribRangeDouble)

// ---- longs -----------------------------------------------------------------------------------------

int CAttribRangeLong::ScaleUsingInput(LONG& l) const {
  // Changes l only on success. With a factor of 1000, 5 becomes 5000, while 3000000 would give
  // 3000000000, which does not fit, so 0 is returned and l is kept.
  BOOL bHas;
  const double k = m_List.InputFactor(&bHas);
  if (!bHas) return 0;
  LONG scaled;
  if (!CutToLong(k * l, scaled)) return 0;
  l = scaled;
  return 1;
}

// Reads whole numbers with an optional suffix. The point is not in the digit set, so "1.5k" splits
// into "1" and ".5k", and fails unless ".5k" is itself a listed suffix. On failure l keeps its
// value.
int CAttribRangeLong::Convert(const CString& str, LONG& l) const {
  CString strTrimmed = str;
  strTrimmed.TrimLeft();
  CString strNumber, strSuffix;
  SplitNumber(strTrimmed, u"+-0123456789", strNumber, strSuffix);
  double d;
  if (strNumber.IsEmpty() || !ReadNumber(strNumber, d)) return 0;
  if (strSuffix.IsEmpty()) {
    if (d >= kLongLimit) return 0;
    LONG v;
    if (!CutToLong(d, v)) return 0;  // below the smallest long: refused, not wrapped
    if (m_List.m_Suffixes.GetSize() > 0) {
      BOOL bHas;
      // The product is computed from v before CutToLong writes the result back into v, so using v
      // on both sides is well defined.
      if (!CutToLong(m_List.InputFactor(&bHas) * v, v)) return 0;
    }
    l = v;
    return 1;
  }
  // A typed suffix takes precedence over the default input suffix, and an unknown one fails the
  // whole conversion.
  const int n = m_List.FindByText(strSuffix);
  if (n < 0) return 0;
  LONG v;
  // The cut comes after scaling, so a fractional factor works on the full number: 3 with a factor
  // of 0.5 gives 1.5 and then 1.
  if (!CutToLong(d * m_List.m_Suffixes[n].GetScale(), v)) return 0;
  l = v;
  return 1;
}

// Writes only the number into strText; the suffix is looked up for its scale and length. An
// invalid index such as -1 means no suffix and a scale of 1.
int CAttribRangeLong::Convert(LONG l, CString& strText, int nIndex) const {
  CString strSuffix;
  double k = 1;
  if (m_List.IsValidIndex(nIndex)) {
    strSuffix = m_List.m_Suffixes[nIndex].SuffixRef().GetString();
    k = m_List.m_Suffixes[nIndex].GetScale();
  }
  const double q = static_cast<double>(l) / k;
  // Rounds halves away from zero: 1500 with a scale of 1000 gives 1.5 and then 2, and -1500 gives
  // -2. The text can therefore stand for a different value than l.
  const double r = q >= 0 ? std::floor(q + 0.5) : std::ceil(q - 0.5);
  // A very small scale can push the quotient past 64 bits, and a zero scale makes it non-finite,
  // so the integer format is used only below 9.2e18.
  if (std::isfinite(r) && std::fabs(r) < 9.2e18)
    strText.Format(u"%I64d", SaturatedLongLong(r));
  else
    strText.Format(u"%lg", r);
  // Number and suffix share one field: with a field size of 10 and the suffix "ms", 8 characters
  // are left for the number.
  const int nRoom = GetMaxFieldSize() - strSuffix.GetLength();
  if (strText.GetLength() > nRoom) {
    strText = HashRow(nRoom);
    return 0;
  }
  return 1;
}

// Picks the suffix that gives the shortest text without losing value. With scales 1 and 1000, 5000
// becomes "5" with the second, but 1500 stays "1500" with the first because 1.5 would be rounded.
// If none qualifies, strText and nIndex are left as they were.
int CAttribRangeLong::ConvertAutoSuffix(LONG l, CString& strText, int& nIndex) const {
  BOOL bTaken = FALSE;
  for (INT_PTR i = 0; i < m_List.m_Suffixes.GetSize(); ++i) {
    const double k = m_List.m_Suffixes[i].GetScale();
    const double q = static_cast<double>(l) / k;
    // Keeps the quotient within LONG for the exactness test below, and skips the NaN or infinity
    // that a zero scale gives.
    if (!(q > -2147483649.0 && q < 2147483648.0)) continue;
    if (SaturatedLong(q) * k != static_cast<double>(l)) continue;  // must divide exactly
    CString strTry;
    if (!Convert(l, strTry, static_cast<int>(i))) continue;
    // Strictly shorter, so on equal length the earlier suffix in the list stays.
    if (!bTaken || strTry.GetLength() < strText.GetLength()) {
      strText = strTry;
      nIndex = static_cast<int>(i);
      bTaken = TRUE;
    }
  }
  return bTaken;
}

// The default output suffix decides if it is set, even when the value does not divide evenly by
// it. Without one, an empty list gives the plain number and an empty suffix, and otherwise
// ConvertAutoSuffix chooses. On failure strSuffix is not changed.
int CAttribRangeLong::Convert(LONG l, CString& strText, CString& strSuffix) const {
  int nIndex = -1;
  BOOL bOk;
  if (m_List.IsValidIndex(m_List.m_nDefaultOutput)) {
    nIndex = m_List.m_nDefaultOutput;
    bOk = Convert(l, strText, nIndex);
  } else if (m_List.m_Suffixes.IsEmpty()) {
    if (!Convert(l, strText, -1)) return 0;
    strSuffix.Empty();
    return 1;
  } else {
    bOk = ConvertAutoSuffix(l, strText, nIndex);
  }
  if (!bOk || !m_List.IsValidIndex(nIndex)) return 0;
  strSuffix = m_List.m_Suffixes[nIndex].SuffixRef().GetString();
  return 1;
}

// ---- doubles ---------------------------------------------------------------------------------------

int CAttribRangeDouble::ScaleUsingInput(double& d) const {
  // Unlike the long version there is no range test, so 0 is returned only when the list is empty,
  // and d is then unchanged.
  BOOL bHas;
  const double k = m_List.InputFactor(&bHas);
  if (!bHas) return 0;
  d *= k;
  return 1;
}

int CAttribRangeDouble::Convert(const CString& str, double& d) const {
  CRodizStringRef text;
  // Special value texts are tried before parsing, so they need not look like numbers and are not
  // scaled.
  if (IsSpecialValue(str, d, text)) return 1;
  CString strTrimmed = str;
  strTrimmed.Trim();
  CString strNumber, strSuffix;
  SplitNumber(strTrimmed, u"+-0123456789.,eE", strNumber, strSuffix);
  double v;
  if (strNumber.IsEmpty() || !ReadNumber(strNumber, v)) return 0;
  if (strSuffix.IsEmpty()) {
    // The result can be ignored: with no suffixes the call leaves v as typed, which is the value
    // wanted.
    ScaleUsingInput(v);
    d = v;
    return 1;
  }
  const int n = m_List.FindByText(strSuffix);
  if (n < 0) return 0;
  d = v * m_List.m_Suffixes[n].GetScale();
  return 1;
}

int CAttribRangeDouble::Convert(double d, CString& strText, int nIndex) const {
  CString strSuffix;
  double k = 1;
  if (m_List.IsValidIndex(nIndex)) {
    strSuffix = m_List.m_Suffixes[nIndex].SuffixRef().GetString();
    k = m_List.m_Suffixes[nIndex].GetScale();
  }
  // A negative d gets one more character, so its minus sign does not use up room meant for digits.
  const int nRoom = GetMaxFieldSize() - strSuffix.GetLength() + (d < 0 ? 1 : 0);
  if (m_dPrecision > 0) {
    // With a precision set, the value is rounded in units of the suffix, so the precision is
    // divided by the same scale as d.
    double q = RoundingUtilities::Nice10sNumber(m_dPrecision / k);
    const double x = RoundingUtilities::RoundToPrecision(d / k, q);
    for (;;) {
      const int nDecimals = RoundingUtilities::DecimalPlaces(q);
      strText = std::fabs(x) > 1e15 ? FormatG(x, nDecimals) : FormatF(x, nDecimals);
      if (strText.GetLength() <= nRoom) return 1;
      // Each character too many makes the step ten times coarser, which costs about one decimal:
      // two too many turn a step of 0.001 into 0.1. Once the step reaches 1 there are no decimals
      // left to give up, so the loop ends.
      q *= std::pow(10.0, strText.GetLength() - nRoom);
      if (!(q < 1)) break;
    }
    strText = HashRow(nRoom + strSuffix.GetLength());
    return 0;
  }
  const double x = d / k;
  // First guess at the significant digits that fit, without precision set. Below 1 the leading
  // "0." takes two characters, a small negative number needs three for "-0.", and other negatives
  // need one for the sign. With room for 6, 0.1234567 gets 4 digits and becomes "0.1235".
  int nDigits = x >= 1 ? nRoom : x >= 0 ? nRoom - 2 : x > -1 ? nRoom - 3 : nRoom - 1;
  if (nDigits >= 1 && !std::isnan(x)) {
    strText = FormatG(x, nDigits);
    // The guess leaves out the decimal point and any exponent, so the text can still be too long.
    // With room for 6, 123.456789 first gives "123.457", one too many, and then "123.46" with 5
    // digits.
    while (strText.GetLength() > nRoom && nDigits > 1) {
      nDigits -= strText.GetLength() - nRoom;
      if (nDigits < 1) break;
      strText = FormatG(x, nDigits);
    }
    if (nDigits >= 1 && strText.GetLength() <= nRoom) return 1;
  }
  strText = HashRow(nRoom);
  return 0;
}

// The first suffix in list order that brings the value into 0.1 up to but not including 100, and
// whose text fits, is taken at once. With scales 1 and 1000, 2500 is shown as 2.5 with the second
// suffix.
int CAttribRangeDouble::ConvertAutoSuffix(double d, CString& strText, int& nIndex) const {
  for (INT_PTR i = 0; i < m_List.m_Suffixes.GetSize(); ++i) {
    const double q = d / m_List.m_Suffixes[i].GetScale();
    if (q >= 0.1 && q < 100 && Convert(d, strText, static_cast<int>(i))) {
      nIndex = static_cast<int>(i);
      return 1;
    }
  }
  // No suffix gave a value in that window, so the length of the text decides. When suffix 0 fits,
  // a later one replaces it only with strictly shorter text.
  BOOL bTaken = FALSE;
  if (Convert(d, strText, 0)) {
    nIndex = 0;
    bTaken = TRUE;
  }
  for (INT_PTR i = 1; i < m_List.m_Suffixes.GetSize(); ++i) {
    CString strTry;
    if (Convert(d, strTry, static_cast<int>(i)) && strTry.GetLength() < strText.GetLength()) {
      strText = strTry;
      nIndex = static_cast<int>(i);
      bTaken = TRUE;
    }
  }
  return bTaken;
}

int CAttribRangeDouble::Convert(const double& d, CString& strText, CString& strSuffix) const {
  CRodizStringRef special;
  // Special values are written as their own text, before any scaling or rounding could alter them.
  if (IsSpecialValue(d, special)) {
    strText = special.GetString();
    return 1;
  }
  int nIndex = -1;
  BOOL bOk;
  // Same order of choice as for longs: default output suffix, then no suffix for an empty list,
  // then the automatic choice.
  if (m_List.IsValidIndex(m_List.m_nDefaultOutput)) {
    nIndex = m_List.m_nDefaultOutput;
    bOk = Convert(d, strText, nIndex);
  } else if (m_List.m_Suffixes.IsEmpty()) {
    if (!Convert(d, strText, -1)) return 0;
    strSuffix.Empty();
    return 1;
  } else {
    bOk = ConvertAutoSuffix(d, strText, nIndex);
  }
  if (!bOk || !m_List.IsValidIndex(nIndex)) return 0;
  strSuffix = m_List.m_Suffixes[nIndex].SuffixRef().GetString();
  return 1;
}

double CAttribRangeDouble::RoundValue(const double& d) const {
  // NaN, values at or beyond 1e300 in size, and ranges without a precision are returned as they
  // are.
  if (!(d < 1e300 && d > -1e300) || !(m_dPrecision > 0)) return d;
  // Rounding is done in units of the first suffix, whatever the defaults are, and then scaled
  // back. With a scale of 1000 and a resulting step of 0.01, 1234 becomes 1.234, then 1.23, and
  // returns as 1230.
  const double k = m_List.m_Suffixes.IsEmpty() ? 1.0 : m_List.m_Suffixes[0].GetScale();
  return RoundingUtilities::RoundToPrecision(d / k, RoundingUtilities::Nice10sNumber(m_dPrecision / k)) * k;
}
