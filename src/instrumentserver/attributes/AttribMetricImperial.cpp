/*
 * Keeps two parallel unit sets for a double range, the inherited one for metric and a second for
 * imperial, and routes calls by a units code: -1 for both, 0 for metric, 1 for imperial. Setters
 * change the sets the code names, while getters can return just one and so read -1 as metric.
 * PerformPremapSubstitution copies the imperial set over the inherited one if the context asks for
 * it, then empties the imperial lists. The value class holds such a range as a member and lends
 * its address to the base class's range pointer.
 */
#include "AttribMetricImperial.h"

#include "Archive.h"
#include "RodizContext.h"
#include "StdNames.h"

// ---- range -----------------------------------------------------------------------------------------

void CAttribRangeMetricImperial::Serialize(CArchive& ar) {
  // The stream order is base range, imperial precision, the two default indices, imperial choices,
  // imperial suffixes. No tag separates these parts, so storing and loading have to keep the same
  // order.
  CAttribRangeDouble::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_dImperialPrecision << m_Imperial.m_nDefaultOutput << m_Imperial.m_nDefaultInput;
  } else {
    ar >> m_dImperialPrecision >> m_Imperial.m_nDefaultOutput >> m_Imperial.m_nDefaultInput;
  }
  m_ImperialChoices.Serialize(ar);
  m_Imperial.m_Suffixes.Serialize(ar);
}

void CAttribRangeMetricImperial::ClearChoices() {
  CAttribRangeDouble::ClearChoices();
  m_ImperialChoices.RemoveAll();
}

void CAttribRangeMetricImperial::SetChoices(const CDoubleChoiceArray& choices, char c) {
  if (Metric(c)) CAttribRangeDouble::SetChoices(choices, c);
  if (Imperial(c)) m_ImperialChoices.Copy(choices);
}

void CAttribRangeMetricImperial::AddChoice(double d, char c) {
  if (Metric(c)) CAttribRangeDouble::AddChoice(d, c);
  if (Imperial(c)) m_ImperialChoices.Add(d);
}

void CAttribRangeMetricImperial::AddChoices(const CDoubleChoiceArray& choices, char c) {
  if (Metric(c)) CAttribRangeDouble::AddChoices(choices, c);
  if (Imperial(c)) m_ImperialChoices.Append(choices);
}

int CAttribRangeMetricImperial::GetChoices(CDoubleChoiceArray& choices, char c) const {
  // A units code other than -1, 0 or 1 gives the caller an empty array and still returns 1.
  if (c == -1 || c == 0) return CAttribRangeDouble::GetChoices(choices, c);
  if (c == 1)
    choices.Copy(m_ImperialChoices);
  else
    choices.RemoveAll();
  return 1;
}

int CAttribRangeMetricImperial::GetChoices(CStringArray& choices, char c) const {
  if (c == -1 || c == 0) return CAttribRangeDouble::GetChoices(choices, c);
  choices.RemoveAll();
  if (c == 1)
    for (INT_PTR i = 0; i < m_ImperialChoices.GetSize(); ++i) choices.Add(CAttribRange::Convert(m_ImperialChoices[i]));
  return 1;
}

void CAttribRangeMetricImperial::ClearSuffixes() {
  CAttribRangeDouble::ClearSuffixes();  // clears both sets' defaults through the virtual clearers
  m_Imperial.m_Suffixes.RemoveAll();
}

void CAttribRangeMetricImperial::SetSuffixes(const CSuffixArray& suffixes, char c) {
  // Defaults are positions in a suffix list and would point at unrelated entries once the list is
  // replaced. Both sets lose theirs whatever c is, so defaults must be set again after this call.
  ClearDefaultOutputSuffix();
  ClearDefaultInputSuffix();
  if (Metric(c)) m_List.m_Suffixes.Copy(suffixes);
  if (Imperial(c)) m_Imperial.m_Suffixes.Copy(suffixes);
}

void CAttribRangeMetricImperial::AddSuffix(const CRodizStringRef& suffix, double dFactor, TYPE_DEFAULT_SUFFIX e,
                                           char c) {
  if (Metric(c)) CAttribRangeDouble::AddSuffix(suffix, dFactor, e, c);
  if (!Imperial(c)) return;
  const INT_PTR n = m_Imperial.m_Suffixes.Add(CAttribSuffixSpecifier(suffix, dFactor));
  // The default fields are single bytes: position 3 is stored as 3, and positions from 255 up are
  // stored as 255, the number that also clears a default.
  const BYTE index = n < 255 ? static_cast<BYTE>(n) : BYTE(255);
  if (e == DEFAULT_SUFFIX_OUTPUT || e == DEFAULT_SUFFIX_BOTH) m_Imperial.m_nDefaultOutput = index;
  if (e == DEFAULT_SUFFIX_INPUT || e == DEFAULT_SUFFIX_BOTH) m_Imperial.m_nDefaultInput = index;
}

int CAttribRangeMetricImperial::GetSuffixes(CSuffixArray& suffixes, char c) const {
  if (c == -1 || c == 0) return CAttribRangeDouble::GetSuffixes(suffixes, c);
  if (c == 1)
    suffixes.Copy(m_Imperial.m_Suffixes);
  else
    suffixes.RemoveAll();
  return 1;
}

int CAttribRangeMetricImperial::SetDefaultOutputSuffix(const CRodizStringRef& ref, char c) {
  // With c == -1 a match in either set is enough for a result of 1.
  int nFound = 0;
  if (Metric(c)) nFound |= CAttribRangeDouble::SetDefaultOutputSuffix(ref, c);
  if (Imperial(c)) {
    const int n = m_Imperial.FindByRef(ref);
    // FindByRef gives a position; one outside 0 to 254 leaves the imperial default as it was.
    if (n >= 0 && n < 255) {
      m_Imperial.m_nDefaultOutput = static_cast<BYTE>(n);
      nFound = 1;
    }
  }
  return nFound;
}

int CAttribRangeMetricImperial::GetDefaultOutputSuffix(CRodizStringRef& ref, char c) const {
  if (c == -1 || c == 0) return CAttribRangeDouble::GetDefaultOutputSuffix(ref, c);
  // An index outside the list means there is no default; ref is then left alone and 0 is returned.
  if (c != 1 || !m_Imperial.IsValidIndex(m_Imperial.m_nDefaultOutput)) return 0;
  ref = m_Imperial.m_Suffixes[m_Imperial.m_nDefaultOutput].SuffixRef();
  return 1;
}

void CAttribRangeMetricImperial::ClearDefaultOutputSuffix() {
  CAttribRangeDouble::ClearDefaultOutputSuffix();
  m_Imperial.m_nDefaultOutput = 255;
}

int CAttribRangeMetricImperial::SetDefaultInputSuffix(const CRodizStringRef& ref, char c) {
  int nFound = 0;
  if (Metric(c)) nFound |= CAttribRangeDouble::SetDefaultInputSuffix(ref, c);
  if (Imperial(c)) {
    const int n = m_Imperial.FindByRef(ref);
    if (n >= 0 && n < 255) {
      m_Imperial.m_nDefaultInput = static_cast<BYTE>(n);
      nFound = 1;
    }
  }
  return nFound;
}

int CAttribRangeMetricImperial::GetDefaultInputSuffix(CRodizStringRef& ref, char c) const {
  if (c == -1 || c == 0) return CAttribRangeDouble::GetDefaultInputSuffix(ref, c);
  if (c != 1 || !m_Imperial.IsValidIndex(m_Imperial.m_nDefaultInput)) return 0;
  ref = m_Imperial.m_Suffixes[m_Imperial.m_nDefaultInput].SuffixRef();
  return 1;
}

void CAttribRangeMetricImperial::ClearDefaultInputSuffix() {
  CAttribRangeDouble::ClearDefaultInputSuffix();
  m_Imperial.m_nDefaultInput = 255;
}

void CAttribRangeMetricImperial::SetPrecision(double dPrecision, char c) {
  if (Metric(c)) m_dPrecision = dPrecision;
  if (Imperial(c)) m_dImperialPrecision = dPrecision;
}

int CAttribRangeMetricImperial::GetPrecision(double& dPrecision, char c) const {
  if (c == -1 || c == 0)
    dPrecision = m_dPrecision;
  else if (c == 1)
    dPrecision = m_dImperialPrecision;
  return 1;
}

void CAttribRangeMetricImperial::ClearPrecision() {
  m_dPrecision = 0;
  m_dImperialPrecision = 0;
}

void CAttribRangeMetricImperial::PerformPremapSubstitution(const CRodizContext& context) {
  const CRodizAttribName unitsContext(CUuid(CString(u"E4E0DD90-3BBC-11D1-B19C-0020AF4B1F55")), STDTYPE_CONTEXT,
                                      STDTEMPLATE_USER);
  // Starting at 0 keeps the metric set in force if Get leaves the variable unchanged.
  LONG lImperial = 0;
  context(unitsContext, 0)[NAME_IMPERIAL_UNITS].Get(lImperial);
  // Since the lists are emptied below, a second call returns here and cannot overwrite the chosen
  // set with empty lists.
  if (m_Imperial.m_Suffixes.IsEmpty() && m_ImperialChoices.IsEmpty()) return;
  if (lImperial) {
    // The set is replaced whole: with imperial suffixes but no imperial choices, the metric
    // choices are dropped and any value within the limits validates. The limits have no imperial
    // counterpart and stay.
    m_Choices.Copy(m_ImperialChoices);
    m_List.m_Suffixes.Copy(m_Imperial.m_Suffixes);
    m_dPrecision = m_dImperialPrecision;
    // The indices move together with the list they point into, so entry 1 of the imperial list is
    // still entry 1 after the copy.
    m_List.m_nDefaultOutput = m_Imperial.m_nDefaultOutput;
    m_List.m_nDefaultInput = m_Imperial.m_nDefaultInput;
  }
  // The imperial lists are emptied when metric is chosen too, so the units are settled by the
  // first call that gets this far.
  m_ImperialChoices.RemoveAll();
  m_Imperial.m_Suffixes.RemoveAll();
}

// ---- value -----------------------------------------------------------------------------------------

// The double value's range pointer points at the embedded range for the value's whole life.
CAttribValueMetricImperial::CAttribValueMetricImperial() {
  m_pRange.reset(&m_Embedded);
  // Replaces the field size of 14 set by the double range's constructor.
  m_Embedded.SetFieldSize(16);
}

// Delegating first puts the range pointer and the field size in place before Set runs.
CAttribValueMetricImperial::CAttribValueMetricImperial(double d) : CAttribValueMetricImperial() { Set(d, 0); }

// The base part is default-constructed and filled in the body, so that the copy's pointer refers
// to its own m_Embedded and not to the one inside o.
CAttribValueMetricImperial::CAttribValueMetricImperial(const CAttribValueMetricImperial& o)
    : CAttribValueDouble(), m_Embedded(o.m_Embedded) {
  m_pRange.reset(&m_Embedded);
  m_d = o.m_d;
}

// release() gives the pointer up without deleting it; otherwise the base part would try to delete
// a member of this object.
CAttribValueMetricImperial::~CAttribValueMetricImperial() { (void)m_pRange.release(); }

// The range pointer needs no change, as it already refers to this object's own member. The range's
// operator= makes the self-assignment test.
CAttribValueMetricImperial& CAttribValueMetricImperial::operator=(const CAttribValueMetricImperial& o) {
  m_d = o.m_d;
  m_Embedded = o.m_Embedded;
  return *this;
}

void CAttribValueMetricImperial::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring()) {
    ar << m_d;
    if (wOptions & SERIALIZE_RANGE) {
      // Tells the reader that a range follows; this writer puts 1 here whenever ranges are asked
      // for.
      ar << static_cast<LONG>(1);
      m_Embedded.Serialize(ar);
    }
    return;
  }
  ar >> m_d;
  // The stream does not record whether the flag was written, so loading needs the same
  // SERIALIZE_RANGE option as storing.
  if (wOptions & SERIALIZE_RANGE) {
    LONG nHas;
    ar >> nHas;
    // With a zero flag the range already held is kept.
    if (nHas) m_Embedded.Serialize(ar);
  }
}
