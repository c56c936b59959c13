// The first study frames in the started program: a profile graph frame and an image frame made by
// their factories on a document holding a profile and a surface, activated by a click, their
// context-menu and toolbar commands and fill-in picks sent through the main frame, their pictures kept.
// Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "Axis.h"
#include "Application.h"
#include "ImageReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Mask.h"
#include "ProfileReserve.h"
#include "ToolBar.h"
#include "frame_placing.h"
#include "main_window_picture.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// Filled in before the child is forked; Drive saves its document there.
std::filesystem::path g_dir;
// Notes are gathered here and printed in one go at the end of Drive, so other output on stderr
// can't fall between the lines the test matches.
std::string g_log;

// Both numbers are always passed on; a format with a single %d ignores the second. Text beyond 127
// characters is cut.
void Note(const char* format, int a, int b = -1) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

// A command whose popup drops from the study bar: the popup is closed once shown, the pick is sent apart.
void SendDroppingCommand(CWnd* main, UINT nID) {
  // The timer is armed before the command is sent, since SendMessage doesn't return until the
  // command is handled and nothing after it could close the popup in the meantime.
  QTimer::singleShot(50, [] { EndMenu(); });
  main->SendMessage(WM_COMMAND, nID);
  QProcessPendingMessages();
}

using study_frame_steps::ClickView;
using study_frame_steps::OpenContextMenu;

// The factories return the base type. A frame of another class turns into null in the cast, and
// that null is what PlaceFrame receives.
template <class T>
T* Place(CKXDocument* doc, CKXView* view, CReserve* (*factory)(CView*, const CRect&, int), const CRect& r, int pos) {
  return PlaceFrame(doc, view, dynamic_cast<T*>(factory(view, r, pos)), r);
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  auto* profile = new CKXMatrix16(400, 1);
  // The two waves keep the heights within ±1020, and with a Z step of 1 a count equals a height.
  // The cast drops the fraction towards zero.
  for (int i = 0; i < 400; ++i) profile->At(i, 0) = static_cast<LONG>(900 * std::sin(i / 25.0) + 120 * std::sin(i / 3.0));
  profile->SetStep(AXIS_X, 1.0);
  profile->SetStep(AXIS_Z, 1.0);
  profile->RecomputeZRange();
  doc->AddToBank(nullptr, profile, FALSE);
  auto* surface = new CKXMatrix16(160, 120);
  for (int j = 0; j < 120; ++j)
    for (int i = 0; i < 160; ++i)
      surface->At(i, j) = static_cast<LONG>(500 * std::sin(i / 14.0) * std::cos(j / 11.0) + 2 * j);
  surface->SetStep(AXIS_X, 1.0);
  surface->SetStep(AXIS_Y, 1.0);
  surface->SetStep(AXIS_Z, 1.0);
  surface->NewMask();
  // The whole mask is set to measured first and the hole is cut afterwards; the other way round
  // the fill would erase it. The hole covers 30 by 20 cells, 600 of the 19200.
  surface->GetMask()->Fill(MASK_MEASURED);
  for (int j = 40; j < 60; ++j)
    for (int i = 60; i < 90; ++i) surface->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
  surface->RecomputeZRange();
  doc->AddToBank(nullptr, surface, FALSE);

  // The two frames stand one above the other on the page, at y 30 to 300 and 330 to 660. The
  // clicks below, at (250, 160) and (250, 500), rely on these rectangles.
  auto* curve = Place<CProfileReserve>(doc, view, NewProfileReserve, CRect(30, 30, 470, 300), 0);
  // A starting colour different from the one picked later, so that fill=22 can only come from the
  // pick.
  curve->m_FillColor = 29;
  auto* image = Place<CImageReserve>(doc, view, NewImageReserve, CRect(30, 330, 470, 660), 1);
  view->Invalidate();
  SaveMainWindowPicture("study_frames_page.png");

  // the profile frame: activated by a click, then its commands through the main frame; its study
  // toolbar loads (the program's study bar, which shows it, is not there yet)
  ClickView(view, view->PageToClient(CPoint(250, 160)));
  Note("profile active=%d\n", view->GetActiveReserve() == curve);
  // One bar serves both frames: it is created here with the profile's toolbar and loaded again
  // with the image's further down.
  CToolBar studyBar;
  Note("toolbar=%d\n", studyBar.CreateEx(main, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                                         CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR + 20) &&
                                studyBar.LoadToolBar(curve->m_nToolbarId)
                            ? 1
                            : 0);
  SaveMainWindowPicture("profile_frame_active.png");
  OpenContextMenu(view, view->PageToClient(CPoint(250, 160)), "profile_frame_menu.png");
  main->SendMessage(WM_COMMAND, ID_STUDY_SCALE_DEPTHS);
  Note("depths=%d graduated x on top=%d\n", curve->m_pZDisplay->m_nDisplayType, curve->m_pXAxis->m_nPosition == 0);
  SendDroppingCommand(main, ID_STUDY_FILL_COLOR);
  // The offset from the first automatic command selects the colour: + 22 gives fill colour 22.
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 22);
  Note("fill=%d\n", curve->m_FillColor);
  main->SendMessage(WM_COMMAND, ID_STUDY_DIMENSIONS);
  main->SendMessage(WM_COMMAND, ID_STUDY_DIMENSIONS);
  main->SendMessage(WM_COMMAND, ID_STUDY_WITH_AXIS);
  // Noted between two sends of the same command, so it records the state after a single one,
  // expected to be 0.
  Note("axis=%d\n", curve->m_bWithAxis);
  main->SendMessage(WM_COMMAND, ID_STUDY_WITH_AXIS);
  SaveMainWindowPicture("profile_frame_depths.png");

  // the image frame
  ClickView(view, view->PageToClient(CPoint(250, 500)));
  Note("image active=%d\n", view->GetActiveReserve() == image);
  Note("toolbar=%d\n", studyBar.LoadToolBar(image->m_nToolbarId) ? 1 : 0);
  SaveMainWindowPicture("image_frame_active.png");
  OpenContextMenu(view, view->PageToClient(CPoint(250, 500)), "image_frame_menu.png");
  SendDroppingCommand(main, ID_STUDY_SLICES);
  // Here the offset isn't the value itself: entry 6 gives 8 colours, the number the reopened frame
  // is checked for too.
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 6);
  Note("slices=%d\n", image->m_NbColors);
  SaveMainWindowPicture("image_frame_sliced.png");
  main->SendMessage(WM_COMMAND, ID_STUDY_GRADUATIONS);
  // Read after the first of two sends, like the axis above; the expected value is 0.
  Note("grid=%d\n", image->m_bWithGrid);
  main->SendMessage(WM_COMMAND, ID_STUDY_GRADUATIONS);
  // The expected 2 matches the two OpenContextMenu calls, one for each frame.
  Note("menus=%d\n", study_frame_steps::PopupsShown());

  // saved and opened again, the frames come back as they were
  const CString path = CString::FromUtf8((g_dir / "Frames.qrl").string().c_str());
  Note("saved=%d\n", doc->OnSaveDocument(path) ? 1 : 0);
  // A second document reads the file while the first stays open, so what is counted below comes
  // from the file and not from the frames already in memory.
  CKXDocument reopened;
  Note("opened=%d\n", reopened.OnOpenDocument(path) ? 1 : 0);
  int profiles = 0, images = 0;
  for (POSITION pos = reopened.m_Reserves.GetHeadPosition(); pos;) {
    // GetNext returns the frame at pos and then moves pos on, which ends the loop after the tail.
    CReserve* r = reopened.m_Reserves.GetNext(pos);
    // The comparison adds 1 or 0, so a frame that came back with another fill colour isn't
    // counted. A total of 1 therefore proves both the frame and its setting.
    if (auto* p = dynamic_cast<CProfileReserve*>(r)) profiles += p->m_FillColor == 22;
    if (auto* i = dynamic_cast<CImageReserve*>(r)) images += i->m_NbColors == 8;
  }
  Note("profile frames=%d image frames=%d\n", profiles, images);
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace

TEST(StudyFrames, ProfileAndImageFramesThroughTheMainFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  g_dir = program_child::Folder("quorlands-study-frames", "");
  // RunProgramAtHome is given the same folder Drive saves into; the parent removes it once the
  // child has ended.
  EXPECT_EXIT(program_child::RunProgramAtHome(g_dir.string(), Drive), testing::ExitedWithCode(0),
      "profile active=1\ntoolbar=1\ndepths=1 graduated x on top=1\nfill=22\naxis=0\nimage active=1\ntoolbar=1\nslices=8\ngrid=0\n"
      "menus=2\nsaved=1\nopened=1\nprofile frames=1 image frames=1\n");
  std::filesystem::remove_all(g_dir);
}

// The Studies commands make the frames through the page view's creation tables: a profile's curve, a
// surface's image, and a surface study on a profile falls back to the profile's curve.
TEST(StudyFrames, StudiesCommandsMakeTheFirstFrames) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frames-", "created");
  // The lambda captures nothing: the document and both matrices are made in the child, and its
  // results reach the parent through stderr.
  EXPECT_EXIT(program_child::RunProgram(registry,
                                        [](CApplication& app) {
                                          CMainFrame* frame = GetMainFrame();
                                          CKXDocument* doc = app.GetActiveDocument();
                                          CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(30, 1), u"Profile");
                                          CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 20), u"Surface");
                                          doc->AddToBank(nullptr, profile, TRUE);
                                          doc->AddToBank(nullptr, surface, TRUE);
                                          const struct {
                                            CKXMatrix16* studiable;
                                            UINT nCommand;
                                          } cases[] = {{profile, 32905}, {surface, 32900}, {profile, 32909}};
                                          for (const auto& c : cases) {
                                            // Selected before the command goes out, because the
                                            // choice of frame depends on the current studiable.
                                            doc->m_pCurrentStudiable = c.studiable;
                                            const INT_PTR before = doc->m_Reserves.GetCount();
                                            frame->SendMessage(WM_COMMAND, c.nCommand);
                                            // The tail is taken only when the list has grown.
                                            // Otherwise an earlier case's frame would pass for the
                                            // new one; a command that makes nothing prints "none
                                            // 0".
                                            const CReserve* made =
                                                doc->m_Reserves.GetCount() > before ? doc->m_Reserves.GetTail() : nullptr;
                                            std::fprintf(stderr, "%u: %s %u\n", c.nCommand,
                                                         made ? made->GetRuntimeClass()->m_lpszClassName : "none",
                                                         made ? made->m_nCreatingCommand : 0u);
                                          }
                                        }),
              testing::ExitedWithCode(0),
              "32905: CProfileReserve 32905\n32900: CImageReserve 32900\n32909: CProfileReserve 32909\n");
  std::filesystem::remove_all(registry);
}
