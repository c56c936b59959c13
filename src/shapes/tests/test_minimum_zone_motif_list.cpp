#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "LpeMotifList.h"
#include "MinimumZone.h"

namespace {

// A profile with X steps of 1 um and Z steps of 1 nm.
std::unique_ptr<CKXMatrix16> MetricProfile(const std::vector<LONG>& z) {
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->m_dXRatio = p->m_dZRatio = 1000.0;
  p->m_dXStep = p->m_dZStep = 1.0;
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  p->RecomputeZRange();
  return p;
}

std::vector<LONG> ProfileSamples(const CKXMatrix16& p) { return std::vector<LONG>(p.GetSamples(), p.GetSamples() + p.m_nx); }

std::vector<int> HullPeaks(const CMotifs& m) {
  std::vector<int> v;
  for (int i = 0; i < m.m_n; ++i)
    if (m.GetCode(i) == MOTIF_PEAK) v.push_back(i);
  return v;
}

}  // namespace

TEST(MinimumZone, HullKeepsTheConvexPeaks) {
  auto p = MetricProfile({0, 10, 0, 5, 0, 10, 0, 12, 0});
  std::unique_ptr<CMotifs> m;
  ASSERT_EQ(BuildConvexHullMarks(p.get(), TMotifLimits{0.002, 0.007}, m), 1);  // 2 points: half of it is one point
  ASSERT_TRUE(m);
  // 5 lies under the chord of 10 and 10; then 10 (at 5) under the chord of 10 and 12.
  EXPECT_EQ(HullPeaks(*m), (std::vector<int>{1, 7}));
  EXPECT_EQ(BuildConvexHullMarks(p.get(), TMotifLimits{0.001, 0.007}, m), 0);  // half a point
  EXPECT_FALSE(m);
}

TEST(MinimumZone, LineWithBoundedNoise) {
  // z = 3 i +- 10 alternately: the zone is the band between the two parallel lines.
  std::vector<LONG> z(101);
  for (int i = 0; i < 101; ++i) z[i] = 3 * i + (i % 2 ? 10 : -10);
  auto p = MetricProfile(z);
  double width = 0;
  ASSERT_EQ(LevelProfileMinimumZone(p.get(), width, CComputationContext()), 1);
  EXPECT_NEAR(width, 20e-6 / std::sqrt(1 + 0.003 * 0.003), 1e-12);
  const std::vector<LONG> s = ProfileSamples(*p);
  for (int i = 1; i < 101; ++i) EXPECT_EQ(s[i] - s[i - 1], i % 2 ? 20 : -20) << i;

  // Random noise within +-10 on a slope: the zone is no wider than the noise band about the true line.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> noise(-10, 10);
  std::vector<LONG> y(400);
  for (int i = 0; i < 400; ++i) y[i] = -7 * i + noise(random);
  auto q = MetricProfile(y);
  ASSERT_EQ(LevelProfileMinimumZone(q.get(), width, CComputationContext()), 1);
  EXPECT_LE(width, 20e-6 + 1e-12);
  EXPECT_GT(width, 10e-6);
  const std::vector<LONG> t = ProfileSamples(*q);
  const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
  EXPECT_LE(*hi - *lo, 21);  // the slope is gone
}

TEST(MinimumZone, WithoutTwoHullVerticesTheSlopeStays) {
  auto ramp = MetricProfile({0, 1, 2, 4, 7, 11, 16, 22, 29});
  double width = 0;
  ASSERT_EQ(LevelProfileMinimumZone(ramp.get(), width, CComputationContext()), 1);
  EXPECT_NEAR(width, 2 * 29e-6, 1e-15);
  const std::vector<LONG> s = ProfileSamples(*ramp);
  EXPECT_EQ(s[8] - s[0], 29);

  auto shortOne = MetricProfile({0, 5, 0, 5});
  EXPECT_EQ(LevelProfileMinimumZone(shortOne.get(), width, CComputationContext()), 0);
  EXPECT_EQ(ProfileSamples(*shortOne), (std::vector<LONG>{0, 5, 0, 5}));
  EXPECT_EQ(LevelProfileMinimumZone(nullptr, width, CComputationContext()), 0);
}

namespace {

CLpeMotif* NewMotif(int left, int right, int low, BYTE flag, double depth = 10000) {
  auto* m = new CLpeMotif(left, right, low);
  m->SetFlag(flag);
  m->SetValue(depth);
  return m;
}

struct TMotifRecord {
  int left, right, low;
  bool operator==(const TMotifRecord&) const = default;
};

std::vector<TMotifRecord> MotifRecords(const CLpeMotifList& list) {
  std::vector<TMotifRecord> v;
  POSITION pos = list.m_motifs.GetHeadPosition();
  while (pos) {
    const CLpeMotif* m = list.m_motifs.GetNext(pos);
    v.push_back({m->GetFirst(), m->GetSecond(), m->GetThird()});
  }
  return v;
}

}  // namespace

TEST(ProfileMotifList, Combination) {
  struct TCase {
    std::vector<LONG> z;
    BYTE flagA;
    std::vector<TMotifRecord> expected;
  };
  const TCase cases[] = {
      // The shared peak (5) is under the line of 10 and 9, and 3 above the lowest point 2 (<= 0.6 x 8).
      {{10, 0, 5, 2, 9}, 0, {{0, 4, 1}}},
      {{10, 0, 5, 2, 9}, 1, {{0, 4, 1}}},
      // A shared peak of 9 stands too high above both lowest points.
      {{10, 0, 9, 2, 9}, 0, {{0, 2, 1}, {2, 4, 3}}},
      // Above the line of the outer peaks.
      {{10, 0, 11, 8, 9}, 0, {{0, 2, 1}, {2, 4, 3}}},
  };
  for (const TCase& c : cases) {
    auto p = MetricProfile(c.z);
    CLpeMotifList elementary(2.0);
    EXPECT_EQ(elementary.m_dMinimum, 3.0);
    elementary.m_motifs.AddTail(NewMotif(0, 2, 1, c.flagA));
    elementary.m_motifs.AddTail(NewMotif(2, 4, 3, 0));
    std::unique_ptr<CLpeMotifList> combined(CombineProfileMotifs(p.get(), &elementary));
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->m_dThreshold, 0.0);
    EXPECT_EQ(MotifRecords(*combined), c.expected);
    combined->DeleteMotifs();
    elementary.DeleteMotifs();
  }
  EXPECT_EQ(CombineProfileMotifs(nullptr, nullptr), nullptr);
}

TEST(ProfileMotifList, StepsAndShallowMotifs) {
  auto p = MetricProfile({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CLpeMotifList list(3.0);
  list.m_motifs.AddTail(NewMotif(1, 7, 4, 0));
  std::unique_ptr<CKXMatrix16> steps(DrawMotifsAsSteps(&list, p.get()));
  ASSERT_TRUE(steps);
  EXPECT_EQ(ProfileSamples(*steps), (std::vector<LONG>{0, 1, 2, 3, 4, 4, 4, 7, 7, 9}));
  list.DeleteMotifs();

  // The list runs right to left: (4, 6) of depth 1 is shallow and filled to its right peak; (0, 4)
  // of depth 5 stays, unless the threshold rises above it (flagged: filled to its left peak).
  auto q = MetricProfile({5, 1, 3, 0, 6, 2, 4});
  CLpeMotifList shallow(3.0);
  shallow.m_motifs.AddTail(NewMotif(4, 6, 5, 0, 1.0));
  shallow.m_motifs.AddTail(NewMotif(0, 4, 3, 1, 5.0));
  std::unique_ptr<CKXMatrix16> r(RemoveShallowMotifs(q.get(), &shallow));
  ASSERT_TRUE(r);
  EXPECT_EQ(ProfileSamples(*r), (std::vector<LONG>{5, 1, 3, 0, 6, 4, 4}));
  EXPECT_EQ(r->GetZMax(), q->GetZMax());
  EXPECT_EQ(r->m_dXStep, q->m_dXStep);
  shallow.m_dThreshold = 6.0;
  r.reset(RemoveShallowMotifs(q.get(), &shallow));
  EXPECT_EQ(ProfileSamples(*r), (std::vector<LONG>{5, 5, 5, 5, 6, 4, 4}));
  shallow.DeleteMotifs();
  CLpeMotifList empty(1.0);
  r.reset(RemoveShallowMotifs(q.get(), &empty));
  EXPECT_EQ(ProfileSamples(*r), ProfileSamples(*q));
}
