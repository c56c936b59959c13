// Segmentations of surfaces whose heights span far more levels than the grid has points: a document
// with one sample changed to an extreme value must cost memory by its grid, not by its Z range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "DaleTree.h"
#include "Lpe.h"

namespace lpe_hostile {

constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<CKXMatrix16> ScaledEggBox(LONG nScale) {
  auto m = std::make_unique<CKXMatrix16>(48, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      m->At(x, y) = nScale * static_cast<LONG>(std::lround(100 * (std::cos(2 * kPi * x / 16) + std::cos(2 * kPi * y / 16))));
  m->RecomputeZRange();
  return m;
}

std::vector<LONG> LabelsOf(const CDaleTree& tree) {
  const CKXMatrix16* p = tree.GetLabels();
  return std::vector<LONG>(p->GetSamples(), p->GetSamples() + p->GetSampleCount());
}

}  // namespace lpe_hostile

// The flood over levels actually present gives what the flood over every level of the range gives:
// the same heights spread a million times wider segment identically.
TEST(LpeHostile, WideRangeFloodsLikeTheDenseOne) {
  const auto dense = lpe_hostile::ScaledEggBox(1);
  const auto wide = lpe_hostile::ScaledEggBox(1000000);  // about 4e8 levels over 2304 points
  CDaleTree a, b;
  ASSERT_EQ(a.Build(*dense, CProxyBarGraph(), 1.0), 1);
  ASSERT_EQ(b.Build(*wide, CProxyBarGraph(), 1.0), 1);
  EXPECT_EQ(a.GetPitCount(), 9);
  EXPECT_EQ(a.GetPitCount(), b.GetPitCount());
  EXPECT_EQ(lpe_hostile::LabelsOf(a), lpe_hostile::LabelsOf(b));
  for (int i = 0; i < a.GetPitCount(); ++i) {
    EXPECT_EQ(a.GetPit(i).m_nCount, b.GetPit(i).m_nCount);
    EXPECT_EQ(a.GetPit(i).m_saddles.GetSize(), b.GetPit(i).m_saddles.GetSize());
  }
}

// The peak-count study's segmentation (hills, 16 bits) of a surface whose stored Z range no longer
// matches its samples after one of them was changed to either end of the 32-bit range.
TEST(LpeHostile, OneWildSampleCostsNoGigabytes) {
  const LONG wild[] = {INT_MAX, INT_MIN, INT_MIN + 1};
  for (LONG v : wild) {
    SCOPED_TRACE(v);
    auto s = lpe_hostile::ScaledEggBox(1);
    s->At(5, 7) = v;  // the stored range is left as the document had it
    CLpe lpe(s.get(), 1, 16, 1.0);
    ASSERT_EQ(lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()), 1);
    EXPECT_LE(lpe.GetHistogram().size(), size_t(1) << 20);
    ASSERT_EQ(lpe.Run(1, 0, 0, 0), 1);
    int n = 0;
    ASSERT_EQ(lpe.GetMotifCount(n), 1);
    EXPECT_GE(n, 1);
  }
  // A plain copy with the range recomputed, as the segmentation's direct path reads it.
  auto s = lpe_hostile::ScaledEggBox(1);
  s->At(0, 0) = INT_MAX;
  s->At(1, 0) = INT_MIN;
  s->RecomputeZRange();
  CDaleTree tree;
  ASSERT_EQ(tree.Build(*s, CProxyBarGraph(), 1.0), 1);
  EXPECT_GE(tree.GetPitCount(), 1);
}
