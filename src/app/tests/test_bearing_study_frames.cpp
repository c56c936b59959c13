// The graphical studies of the bearing-ratio curve in the started program: Studies > "Graphical Study
// of Rk Parameters" on a profile, "... of Sk Parameters", "... of Rq Parameters" and "... of Volume
// Parameters" on a surface make their frames; the filter settings and the limits dialogs are
// answered, a limit line is dragged through the page view, the shared toolbar shows what each frame
// handles, and the document keeps the frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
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
std::string g_log;

void Note(const char* format, double a = 0, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

template <class T>
T* Newest(CKXDocument* doc) {
  T* last = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<T*>(doc->m_Reserves.GetNext(pos))) last = f;
  return last;
}

int Count(CKXDocument* doc, const CRuntimeClass* c) {
  int n = 0;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (doc->m_Reserves.GetNext(pos)->GetRuntimeClass() == c) ++n;
  return n;
}

bool StudyBarShows(CMainFrame* main, const std::vector<UINT>& ids) {
  CKXToolBar& bar = main->GetStudyToolBar();
  if (!bar.m_hWnd || !bar.IsVisible() || bar.GetCount() != static_cast<int>(ids.size())) return false;
  for (int i = 0; i < bar.GetCount(); ++i)
    if (bar.GetItemID(i) != ids[static_cast<size_t>(i)]) return false;
  return true;
}

bool SaveContextMenu(CMainFrame* main, CReserve* frame, const char* name) {
  if (!frame->BuildContextMenu() || !frame->m_pMenu) return false;
  const std::string path = (std::filesystem::path(g_dir) / name).string();
  return QSavePopupMenuPicture(frame->m_pMenu->m_hMenu, main->m_hWnd, path.c_str());
}

void Send(CKXView* view, UINT msg, CPoint page, WPARAM wp = 0) {
  const CPoint c = view->PageToClient(page);
  view->SendMessage(msg, wp, MAKELPARAM(c.x, c.y));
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
    Send(view, WM_LBUTTONDOWN, at, MK_LBUTTON);
    Send(view, WM_LBUTTONUP, at);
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
  Note("rk frames=%g", Count(doc, RUNTIME_CLASS(CAbbottRkReserve)));
  Note(" rq frames=%g", Count(doc, RUNTIME_CLASS(CAbbottRqReserve)));
  Note(" volume frames=%g\n", Count(doc, RUNTIME_CLASS(CVolumeParametersReserve)));
  CAbbottRkReserve* sk = Newest<CAbbottRkReserve>(doc);
  CAbbottRqReserve* rq = Newest<CAbbottRqReserve>(doc);
  CVolumeParametersReserve* volume = Newest<CVolumeParametersReserve>(doc);
  if (!sk || !rq || !volume) std::_Exit(5);
  Note("sk unfiltered=%g surface=%g\n", sk->m_nFilterType == 0, sk->IsSurface());
  view->Invalidate();
  SaveMainWindowPicture("bearing_study_frames.png");

  // The Sk frame: its toolbar, then the filter dialog answered with the Gaussian filter.
  Activate(view, sk);
  Note("sk active=%g", view->GetActiveReserve() == sk);

  Note(" toolbar=%g", StudyBarShows(main, {41041, 42397, 0, 41038, 41040, 41049, 41123, 0, 41095}));
  Note(" filter enabled=%g\n", program_child::Enabled(main, ID_STUDY_FILTER_SETTINGS));
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/sk_filter_dialog.png")
                    .ClickRadio(IDC_FS_GAUSSIAN)
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_FILTER_SETTINGS);
    QProcessPendingMessages();
    Note("filter dialogs=%g gaussian=%g", static_cast<double>(runner.m_shownTemplates.size()), sk->m_nFilterType == 2);
    Note(" filtered=%g\n", sk->m_pFilteredStudiable != nullptr && sk->m_pFilteredStudiable->m_ny > 1);
  }
  SaveMainWindowPicture("bearing_sk_active.png");
  Note("sk menu=%g\n", SaveContextMenu(main, sk, "sk_context_menu.png"));
  view->DeactivateActiveReserve();

  // The Rq frame shares the toolbar; the two commands it does not handle show disabled.
  Activate(view, rq);
  Note("rq active=%g", view->GetActiveReserve() == rq);
  Note(" toolbar=%g", StudyBarShows(main, {41041, 42397, 0, 41038, 41040, 41049, 41123, 0, 41095}));
  Note(" filter=%g areas=%g\n", program_child::Enabled(main, ID_STUDY_FILTER_SETTINGS),
       program_child::Enabled(main, ID_RK_AREAS_COLOR));
  Note("rq menu=%g\n", SaveContextMenu(main, rq, "rq_context_menu.png"));
  view->DeactivateActiveReserve();

  // The volume frame: the first limit dragged to the middle of the graph, then both typed.
  Activate(view, volume);
  Note("volume active=%g", view->GetActiveReserve() == volume);
  Note(" toolbar=%g\n",
       StudyBarShows(main, {41041, 42397, 0, 41038, 41049, 41040, 0, 42391, 42392, 42393, 42394, 0, 42400, 0, 41076}));
  const CRect g = volume->GetGraphRect(TRUE);
  const int y = (g.top + g.bottom) / 2;
  const CPoint from(static_cast<int>(std::lround(g.left + g.Width() * 0.1)), y);
  const CPoint to(static_cast<int>(std::lround(g.left + g.Width() * 0.5)), y);
  const double vmpBefore = volume->m_dVmp;
  Send(view, WM_MOUSEMOVE, from);
  Send(view, WM_LBUTTONDOWN, from, MK_LBUTTON);
  for (int k = 1; k <= 4; ++k) Send(view, WM_MOUSEMOVE, CPoint(from.x + (to.x - from.x) * k / 4, y), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, to);
  Note("dragged=%g recomputed=%g", std::fabs(volume->m_dInfLimit - 50) < 1, volume->m_dVmp > vmpBefore);
  const CResultHolder* vmp = doc->m_pResultManager->FindResultByName(volume->m_nReserveId, u"Vmp");
  Note(" published=%g\n", vmp && vmp->m_dValue == volume->m_dVmp && vmp->m_strUnit == CString(u"ml/m2"));
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Grab(g_dir + "/volume_limits_dialog.png")
                    .Type(IDC_VOLUME_FIRST_LIMIT, u"20")
                    .Do([](CDialog* p) {
                      p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(IDC_VOLUME_FIRST_LIMIT));
                    })
                    .Type(IDC_VOLUME_SECOND_LIMIT, u"70")
                    .Do([](CDialog* p) {
                      p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(IDC_VOLUME_SECOND_LIMIT));
                    })
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_VOLUME_LIMITS);
    QProcessPendingMessages();
    Note("limits typed=%g %g\n", volume->m_dInfLimit, volume->m_dSupLimit);
  }
  SaveMainWindowPicture("bearing_volume_active.png");
  Note("volume menu=%g\n", SaveContextMenu(main, volume, "volume_context_menu.png"));
  view->DeactivateActiveReserve();

  // Saved and opened again, the frames come back.
  const CString path = CString::FromUtf8((g_dir + "/Bearing.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" rk=%g", Count(&reopened, RUNTIME_CLASS(CAbbottRkReserve)));
  Note(" rq=%g", Count(&reopened, RUNTIME_CLASS(CAbbottRqReserve)));
  Note(" volume=%g\n", Count(&reopened, RUNTIME_CLASS(CVolumeParametersReserve)));
  if (auto* back = Newest<CVolumeParametersReserve>(&reopened)) Note("limits kept=%g %g\n", back->m_dInfLimit, back->m_dSupLimit);
  std::fputs(g_log.c_str(), stderr);
}

}  // namespace bearing_study_frames_test

TEST(BearingStudyFrames, MadeByTheStudiesCommandsAnsweredDraggedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = bearing_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-bearing-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "rk frames=2 rq frames=2 volume frames=1\nsk unfiltered=1 surface=1\n"
              "sk active=1 toolbar=1 filter enabled=1\nfilter dialogs=1 gaussian=1 filtered=1\nsk menu=1\n"
              "rq active=1 toolbar=1 filter=0 areas=0\nrq menu=1\n"
              "volume active=1 toolbar=1\ndragged=1 recomputed=1 published=1\nlimits typed=20 70\nvolume menu=1\n"
              "saved=1 opened=1 rk=2 rq=2 volume=1\nlimits kept=20 70\n");
}
