// The frequency spectra in the started program: Studies > "&Frequency Spectrum" on a surface and on a
// profile makes their frames; the surface's cross-hair follows a click, a drag and the arrow keys, the
// profile's cursor line a drag and Right; the scale, window and zoom commands come through the main
// frame with their update states, the export answers the save dialog, and the document keeps both
// frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Axis.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ProfileSpectrumReserve.h"
#include "SpectrumReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_driving.h"
#include "resource.h"

namespace frequency_study_frames_test {

using study_frame_driving::Drag;
using study_frame_driving::Note;
using study_frame_steps::ClickPage;
using study_frame_steps::MakeStudy;
using study_frame_steps::Send;

// AnswerSave and Drive are passed as plain function pointers and can capture nothing, so the
// folder reaches them through this global. The test fills it before the child process starts.
std::string g_dir;

// Takes the place of the save dialog through the CFileDialog hook: it puts exactly one path in the
// list and returns TRUE, as if the user had accepted. Drive later looks for a file of this same
// name, so the two must change together.
BOOL AnswerSave(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, CString::FromUtf8((g_dir + "/profile spectrum.txt").c_str()));
  return TRUE;
}

// With several rows the wave has 8 periods along X and 4 along Y with the opposite sign, so its
// peak lies 8 columns right of the zero frequency and 4 rows above it. With one row it is a sine
// of 37 periods. Whole numbers of periods keep each peak on one frequency, which the cursor checks
// rely on.
CKXMatrix16* Waves(int nx, int ny, const char16_t* name) {
  auto* m = program_child::Filled(new CKXMatrix16(nx, ny), name);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m->At(i, j) = std::lround(1000 * (ny > 1 ? std::cos(2 * M_PI * (8.0 * i / nx - 4.0 * j / ny))
                                               : std::sin(2 * M_PI * 37.0 * i / nx)));
  m->RecomputeZRange();
  return m;
}

// Runs in the child process as one sequence in which later steps need the state left by earlier
// ones. The exits with codes 4, 5 and 6 come before WriteNotes, so the exit status tells which
// guard stopped the run.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  bool offered = false;
  auto* surface = MakeStudy<CSpectrumReserve>(main, doc, Waves(64, 64, u"Crossed"), ID_STUDIES_SPECTRUM, offered);
  Note("surface offered=%g frame=%g\n", offered, surface && surface->m_pSpectrumImage);
  if (!surface) std::_Exit(5);
  const CRect square = surface->GetSpectrumSquare(surface->GetRect());
  // The click must come first: it makes the surface's frame the active one, and the keys and
  // commands below name no frame of their own.
  ClickPage(view, square.CenterPoint());
  Note("active=%g", view->GetActiveReserve() == surface);
  // A click on the peak's pixel, then a drag back to the centre.
  const CPoint peak(square.left + (32 + 8) * square.Width() / 64 + 2, square.top + (32 - 4) * square.Height() / 64 + 2);
  Send(view, WM_LBUTTONDOWN, peak, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, peak, 0);
  // The factor turns the frequency back into periods over the 64 points: 125 * 0.064 = 8, the
  // number Waves put along X.
  Note(" on the peak=%g", std::lround(surface->m_dFrequencyX * 0.064) == 8);
  Drag(view, peak, square.CenterPoint());
  Note(" dragged=%g\n", surface->m_dFrequencyX == 0);
  const int x = surface->m_nCursorX;
  view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  // The key has to move the cross-hair right, by whatever amount; the profile's key is held to
  // exactly one index further down.
  Note("right=%g", surface->m_nCursorX > x);
  main->SendMessage(WM_COMMAND, ID_SPECTRUM_LINEAR);
  Note(" linear=%g radio=%g", !surface->m_bModeLog, program_child::Update(main, ID_SPECTRUM_LINEAR).m_bRadio == TRUE);
  main->SendMessage(WM_COMMAND, ID_SPECTRUM_WINDOW);
  Note(" window=%g\n", surface->m_bUseWindowFunction && program_child::Update(main, ID_SPECTRUM_WINDOW).m_nCheck == 1);
  view->Invalidate();
  SaveMainWindowPicture("frequency_surface_spectrum.png");
  study_frame_steps::OpenContextMenu(view, view->PageToClient(square.CenterPoint()), "frequency_surface_context_menu.png");

  auto* profile = MakeStudy<C2DSpectrumReserve>(main, doc, Waves(1000, 1, u"Sine"), ID_STUDIES_SPECTRUM, offered);
  Note("profile offered=%g frame=%g", offered, profile && profile->m_pSpectrum);
  if (!profile) std::_Exit(6);
  // No click has been made on this frame yet, so the cursor must have been placed on the 37-period
  // peak when the study was made.
  Note(" peak=%g\n", profile->m_nCursorIndex == 37);
  const CRect graph = profile->GetGraphRect(FALSE);
  ClickPage(view, CPoint(graph.left + 5, graph.top + 5));
  Note("active=%g", view->GetActiveReserve() == profile);
  // The cursor position is a fraction of the graph's width: 0.25 on a graph 400 wide gives left +
  // 100. It is read after the activating click, so the drag starts where the line is now.
  const int lineX = graph.left + static_cast<int>(std::lround(graph.Width() * profile->m_dCursorPosition));
  Drag(view, CPoint(lineX, graph.CenterPoint().y), CPoint(lineX + 40, graph.CenterPoint().y));
  Note(" dragged=%g", profile->m_nCursorIndex > 37);
  const int k = profile->m_nCursorIndex;
  view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  Note(" right=%g\n", profile->m_nCursorIndex == k + 1);
  // The automatic commands are plain numbers counted from KX_FIRST_AUTO_COMMAND, so the pending
  // command has to say which menu they belong to. Number 2 then selects zoom 2, which leaves 125
  // points, an eighth of the profile's 1000.
  profile->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
  main->SendMessage(WM_COMMAND, KX_FIRST_AUTO_COMMAND + 2);
  Note("zoom=%g", profile->m_Zoom == 2 && profile->m_pSpectrum->GetNx() == 125);
  main->SendMessage(WM_COMMAND, ID_STUDY_LINES);
  // Compared with the axis's own grid flag, so the check holds whether the command turned the
  // lines on or off.
  Note(" lines=%g", program_child::Update(main, ID_STUDY_LINES).m_nCheck == (profile->m_pBottomAxis->m_bGrid ? 1 : 0));
  auto* previous = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = &AnswerSave;
  main->SendMessage(WM_COMMAND, ID_SPECTRUM_EXPORT);
  CFileDialog::s_pfnAnswer = previous;
  Note(" exported=%g\n", std::filesystem::exists(g_dir + "/profile spectrum.txt"));
  view->Invalidate();
  SaveMainWindowPicture("frequency_profile_spectrum.png");
  study_frame_steps::OpenContextMenu(view, view->PageToClient(graph.CenterPoint()), "frequency_profile_context_menu.png");
  // One context menu was opened for each frame, so the count is checked once, after both.
  Note("menus=%g\n", study_frame_steps::PopupsShown() == 2);

  const CString path = CString::FromUtf8((g_dir + "/Spectra.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  {
    // A second document reads the file back, so what is checked comes from the disk and not from
    // the frames still open. The zoom of 2 must have been set before saving for the last check to
    // hold.
    CKXDocument reopened;
    Note(" opened=%g", reopened.OnOpenDocument(path));
    auto* s = study_frame_steps::NewestFrame<CSpectrumReserve>(&reopened);
    auto* p = study_frame_steps::NewestFrame<C2DSpectrumReserve>(&reopened);
    Note(" surface=%g profile=%g\n", s && s->m_pSpectrumImage, p && p->m_pSpectrum && p->m_Zoom == 2);
  }
  study_frame_driving::WriteNotes();
}

}  // namespace frequency_study_frames_test

TEST(FrequencyStudyFrames, SurfaceAndProfileSpectraDrivenAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = frequency_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-frequency-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "surface offered=1 frame=1\nactive=1 on the peak=1 dragged=1\nright=1 linear=1 radio=1 window=1\n"
              "profile offered=1 frame=1 peak=1\nactive=1 dragged=1 right=1\nzoom=1 lines=1 exported=1\nmenus=1\n"
              "saved=1 opened=1 surface=1 profile=1\n");
}
