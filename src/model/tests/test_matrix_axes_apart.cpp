// The Y conversions of a matrix use the Y step, not the X one: a grid of 5 x 3 points whose X step
// (0.5 µm) and Y step (2 µm) differ, lengths in mm, alone and as the member of a series.
#include <gtest/gtest.h>

#include <memory>

#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "StudiableAccess.h"

namespace {

std::unique_ptr<CKXMatrix16> Grid() {
  auto m = std::make_unique<CKXMatrix16>(5, 3);
  for (const auto& [axis, step] : {std::pair<SHORT, double>{AXIS_X, 0.5}, {AXIS_Y, 2.0}}) {
    m->SetStepUnit(axis, u"\u00B5m");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1000);
    m->SetStep(axis, step);
  }
  return m;
}

TEST(MatrixAxesApart, YConversionsFollowTheYStep) {
  const auto m = Grid();
  CKXMatrix16Series s;
  s.InsertProfile(0, Grid().release());
  struct Case {
    const char* what;
    double got, expected;
  };
  const Case cases[] = {
      {"GetYLengthMm", m->GetYLengthMm(), 0.004},
      {"YPositionMmFromIndex", m->YPositionMmFromIndex(1), 0.002},
      {"YPositionMmFromFraction", m->YPositionMmFromFraction(0.5), 0.002},
      {"YPositionFromFraction", m->YPositionFromFraction(1.0), 0.004},
      {"YPositionFromIndex", m->YPositionFromIndex(2), 0.004},
      {"YFractionFromPosition", m->YFractionFromPosition(0.002), 0.5},
      {"YIndexFromPosition", double(m->YIndexFromPosition(0.002)), 1},
      {"YIndexFromPositionMm", double(m->YIndexFromPositionMm(0.002)), 1},
      {"GetXLengthMm", m->GetXLengthMm(), 0.002},
      {"StudiableGetAxisExtent", StudiableGetAxisExtent(m.get(), AXIS_Y), 0.004},
      {"GetMatrixOuterCoordinateMm", GetMatrixOuterCoordinateMm(*m), 0.004},
      {"series GetYSpan", s.GetYSpan(), 4.0},
      {"series GetYExtent", s.GetYExtent(), 0.004},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.expected, c.got, 1e-12) << c.what;
}

}  // namespace
