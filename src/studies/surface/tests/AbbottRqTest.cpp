// The probability-scale frame: slopes of Gaussian and two-process surfaces, the number of classes,
// a curve too short for its regions, the drawn cross, the settings section it shares with the Rk/Sk
// frame and its archive.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "Archive.h"
#include "StandardColors.h"
#include "surface_fixture.h"

namespace surface_test {
namespace rq_frame {

using frames_test::Bytes;

// The standard normal quantile of p, by bisection on the distribution function.
double NormalQuantile(double p) {
  double lo = -9, hi = 9;
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

class AbbottRqTest : public SurfaceStudyTest {
 protected:
  // Heights in nm whose material ratio at quantile z lies at -s1 z above the quantile q0 and
  // continues with slope -s2 below it, spread over the surface in a scrambled order.
  void AddTwoProcess(int nx, int ny, double s1, double s2, double q0) {
    const int n = nx * ny;
    std::vector<double> z(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double q = NormalQuantile((k + 0.5) / n);
      z[static_cast<size_t>(k)] = q < q0 ? -s1 * q : -s1 * q0 - s2 * (q - q0);
    }
    std::shuffle(z.begin(), z.end(), std::mt19937(3));
    AddSurface(nx, ny, [&](int i, int j) { return z[static_cast<size_t>(j * nx + i)]; });
  }
  std::unique_ptr<CAbbottRqReserve> NewRq(int nBankPosition) {
    auto f = BoundFrame<CAbbottRqReserve>(nBankPosition, CRect(20, 20, 420, 380));
    return f;
  }
};

TEST_F(AbbottRqTest, SlopesAndCrossingOfGaussianAndTwoProcessSurfaces) {
  // Slopes within 5 % of the deviations (mm per standard deviation); the crossing within 0.15 of
  // a standard deviation of the known ratio.
  const struct {
    double s1, s2, q0;
  } cases[] = {{400, 400, 0}, {300, 1200, 1.0}, {200, 900, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s2);
    AddTwoProcess(200, 200, c.s1, c.s2, c.q0);
    auto f = NewRq(LastPosition());
    const BOOL made = f->InitReserve();
    ASSERT_TRUE(f->m_bConstruction);
    EXPECT_NEAR(-c.s1 * 1e-6, f->m_dPlateauSlope, 0.05 * c.s1 * 1e-6);
    if (c.s1 == c.s2) continue;
    ASSERT_TRUE(made);
    EXPECT_NEAR(-c.s2 * 1e-6, f->m_dValleySlope, 0.05 * c.s2 * 1e-6);
    EXPECT_NEAR(c.q0, f->m_dTransitionQuantile, 0.15);
    EXPECT_LT(f->m_dPlateauEnd, f->m_dValleyStart + 1e-12);
    Picture pic;
    f->DoDrawings(&pic.dc, 20, 20, 420, 380);
    pic.Save("rq_two_process_" + std::to_string(static_cast<int>(c.s2)) + ".png");
    // The cross: its two strokes 10 pixels each way, in the pen of the context (black).
    const CRect g = f->GetGraphRect(TRUE);
    const double x0 = f->m_pProbabilityHeightCurve->GetAxisOffsetMm(AXIS_X);
    const double x1 = x0 + f->m_pProbabilityHeightCurve->GetXLengthMm();
    const int xc = g.left + static_cast<int>(std::trunc((f->m_dTransitionQuantile - x0) / (x1 - x0) * g.Width()));
    const CKXMatrix16& h = *f->m_pProbabilityHeightCurve;
    const double D = (static_cast<double>(h.GetZMax()) - h.GetZMin()) * h.GetStepMm(AXIS_Z);
    const int yc = g.top + static_cast<int>(std::trunc(-f->m_dTransitionHeight / D * g.Height()));
    for (int d : {-9, -6, 6, 9}) {
      EXPECT_EQ(RGB(0, 0, 0), pic.At(xc + d, yc)) << d;
      EXPECT_EQ(RGB(0, 0, 0), pic.At(xc, yc + d)) << d;
    }
  }
}

TEST_F(AbbottRqTest, ClassesFollowTheRawRange) {
  const struct {
    double range;
    int classes;
  } cases[] = {{500, 500}, {100000, 65536}};
  for (const auto& c : cases) {
    AddSurface(40, 30, [&](int i, int j) { return c.range * (j * 40 + i) / (40 * 30 - 1); });
    auto f = NewRq(LastPosition());
    f->InitReserve();
    EXPECT_EQ(c.classes, f->m_nCurvePoints);
    ASSERT_TRUE(f->m_pAbbottCurve);
    EXPECT_EQ(c.classes, f->m_pAbbottCurve->m_nx);
  }
}

TEST_F(AbbottRqTest, ShortAndFlatCurvesKeepThePreviousConstruction) {
  AddTwoProcess(120, 120, 300, 1200, 1.0);
  const int gaussian = LastPosition();
  // Four heights: quantiles within about one standard deviation, too short for the regions.
  AddSurface(40, 40, [](int i, int j) { return static_cast<double>((i + j) % 4); });
  const int stairs = LastPosition();
  AddSurface(20, 20, [](int, int) { return 7.0; });
  const int flat = LastPosition();
  auto f = NewRq(gaussian);
  ASSERT_TRUE(f->InitReserve());
  const double plateau = f->m_dPlateauSlope, crossing = f->m_dTransitionQuantile;
  for (int position : {stairs, flat}) {
    f->m_nBankPosition = position;
    EXPECT_FALSE(f->InitReserve()) << position;
    EXPECT_EQ(plateau, f->m_dPlateauSlope);
    EXPECT_EQ(crossing, f->m_dTransitionQuantile);
    Picture pic;
    f->DoDrawings(&pic.dc, 20, 20, 420, 380);
    pic.Save(position == flat ? "rq_flat.png" : "rq_short.png");
  }
  f->m_nBankPosition = stairs;
  f->InitReserve();
  EXPECT_FALSE(f->m_bConstruction);
  ASSERT_TRUE(f->m_pProbabilityHeightCurve);
  EXPECT_LE(f->m_pProbabilityHeightCurve->m_nx, 200);
}

TEST_F(AbbottRqTest, SharesTheBearingValuesWithTheRkFrame) {
  AddTwoProcess(60, 60, 300, 900, 0.5);
  auto rq = NewRq(LastPosition());
  rq->InitReserve();
  EXPECT_EQ(CString(u"AbbottRkRes\\Memo"), rq->GetSettingsKey(FALSE, u"Memo"));
  rq->m_NbBars = 37;
  rq->SaveSettings(FALSE, u"Memo");
  // The Rq frame writes none of the Rk frame's own values: the Rk frame stops at its first.
  CAbbottRkReserve rk;
  rk.m_pDocument = m_doc.get();
  rk.m_nBankPosition = LastPosition();
  EXPECT_FALSE(rk.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(37, rk.m_NbBars);
  rk.m_NbBars = 12;
  rk.SaveSettings(FALSE, u"Memo");
  EXPECT_TRUE(rq->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(12, rq->m_NbBars);
}

TEST_F(AbbottRqTest, ArchiveRoundTripsInEachVersion) {
  AddTwoProcess(60, 60, 300, 900, 0.5);
  auto f = NewRq(LastPosition());
  f->InitReserve();
  f->m_CurveColor = 18;
  for (int version : {2, 3, 42}) {
    SCOPED_TRACE(version);
    const Bytes stored = Store(f.get(), version);
    // The block ends with 64 zero bytes.
    EXPECT_EQ(Bytes(64, 0), Bytes(stored.end() - 64, stored.end()));
    auto back = Load<CAbbottRqReserve>(stored, version);
    ASSERT_TRUE(back);
    ExpectStoresStably(*back);
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Bytes(stored.begin(), stored.end() - 10), version));
  }
}

}  // namespace rq_frame
}  // namespace surface_test
