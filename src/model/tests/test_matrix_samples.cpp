// Sample matrices: Z range rules, arithmetic, the fill of non-measured points, and the re-centring
// and compaction of integer samples (heights checked against the header's height formula).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "KXMatrix16.h"
#include "KXMatrix32.h"
#include "KXMatrixDouble.h"
#include "UnitNormalisation.h"

namespace {

// Samples of CKXMatrix16 are stored as LONG despite the 16 in its name, so these are the extremes
// a sample can hold.
constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

// Each matrix built here has the same Z scale: height = sample * 0.5 / 1000 + 3 µm. Writing
// through GetSamples does not update the stored Z range, so it is recomputed last.
std::unique_ptr<CKXMatrix16> Matrix(int nx, int ny, const std::vector<LONG>& values) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (size_t k = 0; k < values.size(); ++k) m->GetSamples()[k] = values[k];
  m->SetStepUnit(AXIS_Z, u"nm");
  m->SetLengthUnit(AXIS_Z, u"\u00B5m");
  m->SetUnitRatio(AXIS_Z, 1000);
  m->SetStep(AXIS_Z, 0.5);
  m->SetAxisOffset(AXIS_Z, 3.0);
  m->RecomputeZRange();
  return m;
}

// Height of a sample in the Z length unit, as every reader of the matrix computes it.
double Height(const CKXMatrix16& m, size_t k) {
  // The step is a double, so the product is not computed in LONG and cannot overflow there. Sample
  // 600 gives 600 * 0.5 / 1000 + 3 = 3.3.
  return m.GetSamples()[k] * m.GetStep(AXIS_Z) / m.GetUnitRatio(AXIS_Z) + m.GetAxisOffset(AXIS_Z);
}

std::vector<double> Heights(const CKXMatrix16& m) {
  std::vector<double> h(m.GetSampleCount());
  for (size_t k = 0; k < h.size(); ++k) h[k] = Height(m, k);
  return h;
}

// Takes flat sample indices: in a matrix 3 wide, 5 is column 2 of row 1. A failing ASSERT leaves
// this helper but not the test that called it.
void GiveMask(CKXMatrix16& m, const std::vector<int>& notMeasured) {
  ASSERT_EQ(1, m.NewMask());
  m.GetMask()->Fill(MASK_MEASURED);
  for (int k : notMeasured) m.GetMask()->Cell(k % m.m_nx, k / m.m_nx) = MASK_NOT_MEASURED;
}

// The compaction arithmetic is checked in the units the matrix was given: the unit normalisation
// that ends RecentreZ and CompactZRange is switched off (test_units_normalise.cpp checks that it runs).
class MatrixCompact : public ::testing::Test {
  // As a fixture member, the pause begins before the test body and ends after it, even when an
  // ASSERT leaves the body early.
  CUnitNormalisationPause m_pause;
};
class MatrixRecentre : public ::testing::Test {
  CUnitNormalisationPause m_pause;
};

}  // namespace

TEST(MatrixZRange, RecomputeOverMeasuredSamples) {
  auto m = Matrix(3, 1, {5, 5, 5});
  // A flat matrix gets the range 0..0, not 5..5.
  EXPECT_EQ(0, m->GetZMin());
  EXPECT_EQ(0, m->GetZMax());

  auto n = Matrix(4, 1, {-7, 2, 100, 3});
  EXPECT_EQ(-7, n->GetZMin());
  EXPECT_EQ(100, n->GetZMax());
  GiveMask(*n, {0, 2});
  // Giving a matrix a mask does not refresh its stored range. Without samples 0 and 2, the values
  // 2 and 3 remain.
  n->RecomputeZRange();
  EXPECT_EQ(2, n->GetZMin());
  EXPECT_EQ(3, n->GetZMax());
  n->GetMask()->Fill(MASK_NOT_MEASURED);
  // Starting from 1 shows that GetMinMax writes zeros when no point is measured, instead of
  // leaving its arguments alone.
  LONG lo = 1, hi = 1;
  n->GetMinMax(lo, hi);
  EXPECT_EQ(0, lo);
  EXPECT_EQ(0, hi);
}

// The range, the mask's counts and a compaction's shift over rows of many widths (around and past
// the vector widths), with masks from none to all measured and samples at the type's extremes.
TEST_F(MatrixCompact, RangeCountsAndShiftAsSampleBySample) {
  // The fixed seed makes a failure repeat with the same values and masks.
  std::mt19937 rng(7);
  for (int nx : {1, 3, 7, 8, 9, 31, 33, 70}) {
    for (int nDensity : {-1, 0, 1, 50, 100}) {  // -1: no mask; else the percent not measured
      const int ny = 5;
      std::vector<LONG> values(static_cast<size_t>(nx) * ny);
      for (LONG& v : values) v = static_cast<LONG>(rng() % 2001) - 1000;
      values[rng() % values.size()] = kMax;
      // In a small matrix this can land on the cell that just received kMax. That does no harm,
      // since the expected range is computed from the final values.
      values[rng() % values.size()] = kMin;
      auto m = Matrix(nx, ny, values);
      std::vector<int> off;
      // Density 0 excludes no point but still gives the matrix a mask, unlike -1; density 100
      // excludes all of them.
      if (nDensity >= 0)
        for (int k = 0; k < nx * ny; ++k)
          if (static_cast<int>(rng() % 100) < nDensity) off.push_back(k);
      if (nDensity >= 0) GiveMask(*m, off);
      bool bAny = false;
      LONG lo = 0, hi = 0;
      INT_PTR nOff = 0;
      for (int k = 0; k < nx * ny; ++k) {
        if (m->GetMask() && m->GetMask()->Cell(k % nx, k / nx) != MASK_MEASURED) {
          ++nOff;
          continue;
        }
        // A plain scan serves as the reference. The first measured sample starts both limits, so 0
        // does not enter the range by itself.
        lo = bAny ? std::min(lo, values[k]) : values[k];
        hi = bAny ? std::max(hi, values[k]) : values[k];
        bAny = true;
      }
      LONG a = 1, b = 1;
      m->GetMinMax(a, b);
      EXPECT_EQ(a, lo) << nx << " " << nDensity;
      EXPECT_EQ(b, hi) << nx << " " << nDensity;
      if (m->GetMask()) EXPECT_EQ(m->GetMask()->CountValue(MASK_NOT_MEASURED), nOff);
      // With no measured sample there is no shift to find, and the checks below read the mask
      // without testing for null.
      if (!bAny || nDensity < 0) continue;
      // Small heights with a mean far from 0: shifted, not scaled; the others stay as they were.
      for (int k = 0; k < nx * ny; ++k) m->GetSamples()[k] = values[k] = (values[k] & 0xFF) + 5000;
      // The samples were just overwritten in place with values from 5000 to 5255, so the stored
      // range is out of date until this call.
      m->RecomputeZRange();
      m->CompactZRange(CurrentComputationContext());
      LONG shift = 0;
      bool bFirst = true;
      for (int k = 0; k < nx * ny; ++k) {
        const LONG v = m->GetSamples()[k];
        if (m->GetMask()->Cell(k % nx, k / nx) != MASK_MEASURED) {
          EXPECT_EQ(v, values[k]);
        } else if (bFirst) {
          // The first measured sample gives the shift and the others must show the same one. Any
          // scaling would make the difference vary with the value.
          shift = values[k] - v;
          bFirst = false;
        } else {
          EXPECT_EQ(values[k] - v, shift) << nx << " " << nDensity << " #" << k;
        }
      }
    }
  }
}

TEST(MatrixZRange, ExcludingAMarkerSetsOrClearsTheNoUsableHeightsFlag) {
  auto m = Matrix(4, 1, {32767, 32767, 32767, 32767});
  // All samples equal the marker, so no height is left: the flag is set and the range falls back
  // to 0.
  m->RecomputeZRangeExcluding(32767);
  EXPECT_TRUE(m->HasNoUsableHeights());
  EXPECT_EQ(0, m->GetZMax());

  auto n = Matrix(4, 1, {32767, -4, 9, 32767});
  // The flag is set beforehand to show that the recomputation also clears it when usable heights
  // exist.
  n->SetNoUsableHeights(1);
  n->RecomputeZRangeExcluding(32767);
  EXPECT_FALSE(n->HasNoUsableHeights());
  EXPECT_EQ(-4, n->GetZMin());
  EXPECT_EQ(9, n->GetZMax());

  auto single = Matrix(3, 1, {32767, 6, 32767});
  // One usable sample, the 6, is not enough to clear the flag.
  single->RecomputeZRangeExcluding(32767);
  EXPECT_TRUE(single->HasNoUsableHeights());
}

TEST(MatrixArithmetic, SubtractLimitsToTheSampleRangeAndChecksTheGrids) {
  // kMax + 1 and kMin - 1 do not fit a LONG and stay at the limits, while 10 - 25 = -15 is stored
  // as it is.
  auto a = Matrix(3, 1, {kMax, kMin, 10});
  auto b = Matrix(3, 1, {-1, 1, 25});
  ASSERT_EQ(1, a->Subtract(*b));
  EXPECT_EQ(kMax, a->GetSamples()[0]);
  EXPECT_EQ(kMin, a->GetSamples()[1]);
  EXPECT_EQ(-15, a->GetSamples()[2]);

  // Profiles ignore the Y step; surfaces do not.
  b->SetStep(AXIS_Y, 9.0);
  EXPECT_EQ(1, a->Subtract(*b));
  auto s = Matrix(2, 2, {1, 2, 3, 4});
  auto t = Matrix(2, 2, {1, 1, 1, 1});
  t->SetStep(AXIS_Y, 9.0);
  // A refused subtraction returns 0 and leaves the samples alone, which the check of the last
  // sample confirms.
  EXPECT_EQ(0, s->Subtract(*t));
  EXPECT_EQ(4, s->GetSamples()[3]);
  // The Y step is made equal again so that the Z step alone causes the next refusal.
  t->SetStep(AXIS_Y, 1.0);
  t->SetStep(AXIS_Z, 0.25);
  EXPECT_EQ(0, s->Subtract(*t));
  // Both matrices hold four samples, but 2 x 2 and 4 x 1 are different grids.
  EXPECT_EQ(0, s->Subtract(*Matrix(4, 1, {0, 0, 0, 0})));

  CKXMatrixDouble d(2, 1), e(2, 1);
  // 1.5e308 + 1.5e308 exceeds the largest double and would become infinity; the result is limited
  // to the largest finite value instead.
  d.GetSamples()[0] = 1.5e308;
  d.GetSamples()[1] = 1.0;
  e.GetSamples()[0] = -1.5e308;
  e.GetSamples()[1] = 3.0;
  ASSERT_EQ(1, d.Subtract(e));
  EXPECT_EQ(std::numeric_limits<double>::max(), d.GetSamples()[0]);
  EXPECT_EQ(-2.0, d.GetSamples()[1]);
}

TEST(MatrixArithmetic, AddToAllWrapsAround) {
  auto m = Matrix(2, 1, {kMax, -5});
  // Unlike Subtract, this does not stop at the limits: kMax + 1 becomes kMin.
  m->AddToAll(1);
  EXPECT_EQ(kMin, m->GetSamples()[0]);
  EXPECT_EQ(-4, m->GetSamples()[1]);
  // The stored minimum is moved by the added amount, -5 + 1, and is not searched again among the
  // samples.
  EXPECT_EQ(-4, m->GetZMin());  // was -5
}

TEST(MatrixFill, NonMeasuredPointsFollowTheOptionOfTheKind) {
  // These options are global, one per kind of matrix, so both are saved here and put back at the
  // end.
  const int nSavedSurface = GetKeepNonMeasuredPointsOption(TRUE);
  const int nSavedProfile = GetKeepNonMeasuredPointsOption(FALSE);

  // The two excluded samples are 999 and -50, so the lowest measured value is 2 while the lowest
  // stored one is -50.
  auto surface = [] {
    auto m = Matrix(3, 2, {4, 999, 2, 8, 7, -50});
    GiveMask(*m, {1, 5});
    return m;
  };
  SetKeepNonMeasuredPointsOption(TRUE, 1);
  auto kept = surface();
  kept->FillNonMeasuredWithMinimum();
  EXPECT_NE(nullptr, kept->GetMask());
  EXPECT_EQ(999, kept->GetSamples()[1]);

  SetKeepNonMeasuredPointsOption(TRUE, 0);
  // The two options are given opposite values, so a surface that read the profile's option would
  // keep its mask and fail below.
  SetKeepNonMeasuredPointsOption(FALSE, 1);
  auto filled = surface();
  filled->SetNoUsableHeights(1);
  filled->FillNonMeasuredWithMinimum();
  EXPECT_EQ(nullptr, filled->GetMask());
  // The fill value is 2, the minimum of the measured samples; -50 does not count because it is
  // itself non-measured. The mask is dropped once its points are filled.
  EXPECT_EQ(2, filled->GetSamples()[1]);
  EXPECT_EQ(2, filled->GetSamples()[5]);
  EXPECT_EQ(8, filled->GetSamples()[3]);
  EXPECT_FALSE(filled->HasNoUsableHeights());

  // The profile option is separate.
  auto profile = Matrix(3, 1, {1, 2, 3});
  GiveMask(*profile, {0});
  profile->FillNonMeasuredWithMinimum();
  EXPECT_NE(nullptr, profile->GetMask());

  SetKeepNonMeasuredPointsOption(TRUE, nSavedSurface);
  SetKeepNonMeasuredPointsOption(FALSE, nSavedProfile);
}

TEST_F(MatrixCompact, WideRangeIsHalvedAndTheStepDoubled) {
  // Two halvings of 2^30 give 2^28, one above the top of the compact range, so a third is needed:
  // the samples end at 2^27 and the step is multiplied by 8.
  auto m = Matrix(3, 1, {-(1 << 30), 0, 1 << 30});
  const double dStep = m->GetStep(AXIS_Z);
  m->CompactZRange(CurrentComputationContext());
  EXPECT_EQ(dStep * 8, m->GetStep(AXIS_Z));
  EXPECT_EQ(-(1 << 27), m->GetSamples()[0]);
  EXPECT_EQ(1 << 27, m->GetSamples()[2]);
  EXPECT_EQ(-(1 << 27), m->GetZMin());
  EXPECT_EQ(3.0, m->GetAxisOffset(AXIS_Z));  // mean 0: no shift
}

TEST_F(MatrixCompact, HeightsStayWhenTheRangeIsShiftedAndScaled) {
  // In the first case the mean is about 191.7 million, so removing it puts the lowest sample near
  // -460.2 million, beyond the 2^28 limit. In the second, the mean of 1000005 is simply removed.
  struct Case {
    const char* what;
    std::vector<LONG> values;
  } cases[] = {
      // Mean far from the middle of the range: the shifted range needs a scale of about 2.
      {"scaled", {-268435456, 268435455, 268435455, 268435455, 268435455, 268435455, 268435455}},
      {"shifted only", {1000000, 1000010, 1000020, 999990}},
      {"halved, then shifted", {2000000000, 2000000100, 1999999900, -100}},
  };
  for (const Case& c : cases) {
    auto m = Matrix(static_cast<int>(c.values.size()), 1, c.values);
    // Heights are compared, not samples, because compaction may change the samples, the step and
    // the offset together.
    const std::vector<double> before = Heights(*m);
    m->CompactZRange(CurrentComputationContext());
    const std::vector<double> after = Heights(*m);
    // One unit of the new grid at most (the integer division).
    const double dTolerance = m->GetStep(AXIS_Z) / m->GetUnitRatio(AXIS_Z) * 1.000001;
    for (size_t k = 0; k < before.size(); ++k)
      EXPECT_NEAR(before[k], after[k], dTolerance) << c.what << " sample " << k;
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_GE(m->GetSamples()[k], COMPACT_Z_MIN) << c.what;
      EXPECT_LE(m->GetSamples()[k], COMPACT_Z_MAX) << c.what;
    }
  }
}

TEST_F(MatrixCompact, ScaleNearlyOneLeavesTheStepAndTheHeights) {
  // Mean -0.5 rounds to -1, so the maximum ends one unit above the compact range: a scale of
  // 1 + 3.7e-9 would be needed, which would change the heights through the step alone.
  auto m = Matrix(2, 1, {-268435456, 268435455});
  const std::vector<double> before = Heights(*m);
  const double dStep = m->GetStep(AXIS_Z);
  m->CompactZRange(CurrentComputationContext());
  EXPECT_EQ(dStep, m->GetStep(AXIS_Z));
  // Removing the rounded mean of -1 adds 1 to each sample. The upper one may stay a unit outside
  // the compact range, and the exact step check shows that no scale was applied.
  EXPECT_EQ(-268435455, m->GetSamples()[0]);
  EXPECT_EQ(268435456, m->GetSamples()[1]);
  const std::vector<double> after = Heights(*m);
  for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(before[k], after[k], 1e-9);
}

TEST_F(MatrixCompact, NothingWithoutUsableHeightsAndOnlyMeasuredSamplesMove) {
  auto m = Matrix(3, 1, {1 << 30, 5, 6});
  // 2^30 lies far outside the compact range, so without this flag the sample would change.
  m->SetNoUsableHeights(1);
  m->CompactZRange(CurrentComputationContext());
  EXPECT_EQ(1 << 30, m->GetSamples()[0]);

  auto n = Matrix(3, 1, {500, 700, 123456});
  GiveMask(*n, {2});
  n->CompactZRange(CurrentComputationContext());
  // The mean of 500 and 700 is 600, leaving -100 and 100. The excluded 123456 neither counts in
  // the mean nor moves.
  EXPECT_EQ(-100, n->GetSamples()[0]);
  EXPECT_EQ(100, n->GetSamples()[1]);
  EXPECT_EQ(123456, n->GetSamples()[2]);
  // The offset takes up the removed mean of 600 samples, 0.3 µm, so the heights are unchanged.
  EXPECT_DOUBLE_EQ(3.0 + 600 * 0.5 / 1000, n->GetAxisOffset(AXIS_Z));
}

TEST_F(MatrixRecentre, MarkersStayAndTheMeanOfTheOthersIsRemoved) {
  auto m = Matrix(5, 1, {32767, 10, 20, 30, 32767});
  m->RecentreZ(32767, CurrentComputationContext());
  EXPECT_EQ(32767, m->GetSamples()[0]);
  // The mean of 10, 20 and 30 is 20; the marker samples are left out of it and keep their value.
  EXPECT_EQ(-10, m->GetSamples()[1]);
  EXPECT_EQ(0, m->GetSamples()[2]);
  EXPECT_EQ(10, m->GetSamples()[3]);
  EXPECT_EQ(32767, m->GetSamples()[4]);
  EXPECT_EQ(-10, m->GetZMin());
  EXPECT_EQ(10, m->GetZMax());
  // Unlike CompactZRange, RecentreZ does not add the removed mean to the offset, so the heights
  // themselves move.
  EXPECT_EQ(3.0, m->GetAxisOffset(AXIS_Z));
}

TEST_F(MatrixRecentre, ScaleCoversTheSideThatOverflows) {
  // The mean is negative but only the low side leaves the range: the scale must come from that side.
  std::vector<LONG> values(100, 0);
  // The mean is -21474830. Removing it leaves the zeros at 21474830, well inside the range, but
  // puts this sample at -2126008170, which needs a scale of about 7.9.
  values[0] = -2147483000;
  auto m = Matrix(100, 1, values);
  const double dStep = m->GetStep(AXIS_Z);
  m->RecentreZ(32767, CurrentComputationContext());
  for (LONG v : std::vector<LONG>(m->GetSamples(), m->GetSamples() + 100)) {
    EXPECT_GE(v, COMPACT_Z_MIN);
    EXPECT_LE(v, COMPACT_Z_MAX);
  }
  // The span of heights is kept.
  const double dSpanBefore = 2147483000.0 * dStep;
  const double dSpanAfter = (static_cast<double>(m->GetSamples()[1]) - m->GetSamples()[0]) * m->GetStep(AXIS_Z);
  // Each of the two samples may be off by one unit of the new step, hence a tolerance of two.
  EXPECT_NEAR(dSpanBefore, dSpanAfter, 2 * m->GetStep(AXIS_Z));
}

TEST_F(MatrixRecentre, CopyRecentredFromHalvesWhatDoesNotFit) {
  auto src = Matrix(4, 1, {kMin, kMax, kMax, 77});
  GiveMask(*src, {3});
  auto dst = Matrix(4, 1, {1, 1, 1, 1});
  const double dStep = dst->GetStep(AXIS_Z);
  dst->CopyRecentredFrom(src.get());
  // Mean of the measured three c = 715827882; kMin - c does not fit 32 bits: one halving.
  EXPECT_EQ(dStep * 2, dst->GetStep(AXIS_Z));
  // (-2147483648 - 715827882) / 2 = -1431655765. For the high side, 1431655765 / 2 is cut to
  // 715827882.
  EXPECT_EQ(-1431655765, dst->GetSamples()[0]);
  EXPECT_EQ(715827882, dst->GetSamples()[1]);
  EXPECT_EQ(1, dst->GetSamples()[3]);  // not measured in the source: untouched
  ASSERT_NE(nullptr, dst->GetMask());
  EXPECT_TRUE(dst->GetMask()->IsEqual(src->GetMask()));

  auto small = Matrix(3, 1, {100, 200, 300});
  auto out = Matrix(3, 1, {0, 0, 0});
  out->CopyRecentredFrom(small.get());
  // The mean of 200 is removed and everything fits, so the step is unchanged.
  EXPECT_EQ(-100, out->GetSamples()[0]);
  EXPECT_EQ(dStep, out->GetStep(AXIS_Z));
  EXPECT_EQ(nullptr, out->GetMask());
}

TEST(MatrixHelpers, MaskConversionsNeighboursAndClones) {
  auto m = Matrix(3, 2, {9, 22, 0x104, 9, 9, 22});
  std::unique_ptr<CMask> mask(MaskFromMatrix16(m.get()));
  ASSERT_TRUE(mask);
  EXPECT_EQ(22, mask->Cell(1, 0));
  EXPECT_EQ(4, mask->Cell(2, 0));  // the low byte
  std::unique_ptr<CKXMatrix16> back(Matrix16FromMask(mask.get()));
  ASSERT_TRUE(back);
  EXPECT_EQ(22, back->GetSamples()[5]);
  EXPECT_EQ(4, back->GetZMin());
  EXPECT_EQ(22, back->GetZMax());
  EXPECT_EQ(nullptr, MaskFromMatrix16(nullptr));
  EXPECT_EQ(nullptr, Matrix16FromMask(nullptr));

  auto g = Matrix(3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
  EXPECT_EQ(8, CountEqualNeighbours(*g, 1, 1, 1));
  // A corner has three neighbours inside the grid. One is the 0 in the centre, so two are equal to
  // 1, and positions outside the grid add nothing.
  EXPECT_EQ(2, CountEqualNeighbours(*g, 0, 0, 1));
  EXPECT_EQ(1, CountEqualNeighbours(*g, 2, 2, 0));

  CKXMatrix32 m32(2, 1);
  CKXMatrixDouble md(2, 1);
  std::unique_ptr<CKXObject> c16(m->Clone()), c32(m32.Clone()), cd(md.Clone());
  // Clone is called through different classes but returns a base pointer, so the runtime class is
  // what shows that the concrete type was kept.
  EXPECT_EQ(RUNTIME_CLASS(CKXMatrix16), c16->GetRuntimeClass());
  EXPECT_EQ(RUNTIME_CLASS(CKXMatrix32), c32->GetRuntimeClass());
  EXPECT_EQ(RUNTIME_CLASS(CKXMatrixDouble), cd->GetRuntimeClass());
  EXPECT_TRUE(c16->IsEqual(m.get()));
  EXPECT_TRUE(c16->IsKindOf(RUNTIME_CLASS(CKXBaseMatrix)));
  EXPECT_EQ(STUDIABLE_SURFACE, c16->GetStudiableType());
  EXPECT_EQ(ICON_PROFILE, c32->GetIconID());
}
