#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "ComputationContext.h"
#include "EndEffects.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FillNonMeasured.h"
#include "KernelTestHelpers.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "Placeholders.h"
#include "ScratchFolder.h"
#include "Spectrum.h"
#include "SplineFilter.h"
#include "Zoom.h"

using namespace k2test;

namespace {

const double kPi = std::acos(-1.0);

const bool g_registry = [] {
  static const QScratchFolder dir("q_kernels2_engine");  // removed at exit
  setenv("QUORLANDS_REGISTRY", dir.Path().c_str(), 1);
  return true;
}();

// Amplitude of a sinusoid of the given period (in points) over the middle half of row j.
double RowAmplitude(const CKXMatrix16& m, double period, int j = 0) {
  const int n = m.m_nx;
  double ss = 0, sc = 0, s2 = 0, c2 = 0, mean = 0;
  for (int i = n / 4; i < 3 * n / 4; ++i) mean += HeightInSteps(m, i, j);
  mean /= (3 * n / 4 - n / 4);
  for (int i = n / 4; i < 3 * n / 4; ++i) {
    const double v = HeightInSteps(m, i, j) - mean;
    const double s = std::sin(2 * kPi * i / period), c = std::cos(2 * kPi * i / period);
    ss += v * s, sc += v * c, s2 += s * s, c2 += c * c;
  }
  return std::hypot(ss / s2, sc / c2);
}

std::unique_ptr<CKXMatrix16> Sine(int nx, int ny, double period, double amplitude = 10000.0) {
  return MakeSurface(nx, ny, [=](int i, int) {
    return static_cast<LONG>(std::lround(amplitude * std::sin(2 * kPi * i / period)));
  });
}

struct Slots {
  CKXMatrix16* r = nullptr;
  CKXMatrix16* w = nullptr;
  ~Slots() {
    delete r;
    delete w;
  }
};

// Gaussian transmission of the mean line at wavelength lambda for cut-off lc.
double Gaussian(double lambda, double lc) {
  const double alpha = std::sqrt(std::log(2.0) / kPi);
  return std::exp(-kPi * std::pow(alpha * lc / lambda, 2));
}

}  // namespace

TEST(FilterEngine, GaussianTransmissionAroundTheCutoff) {
  // 1 um steps, cut-off 0.1 mm = 100 steps; sinusoids at and around it.
  for (double ratio : {0.5, 0.8, 1.0, 1.25, 2.0}) {
    const double period = 100.0 * ratio;
    auto p = Sine(3000, 1, period);
    Slots s;
    ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE,
                                     CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(s.r && s.w);
    const double tw = RowAmplitude(*s.w, period) / 10000.0, tr = RowAmplitude(*s.r, period) / 10000.0;
    EXPECT_NEAR(tw, Gaussian(period, 100.0), 0.02) << period;
    EXPECT_NEAR(tr, 1.0 - Gaussian(period, 100.0), 0.02) << period;
    if (ratio == 1.0) {
      EXPECT_NEAR(tw, 0.5, 0.02);
    }
  }
}

TEST(FilterEngine, NoResamplingKeepsTheCutoffInPoints) {
  // The transforms pad, never resample: 1500 points pad to 2048, and a cut-off
  // scaled by 2048 / 1500 would pass far less than half.
  auto p = Sine(1500, 1, 100.0);
  Slots s;
  const BOOL ok = ApplyStudiableFilter(p.get(), nullptr, &s.r, FALSE, &s.w, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE,
                                       CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext());
  ASSERT_TRUE(ok && s.w);
  EXPECT_EQ(s.w->m_nx, 1500);
  EXPECT_NEAR(RowAmplitude(*s.w, 100.0) / 10000.0, 0.5, 0.03);
}

TEST(FilterEngine, EndEffectMethodZeroLeavesTheSourceAlive) {
  ASSERT_TRUE(ShellWriteProfileInt(u"Settings\\EndEffects", u"EEMethod", 0));
  auto p = Sine(1200, 1, 100.0);
  const LONG first = p->At(5, 0);
  Slots s;
  const BOOL ok = ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE,
                                       CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext());
  ShellWriteProfileInt(u"Settings\\EndEffects", u"EEMethod", 1);
  ASSERT_TRUE(ok && s.r && s.w);
  EXPECT_EQ(s.r->m_nx, 1200);  // nothing to crop: no margins were added
  EXPECT_EQ(p->At(5, 0), first);
}

TEST(FilterEngine, SlotsSizesOffsetsAndWindows) {
  auto p = Sine(1000, 1, 40.0);
  p->m_dZOffset = 3.0;
  Slots untouched;
  untouched.r = new CKXMatrix16(2, 1);
  CKXMatrix16* before = untouched.r;
  EXPECT_FALSE(ApplyStudiableFilter(nullptr, nullptr, &untouched.r, TRUE, &untouched.w, TRUE, 2, FALSE, FALSE,
                                    CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(untouched.r, before);

  Slots none;
  EXPECT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &none.r, FALSE, &none.w, FALSE, 2, FALSE, FALSE,
                                   CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(none.r, nullptr);
  EXPECT_EQ(none.w, nullptr);

  Slots full;
  ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &full.r, TRUE, &full.w, TRUE, 2, FALSE, FALSE,
                                   CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(full.r->m_nx, 1000);
  EXPECT_EQ(full.r->m_nWindowFirstColumn, 0);
  EXPECT_EQ(full.r->m_nWindowLastColumn, 999);
  EXPECT_EQ(full.r->m_dZOffset, 0.0);
  EXPECT_EQ(full.w->m_dZOffset, 3.0);

  // Cut ends, Gaussian: trunc(0.5 * 101) = 50 points off each end, X offset + 0.5 lc.
  Slots cut;
  ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &cut.r, TRUE, &cut.w, TRUE, 2, TRUE, FALSE,
                                   CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(cut.w->m_nx, 900);
  EXPECT_EQ(cut.w->m_nWindowFirstColumn, -50);
  EXPECT_EQ(cut.w->m_nWindowLastColumn, 949);
  EXPECT_NEAR(cut.w->m_dXOffset, 0.05, 1e-12);
  // 2RC: the whole margin at the start.
  Slots rc;
  ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &rc.r, TRUE, &rc.w, FALSE, FILTER_CODE_RC2, TRUE, FALSE,
                                   CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(rc.r->m_nx, 1000 - 101);
  EXPECT_EQ(rc.r->m_nWindowFirstColumn, -101);
}

TEST(FilterEngine, Refusals) {
  Slots s;
  auto shortP = Sine(50, 1, 10.0);
  EXPECT_FALSE(ApplyStudiableFilter(shortP.get(), nullptr, &s.r, TRUE, &s.w, TRUE, 2, TRUE, FALSE,
                                    CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));  // shorter than the cut-off
  auto exact = Sine(101, 1, 10.0);
  // margins exceed half the transform
  EXPECT_FALSE(ApplyStudiableFilter(exact.get(), nullptr, &s.r, TRUE, &s.w, TRUE, 2, TRUE, FALSE,
                                    CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  auto p = Sine(200, 1, 10.0);
  EXPECT_FALSE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, 2, FALSE, FALSE,
                                    CProxyBarGraph(nullptr), 0.00005, 0.00005, ReadFilterPrefs(), CurrentComputationContext()));  // below 0.1 step
  // A cut-off below one step still makes a three-point filter.
  EXPECT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, 2, FALSE, FALSE,
                                   CProxyBarGraph(nullptr), 0.0005, 0.0005, ReadFilterPrefs(), CurrentComputationContext()));
}

// A profile two cut-offs long, as a table lowered to half its profile filters it: the cut ends take
// half its points, rounded up, and leave one sampling length, whatever the cut-off's parity in points.
TEST(FilterEngine, AProfileTwoCutoffsLongKeepsItsOneSamplingLength) {
  const TFilterPrefs prefs = ReadFilterPrefs();
  for (int code : {FILTER_CODE_GAUSSIAN, FILTER_CODE_SPLINE}) {
    for (int points : {5, 7, 10, 51, 100}) {  // one cut-off in steps
      SCOPED_TRACE(testing::Message() << "code " << code << ", a cut-off of " << points << " steps");
      auto p = Sine(2 * points + 1, 1, points / 2.0);
      const double lc = points * p->GetStepMm(1);
      Slots s;
      ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, code, TRUE, FALSE,
                                       CProxyBarGraph(nullptr), lc, lc, prefs, CurrentComputationContext()));
      ASSERT_TRUE(s.r && s.w);
      // What the cut ends leave: the points of the filter's window, less its two margins.
      const TEndCutFractions cuts = FilterEndCuts(code, prefs);
      const int window = points + 1;
      const int kept = p->m_nx - static_cast<int>(cuts.c1 * window) - static_cast<int>(cuts.c2 * window);
      EXPECT_EQ(s.r->m_nx, kept);
      EXPECT_GE(s.r->m_nx, points) << "less than one sampling length left";
    }
  }
}

TEST(FilterEngine, SurfaceAndMask) {
  auto s = MakeSurface(300, 200, [](int i, int j) {
    return static_cast<LONG>(std::lround(10000.0 * std::sin(2 * kPi * i / 100.0) + 3.0 * j));
  });
  CMask mask(300, 200);
  mask.Fill(MASK_MEASURED);
  mask.Cell(120, 80) = MASK_NOT_MEASURED;
  Slots out;
  ASSERT_TRUE(ApplyStudiableFilter(s.get(), &mask, &out.r, TRUE, &out.w, TRUE, 2, FALSE, FALSE,
                                   CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(out.w && out.r);
  EXPECT_EQ(out.w->m_nx, 300);
  EXPECT_EQ(out.w->m_ny, 200);
  EXPECT_NEAR(RowAmplitude(*out.w, 100.0, 100) / 10000.0, 0.5, 0.03);
  ASSERT_TRUE(out.r->GetMask());
  EXPECT_EQ(out.r->GetMask()->Cell(120, 80), MASK_NOT_MEASURED);
  EXPECT_EQ(out.w->GetMask()->Cell(121, 80), MASK_MEASURED);
}

TEST(FilterAtCutoffTest, CopyCutoffPointsAndCodes) {
  auto p = Sine(10, 1, 5.0);
  int n = -1;
  std::unique_ptr<CKXMatrix16> copy(FilterAtCutoff(p.get(), nullptr, 2, TRUE, FALSE, FALSE, 0.0, &n,
                                                   ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->IsEqual(p.get()));
  EXPECT_EQ(n, -1);
  std::unique_ptr<CKXMatrix16> w(FilterAtCutoff(p.get(), nullptr, 2, TRUE, FALSE, FALSE, 0.05, &n, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->m_nx, 10);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(FilterAtCutoff(nullptr, nullptr, 2, TRUE, FALSE, FALSE, 0.05, &n, ReadFilterPrefs(), CurrentComputationContext()), nullptr);
  for (int code : {3, 4, 7, 42}) {
    auto q = Sine(600, 1, 30.0);
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(q.get(), nullptr, code, FALSE, FALSE, FALSE, 0.1, &n,
                                                  ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(r) << code;
    // A short wavelength lies in the roughness.
    EXPECT_GT(RowAmplitude(*r, 30.0) / 10000.0, 0.8) << code;
  }
}

TEST(MeanLine, ReplacesAProfileByItsMeanLine) {
  auto p = MakeSurface(2000, 1, [](int i, int) {
    return static_cast<LONG>(std::lround(5.0 * i + 2000.0 * std::sin(2 * kPi * i / 10.0)));
  });
  ASSERT_TRUE(ReplaceProfileByMeanLine(p.get(), 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  // The ripple is gone; the slope stays (away from the ends).
  for (int i = 500; i < 1500; i += 50) EXPECT_NEAR(HeightInSteps(*p, i + 1, 0) - HeightInSteps(*p, i, 0), 5.0, 1.5);
  EXPECT_LT(RowAmplitude(*p, 10.0), 20.0);
  auto s = MakeSurface(300, 3, [](int i, int) { return i; });
  EXPECT_FALSE(ReplaceProfileByMeanLine(s.get(), 0.01, ReadFilterPrefs(), CurrentComputationContext()));
  auto shortP = MakeSurface(150, 1, [](int i, int) { return i; });
  EXPECT_FALSE(ReplaceProfileByMeanLine(shortP.get(), 0.1, ReadFilterPrefs(), CurrentComputationContext()));
}

// The outputs keep the values' precision whatever the Z step and the level of the input and whatever
// the unit policy: the computations that keep their units (the parameters) read the same heights, to
// a fraction of the range, as those that normalise them, and a lifted input gives the same roughness
// and its waviness lifted. Stored at the input's Z step and truncated, they lost up to a step, a bias
// only the input's Z step decided; values all beyond a million counts were spread over a range
// reaching a million.
TEST(FilterEngine, OutputsKeepTheirPrecisionWhateverTheInputZStepAndLevel) {
  struct TCase {
    int nx, ny;
    double dZStepNm;
  };
  for (const TCase& c : {TCase{1500, 1, 1.0}, TCase{1500, 1, 20.0}, TCase{1500, 1, 120.0}, TCase{160, 120, 1.0},
                         TCase{160, 120, 60.0}}) {
    auto make = [&](double dLiftNm) {
      unsigned seed = 7;
      auto p = MakeSurface(c.nx, c.ny, [&](int i, int j) {
        seed = seed * 1103515245u + 12345u;
        const double h = 900.0 * std::sin(2 * kPi * i / 37.0) + 400.0 * std::cos(2 * kPi * j / 23.0) +
                         static_cast<double>((seed >> 8) % 601);  // nm
        return static_cast<LONG>(std::lround(h / c.dZStepNm) + std::lround(dLiftNm / c.dZStepNm));
      });
      p->m_dZStep = c.dZStepNm;
      return p;
    };
    auto p = make(0.0);
    const double dLiftNm = std::lround(-5e6 / c.dZStepNm) * c.dZStepNm;  // whole steps: the same samples, lifted
    auto lifted = make(dLiftNm);
    // The transform runs in single precision: a level of L loses some units of L / 2^24.
    const double dLevelPrecision = 8.0 * std::fabs(dLiftNm) / 16777216.0;
    for (const BOOL bCutEnds : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << ", Z step " << c.dZStepNm << " nm"
                                      << (bCutEnds ? ", ends cut" : ""));
      Slots normal, kept, keptLifted;
      const TFilterPrefs prefs = ReadFilterPrefs();
      auto filter = [&](const CKXMatrix16* in, Slots& s) {
        ASSERT_TRUE(ApplyStudiableFilter(in, nullptr, &s.r, TRUE, &s.w, TRUE, FILTER_CODE_GAUSSIAN, bCutEnds, FALSE,
                                         CProxyBarGraph(nullptr), 0.04, 0.04, prefs, CurrentComputationContext()));
        ASSERT_TRUE(s.r && s.w);
      };
      filter(p.get(), normal);
      {
        CUnitNormalisationPause pause;
        filter(p.get(), kept);
        filter(lifted.get(), keptLifted);
      }
      for (const auto& [name, a, b, lift, precision] :
           {std::tuple{"roughness", normal.r, kept.r, 0.0, 0.0}, std::tuple{"waviness", normal.w, kept.w, 0.0, 0.0},
            std::tuple{"roughness of the lifted input", kept.r, keptLifted.r, 0.0, dLevelPrecision},
            std::tuple{"waviness of the lifted input", kept.w, keptLifted.w, dLiftNm, dLevelPrecision}}) {
        ASSERT_EQ(a->GetSampleCount(), b->GetSampleCount()) << name;
        // Kept units: the Z unit of the input, whatever the step became.
        if (b != normal.r && b != normal.w) EXPECT_EQ(b->GetLengthUnit(AXIS_Z), p->GetLengthUnit(AXIS_Z)) << name;
        double lo = 1e300, hi = -1e300, worst = 0, sa = 0, sb = 0;
        for (int j = 0; j < a->m_ny; ++j)
          for (int i = 0; i < a->m_nx; ++i) {
            const double za = HeightInSteps(*a, i, j), zb = HeightInSteps(*b, i, j) - lift;
            lo = std::min(lo, za), hi = std::max(hi, za);
            worst = std::max(worst, std::fabs(za - zb));
            sa += std::fabs(za), sb += std::fabs(zb);
          }
        EXPECT_LT(worst, 1e-4 * (hi - lo) + precision) << name;
        if (name[0] == 'r') EXPECT_NEAR(sb / sa, 1.0, 1e-5 + precision / (sa / a->GetSampleCount())) << name << ": mean absolute height";
      }
    }
  }
}

// The profile replaced by its mean line keeps its own Z step (a series' members share theirs): each
// height is the nearest step to the mean line, never one truncated toward zero.
TEST(MeanLine, TheProfileKeepsItsZStepAndTheNearestHeights) {
  const double dZStepNm = 25.0;
  auto make = [&] {
    auto p = MakeSurface(2000, 1, [&](int i, int) {
      return static_cast<LONG>(std::lround((3000.0 * std::sin(2 * kPi * i / 700.0) + 800.0 * std::sin(2 * kPi * i / 9.0)) / dZStepNm));
    });
    p->m_dZStep = dZStepNm;
    return p;
  };
  auto p = make();
  ASSERT_TRUE(ReplaceProfileByMeanLine(p.get(), 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_EQ(p->m_dZStep, dZStepNm);
  // The mean line at full precision, as the filter gives it.
  auto q = make();
  std::unique_ptr<CKXMatrix16> mean(
      FilterAtCutoff(q.get(), nullptr, FILTER_CODE_GAUSSIAN, TRUE, FALSE, FALSE, 0.1, nullptr, ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(mean);
  double worst = 0, bias = 0;
  for (int i = 0; i < 2000; ++i) {
    const double d = HeightInSteps(*p, i, 0) - HeightInSteps(*mean, i, 0);  // nm
    worst = std::max(worst, std::fabs(d));
    bias += d / 2000;
  }
  EXPECT_LE(worst, 0.5 * dZStepNm + 0.01);
  EXPECT_LT(std::fabs(bias), 0.05 * dZStepNm);
}

TEST(MeanLine, NonMeasuredPointsDoNotLeakIntoTheMeanLine) {
  auto p = MakeSurface(2000, 1, [](int i, int) { return 5 * i; });
  CMask* mask = new CMask(2000, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 900; i < 910; ++i) {
    mask->Cell(i, 0) = MASK_NOT_MEASURED;
    p->At(i, 0) = 50000000;
  }
  p->SetMask(mask);
  ASSERT_TRUE(ReplaceProfileByMeanLine(p.get(), 0.1, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_NEAR(HeightInSteps(*p, 880, 0) - HeightInSteps(*p, 870, 0), 50.0, 3.0);
}

TEST(FilterAtCutoffTest, RobustRegressionIgnoresASpike) {
  // A long wave (10 cut-offs) with a fine roughness and one spike in the middle; 1 um steps, lc 0.1 mm.
  const double kLong = 1000.0, kSpike = 200000.0;
  auto p = MakeSurface(2000, 1, [&](int i, int) {
    const double v = 10000.0 * std::sin(2 * kPi * i / kLong) + 500.0 * std::sin(2 * kPi * i / 20.0);
    return static_cast<LONG>(std::lround(v + (i == 1000 ? kSpike : 0.0)));
  });
  auto longWave = [&](int i) { return 10000.0 * std::sin(2 * kPi * i / kLong); };
  int n = -1;
  std::unique_ptr<CKXMatrix16> robust(FilterAtCutoff(p.get(), nullptr, 9, TRUE, FALSE, FALSE, 0.1, &n,
                                                     ReadFilterPrefs(), CurrentComputationContext()));
  std::unique_ptr<CKXMatrix16> gauss(FilterAtCutoff(p.get(), nullptr, 2, TRUE, FALSE, FALSE, 0.1, &n,
                                                    ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(robust);
  ASSERT_TRUE(gauss);
  EXPECT_EQ(robust->m_nx, 2000);
  EXPECT_EQ(n, 100);  // a sampling length of the cut-off's steps: 2000 points, 1999 steps, hold 19 of them
  // The long wave passes both filters.
  for (int i : {300, 700, 1300, 1700}) {
    EXPECT_NEAR(HeightInSteps(*robust, i, 0), longWave(i), 300.0) << i;
    EXPECT_NEAR(HeightInSteps(*gauss, i, 0), longWave(i), 300.0) << i;
  }
  // The spike pulls the plain Gaussian mean line (by about spike / (0.47 * 100 points)), not the
  // robust one.
  EXPECT_GT(HeightInSteps(*gauss, 1000, 0) - longWave(1000), 2000.0);
  EXPECT_NEAR(HeightInSteps(*robust, 1000, 0), longWave(1000), 300.0);
  // The roughness keeps the spike.
  std::unique_ptr<CKXMatrix16> rough(FilterAtCutoff(p.get(), nullptr, 9, FALSE, FALSE, FALSE, 0.1, &n,
                                                    ReadFilterPrefs(), CurrentComputationContext()));
  ASSERT_TRUE(rough);
  EXPECT_GT(HeightInSteps(*rough, 1000, 0), 0.9 * kSpike);
}

TEST(FilterAtCutoffTest, RobustRegressionReportsOnTheCurrentProgressWindow) {
  auto p = Sine(600, 1, 30.0);
  int n = -1;
  CCancellingBarGraph window(1);
  CBarGraphScope scope(&window);
  // The robust filter reports (and is stopped) there; the other codes run silently.
  EXPECT_EQ(FilterAtCutoff(p.get(), nullptr, 9, TRUE, FALSE, FALSE, 0.1, &n, ReadFilterPrefs(), CurrentComputationContext()), nullptr);
  EXPECT_EQ(window.m_nResets, 1);
  std::unique_ptr<CKXMatrix16> g(FilterAtCutoff(p.get(), nullptr, 2, TRUE, FALSE, FALSE, 0.1, &n, ReadFilterPrefs(), CurrentComputationContext()));
  EXPECT_TRUE(g);
  EXPECT_EQ(window.m_nCalls, 1);
}

// Amplitude of the sinusoid of the given period in row j, by a least-squares fit of a constant, a
// sine and a cosine over the middle half (exact for any period, whole or not).
double FittedAmplitude(const CKXMatrix16& m, double period, int j) {
  double a[3][4] = {};
  for (int i = m.m_nx / 4; i < 3 * m.m_nx / 4; ++i) {
    const double f[3] = {1.0, std::sin(2 * kPi * i / period), std::cos(2 * kPi * i / period)};
    const double v = HeightInSteps(m, i, j);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) a[r][c] += f[r] * f[c];
      a[r][3] += f[r] * v;
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int r = k + 1; r < 3; ++r) {
      const double q = a[r][k] / a[k][k];
      for (int c = k; c < 4; ++c) a[r][c] -= q * a[k][c];
    }
  double x[3];
  for (int r = 2; r >= 0; --r) {
    double t = a[r][3];
    for (int c = r + 1; c < 3; ++c) t -= a[r][c] * x[c];
    x[r] = t / a[r][r];
  }
  return std::hypot(x[1], x[2]);
}

// The Gaussian separation with the default settings (end effects by the mirror, no cut ends) on
// sizes whose extension is and is not a power of two: transmissions as ISO 16610-21 gives them
// at a third of the cut-off, at the cut-off and at three times it, for the profile and the
// areal filter.
TEST(FilterEngine, GaussianTransmissionsOnAnySize) {
  struct Case {
    int nx, ny;
  } cases[] = {{4096, 1}, {3996, 1}, {1000, 1}, {1024, 48}, {1000, 40}};
  for (const Case& c : cases) {
    for (double period : {100.0 / 3.0, 100.0, 300.0}) {
      auto p = Sine(c.nx, c.ny, period);
      Slots s;
      ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, FILTER_CODE_GAUSSIAN, FALSE, FALSE,
                                       CProxyBarGraph(nullptr), 0.1, 0.1, ReadFilterPrefs(), CurrentComputationContext()));
      ASSERT_TRUE(s.r && s.w);
      const int j = c.ny / 2;
      const double tw = FittedAmplitude(*s.w, period, j) / 10000.0, tr = FittedAmplitude(*s.r, period, j) / 10000.0;
      EXPECT_NEAR(tw, Gaussian(period, 100.0), 0.002) << c.nx << " x " << c.ny << ", period " << period;
      EXPECT_NEAR(tr, 1.0 - Gaussian(period, 100.0), 0.002) << c.nx << " x " << c.ny << ", period " << period;
    }
  }
}

// Roughness plus waviness gives the source back, to the rounding of the two results.
TEST(FilterEngine, RoughnessPlusWavinessIsTheSource) {
  struct Case {
    int nx, ny;
    int code;
  } cases[] = {{4096, 1, FILTER_CODE_GAUSSIAN}, {1500, 1, FILTER_CODE_GAUSSIAN}, {1500, 1, FILTER_CODE_SPLINE},
               {256, 256, FILTER_CODE_GAUSSIAN}, {300, 170, FILTER_CODE_GAUSSIAN}, {300, 170, FILTER_CODE_SPLINE}};
  for (const Case& c : cases) {
    unsigned seed = 7;
    auto p = MakeSurface(c.nx, c.ny, [&](int i, int j) {
      seed = seed * 1103515245u + 12345u;
      const double noise = static_cast<double>((seed >> 8) % 2001) - 1000.0;
      return static_cast<LONG>(std::lround(20000.0 * std::sin(2 * kPi * i / 700.0) + 8000.0 * std::cos(2 * kPi * j / 90.0) +
                                           3000.0 * std::sin(2 * kPi * (i + j) / 23.0) + noise));
    });
    Slots s;
    ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, c.code, FALSE, FALSE,
                                     CProxyBarGraph(nullptr), 0.08, 0.08, ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(s.r && s.w);
    ASSERT_EQ(s.r->m_nx, c.nx);
    ASSERT_EQ(s.r->m_ny, c.ny);
    double dWorst = 0.0;
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        const double d = HeightInSteps(*s.r, i, j) + HeightInSteps(*s.w, i, j) - HeightInSteps(*p, i, j);
        dWorst = std::max(dWorst, std::abs(d));
      }
    EXPECT_LE(dWorst, 2.0) << c.nx << " x " << c.ny << " code " << c.code;
  }
}

// The end-cut fractions come from the settings: a value no margin can have (no number, infinite,
// negative, far past the cut-off) is the default's, with and without cut ends, for the transform
// filters and the spline alike; margins never reach past the profile nor overflow.
TEST(FilterEngine, HostileEndCutFractionsInTheSettingsGiveTheDefaultMargins) {
  auto p = Sine(1200, 1, 100.0);
  const CString gaussian = u"General\\Filters\\Gaussian";
  const CString spline = u"General\\Filters\\Spline";
  auto run = [&](BOOL bCutEnds, bool bSpline) {
    Slots s;
    const BOOL ok = bSpline ? SplineFilterStudiable(p.get(), nullptr, &s.w, TRUE, &s.r, TRUE, bCutEnds, FALSE, 0.1,
                                                    ReadFilterPrefs(), CurrentComputationContext())
                            : ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, FILTER_CODE_GAUSSIAN,
                                                   bCutEnds, FALSE, CProxyBarGraph(nullptr), 0.1, 0.1,
                                                   ReadFilterPrefs(), CurrentComputationContext());
    std::vector<LONG> out;
    if (!ok || !s.r || !s.w) return out;
    out.push_back(s.r->m_nx);
    for (int i = 0; i < s.r->m_nx; i += 7) out.push_back(s.r->At(i, 0));
    return out;
  };
  std::vector<LONG> expected[2][2];
  for (int cut = 0; cut < 2; ++cut)
    for (int sp = 0; sp < 2; ++sp) expected[cut][sp] = run(cut, sp == 1);
  for (const char16_t* text : {u"nan", u"inf", u"-inf", u"-5", u"-0.5", u"1e300", u"2147483648"}) {
    for (const CString& section : {gaussian, spline})
      for (const char16_t* name : {u"CutEnds-c1", u"CutEnds-c2"}) ASSERT_TRUE(ShellWriteProfileString(section, name, text));
    for (int cut = 0; cut < 2; ++cut)
      for (int sp = 0; sp < 2; ++sp) EXPECT_EQ(run(cut, sp == 1), expected[cut][sp]) << CString(text).ToUtf8() << cut << sp;
  }
  // the defaults back for the tests after this one
  const TEndCutFractions g = TFilterPrefs().gaussian;
  CRegistryHelpers::WriteUserRegistryDouble(gaussian, u"CutEnds-c1", g.c1);
  CRegistryHelpers::WriteUserRegistryDouble(gaussian, u"CutEnds-c2", g.c2);
  CRegistryHelpers::WriteUserRegistryDouble(spline, u"CutEnds-c1", 0.5);
  CRegistryHelpers::WriteUserRegistryDouble(spline, u"CutEnds-c2", 0.5);
}

// A surface's roughness and waviness are the filter's values on the extended surface, each
// converted to samples over the whole extension, compacted there and then cut to the surface.
// Both outputs, and the waviness asked alone (made from the extension's rows as they are read, in
// strips of columns on a large surface), are the values of the stored extension converted, then cut.
TEST(FilterEngine, SurfaceOutputsAreTheExtendedValuesConvertedThenCut) {
  struct Case {
    int nx, ny;
    int code;
    BOOL bCutEnds, bCompactZ;
    int nMethod;
    bool bHoles;
  } cases[] = {{300, 170, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_MIRROR, false},
               {300, 170, FILTER_CODE_GAUSSIAN, FALSE, FALSE, END_EFFECT_MIRROR, false},
               {257, 190, FILTER_CODE_GAUSSIAN, TRUE, TRUE, END_EFFECT_MIRROR, false},
               {300, 170, FILTER_CODE_SPLINE, FALSE, TRUE, END_EFFECT_MIRROR, false},
               {600, 520, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_MIRROR, false},
               {301, 171, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_POINT_SYMMETRY, true},
               {299, 168, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_CONSTANT, false},
               {300, 170, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_NONE, false},
               {300, 170, FILTER_CODE_GAUSSIAN, FALSE, TRUE, 7, false},
               // Past 16 MiB of values: the waviness alone in two strips.
               {1501, 1437, FILTER_CODE_GAUSSIAN, FALSE, TRUE, END_EFFECT_POINT_SYMMETRY, true},
               {1460, 1460, FILTER_CODE_GAUSSIAN, TRUE, TRUE, END_EFFECT_MIRROR, false}};
  const double dCutoff = 0.08;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " code " << c.code << " cut " << c.bCutEnds
                                    << " compact " << c.bCompactZ << " end effects " << c.nMethod << " holes "
                                    << c.bHoles);
    unsigned seed = 11;
    auto p = MakeSurface(c.nx, c.ny, [&](int i, int j) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<LONG>(std::lround(900000.0 + 20000.0 * std::sin(2 * kPi * i / 70.0) + 8000.0 * j +
                                           static_cast<double>((seed >> 8) % 2001)));
    });
    if (c.bHoles) {
      auto* pMask = new CMask(c.nx, c.ny);
      pMask->Fill(MASK_MEASURED);
      // Holes at the edges too: filled before the extension mirrors them.
      for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i)
          if ((i < 6 && j % 9 < 3) || (j > c.ny - 5 && i % 13 < 4) || (std::abs(i - c.nx / 2) < 9 && std::abs(j - 40) < 7))
            pMask->Cell(i, j) = MASK_NOT_MEASURED;
      p->SetMask(pMask);
    }
    TFilterPrefs prefs = ReadFilterPrefs();
    prefs.nEndEffectMethod = c.nMethod;
    Slots s, alone;
    ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, &s.r, TRUE, &s.w, TRUE, c.code, c.bCutEnds, c.bCompactZ,
                                     CProxyBarGraph(nullptr), dCutoff, dCutoff, prefs, CurrentComputationContext()));
    ASSERT_TRUE(s.r && s.w);
    ASSERT_TRUE(ApplyStudiableFilter(p.get(), nullptr, nullptr, FALSE, &alone.w, TRUE, c.code, c.bCutEnds,
                                     c.bCompactZ, CProxyBarGraph(nullptr), dCutoff, dCutoff, prefs,
                                     CurrentComputationContext()));
    ASSERT_TRUE(alone.w);

    const TEndCutFractions cuts = FilterEndCuts(c.code, prefs);
    const int nPtsX = std::max(3, static_cast<int>(std::lround(dCutoff / p->GetStepMm(1))) + 1);
    const int nPtsY = std::max(3, static_cast<int>(std::lround(dCutoff / p->GetStepMm(2))) + 1);
    const int l = static_cast<int>(cuts.c1 * nPtsX), r = static_cast<int>(cuts.c2 * nPtsX);
    const int t = static_cast<int>(cuts.c1 * nPtsY), b = static_cast<int>(cuts.c2 * nPtsY);
    // What the filter reads of a holed surface: its holes filled from the points around them.
    std::unique_ptr<CKXMatrix16> filled;
    if (c.bHoles) {
      CKXMatrix16 masked(*p);
      masked.SetMask(new CMask(*p->GetMask()));
      filled = FillNonMeasuredPointsMatrix(&masked, FALSE);
      ASSERT_TRUE(filled);
    }
    const CKXMatrix16& source = filled ? *filled : *p;
    const bool bExtend = !c.bCutEnds && c.nMethod != END_EFFECT_NONE;
    std::unique_ptr<CKXMatrix16> extended(bExtend ? ExtendMatrixForEndEffects(&source, l, r, t, b, c.nMethod) : nullptr);
    const CKXMatrix16& work = extended ? *extended : source;
    const bool bCut = c.bCutEnds || bExtend;
    std::vector<double> wave, rough;
    ASSERT_TRUE(FilterSamples(work, FilterShapeKind(c.code), nPtsX, nPtsY, prefs.dSplineBeta, TRUE, TRUE, wave, rough));
    for (const int nOutput : {0, 1, 2}) {
      const bool bWave = nOutput != 1;
      const char* what = nOutput == 0 ? "waviness" : nOutput == 1 ? "roughness" : "waviness alone";
      CKXMatrix16 out(work.m_nx, work.m_ny);
      out.CopyHeader(&work, FALSE);
      ASSERT_TRUE(ValuesToMatrix16(&out, (bWave ? wave : rough).data()));
      if (c.bCompactZ) out.CompactZRange(CurrentComputationContext());
      else out.RecomputeZRange();
      const auto cut = bCut ? CropMatrix16(&out, l, r, t, b) : CropMatrix16(&out, 0, 0, 0, 0);
      ASSERT_TRUE(cut);
      const CKXMatrix16& ours = nOutput == 0 ? *s.w : nOutput == 1 ? *s.r : *alone.w;
      ASSERT_EQ(ours.m_nx, cut->m_nx) << what;
      ASSERT_EQ(ours.m_ny, cut->m_ny) << what;
      EXPECT_EQ(ours.GetStep(AXIS_Z), cut->GetStep(AXIS_Z)) << what;
      EXPECT_EQ(ours.GetZMin(), cut->GetZMin()) << what;
      EXPECT_EQ(ours.GetZMax(), cut->GetZMax()) << what;
      if (bWave) EXPECT_EQ(ours.m_dZOffset, cut->m_dZOffset) << what;
      EXPECT_TRUE(std::equal(ours.GetSamples(), ours.GetSamples() + ours.GetSampleCount(), cut->GetSamples())) << what;
    }
  }
}

// The mean line a loader thread takes of every profile keeps its units on that thread only: the
// kernels run meanwhile on another thread normalise as ever, and both threads normalise once done.
TEST(MeanLine, AThreadKeepingItsUnitsLeavesTheOthersNormalising) {
  auto profile = [] {
    auto p = MakeSurface(1001, 1, [](int i, int) { return i % 100; });
    p->m_strXStepUnit = u"\u00B5m";
    p->m_strXLengthUnit = u"mm";
    p->m_dXRatio = 1000;
    p->m_dXStep = 0.1;
    return p;
  };
  const TFilterPrefs prefs = ReadFilterPrefs();
  std::atomic<bool> bStop{false};
  int nLoads = 0, nLoadsDone = 0;
  BOOL bLoaderNormalisesAfter = FALSE;
  std::thread loader([&] {
    do {
      auto p = MakeSurface(2000, 1, [](int i, int) { return static_cast<LONG>(5 * i + (i % 10) * 200); });
      ++nLoads;
      nLoadsDone += ReplaceProfileByMeanLine(p.get(), 0.1, prefs, CurrentComputationContext()) ? 1 : 0;
    } while (!bStop);
    bLoaderNormalisesAfter = CurrentComputationContext().units.bNormalise;
  });
  constexpr int kRuns = 400;
  const double window[4] = {0.0, 0.0, 1.0, 0.0};
  int nNormalised = 0;
  for (int k = 0; k < kRuns; ++k) {
    auto p = profile();
    std::unique_ptr<CKXMatrix16> zoomed = ZoomMatrix16(window, p.get(), TRUE, CurrentComputationContext());
    nNormalised += zoomed && zoomed->m_strXLengthUnit == CString(u"\u00B5m") ? 1 : 0;
  }
  bStop = true;
  loader.join();
  EXPECT_EQ(nNormalised, kRuns);
  EXPECT_EQ(nLoadsDone, nLoads);
  EXPECT_TRUE(bLoaderNormalisesAfter);
  EXPECT_TRUE(CurrentComputationContext().units.bNormalise);
}
