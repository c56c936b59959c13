/*
 * Checks a dimension object bound to the elements of a contour analysis: the value, unit and label
 * it gives, the use counts it holds on its anchors, the archive records it loads, and its
 * defaults. The fixture owns a profile and an analysis over it; helpers add elements and return
 * identifiers, and Dimension looks those up and binds them. Elements must therefore exist before
 * the dimension that uses them. Dimensions are locals of each test body, so they release their
 * anchors before TearDown destroys the analysis. Older archive records are composed by hand, field
 * by field, and loaded without an analysis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "NumbersPrefs.h"
#include "QuotationGeometry.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "objects_fixture.h"
#include "registry_fixture.h"

using objects_test::B;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class ContourQuotation : public RegistryTest {
 protected:
  // The analysis receives a bare pointer to the profile, so the profile is made first and has to
  // outlive it.
  void SetUp() override {
    RegistryTest::SetUp();
    m_pProfile = std::make_unique<CKXMatrix16>(20, 1);
    m_pProfile->m_strXLengthUnit = u"µm";
    m_pAnalysis = std::make_unique<CContourAnalysis>(m_pProfile.get());
  }
  // The analysis goes before the base teardown; the profile it points to stays until the fixture
  // itself is destroyed.
  void TearDown() override {
    m_pAnalysis.reset();
    RegistryTest::TearDown();
  }
  // elements get identifiers 1, 2, ...
  CContourObject* AddPoint(double x, double y) {
    CContourPoint p;
    // Both ends are the same place, so code that reads either end of the element finds the point.
    p.m_ptStart = p.m_ptEnd = CRealPoint(x, y);
    p.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_ContourPoints.push_back(p);
    // Points at the stored copy, not at the local. Callers read m_nID at once and keep that,
    // because adding more points may move the stored ones.
    return &m_pAnalysis->m_ContourPoints.back();
  }
  // The identifier comes from the same counter as those of points and arcs, so one number is
  // enough for FindElementByID to tell elements of different lists apart.
  int AddSegment(CRealPoint a, CRealPoint b, const char16_t* unit = u"µm") {
    CSegment s;
    s.SetFromPoints(a, b);
    s.m_strUnit = unit;
    s.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_Segments.push_back(s);
    return s.m_nID;
  }
  // Sets the radius and unit but no centre or angles, which is enough for reading values. The unit
  // is mm where segments default to µm, so a conversion applied or left out by mistake shows.
  int AddArc(double r) {
    CArc a;
    a.m_dRadius = r;
    a.m_strUnit = u"mm";
    a.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_Arcs.push_back(a);
    return a.m_nID;
  }
  // a dimension of the kind anchored to the elements
  std::unique_ptr<CContourQuotation> Dimension(int nKind, int nFirst, int nSecond = 0) {
    auto q = std::make_unique<CContourQuotation>();
    q->SetAnalysis(m_pAnalysis.get());
    q->m_nKind = nKind;
    q->SetElement(1, m_pAnalysis->FindElementByID(nFirst));
    // Zero can mean "no second anchor" because identifiers start at 1.
    if (nSecond) q->SetElement(2, m_pAnalysis->FindElementByID(nSecond));
    return q;
  }
  // Dereferences the lookup unchecked, so the element must still be in the analysis.
  int Uses(int nID) { return m_pAnalysis->FindElementByID(nID)->m_nUseCount; }

  std::unique_ptr<CKXMatrix16> m_pProfile;
  std::unique_ptr<CContourAnalysis> m_pAnalysis;
};

}  // namespace

// The inputs give round results: the points are 0.5 mm apart across and 2 mm up, and the segment
// is 0.3 by 0.4 mm, so 0.5 mm long. In µm these are 500, 2000 and 500.
TEST_F(ContourQuotation, ValuesUnitsAndLabels) {
  const int p1 = AddPoint(0.25, 1)->m_nID, p2 = AddPoint(0.75, 3)->m_nID;
  const int seg = AddSegment({0, 0}, {0.3, 0.4});
  const int arc = AddArc(0.002);
  struct Case {
    int kind, first, second;
    // The stored value matters for straightness and form, which are read from it and not from
    // geometry: 0.0015 mm becomes 1.5 in a µm segment and stays 0.0015 in a mm arc.
    double stored, value;
    const char16_t* unit;
  };
  const Case cases[] = {
      // two points measure in the profile's X length unit: 0.5 mm is 500 µm
      {CContourQuotation::KIND_HORIZONTAL, p1, p2, 0, 500, u"µm"},
      {CContourQuotation::KIND_VERTICAL, p1, p2, 0, 2000, u"µm"},
      {CContourQuotation::KIND_VERTICAL, seg, 0, 0, 400, u"µm"},
      {CContourQuotation::KIND_OBLIQUE, seg, 0, 0, 500, u"µm"},
      {CContourQuotation::KIND_RADIUS, arc, 0, 0, 0.002, u"mm"},
      {CContourQuotation::KIND_STRAIGHTNESS, seg, 0, 0.0015, 1.5, u"µm"},
      {CContourQuotation::KIND_FORM, arc, 0, 0.0015, 0.0015, u"mm"},
      {CContourQuotation::KIND_RADIUS, seg, 0, 0, 0, u"?"},  // a segment has no radius
  };
  for (const Case& c : cases) {
    auto q = Dimension(c.kind, c.first, c.second);
    q->m_dStoredValue = c.stored;
    // The question mark reveals whether GetValue wrote a unit; the last case, without a radius,
    // expects it untouched.
    CString unit = u"?";
    // The tolerance is relative above 1 and absolute below it: 2e-6 for 2000, but 1e-9 for 0.002.
    EXPECT_NEAR(q->GetValue(unit), c.value, 1e-9 * std::max(1.0, c.value)) << q->GetKindName();
    EXPECT_TRUE(unit == CString(c.unit)) << q->GetKindName();
  }
  auto h = Dimension(CContourQuotation::KIND_HORIZONTAL, p1, p2);
  EXPECT_TRUE(h->GetLabelText(TQuotationNumbers()) == CString(u"500 µm"));
  h->m_bWithUnits = FALSE;
  h->m_bDisplayQuoteID = TRUE;
  h->m_nNumber = 7;
  const CString withID = h->GetLabelText(TQuotationNumbers());
  // How the 7 between the brackets is written depends on the number settings, so just the text
  // around it is compared here.
  EXPECT_EQ(withID.Left(5), CString(u"500 ["));
  EXPECT_EQ(withID.Right(1), CString(u"]"));
  const CString radius = Dimension(CContourQuotation::KIND_RADIUS, arc)->GetLabelText(TQuotationNumbers());
  EXPECT_TRUE(radius == CString(u"R 0.002 mm")) << CStringA(radius).GetString();

  // Deleted or missing anchors give 0 and leave the unit alone.
  CString unit = u"kept";
  // Bound while both points exist. Removing the last point afterwards leaves the dimension with an
  // identifier that no longer resolves.
  auto gone = Dimension(CContourQuotation::KIND_HORIZONTAL, p1, p2);
  m_pAnalysis->m_ContourPoints.pop_back();  // the second point is deleted
  EXPECT_EQ(gone->GetValue(unit), 0);
  CContourQuotation unbound;
  EXPECT_EQ(unbound.GetValue(unit), 0);
  EXPECT_TRUE(unit == CString(u"kept"));
  EXPECT_TRUE(CContourQuotation().GetKindName() == CString(u"horizontal"));
  // A kind outside the known ones has an empty name.
  unbound.m_nKind = 8;
  EXPECT_TRUE(unbound.GetKindName().IsEmpty());
}

TEST_F(ContourQuotation, AnglesBetweenTwoRays) {
  // rays at 30 and 300 degrees from the origin: 270 apart
  const int a = AddSegment({0, 0}, {std::cos(30 * kDeg), std::sin(30 * kDeg)});
  const int b = AddSegment({0, 0}, {std::cos(300 * kDeg), std::sin(300 * kDeg)});
  const int flat = AddSegment({0, 0}, {1, 0}), parallel = AddSegment({0, 1}, {1, 1});
  auto q = Dimension(CContourQuotation::KIND_ANGLE, a, b);
  double r1 = 0, r2 = 0;
  // Ray angles are in degrees counted up from 0, so the second ray reads 300 and not -60.
  ASSERT_TRUE(q->GetRayAngles(r1, r2));
  EXPECT_NEAR(r1, 30, 1e-9);
  EXPECT_NEAR(r2, 300, 1e-9);
  // The rays are 270 degrees apart one way and 360 - 270 = 90 the other. Sharp takes the smaller,
  // wide the larger, and opposite equals sharp.
  const struct {
    int type;
    double value;
  } cases[] = {{CContourQuotation::ANGLE_SHARP, 90}, {CContourQuotation::ANGLE_WIDE, 270},
               {CContourQuotation::ANGLE_OPPOSITE, 90}};
  for (const auto& c : cases) {
    q->m_nAngleType = c.type;
    CString unit;
    EXPECT_NEAR(q->GetValue(unit), c.value, 1e-9) << c.type;
    EXPECT_TRUE(unit == CString(u"°"));
  }
  CString unit;
  // Parallel segments have no vertex and a single anchor has no second ray; both give 0.
  EXPECT_EQ(Dimension(CContourQuotation::KIND_ANGLE, flat, parallel)->GetValue(unit), 0);
  EXPECT_EQ(Dimension(CContourQuotation::KIND_ANGLE, a)->GetValue(unit), 0);
  CRealPoint d1, d2;
  // The call fails for parallel segments, yet the first direction has already been filled in.
  EXPECT_FALSE(Dimension(CContourQuotation::KIND_ANGLE, flat, parallel)->GetRayDirections(d1, d2));
  EXPECT_EQ(d1, CRealPoint(1, 0));
}

// Follows the use count of each segment through construction, copying, assignment, rebinding and
// destruction. A missed increment or decrement on any of these paths changes a number below.
TEST_F(ContourQuotation, CopiesMoveTheUseCounts) {
  const int a = AddSegment({0, 0}, {1, 0}), b = AddSegment({0, 0}, {0, 1}), c = AddSegment({0, 0}, {1, 1});
  {
    auto q = Dimension(CContourQuotation::KIND_ANGLE, a, b);
    EXPECT_EQ(Uses(a), 1);
    q->m_bSelected = TRUE;
    q->m_nNumber = 4;
    // A copy counts as a further user of both anchors, and unlike assignment it takes the
    // selection along.
    CContourQuotation copy(*q);
    EXPECT_EQ(Uses(a), 2);
    EXPECT_EQ(Uses(b), 2);
    EXPECT_TRUE(copy.m_bSelected);
    auto other = Dimension(CContourQuotation::KIND_OBLIQUE, c);
    EXPECT_EQ(Uses(c), 1);
    other->operator=(*q);  // c loses its use, a and b gain one; the selection stays the target's
    EXPECT_EQ(Uses(c), 0);
    EXPECT_EQ(Uses(a), 3);
    EXPECT_FALSE(other->m_bSelected);
    EXPECT_EQ(other->m_nNumber, 4);
    EXPECT_EQ(other->m_nKind, CContourQuotation::KIND_ANGLE);
    // rebinding an anchor releases the element it replaces
    other->SetElement(2, m_pAnalysis->FindElementByID(c));
    // The segment b was used by q, copy and other, and loses the last of these.
    EXPECT_EQ(Uses(b), 2);
    EXPECT_EQ(Uses(c), 1);
    EXPECT_FALSE(other->SetElement(1, nullptr));

    CQuoteTab tab;
    tab.Add(copy);
    tab.Add(*q);
    tab.SetAllSelected(TRUE);
    EXPECT_TRUE(tab[0].m_bSelected && tab[1].m_bSelected);
  }
  // The block has ended, so the dimensions and the table entries are gone and have to have given
  // back each use they took.
  EXPECT_EQ(Uses(a), 0);
  EXPECT_EQ(Uses(b), 0);
  EXPECT_EQ(Uses(c), 0);
}

namespace {

// The fields up to the label style, and the style object itself.
void Head(B& b, LONG kind) {
  // Eight numbers come first, then the style as an object with its own class header. After
  // loading, 32 reads back as its font colour and 5 as its vertical alignment.
  b.i32(kind).i32(1).i32(1).i32(7).i32(1).i32(2).i32(3).i32(4);
  b.newClass("CStyleDescriptor", 1).wide(u"Courier").i32(9).i32(32).i32(1).i32(0).i32(1).i32(2).i32(5).zeros(64);
}

// Ten line and arrow fields in stored order; the 8 reads back as m_nLineColor.
void Lines(B& b) { b.i32(1).i32(0).f64(15).f64(1.5).f64(2).i32(8).f64(45).f64(4).i32(2).i32(0); }

}  // namespace

TEST_F(ContourQuotation, ArchiveForms) {
  const int a = AddSegment({0, 0}, {1, 0}), b = AddSegment({0, 0}, {0, 1});
  auto q = Dimension(CContourQuotation::KIND_ANGLE, a, b);
  q->m_nAngleType = CContourQuotation::ANGLE_WIDE;
  q->m_nNumber = 3;
  q->m_dStoredValue = 0.25;
  q->m_rcLabel = RECT{1, 2, 30, 40};
  q->m_LabelStyle.m_strFontName = u"Courier";
  q->m_nArrowKind = 2;
  // The loaded object is owned by the caller, hence the unique_ptr.
  std::unique_ptr<CContourQuotation> back(objects_test::LoadObject<CContourQuotation>(objects_test::StoreObject(q.get())));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetFirstElement(), a);
  EXPECT_EQ(back->GetSecondElement(), b);
  EXPECT_EQ(back->m_nAngleType, CContourQuotation::ANGLE_WIDE);
  EXPECT_EQ(back->m_nNumber, 3);
  EXPECT_EQ(back->m_dStoredValue, 0.25);
  EXPECT_EQ(back->m_rcLabel.right, 30);
  EXPECT_TRUE(back->m_LabelStyle.m_strFontName == CString(u"Courier"));
  EXPECT_EQ(back->m_nArrowKind, 2);
  EXPECT_EQ(Uses(a), 1);  // loading counts no use: the loaded elements carry theirs

  // Schema 4 by hand: an angle type stored as 0 reads as 1.
  B s4;
  s4.newClass("CContourQuotation", 4);
  Head(s4, 4);
  Lines(s4);
  // The 6 reads back as m_nNumber; a and b are stored as plain identifiers in this schema.
  s4.i32(6).i32(1).i32(3).f64(0.5).i32(a).i32(b).i32(0).zeros(52);
  std::unique_ptr<CContourQuotation> four(objects_test::LoadObject<CContourQuotation>(s4.v));
  ASSERT_TRUE(four);
  EXPECT_EQ(four->m_nAngleType, CContourQuotation::ANGLE_SHARP);
  EXPECT_EQ(four->m_nNumber, 6);
  EXPECT_EQ(four->m_nLineColor, 8);
  EXPECT_EQ(four->m_LabelStyle.m_nFontColor, 32);
  EXPECT_EQ(four->m_LabelStyle.m_nVertAlign, 5);
  EXPECT_TRUE(four->m_bSelected);

  // Schema 1: no number, digits or stored value; anchors as embedded objects (here one segment and
  // two empty references).
  B s1;
  s1.newClass("CContourQuotation", 1);
  Head(s1, 1);
  Lines(s1);
  // The segment runs from (0, 1) to (2, 5), so its slope is (5 - 1) / 2 = 2, the value expected
  // below.
  s1.newClass("CSegment", 1).newClass("CContourObject", 1).f64(0).f64(1).i32(0).f64(2).f64(5).i32(4).i32(0).wide(u"mm");
  s1.i32(0).i32(1).i32(0).zeros(52).f64(2).f64(1).zeros(64);
  s1.u16(0).u16(0).zeros(64);
  std::unique_ptr<CContourQuotation> one(objects_test::LoadObject<CContourQuotation>(s1.v));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->m_nNumber, 0);
  EXPECT_EQ(one->m_dStoredValue, 0);
  // Fields that schema 1 lacks take fixed values, here the same 3 digits a new dimension has.
  EXPECT_EQ(one->m_nSignificantDigits, 3);
  EXPECT_EQ(one->m_LegacyFirstSegment.m_dSlope, 2);
  EXPECT_EQ(one->m_LegacyFirstSegment.m_ptEnd, CRealPoint(2, 5));
  // The embedded segment lands in the legacy member and loading does not turn it into an anchor
  // identifier.
  EXPECT_EQ(one->GetFirstElement(), 0);

  // Another class in place of the style is the "bad index" archive error; so is a short record.
  B wrong;
  // Eight numbers again, as in Head, so the next object stands exactly where the style is
  // expected.
  wrong.newClass("CContourQuotation", 4).i32(1).i32(0).i32(0).i32(6).zeros(16);
  wrong.newClass("CContourPoint", 1).newClass("CContourObject", 1).zeros(52).wide(u"").zeros(64).zeros(64);
  EXPECT_EQ(objects_test::LoadCause(wrong.v), CArchiveException::badIndex);
  B shortRecord;
  shortRecord.newClass("CContourQuotation", 4);
  // The record stops after the style, so the line fields have nothing to read.
  Head(shortRecord, 1);
  EXPECT_NE(objects_test::LoadCause(shortRecord.v), -1);
}

TEST_F(ContourQuotation, ANewDimensionReadsNoStoredStyle) {
  // The window that makes a dimension gives it the stored style: the class alone keeps its defaults.
  const CString section = u"Settings\\Contour\\Quotation";
  // Each value written differs from the class default (units on, 3 digits, length 3.0), so a
  // constructor that read the registry would fail the checks.
  ShellWriteProfileInt(section, u"bWithUnits", 0);
  ShellWriteProfileInt(section, u"nSignificantDigits", 6);
  CRegistryHelpers::WriteUserRegistryDouble(section, u"ArrowLength", 4.5);
  CContourQuotation fresh;
  EXPECT_TRUE(fresh.m_bWithUnits);
  EXPECT_EQ(fresh.m_nSignificantDigits, 3);
  EXPECT_EQ(fresh.m_dArrowLength, 3.0);
  EXPECT_EQ(fresh.m_LabelStyle.m_nFontSize, 12);
  EXPECT_TRUE(fresh.m_LabelStyle.m_bBold);
  EXPECT_TRUE(fresh.m_LabelStyle.m_strFontName == CString(u"ARIAL"));
}

TEST_F(ContourQuotation, TheLabelWritesItsNumberAsTheCallersSettingsAsk) {
  // The user's number settings on this thread would pad the number; the label follows the caller's.
  struct TRestore {
    CNumbersPrefs& prefs;
    CNumbersPrefs saved;
    // Puts the thread's settings back when the test ends, so that later tests do not inherit them.
    // The saved copy is taken before the changes below.
    ~TRestore() { prefs = saved; }
  } restore{GetNumbersPrefs(), GetNumbersPrefs()};
  restore.prefs.m_nSignificantDigits = 6;
  restore.prefs.m_bDeleteLeadingZerosAlways = FALSE;
  const int p1 = AddPoint(0.25, 1)->m_nID, p2 = AddPoint(0.75, 3)->m_nID;
  auto h = Dimension(CContourQuotation::KIND_HORIZONTAL, p1, p2);
  h->m_bWithUnits = FALSE;
  h->m_bDisplayQuoteID = TRUE;
  h->m_nNumber = 7;
  struct Case {
    // With 4 digits and padding allowed the 7 becomes 7.000 while the 500 stays as it is; with 1
    // digit there is nothing to pad. None of the cases uses the thread's 6 digits.
    int digits;
    BOOL noPad;
    const char16_t* label;
  } cases[] = {{3, TRUE, u"500 [7]"}, {4, FALSE, u"500 [7.000]"}, {1, FALSE, u"500 [7]"}};
  for (const Case& c : cases) {
    TQuotationNumbers numbers;
    numbers.nSignificantDigits = c.digits;
    numbers.bNoPad = c.noPad;
    EXPECT_TRUE(h->GetLabelText(numbers) == CString(c.label)) << c.digits << " " << c.noPad;
  }
}
