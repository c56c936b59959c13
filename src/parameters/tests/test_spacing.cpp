#include <gtest/gtest.h>

#include <cmath>

#include "AmplitudeKernels.h"
#include "NoValue.h"
#include "ComputationSettings.h"
#include "ParameterTestProfiles.h"
#include "SpacingKernels.h"

namespace {

constexpr double kDeg = 57.29577951308232;

TEST(SpacingKernels, ClosedFormsOfASine) {
  // a = 1 µm, wavelength 1 mm (1000 points of 1 µm), ten periods from a peak to a peak
  const double a = 1e-3, lambda = 1.0;  // mm
  auto sine = MakeSine(10001, 1000, 1e6, 1.0, 0.001, M_PI / 2);
  double RSm, Rc, Dq, Lq, Da, La, RzJis, R3z;
  ComputeElementSpacingAndHeight(sine.get(), 0, 0, RSm, Rc);
  ComputeDqAndLambdaq(0, 0, sine.get(), Dq, Lq);
  ComputeDeltaaAndLambdaa(sine.get(), 0, 0, Da, La);
  ComputeRzJisR3z(sine.get(), 0, 0, RzJis, R3z);
  const struct {
    const char* name;
    double want, got, tol;
  } rows[] = {
      {"RSm", lambda, RSm, 1e-3},
      {"Rc", 2 * a * 1000, Rc, 1e-3},
      {"Dq", std::atan(std::sqrt(2.0) * M_PI * a / lambda) * kDeg, Dq, 1e-3},  // the ends the lengths skip
      {"lambda q", lambda, Lq, 1e-3},
      {"Da", std::atan(4 * a / lambda) * kDeg, Da, 1e-3},
      {"lambda a", lambda, La, 1e-3},
      {"RzJIS", 2 * a * 1000, RzJis, 1e-6},
      {"R3z", 2 * a * 1000, R3z, 1e-6},
      {"S", lambda, ComputeSParameter(sine.get()), 1e-6},
  };
  for (const auto& r : rows) EXPECT_NEAR(r.want, r.got, r.tol * std::fabs(r.want)) << r.name;
}

TEST(SpacingKernels, SlopesOnShortLengthsDivideByWhatTheySum) {
  // 22-point wavelength: the 33 differences a 40-point length sums cover whole half periods
  const double a = 1e-3, lambda = 0.022;  // mm
  auto sine = MakeSine(800, 22, 1e6, 1.0, 0.001, 0.3);
  double Dq, Lq;
  ComputeDqAndLambdaq(40, 0, sine.get(), Dq, Lq);
  const double discrete = std::sin(M_PI / 22) / (M_PI / 22);
  EXPECT_NEAR(std::atan(std::sqrt(2.0) * M_PI * a / lambda * discrete) * kDeg, Dq, 1e-3 * Dq);
}

TEST(SpacingKernels, SlopesOfEachLengthFromTheirDefinition) {
  // An irregular profile, 1 µm X steps and 1 nm Z steps. Length k of n points sums the differences
  // z[i + 1] - z[i] for i from k n + 3 to k n + n - 5 (Dq, their RMS; with a mask only pairs of two
  // measured points) and |z[i] - z[i - 1]| for i from k n + 1 to k n + n - 5 (Da, their mean); lengths
  // follow while k n + n - 4 <= nx - 3; each slope is the mean over the lengths, given as its angle.
  auto profile = MakeTestProfile(503, 1.0, 1.0, [](int i) {
    return 800 * std::sin(i / 6.1) + 300 * std::sin(i * i / 97.0) + 50 * std::cos(17.3 * i);
  });
  const LONG* z = profile->GetSamples();
  const int nx = profile->m_nx;
  auto reference = [&](int n, const CMask* pMask, bool bRms) {
    if (n == 0) n = nx;
    auto used = [&](int i) { return pMask == nullptr || pMask->IsMeasured(i, 0); };
    double sum = 0;
    int L = 0;
    for (int k = 0; k * n + n - 4 <= nx - 3; ++k, ++L) {
      double s = 0;
      int m = 0;
      for (int i = k * n + (bRms ? 3 : 1); i <= k * n + n - 5; ++i) {
        const int a = bRms ? i : i - 1, b = bRms ? i + 1 : i;
        if (!used(a) || !used(b)) continue;
        const double d = (static_cast<double>(z[b]) - z[a]) * 1e-3;  // µm per µm
        s += bRms ? d * d : std::fabs(d);
        ++m;
      }
      if (m) sum += bRms ? std::sqrt(s / m) : s / m;
    }
    return std::atan(sum / L) * kDeg;
  };
  for (int n : {0, 40, 57, 250}) {
    double Dq, Lq, Da, La;
    ComputeDqAndLambdaq(n, 0, profile.get(), Dq, Lq);
    ComputeDeltaaAndLambdaa(profile.get(), n, 0, Da, La);
    EXPECT_NEAR(Dq, reference(n, nullptr, true), 1e-9 * Dq) << "Dq, n " << n;
    EXPECT_NEAR(Da, reference(n, nullptr, false), 1e-9 * Da) << "Da, n " << n;
  }
  CMask* pMask = AddMeasuredMask(*profile);
  for (int i : {3, 4, 44, 90, 91, 92, 300}) pMask->Cell(i, 0) = MASK_NOT_MEASURED;
  for (int n : {0, 40, 57}) {
    double Dq, Lq;
    ComputeDqAndLambdaq(n, 0, profile.get(), Dq, Lq);
    EXPECT_NEAR(Dq, reference(n, pMask, true), 1e-9 * Dq) << "Dq with holes, n " << n;
  }
}

TEST(SpacingKernels, DevelopedLengthOfATiltedLineAlsoWithAGap) {
  const double theta = 0.2;
  // X steps of 1 µm, Z steps of 1 nm: a rise of tan(theta) µm per point
  auto line = MakeTestProfile(500, 1.0, 1.0, [&](int i) { return 1000 * std::tan(theta) * i; });
  const double want = (1 / std::cos(theta) - 1) * 100;
  EXPECT_NEAR(want, DevelopedLengthRatio(line.get()), 1e-3 * want);
  CMask* m = AddMeasuredMask(*line);
  for (int i = 100; i < 300; ++i) m->Cell(i, 0) = MASK_NOT_MEASURED;
  EXPECT_NEAR(want, DevelopedLengthRatio(line.get()), 1e-3 * want);
  auto flat = MakeTestProfile(50, 1, 1, [](int) { return 7.0; });
  EXPECT_DOUBLE_EQ(0.0, DevelopedLengthRatio(flat.get()));
  EXPECT_DOUBLE_EQ(0.0, RmsSlopeDeviation(flat.get()));
  EXPECT_NEAR(std::tan(theta), MeanProfileSlope(line.get()), 1e-6);
}

TEST(SpacingKernels, JisHeightsWithFewPeaksAndMaxRaOfTheLastTenth) {
  // three peaks of 3 µm and three valleys of -3 µm in one length
  auto p = MakeTestProfile(14, 1, 1000, [](int i) { return i % 4 == 2 ? 3.0 : i % 4 == 0 ? -3.0 : 0.0; });
  double RzJis, R3z;
  ComputeRzJisR3z(p.get(), 0, 0, RzJis, R3z);
  EXPECT_DOUBLE_EQ(6.0, RzJis);
  EXPECT_DOUBLE_EQ(6.0, R3z);
  auto monotonic = MakeTestProfile(20, 1, 1, [](int i) { return i; });
  ComputeRzJisR3z(monotonic.get(), 0, 0, RzJis, R3z);
  EXPECT_EQ(NO_VALUE, RzJis);

  auto endRough = MakeTestProfile(60, 1, 1, [](int i) { return i >= 54 ? (i % 2 ? 500.0 : -500.0) : 0.0; });
  CComputationContext whole = ParameterComputationContext();
  whole.parameters.nSamplingLengthMode = SAMPLING_LENGTHS_WHOLE;
  EXPECT_GT(ComputeMaxRa(endRough.get(), 0, 0, whole), 0.1);
}

TEST(SpacingKernels, CountsOfHighSpotsAndPeaks) {
  // starts above the level and ends above it: only the two complete excursions count
  auto p = MakeTestProfile(9, 1, 1000, [](int i) {
    const double z[] = {5, -5, 5, -5, 5, -5, 5, 5, 5};
    return z[i];
  });
  EXPECT_EQ(2.0, CountHighSpots(0, FALSE, 0.0, p.get()));
  EXPECT_EQ(NO_VALUE, CountHighSpots(7, FALSE, 0.0, p.get()));
  // peaks crossing a band of 2 µm about the zero line: 3 in 0.008 mm
  EXPECT_NEAR(3 / 0.008, CountPeaksPerLength(p.get(), 0, 0.002, 0, ParameterComputationContext()), 1e-9);
  EXPECT_NEAR(0.0, CountPeaksPerLength(p.get(), 0, 0.02, 0, ParameterComputationContext()), 1e-9);
  p->SetStepUnit(1, u"s");
  EXPECT_EQ(NO_VALUE, CountPeaksPerLength(p.get(), 0, 0.002, 0, ParameterComputationContext()));
  AddMeasuredMask(*p);
  EXPECT_EQ(NO_VALUE, CountHighSpots(0, FALSE, 0.0, p.get()));
}

TEST(SortedList, KeepsTheLargestAndTheSmallest) {
  CSortedList<LONG> list;
  list.Reset(6, std::numeric_limits<LONG>::min());
  for (LONG v : {10, 20, 30, 40, 50, 60, 5}) list.InsertKeepLargest(v);
  EXPECT_EQ(60, list.GetLargest(1));
  EXPECT_EQ(10, list.GetLargest(6));
  EXPECT_EQ(10, list.GetSmallest(1));
  list.Reset(3, std::numeric_limits<LONG>::max());
  for (LONG v : {7, 3, 9, 1}) list.InsertKeepSmallest(v);
  EXPECT_EQ(1, list.GetSmallest(1));
  EXPECT_EQ(7, list.GetSmallest(3));
}

}  // namespace
