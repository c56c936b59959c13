// The hole and peak studies in the started program: Studies > "Volume of a Hole/Peak" on a surface
// and "Surface of a Hole/Peak" on a profile make their frames; a contour is clicked through the page
// view, a point removed with Backspace, the button pressed; a cursor of the profile frame dragged
// past the other; the frames' commands reach them through the main frame; a document holding the
// older two-cursor frame opens with the distance measurement in its place. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "DistanceMeasurementReserve.h"
#include "HoleSurface2DReserve.h"
#include "HoleVolumeReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace hole_study_frames_test {

std::string g_dir;
using study_frame_driving::Drag;
using study_frame_driving::CountFrames;
using study_frame_driving::Note;
using study_frame_steps::NewestFrame;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

void Click(CKXView* view, CPoint p) {
  Send(view, WM_MOUSEMOVE, p);
  Send(view, WM_LBUTTONDOWN, p, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, p);
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(300, 1), u"Profile");
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(60, 40), u"Surface");
  for (CKXMatrix16* m : {profile, surface}) doc->AddToBank(nullptr, m, FALSE);
  for (CKXMatrix16* m : {profile, surface}) {
    doc->m_pCurrentStudiable = m;
    main->SendMessage(WM_COMMAND, m == surface ? ID_STUDIES_HOLE_VOLUME : ID_STUDIES_HOLE_SURFACE);
  }
  Note("volume frames=%g surface frames=%g\n", CountFrames(doc, RUNTIME_CLASS(CHoleVolumeReserve)),
       CountFrames(doc, RUNTIME_CLASS(CHoleSurface2DReserve)));
  auto* volume = NewestFrame<CHoleVolumeReserve>(doc);
  auto* hole = NewestFrame<CHoleSurface2DReserve>(doc);
  if (!volume || !hole) std::_Exit(5);
  view->Invalidate();
  SaveMainWindowPicture("hole_study_frames.png");

  // Activated by a click in its image, then four points, one removed with Backspace, the button.
  const CRect image = volume->GetImageRect(volume->m_rect);
  Click(view, CPoint(image.right - 2, image.bottom - 2));
  Note("active=%g", view->GetActiveReserve() == volume);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41006, 0, 41173, 41174, 0, 41103, 41104,
                                                 41105, 41106, 0, 41107, 0, 42373, 42374, 0, 41077, 0, 41076}));
  volume->ResetContour();
  auto at = [&](double fx, double fy) {
    return CPoint(image.left + static_cast<int>(image.Width() * fx), image.top + static_cast<int>(image.Height() * fy));
  };
  for (CPoint p : {at(0.2, 0.2), at(0.8, 0.25), at(0.5, 0.5), at(0.7, 0.8)}) Click(view, p);
  Note("points=%g", volume->GetContourPointCount());
  volume->m_pContour->m_nSelectedPoint = 3;
  view->SendMessage(WM_KEYDOWN, VK_BACK, 0);
  Note(" after backspace=%g\n", volume->GetContourPointCount());
  SaveMainWindowPicture("hole_volume_open_contour.png");
  Click(view, volume->GetButtonRect(volume->GetResultsRect()).CenterPoint());
  Note("computed=%g clip released=%g\n", volume->IsComputed(), !volume->m_dragClip.IsHeld());
  main->SendMessage(WM_COMMAND, ID_HOLE_PLANE);
  Note("plane=%g still computed=%g\n", volume->m_nMethod == ID_HOLE_PLANE, volume->IsComputed());
  const CResultHolder* r = doc->m_pResultManager->FindResultByName(
      volume->m_nReserveId, u"Hole-" + FormatStringById(IDS_SURFACE_FORMAT, volume->m_strSurfaceUnit.GetString()));
  Note("hole surface published=%g\n", r && r->m_dValue == volume->m_dHoleSurface);
  // Copied and pasted back: the same points, the button again.
  main->SendMessage(WM_COMMAND, ID_HOLE_COPY_CONTOUR);
  volume->ResetContour();
  main->SendMessage(WM_COMMAND, ID_HOLE_PASTE_CONTOUR);
  Note("pasted=%g computed=%g", volume->GetContourPointCount(), volume->IsComputed());
  Click(view, volume->GetButtonRect(volume->GetResultsRect()).CenterPoint());
  Note(" again=%g\n", volume->IsComputed());
  SaveMainWindowPicture("hole_volume_active.png");
  Note("volume menu=%g\n", study_frame_driving::SaveContextMenu(main, volume, g_dir, "hole_volume_context_menu.png"));
  view->DeactivateActiveReserve();

  // The profile frame: activated, cursor 1 dragged past cursor 2, a method from the main frame.
  const CRect graph = hole->GraphArea();
  Click(view, CPoint(graph.left + 2, graph.top + graph.Height() / 2));
  Note("profile active=%g", view->GetActiveReserve() == hole);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41041, 42397, 0, 41038, 41039, 41040, 41130, 41131, 0, 41126, 41127,
                                                 41128, 41129, 0, 41046, 0, 41042, 41043, 41044, 0, 41045, 41076}));
  const int y = graph.top + graph.Height() / 3;
  Drag(view, CPoint(CMeasurement2DReserve::CursorX(graph, hole->m_dCursor1), y),
       CPoint(CMeasurement2DReserve::CursorX(graph, 0.9), y));
  Note("exchanged=%g", hole->m_dCursor1 > 0.74 && hole->m_dCursor1 < 0.76 && hole->m_dCursor2 > 0.85);
  Note(" clip released=%g\n", !hole->m_dragClip.IsHeld());
  main->SendMessage(WM_COMMAND, ID_HOLE_BETWEEN_BARS);
  Note("between bars=%g\n", hole->m_nMethod == CHoleSurface2DReserve::METHOD_BETWEEN_BARS);
  SaveMainWindowPicture("hole_surface_active.png");
  Note("surface menu=%g\n", study_frame_driving::SaveContextMenu(main, hole, g_dir, "hole_surface_context_menu.png"));
  view->DeactivateActiveReserve();

  // An older two-cursor frame saved in the document: opened again, the distance study stands there.
  auto* old = new CMeasurement2DReserve(view, CRect(40, 500, 500, 760), hole->m_nBankPosition);
  old->m_nReserveId = doc->m_nNextReserveId++;
  doc->AddReserve(old, 0);
  old->InitReserve();
  const CString path = CString::FromUtf8((g_dir + "/Holes.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" volume=%g surface=%g", CountFrames(&reopened, RUNTIME_CLASS(CHoleVolumeReserve)),
       CountFrames(&reopened, RUNTIME_CLASS(CHoleSurface2DReserve)));
  Note(" old=%g distance=%g\n", CountFrames(&reopened, RUNTIME_CLASS(CMeasurement2DReserve)),
       CountFrames(&reopened, RUNTIME_CLASS(C2DDistanceMeasurementReserve)));
  auto* again = NewestFrame<CHoleVolumeReserve>(&reopened);
  Note("recomputed=%g\n", again && again->IsComputed() && again->m_dHoleSurface == volume->m_dHoleSurface);
  study_frame_driving::WriteNotes();
}

}  // namespace hole_study_frames_test

TEST(HoleStudyFrames, MadeByTheStudiesCommandsEditedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hole_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-hole-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "volume frames=1 surface frames=1\n"
              "active=1 its toolbar=1\npoints=4 after backspace=3\ncomputed=1 clip released=1\n"
              "plane=1 still computed=1\nhole surface published=1\npasted=3 computed=0 again=1\nvolume menu=1\n"
              "profile active=1 its toolbar=1\nexchanged=1 clip released=1\nbetween bars=1\nsurface menu=1\n"
              "saved=1 opened=1 volume=1 surface=1 old=0 distance=1\nrecomputed=1\n");
}
