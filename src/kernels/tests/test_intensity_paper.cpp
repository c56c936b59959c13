#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "IntensityThreshold.h"
#include "KernelTestUtils.h"
#include "NoValue.h"
#include "PaperSmoothness.h"
#include "ComputationContext.h"

namespace {

// Heights 1..6 in a 3 x 2 map; intensities with the given samples, Z step 1 in its length unit.
struct TMaps {
  std::unique_ptr<CKXMatrix16> heights = MakeSurface(3, 2, [](int x, int y) { return 1 + x + 3 * y; });
  std::unique_ptr<CKXMatrix16> intensity;
  explicit TMaps(std::initializer_list<LONG> values) {
    auto it = values.begin();
    intensity = MakeSurface(3, 2, [&](int, int) { return *it++; });
    intensity->m_dZStep = 1;
    intensity->m_dZRatio = 1;
  }
};

}  // namespace

TEST(IntensityThreshold, Treatments) {
  // Intensity minimum 10; a threshold of 5 is level 15: points 0, 1 and 4 are invalid.
  const std::initializer_list<LONG> intensity = {10, 12, 20, 30, 14, 15};
  struct TCase {
    int nTreatment;
    std::vector<LONG> expected;
  };
  const TCase cases[] = {
      {INTENSITY_KEEP, {1, 2, 3, 4, 5, 6}},
      {INTENSITY_HOLD_LAST_VALID, {0, 0, 3, 4, 4, 6}},
      {INTENSITY_VALID_MINIMUM, {3, 3, 3, 4, 3, 6}},
      {INTENSITY_ZERO, {0, 0, 3, 4, 0, 6}},
      {INTENSITY_NON_MEASURED, {1, 2, 3, 4, 5, 6}},
  };
  for (const TCase& c : cases) {
    TMaps m(intensity);
    ASSERT_EQ(ApplyIntensityThreshold(m.intensity.get(), m.heights.get(), c.nTreatment, 5.0, CurrentComputationContext()), 1) << c.nTreatment;
    EXPECT_EQ(Samples(*m.heights), c.expected) << c.nTreatment;
    EXPECT_EQ(m.heights->GetZMax(), *std::max_element(c.expected.begin(), c.expected.end()));
    if (c.nTreatment == INTENSITY_NON_MEASURED) {
      const CMask* pMask = m.heights->GetMask();
      ASSERT_TRUE(pMask);
      EXPECT_EQ(pMask->Cell(0, 0), MASK_NOT_MEASURED);
      EXPECT_EQ(pMask->Cell(1, 1), MASK_NOT_MEASURED);
      EXPECT_EQ(pMask->Cell(2, 0), MASK_MEASURED);
    }
  }
}

TEST(IntensityThreshold, EdgesAndRefusals) {
  {
    TMaps m({10, 12, 20, 30, 14, 15});
    ASSERT_EQ(ApplyIntensityThreshold(m.intensity.get(), m.heights.get(), INTENSITY_ZERO, 0.0, CurrentComputationContext()), 1);
    EXPECT_EQ(Samples(*m.heights), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));  // all valid
  }
  {
    TMaps m({10, 12, 20, 30, 14, 15});
    ASSERT_EQ(ApplyIntensityThreshold(m.intensity.get(), m.heights.get(), INTENSITY_VALID_MINIMUM, 100.0, CurrentComputationContext()), 1);
    EXPECT_EQ(m.heights->At(0, 0), std::numeric_limits<LONG>::max());
  }
  TMaps m({10, 12, 20, 30, 14, 15});
  auto other = MakeSurface(2, 3, [](int, int) { return 0; });
  EXPECT_EQ(ApplyIntensityThreshold(other.get(), m.heights.get(), INTENSITY_ZERO, 5.0, CurrentComputationContext()), 0);
  EXPECT_EQ(ApplyIntensityThreshold(m.intensity.get(), m.heights.get(), 6, 5.0, CurrentComputationContext()), 0);
  EXPECT_EQ(ApplyIntensityThreshold(nullptr, m.heights.get(), 1, 5.0, CurrentComputationContext()), 0);
  EXPECT_EQ(Samples(*m.heights), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
}

TEST(IntensityThreshold, RegriddingKeepsThePlaneOfTheValidPoints) {
  // A plane z = 100 x + 1000 y over 12 x 10; a band of invalid points in the middle columns.
  auto heights = MakeSurface(12, 10, [](int x, int y) { return 100 * x + 1000 * y; });
  auto intensity = MakeSurface(12, 10, [](int x, int) { return (x == 5 || x == 6) ? 0 : 50; });
  intensity->m_dZStep = 1;
  intensity->m_dZRatio = 1;
  ASSERT_EQ(ApplyIntensityThreshold(intensity.get(), heights.get(), INTENSITY_REGRID, 10.0, CurrentComputationContext()), 1);
  // Inverse-distance weights flatten the plane a little; the heights stay absolute and in order.
  EXPECT_NEAR(heights->At(0, 0), 0, 1000);
  EXPECT_NEAR(heights->At(5, 5), 5500, 1000);
  EXPECT_NEAR(heights->At(11, 9), 10100, 1000);
  EXPECT_LT(heights->At(4, 5), heights->At(7, 5));
}

TEST(PaperSmoothness, ClosedFormsAndBranches) {
  // A two-level surface (+h, -h in equal parts): Sa = Sq = h. h = 4 um exactly takes the second
  // pairs for Bekk1 and PPS1; Sq = 4 takes the second pair too.
  auto s = MakeSurface(10, 10, [](int x, int) { return x < 5 ? 4000 : -4000; });
  s->SetStepUnit(AXIS_Z, u"nm");
  s->SetLengthUnit(AXIS_Z, u"\u00B5m");
  s->m_dZStep = 1;
  s->m_dZRatio = 1000;
  TPaperParameters p{};
  ComputePaperParameters(s.get(), p);
  EXPECT_DOUBLE_EQ(p.dBekk1, std::pow(4 * 0.0809192425958893, -2.6157467957101757));
  EXPECT_DOUBLE_EQ(p.dPps1, (4 - 0.3119) * 1.4865467518953472);
  EXPECT_DOUBLE_EQ(p.dBekk2, std::pow(4 * 0.06290495061961376, -2.6157467957101757));
  EXPECT_DOUBLE_EQ(p.dPps2, (4 - 0.4126) * 1.157675387821255);
  EXPECT_DOUBLE_EQ(p.dB1, std::pow(4 * 1.2294074256208507, 3.6509675063891933));
  EXPECT_GT(p.dB2, 0);

  // The same surface in nanometres: same Bekk and PPS; Sa = 6 takes the first pairs.
  auto t = MakeSurface(10, 10, [](int x, int) { return x < 5 ? 6000 : -6000; });
  t->SetStepUnit(AXIS_Z, u"nm");
  t->SetLengthUnit(AXIS_Z, u"nm");
  t->m_dZStep = 1;
  t->m_dZRatio = 1;
  ComputePaperParameters(t.get(), p);
  EXPECT_DOUBLE_EQ(p.dBekk1, std::pow(6 * 0.07418947993174568, -2.57201646090535));
  EXPECT_DOUBLE_EQ(p.dPps2, (6 - 0.3443) * 1.095290251916758);

  // Flat: infinite Bekk1, PPS1 about -0.4637; no surface: no value.
  auto flat = MakeSurface(4, 4, [](int, int) { return 0; });
  ComputePaperParameters(flat.get(), p);
  EXPECT_TRUE(std::isinf(p.dBekk1));
  EXPECT_NEAR(p.dPps1, -0.4637, 1e-4);
  ComputePaperParameters(nullptr, p);
  EXPECT_EQ(p.dBekk1, NO_VALUE);
  EXPECT_EQ(p.dB2, NO_VALUE);
}
