// The series of profiles and slope histogram studies and the interactive bearing-ratio window in the
// started program: Studies > "Series of Profiles curves" on a series and the hidden slope histogram
// command on a surface make their frames; the series frame steps and animates through the main frame
// and the view's timer, and a frame deleted while animating leaves no timer on the view; the
// bearing-ratio window lives in the page view on a frame of the test's own and follows it. Whole
// starts run in a process of their own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BankItem.h"
#include "IAAbbottWindow.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXToolBar.h"
#include "KXView.h"
#include "ProfileSeriesReserve.h"
#include "ReserveClassTable.h"
#include "SlopeHistogramReserve.h"
#include "WindowLooks.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "study_frame_driving.h"
#include "resource.h"

namespace profile_series_frames_test {

std::string g_dir;
std::string g_log;

void Note(const char* format, double a = 0, double b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

using study_frame_steps::NewestFrame;
using study_frame_driving::StudyBarShows;

using study_frame_steps::ClickPage;

CKXMatrix16Series* NewSeries() {
  auto* s = new CKXMatrix16Series();
  for (int k = 0; k < 6; ++k) {
    CKXMatrix16* m = program_child::Filled(new CKXMatrix16(300, 1), u"Member");
    for (int i = 0; i < 300; ++i) m->GetSamples()[i] += 40 * k + ((i * (k + 3)) % 70);
    m->RecomputeZRange();
    s->InsertProfile(k, m);
  }
  s->SetName(u"Series");
  return s;
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CKXMatrix16Series* series = NewSeries();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(60, 40), u"Surface");
  doc->AddToBank(nullptr, series, FALSE);
  doc->AddToBank(nullptr, surface, FALSE);

  doc->m_pCurrentStudiable = series;
  Note("series offered=%g\n", program_child::Enabled(main, ID_STUDIES_PROFILE_SERIES));
  main->SendMessage(WM_COMMAND, ID_STUDIES_PROFILE_SERIES);
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_STUDIES_SLOPE_HISTOGRAM);
  CProfileSeriesReserve* frame = NewestFrame<CProfileSeriesReserve>(doc);
  CSlopeHistogramReserve* slopes = NewestFrame<CSlopeHistogramReserve>(doc);
  Note("series frame=%g slope frame=%g\n", frame != nullptr, slopes && slopes->m_pDirectionHistogram);
  if (!frame || !slopes) std::_Exit(5);
  frame->m_bDisplayMinProfile = frame->m_bDisplayMaxProfile = frame->m_bDisplayMeanProfile = TRUE;
  view->Invalidate();
  SaveMainWindowPicture("profile_series_frames.png");

  ClickPage(view, frame->GetGraphRect(TRUE).CenterPoint());
  Note("active=%g", view->GetActiveReserve() == frame);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41041, 42397, 0, 41038, 41039, 42398, 41151, 41040, 0, 41046, 41047, 0,
                                                 41045, 0, 41146, 41148, 41147, 0, 41178, 41153, 41149, 41152, 41150}));
  main->SendMessage(WM_COMMAND, ID_SERIES_PREVIOUS);
  Note("previous wraps=%g", frame->m_nCurrentProfile == 5);
  main->SendMessage(WM_COMMAND, ID_SERIES_NEXT);
  Note(" next wraps=%g\n", frame->m_nCurrentProfile == 0);
  main->SendMessage(WM_COMMAND, ID_SERIES_CINEMA);
  Note("animating=%g", frame->m_bAnimation && program_child::Update(main, ID_SERIES_CINEMA).m_nCheck == 1);
  view->SendMessage(WM_TIMER, ID_VIEW_ANIMATION_TIMER);
  view->SendMessage(WM_TIMER, ID_VIEW_ANIMATION_TIMER);
  Note(" timer steps=%g\n", frame->m_nCurrentProfile == 2);
  if (frame->BuildContextMenu() && frame->m_pMenu) {
    const std::string path = (std::filesystem::path(g_dir) / "profile_series_context_menu.png").string();
    Note("menu=%g\n", QSavePopupMenuPicture(frame->m_pMenu->m_hMenu, main->m_hWnd, path.c_str()));
  }
  SaveMainWindowPicture("profile_series_active.png");

  // Saved and opened again, both frames come back.
  const CString path = CString::FromUtf8((g_dir + "/Series.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  {
    CKXDocument reopened;
    Note(" opened=%g", reopened.OnOpenDocument(path));
    Note(" series=%g slopes=%g\n", NewestFrame<CProfileSeriesReserve>(&reopened) != nullptr,
         NewestFrame<CSlopeHistogramReserve>(&reopened) != nullptr);
  }

  // Deleted while animating: the view's timer goes with it.
  view->SetActiveReserve(nullptr);
  doc->m_Reserves.RemoveAt(doc->m_Reserves.Find(frame));
  delete frame;
  Note("timer left=%g\n", view->KillTimer(ID_VIEW_ANIMATION_TIMER));
  std::fputs(g_log.c_str(), stderr);
}

// A study frame of the test's own for the interactive bearing-ratio command: it hosts the window on
// its rectangle in the page view, as the study will.
class CAbbottHostFrame : public CReserve {
 public:
  CAbbottHostFrame(CView* pView, const CRect& rect, int nBankPosition) : CReserve(pView, rect, nBankPosition) {}
  ~CAbbottHostFrame() override {
    if (m_Window.m_hWnd) m_Window.DestroyWindow();
  }
  BOOL InitReserve() override {
    CBankItem* item = m_pDocument ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    auto* profile = item ? dynamic_cast<CKXMatrix16*>(item->m_pStudiable) : nullptr;
    auto* view = dynamic_cast<CKXView*>(m_pView);
    if (!profile || !view) return FALSE;
    m_Window.m_pStudiable = profile;
    if (!m_Window.m_hWnd && !m_Window.CreateForReserve(this, view)) return FALSE;
    Place();
    return TRUE;
  }
  void Place() {
    const CRect r = dynamic_cast<CKXView*>(m_pView)->PageToClientRect(m_rect);
    m_Window.MoveWindow(r.left, r.top, r.Width(), r.Height());
  }
  void DoDrawings(CDC* pDC, int left, int top, int, int) override {
    POINT origin{left, top};
    m_Window.SendMessage(WM_IA_ABBOTT_DRAW_TO_DC, reinterpret_cast<WPARAM>(pDC), reinterpret_cast<LPARAM>(&origin));
  }
  CIAAbbottWindow m_Window;
};

CReserve* NewAbbottHost(CView* pView, const CRect& rect, int nBankPosition) {
  return new CAbbottHostFrame(pView, rect, nBankPosition);
}

void DriveAbbott(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  RegisterStudyReserve(1, ID_STUDIES_INTERACTIVE_ABBOTT, &NewAbbottHost, "CAbbottHostFrame");
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(500, 1), u"Profile");
  doc->AddToBank(nullptr, profile, FALSE);
  doc->m_pCurrentStudiable = profile;
  main->SendMessage(WM_COMMAND, ID_STUDIES_INTERACTIVE_ABBOTT);
  auto* host = NewestFrame<CAbbottHostFrame>(doc);
  Note("hosted=%g", host && host->m_Window.m_hWnd && host->m_Window.GetParent() == view);
  if (!host) std::_Exit(5);
  // the frame moves (onto the grid, in page units): its window follows, in the view's pixels
  const CPoint by(30, 20);
  host->MoveBy(&by);
  host->Place();
  CRect now;
  host->m_Window.GetWindowRect(&now);
  view->ScreenToClient(&now);
  Note(" follows=%g\n", now == view->PageToClientRect(host->GetRect()) && host->GetRect().left > 20);
  // typed in the page view's child: the levels follow
  host->m_Window.SetDlgItemText(IDC_IAA_RATIO2, u"150");
  host->m_Window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IAA_RATIO2, EN_CHANGE), 0);
  Note("typed=%g", host->m_Window.m_dRatio[1] == 1000.0);
  host->m_Window.SendMessage(WM_COMMAND, IDOK);
  host->m_Window.SendMessage(WM_COMMAND, IDCANCEL);
  Note(" kept=%g\n", ::IsWindow(host->m_Window.m_hWnd));
  view->Invalidate();
  SaveMainWindowPicture("ia_abbott_hosted.png");
  UnregisterReserveClass(1, ID_STUDIES_INTERACTIVE_ABBOTT);
  std::fputs(g_log.c_str(), stderr);
}

}  // namespace profile_series_frames_test

TEST(ProfileSeriesFrames, MadeSteppedAnimatedAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = profile_series_frames_test;
  t::g_dir = program_child::Folder("quorlands-series-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "series offered=1\nseries frame=1 slope frame=1\nactive=1 its toolbar=1\n"
              "previous wraps=1 next wraps=1\nanimating=1 timer steps=1\nmenu=1\n"
              "saved=1 opened=1 series=1 slopes=1\ntimer left=0\n");
}

TEST(ProfileSeriesFrames, InteractiveAbbottWindowHostedInAPageFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = profile_series_frames_test;
  t::g_dir = program_child::Folder("quorlands-abbott-host", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::DriveAbbott), testing::ExitedWithCode(0),
              "hosted=1 follows=1\ntyped=1 kept=1\n");
}
