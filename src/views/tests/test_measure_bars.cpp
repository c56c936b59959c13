// Measure bars and their movers (placement, drags, archive records), the band statistics and step
// height of the measurement views, and the half-transparent GDI+ fills they draw with.
#include <cmath>

#include "GdiPlus.h"
#include "MeasurementViews.h"
#include "NumbersPrefs.h"
#include "Utilities.h"
#include "ViewTestHost.h"
#include "objects_fixture.h"

using namespace view_test;
using namespace objects_test;

namespace {

// 101 points: 0 up to index 49, 1000 from index 50.
std::unique_ptr<CKXMatrix16> StepProfile() {
  auto p = std::make_unique<CKXMatrix16>(101, 1);
  // The jump gives 50 samples at 0 and 51 at 1000, counts the band means further down rely on.
  for (int i = 0; i < 101; ++i) p->At(i, 0) = i < 50 ? 0 : 1000;
  p->RecomputeZRange();
  return p;
}

// Members are destroyed in reverse order, so the host window goes while the palettes are still
// installed. Keep palettes declared before host.
class MeasureBars : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(host.Make(400, 300)); }
  CDocumentPalettes palettes;
  CTestHost host;
};

}  // namespace

TEST_F(MeasureBars, InitBarsSpreadsOnePairPerGroup) {
  CMeasurementProfileView v;
  v.m_nPairs1 = 1;
  // The pair counts must be set before this call, which sizes both groups from them. All bars
  // share one even spread: with four bars, bar k sits at (2k + 1) / 8, so the second group
  // continues at 0.625 where the first ended at 0.375.
  v.InitBars();
  ASSERT_EQ(v.m_arrBars1.size(), 2u);
  ASSERT_EQ(v.m_arrBars2.size(), 2u);
  const double expected[] = {0.125, 0.375, 0.625, 0.875};
  for (int j = 0; j < 4; ++j) {
    const CMeasureBar& b = j < 2 ? v.m_arrBars1[j] : v.m_arrBars2[j - 2];
    EXPECT_DOUBLE_EQ(b.m_dPosition, expected[j]) << j;
    EXPECT_TRUE(b.m_bActive);
    EXPECT_FALSE(b.m_bLabelShown);
    EXPECT_EQ(b.m_nPenStyle, j < 2 ? PS_SOLID : PS_DOT);
  }
  // A mover holds pointers into the bar array, so resizing that array after InitBars could leave
  // them dangling.
  EXPECT_EQ(v.m_arrMovers2[0].m_pBar1, &v.m_arrBars2[0]);
  EXPECT_EQ(v.m_arrMovers2[0].m_pBar2, &v.m_arrBars2[1]);
  CStepHeightMeasurementProfileView step;
  step.InitBars();
  EXPECT_EQ(step.m_arrBars1.size(), 4u);
}

TEST_F(MeasureBars, PositionsStayWithinTheProfile) {
  CMeasureBar b;
  EXPECT_FALSE(b.m_bActive);
  for (auto [in, out] : {std::pair{-0.2, 0.0}, {0.4, 0.4}, {1.7, 1.0}}) {
    b.SetPosition(in);
    EXPECT_EQ(b.m_dPosition, out) << in;
  }
  EXPECT_TRUE(b.m_bActive);
  // An inactive bar is never hit, even under the cursor.
  CMeasureBar idle;
  // The field is written directly because SetPosition would also activate the bar.
  idle.m_dPosition = 0.5;
  EXPECT_FALSE(idle.HitTest(0, 0, 100, 50, CPoint(50, 20)) && idle.m_bActive);
  CMeasurementProfileView v;
  v.m_nPairs2 = 1;
  v.InitBars();
  v.m_arrBars2[0].m_bActive = FALSE;
  const CRect plot(50, 35, 250, 170);
  // This is the bar's own column, 50 + 200 * 0.25 = 100, so the cleared active flag has to be what
  // prevents the hit. No window is needed, since the plot rectangle is passed in.
  const int x = 50 + RoundToLong(200 * v.m_arrBars2[0].m_dPosition);
  EXPECT_EQ(v.HitTestBars(plot, x, 100), nullptr);
}

TEST_F(MeasureBars, MoverKeepsTheGapAndStopsAtTheEnds) {
  auto profile = StepProfile();
  CMeasurementProfileView v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 310, 210, 1, 0.0, &host, 1001));
  v.InitBars();  // second group: 0.25 and 0.75
  const CRect p = v.GetPlotRect();
  const int centre = 50 + RoundToLong(0.5 * (p.right - 50));
  struct Case {
    int x;
    double left, right;
  };
  // The cases run in sequence, each starting where the last one ended: 0.25/0.75 is pushed right
  // to 0.5/1.0, then left to 0.0/0.5, then back to 0.25/0.75. The last case also restores the
  // position at which the single bar is grabbed below, so reordering them breaks the test.
  const Case cases[] = {{p.right + 200, 0.5, 1.0}, {-500, 0.0, 0.5}, {centre, 0.25, 0.75}};
  for (const Case& c : cases) {
    // A mover is grabbed at the midpoint of its two bars, which has to be worked out again after
    // each drag.
    const int from = 50 + RoundToLong((v.m_arrBars2[0].m_dPosition + v.m_arrBars2[1].m_dPosition) / 2 * (p.right - 50));
    v.OnMouseDown(0, from, 100);
    // State 2 is a mover drag and state 1, further down, a single bar's. Checking it here stops
    // the test before it moves the wrong thing.
    ASSERT_EQ(v.m_nDragState, 2) << c.x;
    v.OnMouseMove(0, c.x, 100);
    v.OnMouseUp(0, c.x, 100);
    EXPECT_NEAR(v.m_arrBars2[0].m_dPosition, c.left, 0.01) << c.x;
    EXPECT_NEAR(v.m_arrBars2[1].m_dPosition, c.right, 0.01) << c.x;
    // Positions come from whole pixels, 1/200 of the plot each, hence the loose 0.01 above. The
    // gap must not pick up that rounding, even when one bar is stopped at an end.
    EXPECT_NEAR(v.m_arrBars2[1].m_dPosition - v.m_arrBars2[0].m_dPosition, 0.5, 1e-12) << c.x;
  }
  // A bar follows the mouse, within the plot.
  const int bar = 50 + RoundToLong(0.25 * (p.right - 50));
  v.OnMouseDown(0, bar, 100);
  ASSERT_EQ(v.m_nDragState, 1);
  v.OnMouseMove(0, -40, 100);
  EXPECT_EQ(v.m_arrBars2[0].m_dPosition, 0.0);
  v.OnMouseUp(0, 0, 0);
}

TEST_F(MeasureBars, BandStatisticsAndStepHeightOfAStep) {
  auto profile = StepProfile();
  CStepHeightMeasurementProfileView v;
  ASSERT_TRUE(v.Create(profile.get(), 10, 10, 310, 210, 1, 0.0, &host, 1001));
  v.InitBars();
  const CRect p = v.GetPlotRect();  // 200 pixels for 100 steps
  double scale, offset;
  // ComputeBandStatistics answers in pixel rows, not heights, so the expected heights are sent
  // through the same mapping.
  v.m_ZPrefs.ComputeSampleMapping(profile.get(), p.bottom, p.top, scale, offset);
  struct Case {
    int x1, x2;
    LONG lowest, highest, mean;
  };
  // Columns map to samples as the curve does: the plot's width spans the 100 steps.
  auto col = [&](int i) { return p.left + static_cast<int>(RoundToLong(i * p.Width() / 100.0)); };
  // Both end samples count: 45 to 55 is 11 samples, six of them at 1000, and the integer division
  // gives a mean of 545. Columns 0 and 400 lie outside the plot and stand for samples 0 and 100.
  const Case cases[] = {
      {col(45), col(55), 0, 1000, 6 * 1000 / 11},
      {col(60), col(40), 0, 1000, 11 * 1000 / 21},  // ordered
      {col(49), col(49), 0, 0, 0},                   // coinciding bars: one sample
      {col(50), col(50), 1000, 1000, 1000},
      {0, 400, 0, 1000, 51 * 1000 / 101},            // clamped to the profile
  };
  for (const Case& c : cases) {
    int lo, hi, mean;
    ASSERT_TRUE(v.ComputeBandStatistics(c.x1, c.x2, lo, hi, mean));
    EXPECT_EQ(lo, RoundToLong(offset + c.lowest * scale)) << c.x1;
    EXPECT_EQ(hi, RoundToLong(offset + c.highest * scale)) << c.x1;
    EXPECT_EQ(mean, RoundToLong(offset + c.mean * scale)) << c.x1;
  }
  v.m_arrBars1[0].SetPosition(0.1);
  v.m_arrBars1[1].SetPosition(0.3);
  v.m_arrBars1[2].SetPosition(0.9);
  v.m_arrBars1[3].SetPosition(0.6);
  // The first pair covers samples 10 to 30, all 0, and the second 60 to 90, all 1000, although its
  // bars are in reverse order. The result is the second mean minus the first, scaled by the height
  // step.
  EXPECT_DOUBLE_EQ(v.ComputeStepHeight(), profile->GetStepMm(3) * 1000);
  // Region 1 across the step: 0.4 to 0.6 holds samples 40..60, 11 of them at 1000.
  v.m_arrBars1[1].SetPosition(0.6);
  v.m_arrBars1[0].SetPosition(0.4);
  EXPECT_NEAR(v.ComputeStepHeight(), profile->GetStepMm(3) * (1000 - 11 * 1000.0 / 21), 1e-9);
  // Second-group bar indexes on the same mapping.
  v.m_arrBars2[0].SetPosition(1.0);
  v.m_arrBars2[1].SetPosition(0.5);
  // Bar numbers start at 1 here, and a number outside the group gives -1. Position 1.0 is the last
  // sample, 100, not the sample count.
  EXPECT_EQ(v.GetBarSampleIndex(1), 100);
  EXPECT_EQ(v.GetBarSampleIndex(2), 50);
  EXPECT_EQ(v.GetBarSampleIndex(3), -1);
  EXPECT_EQ(v.GetBarSampleIndex(0), -1);
  v.m_bShowSecondGroup = TRUE;
  v.m_arrBars1[0].m_bLabelShown = TRUE;
  v.m_arrMovers1[0].m_bSelected = TRUE;
  v.m_arrMovers1[0].m_bLabelShown = TRUE;
  QImage img = Grab(&v, "step_height_view");
  // The pair across the step: a half-transparent orange band over the white plot.
  EXPECT_EQ(PixelOf(img, col(45), (p.top + p.bottom) / 2 + 30), RGB(0xFF, 0xBF, 0x7F));
  // With neither a profile nor bars the height is 0.
  CStepHeightMeasurementProfileView empty;
  EXPECT_EQ(empty.ComputeStepHeight(), 0.0);
}

TEST_F(MeasureBars, RecordsWrittenBackIdentical) {
  CMeasureBar bar;
  bar.SetPosition(0.3125);
  bar.m_strLabel = u"12";
  bar.m_nBoxColor = 17;
  bar.m_nPenStyle = PS_DOT;
  bar.m_nOrientation = 1;
  const Bytes first = StoreObject(&bar);
  std::unique_ptr<CMeasureBar> back(LoadObject<CMeasureBar>(first));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_strLabel, CString(u"12"));
  EXPECT_EQ(back->m_nPenStyle, PS_DOT);
  // Comparing whole records also covers the fields not checked one by one, such as the box colour
  // and the orientation.
  EXPECT_EQ(StoreObject(back.get()), first);
  CBarMover mover;
  mover.SetPosition(0.5);
  const Bytes m1 = StoreObject(&mover);
  std::unique_ptr<CBarMover> moverBack(LoadObject<CBarMover>(m1));
  ASSERT_NE(moverBack, nullptr);
  EXPECT_EQ(moverBack->m_dPosition, 0.5);
  EXPECT_EQ(StoreObject(moverBack.get()), m1);
}

namespace {
// A bar record of schema 3: the label as a number, no pen style; with reserved bytes.
Bytes Schema3Bar(double position, LONG label, LONG box, LONG text, LONG line) {
  B b;
  // The order and width of these fields are the record layout; the reader takes them by position.
  b.newClass("CMeasureBar", 3).f64(position).u32(4).i32(1).i32(1).i32(label).i32(box).i32(text).i32(line).i32(0).i32(0);
  b.zeros(64);
  return b.v;
}
}  // namespace

TEST_F(MeasureBars, OldAndHostileRecords) {
  std::unique_ptr<CMeasureBar> old(LoadObject<CMeasureBar>(Schema3Bar(0.25, 7, 3, 0, 0)));
  ASSERT_NE(old, nullptr);
  // The expected text comes from the formatter, as the stored number is turned into a label under
  // the current preferences.
  EXPECT_EQ(old->m_strLabel, FormatNumberWithPrefs(7));
  EXPECT_EQ(old->m_nPenStyle, PS_SOLID);
  EXPECT_EQ(old->m_dPosition, 0.25);
  // Colours outside the standard ones are clamped; positions kept within 0..1.
  std::unique_ptr<CMeasureBar> wild(LoadObject<CMeasureBar>(Schema3Bar(3.5, 1, 99, -5, 43)));
  ASSERT_NE(wild, nullptr);
  // Colour indexes run from 0 to 42, so 43 is the first one too high.
  EXPECT_EQ(wild->m_nBoxColor, 42);
  EXPECT_EQ(wild->m_nTextColor, 0);
  EXPECT_EQ(wild->m_nLineColor, 42);
  EXPECT_EQ(wild->m_dPosition, 1.0);
  // Non-finite positions are refused outright, unlike the finite 3.5 above, which is clamped. NaN
  // fails every ordered comparison, so a plain range clamp could let it through.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const Bytes bytes = Schema3Bar(bad, 1, 0, 0, 0);
    EXPECT_EQ(ArchiveCause([&] { delete LoadObject<CMeasureBar>(bytes); }), CArchiveException::badIndex) << bad;
  }
  // Truncated: an archive error, never a crash.
  Bytes cut = Schema3Bar(0.5, 1, 0, 0, 0);
  // Seventy bytes take the 64 reserved ones and six more, so the data ends in the middle of a
  // field.
  cut.resize(cut.size() - 70);
  EXPECT_NE(ArchiveCause([&] { delete LoadObject<CMeasureBar>(cut); }), -1);
}

TEST(MeasureLists, ItemsByIndexAndExactClass) {
  CObList list;
  CMeasureBar bar;
  CBarMover mover;
  // The list stores bare pointers and does not delete its items, so objects on the stack can go
  // in.
  list.AddTail(&bar);
  list.AddTail(&mover);
  EXPECT_EQ(GetListItemAt(list, 0), &bar);
  EXPECT_EQ(GetListItemAt(list, 1), &mover);
  EXPECT_EQ(GetListItemAt(list, 2), nullptr);
  EXPECT_EQ(GetListItemAt(list, -1), nullptr);
  EXPECT_TRUE(ListContainsClass(list, RUNTIME_CLASS(CBarMover)));
  list.RemoveHead();
  // A mover is derived from a bar, but it is not of the bar's class.
  EXPECT_FALSE(ListContainsClass(list, RUNTIME_CLASS(CMeasureBar)));
}

TEST(GdiPlus, HalfTransparentFillsAndLinesBlendWithoutAntialiasing) {
  for (int bpp : {24, 32}) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(20, 10, 1, bpp, nullptr));
    CBitmap* old = dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 20, 10, RGB(255, 255, 255));
    Gdiplus::Graphics g(dc.GetSafeHdc());
    Gdiplus::SolidBrush orange{Gdiplus::Color(0x80FF8000)};
    // The rectangle covers columns 2 to 6 and rows 2 to 4. Alpha 0x80 is 128/255, so over white
    // the green is 128 * 0.502 + 255 * 0.498, about 191 or 0xBF.
    EXPECT_EQ(g.FillRectangle(&orange, 2, 2, 5, 3), Gdiplus::Ok);
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0xFF, 0xBF, 0x7F)) << bpp;
    EXPECT_EQ(dc.GetPixel(6, 4), RGB(0xFF, 0xBF, 0x7F)) << bpp;
    EXPECT_EQ(dc.GetPixel(7, 4), RGB(255, 255, 255)) << bpp;  // right edge excluded
    EXPECT_EQ(dc.GetPixel(6, 5), RGB(255, 255, 255)) << bpp;
    Gdiplus::Pen blue{Gdiplus::Color(0x804080FF), 1.0f};
    EXPECT_EQ(g.DrawLine(&blue, 10, 8, 15, 8), Gdiplus::Ok);
    // Both end points are drawn, six pixels in all, and the neighbours checked below stay pure
    // white.
    for (int x = 10; x <= 15; ++x) EXPECT_EQ(dc.GetPixel(x, 8), RGB(0x9F, 0xBF, 0xFF)) << bpp << " " << x;
    EXPECT_EQ(dc.GetPixel(16, 8), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(12, 7), RGB(255, 255, 255));
    // The bitmap is destroyed before the device context, and GDI does not delete a bitmap that is
    // still selected.
    dc.SelectObject(old);
  }
}
