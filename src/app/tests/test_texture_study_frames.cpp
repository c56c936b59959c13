// The texture studies in the started program: Studies > "Texture direction", "Texture Isotropy" and
// "Averaged Power Spectrum Density" on a grooved surface, the last also on a sine profile; their
// study bars, smoothing, band, zoom and loops through the main frame with their update states, the
// isotropy threshold dragged down the strip, a replaced studiable recomputing all three, and the
// document keeping them. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DSPReserve.h"
#include "IsotropyReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "RosaceReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_driving.h"
#include "resource.h"

namespace texture_study_frames_test {

using study_frame_driving::Drag;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;
using study_frame_steps::ClickPage;
using study_frame_steps::MakeStudy;

// Set by the test before the child process is forked, so Drive, which takes just the application,
// finds the folder its document is saved in.
std::string g_dir;

// Grooves of 16 points along X (kx cycles) and Y (ky cycles) on 128 x 128 points of 1 µm.
CKXMatrix16* Grooves(int kx, int ky, const char16_t* name) {
  // The cosine is scaled to whole heights from -1000 to 1000. With kx = 8 and ky = 0 the phase
  // passes 8 cycles over 128 columns, so a crest comes at i = 0, 16, 32 and so on, the same on
  // each row.
  auto* m = program_child::Filled(new CKXMatrix16(128, 128), name);
  for (int j = 0; j < 128; ++j)
    for (int i = 0; i < 128; ++i) m->At(i, j) = std::lround(1000 * std::cos(2 * M_PI * (kx * i + ky * j) / 128.0));
  m->RecomputeZRange();
  return m;
}

// A profile is a matrix of one row. The 1201 points cover 30 whole periods of 40 points and end on
// the zero that opens the next one, with heights from -800 to 800.
CKXMatrix16* Sine() {
  auto* m = program_child::Filled(new CKXMatrix16(1201, 1), u"Sine");
  for (int i = 0; i < 1201; ++i) m->At(i, 0) = std::lround(800 * std::sin(2 * M_PI * i / 40.0));
  m->RecomputeZRange();
  return m;
}

// Searches the result manager for the value that the given frame published under this label,
// matching both the owner's id and the text. The first match wins, and -1 stands for no match.
double Published(CKXDocument* doc, const CReserve* f, const CString& name) {
  for (POSITION pos = doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = doc->m_pResultManager->GetHolders().GetNext(pos);
    if (h->m_nOwnerId == f->m_nReserveId && h->m_strLabel == name) return h->m_dValue;
  }
  return -1;
}

// Runs in the child. Each stage adds its notes, and the test compares them with one expected
// string, so an added or moved Note has to be matched there. The exit codes 4 to 8 tell which
// stage had no document, view or frame to go on with.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  bool offered = false;
  CKXMatrix16* grooves = Grooves(8, 0, u"Grooves");
  auto* rosace = MakeStudy<CRosaceReserve>(main, doc, grooves, ID_STUDIES_TEXTURE_DIRECTION, offered);
  Note("direction offered=%g frame=%g", offered, rosace && rosace->m_pAngularProfile);
  if (!rosace) std::_Exit(5);
  ClickPage(view, rosace->GetRect().CenterPoint());
  Note(" bar=%g\n", StudyBarShows(main, {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, 0, ID_STUDY_AXES_COLOR,
                                          ID_ROSACE_GRAPH_COLOR, ID_STUDY_TEXT_COLOR, 0, ID_STUDY_LINES, 0,
                                          ID_ROSACE_POLAR_VIEW, ID_ROSACE_CARTESIAN_VIEW, 0, ID_STUDY_SMOOTHING, 0,
                                          ID_ROSACE_MIN_THRESHOLD, ID_ROSACE_MAX_THRESHOLD, 0, ID_STUDY_PARAMETER_LIST}));
  main->SendMessage(WM_COMMAND, ID_STUDY_SMOOTHING);
  Note("smoothing=%g", rosace->m_bSmoothing && program_child::Update(main, ID_STUDY_SMOOTHING).m_nCheck == 1);
  // The automatic commands are shared by the drop-down lists, here the band threshold and later
  // the zoom, so the pending command has to name the list first. Offset 2 picks 10 as the minimum
  // threshold.
  rosace->m_nPendingFillInCommand = ID_ROSACE_MIN_THRESHOLD;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 2);
  Note(" band=%g", rosace->m_nMinFrequencyThreshold == 10 && rosace->m_pAngularProfile);
  main->SendMessage(WM_COMMAND, ID_ROSACE_CARTESIAN_VIEW);
  Note(" cartesian=%g\n", rosace->m_bCartesianView && program_child::Update(main, ID_ROSACE_CARTESIAN_VIEW).m_nCheck == 1);
  // Kept for the comparison after the grooves have been turned.
  const double first = rosace->m_dDirections[0];
  view->Invalidate();
  SaveMainWindowPicture("texture_direction.png");
  study_frame_steps::OpenContextMenu(view, view->PageToClient(rosace->GetRect().CenterPoint()),
                                     "texture_direction_context_menu.png");

  // The grooves are in the bank already, so the study command is sent directly and the current
  // studiable names the surface it works on.
  doc->m_pCurrentStudiable = grooves;
  main->SendMessage(WM_COMMAND, ID_STUDIES_ISOTROPY);
  auto* isotropy = study_frame_steps::NewestFrame<CIsotropyReserve>(doc);
  Note("isotropy frame=%g", isotropy && isotropy->m_pHalf);
  if (!isotropy) std::_Exit(6);
  ClickPage(view, isotropy->GetRect().CenterPoint());
  Note(" bar=%g", StudyBarShows(main, {ID_STUDY_BACKGROUND_COLOR, 0, ID_STUDY_AXES_COLOR, ID_STUDY_TEXT_COLOR,
                                        ID_ISOTROPY_LOBE_COLOR, ID_STUDY_LOW_SLICE_COLOR, ID_SLICE_HIGH_COLOR, 0,
                                        ID_STUDY_NORMALIZE, 0, ID_STUDY_PARAMETER_LIST}));
  const CRect full = isotropy->FullGraphArea();
  // A point on the threshold strip: 5 units left of the text column at the right edge, at the
  // height where the marker stands now.
  const CPoint marker(full.right - CIsotropyReserve::kStripTextWidth - 5, isotropy->MarkerY(full));
  const double before = Published(doc, isotropy, u"Isotropy (form removed)");
  // The drop lies 30 units below the graph, so the threshold has to stop at ThresholdMin and not
  // follow the mouse past the end.
  Drag(view, marker, CPoint(marker.x, full.bottom + 30));
  Note(" dragged to the bottom=%g republished=%g\n", isotropy->m_nHighThreshold == isotropy->ThresholdMin(),
       Published(doc, isotropy, u"Isotropy (form removed)") != before);
  view->Invalidate();
  SaveMainWindowPicture("texture_isotropy.png");
  study_frame_steps::OpenContextMenu(view, view->PageToClient(CPoint(full.left + 5, full.top + 5)),
                                     "texture_isotropy_context_menu.png");

  doc->m_pCurrentStudiable = grooves;
  main->SendMessage(WM_COMMAND, ID_STUDIES_AVERAGED_PSD);
  auto* surfaceDensity = study_frame_steps::NewestFrame<CDSPReserve>(doc);
  Note("surface density=%g", surfaceDensity && surfaceDensity->m_pZoomedSpectrum);
  if (!surfaceDensity) std::_Exit(7);
  ClickPage(view, surfaceDensity->GetRect().CenterPoint());
  // The same command is looked up for both density frames: disabled after the click on the
  // surface's frame, enabled after the click on the profile's.
  Note(" loops=%g", program_child::Enabled(main, ID_DSP_LOOPS) == FALSE);
  auto* density = MakeStudy<CDSPReserve>(main, doc, Sine(), ID_STUDIES_AVERAGED_PSD, offered);
  Note(" profile offered=%g frame=%g", offered, density && density->m_pZoomedSpectrum);
  if (!density) std::_Exit(8);
  ClickPage(view, density->GetRect().CenterPoint());
  Note(" loops=%g", program_child::Enabled(main, ID_DSP_LOOPS) == TRUE);
  Note(" bar=%g\n", StudyBarShows(main, {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, 0, ID_STUDY_AXES_COLOR,
                                          ID_STUDY_CURVE_COLOR, ID_ABBOTT_FILL_COLOR, ID_STUDY_TEXT_COLOR, 0,
                                          ID_STUDY_LINES, 0, ID_SPECTRUM_WINDOW, 0, ID_SPECTRUM_ZOOM, 0, ID_DSP_LOOPS,
                                          ID_STUDY_SMOOTHING}));
  // m_Zoom holds the position in the zoom list and not the factor: offset 1 gives 1, which is the
  // x2 entry.
  density->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 1);
  Note("zoom x2=%g", density->m_Zoom == 1);
  main->SendMessage(WM_COMMAND, ID_SPECTRUM_WINDOW);
  Note(" window=%g\n", program_child::Update(main, ID_SPECTRUM_WINDOW).m_nCheck == 1);
  view->Invalidate();
  SaveMainWindowPicture("texture_density.png");
  study_frame_steps::OpenContextMenu(view, view->PageToClient(density->GetRect().CenterPoint()),
                                     "texture_density_context_menu.png");
  Note("menus=%g\n", study_frame_steps::PopupsShown() == 3);

  // Grooves along Y in place of those along X: every frame on them computes again.
  const CKXMatrix16* spectrum = surfaceDensity->m_pSpectrum.get();
  // Both addresses are compared later and not read through, because the frames may drop these
  // matrices when they compute again.
  const CKXMatrix16* half = isotropy->m_pHalf.get();
  // Stays 0 when the grooves are not found, which skips the replacement. An id is one more than
  // the position that ReplaceBankStudiable takes, hence id - 1.
  int id = 0;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* item = doc->m_Bank.GetNext(pos);
    if (item->m_pStudiable == grooves) id = item->m_nId;
  }
  Note("replaced=%g", id > 0 && doc->ReplaceBankStudiable(id - 1, Grooves(0, 8, u"Turned"), FALSE));
  QProcessPendingMessages();
  // The grooves turn by 90 degrees, so the main direction has to move by more than half of that.
  Note(" direction=%g isotropy=%g", std::fabs(rosace->m_dDirections[0] - first) > 45,
       isotropy->m_pHalf && isotropy->m_pHalf.get() != half);
  Note(" density=%g\n", surfaceDensity->m_pSpectrum.get() != spectrum);

  const CString path = CString::FromUtf8((g_dir + "/Texture.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  {
    // A second document loaded from the file shows what was saved, apart from the live frames:
    // smoothing and the zoom position have to come back along with the computed curves.
    CKXDocument reopened;
    Note(" opened=%g", reopened.OnOpenDocument(path));
    auto* r = study_frame_steps::NewestFrame<CRosaceReserve>(&reopened);
    auto* i = study_frame_steps::NewestFrame<CIsotropyReserve>(&reopened);
    auto* d = study_frame_steps::NewestFrame<CDSPReserve>(&reopened);
    Note(" direction=%g isotropy=%g", r && r->m_pAngularProfile && r->m_bSmoothing, i && i->m_pHalf);
    Note(" density=%g\n", d && d->m_pZoomedSpectrum && d->m_Zoom == 1);
  }
  study_frame_driving::WriteNotes();
}

}  // namespace texture_study_frames_test

TEST(TextureStudyFrames, DirectionIsotropyAndDensityDrivenAndKept) {
  // The fast style forks at EXPECT_EXIT instead of running the test program again from its start,
  // so the child has a copy of the globals as they are then. The folder therefore has to be set
  // before it.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = texture_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-texture-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "direction offered=1 frame=1 bar=1\nsmoothing=1 band=1 cartesian=1\n"
              "isotropy frame=1 bar=1 dragged to the bottom=1 republished=1\n"
              "surface density=1 loops=1 profile offered=1 frame=1 loops=1 bar=1\nzoom x2=1 window=1\nmenus=1\n"
              "replaced=1 direction=1 isotropy=1 density=1\n"
              "saved=1 opened=1 direction=1 isotropy=1 density=1\n");
}
