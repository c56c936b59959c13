// The peak count distribution in the started program: Studies > "Peak Count Distribution" on a
// surface makes its frame, its study bar shows, the counting, view and density commands reach it
// through the main frame, the bars and base-level dialogs change it, and the frame comes back from a
// saved document. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Axis.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "PcdReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace peak_count_frames_test {

// Drives one peak count frame through its life in a child process: made on a surface with four
// bumps, clicked active, switched between views, changed through two dialogs, then saved and read
// back by a second document. The steps build on each other, as the base level needs the log view
// and the reopened frame is checked for the settings made last. Results are gathered as notes and
// compared with the expected text by the test. The test sets this folder before the child starts,
// and the pictures and the saved document go there.
std::string g_dir;
using study_frame_steps::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

// Gives -1 when there is no matrix, which no count can be, so a missing profile shows up in the
// notes instead of crashing.
int Largest(const CKXMatrix16* p) { return p ? static_cast<int>(p->GetZMax()) : -1; }

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* surface = study_frame_driving::FourBumps();
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_PEAK_COUNT));
  main->SendMessage(WM_COMMAND, ID_STUDIES_PEAK_COUNT);
  CPcdReserve* f = NewestFrame<CPcdReserve>(doc);
  // The lines below use both pointers without asking again, so the run ends here with a code the
  // test does not accept.
  if (!f || !f->m_pCountProfile) std::_Exit(5);
  // The highest point of the count profile is the greatest number counted at one level: 4 for the
  // four bumps.
  Note("islands=%g\n", Largest(f->m_pCountProfile.get()));
  // A click on the graph makes the frame active; the pointer rests there so no move drags it.
  const CPoint centre = f->m_rect.CenterPoint();
  CPoint screen = view->PageToClient(centre);
  view->ClientToScreen(&screen);
  ::SetCursorPos(screen.x, screen.y);
  study_frame_driving::Send(view, WM_LBUTTONDOWN, centre, MK_LBUTTON);
  study_frame_driving::Send(view, WM_LBUTTONUP, centre);
  Note("active=%g\n", view->GetActiveReserve() == f);
  Note("its toolbar=%g\n", StudyBarShows(main, {41041, 42397, 0, 41038, 41040, 41048, 41039, 0, 41053, 0, 41046, 0,
                                                42353, 42354, 0, 41142, 41143, 41144, 0, 42362, 42363, 0, 41145}));
  SaveMainWindowPicture("pcd_frame_active.png");
  // Read in the first view, where the command must be greyed; the same question after the log view
  // must give 1.
  Note("base level offered=%g\n", program_child::Enabled(main, ID_PCD_BASE_LEVEL));

  main->SendMessage(WM_COMMAND, ID_PCD_LOG_VIEW);
  Note("log view=%g", f->m_nDisplay == CPcdReserve::DISPLAY_LOG);
  Note(" base level offered=%g\n", program_child::Enabled(main, ID_PCD_BASE_LEVEL));
  // Kept before the dialog changes the base level, because the later check compares the lengths:
  // fewer than 25 points here, 25 once the lowest valley is chosen.
  const int cutPoints = f->m_pLogProfile ? f->m_pLogProfile->GetNx() : -1;
  {
    // The block limits this runner to one dialog; the bars dialog further down gets its own.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/pcd_base_level_dialog.png")
                    .Do([](CDialog* d) {
                      for (const std::string& p : DialogLooksProblems(d)) std::fprintf(stderr, "looks: %s\n", p.c_str());
                    })
                    .ClickRadio(IDC_PCD_LOWEST_VALLEY)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_PCD_BASE_LEVEL);
  }
  Note("base level=%g", f->m_nBaseLevel);
  Note(" whole log curve=%g\n", f->m_pLogProfile && f->m_pLogProfile->GetNx() == 25 && cutPoints < 25);
  SaveMainWindowPicture("pcd_frame_log.png");
  main->SendMessage(WM_COMMAND, ID_PCD_AREA_VIEW);
  Note("area view=%g\n", f->m_nDisplay == CPcdReserve::DISPLAY_AREA);

  main->SendMessage(WM_COMMAND, ID_PCD_COUNT_PEAKS);
  Note("peaks=%g", Largest(f->m_pCountProfile.get()));
  // Counting peaks was asked for from the area view, so this shows that the command itself brings
  // the histogram back. The area view is then no longer offered.
  Note(" histogram=%g", f->m_nDisplay == CPcdReserve::DISPLAY_HISTOGRAM);
  Note(" area offered=%g\n", program_child::Enabled(main, ID_PCD_AREA_VIEW));
  main->SendMessage(WM_COMMAND, ID_PCD_PEAK_NUMBER);
  // Plain counts need density off and whole numbers on the count axis; both must hold for a 1.
  Note("counts=%g\n", !f->m_bUseDensity && f->m_pCountAxis->m_bIntegerLabels);
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Grab(g_dir + "/pcd_bars_dialog.png").Type(IDC_DENSITY_NUMBER, u"40").Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_ABBOTT_BARS_SETTINGS);
  }
  // The 40 typed in the dialog must come back as the number of points in the recomputed profile.
  Note("slices=%g\n", f->m_pCountProfile ? f->m_pCountProfile->GetNx() : -1);
  SaveMainWindowPicture("pcd_frame_peaks.png");
  Note("menu=%g\n", study_frame_driving::SaveContextMenu(main, f, g_dir, "pcd_context_menu.png"));
  view->DeactivateActiveReserve();

  const CString path = CString::FromUtf8((g_dir + "/Peaks.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  // A second document reads the file, so the settings checked next come from what was saved and
  // not from the frame still in memory.
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  CPcdReserve* again = NewestFrame<CPcdReserve>(&reopened);
  // Peak counting, 40 slices and plain counts were all set by commands above, so the three
  // together show that the frame's changes were kept.
  Note(" frame=%g\n", again && again->m_bUseLpe && again->m_nSlices == 40 && !again->m_bUseDensity);
  study_frame_driving::WriteNotes();
}

}  // namespace peak_count_frames_test

TEST(PeakCountFrames, MadeByTheStudiesCommandDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = peak_count_frames_test;
  t::g_dir = program_child::Folder("quorlands-peak-count", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1\nislands=4\nactive=1\nits toolbar=1\nbase level offered=0\nlog view=1 base level offered=1\n"
              "base level=0 whole log curve=1\narea view=1\npeaks=1 histogram=1 area offered=0\ncounts=1\n"
              "slices=40\nmenu=1\nsaved=1 opened=1 frame=1\n");
}
