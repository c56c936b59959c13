#include <gtest/gtest.h>

#include "DifferenceVolume.h"
#include "NoValue.h"
#include "SurfaceFixtures.h"

TEST(DifferenceVolume, PointsUsedInBoth) {
  // Two planes 1000 nm apart on 4 x 3 points of 1 um: 12 points x 1 um x 1 um2 = 12e-9 mm3.
  auto a = fixtures::PlaneSurface(4, 3, 0, 0, 0), b = fixtures::PlaneSurface(4, 3, 0, 0, 1000);
  EXPECT_NEAR(ComputeAbsoluteDifferenceVolume(a.get(), b.get()), 12e-9, 1e-15);
  EXPECT_NEAR(ComputeAbsoluteDifferenceVolume(b.get(), a.get()), 12e-9, 1e-15);
  EXPECT_EQ(ComputeAbsoluteDifferenceVolume(nullptr, b.get()), NO_VALUE);
  // One mask: its measured points. Two: the second's, less what the first marks not measured (an
  // outline cell of the first does not exclude).
  CMask* ma = AddMask(*a);
  ma->Cell(0, 0) = MASK_NOT_MEASURED;
  ma->Cell(1, 0) = MASK_OUTLINE;
  EXPECT_NEAR(ComputeAbsoluteDifferenceVolume(a.get(), b.get()), 10e-9, 1e-15);
  CMask* mb = AddMask(*b);
  mb->Cell(3, 2) = MASK_NOT_MEASURED;
  EXPECT_NEAR(ComputeAbsoluteDifferenceVolume(a.get(), b.get()), 10e-9, 1e-15);
}
