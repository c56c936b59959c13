// The studiable base: dates, name chains, copies, gauge resolution display and the archive form
// by schema and document version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "KXBaseMatrix.h"
#include "KXMatrix16.h"
#include "KXObject.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "objects_fixture.h"

using namespace objects_test;

namespace {

// Runs the test body with the local time zone set to UTC.
class UtcZone {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer getenv
  // returned. Without tzset the C library could go on using the former zone.
  UtcZone() {
    const char* p = std::getenv("TZ");
    m_bHad = p != nullptr;
    if (p) m_strOld = p;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    // An unset TZ and an empty one mean different things, so the flag decides whether the variable
    // is put back or removed.
    if (m_bHad)
      setenv("TZ", m_strOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_bHad;
  std::string m_strOld;
};

// The caller gets a bare pointer; each test here passes it straight to SetMeasurementParameters
// and keeps no copy.
CMeasurementParameterList* OneParameterList() {
  auto* pList = new CMeasurementParameterList;
  pList->AddTail(ParseMeasurementParameter(u"INSTRUMENT_NAME = Probe"));
  return pList;
}

}  // namespace

// ---- dates ----------------------------------------------------------------------------------------

TEST(KXObjectDate, SetDateRefusesEachOutOfRangeField) {
  // Each row has a single bad field, so a refusal can be traced to the check of that field.
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {{1899, 5, 5, 5, 5, 5}, {2101, 5, 5, 5, 5, 5}, {2000, 0, 5, 5, 5, 5}, {2000, 13, 5, 5, 5, 5},
               {2000, 5, 0, 5, 5, 5},  {2000, 5, 32, 5, 5, 5}, {2000, 5, 5, 24, 5, 5}, {2000, 5, 5, 5, 60, 5},
               {2000, 5, 5, 5, 5, 60}, {2000, 5, 5, -1, 5, 5}};
  for (const Case& c : cases) {
    CKXObject o;
    // A valid date is stored first so that a refused call can be seen to change nothing. Year and
    // second are enough to notice a partial store: no row contains 2010 or a second of 10.
    ASSERT_EQ(1, o.SetDate(2010, 6, 7, 8, 9, 10));
    EXPECT_EQ(0, o.SetDate(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.y << "-" << c.mo << "-" << c.d;
    SHORT y, mo, d, h, mi, s;
    o.GetDateFields(y, mo, d, h, mi, s);
    EXPECT_EQ(2010, y);
    EXPECT_EQ(10, s);
  }
  // Both ends of the accepted range are inclusive.
  CKXObject o;
  EXPECT_EQ(1, o.SetDate(1900, 1, 1, 0, 0, 0));
  EXPECT_EQ(1, o.SetDate(2100, 12, 31, 23, 59, 59));
}

TEST(KXObjectDate, GetDateGivesTimesBeforeAndAfter1970) {
  // The fields are taken as local time, so the expected seconds hold only with the zone fixed to
  // UTC.
  UtcZone utc;
  struct Case {
    int y, mo, d, h, mi, s;
    long long expected;
  } cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},
      {1969, 12, 31, 23, 59, 59, -1},  // the value a failed conversion would also give
      {1960, 1, 1, 0, 0, 0, -315619200},
      {1900, 1, 1, 0, 0, 0, -2208988800LL},
      {2000, 2, 29, 12, 0, 0, 951825600},
      {2100, 12, 31, 23, 59, 59, 4133980799LL},
  };
  // The 1900 row can be worked out by hand: 70 years of 365 days plus 17 leap days (1900 has none)
  // are 25567 days, times 86400 gives 2208988800 seconds before 1970.
  for (const Case& c : cases) {
    CKXObject o;
    ASSERT_EQ(1, o.SetDate(c.y, c.mo, c.d, c.h, c.mi, c.s));
    long long t = 0;
    // Since -1 is a proper result for the last second of 1969, a failure cannot be told from the
    // value; the test therefore also demands that nothing is thrown.
    EXPECT_NO_THROW(t = o.GetDate()) << c.y;
    EXPECT_EQ(c.expected, t) << c.y;
  }
  EXPECT_EQ(0, CKXObject().GetDate());  // fields 0: an invalid date
}

TEST(KXObjectDate, SetDateFromTimeIsTheInverseOfGetDate) {
  UtcZone utc;
  CKXObject o;
  EXPECT_EQ(1, o.SetDateFromTime(-315619200));
  SHORT y, mo, d, h, mi, s;
  o.GetDateFields(y, mo, d, h, mi, s);
  EXPECT_EQ(1960, y);
  EXPECT_EQ(1, mo);
  EXPECT_EQ(1, d);
  EXPECT_EQ(-315619200, o.GetDate());
  // Beyond 2100: the fields are out of range, nothing is stored.
  EXPECT_EQ(0, o.SetDateFromTime(4200000000LL));
  o.GetDateFields(y, mo, d, h, mi, s);
  EXPECT_EQ(1960, y);
}

TEST(KXObjectDate, DateTextFollowsTheInterfaceLanguage) {
  // The language is a global shared with other tests. The checks below are EXPECT, not ASSERT,
  // because a fatal one would return before the value is restored at the end.
  const int nSaved = g_nInterfaceLanguage;
  CKXObject o;
  o.SetDate(2021, 3, 4, 17, 5, 9);
  struct Case {
    int nLanguage;
    const char16_t* text;
  } cases[] = {{0, u"04/03/2021 17:05:09"},
               {1, u"3/4/2021 5:05:09 PM"},
               {2, u"04.03.2021 17:05:09"},
               {5, u"2021/03/04 17:05:09"}};
  for (const Case& c : cases) {
    g_nInterfaceLanguage = c.nLanguage;
    EXPECT_EQ(CString(c.text), o.GetDateText()) << c.nLanguage;
  }
  g_nInterfaceLanguage = 1;
  // Midnight is the edge of the twelve-hour clock: hour 0 must be shown as 12 AM.
  o.SetDate(2021, 3, 4, 0, 0, 0);
  EXPECT_EQ(CString(u"3/4/2021 12:00:00 AM"), o.GetDateText());
  EXPECT_TRUE(CKXObject().GetDateText().IsEmpty());
  o.SetDate(2021, 2, 31, 0, 0, 0);  // in range field by field, but no such day
  EXPECT_TRUE(o.GetDateText().IsEmpty());
  g_nInterfaceLanguage = nSaved;
}

// ---- names ----------------------------------------------------------------------------------------

TEST(KXObjectName, ChainsAreAbbreviatedAndSplit) {
  struct Case {
    const char16_t* name;
    const char16_t* shortName;
    const char16_t* root;
    const char16_t* last;
  } cases[] = {
      {u"Plain", u"Plain", u"Plain", u"Plain"},
      {u"A > B", u"A > B", u"A ", u"B"},
      {u"A > B > C", u"A > ... > C", u"A ", u"C"},
      {u"Surface 1 > Levelled > Filtered > Zoomed", u"Surface 1 > ... > Zoomed", u"Surface 1 ", u"Zoomed"},
      {u"A >", u"A >", u"A ", u""},
  };
  // The short form changes only names with at least two separators, keeping the first and last
  // links. The root is cut right before the first '>', so it keeps its trailing space, while the
  // last link loses its leading one. A name without '>' is its own root and last link; one ending
  // in '>' has an empty last link.
  for (const Case& c : cases) {
    CKXObject o;
    o.SetName(c.name);
    EXPECT_EQ(CString(c.shortName), o.GetShortName()) << CString(c.name).ToUtf8();
    EXPECT_EQ(CString(c.root), o.GetRootName()) << CString(c.name).ToUtf8();
    EXPECT_EQ(CString(c.last), o.GetLastLinkName()) << CString(c.name).ToUtf8();
  }
}

// ---- copies and parameters ------------------------------------------------------------------------

TEST(KXObjectCopy, CloneKeepsEveryFieldButTheParameterList) {
  CKXObject o;
  o.SetName(u"N");
  o.SetSecondText(u"S");
  o.SetComment(u"C");
  o.SetDate(2001, 2, 3, 4, 5, 6);
  o.m_nFlagWord = 5;
  o.SetGaugeResolution(0.125);
  o.SetMeasurementParameters(OneParameterList());
  // Makes sure the source has a list, otherwise the null list of the copy would prove nothing.
  ASSERT_NE(nullptr, o.GetMeasurementParameters());

  std::unique_ptr<CKXObject> pCopy(o.Clone());
  EXPECT_EQ(RUNTIME_CLASS(CKXObject), pCopy->GetRuntimeClass());
  EXPECT_EQ(nullptr, pCopy->GetMeasurementParameters());
  EXPECT_EQ(CString(u"S"), pCopy->GetSecondText());
  EXPECT_EQ(CString(u"C"), pCopy->GetComment());
  EXPECT_EQ(5, pCopy->m_nFlagWord);
  EXPECT_EQ(0.125, pCopy->GetGaugeResolution());
  EXPECT_EQ(o.GetDate(), pCopy->GetDate());

  o.SetMeasurementParameters(nullptr);
  EXPECT_EQ(nullptr, o.GetMeasurementParameters());
}

TEST(KXObjectGauge, DisplayFollowsTheUnitSystemAndTheMagnitude) {
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL bSaved = prefs.m_bMetricSystem;
  CKXBaseMatrix m(10, 1);
  m.SetLengthUnit(AXIS_Z, u"\u00B5m");
  // 1e-5 mm is 10 nm, so the metric display must move down from the µm of the Z axis to the nm.
  m.SetGaugeResolution(1e-5);  // mm

  prefs.m_bMetricSystem = 1;
  EXPECT_NEAR(10.0, m.GetDisplayGaugeResolution(CurrentComputationContext()), 1e-9);
  EXPECT_EQ(CString(u"nm"), m.GetDisplayGaugeResolutionUnit(CurrentComputationContext()));

  prefs.m_bMetricSystem = 0;
  // 1e-5 mm / 25.4 is 3.94e-7 inch, shown as 0.394 µin. The context is requested anew for each
  // call, after the preference has changed.
  EXPECT_NEAR(1e-5 / 25.4 * 1e6, m.GetDisplayGaugeResolution(CurrentComputationContext()), 1e-9);
  EXPECT_EQ(CString(u"\u00B5in"), m.GetDisplayGaugeResolutionUnit(CurrentComputationContext()));
  prefs.m_bMetricSystem = bSaved;
}

// ---- archive --------------------------------------------------------------------------------------

TEST(KXObjectArchive, WritesSchema14ByteForByte) {
  CKXObject o;
  o.SetName(u"N");
  o.SetSecondText(u"S");
  o.SetFilePath(u"P");
  o.SetOperatorName(u"O");
  o.m_nAcquisitionType = 7;
  o.SetDate(2020, 1, 2, 3, 4, 5);
  o.m_dMeasureDuration = 1.5;
  o.SetComment(u"C");
  o.m_nFlagWord = 1;
  o.SetGaugeResolution(0.25);

  // The order of the calls is the order in the archive, and the five texts differ so that two
  // swapped fields would show. The doubles 1.5 and 0.25 are exact in binary. The 56 zero bytes are
  // the reserve that ends the record.
  const Bytes expected = B()
                             .newClass("CKXObject", 14)
                             .wide(u"N")
                             .wide(u"S")
                             .wide(u"P")
                             .wide(u"O")
                             .i32(7)
                             .u16(2020).u16(1).u16(2).u16(3).u16(4).u16(5)
                             .f64(1.5)
                             .wide(u"C")
                             .i32(1)
                             .i32(0)  // no parameter list
                             .f64(0.25)
                             .zeros(56)
                             .v;
  EXPECT_EQ(expected, StoreObject(&o));
}

TEST(KXObjectArchive, ParameterListRoundTrips) {
  CKXObject o;
  o.SetName(u"With list");
  o.SetMeasurementParameters(OneParameterList());
  const Bytes bytes = StoreObject(&o);
  std::unique_ptr<CKXObject> p(LoadObject<CKXObject>(bytes));
  ASSERT_TRUE(p);
  ASSERT_NE(nullptr, p->GetMeasurementParameters());
  ASSERT_EQ(1, p->GetMeasurementParameters()->GetCount());
  EXPECT_EQ(CString(u"INSTRUMENT_NAME"), p->GetMeasurementParameters()->GetHead()->strKey);
}

namespace {

// Read right after the object: if the reader takes one byte too many or too few, this value comes
// out wrong.
constexpr DWORD kSentinel = 0xC0FFEE42;

// A CKXObject stored with schema s, followed by a sentinel.
Bytes ObjectOfSchema(unsigned s) {
  B b;
  b.newClass("CKXObject", s).wide(u"Name");
  // The second text stands directly behind the name, not at the end, so a reader must know the
  // schema before it goes past the first field.
  if (s >= 14) b.wide(u"Second");
  if (s >= 10) {
    b.wide(u"Path").wide(u"Op").i32(3);
    b.u16(2001).u16(2).u16(3).u16(4).u16(5).u16(6);
    b.f64(2.5).wide(u"Comment").i32(9);
  }
  // The marker of the parameter list comes before the gauge resolution, and is stored from schema
  // 13 on.
  if (s >= 13) b.i32(0);
  // The tail is 64 bytes for schemas 2 to 10, all reserve. Schema 11 has 8 + 60 = 68 bytes, and
  // from schema 12 on it is 8 + 56 = 64 again, with the resolution taken out of the reserve.
  if (s >= 12)
    b.f64(0.5).zeros(56);
  else if (s == 11)
    b.f64(0.5).zeros(60);
  else if (s >= 2)
    b.zeros(64);
  return b.u32(kSentinel).v;
}

}  // namespace

TEST(KXObjectArchive, ReadsEverySchemaAndConsumesExactlyItsBytes) {
  // The values sit on both sides of each change of layout: 9 and 10, 10 and 11, 11 and 12, 12 and
  // 13, 13 and 14.
  for (unsigned s : {2u, 9u, 10u, 11u, 12u, 13u, 14u}) {
    std::unique_ptr<CKXObject> p;
    DWORD after = 0;
    Load(ObjectOfSchema(s), [&](CArchive& ar) {
      p.reset(static_cast<CKXObject*>(ar.ReadObject(RUNTIME_CLASS(CKXObject))));
      ar >> after;
    });
    ASSERT_TRUE(p) << s;
    EXPECT_EQ(kSentinel, after) << "schema " << s;
    EXPECT_EQ(CString(u"Name"), p->GetName());
    // Fields that a schema lacks must keep their empty or zero defaults, without shifting the ones
    // that follow.
    EXPECT_EQ(CString(s >= 14 ? u"Second" : u""), p->GetSecondText()) << s;
    EXPECT_EQ(CString(s >= 10 ? u"Comment" : u""), p->GetComment()) << s;
    EXPECT_EQ(s >= 10 ? 9 : 0, p->m_nFlagWord) << s;
    EXPECT_EQ(s >= 11 ? 0.5 : 0.0, p->GetGaugeResolution()) << s;
  }
}

TEST(KXObjectArchive, FormatVersion1ReadsTheNameAlone) {
  // The class header claims schema 14, yet the document version 1 passed to Load takes precedence:
  // the sentinel follows the name directly, so reading any further field would swallow it.
  const Bytes bytes = B().newClass("CKXObject", 14).wide(u"Old").u32(kSentinel).v;
  std::unique_ptr<CKXObject> p;
  DWORD after = 0;
  Load(bytes,
       [&](CArchive& ar) {
         p.reset(static_cast<CKXObject*>(ar.ReadObject(nullptr)));
         ar >> after;
       },
       1);
  ASSERT_TRUE(p);
  EXPECT_EQ(CString(u"Old"), p->GetName());
  EXPECT_EQ(kSentinel, after);
}

TEST(KXObjectArchive, MarkerZeroKeepsTheListAndMarkerOneReplacesIt) {
  // Builds the contents without a class header, because Serialize is called directly on an
  // existing object. The 12 zero bytes are the six 16-bit date fields, and the 1 before the marker
  // is the flag word. A marker of 1 is followed by the element count and one text per parameter.
  auto body = [](LONG marker) {
    B b;
    b.wide(u"N").wide(u"").wide(u"").wide(u"").i32(0).zeros(12).f64(0).wide(u"").i32(1).i32(marker);
    if (marker) b.i32(1).wide(u"SENSOR_NAME = Fine");
    return b.f64(0).zeros(56).v;
  };
  CKXObject o;
  o.SetMeasurementParameters(OneParameterList());
  // Marker 0 means that no list is stored, not that the list is empty, so the one already held
  // stays.
  Load(body(0), [&](CArchive& ar) { o.Serialize(ar); });
  ASSERT_NE(nullptr, o.GetMeasurementParameters());
  EXPECT_EQ(CString(u"INSTRUMENT_NAME"), o.GetMeasurementParameters()->GetHead()->strKey);

  Load(body(1), [&](CArchive& ar) { o.Serialize(ar); });
  ASSERT_NE(nullptr, o.GetMeasurementParameters());
  // A count of 1 shows that the loaded list took the place of the old one and was not appended to
  // it.
  ASSERT_EQ(1, o.GetMeasurementParameters()->GetCount());
  EXPECT_EQ(CString(u"SENSOR_NAME"), o.GetMeasurementParameters()->GetHead()->strKey);
}

TEST(KXObjectArchive, TruncatedReserveIsAnArchiveError) {
  Bytes bytes = ObjectOfSchema(14);
  // 46 of the 56 reserve bytes remain, so every field with a meaning can still be read; the
  // missing filler alone must raise the end-of-file error.
  bytes.resize(bytes.size() - 4 - 10);  // sentinel and part of the reserve gone
  EXPECT_EQ(CArchiveException::endOfFile, ArchiveCause([&] {
              std::unique_ptr<CObject> p(LoadObject<CObject>(bytes));
            }));
}

// ---- list -----------------------------------------------------------------------------------------

TEST(KXObjectList, HelpersAndArchiveDoNotOwnTheElements) {
  // These live on the stack, so a list that deleted its elements would corrupt memory here.
  CKXObject a, b;
  a.SetName(u"a");
  b.SetName(u"b");
  CKXObjectList list;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddTail(&a);

  EXPECT_EQ(&a, list.GetAt(0));
  EXPECT_EQ(&b, list.GetAt(1));
  // The list holds three elements, so index 3 is the first one past the end; it gives null, as a
  // negative index does.
  EXPECT_EQ(nullptr, list.GetAt(3));
  EXPECT_EQ(nullptr, list.GetAt(-1));
  EXPECT_EQ(nullptr, list.GetObjectAt(nullptr));
  EXPECT_EQ(nullptr, list.RemoveAtReturn(nullptr));
  POSITION pos = list.FindObject(&b);
  ASSERT_NE(nullptr, pos);
  // Only the node goes away; the element is handed back and remains valid.
  EXPECT_EQ(&b, list.RemoveAtReturn(pos));
  EXPECT_EQ(nullptr, list.FindObject(&b));

  // The same studiable twice is one object and a back-reference.
  const Bytes bytes = StoreObject(&list);
  // Two entries are left, both pointing to a.
  std::unique_ptr<CKXObjectList> pLoaded(LoadObject<CKXObjectList>(bytes));
  ASSERT_TRUE(pLoaded);
  ASSERT_EQ(2, pLoaded->GetCount());
  // Both positions hold the same pointer, so exactly one owner may take it; a second would delete
  // the object twice.
  std::unique_ptr<CObject> pFirst(pLoaded->GetAt(0));
  EXPECT_EQ(pLoaded->GetAt(0), pLoaded->GetAt(1));
  EXPECT_EQ(CString(u"a"), static_cast<CKXObject*>(pFirst.get())->GetName());
  // The nodes are dropped while pFirst still owns the object. It is declared after pLoaded and so
  // destroyed first, which would otherwise leave the list with dangling pointers.
  pLoaded->RemoveAllNodes();
  EXPECT_EQ(0, pLoaded->GetCount());

  list.RemoveAllNodes();
}
