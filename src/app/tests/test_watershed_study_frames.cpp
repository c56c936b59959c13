// The motifs analysis in the started program: Studies > "Motifs Analysis" on a surface makes its
// frame, its study bar shows, the display commands reach it through the main frame, a click in the
// selectable mode picks the motif under it, and the frame comes back from a saved document. Whole
// starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXToolBar.h"
#include "WindowLooks.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Lpe.h"
#include "LpeReserve.h"
#include "main_window_picture.h"
#include "Resources.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace watershed_study_frames_test {

std::string g_dir;
using study_frame_steps::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::Send;
using study_frame_driving::StudyBarShows;

struct TProgram {
  CMainFrame* main = nullptr;
  CKXDocument* doc = nullptr;
  CKXView* view = nullptr;
};

// The program's main frame, document and view, with the bumps current in the bank.
TProgram WithBumps(CApplication& app) {
  TProgram p;
  p.main = GetMainFrame();
  p.doc = app.GetActiveDocument();
  p.view = p.main ? dynamic_cast<CKXView*>(p.main->GetActiveView()) : nullptr;
  if (!p.doc || !p.view) std::_Exit(4);
  CKXMatrix16* surface = study_frame_driving::FourBumps();
  p.doc->AddToBank(nullptr, surface, FALSE);
  p.doc->m_pCurrentStudiable = surface;
  return p;
}

// Studies > "Motifs Analysis" makes the frame, segmented.
CLpeReserve* NewFrame(const TProgram& p) {
  p.main->SendMessage(WM_COMMAND, ID_STUDIES_MOTIFS_ANALYSIS);
  CLpeReserve* f = NewestFrame<CLpeReserve>(p.doc);
  if (!f || !f->GetLpe()) std::_Exit(5);
  return f;
}

// A click, the pointer resting where it falls so that no move of its own drags the frame away.
void ClickAt(CKXView* view, CPoint page) {
  CPoint screen = view->PageToClient(page);
  view->ClientToScreen(&screen);
  ::SetCursorPos(screen.x, screen.y);
  Send(view, WM_LBUTTONDOWN, page, MK_LBUTTON);
  Send(view, WM_LBUTTONUP, page);
}

void Drive(CApplication& app) {
  const TProgram p = WithBumps(app);
  CMainFrame* main = p.main;
  CKXDocument* doc = p.doc;
  CKXView* view = p.view;
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_MOTIFS_ANALYSIS));
  CLpeReserve* f = NewFrame(p);
  int n = 0;
  f->GetLpe()->GetMotifCount(n);
  Note("motifs=%g\n", n);
  view->Invalidate();
  SaveMainWindowPicture("watershed_frame.png");

  const CRect image = f->GetImageRect();
  ClickAt(view, image.CenterPoint());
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
  CLpeReserve* again = NewestFrame<CLpeReserve>(&reopened);
  Note(" frame=%g\n", again && again->m_nDisplay == CLpeReserve::DISPLAY_SELECTABLE);
  study_frame_driving::WriteNotes();
}

CString g_exportPath;
BOOL AnswerSave(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  Note("asked for %g", CString(pDlg->m_ofn.lpstrFile) == CString(u"Motifs Data.txt"));
  if (g_exportPath.IsEmpty()) return FALSE;
  files.assign(1, g_exportPath);
  return TRUE;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The options dialog answered, a marker symbol picked, the motif table exported through the save
// dialog, all by the commands a user sends from the study bar or the context menu.
void DriveOptionsSymbolsExport(CApplication& app) {
  const TProgram p = WithBumps(app);
  CMainFrame* main = p.main;
  CKXView* view = p.view;
  CLpeReserve* f = NewFrame(p);
  ClickAt(view, f->GetImageRect().CenterPoint());

  // Cancel changes nothing and computes nothing.
  const CLpe* before = f->GetLpe();
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Type(IDC_LPE_HEIGHT, u"50").Leave(IDC_LPE_HEIGHT).Click(IDCANCEL));
    main->SendMessage(WM_COMMAND, ID_LPE_OPTIONS);
    Note("cancel kept=%g\n", f->GetLpe() == before && f->m_dThresholdHeight == 0.05 && runner.m_nLeftOpen == 0);
  }
  // A 7 x 7 filter and the area criterion at 1 %: a new segmentation.
  std::string looks;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/watershed_options_dialog.png")
                    .Do([&](CDialog* p) {
                      const std::vector<std::string> problems = DialogLooksProblems(p);
                      looks = problems.empty() ? "" : problems[0];
                    })
                    .Pick(IDC_LPE_FILTER_SIZE, 2)
                    .Type(IDC_LPE_AREA, u"1")
                    .Leave(IDC_LPE_AREA)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_LPE_OPTIONS);
  }
  Note("options filter=%g", f->m_nFilterSize);
  Note(" area=%g", f->m_bUseAreaAsThreshold ? f->m_dThresholdArea * 100 : -1);
  Note(" height=%g", f->m_bUseHeightAsThreshold ? f->m_dThresholdHeight * 100 : -1);
  Note(" recomputed=%g looks=", f->GetLpe() != nullptr);
  study_frame_driving::NotedLines() += (looks.empty() ? "fine" : looks) + "\n";

  // Each marker symbol from its command; the study bar's button shows the last one.
  for (UINT id = ID_CHART_PLUS_SYMBOL; id <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; ++id) {
    main->SendMessage(WM_COMMAND, id);
    if (f->m_PointsDescriptor.m_nSymbolKind != static_cast<int>(id - ID_CHART_SYMBOL_BASE)) Note("symbol %g missed\n", id);
  }
  main->SendMessage(WM_COMMAND, ID_CHART_SQUARE_SYMBOL);
  Note("symbol=%g\n", f->m_PointsDescriptor.m_nSymbolKind);
  view->Invalidate();
  SaveMainWindowPicture("watershed_square_markers.png");
  CKXToolBar& bar = main->GetStudyToolBar();
  Note("bar picture=%g\n", QSaveWindowPicture(bar.m_hWnd, (g_dir + "/watershed_study_bar_square.png").c_str()));

  // The export through the save dialog; a cancelled dialog writes nothing.
  int motifs = 0;
  f->GetLpe()->GetMotifCount(motifs);
  CFileDialog::s_pfnAnswer = &AnswerSave;
  g_exportPath.Empty();
  main->SendMessage(WM_COMMAND, ID_LPE_EXPORT);
  Note(" cancelled=%g\n", std::filesystem::exists(g_dir + "/Motifs Data.txt") ? 0 : 1);
  const std::string path = g_dir + "/Motifs Data.txt";
  g_exportPath = CString::FromUtf8(path.c_str());
  main->SendMessage(WM_COMMAND, ID_LPE_EXPORT);
  CFileDialog::s_pfnAnswer = nullptr;
  const std::vector<std::string> lines = Lines(path);
  Note(" exported lines=%g", lines.size() == static_cast<size_t>(motifs) + 2 && motifs > 0);
  Note(" header=%g\n", !lines.empty() && lines[0].rfind("#_Motif\ttype\t", 0) == 0 && lines[0].back() == '\r');

  // Over the image in the selectable mode the cursor is the motif picker.
  main->SendMessage(WM_COMMAND, ID_LPE_SELECTABLE_MOTIFS);
  const CPoint over = view->PageToClient(f->GetImageRect().CenterPoint());
  f->UpdateCursor(0, over.x, over.y);
  Note("picker=%g\n", ::GetCursor() != nullptr &&
                          ::GetCursor() == ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_MOTIF_SELECT)));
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

TEST(WatershedStudyFrames, OptionsSymbolsAndExportThroughTheProgram) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = watershed_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-watershed-options", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::DriveOptionsSymbolsExport), testing::ExitedWithCode(0),
              "cancel kept=1\noptions filter=7 area=1 height=5 recomputed=1 looks=fine\nsymbol=4\nbar picture=1\n"
              "asked for 1 cancelled=1\nasked for 1 exported lines=1 header=1\npicker=1\n");
}
