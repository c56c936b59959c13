// The fractal analysis, visual impact of microrelief and wrinkle measurement in the started
// program: the Studies commands make their frames; the fractal method changed from the study bar's
// commands and its resolution picked; polygons clicked through the page view, "Measure...",
// "Exclude" and "Include" pressed; a contour copied from one frame and pasted into the other; the
// document saved and opened again. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ComplexityReserve.h"
#include "FractalPlotReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Mask.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "WrinkleMeasureReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace fractal_wrinkle_frames_test {

// Set by the test before the fork, so the child has it too. The context menu pictures and the
// saved document go here.
std::string g_dir;
using study_frame_driving::CountFrames;
using study_frame_driving::Note;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;
using study_frame_steps::NewestFrame;

// A whole click at a point of the view: move, press, release. The press carries MK_LBUTTON; the
// release doesn't, as the button is no longer down by then.
void Click(CKXView* view, CPoint p) {
  Send(view, WM_MOUSEMOVE, p);
  Send(view, WM_LBUTTONDOWN, p, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, p);
}

// Turns fractions of the frame's image into a point of the view, so the clicks don't depend on
// where the frame was placed. An image starting at 100 and 200 wide gives 140 for fx = 0.2;
// fractions of a pixel are cut off.
template <class T>
CPoint At(const T* f, double fx, double fy) {
  const CRect image = f->GetImageRect(f->m_rect);
  return CPoint(image.left + static_cast<int>(image.Width() * fx), image.top + static_cast<int>(image.Height() * fy));
}

// Drives the three studies one after another in one document. Each frame is activated, driven and
// deactivated before the next, because the commands sent to the main frame act on the active one.
// The contour copied from the wrinkle frame is needed later by the microrelief frame.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  // A rough profile and a grooved surface.
  auto* profile = program_child::Filled(new CKXMatrix16(2048, 1), u"Rough");
  // A sum of 14 cosines, each 1.5 times as frequent as the one before and about 0.82 times as
  // high: n = 0 makes one cycle over the profile, n = 13 about 195 cycles at 0.07 of the height.
  // Detail at many scales gives a fractal dimension between 1 and 2, which is checked below.
  for (int i = 0; i < 2048; ++i) {
    double z = 0;
    for (int n = 0; n < 14; ++n) z += std::pow(1.5, -0.5 * n) * std::cos(2 * 3.14159265 * std::pow(1.5, n) * i / 2048 + n);
    profile->At(i, 0) = std::lround(500 * z);
  }
  profile->RecomputeZRange();
  auto* surface = program_child::Filled(new CKXMatrix16(80, 60), u"Grooves");
  // A V-shaped groove along the whole height: -2000 in column 40, rising by 200 a column to 0 at
  // columns 30 and 50, flat elsewhere.
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 80; ++i) surface->At(i, j) = std::abs(i - 40) < 10 ? -200 * (10 - std::abs(i - 40)) : 0;
  surface->RecomputeZRange();
  for (CKXMatrix16* m : {profile, surface}) doc->AddToBank(nullptr, m, FALSE);
  // The Studies commands work on the current studiable, so it is chosen here and changed to the
  // surface before the other two studies are made.
  doc->m_pCurrentStudiable = profile;
  Note("fractal enabled=%g\n", program_child::Enabled(main, ID_STUDIES_FRACTAL));
  main->SendMessage(WM_COMMAND, ID_STUDIES_FRACTAL);
  auto* fractal = NewestFrame<CFractalPlotReserve>(doc);
  if (!fractal) std::_Exit(5);
  // The fractal frame: activated by a click, its bar, the envelopes, a resolution picked.
  study_frame_steps::ClickPage(view, fractal->GetRect().CenterPoint());
  Note("fractal active=%g", view->GetActiveReserve() == fractal);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41041, 42397, 0, 41038, 41039, 41040, 0, 41046, 0, 42386, 42387, 0,
                                                 42388, 0, 41076}));
  main->SendMessage(WM_COMMAND, ID_FRACTAL_ENVELOPES);
  Note("envelopes=%g checked=%g", fractal->m_nMethod == 2, program_child::Update(main, ID_FRACTAL_ENVELOPES).m_nCheck);
  Note(" dimension=%g\n", fractal->m_dDimension > 1 && fractal->m_dDimension < 2);
  main->SendMessage(WM_COMMAND, ID_FRACTAL_RELATIVE);
  Note("relative=%g\n", fractal->m_nMethod == 3);
  // Leaves the relative method again, so the resolution is picked with the boxes method in force.
  main->SendMessage(WM_COMMAND, ID_FRACTAL_BOXES);
  // The automatic command ids are shared between lists, and this field says which list the next
  // one belongs to. No list is opened here, so the field is set by hand before the command is
  // sent.
  fractal->m_nPendingFillInCommand = ID_FRACTAL_RESOLUTION;
  // Chooses a level other than the present one, 2 if it is 3 and otherwise 3, so the check can't
  // succeed without a change.
  const int level = fractal->m_nIterations == 3 ? 2 : 3;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + level);
  Note("level=%g\n", fractal->m_nIterations == level);
  bool published = false;
  // Looks for the result by both the frame's id and its name. The value must equal the frame's
  // dimension exactly, and as this comes after the new resolution, an outdated published value
  // would show.
  for (POSITION pos = doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = doc->m_pResultManager->GetHolders().GetNext(pos);
    if (h->m_nOwnerId == fractal->m_nReserveId && h->m_strIdentifier == u"Fractal dimension: (2D)")
      published = h->m_dValue == fractal->m_dDimension;
  }
  Note("published=%g\n", published);
  SaveMainWindowPicture("fractal_active.png");
  Note("fractal menu=%g\n", study_frame_driving::SaveContextMenu(main, fractal, g_dir, "fractal_context_menu.png"));
  view->DeactivateActiveReserve();

  doc->m_pCurrentStudiable = surface;
  Note("wrinkle enabled=%g complexity enabled=%g\n", program_child::Enabled(main, ID_STUDIES_WRINKLE),
       program_child::Enabled(main, ID_STUDIES_VISUAL_IMPACT));
  main->SendMessage(WM_COMMAND, ID_STUDIES_WRINKLE);
  main->SendMessage(WM_COMMAND, ID_STUDIES_VISUAL_IMPACT);
  // Also checks that the two new commands left the fractal frame as the only one of its class.
  Note("frames=%g %g", CountFrames(doc, RUNTIME_CLASS(CFractalPlotReserve)),
       CountFrames(doc, RUNTIME_CLASS(CWrinkleMeasureReserve)));
  Note(" %g\n", CountFrames(doc, RUNTIME_CLASS(CComplexityReserve)));
  auto* wrinkle = NewestFrame<CWrinkleMeasureReserve>(doc);
  auto* complexity = NewestFrame<CComplexityReserve>(doc);
  if (!wrinkle || !complexity) std::_Exit(5);
  view->Invalidate();
  SaveMainWindowPicture("fractal_wrinkle_frames.png");

  // The wrinkle: activated, a rectangle across the groove, "Measure...".
  Click(view, At(wrinkle, 0.98, 0.98));
  Note("wrinkle active=%g", view->GetActiveReserve() == wrinkle);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41006, 0, 41173, 41174, 0, 41042, 41043,
                                                 41044, 0, 41045, 0, 41077, 0, 41076}));
  // Drops the contour the frame started with, so the four points counted afterwards are the four
  // clicked.
  wrinkle->ResetContour();
  // The corners run round a rectangle from 20 to 80 percent of the width. The groove lies between
  // columns 30 and 50 of 80, about 38 to 63 percent, so the rectangle crosses it completely with
  // flat surface on both sides.
  for (CPoint p : {At(wrinkle, 0.2, 0.3), At(wrinkle, 0.8, 0.3), At(wrinkle, 0.8, 0.7), At(wrinkle, 0.2, 0.7)})
    Click(view, p);
  // Printed before the button is pressed: a closed set of points alone must not measure anything,
  // so measured=0 is expected here and 1 after the click.
  Note("points=%g measured=%g", wrinkle->GetContourPointCount(), wrinkle->m_bMeasured);
  Click(view, wrinkle->GetButtonRect(wrinkle->GetResultsRect()).CenterPoint());
  Note(" then=%g depth=%g\n", wrinkle->m_bMeasured, wrinkle->m_dDepth > 0 && wrinkle->m_dVolume > 0);
  Note("copy enabled=%g", program_child::Enabled(main, ID_HOLE_COPY_CONTOUR));
  // Paste is checked only after the copy, and the contour has to outlast this frame's deactivation
  // to be pasted into the microrelief frame.
  main->SendMessage(WM_COMMAND, ID_HOLE_COPY_CONTOUR);
  Note(" paste enabled=%g\n", program_child::Enabled(main, ID_HOLE_PASTE_CONTOUR));
  SaveMainWindowPicture("wrinkle_active.png");
  Note("wrinkle menu=%g\n", study_frame_driving::SaveContextMenu(main, wrinkle, g_dir, "wrinkle_context_menu.png"));
  view->DeactivateActiveReserve();

  // The microrelief: the wrinkle's contour pasted, then excluded.
  Click(view, At(complexity, 0.98, 0.98));
  Note("complexity active=%g", view->GetActiveReserve() == complexity);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41006, 0, 41173, 41174, 0, 41042, 41043,
                                                 41044, 0, 41045, 0, 41077, 0, 41076}));
  // Emptied first, so the four points found after the paste can only be the wrinkle's.
  complexity->ResetContour();
  main->SendMessage(WM_COMMAND, ID_HOLE_PASTE_CONTOUR);
  Note("pasted=%g shown=%g", complexity->GetContourPointCount(), complexity->m_bResultsShown);
  // Taken before "Exclude" is pressed; afterwards the area must be smaller, as the pasted
  // rectangle no longer counts.
  const double whole = complexity->m_dHorizontalArea;
  Click(view, complexity->GetButtonRect(CComplexityReserve::BUTTON_EXCLUDE, complexity->GetResultsRect()).CenterPoint());
  Note(" shown=%g smaller=%g\n", complexity->m_bResultsShown, complexity->m_dHorizontalArea < whole);
  SaveMainWindowPicture("complexity_active.png");
  Note("complexity menu=%g\n",
       study_frame_driving::SaveContextMenu(main, complexity, g_dir, "complexity_context_menu.png"));
  view->DeactivateActiveReserve();

  // Saved and opened again: the three frames, the wrinkle measured again, the region kept.
  const CString path = CString::FromUtf8((g_dir + "/Relief.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  // A second document beside the first, which stays open so that its frames can serve as the
  // reference for the reopened ones.
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" frames=%g", CountFrames(&reopened, RUNTIME_CLASS(CFractalPlotReserve)) +
                         CountFrames(&reopened, RUNTIME_CLASS(CWrinkleMeasureReserve)) +
                         CountFrames(&reopened, RUNTIME_CLASS(CComplexityReserve)));
  auto* w = NewestFrame<CWrinkleMeasureReserve>(&reopened);
  auto* c = NewestFrame<CComplexityReserve>(&reopened);
  // The volume is allowed a difference below 1e-12, while the area with the excluded region has to
  // come back exactly equal. A missing frame gives 0 instead of a crash, since the pointers are
  // tested first.
  Note(" wrinkle=%g", w && w->m_bMeasured && std::fabs(w->m_dVolume - wrinkle->m_dVolume) < 1e-12);
  Note(" region=%g\n", c && c->m_pSelection && c->m_dHorizontalArea == complexity->m_dHorizontalArea);
  // The notes are written out once, at the end, for the test to match; a start that stops early
  // with code 4 or 5 fails on its exit code.
  study_frame_driving::WriteNotes();
}

}  // namespace fractal_wrinkle_frames_test

TEST(FractalWrinkleFrames, MadeByTheStudiesCommandsDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = fractal_wrinkle_frames_test;
  t::g_dir = program_child::Folder("quorlands-fractal-wrinkle", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "fractal enabled=1\nfractal active=1 its toolbar=1\nenvelopes=1 checked=1 dimension=1\nrelative=1\n"
              "level=1\npublished=1\nfractal menu=1\nwrinkle enabled=1 complexity enabled=1\nframes=1 1 1\n"
              "wrinkle active=1 its toolbar=1\npoints=4 measured=0 then=1 depth=1\ncopy enabled=1 paste enabled=1\n"
              "wrinkle menu=1\n"
              "complexity active=1 its toolbar=1\npasted=4 shown=0 shown=1 smaller=1\ncomplexity menu=1\n"
              "saved=1 opened=1 frames=3 wrinkle=1 region=1\n");
}
