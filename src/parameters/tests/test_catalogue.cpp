#include <gtest/gtest.h>

#include <memory>

#include "KXMatrix16.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"

namespace {

CString Name(const TParamEntry& e) { return CString(e.name); }

std::unique_ptr<CKXMatrix16> Studiable(int nx, int ny, const WCHAR* xUnit, const WCHAR* zUnit) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  p->SetLengthUnit(1, xUnit);
  p->SetLengthUnit(3, zUnit);
  return p;
}

TEST(ParameterCatalogue, RowsAreIndexedByIdentifierWithTheirSettings) {
  const TParamEntry* profile = ProfileParameterCatalogue();
  const TParamEntry* areal = ArealParameterCatalogue();
  for (int i = 0; i < PROFILE_PARAMETER_COUNT; ++i) {
    EXPECT_EQ(i, profile[i].id);
    EXPECT_FALSE(Name(profile[i]).IsEmpty()) << i;
    EXPECT_EQ(i >= 147 && i <= 157 ? 1 : 0, profile[i].manageEndEffects) << i;
    EXPECT_EQ(0.0, profile[i].value);
  }
  for (int i = 0; i < AREAL_PARAMETER_COUNT; ++i) {
    EXPECT_EQ(i, areal[i].id);
    EXPECT_FALSE(Name(areal[i]).IsEmpty()) << i;
  }
  struct Row {
    const TParamEntry& e;
    const WCHAR* name;
    LONG family, filter;
    double cutoff, o1, o2, o3;
    LONG multi, unit;
  } rows[] = {
      {profile[10], u"Ra", 1, 2, 0.8, 0, 0, 0, 1, 1},
      {profile[8], u"Pmr", 0, 0, 0, 0.001, 2, 0, 1, 4},
      {profile[47], u"HTrc", 4, 0, 0.5, 2.5, 5, 15, 1, 1},
      {profile[56], u"A1", 3, 5, 0.8, 0, 0, 0, 1, 13},
      {profile[129], u"Rrms", 1, 2, 0.8, 0, 0, 0, 1, 1},
      {profile[144], u"Np1", 9, 2, 0.8, 0.001, 0, 0, 0, 18},
      {profile[163], u"Rmq", 3, 5, 0.8, 0, 0, 0, 1, 4},
      {areal[31], u"Steigung", 5, 0, 0, 0, 0, 0, 0, 3},
      {areal[40], u"Vvc", 4, 0, 0, 10, 80, 2, 0, 5},
      {areal[53], u"Smq", 4, 0, 0, 0, 0, 0, 1, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.e.id);
    EXPECT_EQ(CString(r.name), Name(r.e));
    EXPECT_EQ(r.family, r.e.family);
    EXPECT_EQ(r.filter, r.e.filterType);
    EXPECT_DOUBLE_EQ(r.cutoff, r.e.cutoff);
    EXPECT_DOUBLE_EQ(r.o1, r.e.option1);
    EXPECT_DOUBLE_EQ(r.o2, r.e.option2);
    EXPECT_DOUBLE_EQ(r.o3, r.e.option3);
    EXPECT_EQ(r.multi, r.e.multi);
    EXPECT_EQ(r.unit, r.e.typeUnit);
  }
}

TEST(ParameterCatalogue, UnitFollowsTheStudiableAndTheCatalogueRow) {
  auto profile = Studiable(10, 1, u"mm", u"\u00B5m");
  auto surface = Studiable(10, 10, u"mm", u"\u00B5m");
  TParamEntry e = ProfileParameterCatalogue()[10];
  EXPECT_EQ(CString(u"\u00B5m"), GetParameterUnit(e, profile.get()));
  e.typeUnit = 4;  // an edited kind does not change the unit
  EXPECT_EQ(CString(u"\u00B5m"), GetParameterUnit(e, profile.get()));
  EXPECT_EQ(CString(u"mm3/mm2"), GetParameterUnit(e, surface.get()));  // areal row 10, Smmr
  EXPECT_EQ(CString(u"mm"), GetParameterUnit(ProfileParameterCatalogue()[62], profile.get()));
  EXPECT_EQ(CString(u"\u00B5m2/mm"), GetParameterUnit(ProfileParameterCatalogue()[56], profile.get()));
  EXPECT_EQ(CString(u"1/mm"), GetParameterUnit(ProfileParameterCatalogue()[111], profile.get()));
  EXPECT_EQ(CString(u"\u00B0"), GetParameterUnit(ProfileParameterCatalogue()[61], profile.get()));
  e.id = 54;  // beyond the areal table
  EXPECT_EQ(CString(), GetParameterUnit(e, surface.get()));
  e.id = -1;
  EXPECT_EQ(CString(), GetParameterUnit(e, profile.get()));
  EXPECT_EQ(nullptr, GetCatalogueRow(TRUE, 164));
}

TEST(ParameterCatalogue, FilterLabelShowsFilterCutoffAndSettings) {
  auto profile = Studiable(10, 1, u"mm", u"\u00B5m");
  EXPECT_EQ(CString(u"Ra (GS 0.8 mm )"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[10], u""));
  EXPECT_EQ(CString(u"Pmr (0.001 2 )"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[8], u""));
  EXPECT_EQ(CString(u"> Pa"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[0], u"> "));
  EXPECT_EQ(CString(u"HTrc (2.5 5 15)"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[47], u""));
  EXPECT_EQ(CString(u"Rk (DIN 0.8 mm )"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[51], u""));
}

}  // namespace
