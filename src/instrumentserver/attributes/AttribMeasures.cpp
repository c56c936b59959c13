/*
 * Archives measure values and equips their ranges with the unit suffixes used to show and type
 * them. An options word drives this: PerformPremapSubstitution passes it to AddSuffixes, which
 * picks one table of units, and AddRows puts the offered units and the default ones into the
 * range. That step waits for a context because the choice between metric and imperial is a user
 * setting read from it. Arrays and pairs borrow the scalar class's AddSuffixes, and the classes
 * here archive the options word after their other data.
 */
#include "AttribMeasures.h"

#include <mutex>

#include "Archive.h"
#include "LogEvent.h"
#include "RodizContext.h"
#include "StdNames.h"

namespace {

// One row of a suffix table: the option bit that offers the unit, the last byte of its UUID's first
// field, the factor, the default code (-1 none), and the unit's text until the server's string
// tables give it its language's text.
struct TSuffixRow {
  // Metric and angular tables use bits in the low byte and imperial ones bits in the second byte,
  // so one options word can hold the offers for both systems.
  ULONG nBit;
  BYTE xx;
  // Base units in one of this unit: 1 in is 25.4 mm, and 1 µm is 0.001 mm.
  double dFactor;
  // Compared with a 3-bit field of the options word, which is 0 to 7, so a row with -1 can never
  // be picked through a code.
  int nCode;
  const char16_t* pszText;
};

// Degrees in one radian, about 57.29578.
const double kRadian = 1.0 / 6.283185307179586 * 360.0;

// Code 0 is the millimetre, so an options word with empty code fields defaults to it. The metre
// can be offered but not chosen as a default by code.
const TSuffixRow kMetricLengths[] = {{0x02, 0xC8, 1, 0, u"mm"},
                                     {0x04, 0xC9, 0.001, 2, u"\u00b5m"},
                                     {0x08, 0xCA, 0.000001, 3, u"nm"},
                                     {0x10, 0xCB, 0.000000001, 4, u"pm"},
                                     {0x01, 0xE0, 1000, -1, u"m"}};
const TSuffixRow kImperialLengths[] = {{0x0200, 0xCC, 25.4, 0, u"in"},
                                       {0x0400, 0xCE, 0.0254, 2, u"mil"},
                                       {0x0800, 0xCD, 0.0000254, 3, u"\u00b5in"},
                                       {0x1000, 0xCF, 0.0000000254, 4, u"nin"},
                                       {0x0100, 0xD0, 304.8, 1, u"ft"}};
// The radian row has no code and must stay first: AddRows adds it as the default for both
// directions, and a later row with a matching code then takes over. Code 1 matches no row here, so
// it leaves the radian in place.
const TSuffixRow kAngles[] = {{0x01, 0xD1, kRadian, -1, u"rad"},
                              {0x02, 0xD2, 1, 0, u"\u00b0"},
                              {0x04, 0xD3, 1.0 / 60, 2, u"'"},
                              {0x08, 0xD4, 1.0 / 3600, 3, u"\""}};
const TSuffixRow kMetricSpeeds[] = {{0x02, 0xD5, 1, 0, u"mm/s"}, {0x04, 0xD7, 0.001, 2, u"\u00b5m/s"}, {0x01, 0xD6, 1000, 1, u"m/s"}};
const TSuffixRow kImperialSpeeds[] = {
    {0x0200, 0xD8, 25.4, 0, u"in/s"}, {0x0400, 0xD9, 0.0254, 2, u"mil/s"}, {0x0100, 0xDA, 304.8, 1, u"ft/s"}};
// The base is degrees per second, so one rpm is 360 / 60 = 6. Code 0 is degrees per minute here,
// not the base unit, which has code 2.
const TSuffixRow kAngularSpeeds[] = {{0x01, 0xDB, kRadian, 1, u"rad/s"},
                                     {0x02, 0xDC, 1, 2, u"\u00b0/s"},
                                     {0x04, 0xDD, 1.0 / 60, 0, u"\u00b0/min"},
                                     {0x08, 0xDE, 1.0 / 3600, 3, u"\u00b0/h"},
                                     {0x10, 0xDF, 6, 4, u"rpm"}};

// The low byte of the constant is zero, so the OR drops the row's byte straight in: 0xC8 gives
// 0x029ED9C8 for millimetres. The remaining fields are the same for all rows.
CRodizStringRef SuffixRef(const TSuffixRow& row) {
  return CRodizStringRef(CUuid(0x029ED900u | row.xx, 0x1554, 0x11D1, 0xB1, 0x79, 0x00, 0x20, 0xAF, 0x4B, 0x1F, 0x55),
                         row.pszText, 0);
}

BOOL ImperialPreferred(const CRodizContext& context) {
  const CRodizAttribName units(CUuid(CString(u"E4E0DD90-3BBC-11D1-B19C-0020AF4B1F55")), STDTYPE_CONTEXT,
                               STDTEMPLATE_USER);
  // Starts at 0, so metric is the answer if Get stores nothing.
  LONG l = 0;
  context(units, 0)[NAME_IMPERIAL_UNITS].Get(l);
  return l != 0;
}

// Adds the offered rows; a row whose code equals an input or output field becomes that default.
template <size_t N>
void AddRows(const TSuffixRow (&rows)[N], ULONG nOffered, int nInputCode, int nOutputCode, CAttribRangeDouble& range,
             BOOL bRadianDefault) {
  for (const TSuffixRow& row : rows) {
    // A unit that is not offered is passed over before its code is looked at, so a default code
    // naming it has no effect.
    if (!(nOffered & row.nBit)) continue;
    const CRodizStringRef ref = SuffixRef(row);
    // 0xD1 occurs only in the radian row of kAngles; the flag keeps this special case to angles.
    const BOOL bBoth = bRadianDefault && row.xx == 0xD1;
    range.AddSuffix(ref, row.dFactor, bBoth ? CAttribRange::DEFAULT_SUFFIX_BOTH : CAttribRange::DEFAULT_SUFFIX_NONE,
                    -1);
    if (row.nCode < 0) continue;
    // Input and output are tested separately, so a value can be typed in one unit and shown in
    // another.
    if (row.nCode == nInputCode) range.SetDefaultInputSuffix(ref, -1);
    if (row.nCode == nOutputCode) range.SetDefaultOutputSuffix(ref, -1);
  }
}

// Cuts out a 3-bit default code. For 0x0032FFFF, shift 16 gives 2 and shift 20 gives 3, which for
// metric lengths means µm for input and nm for output. At shift 28 the mask drops bit 31, so the
// angle flag does not leak into the code.
int Field(ULONG n, int nShift) { return static_cast<int>((n >> nShift) & 7); }

}  // namespace

// ---- scalar measures -------------------------------------------------------------------------------

CAttribValueScalarMeasure::CAttribValueScalarMeasure(ULONG nOptions) : m_nOptions(nOptions) {
  // The range starts without suffixes; they are added once a context is known.
  m_pRange = std::make_unique<CAttribRangeDouble>();
  m_pRange->SetFieldSize(14);
}

CAttribValueScalarMeasure::CAttribValueScalarMeasure(double d, ULONG nOptions) : CAttribValueDouble(d), m_nOptions(nOptions) {
  m_pRange = std::make_unique<CAttribRangeDouble>();
  m_pRange->SetFieldSize(14);
}

// wOptions governs only the base part. The options word is archived regardless of it, and it must
// stay last on both sides.
void CAttribValueScalarMeasure::Serialize(CArchive& ar, WORD wOptions) {
  CAttribValueDouble::Serialize(ar, wOptions);
  if (ar.IsStoring())
    ar << static_cast<DWORD>(m_nOptions);
  else
    ar >> m_nOptions;
}

void CAttribValueScalarMeasure::PerformPremapSubstitution(const CRodizContext& context) {
  // Suffixes are added only to a range that has none, so a repeated call does not add them twice.
  // It also means that changing the options later does not alter a range already filled.
  if (m_pRange && !m_pRange->HasSuffixes()) AddSuffixes(m_nOptions, *m_pRange, context);
}

void CAttribValueScalarMeasure::AddSuffixes(const ULONG& nOptions, CAttribRangeDouble& range, const CRodizContext& context) {
  // Bit 31 marks an angle. Angles have one table for all users, so the imperial setting is not
  // read.
  if (nOptions & 0x80000000u) {
    AddRows(kAngles, nOptions, Field(nOptions, 16), Field(nOptions, 20), range, TRUE);
    return;
  }
  // The imperial default codes sit at bits 24 and 28, the metric ones at 16 and 20. One word thus
  // holds both choices, and only the set for the user's system is used.
  if (ImperialPreferred(context))
    AddRows(kImperialLengths, nOptions, Field(nOptions, 24), Field(nOptions, 28), range, FALSE);
  else
    AddRows(kMetricLengths, nOptions, Field(nOptions, 16), Field(nOptions, 20), range, FALSE);
}

// ---- speeds ----------------------------------------------------------------------------------------

CAttribValueSpeed::CAttribValueSpeed(ULONG nOptions) : m_nOptions(nOptions) {
  m_pRange = std::make_unique<CAttribRangeDouble>();
  m_pRange->SetFieldSize(14);
}

CAttribValueSpeed::CAttribValueSpeed(double d, ULONG nOptions) : CAttribValueDouble(d), m_nOptions(nOptions) {
  m_pRange = std::make_unique<CAttribRangeDouble>();
  m_pRange->SetFieldSize(14);
}

void CAttribValueSpeed::Serialize(CArchive& ar, WORD wOptions) {
  CAttribValueDouble::Serialize(ar, wOptions);
  if (ar.IsStoring())
    ar << static_cast<DWORD>(m_nOptions);
  else
    ar >> m_nOptions;
}

void CAttribValueSpeed::PerformPremapSubstitution(const CRodizContext& context) {
  if (m_pRange && !m_pRange->HasSuffixes()) AddSuffixes(m_nOptions, *m_pRange, context);
}

void CAttribValueSpeed::AddSuffixes(const ULONG& nOptions, CAttribRangeDouble& range, const CRodizContext& context) {
  // Bit 31 marks an angular speed here. No radian fallback is requested, since rad/s has a code of
  // its own, 1.
  if (nOptions & 0x80000000u) {
    AddRows(kAngularSpeeds, nOptions, Field(nOptions, 16), Field(nOptions, 20), range, FALSE);
    return;
  }
  if (ImperialPreferred(context))
    AddRows(kImperialSpeeds, nOptions, Field(nOptions, 24), Field(nOptions, 28), range, FALSE);
  else
    AddRows(kMetricSpeeds, nOptions, Field(nOptions, 16), Field(nOptions, 20), range, FALSE);
}

// ---- arrays ----------------------------------------------------------------------------------------

void CAttribValueScalarMeasureArray::Serialize(CArchive& ar, WORD wOptions) {
  CAttribValueDoubleArray::Serialize(ar, wOptions);
  if (ar.IsStoring())
    ar << static_cast<DWORD>(m_nOptions);
  else
    ar >> m_nOptions;
}

void CAttribValueScalarMeasureArray::PerformPremapSubstitution(const CRodizContext& context) {
  // The range is a direct member here, so unlike in the scalar classes there is no null pointer to
  // test for.
  if (!m_Range.HasSuffixes()) CAttribValueScalarMeasure::AddSuffixes(m_nOptions, m_Range, context);
}

// ---- pairs -----------------------------------------------------------------------------------------

void CDoublePairObject::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_dFirst << m_dSecond;
  else
    ar >> m_dFirst >> m_dSecond;
}

void CAttribValueLengthPair::Serialize(CArchive& ar, WORD) {
  m_Pair.Serialize(ar);
  m_Range.Serialize(ar);  // always, whatever the option bits
  if (ar.IsStoring())
    ar << static_cast<DWORD>(m_nOptions);
  else
    ar >> m_nOptions;
}

int CAttribValueLengthPair::Set(const CObject& o, int bForce) {
  const auto* p = dynamic_cast<const CDoublePairObject*>(&o);
  if (!p) return 0;
  // Both numbers are checked before either is stored, so a refused pair leaves the old one whole.
  // A nonzero bForce skips the limits but not the type test above.
  if (!bForce && (!m_Range.Validate(p->m_dFirst) || !m_Range.Validate(p->m_dSecond))) return 0;
  m_Pair = static_cast<const CDoublePair&>(*p);
  return 1;
}

int CAttribValueLengthPair::Set(const CString& str, int) {
  // Splits at the first semicolon: "1;2" gives "1" and "2". Without one, the whole text is taken
  // as the second number and the first is converted from an empty string.
  const int n = str.Find(u';');
  const CString strFirst = n < 0 ? CString() : str.Left(n);
  const CString strSecond = n < 0 ? str : str.Mid(n + 1);
  if (!m_Range.Convert(strFirst, m_Pair.m_dFirst)) return 0;
  return m_Range.Convert(strSecond, m_Pair.m_dSecond) ? 1 : 0;
}

int CAttribValueLengthPair::Get(CObject*& p) {
  // Hands out the member itself, not a copy. The caller must not delete it, and changes made
  // through it bypass Validate.
  p = &m_Pair;
  return 1;
}

int CAttribValueLengthPair::Get(CObject& o) const {
  auto* p = dynamic_cast<CDoublePairObject*>(&o);
  if (!p) return 0;
  *p = static_cast<const CDoublePair&>(m_Pair);
  return 1;
}

int CAttribValueLengthPair::Get(CString& str) const {
  // The semicolon is the separator that Set splits on, so the two must change together. Naming
  // CAttribRange explicitly calls that class's Convert without virtual dispatch.
  str = m_Range.CAttribRange::Convert(m_Pair.m_dFirst) + u";" + m_Range.CAttribRange::Convert(m_Pair.m_dSecond);
  return 1;
}

int CAttribValueLengthPair::Validate() const {
  return m_Range.Validate(m_Pair.m_dFirst) && m_Range.Validate(m_Pair.m_dSecond);
}

int CAttribValueLengthPair::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueLengthPair*>(&other);
  // Takes over only the numbers, and only if they pass this value's own range; the other's range
  // and options are not copied.
  return p ? Set(p->m_Pair, 0) : 0;
}

void CAttribValueLengthPair::PerformPremapSubstitution(const CRodizContext& context) {
  if (!m_Range.HasSuffixes()) CAttribValueScalarMeasure::AddSuffixes(m_nOptions, m_Range, context);
}

CAttribValueLengthPairArray::CAttribValueLengthPairArray(ULONG nOptions) : m_nOptions(nOptions) {
  // Zero is an allowed count, so an empty array passes Check.
  m_Range.SetNumValues(0, 2000000);
  m_Range.SetFieldSize(14);
}

void CAttribValueLengthPairArray::Serialize(CArchive& ar, WORD) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_Pairs.GetSize()));
    {
      CDebugEvent ev("CAttribute::", 30, "SerializeElements", 3);
      ev << static_cast<int>(m_Pairs.GetSize());
      ev.endline();
    }
    // One element takes 24 bytes: two zero DWORDs and two doubles. The loading branch reads the
    // DWORDs and drops them, and passes the same 24 to ReadCountChecked, so the three places must
    // agree.
    for (INT_PTR i = 0; i < m_Pairs.GetSize(); ++i)
      ar << DWORD(0) << DWORD(0) << m_Pairs[i].m_dFirst << m_Pairs[i].m_dSecond;
    m_Range.Serialize(ar);
    ar << static_cast<DWORD>(m_nOptions);
    return;
  }
  const DWORD_PTR nCount = ar.ReadCountChecked(24);
  {
    CDebugEvent ev("CAttribute::", 30, "SerializeElements", 3);
    ev << static_cast<int>(nCount);
    ev.endline();
  }
  // The array is sized first because the loop below reads straight into existing elements.
  m_Pairs.SetSize(static_cast<INT_PTR>(nCount));
  for (DWORD_PTR i = 0; i < nCount; ++i) {
    DWORD skip1, skip2;
    ar >> skip1 >> skip2 >> m_Pairs[static_cast<INT_PTR>(i)].m_dFirst >> m_Pairs[static_cast<INT_PTR>(i)].m_dSecond;
  }
  m_Range.Serialize(ar);
  ar >> m_nOptions;
}

// Tests the number of pairs, both limits included, and then both numbers of each pair. Set and
// Validate share it, so they apply the same rules.
BOOL CAttribValueLengthPairArray::Check(const CDoublePairArray& pairs) const {
  if (pairs.GetSize() < m_Range.GetMinValues() || pairs.GetSize() > m_Range.GetMaxValues()) return FALSE;
  for (INT_PTR i = 0; i < pairs.GetSize(); ++i)
    if (!m_Range.Validate(pairs[i].m_dFirst) || !m_Range.Validate(pairs[i].m_dSecond)) return FALSE;
  return TRUE;
}

int CAttribValueLengthPairArray::Set(const CObject& o, int bForce) {
  const auto* p = dynamic_cast<const CDoublePairArray*>(&o);
  if (!p || (!bForce && !Check(*p))) return 0;
  // Get(CObject*&) hands out m_Pairs itself, so a caller may pass the same array back; copying it
  // onto itself is skipped.
  if (p != &m_Pairs) m_Pairs.Copy(*p);
  return 1;
}

int CAttribValueLengthPairArray::Get(CObject*& p) {
  p = &m_Pairs;
  return 1;
}

int CAttribValueLengthPairArray::Get(CObject& o) const {
  auto* p = dynamic_cast<CDoublePairArray*>(&o);
  if (!p) return 0;
  p->Copy(m_Pairs);
  return 1;
}

int CAttribValueLengthPairArray::Get(CString& str) const {
  // Builds text such as "(1,2), (3,4)", with units as the range formats them. An empty array gives
  // an empty string and still returns 1.
  str.Empty();
  for (INT_PTR i = 0; i < m_Pairs.GetSize(); ++i) {
    if (i) str += u", ";
    str += u"(" + m_Range.CAttribRange::Convert(m_Pairs[i].m_dFirst) + u"," +
           m_Range.CAttribRange::Convert(m_Pairs[i].m_dSecond) + u")";
  }
  return 1;
}

int CAttribValueLengthPairArray::Validate() const { return Check(m_Pairs); }

int CAttribValueLengthPairArray::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueLengthPairArray*>(&other);
  return p ? Set(p->m_Pairs, 0) : 0;
}

void CAttribValueLengthPairArray::PerformPremapSubstitution(const CRodizContext& context) {
  if (!m_Range.HasSuffixes()) CAttribValueScalarMeasure::AddSuffixes(m_nOptions, m_Range, context);
}
