#include <gtest/gtest.h>

#include <cmath>

#include "MicroValleys.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

TEST(MicroValleys, StraightSkeletonBecomesChainsOfTenPoints) {
  // A one-point-wide line of 25 points along row 5 (columns 3..27).
  auto K = MakeSurface(32, 11, [](int x, int y) { return y == 5 && x >= 3 && x <= 27 ? 1 : 0; });
  CountSkeletonNeighbours(*K);
  EXPECT_EQ(K->At(3, 5), 1);   // end point
  EXPECT_EQ(K->At(10, 5), 2);  // line point
  auto S = fixtures::Metric(MakeSurface(32, 11, [](int, int y) { return y == 5 ? 0 : 100; }));
  CSKVectorArray vectors;
  int n = 0;
  VectorizeValleySkeleton(*K, *S, vectors, n);
  ASSERT_EQ(n, 3);  // 23 line points: 10, 10 and 3
  EXPECT_NEAR(vectors[0].x1 * 31, 4, 1e-9);
  EXPECT_NEAR(vectors[0].x2 * 31, 14, 1e-9);
  EXPECT_NEAR(vectors[1].x1 * 31, 14, 1e-9);
  EXPECT_NEAR(vectors[2].x2 * 31, 27, 1e-9);  // stopped on the end point
  EXPECT_NEAR(vectors[0].y1 * 10, 5, 1e-9);
  EXPECT_NEAR(vectors[0].dDepth, 0.1, 1e-9);  // 100 nm below the highest point, in um
  ComputeValleyVectorLengths(*S, vectors, n);
  EXPECT_NEAR(vectors[0].dLength, 0.010, 1e-12);  // 10 steps of 1 um

  double total, largest, mean;
  ValleyNetworkStatistics(n, total, vectors, largest, mean, 0.0, 1.0);
  EXPECT_NEAR(total, 0.010 + 0.010 + 0.003, 1e-12);
  EXPECT_NEAR(mean, 0.1, 1e-9);
  ValleyNetworkStatistics(n, total, vectors, largest, mean, 0.5, 1.0);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(mean, 0);
}

TEST(MicroValleys, BuildingBlocks) {
  // The ring test finds the bottom of a V groove and nothing on its flanks; a narrow surface nothing.
  auto groove = MakeSurface(12, 12, [](int, int y) { return 100 * std::abs(y - 6); });
  auto V = DetectValleyPoints(*groove);
  EXPECT_EQ(V->At(5, 6), 1);
  EXPECT_EQ(V->At(5, 4), 0);
  auto narrow = MakeSurface(4, 12, [](int, int y) { return 100 * std::abs(y - 6); });
  EXPECT_EQ(DetectValleyPoints(*narrow)->GetZMax(), 0);

  auto D = DilateBinaryMap(*V);
  EXPECT_EQ(D->At(5, 5), 1);
  EXPECT_EQ(D->At(5, 4), 0);

  const std::array<bool, 256> table = BuildThinningTable("X1X000X1");
  EXPECT_TRUE(table[0b01000001]);   // left and up set, the other side clear
  EXPECT_TRUE(table[0b00010100]);   // its half-turn: down and right
  EXPECT_FALSE(table[0b01010101]);

  // A bar three points thick thins to fewer points without breaking.
  auto bar = MakeSurface(20, 9, [](int x, int y) { return x >= 3 && x <= 16 && y >= 3 && y <= 5 ? 1 : 0; });
  ThinSkeleton(*bar);
  for (int x = 5; x <= 14; ++x) {
    int n = 0;
    for (int y = 0; y < 9; ++y) n += bar->At(x, y) != 0;
    EXPECT_EQ(n, 1) << x;
  }

  std::unique_ptr<CKXMatrix16> m;
  auto ramp = MakeSurface(9, 3, [](int x, int) { return 10 * x; });
  ASSERT_EQ(MovingAverageSmooth(ramp.get(), m, 2, 1, CurrentComputationContext(), CProxyBarGraph(nullptr)), 1);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(m->At(x, 1) - m->At(0, 1), 10 * x);  // symmetric windows keep a ramp
}

TEST(MicroValleys, GroovedSurfaceGivesVectorsAlongTheGroove) {
  auto s = fixtures::Metric(MakeSurface(64, 48, [](int x, int y) {
    return static_cast<LONG>(2000 * std::min(std::abs(y - 24), 6) + (x * 13 + y * 7) % 11);
  }));
  CSKVectorArray vectors;
  int n = 0;
  std::unique_ptr<CKXMatrix16> smoothed;
  ASSERT_EQ(ComputeMicroValleyNetwork(s.get(), vectors, n, smoothed, nullptr, CurrentComputationContext()), 1);
  ASSERT_TRUE(smoothed);
  ASSERT_GT(n, 0);
  int nOnGroove = 0;
  for (int k = 0; k < n; ++k)
    if (std::fabs(vectors[k].y1 * 47 - 24) <= 2 && std::fabs(vectors[k].y2 * 47 - 24) <= 2) ++nOnGroove;
  EXPECT_GT(nOnGroove, 0);
  EXPECT_EQ(ComputeMicroValleyNetwork(nullptr, vectors, n, smoothed, nullptr, CurrentComputationContext()), 0);
}
