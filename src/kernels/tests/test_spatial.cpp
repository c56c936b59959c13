#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

#include "FilterPrefs.h"
#include "KernelTestHelpers.h"
#include "ProfileAccess.h"
#include "registry_fixture.h"
#include "SpatialFilter.h"
#include "resource.h"
#include "ComputationContext.h"
#include "ComputationSettings.h"

using namespace k2test;

namespace {

std::unique_ptr<CKXMatrix16> Take(CKXMatrix16* p) { return std::unique_ptr<CKXMatrix16>(p); }

// What the operators hand the filters: the end-effect method of the settings; no message receiver.
CComputationContext Caller() { return FilteringContext(nullptr); }

std::unique_ptr<CKXMatrix16> OneToNine() {
  return MakeSurface(3, 3, [](int i, int j) { return static_cast<LONG>(1 + i + 3 * j); });
}

void SetMasked(CKXMatrix16& m, int i, int j) {
  if (!m.GetMask()) {
    CMask* p = new CMask(m.m_nx, m.m_ny);
    p->Fill(MASK_MEASURED);
    m.SetMask(p);
  }
  m.GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
}

}  // namespace

TEST(SpatialMedian, CentreValuesOfTheSortedWindow) {
  auto m = OneToNine();
  auto r = Take(SpatialMedianFilter(m.get(), 3, 3, FALSE, Caller()));
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 1, 1), 4.0);  // (5 + 4) / 2: fifth and sixth largest
  // One non-measured cell: the median of the eight others, the mean of the fourth and fifth largest.
  SetMasked(*m, 0, 0);  // the value 1
  r = Take(SpatialMedianFilter(m.get(), 3, 3, FALSE, Caller()));
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 1, 1), 5.0);  // (6 + 5) / 2 truncated
  EXPECT_EQ(r->GetMask()->Cell(0, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(r->GetMask()->Cell(1, 1), MASK_MEASURED);
}

TEST(SpatialMedian, DenoisingKeepsCentresBetweenTheQuartiles) {
  struct Case {
    LONG centre;
    double expected;
  } cases[] = {{6, 6.0}, {3, 3.0}, {100, 5.0}, {-50, 3.0}};
  for (const Case& c : cases) {
    auto m = OneToNine();
    m->At(1, 1) = c.centre;
    auto r = Take(SpatialMedianFilter(m.get(), 3, 3, TRUE, Caller()));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(HeightInSteps(*r, 1, 1), c.expected) << c.centre;
  }
}

TEST(SpatialMeanMinMax, ImpulseAndStep) {
  auto imp = MakeSurface(9, 9, [](int i, int j) { return (i == 4 && j == 4) ? 900 : 0; });
  auto mean = Take(SpatialMeanFilter(imp.get(), 3, 3, Caller()));
  ASSERT_TRUE(mean);
  const double base = HeightInSteps(*mean, 0, 0);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i)
      EXPECT_DOUBLE_EQ(HeightInSteps(*mean, i, j) - base, (std::abs(i - 4) <= 1 && std::abs(j - 4) <= 1) ? 100 : 0);

  // A step profile: the maximum moves it two points earlier, the minimum two later; a 5 x 5 window
  // on a profile is a 5 x 1 window.
  auto step = MakeSurface(30, 1, [](int i, int) { return i >= 10 ? 100 : 0; });
  auto mx = Take(SpatialMaximumFilter(step.get(), 5, 5, Caller()));
  auto mn = Take(SpatialMinimumFilter(step.get(), 5, 1, Caller()));
  ASSERT_TRUE(mx && mn);
  for (int i = 0; i < 30; ++i) {
    // the heights go through the result's (normalised) unit: zero is zero up to rounding
    EXPECT_NEAR(HeightInSteps(*mx, i, 0), i >= 8 ? 100 : 0, 1e-9) << i;
    EXPECT_NEAR(HeightInSteps(*mn, i, 0), i >= 12 ? 100 : 0, 1e-9) << i;
  }
}

TEST(SpatialMeanMinMax, EdgesReadTheMirroredExtension) {
  // Default end effect: mirror about the edge sample. A ramp's first mean is (2 z1 + z0) / 3.
  auto ramp = MakeSurface(10, 1, [](int i, int) { return 30 * i; });
  auto r = Take(SpatialMeanFilter(ramp.get(), 3, 1, Caller()));
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 0, 0), 20.0);
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 9, 0), 250.0);  // (2 * 240 + 270) / 3
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 5, 0), 150.0);
}

class SpatialEndEffects : public RegistryTest {};

TEST_F(SpatialEndEffects, PointSymmetrySaturatesInsteadOfWrapping) {
  // 2 x 2e9 - 0 does not fit 32 bits: the margin holds the largest height, not a wrapped negative.
  ASSERT_TRUE(ShellWriteProfileInt(u"Settings\\EndEffects", u"EEMethod", 2));
  auto edge = MakeSurface(4, 1, [](int i, int) { return i == 0 ? 2000000000 : 0; });
  auto r = Take(SpatialMeanFilter(edge.get(), 3, 1, Caller()));
  ASSERT_TRUE(r);
  EXPECT_NEAR(HeightInSteps(*r, 0, 0), (2147483647.0 + 2000000000.0) / 3, 16.0);
}

TEST(SpatialConvolution, GaussianAndSobelRules) {
  auto imp = MakeSurface(7, 7, [](int i, int j) { return (i == 3 && j == 3) ? 1600 : 0; });
  auto g = Take(SpatialConvolutionFilter(imp.get(), g_SpatialGaussianKernel, 3, 3, IDS_FILTER_GAUSSIAN, FALSE,
                                         Caller()));
  ASSERT_TRUE(g);
  const double base = HeightInSteps(*g, 0, 0);
  EXPECT_DOUBLE_EQ(HeightInSteps(*g, 3, 3) - base, 400.0);
  EXPECT_DOUBLE_EQ(HeightInSteps(*g, 2, 3) - base, 200.0);
  EXPECT_DOUBLE_EQ(HeightInSteps(*g, 2, 2) - base, 100.0);

  // A ramp along X through Sobel X: 8 times the slope, with the slope's finishing.
  auto ramp = MakeSurface(8, 6, [](int i, int) { return 10 * i; });
  ramp->m_dZOffset = 5.0;
  auto sx = Take(SpatialConvolutionFilter(ramp.get(), g_SpatialSobelXKernel, 3, 3, IDS_FILTER_SOBEL, TRUE,
                                          Caller()));
  ASSERT_TRUE(sx);
  EXPECT_EQ(sx->At(4, 3), 80);
  EXPECT_TRUE(sx->GetStepUnit(3).IsEmpty());
  EXPECT_TRUE(sx->GetLengthUnit(3).IsEmpty());
  EXPECT_EQ(sx->m_dZOffset, 0.0);
  EXPECT_TRUE(sx->m_bZAbsolute);

  // Next to a non-measured point: Sobel drops the point and keeps its height, the Gaussian keeps it
  // with the weighted mean of its measured neighbours.
  auto flat = MakeSurface(6, 6, [](int i, int) { return i == 3 ? 1000 : 40; });
  SetMasked(*flat, 3, 2);
  auto s2 = Take(SpatialConvolutionFilter(flat.get(), g_SpatialSobelXKernel, 3, 3, IDS_FILTER_SOBEL, TRUE,
                                          Caller()));
  auto g2 = Take(SpatialConvolutionFilter(flat.get(), g_SpatialGaussianKernel, 3, 3, IDS_FILTER_GAUSSIAN, FALSE,
                                          Caller()));
  ASSERT_TRUE(s2 && g2);
  EXPECT_EQ(s2->GetMask()->Cell(2, 2), MASK_NOT_MEASURED);
  EXPECT_EQ(s2->At(2, 2), 40);
  EXPECT_EQ(g2->GetMask()->Cell(2, 2), MASK_MEASURED);
  // Weights 1 2 1 / 2 4 2 / 1 2 1 without the middle right (2): column 3 holds 1000 at weights 1 and 1.
  EXPECT_DOUBLE_EQ(HeightInSteps(*g2, 2, 2) - HeightInSteps(*g2, 0, 0), (40 * 12 + 1000 * 2) / 14 - 40);  // truncated
}

TEST(SpatialFilters, NonMeasuredPointsStayNonMeasuredInEveryFilter) {
  for (int type = 0; type <= 9; ++type) {
    auto m = MakeSurface(12, 10, [](int i, int j) { return 7 * i - 3 * j + (i * j) % 5; });
    SetMasked(*m, 5, 5);
    auto r = Take(ApplySpatialFilterByType(m.get(), type, 3, 3,
                                           Caller()));
    ASSERT_TRUE(r) << type;
    ASSERT_TRUE(r->GetMask()) << type;
    EXPECT_EQ(r->GetMask()->Cell(5, 5), MASK_NOT_MEASURED) << type;
    EXPECT_EQ(r->m_nx, 12);
    EXPECT_EQ(r->m_ny, 10);
  }
  // A profile keeps its mask too.
  auto p = MakeSurface(20, 1, [](int i, int) { return i; });
  SetMasked(*p, 7, 0);
  auto r = Take(SpatialMeanFilter(p.get(), 3, 3, Caller()));
  ASSERT_TRUE(r && r->GetMask());
  EXPECT_EQ(r->GetMask()->Cell(7, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(ApplySpatialFilterByType(p.get(), 10, 3, 3, Caller()), nullptr);
}

TEST(SpatialGradient, DirectionalWeights) {
  // 5 x 1 along the row: sin(-pi/2), sin(-pi/4), 0, sin(pi/4), sin(pi/2).
  auto rx = MakeSurface(12, 6, [](int i, int) { return 10 * i; });
  auto gx = Take(SpatialGradientFilter(rx.get(), 5, 1, Caller()));
  ASSERT_TRUE(gx);
  EXPECT_EQ(gx->At(6, 3), 54);  // 10 * (2 + 2 sin(pi/4)) truncated
  EXPECT_EQ(gx->m_dZOffset, 0.0);
  EXPECT_TRUE(gx->m_bZAbsolute);
  EXPECT_EQ(gx->GetZMax(), 54);  // range from the heights, not compacted
  // A single-point window has no direction: 0.
  auto g1 = Take(SpatialGradientFilter(rx.get(), 1, 1, Caller()));
  ASSERT_TRUE(g1);
  EXPECT_EQ(g1->At(6, 3), 0);
}

TEST(SpatialGradient, AColumnWindowIsTheRowWindowTurned) {
  // The same slope down a column as along a row, and any texture transposed with its window: the
  // column's weights were once taken by a whole division, -1 0 0 0 1, so columns read 40 where rows
  // read 54.
  const auto texture = [](int i, int j) { return (i * 37 + j * 11) % 23 * 5 + 3 * i; };
  for (int w : {3, 5, 7}) {
    SCOPED_TRACE(w);
    auto rows = MakeSurface(14, 9, texture);
    auto cols = MakeSurface(9, 14, [&](int i, int j) { return texture(j, i); });
    auto gx = Take(SpatialGradientFilter(rows.get(), w, 1, Caller()));
    auto gy = Take(SpatialGradientFilter(cols.get(), 1, w, Caller()));
    ASSERT_TRUE(gx && gy);
    for (int j = 0; j < 9; ++j)
      for (int i = 0; i < 14; ++i) ASSERT_EQ(gy->At(j, i), gx->At(i, j)) << i << "," << j;
  }
}

TEST(SpatialLaplacian, PlaneAndImpulse) {
  auto plane = MakeSurface(9, 9, [](int i, int j) { return 3 * i + 5 * j; });
  auto lp = Take(SpatialLaplacianFilter(plane.get(), 3, 3, Caller()));
  ASSERT_TRUE(lp);
  for (int j = 1; j < 8; ++j)
    for (int i = 1; i < 8; ++i) EXPECT_EQ(lp->At(i, j), 0);
  auto imp = MakeSurface(9, 9, [](int i, int j) { return (i == 4 && j == 4) ? 10 : 0; });
  auto li = Take(SpatialLaplacianFilter(imp.get(), 3, 3, Caller()));
  ASSERT_TRUE(li);
  EXPECT_EQ(li->At(4, 4), 80);
  EXPECT_EQ(li->At(3, 4), -10);
}

TEST(SpatialResidue, SourceMinusFiltered) {
  auto src = MakeSurface(10, 8, [](int i, int j) { return i * j; });
  auto flt = MakeSurface(10, 8, [](int i, int) { return i; });
  auto r = Take(SubtractSurfacesForResidue(flt.get(), src.get(), nullptr, CurrentComputationContext()));
  ASSERT_TRUE(r);
  const double base = HeightInSteps(*r, 0, 0);
  EXPECT_DOUBLE_EQ(HeightInSteps(*r, 4, 3) - base, 4 * 3 - 4);
  EXPECT_EQ(SubtractSurfacesForResidue(nullptr, src.get(), nullptr, CurrentComputationContext()), nullptr);
  EXPECT_TRUE(Take(SubtractSurfacesForResidue(src.get(), flt.get(), nullptr, CurrentComputationContext())));
  auto small = MakeSurface(4, 4, [](int, int) { return 0; });
  EXPECT_EQ(SubtractSurfacesForResidue(src.get(), small.get(), nullptr, CurrentComputationContext()), nullptr);  // source smaller than filtered
}

TEST(SpatialFilters, CancelReturnsNullAndResetsTheProgress) {
  auto m = MakeSurface(40, 40, [](int i, int j) { return i + j; });
  CCancellingBarGraph bar(2);
  CBarGraphScope scope(&bar);
  EXPECT_EQ(SpatialMedianFilter(m.get(), 3, 3, FALSE, Caller()), nullptr);
  EXPECT_GE(bar.m_nResets, 1);
  EXPECT_EQ(bar.GetDepth(), 0);
}

TEST(SpatialMedian, MatchesANaiveReferenceOnRandomData) {
  // Reference: edge-mirrored window, values sorted largest first, the median rules applied directly.
  unsigned seed = 7;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<LONG>((seed >> 16) % 200) - 100;
  };
  struct Case {
    int nx, ny, wx, wy;
  } cases[] = {{23, 17, 5, 5}, {20, 15, 4, 3}, {30, 1, 3, 3}, {12, 9, 1, 1}, {9, 11, 2, 6}};
  for (const Case& c : cases) {
    auto m = MakeSurface(c.nx, c.ny, [&](int, int) { return rnd(); });
    for (BOOL denoise : {FALSE, TRUE}) {
      auto r = Take(SpatialMedianFilter(m.get(), c.wx, c.wy, denoise,
                                        Caller()));
      ASSERT_TRUE(r);
      const int wy = c.ny == 1 ? 1 : c.wy, n = c.wx * wy;
      auto mirror = [](int k, int size) {
        const int v = k < 0 ? -k : (k >= size ? 2 * (size - 1) - k : k);
        return std::clamp(v, 0, size - 1);
      };
      const double base = HeightInSteps(*r, 0, 0) - r->At(0, 0);
      for (int y = 0; y < c.ny; ++y)
        for (int x = 0; x < c.nx; ++x) {
          std::vector<long long> v;
          for (int j = 0; j < wy; ++j)
            for (int i = 0; i < c.wx; ++i)
              v.push_back(m->At(mirror(x - c.wx / 2 + i, c.nx), mirror(y - wy / 2 + j, c.ny)));
          std::sort(v.begin(), v.end(), std::greater<long long>());
          auto at = [&](int k) { return v[std::min(k, n - 1)]; };
          long long expected = (at(n / 2) + at((n + 1) / 2)) / 2;
          if (denoise) {
            const long long centre = m->At(x, y);
            const long long lo = (at(3 * n / 4) + at((3 * n + 3) / 4)) / 2, hi = (at(n / 4) + at((n + 1) / 4)) / 2;
            if (lo <= centre && centre <= hi) expected = centre;
          }
          ASSERT_NEAR(r->At(x, y) + base, static_cast<double>(expected), 1e-6)
              << c.nx << "x" << c.ny << " w " << c.wx << "x" << c.wy << " at " << x << "," << y << " d" << denoise;
        }
    }
  }
}

TEST(SpatialMedian, LargeSurfacesSplitOverThreadsGiveTheSameMedians) {
  unsigned seed = 99;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<LONG>((seed >> 12) % 100000);
  };
  auto m = MakeSurface(1024, 512, [&](int, int) { return rnd(); });
  auto r = Take(SpatialMedianFilter(m.get(), 5, 5, FALSE, Caller()));
  ASSERT_TRUE(r);
  const double base = HeightInSteps(*r, 0, 0) - r->At(0, 0);
  for (int k = 0; k < 3000; ++k) {
    const int x = 2 + static_cast<int>(rnd() % 1020), y = 2 + static_cast<int>(rnd() % 508);
    std::vector<long long> v;
    for (int j = -2; j <= 2; ++j)
      for (int i = -2; i <= 2; ++i) v.push_back(m->At(x + i, y + j));
    std::sort(v.begin(), v.end(), std::greater<long long>());
    ASSERT_NEAR(r->At(x, y) + base, static_cast<double>((v[12] + v[13]) / 2), 1e-6) << x << "," << y;
  }
}

TEST(SpatialGradient, WindowsWithAHoleReadTheFilledCopy) {
  auto rx = MakeSurface(12, 10, [](int i, int) { return 10 * i; });
  rx->At(5, 5) = 1000000;  // stored under a non-measured point: must not reach the neighbours
  SetMasked(*rx, 5, 5);
  auto g = Take(SpatialGradientFilter(rx.get(), 5, 1, Caller()));
  auto l = Take(SpatialLaplacianFilter(rx.get(), 3, 3, Caller()));
  ASSERT_TRUE(g && l);
  EXPECT_NEAR(g->At(4, 5), 54, 1);
  EXPECT_EQ(g->GetMask()->Cell(4, 5), MASK_MEASURED);
  EXPECT_EQ(g->GetMask()->Cell(5, 5), MASK_NOT_MEASURED);
  EXPECT_NEAR(l->At(4, 4), 0, 1);
}

namespace {

std::vector<TUserMessage> g_told;
void Told(const TUserMessage& m) { g_told.push_back(m); }

}  // namespace

TEST(SpatialFilters, TellNothingWhileTheKernelWarningsAreOff) {
  // A window far larger than memory: every filter that takes it fails before it computes anything,
  // and says so to its context's receiver, unless the context has the kernels' warnings off (as a
  // parameter list passes it down); the caller's context keeps its own.
  auto m = MakeSurface(8, 8, [](int i, int j) { return 7 * i - 3 * j; });
  CComputationContext caller = Caller();
  caller.SetMessageReceiver(Told);
  const CComputationContext silenced = caller.WithoutKernelWarnings();
  ASSERT_EQ(1, caller.KernelWarningsEnabled);
  const int wide = 1 << 30;
  int nFailed = 0;
  for (int type = 0; type <= 9; ++type) {
    g_told.clear();
    const bool failed = !Take(ApplySpatialFilterByType(m.get(), type, wide, wide, caller));
    nFailed += failed;
    ASSERT_EQ(failed ? 1u : 0u, g_told.size()) << type;
    if (failed) EXPECT_EQ(static_cast<UINT>(IDS_ERR_NOT_ENOUGH_MEMORY), g_told[0].nId) << type;
    g_told.clear();
    EXPECT_EQ(failed, !Take(ApplySpatialFilterByType(m.get(), type, wide, wide, silenced))) << type;
    EXPECT_TRUE(g_told.empty()) << type;
  }
  EXPECT_GT(nFailed, 0);
  EXPECT_EQ(Told, caller.GetMessageReceiver());
  EXPECT_EQ(nullptr, silenced.GetMessageReceiver());
}
