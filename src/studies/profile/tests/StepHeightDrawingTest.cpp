// What the step-height frame draws, at 96 dpi: pictures of its layouts, the results list inside its
// band under the graph, and its bars as the bars themselves draw.
#include <QCoreApplication>
#include <QImage>

#include "DC.h"
#include "GdiQt.h"
#include "Mask.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "step_height_fixture.h"

namespace step_height_test {
namespace {

using Frame = CStepHeightMeasurementReserve;

// Pictures are saved beside the test program, whatever the working directory.
QString PictureFolder() { return QCoreApplication::applicationDirPath(); }

// A white picture with a device context drawing into it, and the pixel counts the tests are built
// on. The context paints into img, so a Picture must outlive whatever draws through its dc.
struct Picture {
  QImage img{660, 460, QImage::Format_RGB32};
  CDC dc;
  // At 96 dpi, or on a printer page of that resolution.
  explicit Picture(int nDpi = 0) {
    img.fill(Qt::white);
    if (nDpi)
      EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, nDpi, img.width(), img.height())));
    else
      EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  // QRgb keeps red in the high colour byte and COLORREF in the low one. The conversion lets pixels
  // be compared with RGB() and GetStandardColor() values.
  COLORREF At(int x, int y) const {
    const QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  // The end is exclusive and the colour must match exactly, so a solid line from g.left to g.right
  // counts exactly g.Width() pixels.
  int CountInRow(int y, int x0, int x1, COLORREF c) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(x, y) == c;
    return n;
  }
  int CountInColumn(int x, int y0, int y1, COLORREF c) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += At(x, y) == c;
    return n;
  }
  // The context is released here, in the destructor body, while the image it draws on still
  // exists.
  ~Picture() { dc.DeleteDC(); }
};

// Leaves 10 pixels of white on each side of the 660 x 460 picture.
const CRect kFrame(10, 10, 650, 450);

// Each layout is drawn and saved as a picture, then its list is checked for its number of columns
// and for staying inside its band. The first two layouts find their steps themselves; the other
// two place bars by hand.
TEST_F(StepHeightTest, LayoutsDrawTheirListUnderTheGraph) {
  const struct {
    const char* name;
    int nx;
    std::function<double(int)> profile;
    std::function<void(Frame&)> set;
    // One column of the list takes three columns of the table, so 3 here means 9 in
    // GetColumnCount().
    int columns;  // of the results list, counted in table columns
    std::vector<double> bars, refBars;
  } cases[] = {
      {"two_grooves", 2001, [](int i) { return (i >= 500 && i < 700) || (i >= 1300 && i < 1500) ? -1000.0 : 0.0; },
       [](Frame&) {}, 3},
      {"grating_mean", 2400, [](int i) { return (i % 200) < 100 ? 0.0 : -500.0; },
       [](Frame& f) { f.m_nNbStepMaxi = 10; }, 2},
      {"two_couples", 2001, [](int i) { return i >= 500 && i < 700 ? 300.0 : i >= 1300 && i < 1500 ? 600.0 : 0.0; },
       [](Frame& f) {
         f.m_nStepMethod = STEP_METHOD_MANUAL;
         f.nCoupleOfBarsNb = 2;
         f.nCoupleOfBarsForRefLineNb = 2;
       },
       3, {0.27, 0.33, 0.67, 0.73}, {0.05, 0.2, 0.8, 0.95}},
      {"cursor_sets", 2001, [](int i) { return i < 700 ? 0.0 : i < 1400 ? 500.0 : 200.0; },
       [](Frame& f) {
         f.m_nStepMethod = STEP_METHOD_MANUAL;
         f.m_bCursorSetMode = TRUE;
         f.nCoupleOfBarsNb = 4;
         f.nRefLineCalculationMethod = 0;
       },
       3, {0.2, 0.3, 0.4, 0.5, 0.55, 0.65, 0.75, 0.85}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddProfile(c.nx, c.profile);
    auto f = NewFrame([&](Frame& s) {
      s.SetRect(kFrame);
      c.set(s);
    });
    // The grating has 2400 / 200 = 12 periods, which must give more steps than the limit of 10.
    // Otherwise the two-column list would not be the one under test.
    if (c.columns == 2) EXPECT_LT(f->m_nNbStepMaxi, f->m_nbSteps);
    for (size_t i = 0; i < c.bars.size(); ++i) f->m_Bars[i].SetPosition(c.bars[i]);
    for (size_t i = 0; i < c.refBars.size(); ++i) f->m_aRefLineBars[i].SetPosition(c.refBars[i]);
    // The bars were moved after the frame had been made, so the measure is run again for the list
    // to hold the values of the new zones.
    if (!c.bars.empty()) f->ComputeMeasure();
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    ASSERT_TRUE(p.img.save(PictureFolder() + "/step_height_" + c.name + ".png"));
    ASSERT_TRUE(f->m_pListText);
    EXPECT_EQ(3 * c.columns, f->m_pListText->GetColumnCount());
    study_test::ExpectListFitsItsBand(*f, p.img, kFrame);
  }
}

// Each active bar is drawn alone on a white picture, and each pixel it inks must have the same
// colour in the picture of the whole frame. This also shows that nothing the frame draws later
// covers a bar.
TEST_F(StepHeightTest, BarsAreDrawnAsTheBarsDrawThemselves) {
  AddProfile(2001, [](int i) { return i >= 500 && i < 700 ? 300.0 : 0.0; });
  auto f = NewFrame([](Frame& s) {
    s.SetRect(kFrame);
    s.m_nStepMethod = STEP_METHOD_MANUAL;
  });
  Picture frame;
  f->DoDrawings(&frame.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  // The bars have to be drawn over the same rectangle as in the frame, or their pixels could not
  // be compared one by one.
  const CRect g = f->GetGraphRect(TRUE);
  std::vector<CMeasureBar> bars;
  for (const CMeasureBar& b : f->m_Bars)
    if (b.m_bActive) bars.push_back(b);
  ASSERT_EQ(2u, bars.size());
  for (const CMeasureBar& b : f->m_aRefLineBars)
    if (b.m_bActive) bars.push_back(b);
  ASSERT_EQ(4u, bars.size());
  // the couple where the default placement puts it, the reference couple at 0.2 and 0.3
  const double n = static_cast<double>(f->m_Bars.size()), a = 1.0 / n;
  EXPECT_DOUBLE_EQ(1 - a - 0.75 * a, bars[0].m_dPosition);
  EXPECT_DOUBLE_EQ(std::min(1 - a + 0.75 * a, 1.0), bars[1].m_dPosition);
  EXPECT_EQ(0.2, bars[2].m_dPosition);
  EXPECT_EQ(0.3, bars[3].m_dPosition);
  for (CMeasureBar& b : bars) {
    Picture alone;
    b.Draw(&alone.dc, g.left, g.top, g.right, g.bottom);
    int differing = 0, drawn = 0;
    for (int y = 0; y < alone.img.height(); ++y)
      for (int x = 0; x < alone.img.width(); ++x) {
        const QRgb c = alone.img.pixel(x, y);
        if (c == qRgb(255, 255, 255)) continue;
        ++drawn;
        differing += frame.img.pixel(x, y) != c;
      }
    // A line one pixel wide over the graph would ink g.Height() pixels. Asking for more makes sure
    // that the comparison below is not made on an empty or partly drawn bar.
    EXPECT_GT(drawn, g.Height()) << b.m_dPosition;
    EXPECT_EQ(0, differing) << b.m_dPosition;
  }
}

// The expected pixels are worked out from the zone mask and the samples, then looked up in the
// picture, once on the screen context and once on a 600 dpi page.
TEST_F(StepHeightTest, ZonesLevelsAndStepNumbersToThePixel) {
  AddProfile(2001, [](int i) { return (i >= 500 && i < 700) || (i >= 1300 && i < 1500) ? -1000.0 : 0.0; });
  auto f = NewFrame([](Frame& s) { s.SetRect(kFrame); });
  ASSERT_EQ(2, f->m_nbSteps);
  ASSERT_TRUE(f->m_pZoneMask);
  const CRect g = f->GetGraphRect(TRUE);
  const COLORREF zone = GetStandardColor(f->m_MarginColor) & 0xFFFFFF, red = RGB(255, 0, 0);
  const int n = f->m_pProfile->m_nx, w = g.Width();
  // The product is cut down, not rounded, and must stay in step with the drawing, as the limits
  // are looked up in a single column. For a graph 600 pixels wide, sample 500 of 2001 falls at
  // 149.9 and so in column 149.
  auto xOf = [&](int i) { return g.left + static_cast<int>(i * (static_cast<double>(w) / n)); };
  auto yOf = [&](double z) { return f->MapToPixel(g, z); };
  for (int dpi : {0, 600}) {
    SCOPED_TRACE(dpi);
    Picture p(dpi);
    f->DrawMeasureAnnotations(&p.dc, g);
    if (!dpi) ASSERT_TRUE(p.img.save(PictureFolder() + "/step_height_zones.png"));
    // 600 / 96 x 2 is 12.5, which becomes 13 pixels.
    const int band = dpi ? 13 : 2;  // 2 pixels at 96 dpi, 600 / 96 x 2 on the page
    const CMask& zones = *f->m_pZoneMask;
    int runs = 0;
    // Walks the mask in runs of equal code: s is the first sample of a run and e its last. Runs of
    // code 0 belong to no zone and are passed over.
    for (int s = 0; s < n;) {
      const BYTE code = zones.Cell(s, 0);
      int e = s;
      while (e + 1 < n && zones.Cell(e + 1, 0) == code) ++e;
      if (code != 0) {
        ++runs;
        // steps limited by solid lines over the whole graph, plateaus by dotted ones
        // the red levels cross it: the dotted one and the solid one, 6 pixels wide on the page
        const int limit = p.CountInColumn(xOf(s), g.top, g.bottom, zone) + 1 + (dpi ? 6 : 1);
        if (code == 20)
          EXPECT_GE(limit, g.Height()) << s;
        else
          EXPECT_LT(limit, g.Height() * 3 / 4) << s;
        // the fill spans the run's heights and the band offset on both sides
        LONG high = f->m_pProfile->GetSamples()[s], low = high;
        for (int i = s; i <= e; ++i) {
          high = std::max(high, f->m_pProfile->GetSamples()[i]);
          low = std::min(low, f->m_pProfile->GetSamples()[i]);
        }
        // Pixel rows grow downwards, so the highest sample gives the top edge. The middle column
        // is used because it keeps clear of the limit lines at both ends of the run.
        const int mid = (xOf(s) + xOf(e)) / 2, top = yOf(high) - band, bottom = yOf(low) + band;
        if (code == 20) {
          EXPECT_EQ(p.At(mid, top), zone);
          EXPECT_EQ(p.At(mid, bottom), zone);
          EXPECT_EQ(p.At(mid, top - 1), RGB(255, 255, 255));
          EXPECT_EQ(p.At(mid, bottom + 1), RGB(255, 255, 255));
        }
      }
      s = e + 1;
    }
    // Two grooves give two steps and three plateaus.
    EXPECT_EQ(runs, 5);
    // the reference level solid across the graph, the detection level dotted
    const int ref = std::clamp(yOf(f->m_dReferenceLevel), static_cast<int>(g.top), static_cast<int>(g.bottom) - 1);
    EXPECT_EQ(p.CountInRow(ref, g.left, g.right, red), w);
    const int detection = p.CountInRow(yOf(f->m_nDetectionLevel), g.left, g.right, red);
    // A dotted line inks only part of the row. The two bounds tell it from a missing line and from
    // a solid one.
    EXPECT_GT(detection, w / 4);
    EXPECT_LT(detection, w * 3 / 4);
  }
  // the step numbers at their steps, inside the top of the graph when it shows heights, above it otherwise
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    f->m_pZDisplay->m_nDisplayType = type;
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    ASSERT_TRUE(p.img.save(PictureFolder() + (type ? "/step_height_numbers_above.png" : "/step_height_numbers_inside.png")));
    Picture alone;
    // The annotations are drawn alone so that axis text of the same colour is not counted as ink
    // of the step numbers.
    f->DrawMeasureAnnotations(&alone.dc, g);
    for (int k = 0; k < 2; ++k) {
      const int x = xOf(f->m_aStepPositions[k]);
      int ink = 0;
      // The strip is 16 rows high: from g.top down for type 0, and the 16 rows just above g.top
      // for type 1.
      for (int y = type == 0 ? g.top : g.top - 16; y < (type == 0 ? g.top + 16 : g.top); ++y)
        ink += alone.CountInRow(y, x - 8, x + 8, GetStandardColor(f->m_nAxisColor) & 0xFFFFFF);
      EXPECT_GT(ink, 5) << k;
    }
  }
}

// The line is raised from sample 500 to 699 and the bars at 0.27 and 0.33 stand near samples 540
// and 660, so the whole zone has one height and both its edges follow from the same 300.
TEST_F(StepHeightTest, BarCouplesFillTheirZoneOverItsHeights) {
  AddProfile(2001, [](int i) { return i >= 500 && i < 700 ? 300.0 : 0.0; });
  auto f = NewFrame([](Frame& s) {
    s.SetRect(kFrame);
    s.m_nStepMethod = STEP_METHOD_MANUAL;
    s.nRefLineCalculationMethod = 0;
  });
  f->m_Bars[0].SetPosition(0.27);
  f->m_Bars[1].SetPosition(0.33);
  f->ComputeMeasure();
  const CRect g = f->GetGraphRect(TRUE);
  Picture p;
  f->DrawMeasureAnnotations(&p.dc, g);
  const COLORREF zone = GetStandardColor(f->m_MarginColor) & 0xFFFFFF, white = RGB(255, 255, 255);
  // Bar positions are rounded to the nearest pixel. In a graph 600 pixels wide the bars would be
  // at 162 and 198, and the filled row would count 198 + 1 - 162 = 37 pixels.
  const int x0 = g.left + static_cast<int>(std::lround(0.27 * g.Width()));
  const int x1 = g.left + static_cast<int>(std::lround(0.33 * g.Width()));
  const int mid = (x0 + x1) / 2, top = f->MapToPixel(g, 300) - 2, bottom = f->MapToPixel(g, 300) + 2;
  // from the first bar to one pixel past the second, 2 pixels over the highest sample, 3 under the lowest
  EXPECT_EQ(p.CountInRow(top, g.left, g.right, zone), x1 + 1 - x0);
  EXPECT_EQ(p.At(mid, bottom), zone);
  EXPECT_EQ(p.At(mid, top - 1), white);
  EXPECT_EQ(p.At(mid, bottom + 1), white);
  // the red reference line across the graph at the Z origin
  EXPECT_EQ(p.CountInRow(std::clamp(f->MapToPixel(g, f->m_dReferenceLevel), static_cast<int>(g.top),
                                    static_cast<int>(g.bottom) - 1),
                         g.left, g.right, RGB(255, 0, 0)),
            g.Width());
}

TEST_F(StepHeightTest, ReferenceBarsAndMoversAnswerTheMouseInTheBarCoupleMethodOnly) {
  AddProfile(2001, [](int i) { return i >= 500 && i < 700 ? 300.0 : 0.0; });
  const struct {
    int method, reference;
    bool hit;
  } rows[] = {{STEP_METHOD_MANUAL, 1, true}, {STEP_METHOD_MANUAL, 0, false}, {STEP_METHOD_AUTOMATIC, 1, false}};
  for (const auto& r : rows) {
    // Makes one number of the two settings: manual with reference 1 and manual with reference 0
    // differ in the last digit.
    SCOPED_TRACE(r.method * 10 + r.reference);
    auto f = NewFrame([&](Frame& s) {
      s.SetRect(kFrame);
      s.m_nStepMethod = r.method;
      s.nRefLineCalculationMethod = r.reference;
    });
    const CRect g = f->GetGraphRect(TRUE);
    CMeasureBar& ref = f->m_aRefLineBars[0];
    // The bar is switched on by hand in every row, so that a miss comes from the method or the
    // reference setting and not from an inactive bar.
    ref.m_bActive = TRUE;
    const CPoint on(g.left + static_cast<int>(std::lround(ref.m_dPosition * g.Width())), g.CenterPoint().y);
    CMeasureBar* bar = f->HitTestBars(g, on);
    EXPECT_EQ(bar == &ref, r.hit);
    EXPECT_EQ(f->GetSelectedBar() == &ref, r.hit);
    // The hit test also selects the bar it finds. The selection is cleared before the movers are
    // tried.
    if (bar) bar->m_bSelected = FALSE;
    // the mover of the first reference couple, between its bars
    f->m_aRefLineBarMovers[0].m_bActive = TRUE;
    const double mid = (f->m_aRefLineBars[0].m_dPosition + f->m_aRefLineBars[1].m_dPosition) / 2;
    bool moverHit = false;
    // The mover's height in the graph is not assumed: the column halfway between its two bars is
    // tried every second pixel until the mover answers.
    for (int y = g.top; y < g.bottom && !moverHit; y += 2)
      moverHit = f->HitTestBarMovers(g, CPoint(g.left + static_cast<int>(std::lround(mid * g.Width())), y)) ==
                 &f->m_aRefLineBarMovers[0];
    EXPECT_EQ(moverHit, r.hit);
    EXPECT_EQ(f->GetSelectedBarMover() == &f->m_aRefLineBarMovers[0], r.hit);
  }
}

}  // namespace
}  // namespace step_height_test
