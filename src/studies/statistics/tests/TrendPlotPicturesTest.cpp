// The control chart drawn at 96 dpi (pictures beside the test binary) and on a 600 dpi printer page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <functional>

#include "DC.h"
#include "GdiQt.h"
#include "StandardColors.h"
#include "TrendPlotReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "statistics_fixture.h"
#include "study_test_fixture.h"

using statistics_test::StatisticsFramesTest;

namespace {

// The 500 by 360 size leaves 10 pixels around kFrame on the right and at the bottom, as its origin
// does on the left and at the top.
struct Picture : study_test::Picture {
  explicit Picture(int nDpi = 0) : study_test::Picture(500, 360, nDpi) {}
  bool Blank() const {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
  }
  // The run of pixels of the colour down the column from its first one.
  int Thickness(int x, COLORREF c) const {
    // COLORREF and QRgb order their channels differently, so the colour is rebuilt from its parts
    // before pixels are compared.
    const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    int y = 0;
    while (y < img.height() && img.pixel(x, y) != want) ++y;
    // Stays 0 when the colour is nowhere in the column, since y has then reached the bottom.
    int n = 0;
    while (y + n < img.height() && img.pixel(x, y + n) == want) ++n;
    return n;
  }
};

const CRect kFrame(10, 10, 490, 350);

}  // namespace

TEST_F(StatisticsFramesTest, ChartPictures) {
  MakePopulations({{u"A", {1.2, 2.5, 3.1, 2.2, 1.9}}, {u"B", {2.8, 3.6, NO_VALUE}}, {u"C", {2.0, 3.3}}});
  struct Case {
    const char* name;
    const char16_t* parameter;
    // Runs on a chart that is already made, so a change to the scale or the grid is followed by
    // SetupAxes to reach the axes.
    std::function<void(CTrendPlotReserve&)> setup;
  } cases[] = {
      {"all_lines", u"Sa",
       [](CTrendPlotReserve& f) {
         f.m_bDisplayMinMax = f.m_bDisplayUclLcl = f.m_bDisplayVariance = f.m_bDisplayYield = TRUE;
         // The limits 1.5 and 3.4 leave a value out on each side, 1.2 in A and 3.6 in B, and the
         // fixed scale from 0.5 to 4 keeps them all in view.
         f.m_dUcl = 3.4;
         f.m_dLcl = 1.5;
         f.m_pZDisplay->m_nRangeMode = 1;
         f.m_pZDisplay->SetUserMin(0.5);
         f.m_pZDisplay->SetUserMax(4);
         f.SetupAxes();
       }},
      {"boundaries", u"Sa",
       [](CTrendPlotReserve& f) {
         f.m_bDisplayGroupLimits = f.m_bDisplayGrid = TRUE;
         f.SetupAxes();
         f.m_nSigma = 2;
       }},
      {"not_declared", u"Sv", [](CTrendPlotReserve&) {}},
      {"transparent", u"Sa", [](CTrendPlotReserve& f) { f.SetBackground(7); }},
  };
  for (const Case& c : cases) {
    auto chart = MakeChart<CTrendPlotReserve>(c.parameter, kFrame);
    c.setup(*chart);
    Picture p;
    if (CString(c.parameter) != u"Sa") {
      EXPECT_EQ(chart->GetTitle(), CString(u"The parameter \"Sv\" is not declared"));
    }
    chart->Draw(&p.dc, kFrame);
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/trend_plot_" + c.name + ".png")) << c.name;
  }
}

TEST_F(StatisticsFramesTest, PrintingScalesPensAndSkipsAFrameNotPrinted) {
  MakePopulations({{u"A", {1.0, 3.0, 2.0, 4.0}}});
  auto chart = MakeChart<CTrendPlotReserve>(u"Sa", kFrame);
  // The middle of the plot between its margins of 60 and 50 pixels: (10 + 60 + 490 - 50) / 2 =
  // 255.
  const int x = (kFrame.left + 60 + kFrame.right - 50) / 2;
  {
    Picture screen;
    chart->DoDrawings(&screen.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    EXPECT_EQ(screen.Thickness(x, GetStandardColor(chart->m_MeanColor)), 1);
  }
  {
    Picture printer(600);
    chart->DoDrawings(&printer.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    // The column scales with the resolution, 255 * 600 / 96 = 1593, and so does the one-pixel pen:
    // 6.25, which MulDiv rounds to 6.
    EXPECT_EQ(printer.Thickness(x * 600 / 96, GetStandardColor(chart->m_MeanColor)), MulDiv(1, 600, 96));
  }
  // On the printer page a frame marked as not printed must leave every pixel white.
  chart->m_bPrintable = FALSE;
  Picture printer(600);
  chart->DoDrawings(&printer.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  EXPECT_TRUE(printer.Blank());
}
