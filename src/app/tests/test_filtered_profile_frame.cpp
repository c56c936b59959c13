// The roughness and waviness study in the started program: Studies > "Roughness and Waviness Profile
// Curves" on a current profile makes the frame; its curve switches and colour picks reach it from the
// main frame; "Filter settings" runs the dialog; a page button and the script act on it; the document
// saved and opened again keeps it. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "FilteredProfileReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "profile_study_steps.h"

namespace filtered_profile_frame_test {

std::string g_dir;
std::string g_log;

void Note(const char* format, double a, double b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

namespace steps = profile_study_steps;

std::string State(const CFilteredProfileReserve* f) {
  char line[160];
  std::snprintf(line, sizeof line, "r%d w%d p%d rc%d wc%d t%d %.2f i%d e%d R%d W%d", f->m_bRCurve, f->m_bWCurve,
                f->m_bWithPProfile, f->m_RoughnessColor, f->m_WavinessColor, f->m_FilterType, f->m_FilterSizeValue,
                f->m_FilterSize, f->m_bManageEndEffects, f->m_pRoughness != nullptr, f->m_pWaviness != nullptr);
  return line;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  bool offered = false;
  auto* f = steps::MakeStudy<CFilteredProfileReserve>(main, doc, steps::NewTwoSinesProfile(), ID_STUDIES_FILTERED_PROFILE,
                                                      offered);
  Note("offered=%g\n", offered);
  if (!f) std::_Exit(5);
  g_log += "new " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("filtered_profile_frame.png");
  const CPoint centre = view->PageToClient(f->GetGraphRect(TRUE).CenterPoint());
  steps::ClickView(view, centre);
  Note("active=%g\n", view->GetActiveReserve() == f);
  // its own toolbar in the study bar
  const std::vector<UINT> own = {41041, 42397, 0, 41038, 41040, 41039, 41090, 41091, 0, 41092, 41093, 0,
                                 41094, 0, 41046, 41047, 0, 41042, 41043, 41044, 0, 41045, 0, 41095};
  Note("study bar own=%g\n", steps::StudyBarItems(main) == own);
  SaveMainWindowPicture("filtered_profile_study_toolbar.png");
  // its context menu, pictured and closed
  {
    const std::vector<UINT> items = steps::ContextMenuItems(view, f, centre, "filtered_profile_context_menu.png");
    auto at = [&](UINT id) { return std::find(items.begin(), items.end(), id) - items.begin(); };
    Note("menu switches follow=%g", at(ID_FILTERED_ROUGHNESS_CURVE) + 1 == at(ID_FILTERED_WAVINESS_CURVE));
    Note(" filter last=%g\n", items.size() > 0 && items.back() == ID_STUDY_FILTER_SETTINGS);
  }

  // the switches and a colour pick through the main frame
  main->SendMessage(WM_COMMAND, ID_FILTERED_ROUGHNESS_CURVE);
  main->SendMessage(WM_COMMAND, ID_FILTERED_WITH_RAW_PROFILE);
  Note("roughness checked=%g", program_child::Update(main, ID_FILTERED_ROUGHNESS_CURVE).m_nCheck);
  Note(" raw checked=%g\n", program_child::Update(main, ID_FILTERED_WITH_RAW_PROFILE).m_nCheck);
  f->m_nPendingFillInCommand = ID_FILTERED_ROUGHNESS_COLOR;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 3);
  g_log += "switched " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("filtered_profile_both_curves.png");

  // the filter settings dialog: spline at the fourth suggestion, end effects managed
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/filtered_profile_filter_dialog.png")
                    .ClickRadio(IDC_FS_SPLINE)
                    .ClickRadio(IDC_FS_CUTOFF_3)
                    .ClickBox(IDC_FS_END_EFFECTS)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_FILTER_SETTINGS);
    QProcessPendingMessages();
    Note("dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
    g_log += " filtered " + State(f) + "\n";
  }
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_FS_GAUSSIAN).Click(IDCANCEL));
    main->SendMessage(WM_COMMAND, ID_STUDY_FILTER_SETTINGS);
    QProcessPendingMessages();
    g_log += "cancelled " + State(f) + "\n";
  }
  // a page button and the script
  Note("button=%g", f->RunButtonAction(1));
  Note(" script=%g", f->ExecuteTextCommand(u"SET_FILTER 6 0.8"));
  g_log += " " + State(f) + "\n";
  view->Invalidate();
  SaveMainWindowPicture("filtered_profile_robust.png");

  // saved and opened again: the filters run again on the profile
  const CString path = CString::FromUtf8((g_dir + "/Filtered.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  if (auto* back = steps::NewestFrame<CFilteredProfileReserve>(&reopened)) g_log += "reopened " + State(back) + "\n";
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace filtered_profile_frame_test

TEST(FilteredProfileFrame, MadeByTheStudiesCommandDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = filtered_profile_frame_test;
  t::g_dir = program_child::Folder("quorlands-filtered-frame-", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "offered=1\nnew r0 w1 p1 rc18 wc32 t1 0.80 i4 e0 R1 W1\nactive=1\nstudy bar own=1\nmenu switches follow=1 filter last=1\n"
              "roughness checked=1 raw checked=0\nswitched r1 w1 p0 rc3 wc32 t1 0.80 i4 e0 R1 W1\n"
              "dialogs=1 filtered r1 w1 p0 rc3 wc32 t5 0.25 i3 e1 R1 W1\ncancelled r1 w1 p0 rc3 wc32 t5 0.25 i3 e1 R1 W1\n"
              "button=1 script=1 r1 w0 p0 rc3 wc32 t6 0.80 i4 e1 R1 W1\nsaved=1\nopened=1\n"
              "reopened r1 w0 p0 rc3 wc32 t6 0.80 i4 e1 R1 W1\n");
}
