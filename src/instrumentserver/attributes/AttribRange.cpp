/*
 * Implements the shared behaviour of value ranges: storing and loading them, listing their
 * choices, checking values and turning numbers into text. The base class answers operations that
 * do not suit a datum type by logging an error or returning 0, and the kinds override what they
 * support. Number text passes through one virtual conversion that yields digits and suffix apart,
 * which the other overloads join or replace with a row of hash signs. Serialize goes from base to
 * derived, and the number kinds write a flag word first so that parts left at their defaults take
 * no space.
 */
#include "AttribRange.h"

#include "Archive.h"
#include "LogEvent.h"

namespace {

void LogInvalid(const char* pszMessage, int nLine) {
  CErrorEvent ev("CAttribRange::", pszMessage, nLine);
  ev.endline();
}

template <class T>
void LogInvalidItem(const char* pszMessage, int nLine, const T& item) {
  // The item is appended to the same event, so message and refused value appear together.
  CErrorEvent ev("CAttribRange::", pszMessage, nLine);
  ev << u" " << item;
  ev.endline();
}

// Written as a subtraction because 2147483648 does not fit a 32-bit int, so its negation cannot be
// written as a plain int literal.
const LONG kLongMin = LONG(-2147483647 - 1);
const LONG kLongMax = 2147483647;
// The largest finite double. Together with its negative it stands for having no limits, and it
// must equal the initial values in the class declaration.
const double kDoubleMax = 1.7976931348623157e308;

}  // namespace

// ---- suffix specifier ------------------------------------------------------------------------------

void CAttribSuffixSpecifier::Serialize(CArchive& ar) {
  // The text comes before the factor in both directions.
  m_Suffix.Serialize(ar);
  if (ar.IsStoring())
    ar << m_dFactor;
  else
    ar >> m_dFactor;
}

// Copies by assignment because an element has virtual functions and a string reference member, for
// which a raw memory copy would not do.
void CopyElements(CAttribSuffixSpecifier* pDest, const CAttribSuffixSpecifier* pSrc, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pDest[i] = pSrc[i];
}

// Lets an array of specifiers store its elements through their own Serialize and not as raw bytes,
// which would include the virtual table pointer.
void SerializeElements(CArchive& ar, CAttribSuffixSpecifier* pItems, INT_PTR nCount) {
  for (INT_PTR i = 0; i < nCount; ++i) pItems[i].Serialize(ar);
}

// ---- base: the refusals of operations that do not apply to a kind ---------------------------------

void CAttribRange::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<WORD>(m_wFieldSize) << static_cast<LONG>(m_bChoicesNonSpecific);
  } else {
    // Reading goes through locals of the exact stream widths, so that the file layout does not
    // depend on how the members are declared.
    WORD w;
    LONG b;
    ar >> w >> b;
    m_wFieldSize = w;
    m_bChoicesNonSpecific = b;
  }
}

// A refusal changes nothing and returns nothing, so the log entry is the one sign the caller gets.
// Each number kind and text kind overrides the overload for its own datum type.
void CAttribRange::SetChoices(const CDoubleChoiceArray&, char) { LogInvalid("SetChoices() invalid for attrib type", __LINE__); }
void CAttribRange::SetChoices(const CLongChoiceArray&, char) { LogInvalid("SetChoices() invalid for attrib type", __LINE__); }
void CAttribRange::SetChoices(const CNameChoiceArray&, char) { LogInvalid("SetChoices() invalid for attrib type", __LINE__); }
void CAttribRange::SetChoices(const CStringRefChoiceArray&, char) { LogInvalid("SetChoices() invalid for attrib type", __LINE__); }
void CAttribRange::SetChoices(const CStringArray&, char) { LogInvalid("SetChoices() invalid for attrib type", __LINE__); }

// Logs the refused value as well; names and string references are turned into text first.
void CAttribRange::AddChoice(double d, char) { LogInvalidItem("SetChoice() invalid for attrib type - ", __LINE__, d); }
void CAttribRange::AddChoice(const CRodizName& name, char) {
  LogInvalidItem("SetChoice() invalid for attrib type - ", __LINE__, name.GetFullString());
}
void CAttribRange::AddChoice(const CRodizStringRef& ref, char) {
  LogInvalidItem("SetChoice() invalid for attrib type - ", __LINE__, ref.GetString());
}
void CAttribRange::AddChoice(const CString& str, char) {
  LogInvalidItem("SetChoice() invalid for attrib type - ", __LINE__, str);
}

void CAttribRange::AddChoices(const CDoubleChoiceArray&, char) { LogInvalid("AddChoices() invalid for attrib type", __LINE__); }
void CAttribRange::AddChoices(const CLongChoiceArray&, char) { LogInvalid("AddChoices() invalid for attrib type", __LINE__); }
void CAttribRange::AddChoices(const CNameChoiceArray&, char) { LogInvalid("AddChoices() invalid for attrib type", __LINE__); }
void CAttribRange::AddChoices(const CStringRefChoiceArray&, char) { LogInvalid("AddChoices() invalid for attrib type", __LINE__); }
void CAttribRange::AddChoices(const CStringArray&, char) { LogInvalid("AddChoices() invalid for attrib type", __LINE__); }

// The array is left as it was, so a caller has to look at the 0 before using its contents.
int CAttribRange::GetChoices(CDoubleChoiceArray&, char) const {
  LogInvalid("GetChoices() invalid for attrib type", __LINE__);
  return 0;
}
int CAttribRange::GetChoices(CLongChoiceArray&, char) const {
  LogInvalid("GetChoices() invalid for attrib type", __LINE__);
  return 0;
}
int CAttribRange::GetChoices(CNameChoiceArray&, char) const {
  LogInvalid("GetChoices() invalid for attrib type", __LINE__);
  return 0;
}
int CAttribRange::GetChoices(CStringRefChoiceArray&, char) const {
  LogInvalid("GetChoices() invalid for attrib type", __LINE__);
  return 0;
}
int CAttribRange::GetChoices(CStringArray&, char) const {
  LogInvalid("GetChoices() invalid for attrib type", __LINE__);
  return 0;
}

void CAttribRange::SetSuffixes(const CSuffixArray&, char) { LogInvalid("SetSuffixes() invalid for attrib type", __LINE__); }
void CAttribRange::AddSuffix(const CRodizStringRef& suffix, double, TYPE_DEFAULT_SUFFIX, char) {
  LogInvalidItem("AddSuffix() invalid for attrib type - ", __LINE__, suffix.GetString());
}
// Having no suffixes is a normal answer to a query, so this empties the array and returns 0
// without logging.
int CAttribRange::GetSuffixes(CSuffixArray& suffixes, char) const {
  suffixes.RemoveAll();
  return 0;
}
void CAttribRange::ClearDefaultOutputSuffix() { LogInvalid("ClearDefaultOutputSuffix() invalid for attrib type", __LINE__); }
void CAttribRange::ClearDefaultInputSuffix() { LogInvalid("ClearDefaultInputSuffix() invalid for attrib type", __LINE__); }
void CAttribRange::SetPrecision(double, char) { LogInvalid("SetPrecision(double) invalid for attrib type", __LINE__); }
void CAttribRange::ClearPrecision() { LogInvalid("ClearPrecision() invalid for attrib type", __LINE__); }

int CAttribRange::Convert(const double& d, CString& strText, CString& strSuffix) const {
  // The format keeps six significant digits: 0.5 gives 0.5, while 1234567 gives 1.23457e+06.
  strText.Format(u"%lg", d);
  strSuffix.Empty();
  return 1;
}

int CAttribRange::Convert(LONG l, CString& strText, CString& strSuffix) const {
  strText.Format(u"%ld", static_cast<long>(l));
  strSuffix.Empty();
  return 1;
}

// A length below 1 still gives one sign, so the result is never empty.
CString CAttribRange::HashRow(int nLength) const { return CString(u'#', nLength < 1 ? 1 : nLength); }

int CAttribRange::Convert(LONG l, CString& strText) const {
  CString strSuffix;
  // The virtual three-argument form does the work, so a derived kind's number and suffix rules
  // apply here too. On failure strText may already have been changed and should not be used.
  if (!Convert(l, strText, strSuffix)) return 0;
  strText += strSuffix;
  return 1;
}

int CAttribRange::Convert(const double& d, CString& strText) const {
  CString strSuffix;
  if (!Convert(d, strText, strSuffix)) return 0;
  strText += strSuffix;
  return 1;
}

CString CAttribRange::Convert(LONG l) const {
  CString str;
  // A failed conversion shows as hash signs across the full field, for example 11 of them with the
  // field size the long kind starts with.
  return Convert(l, str) ? str : HashRow(GetMaxFieldSize());
}

CString CAttribRange::Convert(const double& d) const {
  CString str;
  return Convert(d, str) ? str : HashRow(GetMaxFieldSize());
}

// ---- strings, string references, names -------------------------------------------------------------

void CAttribRangeString::Serialize(CArchive& ar) {
  CAttribRange::Serialize(ar);
  m_Choices.Serialize(ar);
}

int CAttribRangeString::GetChoices(CStringArray& choices, char) const {
  choices.Copy(m_Choices);
  return 1;
}

int CAttribRangeString::Validate(const CString& str) const {
  // The length is checked before the choices, so a string that is too long fails even if the
  // choices are non-specific. With a field size of 256, 256 characters pass and 257 do not.
  if (str.GetLength() > GetMaxFieldSize()) return 0;
  // Non-specific choices are mere suggestions, and an empty list means no restriction.
  if (AreChoicesNonSpecific() || m_Choices.IsEmpty()) return 1;
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i)
    if (m_Choices[i] == str) return 1;
  return 0;
}

void CAttribRangeStringRef::Serialize(CArchive& ar) {
  CAttribRange::Serialize(ar);
  m_Choices.Serialize(ar);
}

int CAttribRangeStringRef::GetChoices(CStringRefChoiceArray& choices, char) const {
  choices.Copy(m_Choices);
  return 1;
}

int CAttribRangeStringRef::GetChoices(CStringArray& choices, char) const {
  choices.RemoveAll();
  // The texts keep the order of the choices, so a position in one array matches the same position
  // in the other.
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) choices.Add(m_Choices[i].GetString());
  return 1;
}

int CAttribRangeStringRef::Validate(const CRodizStringRef& ref) const {
  // Unlike the string kind, this does not look at the field size.
  if (AreChoicesNonSpecific() || m_Choices.IsEmpty()) return 1;
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i)
    if (m_Choices[i] == ref) return 1;
  return 0;
}

// Finds a reference by its displayed text. The first match wins if two choices show the same text,
// and ref stays unchanged when none does.
int CAttribRangeStringRef::Convert(const CString& str, CRodizStringRef& ref) const {
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) {
    if (m_Choices[i].GetString() == str) {
      ref = m_Choices[i];
      return 1;
    }
  }
  return 0;
}

void CAttribRangeName::Serialize(CArchive& ar) {
  CAttribRange::Serialize(ar);
  m_Choices.Serialize(ar);
}

int CAttribRangeName::GetChoices(CNameChoiceArray& choices, char) const {
  choices.Copy(m_Choices);
  return 1;
}

int CAttribRangeName::GetChoices(CStringArray& choices, char) const {
  choices.RemoveAll();
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) choices.Add(m_Choices[i].GetFullString());
  return 1;
}

int CAttribRangeName::Validate(const CRodizName& name) const {
  if (AreChoicesNonSpecific() || m_Choices.IsEmpty()) return 1;
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i)
    if (m_Choices[i] == name) return 1;
  return 0;
}

// The name parameter is both input and output: its language is used to build the new name before
// it is overwritten.
int CAttribRangeName::Convert(const CString& str, CRodizName& name) const {
  // The text must start with a slash and have something after it, so a lone slash is refused and
  // name is left alone.
  if (str.GetLength() < 2 || str[0] != u'/') return 0;
  CRodizName built(str, name.GetLanguage());
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) {
    if (m_Choices[i] == built) {
      // The stored choice is handed back in place of the equal name just built, so whatever else
      // it carries comes along.
      name = m_Choices[i];
      return 1;
    }
  }
  // A name outside the choices still converts and returns 1; whether it is allowed is for Validate
  // to decide.
  name = built;
  return 1;
}

// ---- longs and doubles: choices, limits, validation, images ---------------------------------------

int CAttribRangeLong::GetChoices(CLongChoiceArray& choices, char) const {
  choices.Copy(m_Choices);
  return 1;
}

int CAttribRangeLong::GetChoices(CStringArray& choices, char) const {
  choices.RemoveAll();
  // The one-argument Convert ends in the virtual conversion, so the listed texts have the form
  // that values of this range are shown in.
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) choices.Add(CAttribRange::Convert(m_Choices[i]));
  return 1;
}

void CAttribRangeLong::ClearLimits() {
  m_lLow = kLongMin;
  m_lHigh = kLongMax;
}

// The order is not checked. A pair with the low limit above the high one is stored as given and
// makes Validate refuse every value.
void CAttribRangeLong::SetLimits(LONG lLow, LONG lHigh) {
  m_lLow = lLow;
  m_lHigh = lHigh;
}

int CAttribRangeLong::GetLimits(LONG& lLow, LONG& lHigh) const {
  // The full span counts as no limits: 0 is returned and the arguments are not written. A single
  // real bound, such as 0 to the maximum, returns 1 with both ends.
  if (m_lLow == kLongMin && m_lHigh == kLongMax) return 0;
  lLow = m_lLow;
  lHigh = m_lHigh;
  return 1;
}

int CAttribRangeLong::Validate(LONG l) const {
  // Both ends belong to the range: with limits 0 and 100, both 0 and 100 pass and 101 fails.
  // Limits hold even if the choices are non-specific.
  if (l < m_lLow || l > m_lHigh) return 0;
  if (AreChoicesNonSpecific() || m_Choices.IsEmpty()) return 1;
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i)
    if (m_Choices[i] == l) return 1;
  return 0;
}

void CAttribRangeLong::Serialize(CArchive& ar) {
  CAttribRange::Serialize(ar);
  if (ar.IsStoring()) {
    // Bits 1, 4 and 8 stand for limits, choices and suffixes, as in the double kind, which also
    // has 2 and 16. Limits of 0 to 100 with two choices and no suffixes give 5.
    WORD flags = 0;
    if (m_lLow != kLongMin || m_lHigh != kLongMax) flags |= 1;
    if (!m_Choices.IsEmpty()) flags |= 4;
    if (!m_List.m_Suffixes.IsEmpty()) flags |= 8;
    ar << flags;
    if (flags & 1) ar << m_lLow << m_lHigh;
    if (flags & 4) m_Choices.Serialize(ar);
    // The default indices travel with the suffix list, so they are not stored when the list is
    // empty.
    if (flags & 8) m_List.Serialize(ar);
    return;
  }
  WORD flags;
  ar >> flags;
  // A part whose bit is clear is not read and its member keeps its present value, so loading
  // relies on an object that still has its constructed defaults.
  if (flags & 1) ar >> m_lLow >> m_lHigh;
  if (flags & 4) m_Choices.Serialize(ar);
  if (flags & 8) m_List.Serialize(ar);
}

int CAttribRangeDouble::GetChoices(CDoubleChoiceArray& choices, char) const {
  choices.Copy(m_Choices);
  return 1;
}

int CAttribRangeDouble::GetChoices(CStringArray& choices, char) const {
  choices.RemoveAll();
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i) choices.Add(CAttribRange::Convert(m_Choices[i]));
  return 1;
}

void CAttribRangeDouble::ClearLimits() {
  m_dLow = -kDoubleMax;
  m_dHigh = kDoubleMax;
}

void CAttribRangeDouble::SetLimits(double dLow, double dHigh) {
  m_dLow = dLow;
  m_dHigh = dHigh;
}

// A 32-bit integer fits a double exactly, so no limit is rounded.
void CAttribRangeDouble::SetLimits(LONG lLow, LONG lHigh) { SetLimits(static_cast<double>(lLow), static_cast<double>(lHigh)); }

int CAttribRangeDouble::GetLimits(double& dLow, double& dHigh) const {
  // Exact comparison works because ClearLimits and the initial values use these very constants.
  if (m_dLow == -kDoubleMax && m_dHigh == kDoubleMax) return 0;
  dLow = m_dLow;
  dHigh = m_dHigh;
  return 1;
}

int CAttribRangeDouble::Validate(double d) const {
  if (!(m_dLow <= d && d <= m_dHigh)) return 0;  // NaN fails here
  if (AreChoicesNonSpecific() || m_Choices.IsEmpty()) return 1;
  // Choices are compared exactly, so a calculated 0.1 + 0.2 does not match a choice of 0.3.
  for (INT_PTR i = 0; i < m_Choices.GetSize(); ++i)
    if (m_Choices[i] == d) return 1;
  return 0;
}

int CAttribRangeDouble::GetPrecision(double& dPrecision, char) const {
  dPrecision = m_dPrecision;
  return 1;
}

int CAttribRangeDouble::AddSpecialValue(const double& d, const CRodizStringRef& text) {
  // Reuses the suffix specifier with its factor field holding the special number. Duplicates are
  // not checked for, and the lookups below return the entry added first.
  m_SpecialValues.Add(CAttribSuffixSpecifier(text, d));
  return 1;
}

int CAttribRangeDouble::IsSpecialValue(const CString& str, double& d, CRodizStringRef& text) const {
  for (INT_PTR i = 0; i < m_SpecialValues.GetSize(); ++i) {
    // Compares with the text of the entry; d and text are written on a match and otherwise left
    // alone.
    if (m_SpecialValues[i] == str) {
      d = m_SpecialValues[i].GetScale();
      text = m_SpecialValues[i].SuffixRef();
      return 1;
    }
  }
  return 0;
}

int CAttribRangeDouble::IsSpecialValue(const double& d, CRodizStringRef& text) const {
  for (INT_PTR i = 0; i < m_SpecialValues.GetSize(); ++i) {
    // An exact comparison, so the number must be the very one that was registered, and a NaN never
    // matches.
    if (m_SpecialValues[i].GetScale() == d) {
      text = m_SpecialValues[i].SuffixRef();
      return 1;
    }
  }
  return 0;
}

void CAttribRangeDouble::Serialize(CArchive& ar) {
  CAttribRange::Serialize(ar);
  if (ar.IsStoring()) {
    WORD flags = 0;
    // Each bit is set when its part differs from the default. A precision of 0.1 with suffixes and
    // nothing else gives 2 + 8 = 10.
    if (m_dLow > -kDoubleMax || m_dHigh < kDoubleMax) flags |= 1;
    if (m_dPrecision != 0) flags |= 2;
    if (!m_Choices.IsEmpty()) flags |= 4;
    if (!m_List.m_Suffixes.IsEmpty()) flags |= 8;
    if (!m_SpecialValues.IsEmpty()) flags |= 16;
    ar << flags;
    if (flags & 1) ar << m_dLow << m_dHigh;
    if (flags & 2) ar << m_dPrecision;
    if (flags & 4) m_Choices.Serialize(ar);
    if (flags & 8) m_List.Serialize(ar);
    if (flags & 16) m_SpecialValues.Serialize(ar);
    return;
  }
  WORD flags;
  ar >> flags;
  // The parts are read in the order in which they were written, from the lowest bit to the
  // highest; a new part needs a new bit and a place at the end of both lists.
  if (flags & 1) ar >> m_dLow >> m_dHigh;
  if (flags & 2) ar >> m_dPrecision;
  if (flags & 4) m_Choices.Serialize(ar);
  if (flags & 8) m_List.Serialize(ar);
  if (flags & 16) m_SpecialValues.Serialize(ar);
}

// ---- arrays ----------------------------------------------------------------------------------------

template <class BASE>
void CAttribRangeArrayOf<BASE>::Serialize(CArchive& ar) {
  // The element range comes first and the count bounds follow, minimum before maximum.
  BASE::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nMinValues) << static_cast<LONG>(m_nMaxValues);
  } else {
    LONG nMin, nMax;
    ar >> nMin >> nMax;
    m_nMinValues = nMin;
    m_nMaxValues = nMax;
  }
}

// The template's Serialize is defined in this source file and not in the header, so each base used
// elsewhere must be instantiated here; a new array kind needs its own line.
template class CAttribRangeArrayOf<CAttribRangeString>;
template class CAttribRangeArrayOf<CAttribRangeStringRef>;
template class CAttribRangeArrayOf<CAttribRangeName>;
template class CAttribRangeArrayOf<CAttribRangeLong>;
template class CAttribRangeArrayOf<CAttribRangeDouble>;
