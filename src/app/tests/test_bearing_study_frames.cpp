// The graphical studies of the bearing-ratio curve in the started program: Studies > "Graphical Study
// of Rk Parameters" on a profile, "... of Sk Parameters", "... of Rq Parameters" and "... of Volume
// Parameters" on a surface make their frames; the filter settings and the limits dialogs are
// answered, a limit line is dragged through the page view, the shared toolbar shows what each frame
// handles, and the document keeps the frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AbbottRkReserve.h"
#include "AbbottRqReserve.h"
#include "CustomEdit.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "VolumeParametersReserve.h"
#include "WindowLooks.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace bearing_study_frames_test {

std::string g_dir;
std::ostringstream g_out;

// The document's frames of one class, in page order.
template <class T>
std::vector<T*> FramesOf(CKXDocument* doc) {
  std::vector<T*> frames;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (auto* f = dynamic_cast<T*>(r)) frames.push_back(f);
  }
  return frames;
}

// The buttons of the study toolbar as it shows (0 a separator; none when hidden).
std::vector<UINT> StudyBar(CMainFrame* main) {
  CKXToolBar& bar = main->GetStudyToolBar();
  std::vector<UINT> ids;
  if (bar.m_hWnd && bar.IsVisible())
    for (int i = 0; i < bar.GetCount(); ++i) ids.push_back(bar.GetItemID(i));
  return ids;
}
const std::vector<UINT> kRkBar = {41041, 42397, 0, 41038, 41040, 41049, 41123, 0, 41095};

// Whether the study toolbar comes to show these buttons: the bar follows the active frame when
// the program's queued messages have run, later on a loaded machine.
bool BarBecomes(CMainFrame* main, const std::vector<UINT>& ids) {
  for (int k = 0; k < 200 && StudyBar(main) != ids; ++k) {
    QProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return StudyBar(main) == ids;
}

bool MenuPicture(CMainFrame* main, CReserve* frame, const char* name) {
  return frame->BuildContextMenu() && frame->m_pMenu &&
         QSavePopupMenuPicture(frame->m_pMenu->m_hMenu, main->m_hWnd, (g_dir + "/" + name).c_str());
}

void Mouse(CKXView* view, UINT msg, CPoint page, WPARAM keys = 0) {
  const CPoint at = view->PageToClient(page);
  view->SendMessage(msg, keys, MAKELPARAM(at.x, at.y));
  QProcessPendingMessages();
}

// The frame brought to the top of the page's frames, then clicked in its graph.
void Activate(CKXView* view, CMetrologyReserve* frame) {
  CKXDocument* doc = frame->m_pDocument;
  if (POSITION pos = doc->m_Reserves.Find(frame)) {
    doc->m_Reserves.RemoveAt(pos);
    doc->m_Reserves.AddTail(frame);
  }
  // A click selects a frame that another selection hides; the next one activates it.
  const CPoint at = frame->GetGraphRect(TRUE).CenterPoint();
  for (int k = 0; k < 2 && view->GetActiveReserve() != frame; ++k) {
    Mouse(view, WM_LBUTTONDOWN, at, MK_LBUTTON);
    Mouse(view, WM_LBUTTONUP, at);
  }
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(3000, 1), u"Profile");
  // A rough surface on a slow waviness, 0.3 x 0.2 mm sampled every µm, heights in nm.
  auto* surface = new CKXMatrix16(300, 200);
  surface->SetMatrixAxesAndLengths(u"mm", u"mm", u"µm", 0.299, 0.199, FALSE, 0.001);
  for (int j = 0; j < 200; ++j)
    for (int i = 0; i < 300; ++i)
      surface->At(i, j) = static_cast<LONG>(2000 * std::sin(i / 40.0) + 1000 * std::cos(j / 30.0) + (i * 7919 + j * 104729) % 301);
  surface->RecomputeZRange();
  surface->SetName(u"Surface");
  for (CKXMatrix16* m : {profile, surface}) doc->AddToBank(nullptr, m, FALSE);
  const UINT commands[] = {ID_STUDIES_RK_GRAPHICAL, ID_STUDIES_SK_GRAPHICAL, ID_STUDIES_RQ_GRAPHICAL,
                           ID_STUDIES_VOLUME_PARAMETERS};
  // Each command makes its frame for the kinds it studies (the others get the kind's display study).
  for (CKXMatrix16* m : {profile, surface}) {
    doc->m_pCurrentStudiable = m;
    for (UINT id : commands) main->SendMessage(WM_COMMAND, id);
  }
  const std::vector<CAbbottRkReserve*> rks = FramesOf<CAbbottRkReserve>(doc);
  const std::vector<CAbbottRqReserve*> rqs = FramesOf<CAbbottRqReserve>(doc);
  const std::vector<CVolumeParametersReserve*> volumes = FramesOf<CVolumeParametersReserve>(doc);
  g_out << "rk frames=" << rks.size() << " rq frames=" << rqs.size() << " volume frames=" << volumes.size() << "\n";
  if (rks.empty() || rqs.empty() || volumes.empty()) std::_Exit(5);
  CAbbottRkReserve* sk = rks.back();
  CAbbottRqReserve* rq = rqs.back();
  CVolumeParametersReserve* volume = volumes.back();
  g_out << "sk unfiltered=" << (sk->m_nFilterType == 0) << " surface=" << sk->IsSurface() << "\n";
  view->Invalidate();
  SaveMainWindowPicture("bearing_study_frames.png");

  // The Sk frame: its toolbar, then the filter dialog answered with the Gaussian filter.
  Activate(view, sk);
  g_out << "sk active=" << (view->GetActiveReserve() == sk) << " toolbar=" << BarBecomes(main, kRkBar)
        << " filter enabled=" << program_child::Enabled(main, ID_STUDY_FILTER_SETTINGS) << "\n";
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Grab(g_dir + "/sk_filter_dialog.png").ClickRadio(IDC_FS_GAUSSIAN).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_FILTER_SETTINGS);
    QProcessPendingMessages();
    g_out << "filter dialogs=" << runner.m_shownTemplates.size() << " gaussian=" << (sk->m_nFilterType == 2)
          << " filtered=" << (sk->m_pFilteredStudiable && sk->m_pFilteredStudiable->m_ny > 1) << "\n";
  }
  SaveMainWindowPicture("bearing_sk_active.png");
  g_out << "sk menu=" << MenuPicture(main, sk, "sk_context_menu.png") << "\n";
  view->DeactivateActiveReserve();

  // The Rq frame shares the toolbar; the two commands it does not handle show disabled.
  Activate(view, rq);
  g_out << "rq active=" << (view->GetActiveReserve() == rq) << " toolbar=" << BarBecomes(main, kRkBar)
        << " filter=" << program_child::Enabled(main, ID_STUDY_FILTER_SETTINGS)
        << " areas=" << program_child::Enabled(main, ID_RK_AREAS_COLOR) << "\n";
  g_out << "rq menu=" << MenuPicture(main, rq, "rq_context_menu.png") << "\n";
  view->DeactivateActiveReserve();

  // The volume frame: the first limit dragged to the middle of the graph, then both typed.
  Activate(view, volume);
  const std::vector<UINT> volumeBar = {41041, 42397, 0, 41038, 41049, 41040, 0, 42391, 42392, 42393, 42394, 0, 42400, 0, 41076};
  g_out << "volume active=" << (view->GetActiveReserve() == volume) << " toolbar=" << BarBecomes(main, volumeBar)
        << "\n";
  const CRect g = volume->GetGraphRect(TRUE);
  const int y = (g.top + g.bottom) / 2;
  const CPoint from(static_cast<int>(std::lround(g.left + g.Width() * 0.1)), y);
  const CPoint to(static_cast<int>(std::lround(g.left + g.Width() * 0.5)), y);
  const double vmpBefore = volume->m_dVmp;
  Mouse(view, WM_MOUSEMOVE, from);
  Mouse(view, WM_LBUTTONDOWN, from, MK_LBUTTON);
  for (int k = 1; k <= 4; ++k) Mouse(view, WM_MOUSEMOVE, CPoint(from.x + (to.x - from.x) * k / 4, y), MK_LBUTTON);
  Mouse(view, WM_LBUTTONUP, to);
  const CResultHolder* vmp = doc->m_pResultManager->FindResultByName(volume->m_nReserveId, u"Vmp");
  g_out << "dragged=" << (std::fabs(volume->m_dInfLimit - 50) < 1) << " recomputed=" << (volume->m_dVmp > vmpBefore)
        << " published=" << (vmp && vmp->m_dValue == volume->m_dVmp && vmp->m_strUnit == CString(u"ml/m2")) << "\n";
  {
    auto notice = [](UINT nID) {
      return [nID](CDialog* p) { p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(nID)); };
    };
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/volume_limits_dialog.png")
                    .Type(IDC_VOLUME_FIRST_LIMIT, u"20")
                    .Do(notice(IDC_VOLUME_FIRST_LIMIT))
                    .Type(IDC_VOLUME_SECOND_LIMIT, u"70")
                    .Do(notice(IDC_VOLUME_SECOND_LIMIT))
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_VOLUME_LIMITS);
    QProcessPendingMessages();
    g_out << "limits typed=" << volume->m_dInfLimit << " " << volume->m_dSupLimit << "\n";
  }
  SaveMainWindowPicture("bearing_volume_active.png");
  g_out << "volume menu=" << MenuPicture(main, volume, "volume_context_menu.png") << "\n";
  view->DeactivateActiveReserve();

  // Saved and opened again, the frames come back.
  const CString path = CString::FromUtf8((g_dir + "/Bearing.qrl").c_str());
  g_out << "saved=" << doc->OnSaveDocument(path);
  CKXDocument reopened;
  g_out << " opened=" << reopened.OnOpenDocument(path) << " rk=" << FramesOf<CAbbottRkReserve>(&reopened).size()
        << " rq=" << FramesOf<CAbbottRqReserve>(&reopened).size()
        << " volume=" << FramesOf<CVolumeParametersReserve>(&reopened).size() << "\n";
  const std::vector<CVolumeParametersReserve*> back = FramesOf<CVolumeParametersReserve>(&reopened);
  if (!back.empty()) g_out << "limits kept=" << back.back()->m_dInfLimit << " " << back.back()->m_dSupLimit << "\n";
  std::fputs(g_out.str().c_str(), stderr);
}

// What the run writes, step by step.
const char* const kExpected =
    "rk frames=2 rq frames=2 volume frames=1\nsk unfiltered=1 surface=1\n"
    "sk active=1 toolbar=1 filter enabled=1\nfilter dialogs=1 gaussian=1 filtered=1\nsk menu=1\n"
    "rq active=1 toolbar=1 filter=0 areas=0\nrq menu=1\n"
    "volume active=1 toolbar=1\ndragged=1 recomputed=1 published=1\nlimits typed=20 70\nvolume menu=1\n"
    "saved=1 opened=1 rk=2 rq=2 volume=1\nlimits kept=20 70\n";

}  // namespace bearing_study_frames_test

TEST(BearingStudyFrames, MadeByTheStudiesCommandsAnsweredDraggedAndKept) {
  using namespace bearing_study_frames_test;
  GTEST_FLAG_SET(death_test_style, "fast");
  g_dir = program_child::Folder("quorlands-bearing-studies", "");
  EXPECT_EXIT(program_child::RunProgram(g_dir, Drive), testing::ExitedWithCode(0), kExpected);
}
