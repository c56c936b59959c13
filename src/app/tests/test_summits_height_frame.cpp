// The summits height study in the started program: Studies > "Summits Height Measurement" on a current
// profile makes the frame with its study toolbar and context menu; "Parameter list" runs its dialog
// (lengths and levelling taken with OK, nothing with Cancel); the document saved and opened again
// keeps the frame. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ResultManager.h"
#include "SpiralStepHeightReserve.h"
#include "main_window_picture.h"
#include "profile_study_steps.h"
#include "program_child.h"
#include "resource.h"

namespace summits_height_frame_test {

// Runs one scripted session in a child process and compares the text it leaves on stderr with a
// pattern. Drive loads a profile of known bumps, makes the study frame through its menu command,
// clicks it, answers its dialog twice, then saves and reloads the document. Each stage appends to
// g_log, which is printed once at the end. The order matters because later stages work on the
// values left by earlier ones, and g_dir has to be set before the child starts since the dialog
// picture and the document go there.
std::string g_dir;
std::string g_log;

// Both numbers are handed to every format, so one with a single conversion just ignores b. A bool
// argument becomes 0 or 1 and prints that way under %g.
void Note(const char* format, double a, double b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

namespace steps = profile_study_steps;

// 2.5 mm: five bumps 0.1 mm wide of 1, 2, 3, 2, 1 µm on a line rising 1e-3.
CKXMatrix16* FiveBumps() {
  return steps::NewMicronProfile(2501, u"Five bumps", [](int i) {
    const LONG heights[5] = {1000, 2000, 3000, 2000, 1000};
    const int k = (i - 300) / 450;
    // Sample 750 gives k = 1 and remainder 0, so it becomes 750 + 2000 = 2750. The test i >= 300
    // is needed because division truncates toward zero: sample 299 would give k = 0 and remainder
    // -1, and would be lifted as part of the first bump.
    return i + (i >= 300 && k < 5 && (i - 300) % 450 < 100 ? heights[k] : 0);
  });
}

// A result that was not published prints as -1, so its absence shows up as a text mismatch instead
// of a null access.
std::string State(CKXDocument* doc, const CSpiralStepHeightReserve* f) {
  const CResultHolder* dev = doc->m_pResultManager->FindResultByName(f->m_nReserveId, u"Summits Height Deviation");
  const CResultHolder* top = doc->m_pResultManager->FindResultByName(f->m_nReserveId, u"Max Height Index");
  char line[160];
  std::snprintf(line, sizeof line, "n%d w%.3f s%.3f l%d dev%.2f max%g", f->m_nbSteps, f->m_StepMinWidth,
                f->m_StepSpacing, f->m_bLevelOnUpperEnvelope, dev ? dev->m_dValue : -1, top ? top->m_dValue : -1);
  return line;
}

// Exit codes 4 and 5 tell a start without document or view from a command that made no frame. Both
// leave before the log is printed.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  bool offered = false;
  auto* f = steps::MakeStudy<CSpiralStepHeightReserve>(main, doc, FiveBumps(), ID_STUDIES_SUMMITS_HEIGHT, offered);
  Note("offered=%g\n", offered);
  if (!f) std::_Exit(5);
  g_log += "new " + State(doc, f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("summits_height_frame.png");
  // The graph rectangle is in page coordinates and the mouse works in client ones. The same point
  // later opens the context menu.
  const CPoint centre = view->PageToClient(f->GetGraphRect(TRUE).CenterPoint());
  steps::ClickView(view, centre);
  Note("active=%g\n", view->GetActiveReserve() == f);
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41039, 41040, 41164, 0, 41168, 0,
                                 41046, 0, 41042, 41043, 41044, 0, 41045, 0, 41076};
  // The comparison is exact: an extra, missing or moved item, zeros included, gives 0.
  Note("study bar own=%g\n", steps::StudyBarItems(main) == own);
  SaveMainWindowPicture("summits_height_study_toolbar.png");
  {
    const std::vector<UINT> items = steps::ContextMenuItems(view, f, centre, "summits_height_context_menu.png");
    auto has = [&](UINT id) { return std::find(items.begin(), items.end(), id) != items.end(); };
    // Any one of these five commands in the menu turns the value into 1; the test expects 0.
    Note("menu methods=%g", has(ID_STEP_AUTOMATIC_METHOD) || has(ID_STEP_ISO_METHOD) || has(ID_STEP_MANUAL_METHOD) ||
                                has(ID_STEP_POSITIVE) || has(ID_STEP_NEGATIVE));
    Note(" parameters=%g\n", has(ID_STUDY_PARAMETER_LIST));
  }
  // the results dialog: narrower summits, wider spacing, no levelling
  {
    CDialogScriptRunner runner;
    // The script is queued before the command is sent, because SendMessage returns only after the
    // command has been handled. Levelling starts on (l1), so one click on the box turns it off
    // (l0).
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/summits_height_dialog.png")
                    .Type(IDC_SPIRAL_WIDTH, u"0.02")
                    .Leave(IDC_SPIRAL_WIDTH)
                    .Type(IDC_SPIRAL_SPACING, u"0.2")
                    .Leave(IDC_SPIRAL_SPACING)
                    .ClickBox(IDC_PSTYLE_LEVEL)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
    Note("dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
    g_log += " taken " + State(doc, f) + "\n";
  }
  {
    CDialogScriptRunner runner;
    // The box is changed before Cancel on purpose: if the dialog wrote its choices anyway, the
    // state would read l1 instead of staying l0.
    runner.Then(CDialogScript().ClickBox(IDC_PSTYLE_LEVEL).Click(IDCANCEL));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    QProcessPendingMessages();
    g_log += "cancelled " + State(doc, f) + "\n";
  }
  Note("button=%g\n", f->RunButtonAction(7));
  const CString path = CString::FromUtf8((g_dir + "/Summits.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  // A second document is used so that the state printed comes from the file and not from the frame
  // still held by the first one.
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  // If no frame comes back the line is left out, and the pattern then fails to match.
  if (auto* back = steps::NewestFrame<CSpiralStepHeightReserve>(&reopened)) g_log += "reopened " + State(&reopened, back) + "\n";
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace summits_height_frame_test

TEST(SummitsHeightFrame, MadeByTheStudiesCommandDrivenAndKept) {
  // The fast style forks without running the test binary again, so the child inherits the folder
  // set below.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = summits_height_frame_test;
  t::g_dir = program_child::Folder("quorlands-summits-frame-", "");
  // With levelling, dev2.00 equals the spread between the 3 µm and 1 µm bumps, and max3 is the
  // place of the tallest counted from one. After the dialog the deviation may be any number, while
  // width, spacing and levelling stay fixed.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "offered=1\nnew n5 w0.010 s0.100 l1 dev2.00 max3\nactive=1\nstudy bar own=1\n"
              "menu methods=0 parameters=1\ndialogs=1 taken n5 w0.020 s0.200 l0 dev[0-9.]+ max[35]\n"
              "cancelled n5 w0.020 s0.200 l0 dev[0-9.]+ max[35]\nbutton=0\nsaved=1\nopened=1\n"
              "reopened n5 w0.020 s0.200 l0 dev[0-9.]+ max[35]\n");
}
