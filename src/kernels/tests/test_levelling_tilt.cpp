#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "KernelTestHelpers.h"
#include "ComputationContext.h"
#include "NumbersPrefs.h"
#include "TiltRotation.h"

using namespace k2test;

TEST(TiltRotation, ZeroAnglesGiveAnExactClone) {
  auto m = MakeSurface(20, 10, [](int i, int j) { return i * 7 - j; });
  std::unique_ptr<CKXMatrix16> r(RotateStudiableByTilt(m.get(), 0.0, 0.0, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsEqual(m.get()));
  EXPECT_EQ(RotateStudiableByTilt(nullptr, 0.1, 0.0, FALSE, CurrentComputationContext()), nullptr);
}

TEST(TiltRotation, ProfileKeepsItsNonMeasuredRun) {
  // A slope of 0.01 (10 nm per 1 um step) rotated flat.
  auto p = MakeSurface(100, 1, [](int i, int) { return 10 * i; });
  CMask* mask = new CMask(100, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 40; i < 50; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  p->SetMask(mask);
  std::unique_ptr<CKXMatrix16> r(RotateStudiableByTilt(p.get(), std::atan(0.01), 0.0, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->GetMask());
  for (int i = 41; i < 49; ++i) EXPECT_EQ(r->GetMask()->Cell(i, 0), MASK_NOT_MEASURED) << i;
  for (int i : {10, 30, 60, 90}) EXPECT_EQ(r->GetMask()->Cell(i, 0), MASK_MEASURED) << i;
  // The measured part lies flat.
  EXPECT_NEAR(HeightInSteps(*r, 80, 0) - HeightInSteps(*r, 20, 0), 0.0, 1.0);
}

TEST(TiltRotation, SurfaceKeepsItsPointsWithinGridding) {
  auto s = MakeSurface(60, 40, [](int i, int) { return 20 * i; });
  std::unique_ptr<CKXMatrix16> r(RotateStudiableByTilt(s.get(), std::atan(0.02), 0.0, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->m_nx, 60);
  EXPECT_EQ(r->m_ny, 40);
  const CMask* pMask = r->GetMask();
  const INT_PTR measured = pMask ? pMask->CountValue(MASK_MEASURED) : 60 * 40;
  EXPECT_GE(measured, 60 * 40 * 9 / 10);
  // The tilt is gone.
  EXPECT_NEAR(HeightInSteps(*r, 50, 20) - HeightInSteps(*r, 10, 20), 0.0, 2.0);
}

TEST(TiltRotation, SurfaceTiltedBothWaysLiesFlatAndKeepsItsHole) {
  // A plane rising along X and Y, with a non-measured hole in the middle.
  auto s = MakeSurface(60, 40, [](int i, int j) { return 20 * i + 10 * j; });
  CMask* mask = new CMask(60, 40);
  mask->Fill(MASK_MEASURED);
  for (int j = 18; j < 22; ++j)
    for (int i = 28; i < 32; ++i) mask->Cell(i, j) = MASK_NOT_MEASURED;
  s->SetMask(mask);
  const double zmm = s->GetStepMm(3);
  const double a = std::atan(20 * zmm / s->GetStepMm(1));
  // After the turn about Y the Y slope is scaled by cos(a).
  const double b = std::atan(10 * zmm * std::cos(a) / s->GetStepMm(2));
  std::unique_ptr<CKXMatrix16> r(RotateStudiableByTilt(s.get(), a, b, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->m_nx, 60);
  ASSERT_EQ(r->m_ny, 40);
  const CMask* pMask = r->GetMask();
  ASSERT_TRUE(pMask);
  // The gridding narrows the hole, the dilation widens it back; it stays put.
  for (int j = 18; j < 22; ++j)
    for (int i = 28; i < 32; ++i) EXPECT_EQ(pMask->Cell(i, j), MASK_NOT_MEASURED) << i << "," << j;
  EXPECT_EQ(pMask->Cell(25, 20), MASK_MEASURED);
  EXPECT_EQ(pMask->Cell(30, 24), MASK_MEASURED);
  for (auto [i, j] : {std::pair{10, 10}, {50, 10}, {10, 30}, {50, 30}}) {
    ASSERT_EQ(pMask->Cell(i, j), MASK_MEASURED) << i << "," << j;
    // Heights in millimetres, relative to a far corner: the plane is gone to within a source step.
    const double dz = r->ZStepsToMm(r->At(i, j) - r->At(5, 5));
    EXPECT_NEAR(dz, 0.0, 2 * zmm) << i << "," << j;
  }
  // The lengths along the surface are kept: the extent grows by 1 / cos.
  EXPECT_NEAR(r->GetXLengthMm(), s->GetXLengthMm() / std::cos(a), 0.02 * s->GetXLengthMm());
}
