#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "FormFit.h"
#include "ComputationContext.h"
#include "LineCorrection.h"
#include "NumbersPrefs.h"

namespace {

std::unique_ptr<CKXMatrix16> MakeMatrix(int nx, int ny, const std::function<double(int, int)>& f) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(f(i, j)));
  m->RecomputeZRange();
  return m;
}

LONG MaxAbsDifference(const CKXMatrix16& a, const std::function<double(int, int)>& f) {
  double worst = 0;
  for (int j = 0; j < a.m_ny; ++j)
    for (int i = 0; i < a.m_nx; ++i) worst = std::max(worst, std::fabs(a.At(i, j) - f(i, j)));
  return static_cast<LONG>(std::ceil(worst));
}

}  // namespace

TEST(PlaneLevelling, TiltedPlaneLevelsToZero) {
  auto plane = [](int i, int j) { return 1000.0 + 30.0 * i - 20.0 * j; };
  auto m = MakeMatrix(50, 40, plane);
  TPlaneFit fit;
  std::unique_ptr<CKXMatrix16> r(LevelMatrix16(m.get(), nullptr, FALSE, FALSE, FALSE, CurrentComputationContext(), FALSE, &fit));
  ASSERT_TRUE(r);
  EXPECT_EQ(MaxAbsDifference(*r, [](int, int) { return 0.0; }), 0);
  EXPECT_EQ(r->GetZMin(), 0);
  EXPECT_EQ(r->GetZMax(), 0);
  EXPECT_NEAR(fit.dConstant, 1000.0, 1e-6);
  EXPECT_NEAR(fit.dXCoefficient, 30.0, 1e-9);
  EXPECT_NEAR(fit.dYCoefficient, -20.0, 1e-9);
  // 30 nm per um along X: a slope of 0.03.
  EXPECT_NEAR(fit.dCosX, std::cos(std::atan(0.03)), 1e-12);
  EXPECT_EQ(r->m_dXStep, m->m_dXStep);
}

// Levelling, in place or into a copy, gives to the bit the samples less the rounded plane form, with
// the difference held to the samples' range: rows of every length around the vector widths, and
// steps near the ends of that range where the plane leaves it.
TEST(PlaneLevelling, SamplesLessTheRoundedFormToTheBit) {
  const LONG kMax = 2147483647, kMin = -kMax - 1;
  struct TCase {
    int nx, ny;
    std::function<double(int, int)> f;
  };
  const TCase cases[] = {
      {1 + 2, 1, [](int i, int) { return 5.0 * i + (i % 2); }},
      {13, 1, [](int i, int) { return std::sin(i) * 1e5; }},
      {37, 29, [](int i, int j) { return 30.0 * i - 20.0 * j + 997.0 * std::sin(i * 7.0 + j); }},
      {64, 8, [](int i, int j) { return 1e4 * std::cos(i * 0.3) - 3.5 * j; }},
      {19, 6, [&](int i, int) { return i < 10 ? kMin + 5.0 * i : kMax - 3.0 * i; }},
      {24, 5, [&](int i, int j) { return (i + j) % 3 ? kMax : kMin; }},
  };
  for (const TCase& c : cases) {
    auto m = MakeMatrix(c.nx, c.ny, c.f);
    CKXMatrix16* pForm = nullptr;
    ASSERT_EQ(FitAndRemoveForm(1, m.get(), &pForm, nullptr, nullptr, nullptr), 1);
    std::unique_ptr<CKXMatrix16> form(pForm);
    std::unique_ptr<CKXMatrix16> copy(LevelMatrix16(m.get(), nullptr, FALSE, FALSE, FALSE, CurrentComputationContext()));
    std::unique_ptr<CKXMatrix16> inPlace(static_cast<CKXMatrix16*>(m->Clone()));
    ASSERT_EQ(LevelMatrix16InPlace(inPlace.get(), nullptr), 1);
    ASSERT_TRUE(copy);
    LONG lo = kMax, hi = kMin;
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        const long long d = static_cast<long long>(m->At(i, j)) - form->At(i, j);
        const LONG expected = static_cast<LONG>(std::clamp<long long>(d, kMin, kMax));
        ASSERT_EQ(copy->At(i, j), expected) << c.nx << "x" << c.ny << " at " << i << "," << j;
        ASSERT_EQ(inPlace->At(i, j), expected) << c.nx << "x" << c.ny << " at " << i << "," << j;
        lo = std::min(lo, expected);
        hi = std::max(hi, expected);
      }
    if (lo == hi) lo = hi = 0;
    EXPECT_EQ(copy->GetZMin(), lo);
    EXPECT_EQ(copy->GetZMax(), hi);
    // In place, the stored range is left for the caller.
    EXPECT_EQ(inPlace->GetZMin(), m->GetZMin());
  }
}

TEST(PlaneLevelling, TurnedFlatTakesEachAxisWithItsOwnStep) {
  // A plane rising along Y only, on rows twice as far apart as the columns: turned flat by its tilt,
  // the Y angle from the Y step.
  auto m = MakeMatrix(60, 40, [](int, int j) { return 20.0 * j; });
  m->SetStep(2, 2 * m->GetStep(1));
  std::unique_ptr<CKXMatrix16> r(LevelMatrix16(m.get(), nullptr, TRUE, FALSE, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  const CMask* pMask = r->GetMask();
  auto mm = [&](int i, int j) { return r->At(i, j) * r->GetStepMm(3); };
  for (auto [i, j] : {std::pair{10, 8}, {50, 8}, {10, 30}, {50, 30}}) ASSERT_TRUE(!pMask || pMask->IsMeasured(i, j));
  // Flat to within two source steps of Z, where the tilt rose 20 steps a row.
  const double dTol = 2 * m->GetStepMm(3);
  EXPECT_NEAR(mm(10, 30) - mm(10, 8), 0.0, dTol);
  EXPECT_NEAR(mm(50, 30) - mm(50, 8), 0.0, dTol);
  EXPECT_NEAR(mm(50, 8) - mm(10, 8), 0.0, dTol);
}

TEST(PlaneLevelling, CorrectStepsAndOriginAtMean) {
  auto m = MakeMatrix(20, 10, [](int i, int j) { return 500.0 * i + 7.0 * j; });
  std::unique_ptr<CKXMatrix16> r(LevelMatrix16(m.get(), nullptr, FALSE, TRUE, TRUE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->m_dXStep, 1.0 / std::cos(std::atan(0.5)), 1e-9);
  EXPECT_FALSE(r->m_bZAbsolute);  // absolute-height switch off: origin left alone
  CComputationContext absolute = CurrentComputationContext();
  absolute.bAbsoluteHeight = TRUE;
  auto shifted = MakeMatrix(20, 10, [](int i, int) { return 100.0 + (i % 2); });
  std::unique_ptr<CKXMatrix16> r2(LevelMatrix16(shifted.get(), nullptr, FALSE, FALSE, TRUE, absolute));
  ASSERT_TRUE(r2);
  EXPECT_TRUE(r2->m_bZAbsolute);
}

TEST(PlaneLevelling, SelectionAndMasks) {
  // The plane is fitted over the selection only: outside it the data are wild.
  auto m = MakeMatrix(30, 20, [](int i, int j) { return i < 15 ? 10.0 * i + 5.0 * j : 1e6; });
  CMask sel(30, 20);
  sel.Fill(MASK_NOT_MEASURED);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 15; ++i) sel.Cell(i, j) = MASK_MEASURED;
  std::unique_ptr<CKXMatrix16> r(LevelMatrix16(m.get(), &sel, FALSE, FALSE, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 15; ++i) ASSERT_EQ(r->At(i, j), 0) << i << "," << j;
  // All residuals at or above zero: the range found in the subtracting pass starts at 0, not below.
  LONG highest = 0;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 30; ++i) highest = std::max(highest, r->At(i, j));
  EXPECT_EQ(r->GetZMin(), 0);
  EXPECT_EQ(r->GetZMax(), highest);
  // A selection that excludes everything gives an unlevelled clone.
  sel.Fill(MASK_NOT_MEASURED);
  std::unique_ptr<CKXMatrix16> c(LevelMatrix16(m.get(), &sel, FALSE, FALSE, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->IsEqual(m.get()));
  EXPECT_EQ(LevelMatrix16(nullptr, nullptr, FALSE, FALSE, FALSE, CurrentComputationContext()), nullptr);
  // A selection of another size is refused, never read beyond its cells.
  CMask small(10, 5);
  small.Fill(MASK_MEASURED);
  EXPECT_EQ(LevelMatrix16(m.get(), &small, FALSE, FALSE, FALSE, CurrentComputationContext()), nullptr);
}

TEST(PlaneLevelling, RotateKeepsLengthsAlongTheSurface) {
  // A profile tilted by 45 degrees (1 nm per nm step): rotation lays it flat over sqrt(2) times the length.
  auto m = MakeMatrix(101, 1, [](int i, int) { return 1000.0 * i; });
  std::unique_ptr<CKXMatrix16> r(LevelMatrix16(m.get(), nullptr, TRUE, FALSE, FALSE, CurrentComputationContext()));
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->GetStepMm(1) * 100, 0.1 * std::sqrt(2.0), 1e-9);
  LONG lo, hi;
  r->GetMinMax(lo, hi);
  EXPECT_LE(std::fabs((hi - lo) * r->GetStepMm(3)), 2e-6);
}

TEST(PolynomialFit, ProfileCoefficients) {
  auto m = MakeMatrix(200, 1, [](int i, int) { return 5000.0 - 3.0 * i + 2.0 * i * i; });
  CKXMatrix16* pForm = nullptr;
  tCramer copy;
  ASSERT_TRUE(FitAndRemoveForm(2, m.get(), &pForm, nullptr, nullptr, &copy));
  std::unique_ptr<CKXMatrix16> form(pForm);
  ASSERT_EQ(copy.GetCoefficientCount(), 3);  // 1, x, x^2: the Y degree is 0 for a profile
  EXPECT_NEAR(copy.GetSolution(0), 5000.0, 1e-6);
  EXPECT_NEAR(copy.GetSolution(1), -3.0, 1e-8);
  EXPECT_NEAR(copy.GetSolution(2), 2.0, 1e-10);
  EXPECT_EQ(MaxAbsDifference(*form, [&](int i, int j) { return m->At(i, j); }), 0);
}

TEST(PolynomialFit, SurfaceCoefficientOrder) {
  auto f = [](int i, int j) { return 1.0 + 2.0 * i + 3.0 * i * i + 4.0 * j + 5.0 * i * j + 6.0 * j * j; };
  auto m = MakeMatrix(30, 25, f);
  CKXMatrix16* pForm = nullptr;
  tCramer copy;
  ASSERT_TRUE(FitAndRemoveForm(2, m.get(), &pForm, nullptr, nullptr, &copy));
  delete pForm;
  ASSERT_EQ(copy.GetCoefficientCount(), 6);
  for (int u = 0; u < 6; ++u) EXPECT_NEAR(copy.GetSolution(u), u + 1.0, 1e-6 * (u + 1)) << u;
}

TEST(PolynomialFit, HighDegreesStayAccurate) {
  // Degree 12 on 4000 points and degree 8 on a surface: the fitted forms follow the exact polynomials.
  auto p12 = [](int i, int) {
    const double u = (i - 1999.5) / 1999.5;
    double s = 0, t = 1;
    for (int k = 0; k <= 12; ++k, t *= u) s += (k % 3 - 1) * 2.0e5 * t;
    return s;
  };
  auto prof = MakeMatrix(4000, 1, p12);
  CKXMatrix16* pForm = nullptr;
  ASSERT_TRUE(FitAndRemoveForm(12, prof.get(), &pForm, nullptr, nullptr, nullptr));
  std::unique_ptr<CKXMatrix16> form(pForm);
  EXPECT_LE(MaxAbsDifference(*form, p12), 1);

  auto s8 = [](int i, int j) {
    const double u = (i - 60.0) / 60.0, v = (j - 40.0) / 40.0;
    return 1e5 * (std::pow(u, 8) - std::pow(v, 7) + u * u * u * v * v * v * v + 0.3 * u * v);
  };
  auto surf = MakeMatrix(121, 81, s8);
  pForm = nullptr;
  ASSERT_TRUE(FitAndRemoveForm(8, surf.get(), &pForm, nullptr, nullptr, nullptr));
  form.reset(pForm);
  EXPECT_LE(MaxAbsDifference(*form, s8), 1);
}

TEST(PolynomialFit, RefusalsAndEdgeCases) {
  auto m = MakeMatrix(40, 30, [](int i, int j) { return i + j; });
  CKXMatrix16* pForm = new CKXMatrix16(2, 2);  // the slot's old object is released
  EXPECT_FALSE(FitAndRemoveForm(13, m.get(), &pForm, nullptr, nullptr, nullptr));
  EXPECT_EQ(pForm, nullptr);
  auto prof = MakeMatrix(100, 1, [](int i, int) { return i; });
  EXPECT_FALSE(FitAndRemoveForm(41, prof.get(), &pForm, nullptr, nullptr, nullptr));
  EXPECT_TRUE(FitAndRemoveForm(20, prof.get(), &pForm, nullptr, nullptr, nullptr));
  delete pForm;
  pForm = nullptr;
  EXPECT_FALSE(FitAndRemoveForm(1, nullptr, &pForm, nullptr, nullptr, nullptr));
  // Too few distinct positions: three points cannot carry a cubic.
  auto tiny = MakeMatrix(3, 1, [](int i, int) { return i * i; });
  EXPECT_FALSE(FitAndRemoveForm(3, tiny.get(), &pForm, nullptr, nullptr, nullptr));
  // Every point of one surface row: the Y terms are undetermined.
  CMask row(40, 30);
  row.Fill(MASK_NOT_MEASURED);
  for (int i = 0; i < 40; ++i) row.Cell(i, 5) = MASK_MEASURED;
  EXPECT_FALSE(FitAndRemoveForm(1, m.get(), &pForm, &row, nullptr, nullptr));
  // A mask of another size is refused, not read out of bounds.
  CMask other(10, 10);
  other.Fill(MASK_MEASURED);
  EXPECT_FALSE(FitAndRemoveForm(1, m.get(), &pForm, &other, nullptr, nullptr));
  // A mask that excludes everything: a copy, and success.
  row.Fill(MASK_NOT_MEASURED);
  ASSERT_TRUE(FitAndRemoveForm(1, m.get(), &pForm, &row, nullptr, nullptr));
  EXPECT_TRUE(pForm->IsEqual(m.get()));
  delete pForm;
}

TEST(PolynomialFit, PowerSumsNeedEnoughPoints) {
  std::vector<double> table(POWER_SUM_TABLE_SIZE, 0.0);
  auto m = MakeMatrix(2, 1, [](int i, int) { return 3.0 * i; });
  EXPECT_FALSE(AccumulatePowerSums(4, m.get(), nullptr, table.data(), 0, 1, FALSE, nullptr));
  EXPECT_TRUE(AccumulatePowerSums(2, m.get(), nullptr, table.data(), 0, 1, FALSE, nullptr));
  EXPECT_EQ(table[PowerSumIndex(0, 0, 0)], 2.0);
  EXPECT_EQ(table[PowerSumIndex(1, 0, 1)], 3.0);
  EXPECT_TRUE(AccumulatePowerSums(2, m.get(), nullptr, table.data(), 0, 1, TRUE, nullptr));
  EXPECT_NEAR(table[PowerSumIndex(1, 0, 1)], 1e-3 * 3e-6, 1e-20);  // 1 um times 3 nm in mm
}

TEST(LabelPlane, FitsOnlyTheLabelsPoints) {
  auto m = MakeMatrix(20, 20, [](int i, int j) { return i < 10 ? 2.0 * i - 3.0 * j + 7 : -999.0; });
  CMask labels(20, 20);
  labels.Fill(0);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 10; ++i) labels.Cell(i, j) = 40;
  double a = 0, b = 0, c = 0;
  ASSERT_TRUE(FitPlaneOnLabel(m.get(), &labels, 40, a, b, c));
  EXPECT_NEAR(a, 2.0, 1e-9);
  EXPECT_NEAR(b, -3.0, 1e-9);
  EXPECT_NEAR(c, 7.0, 1e-9);
  EXPECT_FALSE(FitPlaneOnLabel(m.get(), &labels, 41, a, b, c));  // no points: singular
}

TEST(RoundForms, CircleCylinderAndSphereAreRecovered) {
  // Z step 1 nm, X and Y steps 1 um; radius 0.5 mm, centre well below the data.
  const double R = 0.5, x0 = 0.1, z0 = -0.45;
  auto arc = [&](int i, int) {
    const double x = i * 1e-3 - x0;
    return (z0 + std::sqrt(R * R - x * x)) / 1e-6;
  };
  auto prof = MakeMatrix(200, 1, arc);
  CKXMatrix16* pForm = nullptr;
  double r = 0;
  ASSERT_TRUE(FitAndRemoveSphere(prof.get(), &pForm, r, nullptr));
  std::unique_ptr<CKXMatrix16> form(pForm);
  EXPECT_NEAR(r, R, 5e-5);  // samples quantised to 1 nm over a short arc
  EXPECT_LE(MaxAbsDifference(*form, arc), 2);  // upper branch, on the side of the data

  auto cyl = [&](int, int j) {
    const double y = j * 1e-3 - x0;
    return (z0 + std::sqrt(R * R - y * y)) / 1e-6;
  };
  auto surf = MakeMatrix(30, 150, cyl);
  pForm = nullptr;
  ASSERT_TRUE(FitAndRemoveCylinder(surf.get(), &pForm, r, nullptr));
  form.reset(pForm);
  EXPECT_NEAR(r, R, 5e-5);  // samples quantised to 1 nm over a short arc
  EXPECT_LE(MaxAbsDifference(*form, cyl), 2);

  // A lower cap: the lower branch is chosen.
  auto cap = [&](int i, int j) {
    const double x = i * 1e-3 - 0.05, y = j * 1e-3 - 0.04;
    return (0.48 - std::sqrt(R * R - x * x - y * y)) / 1e-6;
  };
  auto bowl = MakeMatrix(100, 80, cap);
  pForm = nullptr;
  ASSERT_TRUE(FitAndRemoveSphere3D(bowl.get(), &pForm, r, nullptr));
  form.reset(pForm);
  EXPECT_NEAR(r, R, 5e-5);  // samples quantised to 1 nm over a short arc
  EXPECT_LE(MaxAbsDifference(*form, cap), 2);
}

TEST(RoundForms, PointsBeyondTheRadiusTakeTheCentreHeight) {
  auto src = MakeMatrix(50, 50, [](int, int) { return 0.0; });
  std::unique_ptr<CKXMatrix16> form(MakeSphereForm(src.get(), 0.0, 0.0, 0.002, 0.01));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->At(49, 49), 2000);  // sqrt(2) * 49 um > 10 um: z0 in nm
  EXPECT_EQ(form->At(0, 0), 2000 - 10000);  // source mean is nearer the lower branch
}
