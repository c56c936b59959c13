/*
 * Checks the profile and areal parameter tables, and the two texts derived from their rows: the
 * unit of a value and the filter label. A studiable one row high is looked up in the profile table
 * and a higher one in the areal table, so its height matters as much as the identifier. The
 * studiables carry units but no heights set by the tests. Tests that need a variant of a row edit
 * a copy, which leaves the shared tables as they were for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ComputationSettings.h"
#include "KXMatrix16.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "Units.h"

namespace {

CString Name(const TParamEntry& e) { return CString(e.name); }

// An ny of 1 gives a profile, anything larger a surface. Only the X and Z length units are set;
// the Y unit and the samples stay as the constructor leaves them.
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
    // Rows are fetched elsewhere by using the identifier as the index, so a row inserted or moved
    // without renumbering would hand out another parameter's settings.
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
    // Refers to the table row itself, so the values compared are the table's own. The initialisers
    // below are positional and must follow the order of these fields.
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
    // The sampled identifiers are all different, so the number alone tells which row failed.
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
  EXPECT_EQ(CString(u"\u00B5m"), GetParameterUnit(e, profile.get(), ParameterComputationContext()));
  e.typeUnit = 4;  // an edited kind does not change the unit
  EXPECT_EQ(CString(u"\u00B5m"), GetParameterUnit(e, profile.get(), ParameterComputationContext()));
  // The entry was copied from the profile table, yet only its identifier counts: 10 is Ra for a
  // profile and another parameter for a surface.
  EXPECT_EQ(CString(u"mm3/mm2"), GetParameterUnit(e, surface.get(), ParameterComputationContext()));  // areal row 10, Smmr
  EXPECT_EQ(CString(u"mm"), GetParameterUnit(ProfileParameterCatalogue()[62], profile.get(), ParameterComputationContext()));
  EXPECT_EQ(CString(u"\u00B5m2/mm"), GetParameterUnit(ProfileParameterCatalogue()[56], profile.get(), ParameterComputationContext()));
  EXPECT_EQ(CString(u"1/mm"), GetParameterUnit(ProfileParameterCatalogue()[111], profile.get(), ParameterComputationContext()));
  EXPECT_EQ(CString(u"\u00B0"), GetParameterUnit(ProfileParameterCatalogue()[61], profile.get(), ParameterComputationContext()));
  // 54 is still a valid profile identifier, so the empty unit here depends on the studiable being
  // a surface.
  e.id = 54;  // beyond the areal table
  EXPECT_EQ(CString(), GetParameterUnit(e, surface.get(), ParameterComputationContext()));
  e.id = -1;
  EXPECT_EQ(CString(), GetParameterUnit(e, profile.get(), ParameterComputationContext()));
  EXPECT_EQ(nullptr, GetCatalogueRow(TRUE, 164));
}

TEST(ParameterCatalogue, FilterLabelShowsFilterCutoffAndSettings) {
  auto profile = Studiable(10, 1, u"\u00B5m", u"\u00B5m");
  EXPECT_EQ(CString(u"Ra (GS 0.8 mm)"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[10], u""));
  // Filter type 0 gives neither code nor cut-off. The settings 0.001 and 2 are shown, and the
  // third, which is 0, is left out.
  EXPECT_EQ(CString(u"Pmr (0.001 2)"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[8], u""));
  EXPECT_EQ(CString(u"> Pa"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[0], u"> "));
  // This row has a cut-off of 0.5 but filter type 0, so the cut-off must not appear.
  EXPECT_EQ(CString(u"HTrc (2.5 5 15)"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[47], u""));
  EXPECT_EQ(CString(u"Rk (DIN 0.8 mm)"), GetParameterFilterLabel(profile.get(), ProfileParameterCatalogue()[51], u""));
}

// Every row of both tables, under every filter, on studiables of any length unit: the label states
// the cut-off in a unit that is true (its number times the unit's length in mm is the cut-off, which
// is kept in mm), and the same label whatever the studiable's unit.
TEST(ParameterCatalogue, FilterLabelCutoffIsInATrueUnit) {
  const LONG filters[] = {PARAM_FILTER_GAUSSIAN, PARAM_FILTER_RC_PHASE_CORRECTED, PARAM_FILTER_RC,
                          PARAM_FILTER_DIN,      PARAM_FILTER_SPLINE,            PARAM_FILTER_ROBUST_GAUSSIAN};
  const double cutoffs[] = {0.8, 0.08, 2.5, 0.0025};
  const struct {
    const TParamEntry* rows;
    int count, ny;
  } tables[] = {{ProfileParameterCatalogue(), PROFILE_PARAMETER_COUNT, 1},
                {ArealParameterCatalogue(), AREAL_PARAMETER_COUNT, 10}};
  for (const auto& t : tables)
    for (int i = 0; i < t.count; ++i)
      for (LONG filter : filters)
        for (double cutoff : cutoffs) {
          TParamEntry e = t.rows[i];
          e.filterType = filter;
          e.cutoff = cutoff;
          // Starts empty for each row, filter and cut-off, so labels are compared only across the
          // four studiable units.
          CString first;
          for (const WCHAR* unit : {u"\u00B5m", u"mm", u"nm", u"in"}) {
            auto studiable = Studiable(10, t.ny, unit, u"\u00B5m");
            const CString label = GetParameterFilterLabel(studiable.get(), e, u"");
            const std::string text = label.ToUtf8();
            const std::string code = GetFilterCodeLabel(filter).ToUtf8();
            // Searching for the bracket and both spaces keeps letters of the parameter's name from
            // matching the code.
            const size_t at = text.find(" (" + code + " ");
            ASSERT_NE(at, std::string::npos) << text;
            char unitText[16] = {};
            double value = 0;
            // The 3 skips the space, the bracket and the space after the code: in "Ra (GS 0.8 mm)"
            // at is 2 and the code has 2 characters, so reading starts at index 7, the "0.8". The
            // unit ends at a space or bracket, since settings may follow, and 15 characters leave
            // room for the terminator.
            ASSERT_EQ(2, std::sscanf(text.c_str() + at + 3 + code.size(), "%lf %15[^ )]", &value, unitText)) << text;
            EXPECT_NEAR(value * UnitToMillimetreFactor(CString::FromUtf8(unitText)), cutoff, cutoff * 1e-6) << text;
            EXPECT_EQ(label.Find(u" )"), -1) << text;
            if (first.IsEmpty()) first = label;
            EXPECT_EQ(first, label) << text;
          }
        }
}

}  // namespace
