#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "MotifCombination.h"
#include "MotifParameters.h"
#include "NoValue.h"

namespace {

constexpr double PI = 3.14159265358979323846;

std::unique_ptr<CKXMatrix16> Profile(int n, const std::function<double(int)>& f) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int i = 0; i < n; ++i) p->GetSamples()[i] = static_cast<LONG>(std::lround(f(i)));
  p->RecomputeZRange();
  return p;
}

TMotifPair Pair(std::initializer_list<LONG> h, std::initializer_list<int> p = {0, 10, 20, 30, 40}) {
  TMotifPair m{};
  std::copy(h.begin(), h.end(), m.h);
  std::copy(p.begin(), p.end(), m.p);
  return m;
}

class MotifParameters : public ::testing::Test {};

TEST_F(MotifParameters, CombinationConditions) {
  // a middle peak above both outer peaks is never combined
  EXPECT_FALSE(MotifEnvelopeCondition(Pair({100, 0, 150, 0, 120})));
  EXPECT_FALSE(MotifCombinationConditions(Pair({100, 0, 150, 0, 120}), 1000));
  // a small middle bump inside a deep motif is combined
  const TMotifPair bump = Pair({100, 0, 20, 10, 100});
  EXPECT_TRUE(MotifEnlargementCondition(bump));
  EXPECT_TRUE(MotifCombinationConditions(bump, 40));
  EXPECT_FALSE(MotifCombinationConditions(bump, 39));  // wider than the limit
  EXPECT_FALSE(MotifShortCondition(bump, 0, 1000));    // short limit 0 never applies
  EXPECT_TRUE(MotifShortCondition(Pair({100, 0, 20, 10, 100}, {0, 2, 3, 20, 40}), 3, 1000));
  EXPECT_TRUE(MotifStrictEnvelopeAndWidthConditions(bump, 40));
  EXPECT_FALSE(MotifStrictEnvelopeAndWidthConditions(Pair({10, 0, 20, 10, 100}), 40));
  EXPECT_TRUE(MotifEnvelopeAndWidthConditions(Pair({10, 0, 20, 10, 100}), 40));

  // combining keeps the lower valley; with equal valleys the second one goes
  for (auto [v1, v2, cleared] : {std::tuple{0, 10, 3}, std::tuple{10, 0, 1}, std::tuple{5, 5, 3}}) {
    CMotifs m;
    m.InitCodes(5);
    const BYTE codes[5] = {MOTIF_PEAK, MOTIF_VALLEY, MOTIF_PEAK, MOTIF_VALLEY, MOTIF_PEAK};
    for (int i = 0; i < 5; ++i) m.SetCode(i, codes[i]);
    CombineMotifPair(m, Pair({100, v1, 20, v2, 100}, {0, 1, 2, 3, 4}));
    EXPECT_EQ(0, m.GetCode(2));
    EXPECT_EQ(0, m.GetCode(cleared));
    EXPECT_EQ(MOTIF_VALLEY, m.GetCode(4 - cleared));
  }
}

TEST_F(MotifParameters, ThresholdWindows) {
  auto p = Profile(10, [](int i) { return i * 10.0; });
  LONG t = -1;
  // windows [0,4) [4,8): ranges 31 + 31, times 50 % / 2 windows
  EXPECT_EQ(1, ComputeMotifThreshold(4, t, 50, p.get()));
  EXPECT_EQ(16, t);
  // a profile shorter than the window gets no threshold
  EXPECT_EQ(0, ComputeMotifThreshold(11, t, 5, p.get()));
  EXPECT_EQ(0, t);
}

TEST_F(MotifParameters, RunOfLowerPeaksBecomesOneMotif) {
  // peak 100 at 0, then motifs ending at peaks 30, 80, 70 (all below 100), then a rise to 200
  const std::vector<LONG> z{100, 0, 30, 10, 80, 5, 70, 20, 200};
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  p->RecomputeZRange();
  CMotifs m;
  m.MarkExtrema(p.get(), 0);
  m.m_nLengthLimit = 7;
  ASSERT_EQ(1, CombineMotifs(p.get(), &m));
  // the run makes one working motif from the starting peak to the highest end peak (80); the small
  // bump inside it is combined against that motif's depth, the valley 0 kept
  EXPECT_EQ(MOTIF_PEAK, m.GetCode(0));
  EXPECT_EQ(MOTIF_VALLEY, m.GetCode(1));
  EXPECT_EQ(0, m.GetCode(2));
  EXPECT_EQ(0, m.GetCode(3));
  EXPECT_EQ(MOTIF_PEAK, m.GetCode(4));
}

struct TWave {
  const char* name;
  std::function<double(int)> f;
  double dDepthSteps;
};

TEST_F(MotifParameters, PeriodicProfilesGiveTheirPeriodAndDepth) {
  const int P = 40;  // samples per period; X step 1 um, so 0.04 mm
  const std::vector<TWave> waves = {
      {"sine", [](int i) { return 5000 * std::sin(2 * PI * i / 40); }, 10000},
      {"triangle", [](int i) { const int k = i % 40; return 300.0 * (k < 20 ? k : 40 - k); }, 6000},
  };
  for (const TWave& w : waves) {
    SCOPED_TRACE(w.name);
    auto profile = Profile(1001, w.f);
    const double dx = profile->GetStepMm(1);
    const TMotifLimits limits{1.5 * P * dx, 10 * P * dx};  // pairs of periods are wider than A
    std::unique_ptr<CMotifs> pR;
    double dMax = 0;
    auto processed = ComputeMotifsOfProfile(profile.get(), limits, pR, dMax);
    ASSERT_TRUE(processed);
    ASSERT_TRUE(pR);
    EXPECT_GE(pR->m_nPeakCount, 24);
    double R = 0, S = 0;
    int n = 0;
    ComputeMotifDepthStatistics(*pR, processed.get(), R, S, n);
    EXPECT_GE(n, 23);
    EXPECT_NEAR(profile->ZStepsToLengthUnit(w.dDepthSteps), R, profile->ZStepsToLengthUnit(20));
    double dMaxDepth = 0, AR = 0, SAR = 0;
    ComputeMotifWidthStatistics(*pR, processed.get(), dMaxDepth, AR, SAR);
    EXPECT_NEAR(P * processed->GetStepInLengthUnits(1), AR, 0.05 * processed->GetStepInLengthUnits(1));
    EXPECT_LT(SAR, processed->GetStepInLengthUnits(1));
    EXPECT_NEAR(dMaxDepth, dMax, 1e-12);
  }
}

TEST_F(MotifParameters, ShortProfilesAndSmallLimits) {
  TMotifLimits limits{0.02, 0.1};
  std::unique_ptr<CMotifs> pR;
  double d = 0;
  auto wave = [](int i) { return 1000 * std::sin(2 * PI * i / 10); };
  EXPECT_FALSE(ComputeMotifsOfProfile(Profile(91, wave).get(), limits, pR, d));  // 0.09 mm
  EXPECT_TRUE(ComputeMotifsOfProfile(Profile(101, wave).get(), limits, pR, d));  // exactly 0.1 mm
  limits = {0.0015, 0.1};                                                         // A of 2 samples: A/2 = 1
  EXPECT_TRUE(ComputeMotifsOfProfile(Profile(101, wave).get(), limits, pR, d));
  limits = {0.001, 0.1};  // A of 1 sample
  EXPECT_FALSE(ComputeMotifsOfProfile(Profile(101, wave).get(), limits, pR, d));

  // fewer than 3 motifs: no depth statistics
  CMotifs few;
  SetMotifEndTrimming(few, FALSE);
  auto p = Profile(5, [](int i) { return i % 2 ? 0.0 : 100.0; });
  few.MarkExtrema(p.get(), 0);
  few.m_nLengthLimit = 100;
  double R = 0, S = 0;
  int n = 0;
  ComputeMotifDepthStatistics(few, p.get(), R, S, n);
  EXPECT_EQ(2, n);
  EXPECT_EQ(NO_VALUE, R);
  EXPECT_EQ(NO_VALUE, S);
}

TEST_F(MotifParameters, ClippingOfExceptionalExtrema) {
  // four motifs of depth 100; the third valley is 1000 deep
  std::vector<LONG> z{100, 0, 100, 0, 100, -900, 100, 0, 100, 0, 100};
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  p->RecomputeZRange();
  CMotifs m;
  m.MarkExtrema(p.get(), 0);
  const double step = p->ZStepsToLengthUnit(1);
  // level = (R + 1.65 S) / step = 200 steps: the deep valley goes to the chord (100) minus 200
  ClipExceptionalMotifExtrema(p.get(), m, 100, 200 * step, 0);
  EXPECT_EQ(-100, p->GetSamples()[5]);
  EXPECT_EQ(0, p->GetSamples()[3]);

  // a high peak is lowered only when its left valley is lower than its right one
  for (auto [left, right, expected] : {std::tuple{0, 10, 205}, std::tuple{10, 0, 1000}}) {
    std::vector<LONG> y{0, 100, 0, 100, left, 1000, right, 100, 0, 100, 0};
    auto q = std::make_unique<CKXMatrix16>(static_cast<int>(y.size()), 1);
    for (size_t i = 0; i < y.size(); ++i) q->GetSamples()[i] = y[i];
    q->RecomputeZRange();
    CMotifs mq;
    mq.MarkExtrema(q.get(), 0);
    ClipExceptionalMotifExtrema(q.get(), mq, 100, 200 * step, 0);
    EXPECT_EQ(expected, q->GetSamples()[5]);
  }
}

TEST_F(MotifParameters, EnvelopeBridgesNarrowMotifsAndKeepsWideOnes) {
  // narrow motifs (width 4) then one wide motif (width 12)
  std::vector<LONG> z{100, 0, 0, 0, 120, 0, 0, 0, 110, 50, 40, 30, 20, 10, 20, 30, 40, 50, 60, 70, 130};
  auto p = std::make_unique<CKXMatrix16>(static_cast<int>(z.size()), 1);
  for (size_t i = 0; i < z.size(); ++i) p->GetSamples()[i] = z[i];
  p->RecomputeZRange();
  CMotifs r;
  r.MarkExtrema(p.get(), 0);
  ASSERT_EQ(0, r.m_nFirstPeak);
  ASSERT_EQ(20, r.m_nLastPeak);
  CMotifs w;
  auto env = BuildUpperEnvelope(r, p.get(), w, 6);
  ASSERT_TRUE(env);
  ASSERT_EQ(21, env->m_nx);
  EXPECT_EQ(110, env->GetSamples()[2]);  // chord 100 -> 120
  EXPECT_EQ(115, env->GetSamples()[6]);  // chord 120 -> 110
  for (int i = 9; i <= 20; ++i) EXPECT_EQ(z[static_cast<size_t>(i)], env->GetSamples()[i]) << i;
  EXPECT_EQ(0, env->m_nWindowFirstColumn);
  // a last peak at index 8 or lower gives no envelope
  auto shortP = std::make_unique<CKXMatrix16>(9, 1);
  for (int i = 0; i < 9; ++i) shortP->GetSamples()[i] = z[static_cast<size_t>(i)];
  shortP->RecomputeZRange();
  CMotifs rs;
  rs.MarkExtrema(shortP.get(), 0);
  EXPECT_FALSE(BuildUpperEnvelope(rs, shortP.get(), w, 6));
}

TEST_F(MotifParameters, EnvelopeAndRoughnessOfTwoWaves) {
  // roughness of period 40 on a waviness of period 400
  auto profile = Profile(2001, [](int i) { return 2000 * std::sin(2 * PI * i / 40) + 20000 * std::sin(2 * PI * i / 400); });
  std::unique_ptr<CKXMatrix16> env, rough;
  ASSERT_EQ(1, ComputeEnvelopeAndRoughness(profile.get(), 0.06, 0.6, env, rough, CComputationContext()));
  ASSERT_EQ(env->m_nx, rough->m_nx);
  // the roughness stays within the short wave's peak-to-valley, the envelope carries the long wave
  const double ptpEnv = env->ZStepsToLengthUnit(env->GetZMax() - env->GetZMin());
  const double ptpRough = rough->ZStepsToLengthUnit(rough->GetZMax() - rough->GetZMin());
  EXPECT_GT(ptpEnv, 5 * ptpRough);
  EXPECT_EQ(0, ComputeEnvelopeAndRoughness(profile.get(), 0.001, 0.6, env, rough, CComputationContext()));  // A below 2 samples
  EXPECT_FALSE(env);
}

TEST_F(MotifParameters, WavinessTakesTheThresholdOfItsRoughnessMotifs) {
  // Motifs of another profile computed between the roughness and its waviness (another entry of a
  // list, another thread) leave the waviness as it is: its envelope is marked with the roughness
  // motifs' own threshold.
  const TMotifLimits limits{0.06, 0.6};
  auto profile = Profile(2001, [](int i) {
    return 2000 * std::sin(2 * PI * i / 40) + 400 * std::sin(2 * PI * i / 7) + 20000 * std::sin(2 * PI * i / 400);
  });
  auto other = Profile(2001, [](int i) { return 1e8 * std::sin(2 * PI * i / 40); });
  auto waviness = [&](bool bBetween) {
    std::unique_ptr<CMotifs> pR, pW, pOther;
    double d = 0;
    auto processed = ComputeMotifsOfProfile(profile.get(), limits, pR, d);
    if (!processed || !pR) return std::vector<BYTE>();
    if (bBetween) EXPECT_TRUE(ComputeMotifsOfProfile(other.get(), limits, pOther, d));
    auto env = ComputeWavinessMotifs(profile.get(), limits, pW, processed.get(), *pR);
    if (!env || !pW) return std::vector<BYTE>();
    return std::vector<BYTE>(pW->GetCodes(), pW->GetCodes() + pW->m_n);
  };
  const std::vector<BYTE> alone = waviness(false);
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(alone, waviness(true));
}

}  // namespace

TEST_F(MotifParameters, FineProfilesAreResampledWhenTheirContextAsks) {
  // 1 um steps over 0.3 mm: finer than 0.004 mm and longer than 0.1 mm.
  auto p = Profile(301, [](int i) { return 1000 * std::sin(2 * PI * i / 40); });
  ASSERT_LT(p->GetStepMm(1), 0.004);
  CComputationContext keep, resample;
  resample.parameters.bResampleFineMotifProfiles = TRUE;
  // Asked in turn, each copy follows its own context only.
  for (int k = 0; k < 2; ++k) {
    auto kept = CopyProfileForMotifs(p.get(), keep);
    auto coarse = CopyProfileForMotifs(p.get(), resample);
    ASSERT_TRUE(kept && coarse);
    EXPECT_EQ(p->m_nx, kept->m_nx);
    EXPECT_NEAR(0.004, coarse->GetStepMm(1), 0.0002);
    EXPECT_NEAR(p->GetXLengthMm(), coarse->GetXLengthMm(), 0.004);
  }
}

// A motif exactly as wide as the length limit is one the statistics count; a limit one sample
// narrower leaves it out, and with it every value.
TEST_F(MotifParameters, AMotifAsWideAsTheLengthLimitCounts) {
  constexpr int W = 4, nMotifs = 5;
  constexpr double depth = 100;
  // Peaks every W samples, valleys half-way, a sample half-way up between: each motif W wide and
  // depth deep on both sides.
  auto p = Profile(W * nMotifs + 1, [](int i) { const int k = i % W; return k == 0 ? depth : k == W / 2 ? 0.0 : depth / 2; });
  CMotifs m;
  SetMotifEndTrimming(m, FALSE);
  m.MarkExtrema(p.get(), 0);
  ASSERT_EQ(nMotifs + 1, m.m_nPeakCount);
  const double dx = p->GetStepInLengthUnits(1), dz = p->ZStepsToLengthUnit(depth);
  for (const auto& [limit, bCounted] : {std::pair{W, true}, std::pair{W + 1, true}, std::pair{W - 1, false}}) {
    SCOPED_TRACE(limit);
    m.m_nLengthLimit = limit;
    double R = 0, S = 0;
    int n = -1;
    ComputeMotifDepthStatistics(m, p.get(), R, S, n);
    EXPECT_EQ(bCounted ? nMotifs : 0, n);
    EXPECT_EQ(bCounted ? dz : NO_VALUE, R);
    EXPECT_EQ(bCounted ? 0.0 : NO_VALUE, S);
    double dMaxDepth = 0, AR = 0, SAR = 0;
    ComputeMotifWidthStatistics(m, p.get(), dMaxDepth, AR, SAR);
    EXPECT_EQ(bCounted ? dz : NO_VALUE, dMaxDepth);
    EXPECT_NEAR(bCounted ? W * dx : NO_VALUE, AR, 1e-12 * W * dx);
    EXPECT_EQ(bCounted ? dz : NO_VALUE, ComputeMotifMaxDepth(m, p.get(), limit));
  }
}
