// The page view inside the started program: clicks on frames through the user modes' permissions,
// the Edit and File commands through the main frame, and the wheel turning pages in the screen
// interface. Each start runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppGui.h"
#include "Application.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "PreviewView.h"
#include "Reserve.h"
#include "TestInput.h"
#include "offscreen_screen.h"
#include "resource.h"

namespace {

struct ProgramStart {
  std::filesystem::path registry;
  explicit ProgramStart(const char* name)
      : registry(std::filesystem::temp_directory_path() /
                 (std::string("quorlands-pageview-") + name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(registry);
    std::filesystem::create_directories(registry);
  }
  ~ProgramStart() { std::filesystem::remove_all(registry); }
  // Starts the program offscreen, runs the body in it, closes it and ends the process.
  template <class Body>
  [[noreturn]] void Run(Body body) const {
    setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
    UseOffscreenScreen(registry.string());
    CApplication app;
    QEnsureApplication();
    if (!app.InitInstance()) std::_Exit(2);
    if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
    body(app);
    // No one is at the screen to answer the save question: the run's changes are not kept.
    if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
    app.Run();
    std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
  }
};

LPARAM At(CPoint p) { return MAKELPARAM(p.x + CKXView::kMarginX, p.y + CKXView::kMarginY); }

// Two frames on the page of the active document: one that can be activated, one that cannot.
CKXView* ViewWithFrames(CReserve*& activatable, CReserve*& plain) {
  auto* view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
  if (!view) std::_Exit(3);
  CKXDocument* doc = view->GetDocument();
  activatable = new CReserve;
  activatable->SetRect(CRect(100, 100, 300, 250));
  activatable->m_bActivatable = TRUE;
  plain = new CReserve;
  plain->SetRect(CRect(350, 100, 500, 250));
  for (CReserve* r : {activatable, plain}) {
    r->m_pDocument = doc;
    r->m_pView = view;
    doc->m_Reserves.AddTail(r);
  }
  view->ScrollToClamped(0, 0);
  return view;
}

// Per user mode: a click in the activatable frame's content, then one on the other frame's border.
void ClicksThroughTheUserModes(CApplication& app) {
  CReserve *a = nullptr, *b = nullptr;
  CKXView* view = ViewWithFrames(a, b);
  for (int mode = 1; mode <= 6; ++mode) {
    app.m_nUserMode = mode;
    view->DeselectReserves(nullptr);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(CPoint(200, 175)));
    view->SendMessage(WM_LBUTTONUP, 0, At(CPoint(200, 175)));
    const bool active = view->GetActiveReserve() == a;
    view->DeselectReserves(nullptr);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(CPoint(348, 175)));
    view->SendMessage(WM_LBUTTONUP, 0, At(CPoint(348, 175)));
    std::fprintf(stderr, "mode %d: active=%d selected=%d\n", mode, active, view->IsSelected(b));
  }
  app.m_nUserMode = 1;
}

// Select All, the frame order and Print Preview reach the view from the main frame.
void CommandsFromTheMainFrame(CApplication&) {
  CReserve *a = nullptr, *b = nullptr;
  CKXView* view = ViewWithFrames(a, b);
  CMainFrame* frame = GetMainFrame();
  frame->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
  std::fprintf(stderr, "selected=%d\n", static_cast<int>(view->GetSelection().GetCount()));
  view->SelectReserve(a, FALSE);
  frame->SendMessage(WM_COMMAND, ID_RESERVE_BRING_TO_FRONT, 0);
  std::fprintf(stderr, "front=%d\n", view->GetDocument()->m_Reserves.GetTail() == a);
  frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  std::fprintf(stderr, "preview=%d\n", frame->IsInPreviewMode());
  frame->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
  std::fprintf(stderr, "back=%d\n", !frame->IsInPreviewMode() && frame->GetActiveView() == view);
  // What a drag over the page says, beside the cursor.
  CWnd* info = frame->GetContextualInfoDlg();
  for (CPoint cursor : {CPoint(600, 300), CPoint(40, 300), CPoint(40, 10)}) {
    GetPageViewHost()->ShowContextualText(u"Add the dragged studiable to the document", cursor);
    CRect box;
    info->GetWindowRect(&box);
    std::fprintf(stderr, "info shown=%d right=%d mid=%d left=%d bottom=%d top=%d\n", info->IsWindowVisible(),
                 box.right == cursor.x - 10, box.CenterPoint().y - cursor.y <= 1 && cursor.y - box.CenterPoint().y <= 1,
                 box.left == 0, box.bottom == cursor.y - 5, box.top == cursor.y + 5);
  }
  GetPageViewHost()->ShowContextualText(u"", CPoint());
  std::fprintf(stderr, "info hidden=%d\n", !info->IsWindowVisible());
}

// In the screen interface the wheel turns pages smoothly.
void WheelTurnsPages(CApplication& app) {
  auto* view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
  CKXDocument* doc = view->GetDocument();
  app.m_bScreenMode = TRUE;
  app.m_nUserMode = 6;
  doc->m_nPageCount = 3;
  doc->RecalcPageExtent(nullptr);
  GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll = TRUE;
  view->ScrollToClamped(0, 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  const bool started = view->GetSmoothScrollTicks() > 0;
  QTestPumpUntil([&] { return view->GetSmoothScrollTicks() == 0; }, 3000);
  std::fprintf(stderr, "wheel started=%d page=%d at=%d\n", started, view->GetCurrentPage(),
               view->GetDeviceScrollPosition().y == doc->m_nPageHeight);
  app.m_bScreenMode = FALSE;
  app.m_nUserMode = 1;
}

}  // namespace

// Each start in a process of its own, with what it reports.
TEST(PageViewProgram, StartedProgramsReport) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    void (*body)(CApplication&);
    const char* expected;
  };
  const Case cases[] = {
      // Activation needs 50145 and 50226 (modes 1, 5, 6); selecting needs 50145 and 50228 (modes 1, 6).
      {"modes", ClicksThroughTheUserModes,
       "mode 1: active=1 selected=1\n"
       "mode 2: active=0 selected=0\n"
       "mode 3: active=0 selected=0\n"
       "mode 4: active=0 selected=0\n"
       "mode 5: active=1 selected=0\n"
       "mode 6: active=1 selected=1\n"},
      {"commands", CommandsFromTheMainFrame,
       "selected=2\nfront=1\npreview=1\nback=1\n"
       "info shown=1 right=1 mid=1 left=0 bottom=0 top=0\n"
       "info shown=1 right=0 mid=0 left=1 bottom=1 top=0\n"
       "info shown=1 right=0 mid=0 left=1 bottom=0 top=1\n"
       "info hidden=1\n"},
      {"wheel", WheelTurnsPages, "wheel started=1 page=2 at=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramStart start(c.name);
    EXPECT_EXIT(start.Run(c.body), testing::ExitedWithCode(0), c.expected);
  }
}
