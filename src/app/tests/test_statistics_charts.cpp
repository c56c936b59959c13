// The statistics control chart in the started program: a populations source picked by "Apply Analysis
// to another Populations Source...", the chart made by Statistics > Control Chart, its study bar and
// context menu, a colour picked in the context menu, the options, vertical scale and parameters
// dialogs, a second source that keeps the chart's population by place, and the document saved and
// opened again. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Axis.h"
#include "CommonControls.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXView.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "ScatterPlotReserve.h"
#include "SpreadSheet.h"
#include "StatHistogramReserve.h"
#include "StatisticalSummaryReserve.h"
#include "TrendPlotReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"
#include "study_frame_steps.h"

namespace statistics_charts_test {

using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

// Set by each test before the program starts; the child is forked and so sees the value.
std::string g_dir;
CString g_answer;

// Stands in for the user in the file dialog: one file picked, confirmed with TRUE.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, g_answer);
  return TRUE;
}

// Documents with their results files and a source listing them, population by population.
CString WriteSource(const char* name, const std::vector<std::pair<const char16_t*, std::vector<double>>>& pops,
                    bool bSecondParameter = false) {
  TStatFileGroupList groups;
  // Kept between calls, so a second source in the same process gets new documents: lots.sts takes
  // doc1 to doc5 and single.sts doc6 to doc9, and the first source's results are not overwritten.
  static int s_doc = 0;
  for (const auto& [population, values] : pops) {
    auto g = std::make_unique<TStatFileGroup>();
    g->m_strName = population;
    static int s_uid = 0;
    // Also counted over the whole process: Lot A and Lot B are 1 and 2, and Lot C in the next
    // source is 3, so it shares no uid with them.
    g->m_nUid = ++s_uid;
    for (double v : values) {
      const std::string doc = g_dir + "/doc" + std::to_string(++s_doc) + ".qrl";
      std::ofstream(doc) << "doc";
      // Each document has a results file of its own, holding this one value. The document itself
      // contains only the text "doc"; its numbers are stored under the name that
      // GetDocumentResultsFileName derives from its path.
      CResultManager r(nullptr);
      r.AddResult(1, u"Sa", u"µm", v, u"");
      // A second parameter, a line of the first: Sq = 2 Sa + 1.
      if (bSecondParameter) r.AddResult(1, u"Sq", u"µm", 2 * v + 1, u"");
      r.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc)));
      g->m_Files.AddTail(CString::FromUtf8(doc));
    }
    groups.push_back(std::move(g));
  }
  const CString path = CString::FromUtf8(g_dir + "/" + name);
  CResultManager numbering(nullptr);
  // Well above the uids given here, so that a number taken from it later does not meet a group's.
  numbering.m_nNextGroupUid = 100;
  WriteStatisticsDefinitionFile(path, groups, numbering);
  return path;
}

// The hook is set just for this one command and cleared right after it, so other file dialogs are
// not answered by it. The pending messages are then run, so that callers see the charts after the
// change.
void ApplySource(CMainFrame* main, const CString& path) {
  g_answer = path;
  CFileDialog::s_pfnAnswer = &Answer;
  main->SendMessage(WM_COMMAND, ID_APPLY_ANALYSIS_TO_POPULATION);
  CFileDialog::s_pfnAnswer = nullptr;
  QProcessPendingMessages();
}

// The test compares this line as text, so a change of the format needs the same change in the
// expected output. Without a profile n is 0.
std::string State(const CTrendPlotReserve* f) {
  char line[200];
  std::snprintf(line, sizeof line, "all%d pop'%s' n%d mean %.3f ucl %.3f lcl %.3f curve%d grid%d", f->m_bAllData,
                f->GetGroupName().ToUtf8().c_str(), f->m_pProfile ? f->m_pProfile->GetNx() : 0, f->m_dMean, f->m_dUcl,
                f->m_dLcl, f->m_CurveColor, f->m_bDisplayGrid);
  return line;
}

// Runs in the child process, with the program started. WriteNotes puts out the notes at the end
// and the State lines follow, so the expected text has all notes first although the two are
// gathered in turn. Exit code 4 means no document or view, 5 means that the command made no chart.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  Note("chart offered before=%g\n", program_child::Enabled(main, ID_STATISTICS_CONTROL_CHART));
  // Five values: the mean is 56 / 5 = 11.2, and the new chart's limits are the largest and the
  // smallest, 14 and 9.
  ApplySource(main, WriteSource("lots.sts", {{u"Lot A", {10, 12, 11}}, {u"Lot B", {14, 9}}}));
  Note("chart offered=%g histogram=%g\n", program_child::Enabled(main, ID_STATISTICS_CONTROL_CHART),
       program_child::Enabled(main, ID_STATISTICS_HISTOGRAM));
  main->SendMessage(WM_COMMAND, ID_STATISTICS_CONTROL_CHART);
  auto* f = NewestFrame<CTrendPlotReserve>(doc);
  if (!f) std::_Exit(5);
  std::string log = "new " + State(f) + "\n";
  // Makes the chart the active frame; the study commands sent to the main window below act on it.
  study_frame_steps::ClickPage(view, f->m_rect.CenterPoint());
  Note("active=%g\n", view->GetActiveReserve() == f);
  // Compared as a whole, so the order and the zeros count as well as the commands.
  const std::vector<UINT> own = {41041, 0, 41038, 41039, 41040, 0, 41046, 42340, 0, 41045, 0, 41076};
  Note("study bar own=%g\n", study_frame_steps::StudyBarItems(main) == own);
  const std::vector<UINT> items =
      study_frame_steps::ContextMenuItems(view, f, view->PageToClient(f->m_rect.CenterPoint()), "statistics_context_menu.png");
  Note("menu items=%g last=%g\n", static_cast<double>(items.size()), !items.empty() && items.back() == ID_STUDY_PARAMETER_LIST);
  study_frame_driving::SaveContextMenu(main, f, std::filesystem::path(DialogPicture("x")).parent_path().string(),
                                      "statistics-context-menu.png");
  main->SendMessage(WM_COMMAND, ID_STUDY_LINES);
  Note("grid checked=%g\n", program_child::Update(main, ID_STUDY_LINES).m_nCheck);
  // A pick in the context menu's curve colour popup, opened as the menu opens it.
  if (CKXMenu* curve = f->m_pMenu->GetSubMenuById(ID_STUDY_CURVE_COLOR)) {
    // Starts on another command: opening the popup has to replace it with the curve's, since the
    // pick itself carries only the colour's number. The expected curve 12 with background 6 shows
    // that the pick went to the curve.
    f->m_nPendingFillInCommand = ID_STUDY_BACKGROUND_COLOR;
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(curve->m_hMenu), 2);
    main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 12);
  }
  Note("curve picked=%g background=%g\n", f->m_CurveColor, f->m_BkColor);
  {
    // The scripts are queued before the commands that open the dialogs, and in the same order:
    // graph options first, then the fixed scale.
    CDialogScriptRunner runner;
    // The limits are typed the wrong way round, 9.5 as the upper and 13.5 as the lower, and the
    // chart ends with ucl 13.5 and lcl 9.5. Three of the five values, 10, 12 and 11, lie between
    // them, hence the yield of 60.
    runner.Then(CDialogScript()
                    .Type(IDC_GRAPH_UCL_EDIT, u"9.5")
                    .Leave(IDC_GRAPH_UCL_EDIT)
                    .Type(IDC_GRAPH_LCL_EDIT, u"13.5")
                    .Leave(IDC_GRAPH_LCL_EDIT)
                    .ClickBox(IDC_GRAPH_DRAW_UCL)
                    .ClickBox(IDC_GRAPH_DRAW_MINMAX)
                    .ClickBox(IDC_GRAPH_VARIANCE)
                    .ClickBox(IDC_GRAPH_YIELD)
                    .Grab(DialogPicture("statistics-graph-options"))
                    .Click(IDOK));
    runner.Then(CDialogScript().Grab(DialogPicture("statistics-fixed-scale")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STAT_GRAPH_OPTIONS);
    main->SendMessage(WM_COMMAND, ID_STUDY_FIXED_SCALE);
    QProcessPendingMessages();
    Note("dialogs=%g yield=%g\n", static_cast<double>(runner.m_shownTemplates.size()), f->ComputeYield());
  }
  log += "options " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("statistics_control_chart.png");
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .ClickRadio(IDC_STAT_ONE_POPULATION)
                    .Do([](CDialog* d) {
                      // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand, or
                      // the dialog would not learn of the choice. Index 1 is Lot B.
                      d->SendDlgItemMessage(IDC_STAT_POPULATIONS, LB_SETCURSEL, 1, 0);
                      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_POPULATIONS, LBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_POPULATIONS)->m_hWnd));
                    })
                    .Grab(DialogPicture("statistics-parameter-list"))
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
  }
  // Lot B alone has the mean (14 + 9) / 2 = 11.5; the typed limits stay.
  log += "one population " + State(f) + " title '" + f->GetTitleText().ToUtf8() + "'\n";
  // A source of one population: the chart's second population has no counterpart.
  ApplySource(main, WriteSource("single.sts", {{u"Lot C", {5, 6, 7, 8}}}));
  // The chart was on the population at index 1 and the new source has only index 0, so it falls
  // back to all data: n 4, mean 26 / 4 = 6.5. The typed limits are kept, though all four values
  // lie below them.
  log += "other source " + State(f) + "\n";
  const CString path = CString::FromUtf8(g_dir + "/Charts.qrl");
  Note("saved=%g\n", doc->OnSaveDocument(path));
  // A second document object filled from the file, so the state comes from what was saved and not
  // from the chart in memory. If no chart is found, its line is left out and the comparison fails.
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  if (auto* back = NewestFrame<CTrendPlotReserve>(&reopened)) log += "reopened " + State(back) + "\n";
  study_frame_driving::WriteNotes();
  std::fputs(log.c_str(), stderr);
}

std::string HistogramState(const CStatHistogramReserve* f) {
  std::string s = "classes" + std::to_string(f->m_nClassCount) + " mode" + std::to_string(f->m_pValueScale->m_nRangeMode);
  for (int k = 0; k < f->m_nClassCount; ++k) s += " " + std::to_string(f->GetClassCount(k));
  return s;
}

std::string ScatterState(const CScatterPlotReserve* f) {
  char line[200];
  std::snprintf(line, sizeof line, "'%s' '%s' a %.3f b %.3f r2 %.3f", f->m_sParam1Name.ToUtf8().c_str(),
                f->m_sParam2Name.ToUtf8().c_str(), f->m_dA, f->m_dB, f->m_dR2);
  return line;
}

// The text of cell (0, 2) is added only when that cell exists, so a table without it fails the
// comparison instead of crashing.
std::string SummaryState(const CStatisticalSummaryReserve* f) {
  std::string s = "rows" + std::to_string(f->m_RowList.GetSize()) + " columns" + std::to_string(f->m_ColumnList.GetSize()) +
                  " height" + std::to_string(f->m_rect.Height());
  if (const CSpreadSheetCell* c = f->m_pTable->FindCell(0, 2)) s += " '" + c->m_strText.ToUtf8() + "'";
  return s;
}

// Picks the nth parameter of the parameters dialog's list on the shown tab.
void PickName(CDialog* d, int nIndex) {
  // Selects and then notifies, as the list does not report a selection set by message.
  d->SendDlgItemMessage(IDC_STAT_NAMES, LB_SETCURSEL, nIndex, 0);
  d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_NAMES, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_NAMES)->m_hWnd));
}

// Takes the histogram, the scatter plot and the summary through the same steps on one source:
// create, click to make active, open the dialogs, and at the end save and reopen. Exit codes 5, 6
// and 7 tell which of the three was not made.
void DriveOtherCharts(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  // Three flags in one sum: 0 means that none is offered, 3 that all are.
  Note("offered before=%g\n", program_child::Enabled(main, ID_STATISTICS_HISTOGRAM) +
                                 program_child::Enabled(main, ID_STATISTICS_SCATTER_PLOT) +
                                 program_child::Enabled(main, ID_STATISTICS_SUMMARY));
  // Sa is 1, 1.5, 2, 2.5, 3 and Sq is 3, 4, 5, 6, 7, so a line fits them exactly and r2 is 1.
  ApplySource(main, WriteSource("lines.sts", {{u"Lot A", {1.0, 1.5, 2.0}}, {u"Lot B", {2.5, 3.0}}}, true));
  Note("offered=%g\n", program_child::Enabled(main, ID_STATISTICS_HISTOGRAM) +
                          program_child::Enabled(main, ID_STATISTICS_SCATTER_PLOT) +
                          program_child::Enabled(main, ID_STATISTICS_SUMMARY));
  const std::string pictures = std::filesystem::path(DialogPicture("x")).parent_path().string();
  std::string log;

  main->SendMessage(WM_COMMAND, ID_STATISTICS_HISTOGRAM);
  auto* histogram = NewestFrame<CStatHistogramReserve>(doc);
  if (!histogram) std::_Exit(5);
  log += "histogram " + HistogramState(histogram) + "\n";
  study_frame_steps::ClickPage(view, histogram->m_rect.CenterPoint());
  Note("histogram bar=%g\n", study_frame_steps::StudyBarItems(main) ==
                                  std::vector<UINT>{41041, 0, 41038, 41040, 41048, 0, 41053, 0, 41045, 0, 41076});
  const std::vector<UINT> items = study_frame_steps::ContextMenuItems(
      view, histogram, view->PageToClient(histogram->m_rect.CenterPoint()), "statistics_histogram_menu.png");
  Note("histogram menu=%g\n", static_cast<double>(items.size()));
  study_frame_driving::SaveContextMenu(main, histogram, pictures, "statistics-histogram-menu.png");
  {
    CDialogScriptRunner runner;
    // Four classes over the data's 1 to 3 are 0.5 wide. The expected counts 1 1 1 2 have 2.5 and
    // the maximum 3 together in the last class.
    runner.Then(CDialogScript().Type(IDC_BAR_NUMBER, u"4").Grab(DialogPicture("statistics-bars-settings")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_ABBOTT_BARS_SETTINGS);
    QProcessPendingMessages();
  }
  log += "bars " + HistogramState(histogram) + "\n";
  {
    CDialogScriptRunner runner;
    // Index 1 is Sq. It is linear in Sa, so the four classes hold 1 1 1 2 again; the class count
    // stays, while the range mode goes back from 1 to 2.
    runner.Then(CDialogScript().Do([](CDialog* d) { PickName(d, 1); }).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
  }
  log += "other parameter " + HistogramState(histogram) + " '" + histogram->m_sParamName.ToUtf8() + "'\n";

  main->SendMessage(WM_COMMAND, ID_STATISTICS_SCATTER_PLOT);
  auto* scatter = NewestFrame<CScatterPlotReserve>(doc);
  if (!scatter) std::_Exit(6);
  // A new plot starts with Sq as the first parameter and Sa as the second: Sa = 0.5 Sq - 0.5,
  // hence a 0.5 and b -0.5.
  log += "scatter " + ScatterState(scatter) + "\n";
  study_frame_steps::ClickPage(view, scatter->m_rect.CenterPoint());
  Note("scatter bar=%g\n", study_frame_steps::StudyBarItems(main) ==
                                std::vector<UINT>{41041, 0, 41038, 41039, 41040, 0, 41046, 0, 42340, 0, 41076});
  study_frame_driving::SaveContextMenu(main, scatter, pictures, "statistics-scatter-menu.png");
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([](CDialog* d) {
                      // Sa across, Sq up.
                      PickName(d, 0);
                      CWnd* tabs = d->GetDlgItem(IDC_STAT_TABS);
                      // TCM_SETCURSEL sends no notifications, so both are sent by hand in the
                      // control's order: TCN_SELCHANGING while the first tab is still current,
                      // TCN_SELCHANGE once the second is. Only then does PickName choose for the
                      // second parameter.
                      NMHDR hdr{tabs->m_hWnd, IDC_STAT_TABS, static_cast<UINT>(TCN_SELCHANGING)};
                      d->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
                      tabs->SendMessage(TCM_SETCURSEL, 1);
                      hdr.code = static_cast<UINT>(TCN_SELCHANGE);
                      d->SendMessage(WM_NOTIFY, IDC_STAT_TABS, reinterpret_cast<LPARAM>(&hdr));
                      PickName(d, 1);
                    })
                    .Grab(DialogPicture("statistics-scatter-parameter-list"))
                    .Click(IDOK));
    runner.Then(CDialogScript().Grab(DialogPicture("statistics-scatter-graph-options")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    main->SendMessage(WM_COMMAND, ID_STAT_GRAPH_OPTIONS);
    QProcessPendingMessages();
    Note("scatter dialogs=%g\n", static_cast<double>(runner.m_shownTemplates.size()));
  }
  // With the parameters exchanged the line is y = 2x + 1, the relation that WriteSource put into
  // the data.
  log += "second parameter " + ScatterState(scatter) + " line '" + scatter->GetInformationLine().ToUtf8() + "'\n";

  main->SendMessage(WM_COMMAND, ID_STATISTICS_SUMMARY);
  auto* summary = NewestFrame<CStatisticalSummaryReserve>(doc);
  if (!summary) std::_Exit(7);
  log += "summary " + SummaryState(summary) + "\n";
  study_frame_steps::ClickPage(view, summary->m_rect.CenterPoint());
  Note("summary bar=%g\n", study_frame_steps::StudyBarItems(main) == std::vector<UINT>{41041, 0, 41076});
  study_frame_driving::SaveContextMenu(main, summary, pictures, "statistics-summary-menu.png");
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Grab(DialogPicture("statistics-summary-parameter-list")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
  }
  // Addresses the table by its reserve id and not through the active frame. The test accepts any
  // height before this call, but expects 86 after it and again in the reopened document.
  Note("script=%g\n", doc->ModifyReserve(summary->m_nReserveId, u"DISPLAY_ALL_PARAMETERS"));
  log += "lists " + SummaryState(summary) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("statistics_other_charts.png");

  const CString path = CString::FromUtf8(g_dir + "/Others.qrl");
  Note("saved=%g\n", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  if (auto* back = NewestFrame<CStatHistogramReserve>(&reopened)) log += "reopened " + HistogramState(back) + "\n";
  if (auto* back = NewestFrame<CScatterPlotReserve>(&reopened)) log += "reopened " + ScatterState(back) + "\n";
  if (auto* back = NewestFrame<CStatisticalSummaryReserve>(&reopened)) log += "reopened " + SummaryState(back) + "\n";
  study_frame_driving::WriteNotes();
  std::fputs(log.c_str(), stderr);
}

}  // namespace statistics_charts_test

// The fast style forks without starting the binary again, so the child has the g_dir set here, and
// what it changes in memory does not reach the other test.
TEST(StatisticsCharts, HistogramScatterPlotAndSummaryDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = statistics_charts_test;
  t::g_dir = program_child::Folder("quorlands-statistics-", "others");
  // The text is a regular expression searched for in the child's stderr, so the * and + of the
  // line's formula are escaped, and [0-9]+ leaves the first height open.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::DriveOtherCharts, {"quorlands"}), testing::ExitedWithCode(0),
              "offered before=0\noffered=3\nhistogram bar=1\nhistogram menu=10\nscatter bar=1\n"
              "scatter dialogs=2\nsummary bar=1\nscript=1\nsaved=1\nopened=1\n"
              "histogram classes5 mode2 1 1 1 1 1\n"
              "bars classes4 mode1 1 1 1 2\n"
              "other parameter classes4 mode2 1 1 1 2 'Sq'\n"
              "scatter 'Sq' 'Sa' a 0.500 b -0.500 r2 1.000\n"
              "second parameter 'Sa' 'Sq' a 2.000 b 1.000 r2 1.000 line 'r2 = 1   -   y = 2\\*x \\+ 1'\n"
              "summary rows2 columns4 height[0-9]+ 'Mean'\n"
              "lists rows2 columns4 height86 'Mean'\n"
              "reopened classes4 mode2 1 1 1 2\n"
              "reopened 'Sa' 'Sq' a 2.000 b 1.000 r2 1.000\n"
              "reopened rows2 columns4 height86 'Mean'\n");
  std::filesystem::remove_all(t::g_dir);
}

TEST(StatisticsCharts, ControlChartOverPopulationsDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = statistics_charts_test;
  t::g_dir = program_child::Folder("quorlands-statistics-", "charts");
  // The last two lines must hold the same values: saving and reopening may change nothing in the
  // chart. Curve 8 and grid 0 are what a new chart starts with, 12 and 1 what the menu steps made
  // of them.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "chart offered before=0\nchart offered=1 histogram=1\nactive=1\nstudy bar own=1\n"
              "menu items=12 last=1\ngrid checked=1\ncurve picked=12 background=6\ndialogs=2 yield=60\n"
              "saved=1\nopened=1\n"
              "new all1 pop'' n5 mean 11.200 ucl 14.000 lcl 9.000 curve8 grid0\n"
              "options all1 pop'' n5 mean 11.200 ucl 13.500 lcl 9.500 curve12 grid1\n"
              "one population all0 pop'Lot B' n2 mean 11.500 ucl 13.500 lcl 9.500 curve12 grid1 "
              "title 'Control Chart of \"Sa\" for populations \"Lot B\"'\n"
              "other source all1 pop'' n4 mean 6.500 ucl 13.500 lcl 9.500 curve12 grid1\n"
              "reopened all1 pop'' n4 mean 6.500 ucl 13.500 lcl 9.500 curve12 grid1\n");
  std::filesystem::remove_all(t::g_dir);
}
