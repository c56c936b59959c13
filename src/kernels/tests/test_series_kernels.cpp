#include <gtest/gtest.h>

#include <cmath>

#include "LineCorrection.h"
#include "SeriesKernels.h"
#include "SurfaceFixtures.h"
#include "ComputationContext.h"

namespace {

std::unique_ptr<CKXMatrix16Series> RowsOf(const CKXMatrix16& s) {
  return SurfaceToSeries(&s, TRUE, s.m_ny, CRealPoint{0, 0}, CRealPoint{1, 1}, FALSE, nullptr, CurrentComputationContext());
}

}  // namespace

TEST(SeriesKernels, SurfaceToSeriesAndBackKeepHeights) {
  auto s = fixtures::Metric(MakeSurface(12, 5, [](int x, int y) { return 7 * x - 30 * y + x * y; }));
  CMask* pMask = AddMask(*s);
  pMask->Cell(3, 2) = MASK_NOT_MEASURED;
  auto rows = RowsOf(*s);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->GetMemberArraySize(), 5);
  EXPECT_EQ(rows->GetMember(0)->m_nx, 12);
  EXPECT_DOUBLE_EQ(rows->m_dSeriesStep, s->m_dYStep);
  auto back = SeriesToSurface(rows.get(), TRUE, FALSE, CurrentComputationContext());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->m_nx, 12);
  ASSERT_EQ(back->m_ny, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x)
      if (x != 3 || y != 2) {
        EXPECT_NEAR(fixtures::HeightUm(*back, x, y), fixtures::HeightUm(*s, x, y), 1e-9);
      }
  ASSERT_TRUE(back->GetMask());
  EXPECT_EQ(back->GetMask()->Cell(3, 2), MASK_NOT_MEASURED);

  // Uncompacted: stacking as columns applies no member offset.
  auto columns = SurfaceToSeries(s.get(), FALSE, 12, CRealPoint{0, 0}, CRealPoint{1, 1}, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->GetMember(0)->m_nx, 5);
  auto back2 = SeriesToSurface(columns.get(), FALSE, FALSE, CurrentComputationContext());
  ASSERT_EQ(back2->m_nx, 12);
  EXPECT_NEAR(fixtures::HeightUm(*back2, 11, 4), fixtures::HeightUm(*s, 11, 4), 1e-9);

  // Two profiles take the rows at y0 and y1.
  auto two = SurfaceToSeries(s.get(), TRUE, 2, CRealPoint{0, 0.25}, CRealPoint{1, 0.75}, FALSE, nullptr, CurrentComputationContext());
  ASSERT_TRUE(two);
  EXPECT_NEAR(fixtures::HeightUm(*two->GetMember(1), 5, 0), fixtures::HeightUm(*s, 5, 3), 1e-9);
  EXPECT_FALSE(SurfaceToSeries(s.get(), TRUE, 1, CRealPoint{0, 0}, CRealPoint{1, 1}, FALSE, nullptr, CurrentComputationContext()));
}

// The profiles of a cut are spread evenly from the first line to the last, along X or along Y: on a
// square of 13 points, n profiles take every 12 / (n - 1)-th row or column, both ends included.
TEST(SeriesKernels, ProfilesSpreadFromTheFirstLineToTheLast) {
  constexpr int N = 13;
  auto s = fixtures::Metric(MakeSurface(N, N, [](int x, int y) { return 7 * x - 30 * y + x * y; }));
  for (const BOOL bAlongX : {TRUE, FALSE})
    for (const int n : {2, 3, 5, N}) {
      SCOPED_TRACE(testing::Message() << (bAlongX ? "rows " : "columns ") << n);
      auto cut = SurfaceToSeries(s.get(), bAlongX, n, CRealPoint{0, 0}, CRealPoint{1, 1}, FALSE, nullptr, CurrentComputationContext());
      ASSERT_TRUE(cut);
      ASSERT_EQ(cut->GetMemberArraySize(), n);
      for (int i = 0; i < n; ++i) {
        const CKXMatrix16& member = *cut->GetMember(i);
        ASSERT_EQ(member.m_nx, N);
        const int line = i * (N - 1) / (n - 1);
        for (int t = 0; t < N; ++t) {
          const double want = bAlongX ? fixtures::HeightUm(*s, t, line) : fixtures::HeightUm(*s, line, t);
          ASSERT_NEAR(fixtures::HeightUm(member, t, 0), want, 1e-9) << "profile " << i << ", point " << t;
        }
      }
    }
}

// Member i of a cut lies at the series offset plus i series steps: the position of the line it was
// cut along, whatever the count, the range or the pixel shape. Stacked back, the series spans the
// length of the range it was cut from.
TEST(SeriesKernels, SeriesStepIsTheSpacingOfTheCutLines) {
  constexpr int NX = 11, NY = 13;
  auto s = MakeSurface(NX, NY, [](int x, int y) { return 5 * x - 3 * y; });
  fixtures::SetMetricUnits(*s, 0.7, 1.3);
  s->m_dXOffset = 0.05;
  s->m_dYOffset = -0.2;
  struct Case {
    BOOL bAlongX;
    int nCount;
    CRealPoint start, end;
  };
  const Case cases[] = {
      {TRUE, 2, {0, 0}, {1, 1}},         {TRUE, 3, {0, 0}, {1, 1}},         {TRUE, 5, {0, 0}, {1, 1}},
      {TRUE, NY, {0, 0}, {1, 1}},        {TRUE, 2, {0.2, 0.25}, {0.9, 0.75}}, {TRUE, 3, {0, 0.1}, {1, 0.6}},
      {TRUE, 5, {0.3, 0.5}, {1, 1}},     {FALSE, 2, {0, 0}, {1, 1}},        {FALSE, 3, {0, 0}, {1, 1}},
      {FALSE, 5, {0, 0}, {1, 1}},        {FALSE, NX, {0, 0}, {1, 1}},       {FALSE, 2, {0.2, 0.25}, {0.9, 0.75}},
      {FALSE, 3, {0.1, 0}, {0.6, 1}},    {FALSE, 5, {0.5, 0.3}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.bAlongX ? "along X, " : "along Y, ") << c.nCount << " from (" << c.start.x
                                    << ", " << c.start.y << ") to (" << c.end.x << ", " << c.end.y << ")");
    auto cut = SurfaceToSeries(s.get(), c.bAlongX, c.nCount, c.start, c.end, FALSE, nullptr, CurrentComputationContext());
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->GetMemberArraySize(), c.nCount);
    // The cut runs across Y along X and across X along Y: its lines sit on that axis.
    const double f0 = c.bAlongX ? c.start.y : c.start.x, f1 = c.bAlongX ? c.end.y : c.end.x;
    // Lengths in millimetres (the surface's offsets are): the stacked surface may take other units.
    const double extent = c.bAlongX ? (NY - 1) * s->GetStepMm(AXIS_Y) : (NX - 1) * s->GetStepMm(AXIS_X);
    const double origin = c.bAlongX ? s->m_dYOffset : s->m_dXOffset;
    const double dStepMm = UnitToMillimetreFactor(cut->m_strSeriesStepUnit) * cut->m_dSeriesStep;
    const double dOffsetMm = UnitToMillimetreFactor(cut->m_strSeriesLengthUnit) * cut->m_dSeriesOffset;
    for (int i = 0; i < c.nCount; ++i) {
      const double line = origin + extent * (f0 + (f1 - f0) * i / (c.nCount - 1));
      EXPECT_NEAR(dOffsetMm + i * dStepMm, line, 1e-12) << "member " << i;
    }
    auto back = SeriesToSurface(cut.get(), c.bAlongX, FALSE, CurrentComputationContext());
    ASSERT_TRUE(back);
    const double span = c.bAlongX ? (back->m_ny - 1) * back->GetStepMm(AXIS_Y) : (back->m_nx - 1) * back->GetStepMm(AXIS_X);
    EXPECT_NEAR(span, extent * std::fabs(f1 - f0), 1e-12);
  }
}

TEST(SeriesKernels, AlignDifferentialAndCentreLevelling) {
  // Members are one bumpy profile shifted by 0, 3 and -2 points.
  auto base = [](int x) { return static_cast<LONG>(1000 * ((x * 37 % 11) - 5) + 50 * x); };
  const int shifts[3] = {0, 3, -2};
  auto s = fixtures::Metric(MakeSurface(200, 3, [&](int x, int y) { return base(x + shifts[y]); }));
  auto rows = RowsOf(*s);
  auto aligned = AlignSeriesProfiles(rows.get(), 0.2, 0.8, 0.1, CurrentComputationContext());
  ASSERT_TRUE(aligned);
  const int L = aligned->GetMember(0)->m_nx;
  EXPECT_NEAR(L, 200 - 5, 1);
  for (int k = 1; k < 3; ++k) {
    ASSERT_EQ(aligned->GetMember(k)->m_nx, L);
    for (int x = 0; x < L; x += 17)
      EXPECT_NEAR(fixtures::HeightUm(*aligned->GetMember(k), x, 0), fixtures::HeightUm(*aligned->GetMember(0), x, 0),
                  1e-9);
  }
  EXPECT_FALSE(AlignSeriesProfiles(rows.get(), -0.1, 0.5, 0.1, CurrentComputationContext()));
  EXPECT_FALSE(AlignSeriesProfiles(nullptr, 0, 1, 0.1, CurrentComputationContext()));

  auto diff = MakeDifferentialSeries(rows.get(), CurrentComputationContext());
  ASSERT_TRUE(diff);
  for (int x = 0; x < 200; x += 13) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += fixtures::HeightUm(*diff->GetMember(k), x, 0);
    EXPECT_NEAR(sum, 0.0, 3e-3);  // the members around their mean (integer mean, 1 nm steps)
  }

  // Width 1 uses the two central samples; a member without a measured one stays as it was.
  auto flat = fixtures::Metric(MakeSurface(10, 2, [](int x, int y) { return 10 * x + y; }));
  CMask* pMask = AddMask(*flat);
  pMask->Cell(4, 1) = pMask->Cell(5, 1) = MASK_NOT_MEASURED;
  auto series = SurfaceToSeries(flat.get(), TRUE, 2, CRealPoint{0, 0}, CRealPoint{1, 1}, FALSE, nullptr, CurrentComputationContext());
  const std::vector<LONG> before = Samples(*series->GetMember(1));
  EXPECT_EQ(LevelSeriesMembersOnCentre(1, series.get()), 6);
  EXPECT_EQ(series->GetMember(0)->GetSamples()[4], -5);
  EXPECT_EQ(series->GetMember(0)->GetSamples()[5], 5);
  EXPECT_EQ(Samples(*series->GetMember(1)), before);
}

TEST(LineCorrection, RemovesRowOffsetsAndTilts) {
  // A plane carrying a different offset and tilt on every row.
  auto s = fixtures::Metric(MakeSurface(30, 8, [](int x, int y) { return 2 * x + 5 * y + (y % 3) * 400 + y * x; }));
  CMask include(30, 8);
  include.Fill(MASK_MEASURED);
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(CorrectLineDefects(s.get(), out, LINE_CORRECTION_LS_LINE, LINE_CORRECTION_ROWS, &include, FALSE, nullptr, CurrentComputationContext()),
            1);
  ASSERT_TRUE(out);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 30; x += 7) EXPECT_NEAR(fixtures::HeightUm(*out, x, y), fixtures::HeightUm(*out, 0, 0), 2e-3);

  // Mean method over the left half only: the whole row moves by the mean of the included part.
  for (int y = 0; y < 8; ++y)
    for (int x = 15; x < 30; ++x) include.Cell(x, y) = MASK_NOT_MEASURED;
  auto offsets = fixtures::Metric(MakeSurface(30, 8, [](int x, int y) { return 100 * y + (x >= 15 ? 50 : 0); }));
  ASSERT_EQ(CorrectLineDefects(offsets.get(), out, LINE_CORRECTION_MEAN, LINE_CORRECTION_ROWS, &include, FALSE,
                               nullptr, CurrentComputationContext()), 1);
  for (int y = 0; y < 8; ++y) {
    EXPECT_NEAR(fixtures::HeightUm(*out, 0, y), fixtures::HeightUm(*out, 0, 0), 1e-9);
    EXPECT_NEAR(fixtures::HeightUm(*out, 20, y) - fixtures::HeightUm(*out, 0, y), 0.05, 1e-9);
  }

  // Columns: nx profiles along Y stacked back as columns.
  auto cols = fixtures::Metric(MakeSurface(6, 20, [](int x, int y) { return 300 * x + 3 * y; }));
  ASSERT_EQ(CorrectLineDefects(cols.get(), out, LINE_CORRECTION_MEAN, LINE_CORRECTION_COLUMNS, nullptr, FALSE,
                               nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(out->m_nx, 6);
  EXPECT_EQ(out->m_ny, 20);

  // A mask of another size is refused instead of read out of bounds.
  CMask small(3, 3);
  small.Fill(MASK_MEASURED);
  EXPECT_EQ(CorrectLineDefects(s.get(), out, LINE_CORRECTION_LS_LINE, LINE_CORRECTION_ROWS, &small, FALSE, nullptr, CurrentComputationContext()), 0);
}

TEST(LineCorrection, LevelInPlaceLeavesUnfittableLines) {
  auto p = fixtures::Metric(MakeSurface(16, 1, [](int x, int) { return 40 * x + 7; }));
  ASSERT_EQ(LevelMatrix16InPlace(p.get(), nullptr), 1);
  for (int x = 1; x < 16; ++x) EXPECT_NEAR(p->GetSamples()[x], p->GetSamples()[0], 1);
  EXPECT_EQ(LevelMatrix16InPlace(nullptr, nullptr), 0);

  // One usable point on a line: the least-squares method leaves it alone.
  auto s = fixtures::Metric(MakeSurface(10, 3, [](int x, int y) { return 20 * x + 1000 * y; }));
  CMask include(10, 3);
  include.Fill(MASK_MEASURED);
  for (int x = 1; x < 10; ++x) include.Cell(x, 1) = MASK_NOT_MEASURED;
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(CorrectLineDefects(s.get(), out, LINE_CORRECTION_LS_LINE, LINE_CORRECTION_ROWS, &include, FALSE, nullptr, CurrentComputationContext()),
            1);
  EXPECT_NEAR(fixtures::HeightUm(*out, 9, 1) - fixtures::HeightUm(*out, 0, 1), 0.18, 1e-9);
  EXPECT_NEAR(fixtures::HeightUm(*out, 9, 0) - fixtures::HeightUm(*out, 0, 0), 0.0, 2e-3);
}

TEST(SeriesKernels, CentredProfilesAndPolarSeriesToDisc) {
  // Three profiles of 10 points; the central window of width 4 is points 3..6.
  auto s = fixtures::Metric(MakeSurface(10, 3, [](int x, int y) { return 100 * y + x * x; }));
  CMask* pMask = AddMask(*s);
  pMask->Cell(6, 1) = MASK_NOT_MEASURED;
  auto rows = RowsOf(*s);
  ASSERT_TRUE(rows);
  for (INT_PTR k = 0; k < 3; ++k) rows->GetMember(k)->SetAxisOffset(AXIS_Z, 5.0);
  CentreSeriesProfiles(4, rows.get());
  // Integer means: (9 + 16 + 25 + 36) / 4 = 21; without the non-measured 6: (9 + 16 + 25) / 3 = 16.
  const LONG expected[3] = {21, 16, 21};
  for (int k = 0; k < 3; ++k) {
    const CKXMatrix16& p = *rows->GetMember(k);
    EXPECT_EQ(p.At(0, 0), -expected[k]) << k;
    EXPECT_EQ(p.At(9, 0), 81 - expected[k]) << k;
    EXPECT_DOUBLE_EQ(p.GetAxisOffset(AXIS_Z), 0.0);
  }
  // A width of 0 still takes a window of 2 points; a huge width stays inside the profile.
  auto wide = RowsOf(*s);
  CentreSeriesProfiles(1000, wide.get());
  EXPECT_EQ(wide->GetMember(0)->At(0, 0), -(1 + 4 + 9 + 16 + 25 + 36 + 49 + 64) / 8);
  auto narrow = RowsOf(*s);
  CentreSeriesProfiles(0, narrow.get());
  EXPECT_EQ(narrow->GetMember(0)->At(0, 0), -(16 + 25) / 2);

  // Polar only with an angle series axis; the disc's rows are the profiles, its masks kept.
  EXPECT_FALSE(MakeDiscMatrixIfPolar(rows.get()));
  EXPECT_FALSE(MakeDiscMatrixIfPolar(nullptr));
  rows->m_strSeriesLengthUnit = u"deg";
  rows->m_strSeriesStepUnit = u"deg";
  rows->m_dSeriesStep = 1.5;
  rows->SetComment(u"radial scans");
  auto disc = MakeDiscMatrixIfPolar(rows.get());
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->GetStudiableType(), STUDIABLE_DISC);
  EXPECT_EQ(disc->m_nx, 10);
  EXPECT_EQ(disc->m_ny, 3);
  EXPECT_DOUBLE_EQ(disc->GetStep(AXIS_Y), 1.5);
  EXPECT_DOUBLE_EQ(disc->GetUnitRatio(AXIS_Y), 1.0);
  EXPECT_DOUBLE_EQ(disc->GetStep(AXIS_X), s->GetStep(AXIS_X));
  EXPECT_EQ(disc->GetComment(), CString(u"radial scans"));
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(disc->At(i, k), rows->GetMember(k)->At(i, 0));
  ASSERT_TRUE(disc->GetMask());
  EXPECT_EQ(disc->GetMask()->Cell(6, 1), MASK_NOT_MEASURED);
  EXPECT_EQ(disc->GetMask()->Cell(6, 0), MASK_MEASURED);
  // A member of another length: no disc.
  rows->SetMember(2, fixtures::Metric(MakeSurface(9, 1, [](int, int) { return 0; })).release());
  EXPECT_FALSE(SeriesToDisc(rows.get()));
}
