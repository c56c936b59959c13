// The statistics box plot in the started program: a populations source of two groups picked by "Apply
// Analysis to another Populations Source...", the chart made by Statistics > Box Plot, its study bar
// and context menu, a colour pick, the lines, the parameters dialog choosing one population, and the
// document saved and opened again. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BoxPlotReserve.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXView.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"
#include "study_frame_steps.h"

namespace box_plot_program_test {

using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

// The folder for the dummy documents, the source file and the saved document. The test sets it
// before the child starts, and WriteSource and Drive read it there.
std::string g_dir;
// The path that Answer hands back. Drive sets it before it sends the command that asks for a file.
CString g_answer;

// Takes the place of the file dialog: TRUE stands for OK, with g_answer as the single chosen file.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, g_answer);
  return TRUE;
}

// Writes the source that the chart reads: four documents for "Lot A" and three for "Lot B", each
// with one "Ra" value. The counter k runs on across the groups, so doc1 to doc4 belong to the
// first and doc5 to doc7 to the second, and no file is written twice.
CString WriteSource() {
  TStatFileGroupList groups;
  int k = 0, uid = 0;
  for (const auto& [population, values] : std::vector<std::pair<const char16_t*, std::vector<double>>>{
           {u"Lot A", {0.4, 0.8, 0.6, 1.0}}, {u"Lot B", {1.2, 0.9, 1.5}}}) {
    auto g = std::make_unique<TStatFileGroup>();
    g->m_strName = population;
    g->m_nUid = ++uid;
    for (double v : values) {
      const std::string doc = g_dir + "/doc" + std::to_string(++k) + ".qrl";
      std::ofstream(doc) << "doc";
      // The value goes into the results file that belongs to the document; the document itself
      // holds only the text "doc".
      CResultManager r(nullptr);
      r.AddResult(1, u"Ra", u"µm", v, u"");
      r.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc)));
      g->m_Files.AddTail(CString::FromUtf8(doc));
    }
    groups.push_back(std::move(g));
  }
  const CString path = CString::FromUtf8(g_dir + "/lots.sts");
  // The next free group uid is put above the uids 1 and 2 given out here, so a group numbered from
  // it would not collide with them.
  CResultManager numbering(nullptr);
  numbering.m_nNextGroupUid = 100;
  WriteStatisticsDefinitionFile(path, groups, numbering);
  return path;
}

// One line of the frame's state, in the form the test expects. Each stage of Drive appends one, so
// a wrong change shows at the stage that made it. Text beyond the buffer is cut.
std::string State(const CBoxPlotReserve* f) {
  char line[200];
  std::snprintf(line, sizeof line, "all%d pop'%s' param'%s' box%d lines%d title '%s'", f->m_bAllData,
                f->GetGroupName().ToUtf8().c_str(), f->m_sParamName.ToUtf8().c_str(), f->m_nBoxColor, f->m_bLines,
                f->GetTitleText().ToUtf8().c_str());
  return line;
}

// Runs in the child. The exit codes 4 and 5 tell a missing document or view from a chart that was
// not created. Each step works on the frame as the previous step left it, so the order matters.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  Note("offered before=%g\n", program_child::Enabled(main, ID_STATISTICS_BOX_PLOT));
  g_answer = WriteSource();
  CFileDialog::s_pfnAnswer = &Answer;
  main->SendMessage(WM_COMMAND, ID_APPLY_ANALYSIS_TO_POPULATION);
  CFileDialog::s_pfnAnswer = nullptr;
  // Messages that the command posted are handled before the menu state is asked again.
  QProcessPendingMessages();
  Note("offered=%g\n", program_child::Enabled(main, ID_STATISTICS_BOX_PLOT));
  main->SendMessage(WM_COMMAND, ID_STATISTICS_BOX_PLOT);
  auto* f = NewestFrame<CBoxPlotReserve>(doc);
  if (!f) std::_Exit(5);
  std::string log = "new " + State(f) + "\n";
  // The click makes the chart the active frame, which the study commands sent to the main frame
  // below act on.
  study_frame_steps::ClickPage(view, f->m_rect.CenterPoint());
  Note("active=%g\n", view->GetActiveReserve() == f);
  const std::vector<UINT> own = {41041, 0, 41038, 42341, 41040, 0, 41046, 0, 41076};
  // The vectors must match in length and order as well as in content.
  Note("study bar own=%g\n", study_frame_steps::StudyBarItems(main) == own);
  Note("fixed scale=%g\n", program_child::Enabled(main, ID_STUDY_FIXED_SCALE));
  const std::vector<UINT> items = study_frame_steps::ContextMenuItems(
      view, f, view->PageToClient(f->m_rect.CenterPoint()), "box_plot_context_menu.png");
  // back() needs at least one item, so an empty menu gives 0 here.
  Note("menu last=%g\n", !items.empty() && items.back() == ID_STUDY_PARAMETER_LIST);
  // A new chart has its lines on, so this one command turns them off: lines1 becomes lines0 and
  // the check mark reads 0.
  main->SendMessage(WM_COMMAND, ID_STUDY_LINES);
  Note("lines checked=%g\n", program_child::Update(main, ID_STUDY_LINES).m_nCheck);
  // The colour submenu is opened by message before a colour is picked from it. The pick is the
  // offset from the first automatic command: offset 12 turns box8 into box12.
  if (CKXMenu* box = f->m_pMenu->GetSubMenuById(ID_STUDY_BOX_PLOT_COLOR)) {
    f->m_nPendingFillInCommand = ID_STUDY_BOX_PLOT_COLOR;
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(box->m_hMenu), 2);
    main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 12);
  }
  log += "picked " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("statistics_box_plot.png");
  {
    // The answers are queued before the command is sent, because the dialog runs inside
    // SendMessage.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .ClickRadio(IDC_STAT_ONE_POPULATION)
                    .Do([](CDialog* d) {
                      // LB_SETCURSEL does not notify the parent, so the selection change is sent
                      // by hand. Row 1 is the second population, "Lot B".
                      d->SendDlgItemMessage(IDC_STAT_POPULATIONS, LB_SETCURSEL, 1, 0);
                      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_POPULATIONS, LBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_POPULATIONS)->m_hWnd));
                    })
                    .Grab(DialogPicture("box-plot-parameter-list"))
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
  }
  log += "one population " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("statistics_box_plot_one.png");
  const CString path = CString::FromUtf8(g_dir + "/Boxes.qrl");
  // Saved after the colour, lines and population have all left their defaults, so a value lost in
  // the file shows in the "reopened" line.
  Note("saved=%g\n", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  if (auto* back = NewestFrame<CBoxPlotReserve>(&reopened)) log += "reopened " + State(back) + "\n";
  // The notes are printed before the state lines, which is the order the expected text has.
  study_frame_driving::WriteNotes();
  std::fputs(log.c_str(), stderr);
}

}  // namespace box_plot_program_test

TEST(StatisticsCharts, BoxPlotOverPopulationsDrivenAndKept) {
  // The "fast" style forks without running the test program anew, so the child sees the folder
  // name set below.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = box_plot_program_test;
  t::g_dir = program_child::Folder("quorlands-box-plot-", "charts");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "offered before=0\noffered=1\nactive=1\nstudy bar own=1\nfixed scale=0\nmenu last=1\n"
              "lines checked=0\nsaved=1\nopened=1\n"
              "new all1 pop'' param'Ra' box8 lines1 title 'Box Plot of \"Ra\" for all populations'\n"
              "picked all1 pop'' param'Ra' box12 lines0 title 'Box Plot of \"Ra\" for all populations'\n"
              "one population all0 pop'Lot B' param'Ra' box12 lines0 "
              "title 'Box Plot of \"Ra\" for population \"Lot B\"'\n"
              "reopened all0 pop'Lot B' param'Ra' box12 lines0 title 'Box Plot of \"Ra\" for population \"Lot B\"'\n");
  std::filesystem::remove_all(t::g_dir);
}
