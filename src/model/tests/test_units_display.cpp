// Unit families for display, unit steps, display units, prefixes and cut-off conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "ComputationSettings.h"
#include "KXObject.h"
#include "NumbersPrefs.h"
#include "UnitFamilies.h"
#include "Units.h"

namespace {

// These are the spellings the display functions write. The plain-letter forms "um" and "A" are
// accepted as input but are different texts, which matters wherever a result is compared.
const WCHAR* const kMicroM = u"\u00B5m";
const WCHAR* const kAngstrom = u"\u00C5";

// Switches the user's unit system for one test.
class UnitSystemScope {
 public:
  // The initialiser list saves the old setting before the body overwrites it. The preference is
  // shared by the whole process, so without this a test would change the outcome of later ones.
  explicit UnitSystemScope(BOOL bMetric) : m_bSaved(GetNumbersPrefs().m_bMetricSystem) {
    GetNumbersPrefs().m_bMetricSystem = bMetric;
  }
  // Runs also when an ASSERT leaves the test early. Nested scopes end in reverse order, so each
  // one puts back what it found.
  ~UnitSystemScope() { GetNumbersPrefs().m_bMetricSystem = m_bSaved; }

 private:
  BOOL m_bSaved;
};

std::string U8(const WCHAR* p) { return CString(p).ToUtf8(); }

}  // namespace

// ---- families and lists --------------------------------------------------------------------------

TEST(UnitFamilies, ListsAndBaseUnits) {
  struct Case {
    const WCHAR* unit;
    bool metric, imperial, length, angle;
    const WCHAR* base;
  };
  // The metric and imperial lists are narrower than the length family: km, cm and pin are lengths
  // but belong to neither list. All lengths share the base mm, inches included. Angles have no
  // common base, as degrees lead to deg and mrad to rad. An empty base means that this grouping
  // does not know the text, which applies to urad and mm2 here even though GetUnitFamilyId does
  // place urad among the angles.
  const Case cases[] = {
      {u"mm", true, false, true, false, u"mm"},
      {u"um", true, false, true, false, u"mm"},
      {u"A", true, false, true, false, u"mm"},
      {u"km", false, false, true, false, u"mm"},
      {u"cm", false, false, true, false, u"mm"},
      {u"in", false, true, true, false, u"mm"},
      {u"uin", false, true, true, false, u"mm"},
      {u"pin", false, false, true, false, u"mm"},
      // neither a minute nor a kilo-inch is a length
      {u"min", false, false, false, false, u""},
      {u"kin", false, false, false, false, u""},
      {u"\u00B0", false, false, false, true, u"deg"},
      {u"mrad", false, false, false, true, u"rad"},
      {u"urad", false, false, false, false, u""},
      {u"uN", false, false, false, false, u"N"},
      {u"pA", false, false, false, false, u"mA"},
      {u"uHz", false, false, false, false, u"Hz"},
      {u"mn", false, false, false, false, u"s"},
      {u"\u00B5l", false, false, false, false, u"l"},
      {u"mm2", false, false, false, false, u""},
  };
  for (const Case& c : cases) {
    // A BOOL may be any non-zero value, so it is reduced to true or false before comparing.
    EXPECT_EQ(IsMetricLengthUnit(c.unit) != FALSE, c.metric) << U8(c.unit);
    EXPECT_EQ(IsImperialLengthUnit(c.unit) != FALSE, c.imperial) << U8(c.unit);
    EXPECT_EQ(IsLengthUnit(c.unit) != FALSE, c.length) << U8(c.unit);
    EXPECT_EQ(IsAngleUnit(c.unit) != FALSE, c.angle) << U8(c.unit);
    EXPECT_EQ(GetUnitFamilyBaseUnit(c.unit), CString(c.base)) << U8(c.unit);
  }
  EXPECT_FALSE(IsSameUnitFamily(u"\u00B0", u"rad"));
  EXPECT_TRUE(IsSameUnitFamily(u"um", u"in"));
  // Two unknown texts count as the same family, so a true result does not mean that a conversion
  // between them exists.
  EXPECT_TRUE(IsSameUnitFamily(u"furlong", u"fathom"));
  EXPECT_FALSE(IsSameUnitFamily(u"mm", u"N"));
}

TEST(UnitFamilies, ConvertLengthUnitSystem) {
  struct Case {
    const WCHAR* in;
    int result;
    const WCHAR* out;
  };
  // The partner is the unit used for similar sizes in the other system: nm and micro-inch, µm and
  // mil, mm and inch. Units without a partner, such as m, km and the ångström sign, return 0 and
  // keep their text. Only the text is exchanged, so the number that goes with it still has to be
  // converted: 1 µm is about 0.039 mil, not 1.
  const Case cases[] = {
      {u"pm", 1, u"nin"},  {u"nm", 1, u"\u00B5in"}, {kMicroM, 1, u"mil"}, {u"um", 1, u"mil"},
      {u"mm", 1, u"in"},   {u"in", 1, u"mm"},       {u"mil", 1, kMicroM}, {u"\u00B5in", 1, u"nm"},
      {u"uin", 1, u"nm"},  {u"nin", 1, u"pm"},      {kAngstrom, 0, kAngstrom},
      {u"m", 0, u"m"},     {u"kin", 0, u"kin"},     {u"km", 0, u"km"},    {u"N", 0, u"N"},
  };
  for (const Case& c : cases) {
    CString s(c.in);
    EXPECT_EQ(ConvertLengthUnitSystem(s), c.result) << U8(c.in);
    EXPECT_EQ(s, CString(c.out)) << U8(c.in);
    // a replacement stays a length unit with a factor
    if (c.result) {
      EXPECT_TRUE(IsLengthUnit(s)) << U8(c.in);
    }
  }
}

TEST(UnitFamilies, StepChains) {
  struct Case {
    const WCHAR* unit;
    const WCHAR* down;  // null: no step
    const WCHAR* up;
  };
  // The steps are not always reversible. From cm they lead to mm and m, but m goes straight down
  // to mm, so cm is never reached again. The ångström lies beside the main chain: down to pm, up
  // to µm. A null marks the end of a chain or an unknown text.
  const Case cases[] = {
      {u"km", u"m", nullptr},     {u"m", u"mm", u"km"},         {u"cm", u"mm", u"m"},
      {u"um", u"nm", u"mm"},      {kAngstrom, u"pm", kMicroM},  {u"A", u"pm", kMicroM},
      {u"fm", nullptr, u"pm"},    {u"in", u"mil", nullptr},     {u"mil", u"\u00B5in", u"in"},
      {u"uin", u"nin", u"mil"},   {u"pin", nullptr, u"nin"},    {u"min", nullptr, nullptr},
      {u"N", u"mN", nullptr},     {u"uN", u"nN", u"mN"},        {u"pN", nullptr, u"nN"},
      {u"mA", u"\u00B5A", nullptr}, {u"uA", u"nA", u"mA"},      {u"pA", nullptr, u"nA"},
      {u"V", u"mV", nullptr},     {u"uV", u"nV", u"mV"},        {u"GHz", u"MHz", nullptr},
      {u"uHz", nullptr, u"mHz"},  {u"\u00B5Hz", nullptr, u"mHz"}, {u"H", u"mn", nullptr},
      {u"us", u"ns", u"ms"},      {u"fs", nullptr, u"ps"},      {u"xyz", nullptr, nullptr},
      {u"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CString down(c.unit), up(c.unit);
    EXPECT_EQ(StepDownUnit(down), c.down ? 1 : 0) << U8(c.unit);
    // When there is no step the text must stay as it was, so a caller can go on using it after a
    // 0.
    EXPECT_EQ(down, CString(c.down ? c.down : c.unit)) << U8(c.unit);
    EXPECT_EQ(StepUpUnit(up), c.up ? 1 : 0) << U8(c.unit);
    EXPECT_EQ(up, CString(c.up ? c.up : c.unit)) << U8(c.unit);
    // each step moves to a smaller / larger unit of the same kind
    if (c.down) {
      EXPECT_LT(UnitToMillimetreFactor(down), UnitToMillimetreFactor(c.unit)) << U8(c.unit);
      EXPECT_TRUE(IsSameUnitFamily(down, c.unit)) << U8(c.unit);
    }
    if (c.up) {
      EXPECT_GT(UnitToMillimetreFactor(up), UnitToMillimetreFactor(c.unit)) << U8(c.unit);
      EXPECT_TRUE(IsSameUnitFamily(up, c.unit)) << U8(c.unit);
    }
  }
}

TEST(UnitFamilies, NormaliseMicroPrefixAndAngstrom) {
  EXPECT_EQ(NormaliseMicroPrefix(u"um"), CString(kMicroM));
  EXPECT_EQ(NormaliseMicroPrefix(u"uHz"), CString(u"\u00B5Hz"));
  EXPECT_EQ(NormaliseMicroPrefix(u"us"), CString(u"\u00B5s"));
  // Only known combinations are changed: litres keep the plain letter, and "umm" is no unit at
  // all.
  EXPECT_EQ(NormaliseMicroPrefix(u"ul"), CString(u"ul"));
  EXPECT_EQ(NormaliseMicroPrefix(u"umm"), CString(u"umm"));
  EXPECT_EQ(NormaliseMicroPrefix(u""), CString());

  // a height (sample x step / ratio, in the length unit) and the step keep their size in mm
  const double dSample = 37;
  // A height here is 37 * 5 / 2 = 92.5 ångströms, or 9.25 nm. Once both units are nm the step has
  // to be 0.5 and the ratio still 2, since 37 * 0.5 / 2 = 9.25.
  double dStep = 5, dRatio = 2;
  CString strLength(kAngstrom), strStep(kAngstrom);
  // Both sizes are taken in mm beforehand, because the call changes all four of its arguments in
  // place.
  const double dHeightMm = dSample * dStep / dRatio * UnitToMillimetreFactor(strLength);
  const double dStepMm = dStep * UnitToMillimetreFactor(strStep);
  ReplaceAngstromByNanometre(dStep, dRatio, strLength, strStep);
  EXPECT_EQ(strLength, CString(u"nm"));
  EXPECT_EQ(strStep, CString(u"nm"));
  EXPECT_NEAR(dSample * dStep / dRatio * UnitToMillimetreFactor(strLength) / dHeightMm, 1.0, 1e-12);
  EXPECT_NEAR(dStep * UnitToMillimetreFactor(strStep) / dStepMm, 1.0, 1e-12);

  dStep = 5;
  dRatio = 2;
  strLength = u"A";  // only the sign form is replaced
  strStep = u"mm";
  ReplaceAngstromByNanometre(dStep, dRatio, strLength, strStep);
  EXPECT_EQ(strLength, CString(u"A"));
  EXPECT_EQ(dStep, 5);
  EXPECT_EQ(dRatio, 2);
}

// ---- display units -------------------------------------------------------------------------------

TEST(DisplayUnits, ChooseDisplayLengthUnit) {
  struct Case {
    BOOL metric, angstrom;
    double mm;
    const WCHAR* unit;
  };
  // The value is a size in mm. The ångström flag replaces only nm; in the imperial system it has
  // no effect, as the micro-inch row shows. The size is used with its sign, so -5 counts as very
  // small and gives nm. Callers with signed values must pass a magnitude.
  const Case cases[] = {
      {TRUE, FALSE, 0.0005, u"nm"}, {TRUE, TRUE, 0.0005, kAngstrom}, {TRUE, FALSE, 0.05, kMicroM},
      {TRUE, FALSE, 0.08, u"mm"},   {TRUE, FALSE, 1000, u"m"},       {TRUE, FALSE, 1e6, u"km"},
      {TRUE, FALSE, -5, u"nm"},     {FALSE, FALSE, 1e-9, u"nin"},    {FALSE, TRUE, 0.001, u"\u00B5in"},
      {FALSE, FALSE, 0.003, u"in"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseDisplayLengthUnit(c.metric, c.angstrom, c.mm), CString(c.unit)) << c.mm;
}

TEST(DisplayUnits, ChooseUnitForValue) {
  using Chooser = void (*)(double, BOOL, CString&, double&);
  struct Case {
    Chooser choose;
    double value;
    BOOL metric;
    const WCHAR* unit;
    double out;
  };
  // For areas and volumes the text names the length unit without its exponent, so "mil" stands for
  // square mils in the area rows. Here the sign does not influence the choice: -0.3 mm becomes
  // -300 µm just as 0.3 becomes 300. Zero and values as tiny as 1e-16 come out as exactly 0 in the
  // base unit, mm or in.
  const Case cases[] = {
      {ChooseLengthUnitForValue, 0.3, TRUE, kMicroM, 300},
      {ChooseLengthUnitForValue, 0.5, TRUE, u"mm", 0.5},
      {ChooseLengthUnitForValue, -0.3, TRUE, kMicroM, -300},
      {ChooseLengthUnitForValue, 0.3, FALSE, u"mil", 0.3 * 1000 / 25.4},
      {ChooseLengthUnitForValue, 0, TRUE, u"mm", 0},
      {ChooseLengthUnitForValue, 0, FALSE, u"in", 0},
      {ChooseLengthUnitForValue, 1e-16, TRUE, u"mm", 0},
      {ChooseAreaUnitForValue, 0.01, FALSE, u"mil", 0.01 * (1000 / 25.4) * (1000 / 25.4)},
      {ChooseAreaUnitForValue, 2e6, TRUE, u"m", 2},
      {ChooseAreaUnitForValue, 0.1, TRUE, kMicroM, 1e5},
      {ChooseVolumeUnitForValue, 1e-9, TRUE, kMicroM, 1},
      {ChooseVolumeUnitForValue, 0.05, TRUE, kMicroM, 5e7},
  };
  for (const Case& c : cases) {
    // Both outputs start with values that no case expects, so a chooser that leaves one of them
    // unset fails.
    CString strUnit(u"untouched");
    double dOut = -1;
    c.choose(c.value, c.metric, strUnit, dOut);
    EXPECT_EQ(strUnit, CString(c.unit)) << c.value;
    // The tolerance is relative, so a case that expects 0 accepts nothing but 0.
    EXPECT_NEAR(dOut, c.out, std::fabs(c.out) * 1e-12) << c.value;
  }
  // about 15.5 square mils
  CString strUnit;
  double dOut = 0;
  ChooseAreaUnitForValue(0.01, FALSE, strUnit, dOut);
  EXPECT_NEAR(dOut, 15.5, 0.01);
}

TEST(DisplayUnits, FactorsFromMillimetres) {
  EXPECT_EQ(UnitFactorFromMm(u"um"), 1000);
  EXPECT_EQ(UnitFactorFromMm(u"A"), 1e7);
  EXPECT_DOUBLE_EQ(UnitFactorFromMm(u"uin"), 1e6 / 25.4);
  // The argument is the length unit and the function applies the power itself: 1 mm2 is 0.01 cm2,
  // and 1 mm3 is 0.001 cm3.
  EXPECT_DOUBLE_EQ(AreaUnitFactorFromMm2(u"cm"), 0.01);
  EXPECT_DOUBLE_EQ(VolumeUnitFactorFromMm3(u"cm"), 0.001);
  EXPECT_DOUBLE_EQ(VolumeUnitFactorFromMm3(u"mil"), std::pow(1000 / 25.4, 3));
  // texts that are no length keep the marker factor
  for (const WCHAR* u : {u"min", u"kin", u"N", u"", u"\u03BCm"}) {
    // The marker is the same for lengths, areas and volumes and is not squared or cubed, so one
    // comparison recognises it in all three. UnitToMillimetreFactor differs here: it answers 1 for
    // such texts.
    EXPECT_EQ(UnitFactorFromMm(u), 0.999) << U8(u);
    EXPECT_EQ(AreaUnitFactorFromMm2(u), 0.999) << U8(u);
    EXPECT_EQ(VolumeUnitFactorFromMm3(u), 0.999) << U8(u);
  }
}

// ---- prefixes and conversions --------------------------------------------------------------------

TEST(UnitPrefixes, AdjustUnitPrefix) {
  struct Case {
    double value;
    const WCHAR* unit;
    int power;
    double out;
    const WCHAR* outUnit;
  };
  // The unit changes only when the number is hard to read: 50 µm stays, 150 µm becomes 0.15 mm.
  // The search continues over several steps if needed, so 7200 s, which is 120 mn, ends as 2 H.
  // The last field of the call is the power of the unit: with 2 a step from µm to mm divides by
  // 1e6, so 5e6 becomes 5. Zero and unknown units pass unchanged.
  const Case cases[] = {
      {150, kMicroM, 1, 0.15, u"mm"},
      {0.01, u"mm", 1, 10, kMicroM},
      {5e9, u"km", 1, 5e9, u"km"},         // nothing above km
      {1e-20, u"mm", 1, 1e-8, u"fm"},      // nor below fm
      {-150, kMicroM, 1, -0.15, u"mm"},    // the sign does not choose the unit
      {0, kMicroM, 1, 0, kMicroM},
      {50, kMicroM, 1, 50, kMicroM},
      {5e6, kMicroM, 2, 5, u"mm"},         // areas: 1e6 per step, readable from 0.00158 to 3162
      {0.01, u"mm", 2, 0.01, u"mm"},
      {0.001, u"mm", 2, 1000, kMicroM},
      {7200, u"s", 1, 2, u"H"},
      {0.01, u"Hz", 1, 10, u"mHz"},
      {150, u"xyz", 1, 150, u"xyz"},
      {150, u"um", 1, 0.15, u"mm"},
  };
  for (const Case& c : cases) {
    double v = c.value;
    CString u(c.unit);
    AdjustUnitPrefix(&v, &u, c.power);
    EXPECT_EQ(u, CString(c.outUnit)) << c.value << " " << U8(c.unit);
    EXPECT_NEAR(v, c.out, std::fabs(c.out) * 1e-9) << c.value << " " << U8(c.unit);
  }
  // The variant that takes references must reach the same unit as the pointer form above.
  double v = 150;
  CString u(kMicroM);
  AdjustValueUnit(v, u, 1);
  EXPECT_EQ(u, CString(u"mm"));
}

// The unit stands in the denominator, so the choice runs the other way from AdjustUnitPrefix: a
// large number calls for a smaller unit and a small number for a larger one.
TEST(UnitPrefixes, AdjustInverseUnitPrefix) {
  // 5000 per mm is 5 per µm; 0.01 per mm is 10 per m
  double v = 5000;
  CString u(u"mm");
  AdjustInverseUnitPrefix(&v, &u, 1);
  EXPECT_EQ(u, CString(kMicroM));
  EXPECT_NEAR(v, 5, 1e-12);

  v = 0.01;
  u = u"mm";
  AdjustInverseUnitPrefix(&v, &u, 1);
  EXPECT_EQ(u, CString(u"m"));
  EXPECT_NEAR(v, 10, 1e-12);
}

TEST(UnitPrefixes, ConvertValueBetweenUnits) {
  struct Case {
    const WCHAR* from;
    const WCHAR* to;
    int result;
    double out;  // of the value 1
  };
  // Lengths, powers of lengths and slopes can be converted. A slope scales in both parts: µm to nm
  // gives 1000 and per mm to per m another 1000, hence 1e6. The exponents have to agree, so mm2 to
  // mm is refused. So are units outside the length family, even N to mN, and reciprocals. A
  // refusal returns 0 and leaves the value alone.
  const Case cases[] = {
      {u"in", u"mm", 1, 25.4},
      {u"uin", u"nm", 1, 25.4},
      {u"A", u"nm", 1, 0.1},
      {u"mm2", u"\u00B5m2", 1, 1e6},
      {u"\u00B5m/mm", u"nm/m", 1, 1e6},
      {u"mm", u"N", 0, 1},
      {u"mm2", u"mm", 0, 1},
      {u"mm/mm", u"mm", 0, 1},
      {u"N", u"mN", 0, 1},
      {u"min", u"mm", 0, 1},
      {u"1/mm", u"1/\u00B5m", 0, 1},
  };
  for (const Case& c : cases) {
    double v = 1;
    EXPECT_EQ(ConvertValueBetweenUnits(v, c.from, c.to), c.result) << U8(c.from) << " " << U8(c.to);
    EXPECT_NEAR(v, c.out, c.out * 1e-12) << U8(c.from) << " " << U8(c.to);
  }
}

// ---- cut-offs and motif limits -------------------------------------------------------------------

TEST(Cutoffs, MillimetreInchTables) {
  // Standard cut-offs are paired by table, not calculated: 0.8 mm is 0.03 in, where division by
  // 25.4 would give 0.0315. Values outside the table, such as 1 mm, use the exact factor.
  EXPECT_DOUBLE_EQ(CutoffMmToInch(0.8), 0.03);
  EXPECT_DOUBLE_EQ(CutoffMmToInch(1), 1 / 25.4);
  EXPECT_DOUBLE_EQ(CutoffInchToMm(0.3), 8);
  EXPECT_DOUBLE_EQ(CutoffInchToMm(0.5), 12.7);
  // The pairs must lead back to the same millimetre value. With a table in one direction and a
  // factor in the other, 0.8 would return as 0.762.
  for (double mm : {0.025, 0.08, 0.25, 0.8, 2.5, 8.0, 25.0}) EXPECT_DOUBLE_EQ(CutoffInchToMm(CutoffMmToInch(mm)), mm);
}

TEST(Cutoffs, DisplayUnitInTheImperialSystem) {
  UnitSystemScope imperial(FALSE);
  struct Case {
    double mm;
    double display;
  };
  // The last pair is not a standard cut-off and checks the plain division next to the table
  // values.
  const Case cases[] = {{0.8, 0.03}, {8, 0.3}, {0.25, 0.01}, {25, 1}, {0.08, 0.003}, {2.5, 0.1}, {1, 1 / 25.4}};
  for (const Case& c : cases) {
    EXPECT_NEAR(CutoffToDisplayUnit(u"in", c.mm, CurrentComputationContext()), c.display, c.display * 1e-9) << c.mm;
    EXPECT_NEAR(CutoffFromDisplayUnit(u"in", c.display, CurrentComputationContext()), c.mm, c.mm * 1e-9) << c.mm;
  }
  EXPECT_NEAR(CutoffFromDisplayUnit(u"in", 0.05, CurrentComputationContext()), 1.27, 1e-12);
  // An empty unit text means the default of the active system, which is inches here and mm in the
  // metric test.
  EXPECT_NEAR(CutoffFromDisplayUnit(u"", 0.05, CurrentComputationContext()), 1.27, 1e-12);
  EXPECT_NEAR(CutoffToDisplayUnit(u"", 1, CurrentComputationContext()), 1 / 25.4, 1e-12);
  // A unit other than inches uses its own factor: 0.0254 mm is 1 mil.
  EXPECT_NEAR(CutoffToDisplayUnit(u"mil", 0.0254, CurrentComputationContext()), 1, 1e-12);
  EXPECT_EQ(CutoffToDisplayUnit(u"in", 0, CurrentComputationContext()), 0);
  EXPECT_EQ(CutoffFromDisplayUnit(u"in", 0, CurrentComputationContext()), 0);
  // Negative values find no table entry and are simply divided: -25.4 / 25.4 = -1.
  EXPECT_NEAR(CutoffToDisplayUnit(u"in", -25.4, CurrentComputationContext()), -1, 1e-12);
}

TEST(Cutoffs, DisplayUnitInTheMetricSystem) {
  UnitSystemScope metric(TRUE);
  // In the metric system no table is involved; the unit factor alone turns 0.8 mm into 800 µm.
  EXPECT_DOUBLE_EQ(CutoffToDisplayUnit(kMicroM, 0.8, CurrentComputationContext()), 800);
  EXPECT_DOUBLE_EQ(CutoffToDisplayUnit(u"", 0.8, CurrentComputationContext()), 0.8);
  EXPECT_DOUBLE_EQ(CutoffFromDisplayUnit(kMicroM, 800, CurrentComputationContext()), 0.8);
  EXPECT_DOUBLE_EQ(CutoffFromDisplayUnit(u"", 2.5, CurrentComputationContext()), 2.5);
}

TEST(Cutoffs, MotifLimits) {
  const CString strMm(u"mm"), strUm(kMicroM);
  {
    // The braces end this scope before the metric one begins, so the two settings never overlap.
    UnitSystemScope imperial(FALSE);
    // 0.0008 in is paired with 0.02 mm, where the exact product would be 0.02032. The table
    // applies although the unit text says mm.
    EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(&strMm, 0.0008, CurrentComputationContext()), 0.02);
    // Motif limits have pairs of their own: 0.5 in is 12.5 mm here, but 12.7 mm as a cut-off. The
    // two sets of functions cannot stand in for each other.
    EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(nullptr, 0.5, CurrentComputationContext()), 12.5);
    EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(nullptr, 1, CurrentComputationContext()), 25.4);
    // 3 has no pair, so it is read in the unit given, 3 µm = 0.003 mm. Without a unit the value
    // would count as inches, as in the line before.
    EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(&strUm, 3, CurrentComputationContext()), 0.003);
    EXPECT_DOUBLE_EQ(MotifLimitFromMmInUnit(&strMm, 2.5, CurrentComputationContext()), 0.1);
    EXPECT_DOUBLE_EQ(MotifLimitFromMmInUnit(nullptr, 25.4, CurrentComputationContext()), 1);
  }
  UnitSystemScope metric(TRUE);
  EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(&strUm, 500, CurrentComputationContext()), 0.5);
  // The number that was paired with 0.02 mm in the imperial block is taken here as plain
  // millimetres.
  EXPECT_DOUBLE_EQ(MotifLimitToMmInUnit(nullptr, 0.0008, CurrentComputationContext()), 0.0008);
  EXPECT_DOUBLE_EQ(MotifLimitFromMmInUnit(&strUm, 0.5, CurrentComputationContext()), 500);
  EXPECT_DOUBLE_EQ(MotifLimitFromMmInUnit(nullptr, 0.02, CurrentComputationContext()), 0.02);
}

TEST(Cutoffs, SuggestCutoffSeries) {
  struct Case {
    BOOL metric;
    double step, length;
    const WCHAR* unit;
    double values[5];
    bool usable[5];
  };
  // The step and length are in mm, and the result is five neighbouring values of the standard
  // series in the display unit. In the third row 0.008 is below the step of 0.01 and 0.8 is longer
  // than the length of 0.5. Both stay in the list but are marked as not usable. The fourth row is
  // short enough to be shown in µm. The last row repeats the first in inches, with the paired
  // values, so 0.8 mm appears as 0.03.
  const Case cases[] = {
      {TRUE, 0.001, 4, u"mm", {0.008, 0.025, 0.08, 0.25, 0.8}, {true, true, true, true, true}},
      {TRUE, 0.0005, 40, u"mm", {0.08, 0.25, 0.8, 2.5, 8}, {true, true, true, true, true}},
      {TRUE, 0.01, 0.5, u"mm", {0.008, 0.025, 0.08, 0.25, 0.8}, {false, true, true, true, false}},
      {TRUE, 0.0001, 0.05, kMicroM, {0.25, 0.8, 2.5, 8, 25}, {true, true, true, true, true}},
      {FALSE, 0.001, 4, u"in", {0.0003, 0.001, 0.003, 0.01, 0.03}, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // Created anew for each row, so the preference is back to the user's setting before the next
    // row sets its own.
    UnitSystemScope system(c.metric);
    TCutoffSuggestion s[CUTOFF_SUGGESTION_COUNT];
    CString strUnit;
    SuggestCutoffSeries(s, c.step, c.length, strUnit, ParameterComputationContext());
    EXPECT_EQ(strUnit, CString(c.unit)) << c.step << " " << c.length;
    // Each row of the table holds five values, so CUTOFF_SUGGESTION_COUNT must not exceed five
    // without extending the rows.
    for (int i = 0; i < CUTOFF_SUGGESTION_COUNT; ++i) {
      EXPECT_NEAR(s[i].dValue, c.values[i], c.values[i] * 1e-9) << c.step << " " << c.length << " #" << i;
      EXPECT_EQ(s[i].bUsable != FALSE, c.usable[i]) << c.step << " " << c.length << " #" << i;
    }
  }
}

// ---- functions of a studiable's axis units -------------------------------------------------------

namespace {

// A studiable with its own axis units.
class CUnitsTestStudiable : public CKXObject {
 public:
  // Each axis has a different unit, so a function that asks for the wrong axis gives a visibly
  // wrong text. Any other axis number gives empty text.
  CString GetLengthUnit(SHORT nAxis) const override {
    switch (nAxis) {
      case 1:
        return u"\u00B5m";
      case 2:
        return u"mm";
      case 3:
        return u"nm";
      default:
        return CString();
    }
  }
};

}  // namespace

TEST(StudiableUnits, UnitTextForUnitType) {
  const CUnitsTestStudiable studiable;
  struct Case {
    int type;
    const WCHAR* withStudiable;
    const WCHAR* without;
  };
  // Types 1 to 3 are the units of the X, Y and Z axes. Types 7 to 10 are built from the X unit as
  // reciprocals and powers, while type 11 is the cube of the Z unit, which is why it reads nm3.
  // Degrees and percent do not depend on the studiable. Without one every axis counts as mm, and
  // types outside the known range give empty text.
  const Case cases[] = {
      {0, u"", u""},
      {1, u"\u00B5m", u"mm"},
      {2, u"mm", u"mm"},
      {3, u"nm", u"mm"},
      {4, u"\u00B0", u"\u00B0"},
      {5, u"%", u"%"},
      {6, u"", u""},
      {7, u"1/\u00B5m", u"1/mm"},
      {8, u"1/\u00B5m2", u"1/mm2"},
      {9, u"\u00B5m2", u"mm2"},
      {10, u"\u00B5m3", u"mm3"},
      {11, u"nm3", u"mm3"},
      {12, u"", u""},
      {-1, u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitTextForUnitType(c.type, &studiable), CString(c.withStudiable)) << c.type;
    EXPECT_EQ(UnitTextForUnitType(c.type, nullptr), CString(c.without)) << c.type;
  }
}

TEST(StudiableUnits, CutoffsAndMotifLimitsUseTheXUnit) {
  const CUnitsTestStudiable studiable;  // X in µm
  {
    UnitSystemScope metric(TRUE);
    // The studiable's X unit takes the place of the unit text: 0.8 mm is shown as 800 µm. A null
    // studiable falls back to mm.
    EXPECT_DOUBLE_EQ(CutoffToDisplayUnitForStudiable(0.8, &studiable, CurrentComputationContext()), 800);
    EXPECT_DOUBLE_EQ(CutoffToDisplayUnitForStudiable(0.8, nullptr, CurrentComputationContext()), 0.8);
    EXPECT_DOUBLE_EQ(CutoffFromDisplayUnitForStudiable(800, &studiable, CurrentComputationContext()), 0.8);
    EXPECT_DOUBLE_EQ(MotifLimitToMm(&studiable, 500, CurrentComputationContext()), 0.5);
    EXPECT_DOUBLE_EQ(MotifLimitFromMm(&studiable, 0.5, CurrentComputationContext()), 500);
    EXPECT_DOUBLE_EQ(MotifLimitFromMm(nullptr, 0.5, CurrentComputationContext()), 0.5);
  }
  UnitSystemScope imperial(FALSE);
  // The imperial setting overrides the studiable's µm: the cut-off appears as the paired 0.03 in,
  // not as 800.
  EXPECT_DOUBLE_EQ(CutoffToDisplayUnitForStudiable(0.8, &studiable, CurrentComputationContext()), 0.03);
  EXPECT_DOUBLE_EQ(CutoffToDisplayUnitForStudiable(1, nullptr, CurrentComputationContext()), 1 / 25.4);
  // The pairs are tried before the axis unit. 0.1 is a known inch value and gives 2.5 mm, although
  // X is in µm; 3 is not, so the next line reads it as 3 µm.
  EXPECT_DOUBLE_EQ(MotifLimitToMm(&studiable, 0.1, CurrentComputationContext()), 2.5);
  EXPECT_DOUBLE_EQ(MotifLimitToMm(&studiable, 3, CurrentComputationContext()), 0.003);
  EXPECT_DOUBLE_EQ(MotifLimitToMm(nullptr, 1, CurrentComputationContext()), 25.4);
  // The way back uses the same pairs: 12.5 mm gives 0.5 in, not 12500 µm.
  EXPECT_DOUBLE_EQ(MotifLimitFromMm(&studiable, 12.5, CurrentComputationContext()), 0.5);
}
