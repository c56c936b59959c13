// The motifs analysis in the started program: Studies > "Motifs Analysis" on a surface makes its
// frame, its study bar shows, the display commands reach it through the main frame, a click in the
// selectable mode picks the motif under it, and the frame comes back from a saved document. Whole
// starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Lpe.h"
#include "LpeReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace watershed_study_frames_test {

std::string g_dir;
using study_frame_driving::Newest;
using study_frame_driving::Note;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

// Four bumps on a flat floor.
CKXMatrix16* Bumps() {
  auto* m = new CKXMatrix16(80, 60);
  program_child::Filled(m, u"Bumps");
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 80; ++i) {
      double z = 0;
      for (int k = 0; k < 4; ++k) {
        const int cx = 20 + 40 * (k % 2), cy = 15 + 30 * (k / 2);
        z += (1000 + 200 * k) * std::exp(-((i - cx) * (i - cx) + (j - cy) * (j - cy)) / 32.0);
      }
      m->At(i, j) = std::lround(z);
    }
  m->RecomputeZRange();
  return m;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* surface = Bumps();
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_MOTIFS_ANALYSIS));
  main->SendMessage(WM_COMMAND, ID_STUDIES_MOTIFS_ANALYSIS);
  CLpeReserve* f = Newest<CLpeReserve>(doc);
  if (!f || !f->GetLpe()) std::_Exit(5);
  int n = 0;
  f->GetLpe()->GetMotifCount(n);
  Note("motifs=%g\n", n);
  view->Invalidate();
  SaveMainWindowPicture("watershed_frame.png");

  const CRect image = f->GetImageRect();
  // The pointer rests where the click falls, so that no move of its own drags the frame away.
  CPoint screen = view->PageToClient(image.CenterPoint());
  view->ClientToScreen(&screen);
  ::SetCursorPos(screen.x, screen.y);
  Send(view, WM_LBUTTONDOWN, image.CenterPoint(), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, image.CenterPoint());
  Note("active=%g", view->GetActiveReserve() == f);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 41250, 0, 41163, 0, 42350, 42351, 0, 42403, 0, 42379,
                                                 42380, 42381, 42382, 0, 42383, 42384, 0, 42345, 42348, 0, 42395, 0,
                                                 41077, 0, 41076}));
  SaveMainWindowPicture("watershed_frame_active.png");
  main->SendMessage(WM_COMMAND, ID_LPE_COLOUR_MOTIFS);
  Note("colours=%g", f->m_nDisplay == CLpeReserve::DISPLAY_COLOURS);
  main->SendMessage(WM_COMMAND, ID_LPE_SELECTABLE_MOTIFS);
  Note(" selectable=%g\n", f->m_nDisplay == CLpeReserve::DISPLAY_SELECTABLE && f->m_bInteractive);
  // A click on the bump at column 60, row 45 of 80 x 60.
  const CPoint on(image.left + (60 * image.Width() + image.Width() / 2) / 80,
                  image.top + (45 * image.Height() + image.Height() / 2) / 60);
  Send(view, WM_LBUTTONDOWN, on, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, on);
  int c = -1, r = -1;
  if (f->m_nSelectedMotif >= 0) f->GetLpe()->GetMotifExtremum(f->m_nSelectedMotif, c, r);
  Note("selected at %g,", c);
  Note("%g\n", r);
  SaveMainWindowPicture("watershed_frame_selected.png");
  main->SendMessage(WM_COMMAND, ID_LPE_DETECT_PITS);
  Note("pits=%g\n", !f->m_bAnalysePeaks && f->GetLpe() != nullptr);
  main->SendMessage(WM_COMMAND, ID_LPE_DETECT_PEAKS);
  Note("menu=%g\n", study_frame_driving::SaveContextMenu(main, f, g_dir, "watershed_context_menu.png"));
  view->DeactivateActiveReserve();

  const CString path = CString::FromUtf8((g_dir + "/Motifs.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  CLpeReserve* again = Newest<CLpeReserve>(&reopened);
  Note(" frame=%g\n", again && again->m_nDisplay == CLpeReserve::DISPLAY_SELECTABLE);
  study_frame_driving::WriteNotes();
}

}  // namespace watershed_study_frames_test

TEST(WatershedStudyFrames, MadeByTheStudiesCommandDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = watershed_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-watershed-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1\nmotifs=4\nactive=1 its toolbar=1\ncolours=1 selectable=1\nselected at 60,45\npits=1\n"
              "menu=1\nsaved=1 opened=1 frame=1\n");
}
