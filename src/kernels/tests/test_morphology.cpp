/*
 * Checks erosion, dilation, opening and closing of surfaces and profiles, with a ball and with a
 * flat rectangular window, and the filter that wraps them. For the ball, BuildBallElement turns a
 * diameter in mm into a table of heights in Z steps plus its size in points, and these go to the
 * operations together. NaiveBall recomputes dilation and erosion directly from the definition as
 * the reference for the faster kernels. The later tests cover the wrapper's outputs: filtered
 * surface, residue, masks, refusals and cancelling.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FakeBarGraph.h"
#include "Morphology.h"
#include "SurfaceFixtures.h"
#include "Utilities.h"

using fixtures::Metric;
using fixtures::RandomSurface;

namespace {

// Ball dilation or erosion by the definition, 64-bit and saturated.
std::vector<LONG> NaiveBall(const CKXMatrix16& s, const LONG* e, int nX, int nY, bool bDilate) {
  std::vector<LONG> out;
  for (int i = 0; i < s.m_ny; ++i)
    for (int j = 0; j < s.m_nx; ++j) {
      // Starting from the sample itself is harmless: the centre of the element is zero or
      // negative, so its own term reaches at least as far.
      long long m = s.At(j, i);
      for (int r = 0; r < nY; ++r)
        for (int k = 0; k < nX; ++k) {
          // Centres the window on the sample: with nX = 5 and j = 4, x runs from 2 to 6. This
          // needs odd sizes.
          const int y = i - nY / 2 + r, x = j - nX / 2 + k;
          const LONG v = e[r * nX + k];
          // Points beyond the edge are skipped, not padded, so windows shrink at the borders.
          if (y < 0 || y >= s.m_ny || x < 0 || x >= s.m_nx || v == BALL_ELEMENT_OUTSIDE) continue;
          // Ball heights are negative, so subtracting raises and adding lowers: a centre of -2500
          // gives s + 2500 in dilation and s - 2500 in erosion.
          m = bDilate ? std::max(m, static_cast<long long>(s.At(x, y)) - v) : std::min(m, static_cast<long long>(s.At(x, y)) + v);
        }
      // Clamped only at the end, after the 64-bit sums, so that no intermediate value can wrap.
      out.push_back(static_cast<LONG>(std::clamp<long long>(m, INT32_MIN, INT32_MAX)));
    }
  return out;
}

}  // namespace

TEST(Morphology, FloorTo125Series) {
  const struct {
    double x, expected;
  } cases[] = {{0.37, 0.2}, {7, 5}, {10, 10}, {1000, 1000}, {1.99, 1}, {2, 2}, {0.05, 0.05}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FloorTo125Series(c.x), c.expected) << c.x;
}

// The count is the size over the step, rounded, then raised to odd so the window has a middle
// point: 0.002 / 0.001 = 2 becomes 3.
TEST(Morphology, ElementPointsAreRoundedAndOdd) {
  EXPECT_EQ(MorphologyElementPoints(0.004, 0.001), 5);  // 4 widened to 5
  EXPECT_EQ(MorphologyElementPoints(0.002, 0.001), 3);
  EXPECT_EQ(MorphologyElementPoints(0.0012, 0.001), 1);  // below 1.5 steps: unusable
  // A zero step, a ratio of 1e18 that no int can hold, and NaN all give 0 instead of a converted
  // garbage count.
  EXPECT_EQ(MorphologyElementPoints(0.002, 0.0), 0);
  EXPECT_EQ(MorphologyElementPoints(1e9, 1e-9), 0);
  EXPECT_EQ(MorphologyElementPoints(std::nan(""), 0.001), 0);
}

TEST(Morphology, BallElementIsADisc) {
  auto s = RandomSurface(20, 20, 1, 100);
  std::unique_ptr<LONG[]> e;
  int nX = 0, nY = 0;
  ASSERT_EQ(BuildBallElement(s.get(), e, 0.005, &nX, &nY), 1);  // 5 points across, Z step 1 nm
  ASSERT_EQ(nX, 5);
  ASSERT_EQ(nY, 5);
  EXPECT_EQ(e[2 * 5 + 2], -2500);                    // the centre, D / 2 in Z steps
  EXPECT_EQ(e[0], BALL_ELEMENT_OUTSIDE);             // corners lie outside the disc
  EXPECT_EQ(e[24], BALL_ELEMENT_OUTSIDE);
  // Two points from the centre the ball of radius 2.5 um is sqrt(6.25 - 4) = 1.5 um high, hence
  // -1500 steps. At a corner the squared distance 8 exceeds 6.25, so there is no ball.
  EXPECT_EQ(e[2 * 5 + 0], RoundToLong(-std::sqrt(2.5 * 2.5 - 4) * 1000));
  EXPECT_EQ(BuildBallElement(nullptr, e, 0.005), 0);
  // A refused build also drops the element left from the call before.
  EXPECT_EQ(e, nullptr);
  // Heights are counted in Z steps, so a zero step leaves nothing to divide by.
  s->SetStep(AXIS_Z, 0.0);
  EXPECT_EQ(BuildBallElement(s.get(), e, 0.005), 0);

  // A profile gets one row.
  auto p = Metric(MakeProfile({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(BuildBallElement(p.get(), e, 0.003, &nX, &nY), 1);
  EXPECT_EQ(nX, 3);
  EXPECT_EQ(nY, 1);
}

TEST(Morphology, CellsOutsideTheBallTakeNoPart) {
  // A spike at a corner of the element's square, outside its disc, must not lift the centre.
  auto s = Metric(MakeSurface(9, 9, [](int x, int y) { return x == 6 && y == 6 ? 1000000 : 0; }));
  std::unique_ptr<LONG[]> e;
  ASSERT_EQ(BuildBallElement(s.get(), e, 0.005), 1);
  auto d = BallDilation(s.get(), e.get(), 5, 5, FALSE);
  ASSERT_NE(d, nullptr);
  // The spike is at offset (2, 2), outside the disc; 2500 is just the zero surface raised by the
  // ball's centre.
  EXPECT_EQ(d->At(4, 4), 2500);
  // From (5, 5) the spike is one point away on both axes, where the ball is sqrt(6.25 - 2) um
  // high, about 2062 steps. The table is symmetric, so offset (-1, -1) can stand for (1, 1).
  EXPECT_EQ(d->At(5, 5), 1000000 - e[1 * 5 + 1]);  // inside the disc it counts
}

TEST(Morphology, BallOperationsMatchTheDefinition) {
  // One row runs the profile case, where the element has a single row too; 13 rows run the surface
  // case.
  for (int ny : {1, 13}) {
    auto s = RandomSurface(17, ny, 7 + ny, 3000);
    std::unique_ptr<LONG[]> e;
    int nX = 0, nY = 0;
    ASSERT_EQ(BuildBallElement(s.get(), e, 0.007, &nX, &nY), 1);
    for (bool bDilate : {false, true}) {
      auto r = bDilate ? BallDilation(s.get(), e.get(), nX, nY, FALSE) : BallErosion(s.get(), e.get(), nX, nY, FALSE);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(Samples(*r), NaiveBall(*s, e.get(), nX, nY, bDilate)) << ny << bDilate;
    }
  }
  // Heights near the 32-bit limits with a deep ball saturate instead of wrapping.
  auto s = Metric(MakeSurface(9, 9, [](int x, int y) { return (x + y) % 2 ? INT32_MAX - 5 : INT32_MIN + 5; }));
  // Raising INT32_MAX - 5 or lowering INT32_MIN + 5 by 2.5e6 leaves the 32-bit range, so dilation
  // must stop at the upper limit and erosion at the lower.
  s->SetStep(AXIS_Z, 0.001);  // 1 pm: the ball is 2.5e6 steps deep
  std::unique_ptr<LONG[]> e;
  ASSERT_EQ(BuildBallElement(s.get(), e, 0.005), 1);
  for (bool bDilate : {false, true}) {
    auto r = bDilate ? BallDilation(s.get(), e.get(), 5, 5, FALSE) : BallErosion(s.get(), e.get(), 5, 5, FALSE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Samples(*r), NaiveBall(*s, e.get(), 5, 5, bDilate));
  }
}

TEST(Morphology, FlatErosionAtACornerUsesThePointsInside) {
  auto s = Metric(MakeSurface(4, 4, [](int x, int y) { return 10 * y + x + (x == 2 && y == 0 ? -100 : 0); }));
  auto r = FlatErosion(s.get(), 3, 3, FALSE);
  ASSERT_NE(r, nullptr);
  // The window holds 0, 1, 10 and 11; the dip at (2, 0) is one column too far to count.
  EXPECT_EQ(r->At(0, 0), 0);     // min of the 2 x 2 corner
  // The dip is 2 - 100 = -98.
  EXPECT_EQ(r->At(1, 1), -98);   // reaches (2, 0)
  EXPECT_EQ(r->At(3, 3), 22);
  auto d = FlatDilation(s.get(), 3, 3, FALSE);
  ASSERT_NE(d, nullptr);
  // The window is cut at column 3 but still reaches row 3, where (3, 3) holds 33.
  EXPECT_EQ(d->At(3, 2), 33);
  EXPECT_EQ(d->At(0, 3), 31);
}

// Flat windows of every height, short (rows combined directly) and tall (running extrema down
// strips of columns), against the definition; wider than one strip, the window taller than the
// surface too.
TEST(Morphology, FlatWindowsOfAnyHeightAsByTheDefinition) {
  // 259 columns by 37 rows. A window of 73 rows reaches 36 up and down, so it covers the full
  // height from any row.
  auto s = RandomSurface(131 + 128, 37, 11, 100000);
  for (int nY : {3, 7, 9, 21, 37, 73})
    for (int nX : {3, 9})
      for (bool bDilate : {false, true}) {
        // An element of zeros turns NaiveBall into a plain minimum or maximum over the window.
        const std::vector<LONG> flat(static_cast<size_t>(nX) * nY, 0);
        auto r = bDilate ? FlatDilation(s.get(), nX, nY, FALSE) : FlatErosion(s.get(), nX, nY, FALSE);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Samples(*r), NaiveBall(*s, flat.data(), nX, nY, bDilate)) << nX << "x" << nY << " " << bDilate;
      }
}

TEST(Morphology, ClosingAndOpeningBracketTheInputAndOpeningIsIdempotent) {
  for (int ny : {1, 24}) {
    auto s = RandomSurface(31, ny, 3 + ny, 2000);
    std::unique_ptr<LONG[]> e;
    int nX = 0, nY = 0;
    ASSERT_EQ(BuildBallElement(s.get(), e, 0.005, &nX, &nY), 1);
    // The first row is the ball, the second the flat window; within a row, closing comes first and
    // opening second.
    const std::unique_ptr<CKXMatrix16> results[][2] = {
        {BallClosing(s.get(), e.get(), nX, nY, TRUE), BallOpening(s.get(), e.get(), nX, nY, TRUE)},
        {FlatClosing(s.get(), 5, ny > 1 ? 3 : 1, TRUE), FlatOpening(s.get(), 5, ny > 1 ? 3 : 1, TRUE)}};
    for (const auto& pair : results) {
      ASSERT_NE(pair[0], nullptr);
      ASSERT_NE(pair[1], nullptr);
      for (size_t k = 0; k < s->GetSampleCount(); ++k) {
        // Closing may only fill and opening may only cut, at each sample.
        EXPECT_GE(pair[0]->GetSamples()[k], s->GetSamples()[k]);
        EXPECT_LE(pair[1]->GetSamples()[k], s->GetSamples()[k]);
      }
    }
    // Opening an already opened surface must change nothing, down to the last step.
    auto again = BallOpening(results[0][1].get(), e.get(), nX, nY, FALSE);
    EXPECT_EQ(Samples(*again), Samples(*results[0][1]));
    auto flatAgain = FlatOpening(results[1][1].get(), 5, ny > 1 ? 3 : 1, FALSE);
    EXPECT_EQ(Samples(*flatAgain), Samples(*results[1][1]));
  }
}

TEST(Morphology, FlatSurfaceIsUnchangedByEveryOperation) {
  auto s = Metric(MakeSurface(12, 10, [](int, int) { return 777; }));
  for (int nElement : {0, 1})
    for (int nOp = 0; nOp <= 5; ++nOp) {
      std::unique_ptr<CKXMatrix16> f, r;
      int nX = 0, nY = 0;
      // Both elements and operations 0 to 5 are run; the size in points comes back through nX and
      // nY.
      ASSERT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, TRUE, nOp, nElement, nX, nY, 0.003), 1);
      EXPECT_EQ(nX, 3);
      EXPECT_EQ(nY, 3);
      // A raw ball dilation of 0.003 mm would lift 777 by the radius, 1500 steps; the filter has
      // to take that offset out again.
      EXPECT_EQ(Samples(*f), Samples(*s)) << nElement << nOp;  // ball dilation and erosion moved back
      EXPECT_TRUE(std::all_of(r->GetSamples(), r->GetSamples() + r->GetSampleCount(), [](LONG v) { return v == 0; }));
    }
}

TEST(Morphology, TopLevelResidueAndMask) {
  auto s = RandomSurface(20, 15, 11, 500);
  CMask mask(20, 15);
  mask.Fill(MASK_MEASURED);
  mask.Cell(3, 3) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> f, r;
  int nX = 0, nY = 0;
  ASSERT_EQ(MorphologicalFilterStudiable(s.get(), &mask, f, TRUE, r, TRUE, MORPHO_CLOSING, 1, nX, nY, 0.005), 1);
  for (size_t k = 0; k < s->GetSampleCount(); ++k) {
    // The residue is input minus filtered, and closing never goes below the input, so it cannot be
    // positive.
    EXPECT_LE(r->GetSamples()[k], 0);
    EXPECT_EQ(r->GetSamples()[k], s->GetSamples()[k] - f->GetSamples()[k]);
  }
  ASSERT_NE(f->GetMask(), nullptr);
  ASSERT_NE(r->GetMask(), nullptr);
  // Two separate copies, so that each output can free its own mask.
  EXPECT_NE(f->GetMask(), r->GetMask());
  EXPECT_TRUE(f->GetMask()->IsEqual(&mask));

  // Only the residue: the filtered output stays empty.
  ASSERT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, FALSE, r, TRUE, MORPHO_OPENING, 0, nX, nY, 0.005), 1);
  // f still held the closing from the call above, so null shows that an output not asked for is
  // cleared.
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(r, nullptr);
}

TEST(Morphology, RefusalsGiveNothing) {
  auto s = RandomSurface(10, 10, 5, 100);
  std::unique_ptr<CKXMatrix16> f, r;
  int nX = 0, nY = 0;
  // Refused in turn: no surface, no output requested, and operation 6, one past the last.
  EXPECT_EQ(MorphologicalFilterStudiable(nullptr, nullptr, f, TRUE, r, FALSE, 0, 0, nX, nY, 0.005), 0);
  EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, FALSE, r, FALSE, 0, 0, nX, nY, 0.005), 0);
  EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, FALSE, 6, 0, nX, nY, 0.005), 0);
  for (int nElement : {0, 1}) {
    EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, TRUE, 0, nElement, nX, nY, 0.0012), 0);
    // 1.2 points round to 1, which is too small to filter, yet the count is still reported to the
    // caller.
    EXPECT_EQ(nX, 1);
    EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, TRUE, 0, nElement, nX, nY, -1.0), 0);
    EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, TRUE, 0, nElement, nX, nY, 1e12), 0);
  }
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(r, nullptr);
  // An even width has no middle point.
  EXPECT_EQ(FlatErosion(s.get(), 4, 3, FALSE), nullptr);
  EXPECT_EQ(FlatErosion(s.get(), 3, 1, FALSE), nullptr);  // a surface needs rows too
  EXPECT_EQ(BallErosion(s.get(), nullptr, 3, 3, FALSE), nullptr);
}

TEST(Morphology, CancelGivesNothingAndResetsTheWindow) {
  auto s = RandomSurface(30, 30, 9, 100);
  const std::vector<LONG> before = Samples(*s);
  for (int nElement : {0, 1}) {
    CFakeBarGraph bar(2);
    // The bar graph is global state and this one lives on the stack, so the saved one must be back
    // before the loop body ends. The check in between is an EXPECT, which does not return early
    // and skip that.
    IBarGraph* pSaved = SetCurrentBarGraph(&bar);
    std::unique_ptr<CKXMatrix16> f, r;
    int nX = 0, nY = 0;
    EXPECT_EQ(MorphologicalFilterStudiable(s.get(), nullptr, f, TRUE, r, TRUE, MORPHO_CLOSING_OPENING, nElement, nX,
                                           nY, 0.005),
              0);
    SetCurrentBarGraph(pSaved);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(r, nullptr);
    EXPECT_GE(bar.m_nResets, 1);
    // Cancelling midway must still close whatever levels the operation opened on the bar.
    EXPECT_EQ(bar.m_nDepth, 0);
  }
  // The input must come through a cancelled run untouched.
  EXPECT_EQ(Samples(*s), before);
}

TEST(Morphology, ProfileEnvelope) {
  auto p = Metric(MakeProfile({0, 5000, 0, 0, -3000, 0, 0, 0, 2000, 0}));
  for (BOOL bFlat : {TRUE, FALSE}) {
    auto env = ProfileEnvelopeOpening(bFlat, 0.003, p.get());
    ASSERT_NE(env, nullptr);
    // An opening stays on or below the profile, trimming peaks narrower than the element, such as
    // the single point of 5000.
    for (int i = 0; i < p->m_nx; ++i) EXPECT_LE(env->At(i, 0), p->At(i, 0));
    // Flat case: erosion spreads -3000 over points 3 to 5, and dilation at point 4 sees only those
    // three, so it stays -3000.
    EXPECT_EQ(env->At(4, 0), -3000);  // a valley stays
  }
  auto s = RandomSurface(10, 10, 1, 10);
  // The envelope is for profiles only; a surface of 10 rows is refused with either element.
  EXPECT_EQ(ProfileEnvelopeOpening(TRUE, 0.003, s.get()), nullptr);
  EXPECT_EQ(ProfileEnvelopeOpening(FALSE, 0.003, s.get()), nullptr);
}
