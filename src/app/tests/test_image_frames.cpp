// The image frames in the started program: Studies > "Ph&oto Simulation", "Contour &Diagram" and
// "Series of Images" make their frames, which take their commands, popup picks and timer steps through
// the main frame and the page view; binarizing a surface and converting it into a disc open the
// binary image and disc frames by themselves; the document keeps every frame. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "BankItem.h"
#include "BinaryImageReserve.h"
#include "DialogTestKit.h"
#include "DiscImageReserve.h"
#include "ImageSeriesReserve.h"
#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "LevelReserve.h"
#include "PhotoReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_driving.h"
#include "resource.h"

namespace image_frames_test {

using study_frame_driving::CountFrames;
using study_frame_driving::FourBumps;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;
using study_frame_steps::ClickPage;
using study_frame_steps::MakeStudy;

// Where this run's files go. The test sets it before the child process starts, so Drive finds it
// there, writes Images.qrl into it and reads that file back.
std::string g_dir;

// Sends the animation ticks directly instead of waiting for a real timer, so that n calls give n
// steps whatever the speed of the machine. SendMessage returns after the view has handled the
// tick, and the caller can check the frame at once.
void Timer(CKXView* view, int n) {
  for (int i = 0; i < n; ++i) view->SendMessage(WM_TIMER, ID_VIEW_ANIMATION_TIMER);
}

// A pick in the frame's popup of the command, as the dropped popup sends it.
void PickItem(CMainFrame* main, CReserve* frame, UINT nPopup, int k) {
  // The popups share one range of item commands starting at KX_FIRST_AUTO_COMMAND, so the number
  // sent doesn't tell whose item it is. The frame's pending command does, and it has to be set
  // before the message goes out. k counts from 0.
  frame->m_nPendingFillInCommand = nPopup;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + k);
}

// Takes a photo frame from its making through light, angles and rotation and back again. The order
// is part of the test: rotation is disabled in the new frame and starts after the light is on, and
// the azimuth is picked first so that the timer steps can be counted from a known angle.
void Photo(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  bool offered = false;
  auto* f = MakeStudy<CPhotoReserve>(main, doc, FourBumps(), ID_STUDIES_PHOTO, offered);
  Note("photo offered=%g frame=%g", offered, f && f->m_pImageCache);
  // Nothing below can run without the frame. An exit code other than 0 fails the test, and the
  // code tells where it ended: 4 for the start, 5 photo, 6 contour, 7 series, 8 operators.
  if (!f) std::_Exit(5);
  ClickPage(view, f->GetRect().CenterPoint());
  Note(" active=%g", view->GetActiveReserve() == f);
  Note(" bar=%g\n", StudyBarShows(main, {41014, 0, 41041, 0, 41163, 0, 41055, 0, 41007, 41008, 0, 41013, 0, 41057,
                                         41056, 0, 41244, 41245, 0, 41077}));
  Note("rotate disabled=%g", !program_child::Enabled(main, ID_PHOTO_ROTATE));
  main->SendMessage(WM_COMMAND, ID_PHOTO_WITH_LIGHT);
  Note(" lit=%g", !f->m_bAlgoMac && program_child::Update(main, ID_PHOTO_WITH_LIGHT).m_nCheck == 1);
  // "Alpha" drops its popup under its button; its item 3 is 30 degrees.
  study_frame_steps::CloseNextPopup("image_frames_alpha_popup.png");
  // No PickItem here: the command itself drops the popup and is expected to leave the frame
  // waiting for the pick that follows. The closing is arranged beforehand because the popup comes
  // up while this message is being handled.
  main->SendMessage(WM_COMMAND, ID_SURFACE_ALPHA);
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 3);
  Note(" alpha=%g\n", f->m_Light.nAzimuth == 30 && study_frame_steps::PopupsShown() == 1);
  main->SendMessage(WM_COMMAND, ID_PHOTO_ROTATE);
  Note("turning=%g", f->m_bTurning && program_child::Update(main, ID_PHOTO_ROTATE).m_nCheck == 1);
  // From 30 degrees, three ticks of 10 degrees each give the 60 checked below.
  Timer(view, 3);
  Note(" turned=%g\n", f->m_Light.nAzimuth == 60);
  study_frame_steps::OpenContextMenu(view, view->PageToClient(f->GetRect().CenterPoint()),
                                     "image_frames_photo_context_menu.png");
  // Both picks are made while the light is still turning. The intensity is a floating-point value
  // and is compared within a tolerance, the elevation exactly.
  PickItem(main, f, ID_SURFACE_BETA, 9);
  PickItem(main, f, ID_SURFACE_INTENSITY, 0);
  Note("beta=%g intensity=%g", f->m_Light.nElevation == 45, std::fabs(f->m_Light.dIntensity - 1.7) < 1e-9);
  view->Invalidate();
  SaveMainWindowPicture("image_frames_photo.png");
  // Going back to diffused light has to end the rotation as well. KillTimer returns FALSE when the
  // view has no timer of that number, so a 0 shows that it had already been stopped, and either
  // way none is left running for the next steps.
  main->SendMessage(WM_COMMAND, ID_PHOTO_WITHOUT_LIGHT);
  Note(" diffused=%g still=%g", f->m_bAlgoMac, !f->m_bTurning);
  Note(" timer left=%g\n", view->KillTimer(ID_VIEW_ANIMATION_TIMER));
  // A turning light stops when the frame is left.
  main->SendMessage(WM_COMMAND, ID_PHOTO_WITH_LIGHT);
  main->SendMessage(WM_COMMAND, ID_PHOTO_ROTATE);
  view->DeactivateActiveReserve();
  Note("left: still=%g timer left=%g\n", !f->m_bTurning, view->KillTimer(ID_VIEW_ANIMATION_TIMER));
}

// Unlike the photo frame, the contour frame isn't asked for its image right after it is made. The
// cache is looked at in the end, once the page has been pictured with the new rendering, levels
// and background.
void Contour(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  bool offered = false;
  auto* f = MakeStudy<CLevelReserve>(main, doc, FourBumps(), ID_STUDIES_CONTOUR_DIAGRAM, offered);
  Note("contour offered=%g frame=%g", offered, f != nullptr);
  if (!f) std::_Exit(6);
  ClickPage(view, f->GetRect().CenterPoint());
  Note(" active=%g", view->GetActiveReserve() == f);
  Note(" bar=%g\n", StudyBarShows(main, {41014, 0, 41041, 41250, 0, 41163, 0, 41015, 41158, 41159, 0, 41055, 41006, 0,
                                         41042, 41043, 0, 41045, 0, 41077}));
  main->SendMessage(WM_COMMAND, ID_LEVEL_COLOR_BACKGROUND);
  Note("bands=%g", f->m_Rendering == 1 && program_child::Update(main, ID_LEVEL_COLOR_BACKGROUND).m_nCheck == 1);
  study_frame_steps::CloseNextPopup("image_frames_levels_popup.png");
  main->SendMessage(WM_COMMAND, ID_STUDY_SLICES);
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 8);
  Note(" levels=%g", f->m_NbColors == -10);
  // Colour 7 is accepted here as the transparent background, while the grain and disc popups
  // further down are sent the same number as a cell to ignore.
  PickItem(main, f, ID_STUDY_IMAGE_BK_COLOR, 7);
  Note(" transparent=%g", f->m_ImageBkColor == 7);
  study_frame_steps::OpenContextMenu(view, view->PageToClient(f->GetRect().CenterPoint()),
                                     "image_frames_contour_context_menu.png");
  view->Invalidate();
  SaveMainWindowPicture("image_frames_contour.png");
  Note(" drawn=%g\n", f->m_pImageCache != nullptr);
}

CKXMatrix16Series* ThreeSurfaces() {
  auto* s = new CKXMatrix16Series(0);
  for (int k = 0; k < 3; ++k) {
    CKXMatrix16* m = FourBumps();
    // The surfaces are the same bumps at one third, two thirds and full height: a sample of 300
    // becomes 100, 200 and 300. The product comes before the division because (k + 1) / 3 alone is
    // an integer division and gives 0 for the first two.
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = m->GetSamples()[i] * (k + 1) / 3;
    // The samples were written straight into the buffer, so the height range has to be worked out
    // again from them.
    m->RecomputeZRange();
    s->InsertProfile(k, m);
  }
  s->SetName(u"Three");
  return s;
}

void Series(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  bool offered = false;
  auto* f = MakeStudy<CImageSeriesReserve>(main, doc, ThreeSurfaces(), ID_STUDIES_IMAGE_SERIES, offered);
  Note("series offered=%g frame=%g", offered, f && f->m_pImageCache);
  if (!f) std::_Exit(7);
  ClickPage(view, f->GetRect().CenterPoint());
  Note(" active=%g\n", view->GetActiveReserve() == f);
  main->SendMessage(WM_COMMAND, ID_SERIES_NEXT);
  Note("next=%g", f->m_nCurrent == 1);
  // From 1, the first step goes back to 0 and the second passes the start and lands on 2, the last
  // of the three.
  main->SendMessage(WM_COMMAND, ID_SERIES_PREVIOUS);
  main->SendMessage(WM_COMMAND, ID_SERIES_PREVIOUS);
  Note(" previous wraps=%g", f->m_nCurrent == 2);
  main->SendMessage(WM_COMMAND, ID_SERIES_CINEMA);
  // The cinema goes on from 2: the first tick wraps to 0 and the second reaches 1.
  Timer(view, 2);
  Note(" cinema=%g timer wraps=%g\n", program_child::Update(main, ID_SERIES_CINEMA).m_nCheck == 1, f->m_nCurrent == 1);
  struct Rendering {
    UINT id;
    int n;
  };
  // One flag covers the whole list and stays false after the first miss. For each rendering the
  // frame's number, the check mark of its command and a built image must agree.
  bool all = true;
  for (Rendering r : {Rendering{ID_LEVEL_COLOR_BACKGROUND, 2}, Rendering{ID_LEVEL_COLOR_CURVES, 3},
                      Rendering{ID_PHOTO_WITHOUT_LIGHT, 4}, Rendering{ID_PHOTO_WITH_LIGHT, 5},
                      Rendering{ID_SERIES_COLOUR_SCALE_IMAGE, 1}}) {
    main->SendMessage(WM_COMMAND, r.id);
    all = all && f->m_nRendering == r.n && program_child::Update(main, r.id).m_nCheck == 1 && f->m_pImageCache;
  }
  Note("renderings=%g", all);
  // Sent while the cinema is still on. The mean is a single image, so the animation has to end,
  // its timer has to go and the step to the next image has to be disabled.
  main->SendMessage(WM_COMMAND, ID_SERIES_MEAN_IMAGE);
  Note(" mean=%g stopped=%g", f->m_bMeanImage && f->m_pMean, !f->m_bAnimation);
  Note(" next disabled=%g", !program_child::Enabled(main, ID_SERIES_NEXT));
  Note(" timer left=%g\n", view->KillTimer(ID_VIEW_ANIMATION_TIMER));
  study_frame_steps::OpenContextMenu(view, view->PageToClient(f->GetRect().CenterPoint()),
                                     "image_frames_series_context_menu.png");
  view->Invalidate();
  SaveMainWindowPicture("image_frames_series.png");
}

// An operator on the surface through its dialog, ended by the script: the bank's newest item.
CBankItem* RunOperator(CMainFrame* main, CKXDocument* doc, CKXObject* surface, UINT nID, CDialogScript script) {
  // The operator works on the document's current studiable, so the surface is set again at each
  // call and the second operator doesn't get the first one's result. The script runner must exist
  // before the command is sent, because the dialog opens and closes inside SendMessage. If nothing
  // was added, the last item is an older one, which is why the callers compare it with the
  // studiable of the new frame.
  doc->m_pCurrentStudiable = surface;
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  main->SendMessage(WM_COMMAND, nID);
  return doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
}

void Operators(CMainFrame* main, CKXDocument* doc, CKXView* view) {
  CKXMatrix16* surface = FourBumps();
  doc->AddToBank(nullptr, surface, FALSE);
  CBankItem* binary = RunOperator(main, doc, surface, ID_OP_BINARIZATION, CDialogScript().Click(IDOK));
  auto* b = study_frame_steps::NewestFrame<CBinaryImageReserve>(doc);
  Note("binary frame=%g labelled=%g", b && binary && b->GetNodeStudiable() == binary->m_pStudiable,
       b && b->m_pImageCache);
  CBankItem* disc = RunOperator(main, doc, surface, ID_OP_SURFACE_TO_DISC,
                                CDialogScript().Type(IDC_GET_VALUE_EDIT, u"30").Leave(IDC_GET_VALUE_EDIT).Key(VK_RETURN));
  auto* d = study_frame_steps::NewestFrame<CDiscImageReserve>(doc);
  Note(" disc frame=%g\n", d && disc && d->GetNodeStudiable() == disc->m_pStudiable);
  if (!b || !d) std::_Exit(8);
  // The binary image's colours: the no-colour cell of the grains' popup is ignored.
  view->DeactivateActiveReserve();
  ClickPage(view, b->GetRect().CenterPoint());
  PickItem(main, b, ID_SURFACE_GRAIN_BACKGROUND, 5);
  PickItem(main, b, ID_SURFACE_GRAIN_COLOR, 7);
  Note("grains: active=%g background=%g", view->GetActiveReserve() == b, b->m_GrainBkColor == 5);
  PickItem(main, b, ID_SURFACE_GRAIN_COLOR, 3);
  Note(" colour=%g\n", b->m_FrColor == 3);
  study_frame_steps::OpenContextMenu(view, view->PageToClient(b->GetRect().CenterPoint()),
                                     "image_frames_binary_context_menu.png");
  view->DeactivateActiveReserve();
  ClickPage(view, d->GetRect().CenterPoint());
  // Points and interpolated share one flag: this command clears it and the next one sets it again.
  main->SendMessage(WM_COMMAND, ID_DISC_POINTS);
  Note("disc: active=%g points=%g", view->GetActiveReserve() == d,
       !d->m_bInterpolated && program_child::Update(main, ID_DISC_POINTS).m_bRadio == TRUE);
  main->SendMessage(WM_COMMAND, ID_DISC_INTERPOLATED);
  // The 7 must leave the centre colour at 0; the 12 sent afterwards shows that the same popup does
  // take a real colour.
  PickItem(main, d, ID_DISC_BACKGROUND_COLOR, 7);
  Note(" interpolated=%g ignored=%g", d->m_bInterpolated, d->m_BkCenterColor == 0);
  PickItem(main, d, ID_DISC_BACKGROUND_COLOR, 12);
  main->SendMessage(WM_COMMAND, ID_STUDY_GRADUATIONS);
  Note(" colour=%g graduations=%g\n", d->m_BkCenterColor == 12, d->m_bWithGrid);
  study_frame_steps::OpenContextMenu(view, view->PageToClient(d->GetRect().CenterPoint()),
                                     "image_frames_disc_context_menu.png");
  view->DeactivateActiveReserve();
  view->Invalidate();
  SaveMainWindowPicture("image_frames_operators.png");
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  Photo(main, doc, view);
  Contour(main, doc, view);
  Series(main, doc, view);
  // Series leaves its frame active, so it is left here before the operators make theirs.
  view->DeactivateActiveReserve();
  Operators(main, doc, view);

  const CString path = CString::FromUtf8((g_dir + "/Images.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  {
    // A second document reads the file, so the frames counted come from disk and not from the
    // document that was saved. Exactly one of each kind is wanted: 0 would be a lost frame and 2 a
    // doubled one.
    CKXDocument reopened;
    Note(" opened=%g", reopened.OnOpenDocument(path));
    Note(" kept=%g\n", CountFrames(&reopened, RUNTIME_CLASS(CPhotoReserve)) == 1 &&
                           CountFrames(&reopened, RUNTIME_CLASS(CLevelReserve)) == 1 &&
                           CountFrames(&reopened, RUNTIME_CLASS(CImageSeriesReserve)) == 1 &&
                           CountFrames(&reopened, RUNTIME_CLASS(CBinaryImageReserve)) == 1 &&
                           CountFrames(&reopened, RUNTIME_CLASS(CDiscImageReserve)) == 1);
  }
  study_frame_driving::WriteNotes();
}

}  // namespace image_frames_test

TEST(ImageFrames, PhotoContourSeriesBinaryAndDiscFramesDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = image_frames_test;
  t::g_dir = program_child::Folder("quorlands-image-frames", "");
  // The text is matched against what the child writes to stderr. Checks are printed as 1 or 0 in
  // the order they run, so moving a Note means moving its entry here too. The "timer left" entries
  // are the ones that should be 0.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "photo offered=1 frame=1 active=1 bar=1\n"
              "rotate disabled=1 lit=1 alpha=1\n"
              "turning=1 turned=1\n"
              "beta=1 intensity=1 diffused=1 still=1 timer left=0\n"
              "left: still=1 timer left=0\n"
              "contour offered=1 frame=1 active=1 bar=1\n"
              "bands=1 levels=1 transparent=1 drawn=1\n"
              "series offered=1 frame=1 active=1\n"
              "next=1 previous wraps=1 cinema=1 timer wraps=1\n"
              "renderings=1 mean=1 stopped=1 next disabled=1 timer left=0\n"
              "binary frame=1 labelled=1 disc frame=1\n"
              "grains: active=1 background=1 colour=1\n"
              "disc: active=1 points=1 interpolated=1 ignored=1 colour=1 graduations=1\n"
              "saved=1 opened=1 kept=1\n");
}
