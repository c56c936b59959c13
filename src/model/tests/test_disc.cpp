// The disc studiable: its kinds, its kind-aware lengths and its archive header.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DiscMatrix.h"
#include "objects_fixture.h"

namespace {

// A disc of 11 radii (0.5 mm apart, step in µm) by 37 angles (10 degrees apart).
std::unique_ptr<CDiscMatrix> Disc(const CString& strXUnit, const CString& strYUnit) {
  auto p = std::make_unique<CDiscMatrix>(11, 37);
  for (size_t k = 0; k < p->GetSampleCount(); ++k) p->GetSamples()[k] = static_cast<LONG>(k % 7);
  p->RecomputeZRange();
  p->m_strXStepUnit = u"\u00B5m";
  p->m_strXLengthUnit = strXUnit;
  p->m_dXStep = 500;
  p->m_dXRatio = 1000;
  p->m_strYStepUnit = strYUnit;
  p->m_strYLengthUnit = strYUnit;
  p->m_dYStep = 10;
  p->m_dYRatio = 1;
  return p;
}

}  // namespace

TEST(Disc, KindFollowsTheUnitsOfItsAxes) {
  struct Case {
    const char16_t* x;
    const char16_t* y;
    int kind;
  } cases[] = {{u"mm", u"\u00B0", STUDIABLE_DISC},
               {u"in", u"rad", STUDIABLE_DISC},
               {u"mm", u"mm", STUDIABLE_DISC_2},
               {u"\u00B0", u"\u00B0", STUDIABLE_DISC_2},
               {u"s", u"deg", STUDIABLE_DISC_2}};
  for (const Case& c : cases) {
    const auto p = Disc(c.x, c.y);
    EXPECT_EQ(p->GetStudiableType(), c.kind);
    EXPECT_EQ(p->GetIconID(), 860u);
  }
}

TEST(Disc, LengthsExchangeTheAxesOnlyForPolarDiscs) {
  const auto polar = Disc(u"mm", u"\u00B0");
  // The angle axis in radians: 360 degrees are a turn.
  EXPECT_DOUBLE_EQ(GetMatrixLengthX(*polar), 2 * 3.14159265358979323846);
  EXPECT_DOUBLE_EQ(GetMatrixLengthY(*polar), 5.0);
  EXPECT_DOUBLE_EQ(GetMatrixStepYMm(*polar), 0.5);
  EXPECT_EQ(GetMatrixLengthUnitY(*polar), CString(u"mm"));

  const auto other = Disc(u"mm", u"mm");
  EXPECT_DOUBLE_EQ(GetMatrixLengthX(*other), 5.0);
  EXPECT_DOUBLE_EQ(GetMatrixLengthY(*other), 360.0);
  EXPECT_EQ(GetMatrixLengthUnitY(*other), CString(u"mm"));

  CKXMatrix16 surface(3, 4);
  surface.m_dYStep = 2;  // µm
  EXPECT_DOUBLE_EQ(GetMatrixLengthY(surface), 0.006);
}

TEST(Disc, OuterCoordinateIsTheFarthestRadius) {
  auto p = Disc(u"mm", u"\u00B0");
  p->m_dXOffset = -5;  // radii from -5 to 0 mm
  EXPECT_DOUBLE_EQ(GetMatrixOuterCoordinateMm(*p), 5.0);
  p->m_dXOffset = -2;  // -2 .. 3
  EXPECT_DOUBLE_EQ(GetMatrixOuterCoordinateMm(*p), 3.0);

  CKXMatrix16 surface(3, 5);  // Y steps of 1 µm, Y in mm
  surface.m_dYOffset = 1;
  EXPECT_DOUBLE_EQ(GetMatrixOuterCoordinateMm(surface), 1.004);
}

TEST(Disc, ArchivesTheClassReferenceOfItsBase) {
  using namespace objects_test;
  const auto p = Disc(u"mm", u"\u00B0");
  for (int nVersion : {1, CURRENT_DOCUMENT_FORMAT_VERSION}) {
    const Bytes bytes = Store([&](CArchive& ar) { ar << static_cast<const CObject*>(p.get()); }, nVersion);
    // New class CDiscMatrix (schema 1), then at once the class reference of CKXMatrix16.
    Bytes head = B().newClass("CDiscMatrix", 1).newClass("CKXMatrix16", 1).v;
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin())) << nVersion;
    if (nVersion != CURRENT_DOCUMENT_FORMAT_VERSION) continue;  // written for reading by the current version

    CObject* pRead = nullptr;
    Load(
        bytes, [&](CArchive& ar) { pRead = ar.ReadObject(nullptr); }, nVersion);
    std::unique_ptr<CObject> owner(pRead);
    auto* pDisc = dynamic_cast<CDiscMatrix*>(pRead);
    ASSERT_NE(pDisc, nullptr);
    EXPECT_TRUE(pDisc->IsEqual(p.get()));
    EXPECT_EQ(pDisc->GetStudiableType(), STUDIABLE_DISC);
  }
  std::unique_ptr<CKXObject> pClone(p->Clone());
  EXPECT_NE(dynamic_cast<CDiscMatrix*>(pClone.get()), nullptr);
}
