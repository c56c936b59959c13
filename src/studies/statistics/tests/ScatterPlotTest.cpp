/*
 * Checks the scatter plot of two statistical parameters, from the least squares fit to drawing,
 * dialogs and archives. Scatter builds a frame that computes once inside InitReserve; after that,
 * a parameter or population assigned directly needs a Recompute before the fit or the axes are
 * read. MakePopulations fills the fixture's document, so it comes before the first frame. Dialog
 * tests queue a script and then send the command that opens the dialog. The archive test writes
 * schemas 1 to 4 by hand and loads them back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "Axis.h"
#include "CommonControls.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ScatterPlotReserve.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "ZAxisDisplayPrefs.h"
#include "recorded_drawing.h"
#include "resource.h"
#include "statistics_fixture.h"

using statistics_test::StatisticsFramesTest;
using statistics_test::WriteOldBase;

namespace {

// NO_VALUE is added like any other element, so both profiles of a pair keep their length and an
// index means the same document in each.
std::unique_ptr<CKXMatrix16> Profile(const std::vector<double>& v) {
  CArray<double, double> values;
  for (double x : v) values.Add(x);
  return MakeValuesProfile(values, u"µm", ValuesQuantisationStep(1.0, values));
}

// Document and names go in before InitReserve, because it already does the fit: a test below reads
// m_dA straight from the result. It is expected to succeed for undeclared and empty names too.
// EXPECT_TRUE is used since the ASSERT macros return nothing and do not compile in a function with
// a result.
std::unique_ptr<CScatterPlotReserve> Scatter(CKXDocument* pDoc, const CString& strFirst, const CString& strSecond,
                                             const CRect& rect = CRect(10, 10, 490, 350)) {
  auto f = std::make_unique<CScatterPlotReserve>();
  f->m_pDocument = pDoc;
  f->m_sParam1Name = strFirst;
  f->m_sParam2Name = strSecond;
  f->SetRect(rect);
  EXPECT_TRUE(f->InitReserve());
  return f;
}

// The sign of b becomes the operator and the number is written from its absolute value, so b = -1
// ends in "*x - " and the text of 1. Zero takes the plus.
CString Equation(double a, double b) {
  return CString(u"y = ") + FormatNumberWithPrefs(a) + u"*x" + (b < 0 ? u" - " : u" + ") + FormatNumberWithPrefs(std::fabs(b));
}

// A Win32 tab control sends no notifications for TCM_SETCURSEL, so both are sent by hand:
// TCN_SELCHANGING while the old tab is still selected, TCN_SELCHANGE once the new one is.
void ChangeTab(CDialog* p, int nTab) {
  CWnd* tabs = p->GetDlgItem(IDC_STAT_TABS);
  NMHDR hdr{tabs->m_hWnd, IDC_STAT_TABS, static_cast<UINT>(TCN_SELCHANGING)};
  p->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
  tabs->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nTab));
  hdr.code = static_cast<UINT>(TCN_SELCHANGE);
  p->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

TEST(LeastSquares, SlopeInterceptAndDetermination) {
  // y = 3x - 1 with known noise; the sums of the fit worked out here.
  const std::vector<double> x = {1, 2, 3, 4, 5, 6}, noise = {0.1, -0.2, 0.05, 0.15, -0.1, 0.0};
  std::vector<double> y;
  double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    y.push_back(3 * x[i] - 1 + noise[i]);
    Sx += x[i];
    Sy += y[i];
    Sxx += x[i] * x[i];
    Syy += y[i] * y[i];
    Sxy += x[i] * y[i];
  }
  // Here Sxy - Sx * Sy / n = 251.95 - 199.5 = 52.45 and Sxx - Sx * Sx / n = 91 - 73.5 = 17.5, so a
  // is about 2.9971 and b = 9.5 - 3.5 * a = -0.99, close to 3 and -1 but moved by the noise.
  const double n = 6, a = (Sxy - Sx * Sy / n) / (Sxx - Sx * Sx / n), b = Sy / n - a * Sx / n;
  // 52.45 squared over 17.5 * 157.285, about 0.99946. The divisor is zero when x or y does not
  // vary, and the level and one-point cases expect NO_VALUE for it.
  const double r2 = std::pow(Sxy - Sx * Sy / n, 2) / ((Sxx - Sx * Sx / n) * (Syy - Sy * Sy / n));
  // n counts the pairs with both values present. With a missing value just (1, 2) and (2, 4)
  // remain, so y = 2x and n = 2; the 100 would spoil the slope if it were kept. One point gives a
  // level line through it, no pair gives no line.
  struct Case {
    const char* what;
    std::vector<double> x, y;
    double a, b, r2;
    int n;
  } cases[] = {
      {"a line through the origin", {1, 2, 3}, {2, 4, 6}, 2, 0, 1, 3},
      {"level", {1, 2, 3}, {5, 5, 5}, 0, 5, NO_VALUE, 3},
      {"a missing value drops the document", {1, NO_VALUE, 2, 3}, {2, 100, 4, NO_VALUE}, 2, 0, 1, 2},
      {"no document with both", {1, NO_VALUE}, {NO_VALUE, 4}, NO_VALUE, NO_VALUE, NO_VALUE, 0},
      {"one point", {2}, {7}, 0, 7, NO_VALUE, 1},
      {"noisy line", x, y, a, b, r2, 6},
  };
  for (const Case& c : cases) {
    const TRegression r = ComputeLeastSquares(*Profile(c.x), *Profile(c.y));
    EXPECT_EQ(r.n, c.n) << c.what;
    EXPECT_NEAR(r.a, c.a, 1e-9) << c.what;
    EXPECT_NEAR(r.b, c.b, 1e-9) << c.what;
    EXPECT_NEAR(r.r2, c.r2, 1e-9) << c.what;
  }
}

TEST_F(StatisticsFramesTest, ScatterPlotFitEquationAxesAndLine) {
  // The third document of A has no Sa, so its Sq of 9 must fall out; (1, 2), (2, 4) and (3, 6)
  // then lie exactly on y = 2x.
  MakePopulations({{u"A", {1, 2, NO_VALUE, 3}, u"µm", u"Sa", {{u"Sq", {2, 4, 9, 6}}, {u"Sz", {5, 5, 5, 5}}}},
                   {u"B", {10, 15, 20, 12}, u"µm", u"Sa", {{u"Sq", {1, 2, 3, 4}}, {u"Sz", {5, 5, 5, 5}}}}});
  auto f = Scatter(m_doc.get(), u"Sa", u"Sq");
  // Scatter has already computed once, so the chosen population takes effect with the Recompute
  // below.
  f->m_bAllData = FALSE;
  f->m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"A");
  ASSERT_TRUE(f->Recompute());
  EXPECT_NEAR(f->m_dA, 2, 1e-9);
  EXPECT_NEAR(f->m_dB, 0, 1e-9);
  EXPECT_NEAR(f->m_dR2, 1, 1e-9);
  EXPECT_EQ(f->GetInformationLine(), CString(u"r2 = ") + FormatNumberWithPrefs(f->m_dR2) + u"   -   " + Equation(f->m_dA, f->m_dB));
  EXPECT_EQ(f->GetTitleText(), CString(u"Scatter Plot of \"Sa\" and \"Sq\" for population \"A\""));
  // The line runs across the whole plot: y = 2x lies within both ranges at their ends.
  const CRect plot(70, 70, 440, 310);
  POINT p1{}, p2{};
  ASSERT_TRUE(f->GetRegressionEnds(plot, p1, p2));
  EXPECT_EQ(p1.x, plot.left);
  EXPECT_EQ(p2.x, plot.right);
  // A level line: no slope, R² has no meaning, the equation still shows.
  f->m_sParam2Name = u"Sz";
  ASSERT_TRUE(f->Recompute());
  EXPECT_NEAR(f->m_dA, 0, 1e-12);
  EXPECT_NEAR(f->m_dB, 5, 1e-12);
  EXPECT_EQ(f->m_dR2, NO_VALUE);
  EXPECT_EQ(f->GetInformationLine(), CString(u"r2 = *****   -   ") + Equation(0, 5));
  // Its axis spans a graduation about the one value, never an empty range.
  EXPECT_LT(f->m_pYAxis->m_dMin, 5);
  EXPECT_GT(f->m_pYAxis->m_dMax, 5);
  // A line outside the plot is no line.
  f->m_dB = 1000;
  // GetRegressionEnds works from the current m_dA and m_dB, so no Recompute comes in between: with
  // slope 0 the line lies at y = 1000, far above an axis around 5.
  EXPECT_FALSE(f->GetRegressionEnds(plot, p1, p2));
  // Values from 10 to 20 give an axis from 0 to 30.
  f->m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"B");
  ASSERT_TRUE(f->Recompute());
  EXPECT_NEAR(f->m_pXAxis->m_dMin, 0, 1e-9);
  EXPECT_NEAR(f->m_pXAxis->m_dMax, 30, 1e-9);
  EXPECT_EQ(f->m_pXAxis->m_strUnit, CString(u"µm"));
}

// A new plot with nothing stored: the parameter most documents measured against another one, never
// against itself.
TEST_F(StatisticsFramesTest, ANewScatterPlotPairsTwoParameters) {
  MakePopulations({{u"A", {1, 2, 3, 4}, u"µm", u"Sa", {{u"Sq", {2, 4, NO_VALUE, 6}}, {u"Sz", {5, 5, 5, 5}}}}});
  // The last used names outlive a frame, and the parameter dialog stores into them, so they are
  // cleared first; a name left by another test could otherwise come back here.
  SetLastStatParam1Name(CString());
  SetLastStatParam2Name(CString());
  const CString first = GetLastStatParam1Name(m_doc->m_pResultManager.get());
  const CString second = GetLastStatParam2Name(m_doc->m_pResultManager.get(), first);
  EXPECT_FALSE(first.IsEmpty());
  EXPECT_FALSE(second.IsEmpty());
  EXPECT_NE(first, second);
  // Stored alike, the second still differs.
  SetLastStatParam1Name(u"Sz");
  SetLastStatParam2Name(u"Sz");
  EXPECT_EQ(GetLastStatParam1Name(m_doc->m_pResultManager.get()), CString(u"Sz"));
  EXPECT_NE(GetLastStatParam2Name(m_doc->m_pResultManager.get(), u"Sz"), CString(u"Sz"));
}

TEST_F(StatisticsFramesTest, ScatterPlotWithoutCommonDocumentsAndUndeclaredParameters) {
  // Each document has one of the two parameters but not both, so there is no pair to fit although
  // both parameters have values.
  MakePopulations({{u"A", {1, NO_VALUE, 3}, u"µm", u"Sa", {{u"Sq", {NO_VALUE, 4, NO_VALUE}}}}});
  auto f = Scatter(m_doc.get(), u"Sa", u"Sq");
  EXPECT_EQ(f->m_dA, NO_VALUE);
  EXPECT_EQ(f->m_dB, NO_VALUE);
  EXPECT_EQ(f->m_dR2, NO_VALUE);
  // Without a fit no equation follows, unlike the level line, where a and b exist and only R² is
  // missing.
  EXPECT_EQ(f->GetInformationLine(), CString(u"r2 = *****"));
  POINT p1{}, p2{};
  EXPECT_FALSE(f->GetRegressionEnds(CRect(0, 0, 300, 200), p1, p2));
  const recorded_drawing::Drawn d = recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, 10, 10, 490, 350); });
  EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), CString(u"r2 = *****")), d.texts.end());
  // Both undeclared: both messages, one per line.
  auto undeclared = Scatter(m_doc.get(), u"Sv", u"Sp");
  EXPECT_EQ(undeclared->GetTitle(), CString(u"The parameter \"Sv\" is not declared\nThe parameter \"Sp\" is not declared"));
  // A declared parameter adds no message, so Sp alone is reported.
  auto second = Scatter(m_doc.get(), u"Sa", u"Sp");
  EXPECT_EQ(second->GetTitle(), CString(u"The parameter \"Sp\" is not declared"));
  // An empty name is not an error: the horizontal profile stays unset, the caption takes its
  // general form and InitReserve still succeeds.
  auto empty = Scatter(m_doc.get(), u"", u"Sa");
  EXPECT_FALSE(empty->m_pXProfile);
  EXPECT_EQ(empty->GetTitleText(), CString(u"Scatter Plot"));
  CScatterPlotReserve orphan;
  EXPECT_FALSE(orphan.InitReserve());
}

TEST_F(StatisticsFramesTest, ScatterPlotDialogsAndPicture) {
  MakePopulations({{u"A", {1.2, 2.1, 2.9, 4.2, 5.1}, u"µm", u"Sa", {{u"Sq", {2.0, 4.3, 5.8, 8.1, 10.4}}, {u"Sz", {7, 3, 5, 2, 9}}}}});
  auto f = Scatter(m_doc.get(), u"Sa", u"Sq");
  f->m_strXTitle = u"typed across";
  // Only the second parameter changes: only the vertical typed title follows it.
  {
    // The script is queued before the command, because OnCommand opens the dialog and returns
    // after it has closed. The block ends this runner before the next one is made.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Do([](CDialog* d) {
      // Tab 1 lists the second parameter, and index 2 is Sz. LB_SETCURSEL sends no LBN_SELCHANGE
      // in Win32, so the dialog hears of the choice through the message sent after it.
      ChangeTab(d, 1);
      d->SendDlgItemMessage(IDC_STAT_NAMES, LB_SETCURSEL, 2, 0);
      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_NAMES, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_NAMES)->m_hWnd));
    }).Grab(DialogPicture("statistics-scatter-parameters")).Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  }
  EXPECT_EQ(f->m_sParam1Name, CString(u"Sa"));
  EXPECT_EQ(f->m_sParam2Name, CString(u"Sz"));
  EXPECT_EQ(f->m_strXTitle, CString(u"typed across"));
  EXPECT_EQ(f->m_strYTitle, CString(u"Sz"));
  EXPECT_EQ(GetLastStatParam2Name(m_doc->m_pResultManager.get()), CString(u"Sz"));
  // The options: a typed horizontal title, no R², the symbol and its size.
  {
    CDialogScriptRunner runner;
    // R² starts switched on, so one click turns it off and the information line shrinks to the
    // equation.
    runner.Then(CDialogScript()
                    .ClickBox(IDC_GRAPH_DISPLAY_R2)
                    .ClickRadio(IDC_GRAPH_X_TEXT_CHOICE)
                    .Type(IDC_GRAPH_X_TEXT, u"Roughness")
                    .ClickRadio(IDC_GRAPH_SIZE_LARGE)
                    .Grab(DialogPicture("statistics-scatter-options"))
                    .Do([](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
                    .Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_STAT_GRAPH_OPTIONS));
  }
  EXPECT_FALSE(f->m_bDisplayR2);
  EXPECT_FALSE(f->m_bXTitleFromParam);
  EXPECT_EQ(f->m_strXTitle, CString(u"Roughness"));
  EXPECT_EQ(f->m_PointStyle.m_nSymbolSize, 12);
  EXPECT_EQ(f->GetInformationLine(), Equation(f->m_dA, f->m_dB));

  // The plot with its line, equation and titles, at 96 dpi.
  f->m_sParam2Name = u"Sq";
  // Following the parameter again replaces the vertical title Sz by Sq, while the typed Roughness
  // stays. An odd symbol size has a centre pixel, which the column check below uses.
  f->m_bDisplayR2 = TRUE;
  f->m_bYTitleFromParam = TRUE;
  f->m_PointStyle.m_nSymbolSize = 5;
  ASSERT_TRUE(f->Recompute());
  const CRect frame(10, 10, 490, 350);
  const recorded_drawing::Drawn d = recorded_drawing::Record([&](CDC* dc) { f->DoDrawings(dc, 10, 10, 490, 350); });
  auto drawn = [&](POINT p) {
    return std::any_of(d.lineEnds.begin(), d.lineEnds.end(), [&](const POINT& q) { return q.x == p.x && q.y == p.y; });
  };
  // Margins 60, 40, 50, 40 with the title band.
  EXPECT_TRUE(drawn(POINT{frame.right - 50, frame.top + 40 + 20}));
  // The right corners are (440, 70) and (440, 310); the 70 and 440 in column below are the left
  // and right sides of this box.
  EXPECT_TRUE(drawn(POINT{frame.right - 50, frame.bottom - 40}));
  for (const CString& t : {CString(u"Roughness"), CString(u"Sq"), f->GetInformationLine()})
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), t), d.texts.end()) << t.ToUtf8();
  // The equation and the titles keep clear of each other and of the frame.
  for (const recorded_drawing::Placed& t : d.placed) {
    if (t.s != f->GetInformationLine()) continue;
    const auto [l, r] = recorded_drawing::Span(t);
    EXPECT_GE(l, frame.left);
    EXPECT_LE(r, frame.right);
  }
  QImage img(500, 360, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  EXPECT_TRUE(dc.CreateOnImage(&img));
  f->Draw(&dc, frame);
  dc.DeleteDC();
  // The points lie where the horizontal axis puts their values (symbols 5 pixels wide).
  const COLORREF point = GetStandardColor(f->m_PointStyle.m_nColor);
  // Both start outside the image, so a picture without points fails the checks below. The scan
  // needs a point colour that nothing else in the picture uses, as a line or text in it would move
  // the extremes.
  int first = img.width(), last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(GetRValue(point), GetGValue(point), GetBValue(point))) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  auto column = [&](double v) {
    return 70 + (v - f->m_pXAxis->m_dMin) * (440 - 70) / (f->m_pXAxis->m_dMax - f->m_pXAxis->m_dMin);
  };
  // A symbol 5 pixels wide reaches 2 pixels either side of its centre, so the outermost columns
  // are moved inwards by 2; 1.5 leaves room for rounding.
  EXPECT_NEAR(first + 2, column(1.2), 1.5);
  EXPECT_NEAR(last - 2, column(5.1), 1.5);
  EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/scatter_plot.png"));
}

namespace {

struct OldScatter {
  UINT schema;
  LONG symbolKind = 4;
  LONG regressionColour = 32;
  const char16_t* population = u"B";
};

}  // namespace

TEST_F(StatisticsFramesTest, ScatterPlotArchivesOfEverySchema) {
  MakePopulations({{u"A", {1, 2}, u"µm", u"Sa", {{u"Sq", {3, 4}}}}, {u"B", {3, 4}, u"µm", u"Sa", {{u"Sq", {5, 7}}}}});
  // The stream holds no field names, so order and schema conditions must match the loader; one
  // value too many shifts all that follows.
  auto write = [&](const OldScatter& c) {
    frames_test::Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteClass(RUNTIME_CLASS(CScatterPlotReserve));
      CStatisticalReserve base;
      base.m_bAllData = FALSE;
      base.m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(c.population);
      // Up to schema 2 the frame writes its population's name itself, further down; from 3 on the
      // base part carries the group.
      WriteOldBase(ar, base, c.schema >= 3);
      // The third and fourth numbers come back as m_nPointColor and m_nSpareColor.
      for (LONG v : {LONG(0), LONG(6), LONG(12), LONG(55)}) ar << v;
      CCurveDescriptor style;
      style.m_nSymbolKind = c.symbolKind;
      ar.WriteObject(&style);
      if (c.schema <= 2) ar << static_cast<LONG>(0);
      ar << CString(u"Sa") << CString(u"Sq");
      if (c.schema <= 2) ar << CString(c.population);
      for (LONG v : {LONG(1), c.regressionColour, LONG(0)}) ar << v;
      if (c.schema >= 2) ar << CString(u"across") << CString(u"up");
      if (c.schema >= 4) ar << static_cast<LONG>(1);
      model_archive::WriteZeros(ar, 64);
    });
    // WriteClass records the class's current schema, so the wanted one is patched in. An MFC
    // new-class tag is the word FFFF followed by the schema word, low byte first, hence offset 2.
    b[2] = static_cast<BYTE>(c.schema);
    return b;
  };
  for (UINT schema = 1; schema <= 4; ++schema) {
    auto back = Load<CScatterPlotReserve>(write(OldScatter{schema}));
    ASSERT_TRUE(back) << schema;
    EXPECT_EQ(back->GetGroupName(), CString(u"B")) << schema;
    EXPECT_EQ(back->m_sParam2Name, CString(u"Sq"));
    EXPECT_EQ(back->m_nPointColor, 12);
    EXPECT_EQ(back->m_nSpareColor, 55);
    EXPECT_EQ(back->m_PointStyle.m_nSymbolKind, 4);
    EXPECT_FALSE(back->m_bDisplayR2);
    EXPECT_EQ(back->m_strYTitle, schema >= 2 ? CString(u"up") : CString());
    EXPECT_EQ(back->m_bDisplayGrid, schema >= 4);
    // Whichever schema was read, storing, loading and storing again must give the same bytes,
    // which exposes a field that is written but not read back.
    const frames_test::Bytes again = Store(back.get());
    EXPECT_EQ(Store(Load<CScatterPlotReserve>(again).get()), again);
  }
  // Schema 2 stores the population by name. None is called gone, so the frame falls back to all
  // documents although FALSE was stored.
  OldScatter gone{2};
  gone.population = u"gone";
  auto all = Load<CScatterPlotReserve>(write(gone));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->m_bAllData);
  for (LONG kind : {0, 8, -3}) {
    OldScatter bad{4};
    bad.symbolKind = kind;
    EXPECT_EQ(LoadCause(write(bad)), CArchiveException::badIndex) << kind;
  }
  OldScatter colour{4};
  colour.regressionColour = 41;
  EXPECT_EQ(LoadCause(write(colour)), CArchiveException::badIndex);
  // A copy carries the parameters and the typed titles, not the regression line's colour.
  auto f = Scatter(m_doc.get(), u"Sa", u"Sq");
  f->m_nRegressionColor = 3;
  f->m_strYTitle = u"up";
  // The caller owns what Clone returns, so copy takes it over and c merely looks into it.
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CScatterPlotReserve*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_sParam2Name, CString(u"Sq"));
  EXPECT_EQ(c->m_strYTitle, CString(u"up"));
  EXPECT_EQ(c->m_nRegressionColor, 32);
}
