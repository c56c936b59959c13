/*
 * Checks how a tree built from the peaks and valleys of a height profile finds its root, counts
 * and measures motifs, marks them and shrinks under pruning. Each test makes a profile of integer
 * heights, builds the tree on it and hands the same profile to the later calls. After pruning, the
 * statistics are computed again before the motif count is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ChangeTree.h"

namespace {

std::unique_ptr<CKXMatrix16> Profile(const std::vector<LONG>& z) {
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  // The samples were written straight into the buffer, so the height range has to be brought up to
  // date.
  p->RecomputeZRange();
  return p;
}

TEST(ChangeTree, OneValleyBetweenTwoPeaks) {
  auto p = Profile({0, 5, 1, 8, 0});
  CChangeTree tree;
  tree.Build(p.get());
  ASSERT_NE(nullptr, tree.GetRoot());
  EXPECT_EQ(3, tree.GetRoot()->m_nX);  // the higher peak
  EXPECT_EQ(1, tree.m_nMotifCount);
  tree.ComputeStatistics(tree.GetRoot(), p.get());
  EXPECT_EQ(1, tree.m_nMotifCount);
  EXPECT_DOUBLE_EQ(2, tree.m_dMeanWidth);  // from the peak at 1 to the peak at 3
  EXPECT_DOUBLE_EQ(7, tree.m_dMaxDepth);
  // The valley lies 5 - 1 = 4 below the left peak and 8 - 1 = 7 below the right one; the mean is
  // 5.5.
  EXPECT_DOUBLE_EQ(5.5, tree.m_dMeanDepth);
  CMotifs m;
  tree.MarkMotifs(tree.GetRoot(), p.get(), m);
  EXPECT_EQ(MOTIF_PEAK, m.GetCode(1));
  EXPECT_EQ(MOTIF_VALLEY, m.GetCode(2));
  EXPECT_EQ(MOTIF_PEAK, m.GetCode(3));
  EXPECT_EQ(1, m.m_nFirstPeak);
  EXPECT_EQ(3, m.m_nLastPeak);
  EXPECT_EQ(1, m.m_nPeakCount);
}

TEST(ChangeTree, FlatTopAndNoExtremum) {
  auto p = Profile({0, 4, 4, 4, 0, 2, 1});
  CChangeTree tree;
  tree.Build(p.get());
  ASSERT_NE(nullptr, tree.GetRoot());
  EXPECT_EQ(2, tree.GetRoot()->m_nX);  // middle of the flat top
  // rebuilding replaces the points; a monotonic profile has no root
  auto mono = Profile({0, 1, 2, 3});
  tree.Build(mono.get());
  EXPECT_EQ(nullptr, tree.GetRoot());
  EXPECT_EQ(0, tree.m_nMotifCount);
  // The root is null here, and both calls must cope with that.
  tree.ComputeStatistics(tree.GetRoot(), mono.get());
  tree.Prune(tree.GetRoot(), 1, 10, 0, mono.get(), FALSE);
}

TEST(ChangeTree, PruningToASingleMotif) {
  auto p = Profile({0, 50, 10, 40, 5, 45, 20, 60, 0, 30, 2});
  CChangeTree tree;
  tree.Build(p.get());
  // Five peaks (50, 40, 45, 60, 30) enclose four valleys.
  EXPECT_EQ(4, tree.m_nMotifCount);
  tree.Prune(tree.GetRoot(), 1000, 1000, 0, p.get(), FALSE);
  tree.ComputeStatistics(tree.GetRoot(), p.get());
  EXPECT_EQ(1, tree.m_nMotifCount);
  CMotifs m;
  tree.MarkMotifs(tree.GetRoot(), p.get(), m);
  EXPECT_EQ(1, m.m_nValleyCount);
  EXPECT_EQ(MOTIF_VALLEY, m.GetCode(m.m_nFirstValley));

  // a deep staircase of nested extrema does not exhaust the stack
  std::vector<LONG> z;
  // The heights run 0, 5, 2, 7, 4, 9: up 5, down 3, so nearly all of the 100000 samples are
  // extrema.
  for (int k = 0; k < 50000; ++k) {
    z.push_back(2 * k);
    z.push_back(2 * k + 5);
  }
  auto big = Profile(z);
  tree.Build(big.get());
  tree.Prune(tree.GetRoot(), 3, 1 << 30, 0, big.get(), FALSE);
  tree.ComputeStatistics(tree.GetRoot(), big.get());
  EXPECT_GE(tree.m_nMotifCount, 1);
  tree.FlattenMotifs(tree.GetRoot(), big.get());
}

}  // namespace
