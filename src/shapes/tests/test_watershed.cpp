#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "FakeBarGraph.h"
#include "Lpe.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace {

std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, const std::function<LONG(int, int)>& f) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = f(x, y);
  m->RecomputeZRange();
  return m;
}

constexpr double PI = 3.14159265358979323846;

// Four by four periods of 16 points: minima at 8 + 16k, maxima on the multiples of 16.
std::unique_ptr<CKXMatrix16> EggBox(int nSign = 1) {
  return Surface(64, 64, [nSign](int x, int y) {
    return static_cast<LONG>(nSign * std::lround(1000 * (std::cos(2 * PI * x / 16) + std::cos(2 * PI * y / 16))));
  });
}

// A profile of V-shaped valleys of the given depths between peaks at 0.
std::unique_ptr<CKXMatrix16> Valleys(const std::vector<int>& depths) {
  std::vector<LONG> z{0};
  for (int d : depths) {
    for (int k = 1; k <= 4; ++k) z.push_back(-d * k / 4);
    for (int k = 3; k >= 0; --k) z.push_back(-d * k / 4);
  }
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) m->GetSamples()[i] = z[i];
  m->RecomputeZRange();
  return m;
}

std::set<std::pair<int, int>> MotifPits(const CLpe& lpe) {
  std::vector<CPoint> pits;
  lpe.GetMotifPits(pits);
  std::set<std::pair<int, int>> s;
  for (const CPoint& p : pits) s.insert({p.x, p.y});
  return s;
}

void CheckSaddlesSymmetricAndSorted(const CDaleTree& tree) {
  for (int i = 0; i < tree.GetPitCount(); ++i) {
    const CSaddleList& list = tree.GetPit(i).m_saddles;
    for (INT_PTR k = 0; k < list.GetSize(); ++k) {
      if (k > 0) {
        EXPECT_LE(list[k - 1].m_nHeight, list[k].m_nHeight);
      }
      const CSaddleList& other = tree.GetPit(list[k].m_nPit).m_saddles;
      const INT_PTR j = other.FindFirstTowards(i);
      ASSERT_GE(j, 0) << "pit " << i << " saddle " << k;
      EXPECT_EQ(list[k].m_nHeight, other[j].m_nHeight);
      EXPECT_EQ(list[k].x, other[j].x);
    }
  }
}

TEST(Watershed, EggBoxGivesOneMotifPerPeriod) {
  auto surface = EggBox();
  CLpe lpe(surface.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  int n = 0;
  lpe.GetMotifCount(n);
  EXPECT_EQ(16, n);
  std::set<std::pair<int, int>> expected;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) expected.insert({8 + 16 * i, 8 + 16 * j});
  EXPECT_EQ(expected, MotifPits(lpe));
  const CDaleTree& tree = *lpe.GetMotifTree();
  CheckSaddlesSymmetricAndSorted(tree);
  for (int m = 0; m < n; ++m) {
    const CPit& pit = tree.GetPit(lpe.GetMotifPitIndex(m));
    EXPECT_EQ(-2000, pit.m_nPitHeight);
    // the lowest saddle lies on a ridge line between two periods, at height 0
    ASSERT_FALSE(pit.m_saddles.IsEmpty());
    const CSaddle& s = pit.m_saddles[0];
    EXPECT_TRUE(s.x % 16 == 0 || s.y % 16 == 0) << s.x << "," << s.y;
    EXPECT_NEAR(0, s.m_nHeight, 1);
    EXPECT_EQ(2000, pit.m_nHeight);
    int nMotif = -1;
    ASSERT_EQ(1, lpe.GetMotifAt(pit.x, pit.y, nMotif));
    EXPECT_EQ(m, nMotif);
  }
  int nPairs = 0;
  lpe.GetSaddlePairCount(nPairs);
  EXPECT_GE(nPairs, 24);  // at least the 24 pairs of side neighbours
  // only the four central dales do not touch the edge
  ASSERT_EQ(1, lpe.Run(1, 0, 1, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ((std::set<std::pair<int, int>>{{24, 24}, {40, 24}, {24, 40}, {40, 40}}), MotifPits(lpe));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 1));
  lpe.GetMotifCount(n);
  EXPECT_EQ(12, n);
}

TEST(Watershed, HillsAreTheMotifsOfTheInvertedSurface) {
  auto surface = EggBox();
  auto inverted = EggBox(-1);
  CLpe hills(surface.get(), 1, 16, 1.0);
  CLpe dales(inverted.get(), 0, 16, 1.0);
  ASSERT_EQ(1, hills.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, dales.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, hills.Run(1, 0, 0, 0));
  ASSERT_EQ(1, dales.Run(1, 0, 0, 0));
  EXPECT_EQ(MotifPits(dales), MotifPits(hills));
  EXPECT_EQ(25u, MotifPits(hills).size());  // maxima on the 5 x 5 grid of multiples of 16 (edges clipped)
  double a = 0, b = 0;
  hills.GetMeanMotifArea(a);
  dales.GetMeanMotifArea(b);
  EXPECT_DOUBLE_EQ(b, a);
}

TEST(Watershed, PruningByHeightRemovesTheShallowMotifs) {
  auto profile = Valleys({50, 10, 80, 5, 60});
  CLpe lpe(profile.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  int n = 0;
  lpe.GetMotifCount(n);
  EXPECT_EQ(5, n);
  const double dz = lpe.GetWorkingHeights()->GetStepMm(3);
  double h = 0;
  lpe.GetMaxMotifHeight(h);
  EXPECT_NEAR(80 * dz, h, 1e-12);
  // a profile area is the motif length
  double area = 0;
  lpe.GetMotifArea(lpe.GetMotifPitIndex(0), area);
  EXPECT_GT(area, 0);

  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 20 * dz);
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ(3, n);
  for (int m = 0; m < n; ++m) {
    lpe.GetMotifHeight(lpe.GetMotifPitIndex(m), h);
    EXPECT_GE(h, 20 * dz);
  }
  // a shallow valley now belongs to the neighbour across its first saddle (both saddles at 0)
  int a = -1, b = -1, c = -1;
  ASSERT_EQ(1, lpe.GetMotifAt(12, 0, a));  // pit of the valley of depth 10
  ASSERT_EQ(1, lpe.GetMotifAt(4, 0, b));   // pit of the valley of depth 50
  ASSERT_EQ(1, lpe.GetMotifAt(20, 0, c));  // pit of the valley of depth 80
  EXPECT_TRUE(a == b || a == c);
  EXPECT_NE(b, c);

  // without absorbing, the failing dales are deleted and their points belong to no motif
  ASSERT_EQ(1, lpe.Run(0, 0, 0, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ(3, n);
  EXPECT_EQ(0, lpe.GetMotifAt(12, 0, a));
  // reuse prunes further on top of the previous result
  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 55 * dz);
  ASSERT_EQ(1, lpe.Run(0, 1, 0, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ(2, n);
}

TEST(Watershed, SingleDaleAndCriteriaEdges) {
  auto bowl = Surface(9, 9, [](int x, int y) { return static_cast<LONG>((x - 4) * (x - 4) + (y - 4) * (y - 4)); });
  CLpe lpe(bowl.get(), 0, 16, 1.0);
  EXPECT_EQ(1, lpe.SetCriterion(0, 1, 1, 5));
  EXPECT_EQ(0, lpe.SetCriterion(5, 1, 1, 5));
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 1e9);
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  int n = 0;
  lpe.GetMotifCount(n);
  EXPECT_EQ(1, n);  // a dale without saddles is kept when merging
  ASSERT_EQ(1, lpe.Run(0, 0, 0, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ(0, n);
  lpe.ResetCriteria();
  ASSERT_EQ(1, lpe.Run(1, 0, 1, 0));
  lpe.GetMotifCount(n);
  EXPECT_EQ(0, n);  // it touches the edge
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  // clamped lookup; measures of the whole bowl
  int m = -1;
  EXPECT_EQ(1, lpe.GetMotifAt(-5, 100, m));
  EXPECT_EQ(0, m);
  double d = 0;
  const CKXMatrix16& w = *lpe.GetWorkingHeights();
  lpe.GetMotifArea(0, d);
  EXPECT_NEAR(81 * w.GetStepMm(1) * w.GetStepMm(2), d, 1e-15);
  lpe.GetMotifHeight(0, d);
  EXPECT_NEAR(32 * w.GetStepMm(3), d, 1e-15);
  lpe.GetMotifPerimeter(0, d);
  const double r = w.GetStepMm(2) / w.GetStepMm(1);
  // a 9 x 9 square: 7 + 7 side points per axis, four corners
  EXPECT_NEAR(14 * r + 14 + std::sqrt(r * r + 1) * 3, d, 1e-9);
  double dev = 0, area = 0;
  lpe.GetMotifDevelopedArea(0, dev);
  lpe.GetMotifArea(0, area);
  EXPECT_GE(dev, area);
  // bad indices
  EXPECT_EQ(0, lpe.GetMotifHeight(1, d));
  EXPECT_EQ(0, d);
  CPoint p;
  EXPECT_EQ(0, lpe.GetMotifPit(1, p));
  std::vector<int> hist;
  ASSERT_EQ(1, lpe.GetPitHeightHistogram(hist, 4, -1, 0));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 1}), hist);  // a value at the upper bound lands in the last class
}

TEST(Watershed, OnePointMotifHasNoPerimeterOrVolume) {
  auto spike = Surface(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 0 : 10; });
  CLpe lpe(spike.get(), 0, 16, 0.0);  // only the lowest level is flooded
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0));
  double d = -1;
  ASSERT_EQ(1, lpe.GetMotifPerimeter(0, d));
  EXPECT_EQ(0, d);
  ASSERT_EQ(1, lpe.GetMotifVolume(0, d));
  EXPECT_EQ(0, d);
  // the points around the flooded part are its outline
  EXPECT_EQ(MASK_MEASURED, lpe.GetDaleTree()->GetBoundary()->Cell(0, 0));
  EXPECT_EQ(0, lpe.GetDaleTree()->GetLabels()->At(0, 0));
}

TEST(DaleTree, ConstantPlateauAndMask) {
  auto flat = Surface(5, 4, [](int, int) { return 7; });
  CDaleTree tree;
  ASSERT_EQ(1, tree.Build(*flat, CProxyBarGraph(nullptr), 1.0));
  ASSERT_EQ(1, tree.GetPitCount());
  EXPECT_EQ(20, tree.GetPit(0).m_nCount);
  EXPECT_FALSE(tree.GetPit(0).m_bInterior);
  EXPECT_EQ(0, tree.GetPit(0).x);
  EXPECT_EQ(0, tree.GetPit(0).y);

  // a non-measured column splits nothing but is never labelled
  flat->NewMask();
  flat->GetMask()->Fill(MASK_MEASURED);
  for (int y = 0; y < 4; ++y) flat->GetMask()->Cell(2, y) = MASK_NOT_MEASURED;
  ASSERT_EQ(1, tree.Build(*flat, CProxyBarGraph(nullptr), 1.0));
  EXPECT_EQ(2, tree.GetPitCount());
  EXPECT_EQ(0, tree.GetLabels()->At(2, 1));
  EXPECT_EQ(MASK_MEASURED, tree.GetBoundary()->Cell(2, 1));
}

TEST(DaleTree, TwoMinimaShareOneSaddle) {
  // ridge at x = 4 with its lowest point at row 2
  auto s = Surface(9, 5, [](int x, int y) {
    const int ridge = 20 + 3 * std::abs(y - 2);
    return static_cast<LONG>(x < 4 ? ridge - 5 * (4 - x) + (x == 1 ? -10 : 0) : ridge - 3 * (x - 4));
  });
  CDaleTree tree;
  ASSERT_EQ(1, tree.Build(*s, CProxyBarGraph(nullptr), 1.0));
  ASSERT_EQ(2, tree.GetPitCount());
  CheckSaddlesSymmetricAndSorted(tree);
  ASSERT_EQ(1, tree.GetPit(0).m_saddles.GetSize());
  const CSaddle& sd = tree.GetPit(0).m_saddles[0];
  EXPECT_EQ(4, sd.x);
  EXPECT_EQ(2, sd.y);
  EXPECT_EQ(20, sd.m_nHeight);
  EXPECT_EQ(MASK_MEASURED, tree.GetBoundary()->Cell(4, 2));
}

TEST(Watershed, CancelLeavesNoTreeAndSourceUnchanged) {
  auto surface = EggBox();
  const CKXMatrix16 before(*surface);
  for (int nAt : {1, 3, 12}) {
    CFakeBarGraph bar(nAt);
    CLpe lpe(surface.get(), 1, 16, 1.0);
    EXPECT_EQ(0, lpe.BuildDaleTree(CProxyBarGraph(&bar), CComputationContext())) << nAt;
    EXPECT_EQ(nullptr, lpe.GetDaleTree());
    EXPECT_EQ(0, lpe.Run(1, 0, 0, 0));
    int n = -1;
    EXPECT_EQ(0, lpe.GetMotifCount(n));
  }
  EXPECT_TRUE(before.IsEqual(surface.get()));

  CLpe lpe(surface.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  lpe.EnableCriterion(LPE_CRITERION_AREA, 1, 1e9);
  CFakeBarGraph bar(1);
  EXPECT_EQ(0, lpe.Run(1, 0, 0, 0, CProxyBarGraph(&bar)));
  EXPECT_EQ(nullptr, lpe.GetMotifTree());
  lpe.ResetCriteria();
  EXPECT_EQ(1, lpe.Run(1, 1, 0, 0));  // rebuilt from the dale tree
}

TEST(Watershed, ProgressLabelsNameTheSteps) {
  auto surface = EggBox();
  CFakeBarGraph bar;
  CLpe lpe(surface.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(&bar), CComputationContext()));
  EXPECT_EQ(bar.m_nTextId, static_cast<UINT>(IDS_PROGRESS_SEGMENTING));
  ASSERT_EQ(1, lpe.Run(1, 0, 0, 0, CProxyBarGraph(&bar)));
  EXPECT_EQ(bar.m_nTextId, static_cast<UINT>(IDS_PROGRESS_PRUNING));
  EXPECT_TRUE(LoadStringById(IDS_PROGRESS_SEGMENTING) == CString(u"Segmenting"));
  EXPECT_TRUE(LoadStringById(IDS_PROGRESS_PRUNING) == CString(u"Pruning"));
}

TEST(Watershed, LargeRangesAreRequantised) {
  auto steep = Surface(40, 3, [](int x, int y) { return static_cast<LONG>(std::abs(x - 20) * 5000 + y); });
  CLpe lpe(steep.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  LONG lo = 0, hi = 0;
  lpe.GetWorkingHeights()->GetMinMax(lo, hi);
  EXPECT_LE(hi - lo, 65536 + 1);
  EXPECT_EQ(1, lpe.Run(1, 0, 0, 0));
  int n = 0;
  lpe.GetMotifCount(n);
  EXPECT_EQ(1, n);

  auto gentle = Surface(40, 3, [](int x, int) { return static_cast<LONG>(std::abs(x - 20) * 100); });
  CLpe plain(gentle.get(), 0, 16, 1.0);
  ASSERT_EQ(1, plain.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  EXPECT_TRUE(plain.GetWorkingHeights()->IsEqual(gentle.get()));

  CLpe copy(lpe);
  EXPECT_NE(nullptr, copy.GetMotifTree());
  EXPECT_EQ(nullptr, copy.GetDaleTree());
}

}  // namespace

namespace {

// Labels, boundary and the surviving pits of two motif trees agree point for point.
void ExpectSameMotifs(const CLpe& a, const CLpe& b) {
  const CDaleTree& ta = *a.GetMotifTree();
  const CDaleTree& tb = *b.GetMotifTree();
  ASSERT_EQ(ta.m_nMotifCount, tb.m_nMotifCount);
  EXPECT_GT(ta.m_nMotifCount, 1);
  ASSERT_EQ(ta.GetPitCount(), tb.GetPitCount());
  const size_t n = ta.GetLabels()->GetSampleCount();
  for (size_t p = 0; p < n; ++p) ASSERT_EQ(ta.GetLabels()->GetSamples()[p], tb.GetLabels()->GetSamples()[p]) << p;
  for (int y = 0; y < ta.GetNy(); ++y)
    for (int x = 0; x < ta.GetNx(); ++x) ASSERT_EQ(ta.GetBoundary()->Cell(x, y), tb.GetBoundary()->Cell(x, y));
  for (int i = 0; i < ta.GetPitCount(); ++i) {
    const CPit& pa = ta.GetPit(i);
    const CPit& pb = tb.GetPit(i);
    EXPECT_EQ(pa.m_nCount, pb.m_nCount);
    EXPECT_EQ(pa.m_nHeight, pb.m_nHeight);
    EXPECT_EQ(pa.m_nVolume, pb.m_nVolume);
    EXPECT_EQ(pa.m_saddles.GetSize(), pb.m_saddles.GetSize());
  }
  double ha = 0, hb = 0;
  a.GetMeanMotifHeight(ha);
  b.GetMeanMotifHeight(hb);
  EXPECT_DOUBLE_EQ(ha, hb);
}

}  // namespace

// A run on a fresh motif tree writes its labels without copying the raw ones first, and a plain
// source is flooded without a working copy; neither may change a result.
TEST(Watershed, FreshRunAndBorrowedHeightsGiveTheSameMotifs) {
  auto bumps = Surface(97, 83, [](int x, int y) {
    return static_cast<LONG>(std::lround(900 * std::sin(x * 0.37) + 700 * std::cos(y * 0.29) + ((x * 131 + y * 71) % 97)));
  });
  bumps->NewMask();
  bumps->GetMask()->Fill(MASK_MEASURED);
  for (int y = 20; y < 30; ++y)
    for (int x = 40; x < 55; ++x) bumps->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  bumps->RecomputeZRange();
  // The same heights with a stale stored range, which must be worked on as a recomputed copy.
  auto stale = std::make_unique<CKXMatrix16>(*bumps);
  stale->SetZRange(bumps->GetZMin() - 5, bumps->GetZMax() + 5);

  for (double dRatio : {1.0, 0.6}) {
    SCOPED_TRACE(dRatio);
    CLpe fresh(bumps.get(), 0, 16, dRatio);
    CLpe copied(stale.get(), 0, 16, dRatio);
    ASSERT_EQ(1, fresh.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    ASSERT_EQ(1, copied.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    EXPECT_EQ(bumps.get(), fresh.GetWorkingHeights());
    EXPECT_NE(stale.get(), copied.GetWorkingHeights());
    EXPECT_EQ(bumps->GetZMin(), copied.GetWorkingHeights()->GetZMin());
    for (CLpe* lpe : {&fresh, &copied})
      lpe->EnableCriterion(LPE_CRITERION_HEIGHT, 1, 0.3 * (bumps->GetZMax() - bumps->GetZMin()) *
                                                        lpe->GetWorkingHeights()->GetStepMm(3));
    ASSERT_EQ(1, fresh.Run(1, 0, 0, 0));
    ASSERT_EQ(static_cast<int>(copied.GetDaleTree()->GetPitCount()), copied.BuildMotifList());
    ASSERT_EQ(1, copied.Run(1, 1, 0, 0));
    ExpectSameMotifs(fresh, copied);
    // a second fresh run starts again from the dale tree
    ASSERT_EQ(1, fresh.Run(1, 0, 1, 0));
    ASSERT_EQ(1, copied.Run(1, 0, 1, 0));
    ExpectSameMotifs(fresh, copied);
  }
}
