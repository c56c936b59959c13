/*
 * Holds the fields every studiable carries, gives neutral answers to the virtual questions that
 * derived classes override, and turns the stored date, name and gauge resolution into forms for
 * display. Dates enter through SetDate, which SetDateFromTime also uses, and the readers check the
 * fields again, because they are public and archive loading fills them directly. Name functions
 * cut the chain held in m_strName and never change it. Gauge resolution stays stored in its base
 * unit; conversion works on copies. The list at the end handles pointers only and deletes no
 * element.
 */
#include "KXObject.h"

#include <ctime>

#include "Archive.h"
#include "Exceptions.h"
#include "StringTable.h"
#include "ComputationContext.h"
#include "ShellState.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "resource.h"

// The number must rise together with kCurrentSchema and the branches of Serialize when the archive
// form changes. VERSIONABLE_SCHEMA lets objects of older schemas reach Serialize, where MFC would
// otherwise throw on a schema mismatch.
IMPLEMENT_SERIAL(CKXObject, CObject, VERSIONABLE_SCHEMA | 14)
IMPLEMENT_SERIAL(CKXObjectList, CObList, 1)

CKXObject::CKXObject()
    : m_nAcquisitionType(0),
      m_nYear(0),
      m_nMonth(0),
      m_nDay(0),
      m_nHour(0),
      m_nMinute(0),
      m_nSecond(0),
      m_dMeasureDuration(0.0),
      m_nFlagWord(0),
      m_dGaugeResolution(0.0),
      m_bNoUsableHeights(0) {}

// The list is written by hand, so a new field must be added here or clones lose it.
// m_bNoUsableHeights is copied although it is not archived.
CKXObject::CKXObject(const CKXObject& other)
    : CObject(),
      m_strName(other.m_strName),
      m_strSecondText(other.m_strSecondText),
      m_strFilePath(other.m_strFilePath),
      m_strOperatorName(other.m_strOperatorName),
      m_nAcquisitionType(other.m_nAcquisitionType),
      m_nYear(other.m_nYear),
      m_nMonth(other.m_nMonth),
      m_nDay(other.m_nDay),
      m_nHour(other.m_nHour),
      m_nMinute(other.m_nMinute),
      m_nSecond(other.m_nSecond),
      m_dMeasureDuration(other.m_dMeasureDuration),
      m_strComment(other.m_strComment),
      m_nFlagWord(other.m_nFlagWord),
      m_dGaugeResolution(other.m_dGaugeResolution),
      m_bNoUsableHeights(other.m_bNoUsableHeights) {}

CKXObject::~CKXObject() = default;

BOOL CKXObject::IsEqual(const CKXObject*) const { return 0; }
// Copies the base part only; a derived class that does not override this would be cloned as a bare
// CKXObject.
CKXObject* CKXObject::Clone() const { return new CKXObject(*this); }

BOOL CKXObject::IsValid(BOOL, PFN_USER_MESSAGE) { return 0; }
int CKXObject::GetStudiableType() const { return STUDIABLE_NONE; }
UINT CKXObject::GetIconID() const { return ICON_STUDIABLE; }
CMask* CKXObject::GetMask() const { return nullptr; }
BOOL CKXObject::HasNonMeasuredPoints() const { return 0; }
CString CKXObject::GetZUnitBase() const { return CString(); }
void CKXObject::ConvertToImperial(const CComputationContext&) {}
void CKXObject::ConvertToMetric(const CComputationContext&) {}
CString CKXObject::GetLengthUnit(SHORT) const { return CString(); }
int CKXObject::GetNx() const { return 0; }
double CKXObject::GetXExtent() const { return 0.0; }
int CKXObject::XIndexFromFraction(double) const { return 0; }
int CKXObject::XIndexFromPosition(double) const { return 0; }

void CKXObject::SetMeasurementParameters(CMeasurementParameterList* pList) {
  // Resetting to the pointer already held would delete the list and leave the member pointing at
  // freed memory.
  if (pList == m_pMeasurementParameters.get()) return;
  m_pMeasurementParameters.reset(pList);
}

// ---- date -----------------------------------------------------------------------------------------

namespace {

// The day is checked against 31 whatever the month, so 31 February passes here; GetDateText
// applies the month's real length. The zeros of a new object fail on the year, which marks it as
// undated.
bool FieldsInRange(int y, int mo, int d, int h, int mi, int s) {
  return y >= 1900 && y <= 2100 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 &&
         mi <= 59 && s >= 0 && s <= 59;
}

// The month must already be within 1..12, since it indexes the table. February has 29 days in 2000
// (divisible by 400) but 28 in 1900.
int DaysInMonth(int y, int mo) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[mo - 1];
}

}  // namespace

void CKXObject::GetDateFields(SHORT& nYear, SHORT& nMonth, SHORT& nDay, SHORT& nHour, SHORT& nMinute,
                              SHORT& nSecond) const {
  nYear = m_nYear;
  nMonth = m_nMonth;
  nDay = m_nDay;
  nHour = m_nHour;
  nMinute = m_nMinute;
  nSecond = m_nSecond;
}

int CKXObject::SetDate(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
  // The test runs on the ints before they are narrowed: as a SHORT, year 67436 would wrap to 1900
  // and look valid. A refused date leaves the old one untouched.
  if (!FieldsInRange(nYear, nMonth, nDay, nHour, nMinute, nSecond)) return 0;
  m_nYear = static_cast<SHORT>(nYear);
  m_nMonth = static_cast<SHORT>(nMonth);
  m_nDay = static_cast<SHORT>(nDay);
  m_nHour = static_cast<SHORT>(nHour);
  m_nMinute = static_cast<SHORT>(nMinute);
  m_nSecond = static_cast<SHORT>(nSecond);
  return 1;
}

int CKXObject::SetDateFromTime(std::int64_t nTime) {
  const std::time_t t = static_cast<std::time_t>(nTime);
  struct tm tm {};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return SetDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

BOOL CKXObject::HasValidDate() const {
  return FieldsInRange(m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond);
}

std::int64_t CKXObject::GetDate() const {
  // 0 is also the true value of the first second of 1970 UTC, so only HasValidDate tells that date
  // from an invalid one.
  if (!HasValidDate()) return 0;
  struct tm tm {};
  tm.tm_year = m_nYear - 1900;
  tm.tm_mon = m_nMonth - 1;
  tm.tm_mday = m_nDay;
  tm.tm_hour = m_nHour;
  tm.tm_min = m_nMinute;
  tm.tm_sec = m_nSecond;
  // Lets mktime decide whether daylight saving applies on that date; a fixed 0 could shift summer
  // times by an hour.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // set by a successful conversion, so that a genuine -1 (1969) is told apart
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && tm.tm_wday == -1) AfxThrowInvalidArgException();
  return static_cast<std::int64_t>(t);
}

CString CKXObject::GetDateText() const {
  // The range check must come first, as it guards the month index used by DaysInMonth.
  if (!HasValidDate() || m_nDay > DaysInMonth(m_nYear, m_nMonth)) return CString();
  const int y = m_nYear, mo = m_nMonth, d = m_nDay, h = m_nHour, mi = m_nMinute, s = m_nSecond;
  CString str;
  // The default short date and long time formats of each interface language's locale.
  switch (g_nInterfaceLanguage) {
    case 0:  // French
    case 3:  // Italian
      str.Format(u"%02d/%02d/%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
      break;
    case 1:  // English (United States)
      // On the 12-hour clock, hour 0 shows as 12 AM, 12 as 12 PM and 13 as 1 PM.
      str.Format(u"%d/%d/%04d %d:%02d:%02d %s", mo, d, y, h % 12 == 0 ? 12 : h % 12, mi, s,
                 h < 12 ? u"AM" : u"PM");
      break;
    case 2:  // German
      str.Format(u"%02d.%02d.%04d %02d:%02d:%02d", d, mo, y, h, mi, s);
      break;
    case 4:  // Spanish
      str.Format(u"%02d/%02d/%04d %d:%02d:%02d", d, mo, y, h, mi, s);
      break;
    case 5:  // Japanese
      str.Format(u"%04d/%02d/%02d %d:%02d:%02d", y, mo, d, h, mi, s);
      break;
    default:  // the user's own locale: unknown here, so the international form
      str.Format(u"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
      break;
  }
  return str;
}

// ---- name chains ----------------------------------------------------------------------------------

CString GetNameSeparator() {
  CString str = LoadStringById(IDS_NAME_SEPARATOR);
  if (str.IsEmpty()) str = u" > ";
  return str;
}

CString CKXObject::GetRootName() const {
  const int n = m_strName.Find(u'>');
  return n < 0 ? m_strName : m_strName.Left(n);
}

CString CKXObject::GetLastLinkName() const {
  const int n = m_strName.ReverseFind(u'>');
  if (n < 0) return m_strName;
  // For "A > B" the last '>' is at 2 and the text starts at 4, giving "B". With "A >" nothing
  // remains after the skipped character, so the result is empty.
  if (n + 2 >= m_strName.GetLength()) return CString();
  return m_strName.Mid(n + 2);
}

CString CKXObject::GetShortName() const {
  const CString strSep = GetNameSeparator();
  const int nFirst = m_strName.Find(strSep);
  if (nFirst < 0) return m_strName;
  // The last separator is found by searching the reversed name for the reversed separator. For "A
  // > B > C" (length 9) nFirst is 1, nFromEnd is 1 and nLast is 9 - 1 - 3 = 5, giving "A > ... >
  // C". The search cannot fail, since the forward one succeeded.
  CString strReversed = m_strName;
  strReversed.MakeReverse();
  CString strSepReversed = strSep;
  strSepReversed.MakeReverse();
  const int nFromEnd = strReversed.Find(strSepReversed);
  const int nLast = m_strName.GetLength() - nFromEnd - strSep.GetLength();
  if (nLast == nFirst) return m_strName;
  return m_strName.Left(nFirst + strSep.GetLength()) + CString(u"...") + m_strName.Mid(nLast);
}

// ---- gauge resolution -----------------------------------------------------------------------------

void CKXObject::DisplayGaugeResolution(double& dValue, CString& strUnit, const CComputationContext& context) const {
  strUnit = GetZUnitBase();
  dValue = m_dGaugeResolution;
  if (IsLengthUnit(strUnit)) {
    const BOOL bMetric = context.units.bMetricSystem;
    if (bMetric && IsImperialLengthUnit(strUnit)) {
      ConvertLengthUnitSystem(strUnit);
      // Value and unit text must change together: 0.001 becomes 0.0254 here, and the factor below
      // is the inverse, 1/25.4. Units that are not lengths skip both branches.
      dValue *= 25.4;
    } else if (!bMetric && IsMetricLengthUnit(strUnit)) {
      ConvertLengthUnitSystem(strUnit);
      dValue *= 0.03937007874015748;
    }
  }
  AdjustUnitPrefix(&dValue, &strUnit, 1);
}

// This and the next getter each repeat the whole conversion and return one half of it, so a value
// and its unit match only when both calls use the same context.
double CKXObject::GetDisplayGaugeResolution(const CComputationContext& context) const {
  double d;
  CString str;
  DisplayGaugeResolution(d, str, context);
  return d;
}

CString CKXObject::GetDisplayGaugeResolutionUnit(const CComputationContext& context) const {
  double d;
  CString str;
  DisplayGaugeResolution(d, str, context);
  return str;
}

// ---- list -----------------------------------------------------------------------------------------

CObject* CKXObjectList::GetAt(int nIndex) const {
  const POSITION pos = FindIndex(nIndex);
  return pos ? CObList::GetAt(pos) : nullptr;
}

CObject* CKXObjectList::GetObjectAt(POSITION pos) const { return pos ? CObList::GetAt(pos) : nullptr; }

POSITION CKXObjectList::FindObject(const CObject* pObject) const {
  for (POSITION pos = GetHeadPosition(); pos;) {
    // GetNext moves pos on before the comparison, so the current position is kept to be returned.
    // Pointers are compared, not contents, and the first of several duplicates wins.
    const POSITION cur = pos;
    if (GetNext(pos) == pObject) return cur;
  }
  return nullptr;
}

CObject* CKXObjectList::RemoveAtReturn(POSITION pos) {
  if (!pos) return nullptr;
  // The element is read before RemoveAt, which frees the node that holds it.
  CObject* pOb = CObList::GetAt(pos);
  RemoveAt(pos);
  return pOb;
}

void CKXObjectList::RemoveAllNodes() {
  while (!IsEmpty()) RemoveHead();
}
