#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "List.h"
#include "DIB.h"
#include "Lpe.h"
#include "Snake.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct TBump {
  int x, y;
  double dAmplitude, dSigma;
};

// Gaussian bumps on a flat floor at 0, in Z steps. With sigma 4 and 40 points between centres the
// tails round to 0 more than 15 points before they meet, so the floor between them is exactly flat.
std::unique_ptr<CKXMatrix16> Bumps(int nx, int ny, const std::vector<TBump>& bumps, int nSign = 1) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      double z = 0;
      for (const TBump& b : bumps) {
        const double r2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
        z += b.dAmplitude * std::exp(-r2 / (2 * b.dSigma * b.dSigma));
      }
      m->At(x, y) = nSign * std::lround(z);
    }
  m->RecomputeZRange();
  return m;
}

// Three by two bumps of amplitudes 1000 to 1500.
std::vector<TBump> Grid() {
  std::vector<TBump> bumps;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) bumps.push_back({20 + 40 * i, 20 + 40 * j, 1000.0 + 100 * (i + 3 * j), 4.0});
  return bumps;
}

std::set<std::pair<int, int>> Extrema(const CLpe& lpe) {
  int n = 0;
  std::unique_ptr<CPoint[]> list = lpe.GetExtremumList(n);
  std::set<std::pair<int, int>> s;
  for (int i = 0; i < n; ++i) s.insert({list[i].x, list[i].y});
  return s;
}

int KeptCount(const CLpe& lpe) {
  int n = 0;
  lpe.GetMotifCount(n);
  return n;
}

}  // namespace

// Peaks of the bumps, and pits of the same bumps turned upside down: one motif per bump at its
// centre, its height the amplitude and its volume 2 pi A sigma^2 (the floor is the saddle level; the
// rounding of the samples stays far below the 0.2 % allowed).
TEST(LpeKeptMotifs, BumpsGiveOneMotifEachWithClosedFormMeasures) {
  const std::vector<TBump> bumps = Grid();
  for (int nSign : {1, -1}) {
    SCOPED_TRACE(nSign);
    auto surface = Bumps(120, 80, bumps, nSign);
    CLpe lpe(surface.get(), nSign > 0 ? 1 : 0, 16, 1.0);
    ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
    ASSERT_EQ(static_cast<int>(bumps.size()), KeptCount(lpe));
    std::set<std::pair<int, int>> centres;
    for (const TBump& b : bumps) centres.insert({b.x, b.y});
    EXPECT_EQ(centres, Extrema(lpe));
    const double dx = surface->GetStepMm(1), dy = surface->GetStepMm(2), dz = surface->GetStepMm(3);
    double dSumHeights = 0;
    for (int k = 0; k < KeptCount(lpe); ++k) {
      int c = -1, r = -1;
      ASSERT_EQ(1, lpe.GetMotifExtremum(k, c, r));
      const TBump* bump = nullptr;
      for (const TBump& b : bumps)
        if (b.x == c && b.y == r) bump = &b;
      ASSERT_NE(nullptr, bump);
      double h = 0, v = 0;
      ASSERT_EQ(1, lpe.GetKeptMotifHeight(k, h));
      ASSERT_EQ(1, lpe.GetKeptMotifVolume(k, v));
      EXPECT_NEAR(bump->dAmplitude * dz, h, 1e-9 * h);
      const double expected = 2 * PI * bump->dAmplitude * bump->dSigma * bump->dSigma * dx * dy * dz;
      EXPECT_NEAR(expected, v, 0.002 * expected);
      dSumHeights += h;
    }
    double dMean = 0;
    ASSERT_EQ(1, lpe.GetMeanHeight(dMean));
    EXPECT_NEAR(dSumHeights / KeptCount(lpe), dMean, 1e-12);
  }
}

// A bump of 40 steps among bumps of 1000 and more: merged by a height criterion between the two,
// kept without; an area criterion merges the small one whose motif is smaller; height then area
// prunes the survivors of the height run further.
TEST(LpeKeptMotifs, CriteriaMergeTheSmallBump) {
  std::vector<TBump> bumps = Grid();
  bumps.push_back({60, 40, 40.0, 1.5});
  auto surface = Bumps(120, 80, bumps);
  const double dz = surface->GetStepMm(3);
  const int k = static_cast<int>(Grid().size());

  CLpe free(surface.get(), 1, 16, 1.0);
  ASSERT_EQ(1, free.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, free.Run(1, 0, 0, 0));
  ASSERT_EQ(k + 1, KeptCount(free));
  // The areas of the small bump's motif and of the smallest big one.
  double dSmall = -1, dBig = 1e300;
  for (int i = 0; i < KeptCount(free); ++i) {
    int c = 0, r = 0;
    double a = 0;
    free.GetMotifExtremum(i, c, r);
    free.GetKeptMotifArea(i, a);
    if (c == 60 && r == 40)
      dSmall = a;
    else
      dBig = std::min(dBig, a);
  }
  ASSERT_GT(dSmall, 0);
  ASSERT_LT(dSmall, dBig);

  struct TCase {
    const char* name;
    bool bHeight, bArea;
    double dHeight, dArea;
    int nExpected;
  };
  const TCase cases[] = {
      {"no criterion", false, false, 0, 0, k + 1},
      {"height between", true, false, 500 * dz, 0, k},
      {"height below all", true, false, 10 * dz, 0, k + 1},
      {"area between", false, true, 0, (dSmall + dBig) / 2, k},
      {"area below all", false, true, 0, dSmall / 2, k + 1},
      {"height below all then area between", true, true, 10 * dz, (dSmall + dBig) / 2, k},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    CLpe lpe(surface.get(), 1, 16, 1.0);
    ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    int bKeep = 0;
    if (t.bHeight) {
      lpe.ResetCriteria();
      lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, t.dHeight);
      ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
      bKeep = 1;
    }
    lpe.ResetCriteria();
    if (t.bArea) lpe.EnableCriterion(LPE_CRITERION_AREA, 1, t.dArea);
    ASSERT_EQ(1, lpe.Run(1, bKeep, 0, 0));
    EXPECT_EQ(t.nExpected, KeptCount(lpe));
  }
}

// The extrema of the grid's bumps fall in the slices their amplitudes give (each in the middle of
// its slice); the top slice also takes the highest peak above it; nothing is counted without a
// motif list.
TEST(LpeKeptMotifs, PeaksPerSliceFollowTheAmplitudes) {
  const std::vector<TBump> bumps = Grid();
  auto surface = Bumps(120, 80, bumps);
  const double dz = surface->GetStepMm(3);
  CLpe lpe(surface.get(), 1, 16, 1.0);
  std::vector<int> counts{7};
  EXPECT_EQ(0, lpe.CountPeaksPerSlice(counts, 5, 0, 1500 * dz));
  EXPECT_EQ(std::vector<int>{7}, counts);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  const int n = 15;
  ASSERT_EQ(1, lpe.CountPeaksPerSlice(counts, n, -50 * dz, 1450 * dz));
  std::vector<int> expected(n, 0);
  for (const TBump& b : bumps) ++expected[std::min(n - 1, static_cast<int>((b.dAmplitude + 50) / 100))];
  EXPECT_EQ(expected, counts);
}

// The masks, labels and colour image of the kept motifs agree with the motif areas.
TEST(LpeKeptMotifs, MasksLabelsAndColourImageCoverTheMotifs) {
  auto surface = Bumps(120, 80, Grid());
  CLpe lpe(surface.get(), 1, 16, 1.0);
  EXPECT_EQ(nullptr, lpe.GetMotifMask(0, 1));
  EXPECT_EQ(nullptr, lpe.MakeMotifColourImage(nullptr));
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  const double dPoint = surface->GetStepMm(1) * surface->GetStepMm(2);
  std::unique_ptr<CDIB> image(lpe.MakeMotifColourImage(nullptr));
  ASSERT_NE(nullptr, image);
  std::unique_ptr<CKXMatrix16> labels(lpe.MakeLabelMatrix(-1, CProxyBarGraph()));
  ASSERT_NE(nullptr, labels);
  ASSERT_NE(nullptr, labels->GetMask());
  for (int k = 0; k < KeptCount(lpe); ++k) {
    SCOPED_TRACE(k);
    std::unique_ptr<CMask> whole(lpe.GetMotifMask(k, 1));
    std::unique_ptr<CMask> box(lpe.GetMotifMask(k, 0));
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, box);
    CRect r;
    ASSERT_EQ(1, lpe.GetMotifBoundingBox(k, r));
    EXPECT_EQ(r.Width() + 1, box->GetNx());
    EXPECT_EQ(r.Height() + 1, box->GetNy());
    double a = 0;
    lpe.GetKeptMotifArea(k, a);
    EXPECT_NEAR(a, whole->CountValue(MASK_MEASURED) * dPoint, 1e-9 * a);
    EXPECT_EQ(whole->CountValue(MASK_MEASURED), box->CountValue(MASK_MEASURED));
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        if (!whole->IsMeasured(x, y)) continue;
        const BYTE index = *image->GetPixelAddress(x, image->Height() - 1 - y);
        ASSERT_LT(index, 250);
        ASSERT_EQ(MASK_MEASURED, labels->GetMask()->Cell(x, y));
      }
  }
  EXPECT_EQ(nullptr, lpe.GetMotifMask(KeptCount(lpe), 1));
}

// Relabelling floods the 4-connected region of the start cell's value, border ring included.
TEST(LpeKeptMotifs, FloodRelabelCountsTheFourConnectedRegion) {
  CMask mask(4, 3);
  mask.Fill(0);
  // A lone corner cell, and four cells joined by their sides.
  mask.Cell(0, 0) = 5;
  mask.Cell(1, 1) = 5;
  mask.Cell(3, 0) = 5;
  mask.Cell(3, 1) = 5;
  mask.Cell(2, 1) = 5;
  struct TCase {
    int row, column;
    BYTE value;
    INT_PTR nCount;
  };
  const TCase cases[] = {{0, 0, 4, 1}, {1, 1, 4, 4}, {1, 2, 4, 0}, {0, 3, 5, 4}};
  for (const TCase& t : cases) {
    INT_PTR n = -1;
    mask.FloodRelabel(t.row, t.column, t.value, n);
    EXPECT_EQ(t.nCount, n) << t.row << "," << t.column;
  }
  // The zeros around touch the border ring: all of it and the interior zeros together.
  INT_PTR n = 0;
  mask.FloodRelabel(-1, -1, 8, n);
  EXPECT_EQ(6 * 5 - 5, n);
}

// A ring of cells gives its outer outline and the outline of its hole, as fractions of the matrix,
// shifted by the origin of a box mask.
TEST(LpeKeptMotifs, TraceOutlinesGivesRingsAndHoles) {
  CMask mask(3, 3);
  mask.Fill(0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (x != 1 || y != 1) mask.Cell(x, y) = 7;
  const RECT limits{0, 0, 10000, 10000};
  CSnake templ(&limits, 0, 0, 1, 1, CRealPoint(0, 0));
  CObList list;
  EXPECT_FALSE(mask.TraceOutlines(7, RECT{0, 0, 3, 2}, templ, list));
  ASSERT_TRUE(mask.TraceOutlines(7, RECT{0, 0, 2, 2}, templ, list, POINT{2, 4}, 10, 20));
  ASSERT_EQ(2, list.GetCount());
  std::set<std::pair<double, double>> outer, hole;
  auto corners = [](const CSnake* s, std::set<std::pair<double, double>>& out) {
    std::vector<CRealPoint> p(static_cast<size_t>(s->GetDefiningPointCount()));
    s->CopyDefiningPoints(p.data());
    for (const CRealPoint& q : p) out.insert({q.x, q.y});
  };
  EXPECT_TRUE(static_cast<CSnake*>(list.GetHead())->IsClosed());
  corners(static_cast<CSnake*>(list.GetHead()), outer);
  corners(static_cast<CSnake*>(list.GetTail()), hole);
  EXPECT_EQ((std::set<std::pair<double, double>>{{0.2, 0.2}, {0.5, 0.2}, {0.5, 0.35}, {0.2, 0.35}}), outer);
  EXPECT_EQ((std::set<std::pair<double, double>>{{0.3, 0.25}, {0.4, 0.25}, {0.4, 0.3}, {0.3, 0.3}}), hole);
  while (!list.IsEmpty()) delete static_cast<CSnake*>(list.RemoveHead());
}
