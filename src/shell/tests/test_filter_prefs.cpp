// The filter settings as the profile holds them: defaults when nothing is stored, the stored values when
// they are usable, and the defaults (or the clamped value) for those that are not.
#include <functional>

#include "FilterPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ShellTestEnv.h"

namespace {

using FilterPrefsTest = ShellTest;

}  // namespace

// No registry value exists in a fresh fixture, so what is read has to come from the reader's own
// defaults. The method is also compared with a default-constructed TFilterPrefs, which keeps the
// struct's initial value and the reader's default the same.
TEST_F(FilterPrefsTest, DefaultsWithoutSettings) {
  const TFilterPrefs p = ReadFilterPrefs();
  const TFilterPrefs d;
  EXPECT_EQ(p.nEndEffectMethod, 1);
  EXPECT_EQ(p.nEndEffectMethod, d.nEndEffectMethod);
  // Only the first pair spells out its type; the elements in bare braces take theirs from it. RC2
  // is the odd one out, with 1.0 and 0.0 where the other filters have two halves.
  for (auto [got, want] : {std::pair{p.gaussian, TEndCutFractions{0.5, 0.5}}, {p.rc2PhaseCorrected, {0.5, 0.5}},
                           {p.rc2, {1.0, 0.0}}, {p.spline, {0.5, 0.5}}}) {
    EXPECT_EQ(got.c1, want.c1);
    EXPECT_EQ(got.c2, want.c2);
  }
  EXPECT_EQ(p.dSplineBeta, 0.0);
  EXPECT_EQ(p.nRobustPassesProfile, 6);
  EXPECT_EQ(p.nRobustPassesSurface, 4);
  EXPECT_EQ(p.nRobustDegree, 0);
  EXPECT_EQ(p.nMinCutoffPointsProfile, 7);
  EXPECT_EQ(p.nMinCutoffPointsSurface, 3);
}

TEST_F(FilterPrefsTest, StoredValuesAndTheirBounds) {
  const WCHAR* pszRobust = u"General\\Filters\\RobustRegression";
  // Each case stores one value and checks the one field it should reach. Margins that cannot be
  // used go back to the default 0.5, while pass counts and the degree are clamped to the nearest
  // limit: 0 becomes 1, 100 becomes 50 and 7 becomes 2.
  const struct {
    const char* name;
    std::function<void()> store;
    std::function<double(const TFilterPrefs&)> field;
    double expected;
  } cases[] = {
      {"end-effect method", [] { ShellWriteProfileInt(u"Settings\\EndEffects", u"EEMethod", 3); },
       [](const TFilterPrefs& p) { return p.nEndEffectMethod; }, 3},
      {"spline tension",
       [] { CRegistryHelpers::WriteUserRegistryDouble(u"General\\Filters\\Spline", u"beta", 0.625); },
       [](const TFilterPrefs& p) { return p.dSplineBeta; }, 0.625},
      {"RC2 start margin",
       [] { CRegistryHelpers::WriteUserRegistryDouble(u"General\\Filters\\RC2", u"CutEnds-c1", 2.5); },
       [](const TFilterPrefs& p) { return p.rc2.c1; }, 2.5},
      {"a margin past the bound",
       [] {
         // The 0.5 expected here is the default, not the bound: the case before stores 2.5 and
         // gets it back, so a clamped margin would read at least 2.5.
         CRegistryHelpers::WriteUserRegistryDouble(u"General\\Filters\\RC2-PC", u"CutEnds-c2", kMaxEndCutFraction * 2);
       },
       [](const TFilterPrefs& p) { return p.rc2PhaseCorrected.c2; }, 0.5},
      {"a margin that is no number",
       [] { ShellWriteProfileString(u"General\\Filters\\Gaussian", u"CutEnds-c1", u"nan"); },
       [](const TFilterPrefs& p) { return p.gaussian.c1; }, 0.5},
      {"a negative margin",
       [] { CRegistryHelpers::WriteUserRegistryDouble(u"General\\Filters\\Spline", u"CutEnds-c2", -0.5); },
       [](const TFilterPrefs& p) { return p.spline.c2; }, 0.5},
      {"too few passes", [=] { ShellWriteProfileInt(pszRobust, u"nIterationProfile", 0); },
       [](const TFilterPrefs& p) { return p.nRobustPassesProfile; }, 1},
      {"too many passes", [=] { ShellWriteProfileInt(pszRobust, u"nIterationSurface", 100); },
       [](const TFilterPrefs& p) { return p.nRobustPassesSurface; }, 50},
      {"a degree past 2", [=] { ShellWriteProfileInt(pszRobust, u"nDegree", 7); },
       [](const TFilterPrefs& p) { return p.nRobustDegree; }, 2},
      // the key names are crossed: a profile reads the one named for surfaces
      {"a profile's fewest cut-off points", [] { ShellWriteProfileInt(u"Filters", u"nMinPtCutoffSurface", 11); },
       [](const TFilterPrefs& p) { return p.nMinCutoffPointsProfile; }, 11},
      {"a surface's fewest cut-off points", [] { ShellWriteProfileInt(u"Filters", u"nMinPtCutoffProfile", 5); },
       [](const TFilterPrefs& p) { return p.nMinCutoffPointsSurface; }, 5},
  };
  // The registry is not emptied between cases, so earlier values stay stored while later ones run.
  // This works because every case writes a key and name of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.store();
    // The settings are read afresh for each case, after its store.
    EXPECT_EQ(c.field(ReadFilterPrefs()), c.expected);
  }
}
