/*
 * Checks the statistical histogram: how values fall into classes, how a frame counts them, and how
 * its dialogs, menu, drawing and archives behave. HistogramClassOf is tested alone first, and
 * later expectations rest on its rule that a value at or beyond the upper end joins the last
 * class. Histogram builds a frame that computes inside InitReserve; ranges and populations
 * assigned directly afterwards need a Recompute, while the dialog commands update the counts
 * themselves. In m_nRangeMode 1 stands for the user range and 2 for the data range. The archive
 * test lays out schemas 1 to 3 by hand and loads them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "Axis.h"
#include "CmdUI.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "StandardColors.h"
#include "StatHistogramReserve.h"
#include "StudyFrameParts.h"
#include "ZAxisDisplayPrefs.h"
#include "recorded_drawing.h"
#include "resource.h"
#include "statistics_fixture.h"

using statistics_test::StatisticsFramesTest;
using statistics_test::WriteOldBase;

namespace {

// The parameter name goes in before InitReserve, which already fills the counts: the test of equal
// values reads them without a Recompute. It is expected to succeed for an undeclared and an empty
// name as well.
std::unique_ptr<CStatHistogramReserve> Histogram(CKXDocument* pDoc, const CString& strParameter,
                                                 const CRect& rect = CRect(0, 0, 470, 320)) {
  auto f = std::make_unique<CStatHistogramReserve>();
  f->m_pDocument = pDoc;
  f->m_sParamName = strParameter;
  f->SetRect(rect);
  EXPECT_TRUE(f->InitReserve());
  return f;
}

// The list is as long as m_nClassCount, so comparing it checks the number of classes along with
// their contents.
std::vector<int> Counts(const CStatHistogramReserve& f) {
  std::vector<int> c;
  for (int k = 0; k < f.m_nClassCount; ++k) c.push_back(f.GetClassCount(k));
  return c;
}

// Picks the nth parameter of the dialog's list and confirms.
CDialogScript PickParameter(int nIndex) {
  return CDialogScript().Do([nIndex](CDialog* d) {
    // LB_SETCURSEL sends no LBN_SELCHANGE in Win32, so the notification follows by hand, as after
    // a user's click.
    d->SendDlgItemMessage(IDC_STAT_NAMES, LB_SETCURSEL, nIndex, 0);
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_NAMES, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_NAMES)->m_hWnd));
    d->SendMessage(WM_COMMAND, IDOK);
  });
}

}  // namespace

TEST(HistogramClasses, OutsideTheRangeAndWithoutAWidth) {
  const double inf = std::numeric_limits<double>::infinity();
  // The class is the whole part of (v - start) / width, held between 0 and classes - 1. 1.5 from
  // 1.0 gives 0.5 / 0.4 = 1.25, class 1; 3.0 gives 5, one past the end, and is held at 4. A zero,
  // infinite or NaN width gives class 0. 1e300 / 1e-300 overflows to infinity, so the limits must
  // apply before a conversion to int, which would be undefined.
  struct Case {
    double v, start, width;
    int classes, expected;
  } cases[] = {
      {1.0, 1.0, 0.4, 5, 0},    {1.5, 1.0, 0.4, 5, 1},  {3.0, 1.0, 0.4, 5, 4},  // the top end by the clamp
      {-1.0, 0.0, 0.4, 5, 0},   {3.0, 0.0, 0.4, 5, 4},                          // below and above the range
      {2.0, 2.0, 0.0, 5, 0},    {7.0, 2.0, 0.0, 5, 0},                          // no width: the first class
      {1e300, 0.0, 1e-300, 5, 4}, {-1e300, 0.0, 1e-300, 5, 0},                 // no integer overflow
      {2.0, 0.0, inf, 5, 0},    {2.0, 0.0, std::nan(""), 5, 0},  {2.0, 0.0, 0.4, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistogramClassOf(c.v, c.start, c.width, c.classes), c.expected) << c.v << " " << c.start << " " << c.width;
}

TEST_F(StatisticsFramesTest, HistogramCountsOverTheDataAndTheUserRange) {
  // Other adds one value below those of Lot and a missing one that must not be counted, so the
  // rows over all documents add up to 6.
  MakePopulations({{u"Lot", {1.0, 1.5, 2.0, 2.5, 3.0}}, {u"Other", {-1.0, NO_VALUE}}});
  struct Case {
    // With five classes, Lot alone runs from 1 to 3, width 0.4, one value in each. The user range
    // 0 to 2 also has width 0.4, but -1 goes to the first class and 2, 2.5 and 3 to the last. All
    // documents span -1 to 3, width 0.8: 1.5 and 2 give 3.125 and 3.75, both class 3, and 2.5 and
    // 3 end in class 4.
    const char* what;
    bool allData;
    double userMin, userMax;  // equal: the data range
    std::vector<int> counts;
  } cases[] = {
      {"data range", false, 0, 0, {1, 1, 1, 1, 1}},
      {"user range 0..2", true, 0, 2, {1, 0, 1, 1, 3}},
      {"all documents", true, 0, 0, {1, 0, 1, 2, 2}},
  };
  for (const Case& c : cases) {
    auto f = Histogram(m_doc.get(), u"Sa");
    f->m_bAllData = c.allData;
    f->m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"Lot");
    // A new frame follows the data, so the mode is switched together with the bounds.
    if (c.userMax > c.userMin) {
      f->m_pValueScale->m_nRangeMode = 1;
      f->m_pValueScale->SetUserMin(c.userMin);
      f->m_pValueScale->SetUserMax(c.userMax);
    }
    ASSERT_TRUE(f->Recompute()) << c.what;
    EXPECT_EQ(Counts(*f), c.counts) << c.what;
  }
  // The horizontal axis spans the values, the vertical one the counts with a graduation per count.
  auto f = Histogram(m_doc.get(), u"Sa");
  f->m_bAllData = FALSE;
  f->m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"Lot");
  ASSERT_TRUE(f->Recompute());
  EXPECT_NEAR(f->m_pXAxis->m_dMin, 1.0, 1e-12);
  EXPECT_NEAR(f->m_pXAxis->m_dMax, 3.0, 1e-12);
  EXPECT_EQ(f->m_pXAxis->m_strUnit, CString(u"µm"));
  // The counts are a profile with one point per class, so its step is the class width, (3 - 1) /
  // 5.
  EXPECT_NEAR(f->m_pCounts->GetStep(AXIS_X), 0.4, 1e-12);
  EXPECT_EQ(f->m_pYAxis->m_dMin, 0.0);
  // No class holds more than one value, so the axis ends at 1 and has a single interval.
  EXPECT_EQ(f->m_pYAxis->m_dMax, 1.0);
  EXPECT_TRUE(f->m_pYAxis->m_bFixedCount);
  EXPECT_EQ(f->m_pYAxis->m_nFixedIntervals, 1);
  EXPECT_EQ(f->GetTitleText(), CString(u"Histogram of \"Sa\" for population \"Lot\""));
}

TEST_F(StatisticsFramesTest, HistogramOfEqualValuesAndOfAnUndeclaredParameter) {
  MakePopulations({{u"Lot", {2.0, 2.0, 2.0}}});
  auto f = Histogram(m_doc.get(), u"Sa");
  // Equal values give a range without width, which puts the three of them in the first class.
  EXPECT_EQ(Counts(*f), (std::vector<int>{3, 0, 0, 0, 0}));
  EXPECT_EQ(f->GetTitle(), CString());
  auto undeclared = Histogram(m_doc.get(), u"Sv");
  ASSERT_TRUE(undeclared->m_pValues && undeclared->m_pCounts);
  // An undeclared parameter still gets one entry per document, with nothing in them to count. An
  // empty name, below, builds no counts at all.
  EXPECT_EQ(undeclared->m_pValues->GetNx(), 3);
  EXPECT_EQ(Counts(*undeclared), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(undeclared->GetTitle(), CString(u"The parameter \"Sv\" is not declared"));
  auto none = Histogram(m_doc.get(), u"");
  EXPECT_FALSE(none->m_pCounts);
  EXPECT_EQ(none->GetTitleText(), CString(u"Histogram"));
  EXPECT_FALSE(none->OnCommand(ID_STUDY_FIXED_SCALE));  // no counts: no scale to fix
  CStatHistogramReserve orphan;
  EXPECT_FALSE(orphan.InitReserve());
}

TEST_F(StatisticsFramesTest, HistogramParameterAndBarsDialogs) {
  MakePopulations({{u"Lot", {1.0, 1.5, 2.0, 2.5, 3.0}, u"µm", u"Sa", {{u"Sq", {4, 5, 6, 7, 8}}}}});
  auto f = Histogram(m_doc.get(), u"Sa");
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Type(IDC_BAR_NUMBER, u"4")
                    .Type(IDC_BAR_START, u"0")
                    .Leave(IDC_BAR_START)
                    .Type(IDC_BAR_END, u"2")
                    .Leave(IDC_BAR_END)
                    .Grab(DialogPicture("statistics-histogram-bars"))
                    .Do([](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
                    .Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_ABBOTT_BARS_SETTINGS));
  }
  EXPECT_EQ(f->m_nClassCount, 4);
  EXPECT_EQ(f->m_pValueScale->m_nRangeMode, 1);
  // Width 2 / 4 = 0.5: 1.0 falls into class 2 and 1.5 into class 3, where 2.0, 2.5 and 3.0 join it
  // from the end and beyond.
  EXPECT_EQ(Counts(*f), (std::vector<int>{0, 0, 1, 4}));
  // The same parameter keeps the user range; another one brings back the data range of both scales.
  {
    CDialogScriptRunner runner;
    runner.Then(PickParameter(0));
    EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  }
  EXPECT_EQ(f->m_sParamName, CString(u"Sa"));
  EXPECT_EQ(f->m_pValueScale->m_nRangeMode, 1);
  // Set by hand, so that the next dialog's reset of this scale can be seen.
  f->m_pCountScale->m_nRangeMode = 1;
  {
    CDialogScriptRunner runner;
    runner.Then(PickParameter(1));
    EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  }
  EXPECT_EQ(f->m_sParamName, CString(u"Sq"));
  EXPECT_EQ(f->m_pValueScale->m_nRangeMode, 2);
  EXPECT_EQ(f->m_pCountScale->m_nRangeMode, 2);
  // The four classes typed earlier stay while the range returns to the data: 4 to 8 gives width 1,
  // and 7 and 8 share the last class.
  EXPECT_EQ(Counts(*f), (std::vector<int>{1, 1, 1, 2}));
}

TEST_F(StatisticsFramesTest, HistogramColoursMenuAndCommandStates) {
  MakePopulations({{u"Lot", {1, 2}}});
  auto f = Histogram(m_doc.get(), u"Sa");
  // The colour entries share one range of command ids, so m_nPendingFillInCommand tells the frame
  // which colour a pick is for and has to be set before OnCommand.
  auto pick = [&](UINT command, int colour) {
    f->m_nPendingFillInCommand = command;
    return f->OnCommand(KX_FIRST_AUTO_COMMAND + colour);
  };
  EXPECT_TRUE(pick(ID_STUDY_BACKGROUND_COLOR, kNoColourEntry));
  EXPECT_TRUE(f->m_bTransparent);
  EXPECT_EQ(f->m_pYAxis->m_nGridColor, 4);
  // The background can go without a colour and turns transparent; the bars cannot, and the command
  // is refused.
  EXPECT_FALSE(pick(ID_STUDY_HISTOGRAM_COLOR, kNoColourEntry));
  EXPECT_TRUE(pick(ID_STUDY_HISTOGRAM_COLOR, 16));
  EXPECT_EQ(f->m_nBarColor, 16);
  EXPECT_TRUE(pick(ID_STUDY_AXES_COLOR, 2));
  EXPECT_EQ(f->m_pYAxis->m_nAxisColor, 2);
  EXPECT_TRUE(pick(ID_STUDY_TEXT_COLOR, 3));
  EXPECT_EQ(f->m_pXAxis->m_nTextColor, 3);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_LINES));
  EXPECT_TRUE(f->m_pXAxis->m_bGrid && f->m_pYAxis->m_bGrid);

  ASSERT_TRUE(f->BuildContextMenu());
  std::vector<UINT> items;
  // As in Win32, GetMenuItemID gives -1 for an entry that opens a popup and 0 for a separator, so
  // the list checks order and grouping together.
  for (UINT i = 0; i < f->m_pMenu->GetMenuItemCount(); ++i) items.push_back(f->m_pMenu->GetMenuItemID(i));
  const UINT popup = static_cast<UINT>(-1);
  EXPECT_EQ(items, (std::vector<UINT>{popup, popup, popup, popup, 0, ID_ABBOTT_BARS_SETTINGS, 0, ID_STUDY_FIXED_SCALE,
                                      0, ID_STUDY_PARAMETER_LIST}));
  for (UINT id : {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_HISTOGRAM_COLOR, ID_ABBOTT_BARS_SETTINGS, ID_STUDY_FIXED_SCALE,
                  ID_STUDY_PARAMETER_LIST}) {
    CTestCmdUI ui;
    ui.m_nID = id;
    // Starts disabled, so an id that OnUpdateCommandUI passes over fails the check.
    ui.m_bEnabled = FALSE;
    f->OnUpdateCommandUI(&ui);
    EXPECT_TRUE(ui.m_bEnabled) << id;
  }
}

TEST_F(StatisticsFramesTest, HistogramMarginsTitleBandAndPrinting) {
  MakePopulations({{u"Lot", {1.0, 1.5, 2.0, 2.5, 3.0}}});
  const CRect frame(10, 10, 490, 350);
  auto f = Histogram(m_doc.get(), u"Sa", frame);
  for (BOOL title : {TRUE, FALSE}) {
    f->SetShowTitle(title);
    const recorded_drawing::Drawn d =
        recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, frame.left, frame.top, frame.right, frame.bottom); });
    // The plot box closes at its top right and bottom right corners: 60, 50, 50, 50 within the frame.
    const POINT topRight{frame.right - 50, frame.top + 50 + (title ? 20 : 0)}, bottomRight{frame.right - 50, frame.bottom - 50};
    // With the title the box runs from y = 80 to 300, without it from 60 to 300: the band takes
    // its 20 pixels from the top alone, and the right side stays at 440.
    auto drawn = [&](POINT p) {
      return std::any_of(d.lineEnds.begin(), d.lineEnds.end(), [&](const POINT& q) { return q.x == p.x && q.y == p.y; });
    };
    EXPECT_TRUE(drawn(topRight)) << title;
    EXPECT_TRUE(drawn(bottomRight)) << title;
  }
  f->SetShowTitle(TRUE);
  // Pictures at 96 dpi: the data range, then a user range with a transparent background.
  auto picture = [&](const char* name, int dpi) {
    // The image grows with the resolution, to 3125 by 2250 at 600 dpi, while frame stays in 96 dpi
    // units; Draw has to scale it to the DC.
    QImage img(500 * dpi / 96, 360 * dpi / 96, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    if (dpi != 96) {
      EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, dpi, img.width(), img.height())));
    } else {
      EXPECT_TRUE(dc.CreateOnImage(&img));
    }
    f->Draw(&dc, frame);
    dc.DeleteDC();
    if (name) {
      EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/stat_histogram_" + name + ".png"));
    }
    return img;
  };
  picture("data_range", 96);
  // On paper the bars fill the scaled plot: the first bar's colour inside its scaled rectangle.
  const QImage paper = picture(nullptr, 600);
  const COLORREF bar = GetStandardColor(f->m_nBarColor);
  // The plot is 370 pixels wide at 96 dpi, 74 per class, so a point 20 right of its left edge and
  // 5 above its base lies in the first bar, whose one value reaches the top count. (90, 295)
  // becomes (563, 1844) at 600 dpi.
  const int x = MulDiv(frame.left + 60 + 20, 600, 96), y = MulDiv(frame.bottom - 50 - 5, 600, 96);
  EXPECT_EQ(paper.pixel(x, y), qRgb(GetRValue(bar), GetGValue(bar), GetBValue(bar)));
  // The range 0 to 4 is wider than the data: width 0.8 gives the counts 0, 2, 1, 2, 0, so the
  // picture shows empty classes at both ends.
  f->m_pValueScale->m_nRangeMode = 1;
  f->m_pValueScale->SetUserMin(0);
  f->m_pValueScale->SetUserMax(4);
  f->SetBackground(kNoColourEntry);
  ASSERT_TRUE(f->Recompute());
  picture("user_range", 96);
}

namespace {

// A histogram of an older schema as it wrote itself, on the frame part that schema holds.
struct OldHistogram {
  UINT schema;
  LONG classes = 6;
  // Differs from classes, so the loaded count shows which of the two was taken. It is written from
  // schema 3 on.
  LONG secondClasses = 7;
  LONG barColour = 12;
  const char16_t* population = u"B";
  BOOL allData = FALSE;
};

}  // namespace

TEST_F(StatisticsFramesTest, HistogramArchivesOfEverySchema) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  auto write = [&](const OldHistogram& c) {
    frames_test::Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteClass(RUNTIME_CLASS(CStatHistogramReserve));
      CStatisticalReserve base;
      ar.MapObject(&base);  // the histogram's own slot, as writing the object takes one
      base.m_bAllData = c.allData;
      base.m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(c.population);
      // Schema 1 writes the flag for all documents and the population's name in the frame itself;
      // from 2 on the base part carries the choice.
      WriteOldBase(ar, base, c.schema >= 2);
      // The last three numbers come back as m_nBarColor, m_nSpareColor and, below schema 3,
      // m_nClassCount.
      for (LONG v : {LONG(0), LONG(6), c.barColour, LONG(77), c.classes}) ar << v;
      if (c.schema == 1) ar << static_cast<LONG>(c.allData);
      ar << CString(u"Sa");
      if (c.schema == 1) ar << CString(c.population);
      if (c.schema >= 3) {
        ar << c.secondClasses;
        CZAxisDisplayPrefs values, counts;
        values.m_nDisplayType = 3;
        // Mode 1 tells a loaded value scale from that of schemas 1 and 2, which store no scales
        // and come back with 2.
        values.m_nRangeMode = 1;
        ar.WriteObject(&values);
        ar.WriteObject(&counts);
      }
      // With zeros after the last field, a read that goes further finds them and not the end of
      // the archive.
      model_archive::WriteZeros(ar, 64);
    });
    b[2] = static_cast<BYTE>(c.schema);  // the new-class tag's schema
    return b;
  };
  for (UINT schema = 1; schema <= 3; ++schema) {
    auto back = Load<CStatHistogramReserve>(write(OldHistogram{schema}));
    ASSERT_TRUE(back) << schema;
    EXPECT_EQ(back->m_sParamName, CString(u"Sa"));
    EXPECT_EQ(back->GetGroupName(), CString(u"B")) << schema;
    EXPECT_EQ(back->m_nBarColor, 12);
    EXPECT_EQ(back->m_nSpareColor, 77);  // kept as it came
    EXPECT_EQ(back->m_nClassCount, schema == 3 ? 7 : 6);  // the second count replaces the first
    EXPECT_EQ(back->m_pValueScale->m_nRangeMode, schema == 3 ? 1 : 2);
    // What it stores loads back to the same bytes, the class count at both places.
    const frames_test::Bytes again = Store(back.get());
    EXPECT_EQ(Store(Load<CStatHistogramReserve>(again).get()), again);
  }
  // Schema 1 finds its population by name. None is called gone, so the frame falls back to all
  // documents although the stored flag is FALSE.
  OldHistogram gone{1};
  gone.population = u"gone";
  auto all = Load<CStatHistogramReserve>(write(gone));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->m_bAllData);
  // A class count outside 1 to the bars dialog's bound, at either place; a bar colour outside the table.
  for (const auto& [first, second] : {std::pair{LONG(0), LONG(5)}, std::pair{LONG(101), LONG(5)},
                                      std::pair{LONG(5), LONG(-1)}, std::pair{LONG(5), LONG(101)}}) {
    // Each pair joins one bad count with a valid 5, so the two places are checked independently of
    // each other.
    OldHistogram bad{3};
    bad.classes = first;
    bad.secondClasses = second;
    EXPECT_EQ(LoadCause(write(bad)), CArchiveException::badIndex) << first << " " << second;
  }
  OldHistogram colour{3};
  colour.barColour = 41;
  EXPECT_EQ(LoadCause(write(colour)), CArchiveException::badIndex);
  const frames_test::Bytes good = Store(Histogram(m_doc.get(), u"Sa").get());
  // This archive comes from the frame's own storing, without the zeros that write appends, so
  // cutting 10 bytes makes the loader run into the end.
  EXPECT_EQ(LoadCause(frames_test::Bytes(good.begin(), good.end() - 10)), CArchiveException::endOfFile);
}
