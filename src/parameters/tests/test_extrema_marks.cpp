#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MinimumZone.h"
#include "MotifParameters.h"
#include "ParameterTestProfiles.h"
#include "SpacingKernels.h"

namespace {

// A peak at the first sample, a valley at 10, a peak at 20, then a period of 50 up to a peak at the
// last sample: the ends are the marks that end trimming would take, and the spacing of the peaks is
// uneven so that losing them changes the mean.
std::unique_ptr<CKXMatrix16> PeaksAtBothEnds() {
  return MakeTestProfile(1021, 1.0, 1.0, [](int i) {
    return i <= 20 ? 1000 * std::cos(M_PI * i / 10) : 1000 * std::cos(2 * M_PI * (i - 20) / 50);
  });
}

// Peaks as the marking defines them: a sample above the next one and not below the one before (the
// ends against their one neighbour).
std::vector<int> RawPeaks(const CKXMatrix16& p) {
  const LONG* z = p.GetSamples();
  const int n = p.m_nx;
  std::vector<int> v;
  for (int i = 0; i < n; ++i) {
    const bool up = i == 0 || z[i - 1] <= z[i];
    const bool down = i == n - 1 || z[i] > z[i + 1];
    if (i == n - 1 ? z[i] > z[i - 1] : up && down) v.push_back(i);
  }
  return v;
}

// The vertices of the upper convex hull of the samples, collinear points left out.
std::vector<int> UpperHull(const CKXMatrix16& p) {
  const LONG* z = p.GetSamples();
  std::vector<int> h;
  for (int i = 0; i < p.m_nx; ++i) {
    while (h.size() >= 2) {
      const int a = h[h.size() - 2], b = h.back();
      const double cross = static_cast<double>(b - a) * (z[i] - z[a]) - static_cast<double>(z[b] - z[a]) * (i - a);
      if (cross < 0) break;
      h.pop_back();
    }
    h.push_back(i);
  }
  return h;
}

std::vector<int> Peaks(const CMotifs& m) {
  std::vector<int> v;
  for (int i = 0; i < m.m_n; ++i)
    if (m.GetCode(i) == MOTIF_PEAK) v.push_back(i);
  return v;
}

// Motifs and an envelope of another profile, as another entry of a list or another frame makes them.
void MotifsOfAnotherProfile() {
  auto other = MakeSine(3001, 37, 800);
  std::unique_ptr<CKXMatrix16> envelope, roughness;
  ComputeEnvelopeAndRoughness(other.get(), 0.02, 0.5, envelope, roughness, CComputationContext());
}

}  // namespace

// What marks the extrema of a profile outside a motif computation (the spacing parameter S, the
// hull of the minimum zone) keeps every mark the marking makes, whatever motif computation ran
// before it, on this thread or another.
TEST(ExtremaMarks, KeepTheirEndsWhateverRanBefore) {
  auto p = PeaksAtBothEnds();
  const std::vector<int> raw = RawPeaks(*p);
  ASSERT_EQ(0, raw.front());
  ASSERT_EQ(p->m_nx - 1, raw.back());
  const double dx = p->GetStepInLengthUnits(1);
  const double S = dx * (raw.back() - raw.front()) / (static_cast<double>(raw.size()) - 1);
  const double L = (p->m_nx - 1) * p->GetStepMm(1);
  const std::vector<int> hull = UpperHull(*p);
  const struct {
    const char* name;
    std::function<void()> before;
  } histories[] = {
      {"first", [] {}},
      {"after motifs of another profile", MotifsOfAnotherProfile},
      {"after its own motifs", [&] {
         TMotifLimits limits;
         SetMotifLimits(limits, 0.02, 0.5);
         std::unique_ptr<CMotifs> pRough;
         double dMax = 0;
         ComputeMotifsOfProfile(p.get(), limits, pRough, dMax);
       }},
  };
  for (const auto& h : histories) {
    SCOPED_TRACE(h.name);
    h.before();
    EXPECT_NEAR(S, ComputeSParameter(p.get()), 1e-12 * S);
    TMotifLimits limits;
    SetMotifLimits(limits, L / 3, L);
    std::unique_ptr<CMotifs> marks;
    ASSERT_TRUE(BuildConvexHullMarks(p.get(), limits, marks));
    EXPECT_EQ(hull, Peaks(*marks));
  }

  // The same while another thread computes motifs all along.
  std::atomic<bool> bDone{false};
  std::atomic<int> nOther{0};
  std::thread other([&] {
    for (; !bDone; ++nOther) MotifsOfAnotherProfile();
  });
  int nWrong = 0;
  for (int k = 0; k < 50 || nOther < 50; ++k) {
    TMotifLimits limits;
    SetMotifLimits(limits, L / 3, L);
    std::unique_ptr<CMotifs> marks;
    if (std::fabs(ComputeSParameter(p.get()) - S) > 1e-12 * S) ++nWrong;
    if (!BuildConvexHullMarks(p.get(), limits, marks) || Peaks(*marks) != hull) ++nWrong;
  }
  bDone = true;
  other.join();
  EXPECT_EQ(0, nWrong);
}

// The roughness motifs of a profile do not follow the waviness motifs another thread computes at
// the same time (which it marks without trimming their ends).
TEST(ExtremaMarks, RoughnessMotifsWhileAnotherThreadComputesWaviness) {
  auto p = PeaksAtBothEnds();
  TMotifLimits limits;
  SetMotifLimits(limits, 0.02, 0.5);
  auto motifsOf = [&] {
    std::unique_ptr<CMotifs> pRough;
    double dMax = 0;
    auto processed = ComputeMotifsOfProfile(p.get(), limits, pRough, dMax);
    return pRough ? std::vector<BYTE>(pRough->GetCodes(), pRough->GetCodes() + pRough->m_n) : std::vector<BYTE>();
  };
  const std::vector<BYTE> alone = motifsOf();
  ASSERT_FALSE(alone.empty());
  std::atomic<bool> bDone{false};
  std::atomic<int> nOther{0};
  std::thread other([&] {
    for (; !bDone; ++nOther) MotifsOfAnotherProfile();
  });
  int nWrong = 0;
  // Until the other thread has made a number of envelopes meanwhile.
  for (int k = 0; k < 50 || nOther < 50; ++k)
    if (motifsOf() != alone) ++nWrong;
  bDone = true;
  other.join();
  EXPECT_EQ(0, nWrong);
}
