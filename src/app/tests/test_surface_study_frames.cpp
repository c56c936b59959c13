// The bearing-ratio and distance measurement studies in the started program: Studies > "Abbott-
// Firestone Curve" on a profile, a surface and a disc and Studies > "Distance Measurement" on the
// surface make their frames; the measuring cursor is dragged through the page view, a point alone
// and the whole cursor; the frames' commands reach them through the main frame. Whole starts run
// in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AbbottReserve.h"
#include "DiscMatrix.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "KXMenu.h"
#include "MeasurementReserve.h"
#include "ResultManager.h"
#include "WindowLooks.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace surface_study_frames_test {

std::string g_dir;
using study_frame_driving::Drag;
using study_frame_driving::CountFrames;
using study_frame_driving::Note;
using study_frame_steps::NewestFrame;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

bool SaveContextMenu(CMainFrame* main, CReserve* frame, const char* name) {
  return study_frame_driving::SaveContextMenu(main, frame, g_dir, name);
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(300, 1), u"Profile");
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(60, 40), u"Surface");
  CKXMatrix16* disc = program_child::Filled(new CDiscMatrix(36, 20), u"Disc");
  for (CKXMatrix16* m : {profile, surface, disc}) doc->AddToBank(nullptr, m, FALSE);
  // Abbott on all three kinds, the distance measurement on the profile and the surface; the disc offers
  // the command too, but through its own image (the frame of the disc commands it does not list), which
  // is not made here.
  for (CKXMatrix16* m : {profile, disc, surface}) {
    doc->m_pCurrentStudiable = m;
    Note("abbott offered=%g", program_child::Enabled(main, ID_STUDIES_ABBOTT));
    Note(" distance offered=%g\n", program_child::Enabled(main, ID_STUDIES_DISTANCE));
    main->SendMessage(WM_COMMAND, ID_STUDIES_ABBOTT);
    if (m != disc) main->SendMessage(WM_COMMAND, ID_STUDIES_DISTANCE);
  }
  Note("abbott frames=%g distance frames=%g\n", CountFrames(doc, RUNTIME_CLASS(CAbbottReserve)),
       CountFrames(doc, RUNTIME_CLASS(CMeasurementReserve)));
  CMeasurementReserve* measure = NewestFrame<CMeasurementReserve>(doc);
  CAbbottReserve* abbott = NewestFrame<CAbbottReserve>(doc);
  if (!measure || !abbott) std::_Exit(5);
  view->Invalidate();
  SaveMainWindowPicture("surface_study_frames.png");

  // Activated by a click inside its image, then cursor point 1 dragged to the image's middle.
  const CRect image = measure->GetImageRect(measure->m_rect);
  Send(view, WM_LBUTTONDOWN, image.CenterPoint(), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, image.CenterPoint());
  Note("active=%g", view->GetActiveReserve() == measure);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41006, 0, 42205, 42203, 42206, 0, 42370, 0,
                                                 41042, 41043, 41044, 0, 41045, 0, 41077, 0, 41076}));
  const CPoint p1 = measure->m_pCursor->GetDevicePointBuffer()[0];
  const CPoint target(image.left + image.Width() / 2, image.top + image.Height() / 2);
  Drag(view, p1, target);
  const CPoint snapped = measure->SnapToSample(image, target);
  const CPoint now = measure->m_pCursor->GetDevicePointBuffer()[0];
  Note("point dragged and snapped=%g", std::abs(now.x - snapped.x) <= 1 && std::abs(now.y - snapped.y) <= 1);
  Note(" clip released=%g\n", !measure->m_dragClip.IsHeld() && measure->m_nDragMode == 0);
  // The whole cursor by its middle, far past the right edge: both points stay in the image.
  const CPoint* pts = measure->m_pCursor->GetDevicePointBuffer();
  const CPoint mid((pts[0].x + pts[1].x) / 2, (pts[0].y + pts[1].y) / 2);
  const CRealPoint before0 = measure->m_CursorPoints[0], before1 = measure->m_CursorPoints[1];
  Drag(view, mid, CPoint(mid.x + 3 * image.Width(), mid.y), MK_CONTROL);
  const CRealPoint after0 = measure->m_CursorPoints[0], after1 = measure->m_CursorPoints[1];
  Note("moved together=%g", std::fabs((after1.x - after0.x) - (before1.x - before0.x)) < 0.02 && after0.x > before0.x);
  Note(" inside=%g\n", std::max(after0.x, after1.x) <= 1.0 && std::min(after0.x, after1.x) >= 0.0);
  const CResultHolder* h = doc->m_pResultManager->FindResultByName(measure->m_nReserveId, u"Horizontal distance");
  Note("horizontal published=%g\n", h && std::fabs(h->m_dValue - measure->m_dHorizontalDistance) < 1e-12);
  // The kind commands through the main frame.
  main->SendMessage(WM_COMMAND, ID_SNAKE_THREE_POINTS);
  Note("angle kind=%g points=%g\n", measure->m_nType == ID_SNAKE_THREE_POINTS, measure->m_CursorPoints.size());
  main->SendMessage(WM_COMMAND, ID_SNAKE_ONE_POINT);
  Note("point kind=%g\n", measure->m_nType == ID_SNAKE_ONE_POINT);
  SaveMainWindowPicture("surface_study_measurement_active.png");
  Note("measurement menu=%g\n", SaveContextMenu(main, measure, "measurement_context_menu.png"));
  view->DeactivateActiveReserve();

  // The bearing-ratio frame: activated, "Histogram only" from the main frame.
  const CRect a = abbott->GetGraphRect(TRUE);
  Send(view, WM_LBUTTONDOWN, a.CenterPoint(), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, a.CenterPoint());
  Note("abbott active=%g", view->GetActiveReserve() == abbott);
  Note(" its toolbar=%g", StudyBarShows(main, {41041, 42397, 0, 41038, 41040, 41048, 41049, 41137, 0, 41051, 41050, 41052,
                                                0, 41053, 0, 41042, 41043, 0, 41045}));
  main->SendMessage(WM_COMMAND, ID_ABBOTT_BARS_ONLY);
  Note(" bars only=%g\n", abbott->m_bBars && !abbott->m_bAbbott);
  SaveMainWindowPicture("surface_study_abbott_active.png");
  Note("abbott menu=%g\n", SaveContextMenu(main, abbott, "abbott_context_menu.png"));

  // Saved and opened again, both frames come back.
  const CString path = CString::FromUtf8((g_dir + "/Surfaces.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" abbott=%g distance=%g\n", CountFrames(&reopened, RUNTIME_CLASS(CAbbottReserve)),
       CountFrames(&reopened, RUNTIME_CLASS(CMeasurementReserve)));
  study_frame_driving::WriteNotes();
}

}  // namespace surface_study_frames_test

TEST(SurfaceStudyFrames, MadeByTheStudiesCommandsDraggedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = surface_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-surface-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "abbott offered=1 distance offered=1\nabbott offered=1 distance offered=1\n"
              "abbott offered=1 distance offered=1\nabbott frames=3 distance frames=1\nactive=1 its toolbar=1\n"
              "point dragged and snapped=1 clip released=1\nmoved together=1 inside=1\nhorizontal published=1\n"
              "angle kind=1 points=3\npoint kind=1\nmeasurement menu=1\nabbott active=1 its toolbar=1 bars only=1\nabbott menu=1\nsaved=1 opened=1 abbott=3 distance=1\n");
}
