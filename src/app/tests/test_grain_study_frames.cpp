// The grain studies in the started program: Studies > "Measurement of one Grain" and "Parameter
// Distribution" on a binary image make their frames; a grain is clicked through the page view, the
// frames' toolbars and commands reach them through the main frame, the parameter and bars dialogs
// are answered, and the document keeps both frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Axis.h"
#include "BinaryMatrix.h"
#include "DialogTestKit.h"
#include "GrainDistributionReserve.h"
#include "GrainMeasurementReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace grain_study_frames_test {

// Drives the two grain studies in a child process on a small image whose grains are known in
// advance. MakeGrains draws the image, OverPixel turns one of its pixels into a point to click on
// the page, and Drive sends the clicks and commands and notes the state of the frames after each
// step. The test then matches the collected notes against one expected text, so a changed, missing
// or reordered note fails it. The folder is set before the child starts and receives the dialog
// pictures and the saved document.
std::string g_dir;

using study_frame_steps::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

// Squares of 4 x 4 pixels on a 40 x 30 grid, one bar of 12 x 2 and one pixel.
CBinaryMatrix* MakeGrains() {
  auto* m = new CBinaryMatrix(40, 30);
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i) {
      // The remainders repeat a square every 10 pixels: columns 2 to 5, 12 to 15, 22 to 25 and 32
      // to 35, in rows 2 to 5 and 12 to 15. That makes 8 squares; with the bar and the single
      // pixel there are 10 grains, none touching another.
      const bool square = i % 10 >= 2 && i % 10 < 6 && j % 10 >= 2 && j % 10 < 6 && j < 20;
      const bool bar = j >= 24 && j < 26 && i >= 4 && i < 16;
      m->At(i, j) = square || bar || (i == 30 && j == 25) ? BINARY_SET : BINARY_CLEARED;
    }
  for (SHORT axis : {AXIS_X, AXIS_Y}) m->SetStep(axis, 0.001);
  // The range is worked out after the last pixel is written, as the pixels set above decide it.
  m->RecomputeZRange();
  m->SetName(u"Grains");
  return m;
}

// Gives the middle of pixel (i, j) as the frame shows it. Doubling both sides keeps the half pixel
// in whole numbers: with an image 400 wide and 40 pixels across, i = 13 gives 27 * 400 / 80 = 135,
// the middle of 130 to 140. The multiplication comes first so that the division loses less than
// one unit. The frame must have its binary image.
CPoint OverPixel(const CGrainMeasurementReserve& f, int i, int j) {
  const CRect r = f.GetImageRect();
  const CBinaryMatrix* m = f.BinaryImage();
  return CPoint(r.left + (2 * i + 1) * r.Width() / (2 * m->m_nx), r.top + (2 * j + 1) * r.Height() / (2 * m->m_ny));
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CBinaryMatrix* grains = MakeGrains();
  doc->AddToBank(nullptr, grains, FALSE);
  doc->m_pCurrentStudiable = grains;
  Note("offered=%g", program_child::Enabled(main, ID_STUDIES_GRAIN_MEASUREMENT) &&
                         program_child::Enabled(main, ID_STUDIES_GRAIN_DISTRIBUTION));
  main->SendMessage(WM_COMMAND, ID_STUDIES_GRAIN_MEASUREMENT);
  main->SendMessage(WM_COMMAND, ID_STUDIES_GRAIN_DISTRIBUTION);
  auto* one = NewestFrame<CGrainMeasurementReserve>(doc);
  auto* dist = NewestFrame<CGrainDistributionReserve>(doc);
  Note(" frames=%g\n", (one != nullptr) + (dist != nullptr));
  if (!one || !dist) std::_Exit(5);
  // Once the studies have run, the highest value in the image is the number of grains, 10. Label 0
  // stands for no selection, so the frame must start without one.
  Note("grains=%g none selected=%g\n", grains->GetZMax(), one->m_Grain.m_nLabel == 0);
  view->Invalidate();
  SaveMainWindowPicture("grain_frames.png");

  // The first click activates the frame, the next ones select grains.
  Send(view, WM_LBUTTONDOWN, OverPixel(*one, 0, 0), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, OverPixel(*one, 0, 0));
  Note("active=%g", view->GetActiveReserve() == one);
  Note(" toolbar=%g\n", StudyBarShows(main, {41041, 0, 41252, 41138, 41139, 0, 41077, 0, 41076}));
  // Pixel (13, 3) lies in the second square of the top row, which carries label 2 and covers 4 x 4
  // = 16 pixels.
  Send(view, WM_LBUTTONDOWN, OverPixel(*one, 13, 3), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, OverPixel(*one, 13, 3));
  const CResultHolder* area = doc->m_pResultManager->FindResultByName(one->m_nReserveId, u"Area");
  Note("selected=%g area=%g\n", one->m_Grain.m_nLabel, area ? area->m_dValue : -1);
  // The last pixel of the image belongs to no grain. Clicking it must leave grain 2 selected.
  Send(view, WM_LBUTTONDOWN, OverPixel(*one, 39, 29), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, OverPixel(*one, 39, 29));
  Note("kept=%g\n", one->m_Grain.m_nLabel);
  // A colour through the toolbar command (its popup pictured and closed) and a swatch.
  SaveNextPopupPicture("grain_colour_popup.png");
  main->SendMessage(WM_COMMAND, ID_SURFACE_GRAIN_COLOR);
  // The command number carries the swatch: the first automatic command plus 3 sets colour 3. The
  // background below works alike, with 7 noted as transparent.
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 3);
  Note("grain colour=%g\n", one->m_FrColor);
  SaveNextPopupPicture("grain_background_popup.png");
  main->SendMessage(WM_COMMAND, ID_SURFACE_GRAIN_BACKGROUND);
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 7);
  Note("transparent=%g\n", one->m_ImageBkColor == 7);
  SaveMainWindowPicture("grain_measurement_active.png");
  Note("menu=%g\n", study_frame_driving::SaveContextMenu(main, one, g_dir, "grain_measurement_menu.png"));
  view->DeactivateActiveReserve();

  // The distribution: activated, a parameter chosen, the bars set, the lines hidden.
  const CPoint inside = dist->GetGraphRect(TRUE).CenterPoint();
  Send(view, WM_LBUTTONDOWN, inside, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, inside);
  Note("distribution active=%g", view->GetActiveReserve() == dist);
  Note(" toolbar=%g\n", StudyBarShows(main, {41041, 42397, 0, 41038, 41040, 41048, 0, 41053, 0, 41046, 0, 41076, 0,
                                             41045}));
  {
    CDialogScriptRunner runner;
    int checked = -1;
    // The script runs while the command below is still being handled. The checked button is read
    // first, before the click on another one, so it shows the parameter the dialog opened with; -1
    // would mean that this step never ran.
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) { checked = p->GetCheckedRadioButton(IDC_GRAIN_PARAMETER_AREA, IDC_GRAIN_PARAMETER_COMPACITY); })
                    .Grab((std::filesystem::path(g_dir) / "grain_parameter_dialog.png").string())
                    .ClickRadio(IDC_GRAIN_PARAMETER_FORM)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    Note("opened on area=%g parameter=%g\n", checked == IDC_GRAIN_PARAMETER_AREA, dist->m_nSelectedParameter);
  }
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Type(IDC_BAR_NUMBER, u"4")
                    .Grab((std::filesystem::path(g_dir) / "grain_bars_dialog.png").string())
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_ABBOTT_BARS_SETTINGS);
    // Both values must be 4: the first shows that the setting was taken, the second that the
    // histogram was built again with that many classes. A missing histogram is noted as 0.
    Note("bars=%g classes=%g\n", dist->m_nSlices, dist->m_pHistogram ? dist->m_pHistogram->m_nx : 0);
  }
  main->SendMessage(WM_COMMAND, ID_STUDY_LINES);
  Note("lines=%g\n", dist->m_pXAxis->m_bGrid);
  SaveMainWindowPicture("grain_distribution_active.png");
  Note("distribution menu=%g\n", study_frame_driving::SaveContextMenu(main, dist, g_dir, "grain_distribution_menu.png"));

  // Saved and opened again: the selection and the parameter come back.
  const CString path = CString::FromUtf8((g_dir + "/Grains.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  auto* one2 = NewestFrame<CGrainMeasurementReserve>(&reopened);
  auto* dist2 = NewestFrame<CGrainDistributionReserve>(&reopened);
  // Read from the second document, so both values had to pass through the file. A frame that did
  // not come back is noted as -1, which neither the selected label 2 nor parameter 8 can be
  // mistaken for.
  Note(" selected=%g parameter=%g\n", one2 ? one2->m_Grain.m_nLabel : -1, dist2 ? dist2->m_nSelectedParameter : -1);
  study_frame_driving::WriteNotes();
}

}  // namespace grain_study_frames_test

TEST(GrainStudyFrames, MadeByTheStudiesCommandsClickedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = grain_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-grain-studies", "");
  // The child has to exit with 0, and its error output has to contain a match for this text, which
  // is read as a regular expression. Conditions that hold are noted as 1.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "offered=1 frames=2\ngrains=10 none selected=1\nactive=1 toolbar=1\nselected=2 area=16\nkept=2\n"
              "grain colour=3\ntransparent=1\nmenu=1\ndistribution active=1 toolbar=1\n"
              "opened on area=1 parameter=8\nbars=4 classes=4\nlines=0\ndistribution menu=1\n"
              "saved=1 opened=1 selected=2 parameter=8\n");
}
