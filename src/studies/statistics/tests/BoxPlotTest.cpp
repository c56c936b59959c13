// The box plot: boxes at the rows the populations' statistics give, its range, commands, archive and
// pictures at 96 dpi and on a 600 dpi page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <functional>
#include <numeric>

#include "BoxPlotReserve.h"
#include "CmdUI.h"
#include "DC.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "PercentileCalculator.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "Units.h"
#include "Utilities.h"
#include "recorded_drawing.h"
#include "resource.h"
#include "statistics_fixture.h"
#include "study_test_fixture.h"

using statistics_test::StatisticsFramesTest;

namespace {

// A 500 by 360 canvas that holds kBoxFrame with a border of 10. A resolution of 0 stands for the
// screen at 96 dpi, others for a printed page.
struct BoxPicture : study_test::Picture {
  explicit BoxPicture(int nDpi = 0) : study_test::Picture(500, 360, nDpi) {}
  // Compares the exact colour, so a blended pixel would not match. Points outside the image count
  // as not having the colour, which means an EXPECT_FALSE also passes there.
  bool Is(int x, int y, COLORREF c) const {
    return img.valid(x, y) && img.pixel(x, y) == qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }
  // Each match adds 1 through the conversion of bool to int.
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += Is(x, y, c);
    return n;
  }
};

const CRect kBoxFrame(10, 10, 490, 350);

// The statistics of values as the populations' results give them, in millimetres.
BoxPlotStats BoxExpected(const std::vector<double>& v) {
  // The values must not be empty, since the minimum and maximum are read through iterators. They
  // are taken as micrometres.
  BoxPlotStats s;
  const double f = UnitToMillimetreFactor(u"µm");
  CPercentileCalculator p(v.data(), static_cast<INT_PTR>(v.size()), TRUE);
  // Takes the percentile of the raw values and scales afterwards. A failed percentile is reported
  // but does not stop the test; it leaves 0 as the result.
  auto q = [&](double x) {
    double r = 0;
    EXPECT_TRUE(p.GetPercentile(x, r));
    return r * f;
  };
  s.dMin = *std::min_element(v.begin(), v.end()) * f;
  s.dMax = *std::max_element(v.begin(), v.end()) * f;
  // For 1, 2, 3, 4, 5 and 9 the sum of 24 over 6 values gives 4 µm, or 0.004 mm.
  s.dMean = std::accumulate(v.begin(), v.end(), 0.0) / v.size() * f;
  s.dMedian = q(0.5);
  s.dLowerQuartile = q(0.25);
  s.dUpperQuartile = q(0.75);
  return s;
}

}  // namespace

// Recomputes the chart's layout independently and probes single pixels where each part of a box
// must and must not be, once on the screen and once on a 600 dpi page.
TEST_F(StatisticsFramesTest, BoxPlotBoxesAtThePixelsOfTheirStatistics) {
  // The populations differ in size, and the third is unsorted, so neither a fixed count nor the
  // input order can give the right quartiles by chance.
  const std::vector<std::vector<double>> values = {{1, 2, 3, 4, 5, 9}, {2, 6, 7, 7.5}, {3.5, 4.5, 4}};
  MakePopulations({{u"A", values[0]}, {u"B", values[1]}, {u"C", values[2]}});
  auto chart = MakeChart<CBoxPlotReserve>(u"Sa", kBoxFrame);
  const double f = UnitToMillimetreFactor(u"µm");
  // The range is shared by all the boxes: from 1 to 9 the span is 8, and 15 % of it at each end
  // gives -0.2 to 10.2 µm.
  const double lowest = 1 * f - 0.15 * (9 - 1) * f, highest = 9 * f + 0.15 * (9 - 1) * f;

  for (int dpi : {0, 600}) {
    const int s = dpi ? dpi : 96;
    // Scales each margin on its own, since rounding a sum instead could move an expected pixel by
    // one: 65 becomes 406 at 600 dpi.
    auto sc = [&](int n) { return MulDiv(n, s, 96); };
    const CRect frame(sc(kBoxFrame.left), sc(kBoxFrame.top), sc(kBoxFrame.right), sc(kBoxFrame.bottom));
    // On the screen the plot runs from x 75 to 458 and from y 62 down to 286.
    const int left = frame.left + sc(65), top = frame.top + sc(20) + sc(32), right = frame.right - sc(32),
              bottom = frame.bottom - sc(64);
    BoxPicture p(dpi);
    chart->DoDrawings(&p.dc, kBoxFrame.left, kBoxFrame.top, kBoxFrame.right, kBoxFrame.bottom);
    const COLORREF box = GetStandardColor(chart->m_nBoxColor), axes = GetStandardColor(chart->m_nAxesColor);
    // The lowest value lies on the bottom row and rows count downward. On the screen 5 µm is
    // halfway up the range of 10.4, so it falls on row 286 - 112 = 174.
    auto y = [&](double v) {
      return static_cast<int>(RoundToLong(bottom - (v - lowest) * (bottom - top) / (highest - lowest)));
    };
    // Each box takes half of its slot: 383 pixels for three populations give a width of 63.
    const int g = 3, w = (right - left) / (2 * g);
    for (int j = 0; j < g; ++j) {
      SCOPED_TRACE(testing::Message() << "dpi " << s << " box " << j);
      const BoxPlotStats e = BoxExpected(values[j]);
      // The quarter-slot lead centres the box: the first one on the screen runs from 106 to 169
      // with its middle at 137. Multiplying by j before dividing keeps rounding from adding up
      // across slots.
      const int x0 = left + j * (right - left) / g + w / 2, x1 = x0 + w, xm = (x0 + x1) / 2;
      const int yU = y(e.dUpperQuartile), yL = y(e.dLowerQuartile);
      // A quarter of the width in from the side keeps clear of both the side lines and the
      // whiskers and crosses in the middle.
      EXPECT_TRUE(p.Is(x0 + w / 4, yU, box));  // the box's top and bottom
      EXPECT_TRUE(p.Is(x0 + w / 4, yL, box));
      EXPECT_TRUE(p.Is(x0, (yU + yL) / 2, box));  // its sides
      EXPECT_TRUE(p.Is(x1, (yU + yL) / 2, box));
      // Just outside the sides the colour must be absent, which pins the width and rules out a
      // filled area around the box.
      EXPECT_FALSE(p.Is(x0 - sc(2), (yU + yL) / 2, box));
      EXPECT_FALSE(p.Is(x1 + sc(2), (yU + yL) / 2, box));
      EXPECT_TRUE(p.Is(x0 + w / 4, y(e.dMedian), box));
      // Probed halfway between the extreme and the quartile, away from the box's edge and the
      // cross.
      EXPECT_TRUE(p.Is(xm, (y(e.dMax) + yU) / 2, box));  // the whiskers
      EXPECT_TRUE(p.Is(xm, (y(e.dMin) + yL) / 2, box));
      // Four pixels past the extremes is beyond the crosses' arms, which are probed at two, so
      // colour here would mean a whisker that is too long.
      EXPECT_FALSE(p.Is(xm, y(e.dMax) - sc(4), box));
      EXPECT_FALSE(p.Is(xm, y(e.dMin) + sc(4), box));
      for (double v : {e.dMean, e.dMax, e.dMin})  // the crosses' arms
        for (const auto& [dx, dy] : {std::pair{-2, -2}, std::pair{2, -2}, std::pair{-2, 2}, std::pair{2, 2}})
          EXPECT_TRUE(p.Is(xm + sc(dx), y(v) + sc(dy), box)) << v << " " << dx << "," << dy;
    }
    // The horizontal axis and its arrow head.
    EXPECT_TRUE(p.Is(frame.left + sc(64), bottom, axes));
    EXPECT_TRUE(p.Is(frame.right - sc(9), bottom, axes));
    EXPECT_TRUE(p.Is(frame.right - sc(12), bottom - sc(2), axes));
    EXPECT_TRUE(p.Is(frame.right - sc(12), bottom + sc(2), axes));
    // The arrow must end short of this point: its line is still there 9 pixels from the frame's
    // edge and gone at 5.
    EXPECT_FALSE(p.Is(frame.right - sc(5), bottom, axes));
  }
}

// Checks PlotRange on hand-made records first, then the path from populations through CollectStats
// to the drawn labels, and last the populations that give no box.
TEST_F(StatisticsFramesTest, BoxPlotRangeUnitsAndMissingValues) {
  const double f = UnitToMillimetreFactor(u"µm");
  struct Case {
    const char* what;
    std::vector<BoxPlotStats> stats;
    double lowest, highest;  // in millimetres
  } cases[] = {
      {"one population from 0 to 10", {BoxPlotStats{u"A", u"", u"", 0, 10}}, -1.5, 11.5},
      {"equal ends", {BoxPlotStats{u"A", u"", u"", 4, 4, 4, 4, 4, 4}}, 4, 4},
      {"none", {}, 0, 0},
      {"the marker stays out",
       {BoxPlotStats{u"A", u"", u"", 2, 4}, BoxPlotStats{u"B", u"", u"", NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}},
       1.7, 4.3},
  };
  // Only the ends set the range. In the first and last case the median, mean and quartiles of
  // \"A\" stay at 0, and in the last one a 0 taken in would pull the lower end below 1.7.
  for (const Case& c : cases) {
    CBoxPlotArray a;
    for (const BoxPlotStats& s : c.stats) a.Add(s);
    double lo = 0, hi = 0;
    CBoxPlotReserve::PlotRange(a, lo, hi);
    EXPECT_NEAR(lo, c.lowest, 1e-12) << c.what;
    EXPECT_NEAR(hi, c.highest, 1e-12) << c.what;
  }

  // Populations in µm and in mm share the first one's unit; values go through millimetres.
  MakePopulations({{u"Fine", {1, 3}}, {u"Coarse", {0.002, 0.005}, u"mm"}});
  auto chart = MakeChart<CBoxPlotReserve>();
  CBoxPlotArray a;
  chart->CollectStats(a);
  // Stops the test here, because the lines below index both records.
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0].strUnit, CString(u"µm"));
  EXPECT_EQ(a[0].strBaseUnit, CString(u"mm"));
  EXPECT_NEAR(a[0].dMin, 1 * f, 1e-15);
  // The results hold the parameter in one unit; values in another reach it converted.
  EXPECT_NEAR(a[1].dMax, 0.005, 1e-15);
  double lo = 0, hi = 0;
  CBoxPlotReserve::PlotRange(a, lo, hi);
  // Ends of 0.001 and 0.005 mm span 0.004, so the margin is 0.0006 and the range 0.0004 to 0.0056.
  EXPECT_NEAR(lo, 0.001 - 0.15 * 0.004, 1e-12);
  EXPECT_NEAR(hi, 0.005 + 0.15 * 0.004, 1e-12);
  // Recording the drawing calls gives the texts as strings, which a picture could not be searched
  // for.
  const recorded_drawing::Drawn d = recorded_drawing::Record([&](CDC* dc) { chart->DoDrawings(dc, 10, 10, 490, 350); });
  EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), CString(u"Coarse")), d.texts.end());

  // Equal ends and the marker draw no box; their labels stay.
  for (const std::vector<statistics_test::Population>& pops :
       std::vector<std::vector<statistics_test::Population>>{{{u"Flat", {5, 5}}}, {{u"Void", {NO_VALUE, NO_VALUE}}}}) {
    MakePopulations(pops);
    auto flat = MakeChart<CBoxPlotReserve>(u"Sa", kBoxFrame);
    BoxPicture p;
    flat->DoDrawings(&p.dc, kBoxFrame.left, kBoxFrame.top, kBoxFrame.right, kBoxFrame.bottom);
    // Not a single pixel in the box colour may appear, so whiskers and crosses have to be absent
    // as well as the box.
    EXPECT_EQ(p.Count(GetStandardColor(flat->m_nBoxColor)), 0) << CString(pops[0].name).ToUtf8();
    const recorded_drawing::Drawn labels =
        recorded_drawing::Record([&](CDC* dc) { flat->DoDrawings(dc, 10, 10, 490, 350); });
    EXPECT_NE(std::find(labels.texts.begin(), labels.texts.end(), CString(pops[0].name)), labels.texts.end());
  }
}

TEST_F(StatisticsFramesTest, BoxPlotCommandsAndTitles) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  auto chart = MakeChart<CBoxPlotReserve>();
  // Choosing a colour takes two steps: the pending command says which part is meant, and the
  // automatic command's distance from KX_FIRST_AUTO_COMMAND is the colour number.
  auto pick = [&](UINT command, int colour) {
    chart->m_nPendingFillInCommand = command;
    return chart->OnCommand(KX_FIRST_AUTO_COMMAND + colour);
  };
  auto colours = [&] {
    return std::vector<int>{chart->m_nBackgroundColor, chart->m_nAxesColor, chart->m_nBoxColor, chart->m_nTextColor};
  };
  // The rows build on one another, so their order matters: each \"after\" holds the colours left
  // by all the picks so far. Colour 7 is taken for the background and refused for the other three
  // parts, and picking the current colour again returns FALSE.
  const struct {
    UINT command;
    int colour;
    BOOL taken;
    std::vector<int> after;  // background, axes, box, text
  } picks[] = {
      {ID_STUDY_BACKGROUND_COLOR, 7, TRUE, {7, 0, 8, 0}},
      {ID_STUDY_AXES_COLOR, 7, FALSE, {7, 0, 8, 0}},
      {ID_STUDY_BOX_PLOT_COLOR, 7, FALSE, {7, 0, 8, 0}},
      {ID_STUDY_TEXT_COLOR, 7, FALSE, {7, 0, 8, 0}},
      {ID_STUDY_BOX_PLOT_COLOR, 12, TRUE, {7, 0, 12, 0}},
      {ID_STUDY_BOX_PLOT_COLOR, 12, FALSE, {7, 0, 12, 0}},
      {ID_STUDY_AXES_COLOR, 5, TRUE, {7, 5, 12, 0}},
      {ID_STUDY_TEXT_COLOR, 9, TRUE, {7, 5, 12, 9}},
      {ID_STUDY_BACKGROUND_COLOR, 3, TRUE, {3, 5, 12, 9}},
      {0, 4, FALSE, {3, 5, 12, 9}},  // no pending colour command
  };
  for (const auto& c : picks) {
    EXPECT_EQ(pick(c.command, c.colour), c.taken) << c.command << " " << c.colour;
    EXPECT_EQ(colours(), c.after) << c.command << " " << c.colour;
  }
  // Uses a fresh command object each time, so one query's enabled state and check mark cannot leak
  // into the next.
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    chart->OnUpdateCommandUI(&ui);
    return std::pair{ui.m_bEnabled, ui.m_nCheck};
  };
  EXPECT_EQ(state(ID_STUDY_LINES), (std::pair{TRUE, 1}));
  // The lines start out shown; the command switches them off, and the check mark has to follow.
  EXPECT_TRUE(chart->OnCommand(ID_STUDY_LINES));
  EXPECT_EQ(state(ID_STUDY_LINES), (std::pair{TRUE, 0}));
  EXPECT_FALSE(chart->m_bLines);
  // A command shown as disabled must also be refused when it is sent directly.
  EXPECT_EQ(state(ID_STUDY_FIXED_SCALE).first, FALSE);
  EXPECT_FALSE(chart->OnCommand(ID_STUDY_FIXED_SCALE));
  EXPECT_EQ(state(ID_STUDY_PARAMETER_LIST).first, TRUE);

  ASSERT_TRUE(chart->BuildContextMenu());
  std::vector<UINT> items;
  for (UINT i = 0; i < chart->m_pMenu->GetMenuItemCount(); ++i) items.push_back(chart->m_pMenu->GetMenuItemID(i));
  // GetMenuItemID returns -1 for an item that opens a submenu and 0 for a separator, which is how
  // both appear in the expected list.
  const UINT popup = static_cast<UINT>(-1);
  // Guards the subtraction from end() below. Only the last nine items are compared, so entries
  // ahead of them may change freely.
  ASSERT_GE(items.size(), 9u);
  EXPECT_EQ(std::vector<UINT>(items.end() - 9, items.end()),
            (std::vector<UINT>{popup, 0, popup, popup, popup, 0, ID_STUDY_LINES, 0, ID_STUDY_PARAMETER_LIST}));

  // Titles by state; Cancel in the parameters dialog changes nothing, OK takes the choice.
  EXPECT_EQ(chart->GetTitleText(), CString(u"Box Plot of \"Sa\" for all populations"));
  {
    CDialogScriptRunner runner;
    // Changes the choice before cancelling, so the checks that follow show that the dialog's state
    // is thrown away.
    runner.Then(CDialogScript().ClickRadio(IDC_STAT_ONE_POPULATION).Click(IDCANCEL));
    EXPECT_FALSE(chart->OnCommand(ID_STUDY_PARAMETER_LIST));
    EXPECT_TRUE(chart->m_bAllData);
    EXPECT_EQ(chart->m_sParamName, CString(u"Sa"));
  }
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_STAT_ONE_POPULATION).Do([](CDialog* d) {
      // Setting a list box's selection by message sends no notification, so LBN_SELCHANGE is sent
      // by hand as a user's click would cause. Index 1 is population \"B\".
      d->SendDlgItemMessage(IDC_STAT_POPULATIONS, LB_SETCURSEL, 1, 0);
      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_POPULATIONS, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_POPULATIONS)->m_hWnd));
      d->SendMessage(WM_COMMAND, IDOK);
    }));
    // TRUE reports a change, in contrast to the FALSE after Cancel.
    EXPECT_TRUE(chart->OnCommand(ID_STUDY_PARAMETER_LIST));
  }
  EXPECT_FALSE(chart->m_bAllData);
  EXPECT_EQ(chart->GetGroupName(), CString(u"B"));
  EXPECT_EQ(chart->GetTitleText(), CString(u"Box Plot of \"Sa\" for population \"B\""));
  CBoxPlotArray one;
  chart->CollectStats(one);
  // With one population chosen, only its record is collected, and under the name the dialog
  // picked.
  ASSERT_EQ(one.GetSize(), 1);
  EXPECT_EQ(one[0].strName, CString(u"B"));
  // Without a parameter the title drops the population too, although \"B\" is still chosen.
  chart->m_sParamName.Empty();
  EXPECT_EQ(chart->GetTitleText(), CString(u"Box Plot"));
  // An empty parameter takes the first declared one; an undeclared one gives the message.
  EXPECT_TRUE(chart->InitReserve());
  EXPECT_EQ(chart->m_sParamName, CString(u"Sa"));
  EXPECT_EQ(chart->GetTitle(), CString());
  auto undeclared = MakeChart<CBoxPlotReserve>(u"Sv");
  EXPECT_EQ(undeclared->GetTitle(), CString(u"The parameter \"Sv\" is not declared"));
  EXPECT_EQ(undeclared->GetTitleText(), CString(u"The parameter \"Sv\" is not declared"));
  CBoxPlotArray none;
  undeclared->CollectStats(none);
  // Both populations still give a record for the undeclared parameter, so callers have to expect
  // markers rather than an empty array.
  ASSERT_EQ(none.GetSize(), 2);
  EXPECT_EQ(none[0].dMax, NO_VALUE);  // an undeclared parameter has no statistics
}

// Writes a record by hand, loads and stores it, clones it, and then checks the cause reported for
// damaged ones.
TEST_F(StatisticsFramesTest, BoxPlotArchiveAndCopies) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  // A schema 1 record as the frame's table lays it out.
  auto write = [&](UINT schema, LONG background, const CString& name, size_t cut) {
    frames_test::Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteClass(RUNTIME_CLASS(CBoxPlotReserve));
      // Supplies only the base part's state; the box plot's own fields are written by hand below.
      CBoxPlotReserve base;
      base.m_bAllData = FALSE;
      base.m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"B");
      ar.SerializeClass(RUNTIME_CLASS(CStatisticalReserve));
      // The qualified call bypasses the box plot's own Serialize, which would add its fields a
      // second time.
      base.CStatisticalReserve::Serialize(ar);
      // The order is that of the record: background, axes, box and text colour, then the lines
      // flag.
      for (LONG v : {background, LONG(3), LONG(12), LONG(9), LONG(0)}) ar << v;
      ar << name;
      model_archive::WriteZeros(ar, 64);
    });
    // The class header starts with a two-byte tag followed by the schema, so byte 2 is the
    // schema's low byte. It is patched afterwards because WriteClass takes the number from the
    // class.
    b[2] = static_cast<BYTE>(schema);
    // Cuts bytes from the end to imitate a truncated record.
    b.resize(b.size() - cut);
    return b;
  };
  const frames_test::Bytes fixture = write(1, 7, u"Sa", 0);
  auto back = Load<CBoxPlotReserve>(fixture);
  ASSERT_TRUE(back);
  // Stored again, the record loads to the same bytes; the box plot's own part is the fixture's.
  const frames_test::Bytes again = Store(back.get());
  // Compares the second storing with the first, not with the fixture, so the base part may be
  // written differently from how it was read.
  EXPECT_EQ(Store(Load<CBoxPlotReserve>(again).get()), again);
  // This comes to 92 bytes: 20 for the five numbers, 8 for the two-letter name with its prefix and
  // 64 reserved.
  const size_t own = 5 * 4 + 1 + 2 * 2 + 1 + 2 + 64;  // colours and flag, the name with its prefix, reserved
  ASSERT_GE(again.size(), own);
  EXPECT_EQ(frames_test::Bytes(again.end() - own, again.end()), frames_test::Bytes(fixture.end() - own, fixture.end()));
  // Different values in each place would expose two fields read in the wrong order.
  EXPECT_EQ((std::vector<int>{back->m_nBackgroundColor, back->m_nAxesColor, back->m_nBoxColor, back->m_nTextColor,
                              back->m_bLines}),
            (std::vector<int>{7, 3, 12, 9, 0}));
  EXPECT_EQ(back->m_sParamName, CString(u"Sa"));
  EXPECT_FALSE(back->m_bAllData);
  EXPECT_EQ(back->GetGroupName(), CString(u"B"));

  // A copy shows what its source shows.
  std::unique_ptr<CReserve> copy(back->Clone());
  auto* c = dynamic_cast<CBoxPlotReserve*>(copy.get());
  ASSERT_TRUE(c);
  const frames_test::Bytes copied = Store(c);
  // Compares the copy with the handwritten bytes, so a field lost in cloning shows up even if the
  // source had lost it as well.
  EXPECT_EQ(frames_test::Bytes(copied.end() - own, copied.end()), frames_test::Bytes(fixture.end() - own, fixture.end()));
  EXPECT_FALSE(c->m_bAllData);
  EXPECT_EQ(c->GetGroupName(), CString(u"B"));

  // A schema above the one the class knows is refused instead of being read as if it were schema
  // 1.
  EXPECT_EQ(LoadCause(write(2, 7, u"Sa", 0)), CArchiveException::badSchema);
  // The background number 41 is rejected while loading, so it never reaches the drawing code.
  EXPECT_EQ(LoadCause(write(1, 41, u"Sa", 0)), CArchiveException::badIndex);
  // A name longer than what remains.
  EXPECT_NE(LoadCause(write(1, 7, CString(u"Sa") + CString(u'x', 200), 300)), -1);
  // Ten bytes less still leaves the colours and the name whole; the cut falls in the reserved
  // bytes, and their absence alone must fail the load.
  EXPECT_EQ(LoadCause(write(1, 7, u"Sa", 10)), CArchiveException::endOfFile);
}

TEST_F(StatisticsFramesTest, BoxPlotPictures) {
  const std::vector<statistics_test::Population> three = {{u"Lot 2026-A", {1.2, 2.5, 3.1, 2.2, 1.9}},
                                                           {u"Lot 2026-B", {2.8, 3.6, 3.0, 2.1}},
                                                           {u"Lot 2026-C", {2.0, 3.3, 2.4}}};
  // Copied from the first three, so both sets share their boxes and differ only by the added
  // populations.
  std::vector<statistics_test::Population> missing = three;
  missing.push_back({u"Void", {NO_VALUE, NO_VALUE}});
  // Holds a different parameter, so it has no statistics for \"Sa\", whereas \"Void\" has values
  // that are all markers.
  missing.push_back({u"Other", {4.0, 5.0}, u"µm", u"Sq"});
  // The populations are held by reference; both vectors are declared before the table and outlive
  // it.
  struct Case {
    const char* name;
    const std::vector<statistics_test::Population>& pops;
    const char16_t* parameter;
    std::function<void(CBoxPlotReserve&)> setup;
  } cases[] = {
      {"three", three, u"Sa", [](CBoxPlotReserve&) {}},
      {"one", three, u"Sa",
       [&](CBoxPlotReserve& f) {
         // The setup runs inside the loop after MakePopulations, because the unique id can be
         // looked up only once the population exists.
         f.m_bAllData = FALSE;
         f.m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"Lot 2026-B");
       }},
      {"no_parameter", three, u"Sv", [](CBoxPlotReserve&) {}},
      {"without_statistics_and_marker", missing, u"Sa",
       [](CBoxPlotReserve& f) {
         f.m_nBackgroundColor = 7;
         f.m_bLines = FALSE;
         f.m_nBoxColor = 2;
       }},
  };
  for (const Case& c : cases) {
    MakePopulations(c.pops);
    auto chart = MakeChart<CBoxPlotReserve>(c.parameter, kBoxFrame);
    c.setup(*chart);
    BoxPicture p;
    chart->Draw(&p.dc, kBoxFrame);
    // Saved next to the test program for viewing; the test itself checks only that saving works.
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/box_plot_" + c.name + ".png")) << c.name;
    // Names under neighbouring boxes do not meet, and stay within the frame.
    const recorded_drawing::Drawn d =
        recorded_drawing::Record([&](CDC* dc) { chart->DoDrawings(dc, kBoxFrame.left, kBoxFrame.top, kBoxFrame.right, kBoxFrame.bottom); });
    // Collects the horizontal extent of the texts at row 290, four pixels below the axis at 286,
    // where the population names stand.
    std::vector<std::pair<int, int>> spans;
    for (const recorded_drawing::Placed& t : d.placed)
      if (t.y == kBoxFrame.bottom - 64 + 4) spans.push_back(recorded_drawing::Span(t));
    // Once sorted by left end, checking each name against the next is enough to find any overlap.
    std::sort(spans.begin(), spans.end());
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (size_t i = 0; i + 1 < spans.size(); ++i) EXPECT_LT(spans[i].second, spans[i + 1].first) << c.name;
    for (const auto& s : spans) EXPECT_TRUE(s.first >= kBoxFrame.left && s.second <= kBoxFrame.right) << c.name;
  }
  // The page at 600 dpi is drawn, and its title band names the chart.
  auto chart = MakeChart<CBoxPlotReserve>(u"Sa", kBoxFrame);
  BoxPicture page(600);
  chart->Draw(&page.dc, kBoxFrame);
  // A low threshold meant to show that boxes were drawn at all; exact positions on the page are
  // checked in the pixel test.
  EXPECT_GT(page.Count(GetStandardColor(chart->m_nBoxColor)), 1000);
  EXPECT_TRUE(page.img.save(QCoreApplication::applicationDirPath() + "/box_plot_600dpi.png"));
}

namespace {

// One population's statistics of "Sa" as the results hold them, each label with its own unit.
struct HeldStatistic {
  const char16_t* label;
  double value;
  const char16_t* unit;
};

// Builds the holders directly, so that one population can mix units. A population is its group
// holder followed by its statistics in the same list, so nothing may be added between them.
void HoldPopulation(CResultManager& r, const char16_t* name, int uid, const std::vector<HeldStatistic>& stats) {
  auto group = std::make_unique<CResultHolder>();
  group->m_nKind = RESULT_KIND_STAT_GROUP;
  group->m_strLabel = name;
  group->m_nGroupUid = uid;
  // release() hands the holder over to the result manager's list; the local pointer must not
  // delete it.
  r.GetHolders().AddTail(group.release());
  for (const HeldStatistic& s : stats) {
    auto h = std::make_unique<CResultHolder>();
    h->m_nKind = RESULT_KIND_SUMMARY_STATISTIC;
    h->m_strIdentifier = u"Sa";
    h->m_strStatisticName = s.label;
    h->m_dValue = s.value;
    h->m_strUnit = s.unit;
    r.GetHolders().AddTail(h.release());
  }
  // The group count is stored apart from the list and has to be kept in step by hand.
  ++r.m_nGroupCount;
}

}  // namespace

// Feeds CollectStats mixed units, unknown units and missing statistics, then checks how the choice
// of population narrows the records and that records are copied by value.
TEST_F(StatisticsFramesTest, BoxPlotRecordsUnitsMarkersAndCopies) {
  CResultManager& r = *m_doc->m_pResultManager;
  HoldPopulation(r, u"Micro", 1,
                 {{u"Min", 2.5, u"µm"}, {u"Max", 40, u"nm"}, {u"Median", NO_VALUE, u"µm"}, {u"Mean", 3, u"µm"}});
  HoldPopulation(r, u"Plain", 2, {{u"Min", 7, u"widgets"}, {u"Upper Quartile", 9, u"widgets"}});
  HoldPopulation(r, u"Bare", 3, {});
  auto chart = std::make_unique<CBoxPlotReserve>();
  // This chart is made without a view, so it is given the document whose results it reads.
  chart->m_pDocument = m_doc.get();
  chart->m_sParamName = u"Sa";
  CBoxPlotArray records;
  chart->CollectStats(records);
  ASSERT_EQ(records.GetSize(), 3);
  struct Expected {
    const char16_t* name;
    const char16_t* base;
    const char16_t* unit;
    double min, max, median, mean, lower, upper;
  } expected[] = {
      // Each value by its own unit's factor; both units from the first statistic found; a marker stays.
      {u"Micro", u"mm", u"µm", 0.0025, 40e-6, NO_VALUE, 0.003, NO_VALUE, NO_VALUE},
      // A unit outside the tables is its own base, with the factor 1.
      {u"Plain", u"widgets", u"widgets", 7, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, 9},
      // Nothing held: the name, no units and six markers (the next population's are not this one's).
      {u"Bare", u"", u"", NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE},
  };
  // In \"Micro\" the maximum of 40 nm becomes 40e-6 mm while the minimum of 2.5 µm becomes 0.0025
  // mm, although the record names only µm.
  for (int k = 0; k < 3; ++k) {
    const BoxPlotStats& s = records[k];
    const Expected& e = expected[k];
    SCOPED_TRACE(CString(e.name).ToUtf8());
    EXPECT_EQ(s.strName, CString(e.name));
    EXPECT_EQ(s.strBaseUnit, CString(e.base));
    EXPECT_EQ(s.strUnit, CString(e.unit));
    // Both arrays list the statistics in the same order, so a failing index points to the same
    // field in each.
    const double got[] = {s.dMin, s.dMax, s.dMedian, s.dMean, s.dLowerQuartile, s.dUpperQuartile};
    const double want[] = {e.min, e.max, e.median, e.mean, e.lower, e.upper};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-15) << i;
  }
  // One population chosen: its record alone; a unique id of no population or no parameter: none.
  chart->m_bAllData = FALSE;
  chart->m_nGroupUid = 2;
  // The same array is passed again and again: its size falls from 3 to 1 and then to 0, so each
  // call has to replace the old records and not append.
  chart->CollectStats(records);
  ASSERT_EQ(records.GetSize(), 1);
  EXPECT_EQ(records[0].strName, CString(u"Plain"));
  chart->m_nGroupUid = 99;
  chart->CollectStats(records);
  EXPECT_EQ(records.GetSize(), 0);
  // Returns to all populations first, so that the empty result can come only from the missing
  // parameter.
  chart->m_bAllData = TRUE;
  chart->m_sParamName.Empty();
  chart->CollectStats(records);
  EXPECT_EQ(records.GetSize(), 0);

  // Records are values: a copy and an element assigned from a source change apart from it.
  BoxPlotStats source{u"A", u"mm", u"µm", 1, 2, 3, 4, 5, 6};
  CBoxPlotArray array;
  array.SetSize(2);
  EXPECT_EQ(array[1].strName, CString());  // grown elements are default records
  EXPECT_EQ(array[1].dMax, 0.0);
  array[0] = source;
  BoxPlotStats copy(source);
  // The source changes after both copies were made; an element or copy sharing its strings would
  // change with it.
  source.strName = u"changed";
  source.strUnit = u"nm";
  source.dMin = -1;
  EXPECT_EQ(array[0].strName, CString(u"A"));
  EXPECT_EQ(array[0].strUnit, CString(u"µm"));
  EXPECT_EQ(array[0].dMin, 1.0);
  EXPECT_EQ(copy.strName, CString(u"A"));
  EXPECT_EQ(copy.dUpperQuartile, 6.0);
  // The array descends from CObject directly, so code that asks for a CObArray must not take its
  // records for object pointers.
  EXPECT_FALSE(array.IsKindOf(RUNTIME_CLASS(CObArray)));
  EXPECT_TRUE(array.IsKindOf(RUNTIME_CLASS(CObject)));
}
