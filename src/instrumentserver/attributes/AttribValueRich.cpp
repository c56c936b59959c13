/*
 * Implements what sets the richer values apart from the plain string, long and list values they
 * build on. A password overwrites its old text, a file name stores its options after the string
 * body, and a time is kept as a count of seconds and turned into text by a format that the range
 * may supply. The byte array and the data source hold whole objects, accept only their own type
 * through the object interface, and refresh from their own kind through Set.
 */
#include "AttribValueRich.h"

#include <cstring>

#include "Archive.h"
#include "DateTime.h"

// ---- password --------------------------------------------------------------------------------------

namespace {

void Wipe(CString& str) {
  // overwrite the characters in place before the text is released
  const int n = str.GetLength();
  if (n) {
    WCHAR* p = str.GetBuffer(n);
    // The count is in bytes, so eight characters clear 16 bytes.
    std::memset(static_cast<void*>(p), 0, sizeof(WCHAR) * static_cast<size_t>(n));
    // Releasing with length 0 leaves an empty string, not a run of zero characters.
    str.ReleaseBuffer(0);
  }
}

}  // namespace

// The text is still alive in this destructor body; the base class releases it afterwards.
CAttribValuePassword::~CAttribValuePassword() { Wipe(m_str); }

int CAttribValuePassword::Set(const CString& str, int bForce) {
  // Checked before the wipe, so a refused password leaves the old one in place.
  if (!bForce && !m_Range.Validate(str)) return 0;
  // Must precede the assignment, which may release the old buffer with its characters still in it.
  Wipe(m_str);
  m_str = str;
  return 1;
}

// ---- file name -------------------------------------------------------------------------------------

void CAttribValueFilename::Serialize(CArchive& ar, WORD wOptions) {
  if (ar.IsStoring()) {
    // the string body carries an empty text; the name and the options follow it
    CString strName = m_str;
    // The base routine writes the member itself, so it is blanked for the call and restored after
    // it. The empty text tells the loading branch that name and options follow.
    m_str.Empty();
    CAttribValueString::Serialize(ar, wOptions);
    m_str = strName;
    ar << m_str << static_cast<LONG>(m_nOptions);
    return;
  }
  CAttribValueString::Serialize(ar, wOptions);
  // In that case no options follow, and m_nOptions keeps its present value.
  if (!m_str.IsEmpty()) return;  // an image that carries the name itself
  LONG nOptions;
  ar >> m_str >> nOptions;
  m_nOptions = static_cast<ULONG>(nOptions);
}

// ---- times -----------------------------------------------------------------------------------------

CString CAttribValueTime::GetTimeFormatString() const {
  // The first suffix of the range doubles as the time format; without suffixes the standard date
  // and time form is used.
  if (m_Range.HasSuffixes()) {
    CSuffixArray suffixes;
    m_Range.GetSuffixes(suffixes, -1);
    return suffixes[0].GetSuffix().GetString();
  }
  return u"%c";
}

int CAttribValueTime::Get(CString& str) const {
  str = CTime(static_cast<std::int64_t>(m_l)).Format(GetTimeFormatString());
  return 1;
}

int CAttribValueTime::Set(const CString& str, int bForce) {
  const CString strFormat = GetTimeFormatString();
  // Text can be parsed only for these formats. With another one, such as "%H:%M", Get still shows
  // the time but Set refuses, even when forced.
  static const char16_t* const kAccepted[] = {u"%c", u"%x", u"%X", u"%#c", u"%#x", u"%#X"};
  BOOL bAccepted = FALSE;
  for (const char16_t* p : kAccepted) bAccepted |= strFormat == p;
  if (!bAccepted) return 0;
  COleDateTime parsed;
  if (!parsed.ParseDateTime(str, 0, 1024)) return 0;
  std::int64_t t;
  // A time without a date parses to a day in 1899, so an earlier year than 1980 is taken to mean
  // that no date was given: "14:30" becomes 14:30 today.
  if (parsed.GetYear() >= 1980) {
    if (!parsed.GetAsTime(t)) return 0;
  } else {
    // a time of day alone is taken on today's local date
    const CTime now = CTime::GetCurrentTime();
    COleDateTime today;
    // A status other than 0 means the combined date and time is not valid.
    if (today.SetDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), parsed.GetHour(), parsed.GetMinute(),
                          parsed.GetSecond()) != 0 ||
        !today.GetAsTime(t))
      return 0;
  }
  // Tested while still 64 bits wide, since the cast below would lose the upper half. The upper
  // limit falls on 19 January 2038.
  if (t < -2147483647LL - 1 || t > 2147483647LL) return 0;  // beyond what the value holds
  const LONG l = static_cast<LONG>(t);
  if (!bForce && !m_Range.Validate(l)) return 0;
  m_l = l;
  return 1;
}

int CAttribValueTimeArray::Get(CString& str) const {
  str.Empty();
  for (INT_PTR i = 0; i < m_List.GetSize(); ++i) {
    if (i) str += u", ";
    // The format is fixed here; suffixes in the range do not change it as they do for a single
    // time.
    str += CTime(static_cast<std::int64_t>(m_List[i])).Format(u"%c");
  }
  return 1;
}

// ---- byte array ------------------------------------------------------------------------------------

void CAttribValueByteArray::Serialize(CArchive& ar, WORD) { m_Bytes.Serialize(ar); }

int CAttribValueByteArray::Set(const CObject& o, int) {
  const auto* p = dynamic_cast<const CByteArray*>(&o);
  if (!p) return 0;
  // The bytes are copied, so the caller's array stays independent of this value.
  m_Bytes.Copy(*p);
  return 1;
}

int CAttribValueByteArray::Get(CObject& o) const {
  auto* p = dynamic_cast<CByteArray*>(&o);
  if (!p) return 0;
  p->Copy(m_Bytes);
  return 1;
}

int CAttribValueByteArray::Get(CObject*& p) {
  p = &m_Bytes;
  return 1;
}

int CAttribValueByteArray::Get(CString& str) const {
  str.Empty();
  for (INT_PTR i = 0; i < m_Bytes.GetSize(); ++i) {
    if (i) str += u", ";
    // Two lower-case hexadecimal digits per byte: 10 and 255 give "0a, ff".
    str.AppendFormat(u"%02x", static_cast<unsigned>(m_Bytes[i]));
  }
  return 1;
}

int CAttribValueByteArray::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueByteArray*>(&other);
  return p ? Set(p->m_Bytes, 0) : 0;
}

// ---- data source -----------------------------------------------------------------------------------

void CAttribValueDataSource::Serialize(CArchive& ar, WORD) { m_Context.Serialize(ar); }

int CAttribValueDataSource::Set(const CObject& o, int) {
  const auto* p = dynamic_cast<const CRodizContext*>(&o);
  if (!p) return 0;
  m_Context = *p;
  return 1;
}

int CAttribValueDataSource::Get(CObject& o) const {
  auto* p = dynamic_cast<CRodizContext*>(&o);
  if (!p) return 0;
  *p = m_Context;
  return 1;
}

int CAttribValueDataSource::Get(CObject*& p) {
  p = &m_Context;
  return 1;
}

int CAttribValueDataSource::Get(CString& str) const {
  // A fixed label stands for the context, whatever it holds.
  str = u"DataSource";
  return 1;
}

int CAttribValueDataSource::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueDataSource*>(&other);
  return p ? Set(p->m_Context, 0) : 0;
}
