// The step height between two areas in the started program: Studies > "Step Height Measurement" on
// a surface of two levels makes its frame; both areas are clicked through the page view, Compute
// pressed; area 1 copied into area 2; the results dialog asks for the levelling; the document saved
// and opened again recomputes. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultManager.h"
#include "StepHeight3DReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace step_height_3d_frame_test {

// Takes one started program through a whole step height study and compares what it reports with an
// expected text. The test sets g_dir and starts a child; Drive then sends commands and mouse
// clicks to the main frame and the page view. Each stage works on what the stage before left in
// the same frame, so their order matters. A start that lacks its document, view or frame leaves
// early with code 4 or 5 instead of 0.
std::string g_dir;
using study_frame_driving::CountFrames;
using study_frame_driving::Note;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;
using study_frame_steps::NewestFrame;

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
  // 60 x 40 points: the floor at 0, the plateau on the right 5000 raw units (0.005 of the Z unit) higher.
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(60, 40), u"Steps");
  // Columns 0 to 29 are the floor and 30 to 59 the plateau, so the step lies at half the width.
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 60; ++i) surface->At(i, j) = i < 30 ? 0 : 5000;
  // The samples were written straight into the matrix, so the range is worked out after the last
  // of them.
  surface->RecomputeZRange();
  doc->AddToBank(nullptr, surface, FALSE);
  // The Studies command works on the current studiable, so this comes before its enabling is
  // asked.
  doc->m_pCurrentStudiable = surface;
  Note("enabled=%g", program_child::Enabled(main, ID_STUDIES_STEP_HEIGHT));
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  Note(" frames=%g\n", CountFrames(doc, RUNTIME_CLASS(C3DStepHeightReserve)));
  auto* frame = NewestFrame<C3DStepHeightReserve>(doc);
  if (!frame) std::_Exit(5);
  view->Invalidate();
  SaveMainWindowPicture("program_step_height_3d_new.png");

  const CRect image = frame->GetImageRect();
  // Two pixels inside the corner, since the right and bottom of a CRect lie just outside it. This
  // click only activates the frame.
  Click(view, CPoint(image.right - 2, image.bottom - 2));
  Note("active=%g", view->GetActiveReserve() == frame);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41006, 0, 41173, 41174, 0, 41176, 41177,
                                                 0, 42375, 0, 41042, 41043, 41044, 0, 41045, 0, 41077, 0, 41076}));
  // Turns fractions of the image into a page point; the rectangle is read again at each call, so
  // the point follows the image if it moves.
  auto at = [&](double fx, double fy) {
    const CRect r = frame->GetImageRect();
    return CPoint(r.left + static_cast<int>(r.Width() * fx), r.top + static_cast<int>(r.Height() * fy));
  };
  main->SendMessage(WM_COMMAND, ID_SH3D_FIRST_AREA);
  // Four corners complete an area without a closing click. Fractions 0.1 to 0.4 of 60 columns are
  // about 6 to 24, all on the floor; area 2 at 0.6 to 0.9 is about 36 to 54, all on the plateau.
  for (CPoint p : {at(0.1, 0.15), at(0.4, 0.15), at(0.4, 0.85), at(0.1, 0.85)}) Click(view, p);
  // Asked between the two areas, while only the first exists, so 1 is expected.
  Note("compute greyed=%g", !frame->BothAreasDefined());
  main->SendMessage(WM_COMMAND, ID_SH3D_SECOND_AREA);
  for (CPoint p : {at(0.6, 0.15), at(0.9, 0.15), at(0.9, 0.85), at(0.6, 0.85)}) Click(view, p);
  Note(" areas=%g,%g\n", static_cast<double>(frame->m_Area1.size()), static_cast<double>(frame->m_Area2.size()));
  SaveMainWindowPicture("program_step_height_3d_areas.png");
  Click(view, frame->GetComputeButtonRect().CenterPoint());
  Note("shown=%g mode=%g", frame->m_bResultsShown, frame->m_nMode);
  // Rounded to six decimals so that small floating-point noise in the means still prints as 0.005.
  Note(" step=%g clip released=%g\n", std::round(frame->Result(C3DStepHeightReserve::R_HEIGHT_DIFFERENCE) * 1e6) / 1e6,
       !frame->m_dragClip.IsHeld());
  // The published value must be the very same double as the frame's own; a result that is not
  // found gives 0.
  const CResultHolder* r = doc->m_pResultManager->FindResultByName(frame->m_nReserveId, u"Zmean(2) - Zmean(1)");
  Note("published=%g\n", r && r->m_dValue == frame->Result(C3DStepHeightReserve::R_HEIGHT_DIFFERENCE));
  SaveMainWindowPicture("program_step_height_3d_results.png");

  // Area 1 selected, copied, pasted into area 2.
  main->SendMessage(WM_COMMAND, ID_SH3D_SELECT_CONTOUR);
  // The middle of area 1, which spans 0.1 to 0.4 across and 0.15 to 0.85 down.
  Click(view, at(0.25, 0.5));
  Note("selected=%g copy enabled=%g", frame->GetCurrentShape() == frame->m_Area1[0].get(),
       program_child::Enabled(main, ID_HOLE_COPY_CONTOUR));
  main->SendMessage(WM_COMMAND, ID_HOLE_COPY_CONTOUR);
  // Area 2 is made the current one first, so the paste lands there and its count goes from 1 to 2.
  main->SendMessage(WM_COMMAND, ID_SH3D_SECOND_AREA);
  main->SendMessage(WM_COMMAND, ID_HOLE_PASTE_CONTOUR);
  Note(" area 2 shapes=%g\n", static_cast<double>(frame->m_Area2.size()));

  // The results dialog: levelling on area 1 asked for.
  {
    // The script is queued before the command, because a modal dialog keeps SendMessage from
    // returning until it is closed.
    CDialogScriptRunner runner;
    CDialogScript script;
    script.ClickBox(IDC_PSTYLE_LEVEL).Grab(g_dir + "/step_height_3d_parameters_dialog.png").Click(IDOK);
    runner.Then(script);
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
  }
  Note("level=%g\n", frame->m_bLevel);
  Note("menu=%g\n", study_frame_driving::SaveContextMenu(main, frame, g_dir, "step_height_3d_context_menu.png"));
  view->DeactivateActiveReserve();

  const CString path = CString::FromUtf8((g_dir + "/Steps.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  auto* again = NewestFrame<C3DStepHeightReserve>(&reopened);
  Note(" frames=%g", CountFrames(&reopened, RUNTIME_CLASS(C3DStepHeightReserve)));
  // Without a reopened frame both print -1, which cannot match the expected 2 and 1.
  Note(" mode=%g level=%g", again ? again->m_nMode : -1, again ? again->m_bLevel : -1);
  // Area 2 now holds the floor too: the same step as before saving, recomputed.
  Note(" same step=%g\n", again && std::fabs(again->Result(C3DStepHeightReserve::R_HEIGHT_DIFFERENCE) -
                                              frame->Result(C3DStepHeightReserve::R_HEIGHT_DIFFERENCE)) < 1e-9);
  study_frame_driving::WriteNotes();
}

}  // namespace step_height_3d_frame_test

TEST(StepHeight3DFrame, AreasDrawnComputedCopiedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = step_height_3d_frame_test;
  // Set before the fork: the child gets its copy of the folder name from the parent's memory.
  t::g_dir = program_child::Folder("quorlands-step-height-3d", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "enabled=1 frames=1\nactive=1 its toolbar=1\ncompute greyed=1 areas=1,1\n"
              "shown=1 mode=2 step=0.005 clip released=1\npublished=1\n"
              "selected=1 copy enabled=1 area 2 shapes=2\nlevel=1\nmenu=1\n"
              "saved=1 opened=1 frames=1 mode=2 level=1 same step=1\n");
}
