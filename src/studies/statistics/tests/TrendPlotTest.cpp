#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>

#include "Axis.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "StudyFrameParts.h"
#include "TrendPlotReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "recorded_drawing.h"
#include "resource.h"
#include "statistics_fixture.h"

using statistics_test::StatisticsFramesTest;
using statistics_test::WriteOldBase;

namespace {

void Values(CArray<double, double>& a, std::initializer_list<double> v) {
  a.RemoveAll();
  for (double x : v) a.Add(x);
}

// The profile's heights as samples of its step, the Z offset put back.
std::vector<long> Heights(const CKXMatrix16& p) {
  std::vector<long> h;
  const double s = p.GetStep(AXIS_Z);
  for (int i = 0; i < p.GetNx(); ++i) h.push_back(std::lround((p.At(i, 0) * s + p.m_dZOffset) / s));
  return h;
}

}  // namespace

TEST(ValuesProfile, QuantisationStepAndSamples) {
  struct Case {
    std::initializer_list<double> values;
    double step;
    std::vector<long> heights;  // empty: not checked
  } cases[] = {
      {{0.35, 1.2, 2.9}, 0.001, {350, 1200, 2900}},
      {{35, 120}, 0.1, {350, 1200}},
      {{0.0, 0.0}, 0.001, {0, 0}},
      {{-2.0, -0.5}, 0.001, {-2000, -500}},  // no positive magnitude: the largest |value|
      {{NO_VALUE, NO_VALUE}, 0.001, {}},
      {{1.0, -3e12}, 0, {}},  // a step that keeps the large negative value within 32 bits
  };
  for (const Case& c : cases) {
    CArray<double, double> v;
    Values(v, c.values);
    const double s = ValuesQuantisationStep(LargestOfAllValues(v), v);
    EXPECT_TRUE(std::isfinite(s) && s > 0);
    if (c.step > 0) {
      EXPECT_NEAR(s, c.step, c.step * 1e-12);
    }
    std::unique_ptr<CKXMatrix16> p = MakeValuesProfile(v, u"µm", s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetLengthUnit(AXIS_Z), CString(u"µm"));
    if (!c.heights.empty()) {
      EXPECT_EQ(Heights(*p), c.heights);
    }
    if (c.step == 0) {
      EXPECT_NEAR(p->At(1, 0) * s + p->m_dZOffset, -3e12, 3e12 * 1e-6);
    }
  }
  // A missing value is a point that is not measured.
  CArray<double, double> v;
  Values(v, {1.0, NO_VALUE});
  std::unique_ptr<CKXMatrix16> p = MakeValuesProfile(v, u"", ValuesQuantisationStep(1.0, v));
  ASSERT_TRUE(p && p->GetMask());
  EXPECT_TRUE(p->GetMask()->IsMeasured(0, 0));
  EXPECT_FALSE(p->GetMask()->IsMeasured(1, 0));
  EXPECT_FALSE(MakeValuesProfile(CArray<double, double>(), u"", 0.001));
}

TEST_F(StatisticsFramesTest, ControlChartStatisticsLimitsAndYield) {
  MakePopulations({{u"Lot", {10, 12, NO_VALUE}}});
  auto chart = MakeChart<CTrendPlotReserve>();
  ASSERT_TRUE(chart->m_pProfile);
  EXPECT_EQ(chart->m_pProfile->GetNx(), 3);
  EXPECT_NEAR(chart->m_dMean, 11, 1e-9);
  EXPECT_NEAR(chart->m_dVariance, 1, 1e-9);
  EXPECT_NEAR(chart->m_dStdDev, 1, 1e-9);
  EXPECT_NEAR(chart->m_dUcl, 12, 1e-9);
  EXPECT_NEAR(chart->m_dLcl, 10, 1e-9);
  EXPECT_NEAR(chart->ComputeYield(), 100.0 * 2 / 3, 1e-9);
  EXPECT_EQ(chart->GetTitle(), CString());
  EXPECT_EQ(chart->GetTitleText(), CString(u"Control Chart of \"Sa\" for all population"));

  // Without a profile: 100 with both limits at zero, else 0.
  CTrendPlotReserve empty;
  EXPECT_EQ(empty.ComputeYield(), 100.0);
  empty.m_dUcl = 1;
  EXPECT_EQ(empty.ComputeYield(), 0.0);
  // An empty parameter: nothing computed, the plain title, and the message for its name.
  auto none = MakeChart<CTrendPlotReserve>(u"");
  EXPECT_FALSE(none->m_pProfile);
  EXPECT_EQ(none->GetTitleText(), CString(u"Control Chart"));
  EXPECT_EQ(none->GetTitle(), CString(u"The parameter \"\" is not declared"));
  // Without results the frame cannot be made.
  CTrendPlotReserve orphan;
  EXPECT_FALSE(orphan.InitReserve());
}

TEST_F(StatisticsFramesTest, OptionsDialogSwapsLimitsTypedTheWrongWayRound) {
  MakePopulations({{u"Lot", {10, 12, 11}}});
  auto chart = MakeChart<CTrendPlotReserve>();
  CDialogScriptRunner runner;
  CDialogScript script;
  script.Type(IDC_GRAPH_UCL_EDIT, u"9").Leave(IDC_GRAPH_UCL_EDIT);
  script.Type(IDC_GRAPH_LCL_EDIT, u"13").Leave(IDC_GRAPH_LCL_EDIT);
  script.ClickBox(IDC_GRAPH_DRAW_UCL).ClickBox(IDC_GRAPH_YIELD);
  script.Grab(DialogPicture("trend-plot-options")).Do([](CDialog* d) {
    EXPECT_TRUE(DialogLooksProblems(d).empty());
    d->SendMessage(WM_COMMAND, IDOK);
  });
  runner.Then(script);
  EXPECT_TRUE(chart->OnCommand(ID_STAT_GRAPH_OPTIONS));
  EXPECT_EQ(chart->m_dUcl, 13);
  EXPECT_EQ(chart->m_dLcl, 9);
  EXPECT_TRUE(chart->m_bDisplayUclLcl);
  EXPECT_TRUE(chart->m_bDisplayYield);
  EXPECT_EQ(chart->ComputeYield(), 100.0);
}

TEST_F(StatisticsFramesTest, NewFramesStartWithTheLastDeclaredParameter) {
  EXPECT_EQ(GetLastStatParam1Name(nullptr), CString());
  EXPECT_EQ(GetLastStatParam1Name(m_doc->m_pResultManager.get()), CString());  // nothing declared
  MakePopulations({{u"Lot", {1, 2}}});
  const CResultManager* r = m_doc->m_pResultManager.get();
  EXPECT_EQ(GetLastStatParam1Name(r), CString(u"Sa"));  // none stored: the first
  SetLastStatParam1Name(u"Sq");
  EXPECT_EQ(GetLastStatParam1Name(r), CString(u"Sa"));  // stored but not declared
  SetLastStatParam1Name(u"Sa");
  EXPECT_EQ(GetLastStatParam1Name(r), CString(u"Sa"));
  auto chart = MakeChart<CTrendPlotReserve>(u"Sv");
  EXPECT_EQ(chart->GetTitle(), CString(u"The parameter \"Sv\" is not declared"));
}

TEST_F(StatisticsFramesTest, NewFramesStartWithAParameterSomeDocumentMeasured) {
  // "X" comes first but no document measured it (a spectrum frame's peak on a surface without one);
  // "W" only one document measured.
  MakePopulations({{u"Lot", {NO_VALUE, NO_VALUE, NO_VALUE}, u"\u00B5m", u"X",
                    {{u"W", {0.0, NO_VALUE, NO_VALUE}}, {u"Sa", {1.5, 2.5, 2.0}}, {u"Sq", {2.0, NO_VALUE, 3.0}}}}});
  const CResultManager* r = m_doc->m_pResultManager.get();
  // The parameter last chosen stays while a document measured it.
  struct {
    const char16_t* stored;
    const char16_t* first;
  } cases[] = {{u"", u"Sa"}, {u"X", u"Sa"}, {u"W", u"W"}, {u"Sq", u"Sq"}, {u"Sz", u"Sa"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.stored).ToUtf8());
    SetLastStatParam1Name(c.stored);
    SetLastStatParam2Name(c.stored);
    EXPECT_EQ(GetLastStatParam1Name(r), CString(c.first));
    EXPECT_EQ(GetLastStatParam2Name(r), CString(c.first));
  }
}

TEST_F(StatisticsFramesTest, ColourPicksAndTheGrid) {
  MakePopulations({{u"Lot", {1, 2}}});
  auto chart = MakeChart<CTrendPlotReserve>();
  auto pick = [&](UINT command, int colour) {
    chart->m_nPendingFillInCommand = command;
    return chart->OnCommand(KX_FIRST_AUTO_COMMAND + colour);
  };
  EXPECT_TRUE(pick(ID_STUDY_BACKGROUND_COLOR, kNoColourEntry));
  EXPECT_TRUE(chart->m_bTransparent);
  EXPECT_EQ(chart->m_pXAxis->m_nGridColor, 4);
  EXPECT_EQ(chart->m_pYAxis->m_nGridColor, 4);
  EXPECT_TRUE(pick(ID_STUDY_BACKGROUND_COLOR, 3));
  EXPECT_FALSE(chart->m_bTransparent);
  EXPECT_EQ(chart->m_BkColor, 3);
  EXPECT_FALSE(pick(ID_STUDY_CURVE_COLOR, kNoColourEntry));  // lines must show
  EXPECT_TRUE(pick(ID_STUDY_CURVE_COLOR, 12));
  EXPECT_EQ(chart->m_CurveColor, 12);
  EXPECT_FALSE(pick(ID_STUDY_CURVE_COLOR, 12));  // the colour it has
  EXPECT_TRUE(pick(ID_STUDY_AXES_COLOR, 5));
  EXPECT_EQ(chart->m_pYAxis->m_nAxisColor, 5);
  EXPECT_TRUE(pick(ID_STUDY_TEXT_COLOR, 9));
  EXPECT_EQ(chart->m_pXAxis->m_nTextColor, 9);
  EXPECT_TRUE(chart->OnCommand(ID_STUDY_LINES));
  EXPECT_TRUE(chart->m_bDisplayGrid && chart->m_pXAxis->m_bGrid && chart->m_pYAxis->m_bGrid);

  ASSERT_TRUE(chart->BuildContextMenu());
  std::vector<UINT> items;
  for (UINT i = 0; i < chart->m_pMenu->GetMenuItemCount(); ++i) items.push_back(chart->m_pMenu->GetMenuItemID(i));
  const UINT popup = static_cast<UINT>(-1);
  EXPECT_EQ(items, (std::vector<UINT>{popup, 0, popup, popup, popup, 0, ID_STUDY_LINES, ID_STAT_GRAPH_OPTIONS, 0,
                                      ID_STUDY_FIXED_SCALE, 0, ID_STUDY_PARAMETER_LIST}));
}

TEST_F(StatisticsFramesTest, DrawingLinesLabelsBoundariesAndPrinting) {
  MakePopulations({{u"A", {1, 2, 3, 4, 5}}, {u"B", {6, 7, 8}}, {u"C", {9, 10}}});
  auto chart = MakeChart<CTrendPlotReserve>(u"Sa", CRect(0, 0, 410, 320));
  chart->m_bDisplayMinMax = chart->m_bDisplayUclLcl = chart->m_bDisplayGroupLimits = TRUE;
  chart->m_bDisplayVariance = chart->m_bDisplayYield = TRUE;
  chart->m_dUcl = 9.5;
  chart->m_dLcl = 1.5;
  // A fixed scale from 0 to 12: on the data range the lowest and highest values lie on the plot's
  // bottom and top, where no line is drawn.
  chart->m_pZDisplay->m_nRangeMode = 1;
  chart->m_pZDisplay->SetUserMin(0);
  chart->m_pZDisplay->SetUserMax(12);
  chart->SetupAxes();
  const CRect plot(60, 60, 360, 280);  // the margins, 20 more at the top for the title band
  ASSERT_EQ(plot.Width(), 300);
  EXPECT_EQ(chart->ValueToY(plot, 0), plot.bottom);
  EXPECT_EQ(chart->ValueToY(plot, 12), plot.top);
  const recorded_drawing::Drawn d = recorded_drawing::Record([&](CDC* dc) { chart->DoDrawings(dc, 0, 0, 410, 320); });
  for (const CString label : {u" \u03BC", u"+\u03C3", u"-\u03C3", u"min", u"max", u"UCL", u"LCL"})
    EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), label), d.texts.end()) << label.ToUtf8();
  bool info = false;
  for (const CString& t : d.texts) info |= t.Find(u"Variance: ") == 0 && t.Find(u"  ;  Yield: ") > 0;
  EXPECT_TRUE(info);
  // Boundaries of populations of 5, 3 and 2 documents, up from the bottom.
  int boundaries = 0;
  for (const POINT& p : d.lineEnds)
    if (p.y == plot.top + 1 && (p.x == plot.left + 150 || p.x == plot.left + 240)) ++boundaries;
  EXPECT_EQ(boundaries, 2);

  // Three sigma labels; no population boundaries with one population chosen.
  chart->m_nSigma = 3;
  chart->m_bAllData = FALSE;
  chart->m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"B");
  ASSERT_TRUE(chart->Recompute());
  const recorded_drawing::Drawn one = recorded_drawing::Record([&](CDC* dc) { chart->DoDrawings(dc, 0, 0, 410, 320); });
  EXPECT_NE(std::find(one.texts.begin(), one.texts.end(), CString(u"+3\u03C3")), one.texts.end());
  for (const POINT& p : one.lineEnds) EXPECT_FALSE(p.y == plot.top + 1 && p.x == plot.left + 150);
}

TEST_F(StatisticsFramesTest, PopulationChoiceFollowsTheSourceByPlace) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  CResultManager& r = *m_doc->m_pResultManager;
  auto onB = MakeChart<CTrendPlotReserve>();
  onB->m_bAllData = FALSE;
  onB->m_nGroupUid = r.GetStatisticsGroupUidByName(u"B");
  auto onA = MakeChart<CTrendPlotReserve>();
  onA->m_bAllData = FALSE;
  onA->m_nGroupUid = r.GetStatisticsGroupUidByName(u"A");
  for (CReserve* f : {static_cast<CReserve*>(onA.get()), static_cast<CReserve*>(onB.get())})
    f->ConvertPopulationReference(TRUE);
  EXPECT_EQ(onA->m_nGroupUid, 0);
  EXPECT_EQ(onB->m_nGroupUid, 1);
  MakePopulations({{u"X", {5, 6, 7}}}, "other.sts");
  for (CReserve* f : {static_cast<CReserve*>(onA.get()), static_cast<CReserve*>(onB.get())})
    f->ConvertPopulationReference(FALSE);
  EXPECT_FALSE(onA->m_bAllData);
  EXPECT_EQ(onA->GetGroupName(), CString(u"X"));
  EXPECT_TRUE(onB->m_bAllData);
  EXPECT_EQ(onB->m_nGroupUid, -1);
  // The re-imported population recomputes the chart.
  m_doc->RebindReserveStudiables();
  ASSERT_TRUE(onA->Recompute());
  EXPECT_EQ(onA->m_pProfile->GetNx(), 3);
}

TEST_F(StatisticsFramesTest, ArchiveStoresLoadsAndStoresTheSameBytes) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  auto chart = MakeChart<CTrendPlotReserve>();
  chart->m_bDisplayGrid = TRUE;
  chart->m_nSigma = 2;
  chart->m_dUcl = 3.5;
  for (BOOL all : {TRUE, FALSE}) {
    chart->m_bAllData = all;
    chart->m_nGroupUid = all ? -1 : m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"B");
    const frames_test::Bytes bytes = Store(chart.get());
    auto back = Load<CTrendPlotReserve>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Store(back.get()), bytes);
    EXPECT_EQ(back->m_bAllData, all);
    EXPECT_EQ(back->GetGroupName(), all ? CString() : CString(u"B"));
    EXPECT_EQ(back->m_nSigma, 2);
    EXPECT_EQ(back->m_dUcl, 3.5);
    EXPECT_TRUE(back->m_bDisplayGrid);
    if (!all) continue;
    // All populations store the flag and no unique id: the one-population form is 4 bytes longer.
    chart->m_bAllData = FALSE;
    EXPECT_EQ(Store(chart.get()).size(), bytes.size() + 4);
  }
}

namespace {

// A control chart of an older schema as its version wrote it, on the frame part that the schema holds
// (written by the frame classes themselves), with a value of k, a UCL and a curve colour.
struct OldChart {
  UINT schema;
  int sigma = 1;
  double ucl = 0;
  const char16_t* population = u"B";
  BOOL allData = FALSE;
  LONG curve = 8;
  double thickness = 1.0;
  LONG symbolSize = 5;
};

}  // namespace

TEST_F(StatisticsFramesTest, ArchivesOfEverySchemaAndTheirFaults) {
  MakePopulations({{u"A", {1, 2}}, {u"B", {3, 4}}});
  auto write = [&](const OldChart& c) {
    frames_test::Bytes b = StoreWith(
        [&](CArchive& ar) {
          ar.WriteClass(RUNTIME_CLASS(CTrendPlotReserve));
          CStatisticalReserve base;
          base.m_bAllData = c.allData;
          base.m_nGroupUid = m_doc->m_pResultManager->GetStatisticsGroupUidByName(c.population);
          WriteOldBase(ar, base, c.schema >= 5);
          for (LONG v : {LONG(0), LONG(6), c.curve, LONG(0), LONG(10), LONG(2), LONG(4), LONG(32)}) ar << v;
          CCurveDescriptor style;
          style.m_dThickness = c.thickness;
          style.m_nSymbolSize = c.symbolSize;
          ar.WriteObject(&style);
          for (LONG v : {LONG(1), LONG(1), LONG(c.sigma), LONG(0), LONG(1), LONG(0)}) ar << v;
          if (c.schema >= 2) ar << static_cast<LONG>(1);
          if (c.schema >= 4) ar << static_cast<LONG>(1);
          if (c.schema <= 4) ar << static_cast<LONG>(c.allData);
          ar << CString(u"Sa");
          if (c.schema <= 4) ar << CString(c.population);
          if (c.schema >= 3) ar << c.ucl << 1.0;
          if (c.schema >= 6) {
            CZAxisDisplayPrefs prefs;
            ar.WriteObject(&prefs);
          }
          if (c.schema >= 7) ar << static_cast<LONG>(1);
          model_archive::WriteZeros(ar, 64);
        });
    // The new-class tag (0xFFFF, then the schema) with the older schema.
    b[2] = static_cast<BYTE>(c.schema);
    return b;
  };
  for (UINT schema = 1; schema <= 7; ++schema) {
    auto back = Load<CTrendPlotReserve>(write(OldChart{schema, 2, 5.0}));
    ASSERT_TRUE(back) << schema;
    EXPECT_EQ(back->m_nSigma, 2);
    EXPECT_EQ(back->GetGroupName(), CString(u"B")) << schema;
    EXPECT_EQ(back->m_bDisplayGroupLimits, schema >= 2);
    EXPECT_EQ(back->m_dUcl, schema >= 3 ? 5.0 : 0.0);
    EXPECT_EQ(back->m_bDisplayYield, schema >= 4);
    EXPECT_EQ(back->m_bDisplayGrid, schema >= 7);
    // What it stores loads back to the same bytes.
    const frames_test::Bytes again = Store(back.get());
    EXPECT_EQ(Store(Load<CTrendPlotReserve>(again).get()), again);
  }
  // A schema 4 population name that matches nothing: all populations.
  OldChart gone{4};
  gone.population = u"gone";
  auto all = Load<CTrendPlotReserve>(write(gone));
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->m_bAllData);
  // k outside 1..3, a colour outside the table, a control limit that is not a number.
  EXPECT_EQ(LoadCause(write(OldChart{7, 4})), CArchiveException::badIndex);
  EXPECT_EQ(LoadCause(write(OldChart{7, 0})), CArchiveException::badIndex);
  EXPECT_EQ(LoadCause(write(OldChart{7, 1, std::nan("")})), CArchiveException::badIndex);
  OldChart colour{7};
  colour.curve = 41;
  EXPECT_EQ(LoadCause(write(colour)), CArchiveException::badIndex);
  // A curve pen or a symbol of millions of pixels: every redraw took minutes.
  for (const auto& [thickness, size] : {std::pair{1e9, LONG(5)}, std::pair{-1.0, LONG(5)},
                                        std::pair{1.0, LONG(INT_MAX)}, std::pair{1.0, LONG(-3)}}) {
    OldChart huge{7};
    huge.thickness = thickness;
    huge.symbolSize = size;
    EXPECT_EQ(LoadCause(write(huge)), CArchiveException::badIndex) << thickness << " " << size;
  }
  const frames_test::Bytes bad = Store(MakeChart<CTrendPlotReserve>().get());
  EXPECT_EQ(LoadCause(frames_test::Bytes(bad.begin(), bad.end() - 10)), CArchiveException::endOfFile);
}

TEST_F(StatisticsFramesTest, SettingsWithoutTheBackgroundKeepTheDefaults) {
  MakePopulations({{u"Lot", {1, 2}}});
  CTrendPlotReserve chart;
  const CString key = chart.GetSettingsKey(FALSE, u"Memo");
  ShellWriteProfileInt(key, u"m_MeanColor", 20);
  EXPECT_FALSE(chart.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(chart.m_MeanColor, 10);
  // Out-of-table colours take their defaults; 7 stands for a transparent background.
  ShellWriteProfileInt(key, u"m_BkColor", 7);
  ShellWriteProfileInt(key, u"m_CurveColor", 77);
  ShellWriteProfileInt(key, u"m_StdDevColor", 7);
  ShellWriteProfileInt(key, u"m_nSigma", 9);
  EXPECT_TRUE(chart.LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(chart.m_bTransparent);
  EXPECT_EQ(chart.m_CurveColor, 10);
  EXPECT_EQ(chart.m_StdDevColor, 2);
  EXPECT_EQ(chart.m_MeanColor, 20);
  EXPECT_EQ(chart.m_nSigma, 1);
  chart.m_dUcl = 2.25;
  chart.SaveSettings(FALSE, u"Default");
  CTrendPlotReserve other;
  EXPECT_TRUE(other.LoadSettings(FALSE, u"Default"));
  EXPECT_EQ(other.m_dUcl, 2.25);
  EXPECT_TRUE(other.m_bTransparent);
}
