// Accessors that read any studiable, matrix or series, by its kind.
#include <gtest/gtest.h>

#include <memory>

#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "KXMatrix16Series.h"
#include "StudiableAccess.h"

namespace {

// 11 by 5 points, X step 2 µm, Y step 4 µm, Z step 1 nm, samples 0..54.
std::unique_ptr<CKXMatrix16> Surface() {
  auto m = std::make_unique<CKXMatrix16>(11, 5);
  for (size_t k = 0; k < m->GetSampleCount(); ++k) m->GetSamples()[k] = static_cast<LONG>(k);
  // The samples were written straight into the buffer, so the range 0 to 54 has to be worked out
  // afterwards.
  m->RecomputeZRange();
  // The two steps differ so that swapped axes show up: X spans 10 steps of 2 µm, 0.02 mm, and Y
  // spans 4 steps of 4 µm, 0.016 mm.
  m->m_dXStep = 2;
  m->m_dYStep = 4;
  m->m_dXOffset = 0.5;
  m->m_strYName = u"Across";
  return m;
}

}  // namespace

TEST(Accessors, MatricesAndSeriesAnswerAlike) {
  const auto m = Surface();
  CKXMatrix16Series s;
  s.InsertProfile(0, Surface().release());
  auto second = Surface();
  // Moves the second member to 100..154, which makes the range of the whole series 0..154.
  second->AddToAll(100);
  s.InsertProfile(1, second.release());
  s.m_dSeriesStep = 3;
  s.m_strSeriesStepUnit = u"mm";
  s.m_strSeriesLengthUnit = u"mm";
  s.RecomputeZRange();

  // The casts give both list elements one type, which the braced list needs; the same expectations
  // then run on the surface and on the series.
  for (const CKXObject* p : {static_cast<const CKXObject*>(m.get()), static_cast<const CKXObject*>(&s)}) {
    SCOPED_TRACE(p->GetStudiableType());
    EXPECT_EQ(StudiableGetNx(p), 11);
    EXPECT_EQ(StudiableGetNy(p), 5);
    EXPECT_DOUBLE_EQ(StudiableGetXExtent(p), 0.02);
    EXPECT_DOUBLE_EQ(StudiableGetYExtent(p), 0.016);
    EXPECT_DOUBLE_EQ(StudiableGetXLengthMm(p), 0.02);
    EXPECT_DOUBLE_EQ(StudiableGetYLengthMm(p), 0.016);
    EXPECT_EQ(StudiableXIndexFromFraction(p, 0.5), 5);
    // A fraction beyond 1 is held at the last of the 5 rows, index 4.
    EXPECT_EQ(StudiableYIndexFromFraction(p, 1.5), 4);
    EXPECT_EQ(StudiableXIndexFromPosition(p, 0.004), 2);
    EXPECT_EQ(StudiableYIndexFromPosition(p, 0.008), 2);
    EXPECT_EQ(StudiableGetStep(p, AXIS_Y), 4.0);
    EXPECT_DOUBLE_EQ(StudiableGetStepInLengthUnits(p, AXIS_X), 0.002);
    EXPECT_EQ(StudiableGetLengthUnit(p, AXIS_X), CString(u"mm"));
    EXPECT_EQ(StudiableGetAxisName(p, AXIS_Y), CString(u"Across"));
    EXPECT_EQ(StudiableGetAxisPointCount(p, AXIS_X), 11);
    EXPECT_EQ(StudiableGetAxisPointCount(p, 9), 0);
  }

  EXPECT_EQ(StudiableGetZMin(m.get()), 0);
  EXPECT_EQ(StudiableGetZMax(&s), 154);
  EXPECT_EQ(StudiableGetAxisOffset(m.get(), AXIS_X), 0.5);
  // The members carry an X offset of 0.5, but the series answers with 0.
  EXPECT_EQ(StudiableGetAxisOffset(&s, AXIS_X), 0.0);
  EXPECT_EQ(StudiableGetAxisPointCount(m.get(), AXIS_SERIES), 1);
  EXPECT_EQ(StudiableGetAxisPointCount(&s, AXIS_SERIES), 2);
  // For Z the count is the range, 54 - 0, not the 55 samples.
  EXPECT_EQ(StudiableGetAxisPointCount(m.get(), AXIS_Z), 54);
  EXPECT_EQ(StudiableGetAxisPointCount(&s, AXIS_Z), 154);
  EXPECT_DOUBLE_EQ(StudiableGetAxisExtent(m.get(), AXIS_Z), 0.054);  // µm
  EXPECT_DOUBLE_EQ(StudiableGetAxisExtent(&s, AXIS_Z), 0.154);
  EXPECT_DOUBLE_EQ(StudiableGetAxisExtent(&s, AXIS_SERIES), 3.0);
  EXPECT_EQ(StudiableGetAxisExtent(m.get(), AXIS_SERIES), 0.0);
  // 54 levels of 1 nm are 54e-6 mm; the extent above gives the same height in µm.
  EXPECT_DOUBLE_EQ(StudiableGetAxisLengthMm(m.get(), AXIS_Z), 54e-6);
  EXPECT_DOUBLE_EQ(StudiableGetAxisLengthMm(&s, AXIS_Z), 154e-6);
  EXPECT_DOUBLE_EQ(StudiableGetAxisLengthMm(&s, AXIS_SERIES), 3.0);
  EXPECT_EQ(StudiableGetAxisName(&s, AXIS_SERIES), CString(u"T"));
  EXPECT_EQ(StudiableGetLengthUnit(&s, AXIS_SERIES), CString(u"mm"));

  StudiableAddToAll(&s, 5);
  // Sample 0 was raised by 100 before insertion and by 5 through the series.
  EXPECT_EQ(s.GetMember(1)->At(0, 0), 105);
}

TEST(Accessors, DowncastsFollowKindAndClass) {
  auto surface = Surface();
  CBinaryMatrix binary(*surface);
  binary.NewMask();
  binary.GetMask()->Fill(MASK_MEASURED);
  // Set after Fill, which would otherwise overwrite this one unmeasured cell.
  binary.GetMask()->Cell(1, 1) = MASK_NOT_MEASURED;
  surface->NewMask();
  surface->GetMask()->Fill(MASK_MEASURED);
  surface->GetMask()->Cell(1, 1) = MASK_NOT_MEASURED;

  EXPECT_EQ(StudiableAsMatrix16(&binary), &binary);
  // The binary matrix has the same unmeasured cell as the surface, yet reports none.
  EXPECT_FALSE(StudiableHasNonMeasuredPoints(&binary));
  EXPECT_TRUE(StudiableHasNonMeasuredPoints(surface.get()));
  EXPECT_EQ(StudiableAsSeries(surface.get()), nullptr);

  CDiscMatrix polar(4, 6);
  // The degree units make the difference: the second disc below has the same size but no such
  // units, and is not accepted as a matrix.
  polar.m_strYStepUnit = polar.m_strYLengthUnit = u"\u00B0";
  EXPECT_EQ(StudiableAsMatrix16(&polar), &polar);

  // Kinds 0 and 7 are neither matrices nor series here.
  CDiscMatrix otherDisc(4, 6);
  CKXObject bare;
  CKXMatrix16Series empty;
  // An empty series counts as no series, so it is expected to answer like the bare object: null
  // casts, zero counts, an empty unit and no failure when adding.
  for (CKXObject* p : {static_cast<CKXObject*>(&otherDisc), &bare, static_cast<CKXObject*>(&empty)}) {
    EXPECT_EQ(StudiableAsMatrix16(p), nullptr);
    EXPECT_EQ(StudiableAsSeries(p), nullptr);
    EXPECT_EQ(StudiableGetNx(p), 0);
    EXPECT_EQ(StudiableGetAxisPointCount(p, AXIS_SERIES), 0);
    EXPECT_EQ(StudiableGetLengthUnit(p, AXIS_X), CString());
    StudiableAddToAll(p, 3);
  }
  EXPECT_EQ(StudiableGetNx(nullptr), 0);
}
