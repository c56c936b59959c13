// The started program's status bar with a document open, and F1 opening the help page of what the
// user is at through the recorded help opener. Each start runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppGui.h"
#include "Application.h"
#include "HtmlHelp.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXStatusBar.h"
#include "KXView.h"
#include "MainFrame.h"
#include "PageViewHost.h"
#include "MessageBoxes.h"
#include "RectReserve.h"
#include "Reserve.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "offscreen_screen.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

struct StatusProgramStart {
  fs::path dir;
  explicit StatusProgramStart(const char* name)
      : dir(fs::temp_directory_path() / (std::string("quorlands-status-") + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
  }
  ~StatusProgramStart() { fs::remove_all(dir); }
  template <class Body>
  [[noreturn]] void Run(Body body) const {
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
    UseOffscreenScreen(dir.string());
    CApplication app;
    QEnsureApplication();
    if (!app.InitInstance()) std::_Exit(2);
    if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
    body(app, dir);
    // No one is at the screen to answer the save question: the run's changes are not kept.
    if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
    app.Run();
    std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
  }
};

std::string PanesText(CKXStatusBar& bar) {
  GetMainFrame()->OnIdleUpdateCmdUI();
  return "[" + bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_STUDIABLE)).ToUtf8() + "] [" +
         bar.GetPaneText(bar.CommandToIndex(ID_INDICATOR_PAGE)).ToUtf8() + "]";
}

std::string PngBeside(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// The studiable pane follows the document's current studiable, the page pane the view's page; the
// lock icon follows the lock once the view's lock command asks for it.
void StatusWithADocument(CApplication& app, const fs::path&) {
  CMainFrame* frame = GetMainFrame();
  CKXStatusBar& bar = frame->GetStatusBar();
  CKXDocument* doc = app.GetActiveDocument();
  std::fprintf(stderr, "empty %s\n", PanesText(bar).c_str());
  auto* surface = new CKXMatrix16(512, 256);
  surface->SetName(u"A");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  std::fprintf(stderr, "surface %s\n", PanesText(bar).c_str());
  auto* series = new CKXMatrix16Series(10);
  for (int i = 0; i < 10; ++i) series->SetMember(i, new CKXMatrix16(1000, 1));
  series->UpdateReferenceMember();
  series->SetName(u"S");
  doc->AddToBank(nullptr, series, TRUE);
  doc->m_pCurrentStudiable = series;
  std::fprintf(stderr, "series %s\n", PanesText(bar).c_str());
  doc->m_nPageCount = 5;
  doc->RecalcPageExtent(nullptr);
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  view->ScrollToClamped(0, doc->m_nPageHeight + 1);
  std::fprintf(stderr, "scrolled %s\n", PanesText(bar).c_str());
  for (BOOL locked : {TRUE, FALSE}) {
    doc->m_bLocked = locked;
    UpdateDocumentLockIcon(bar.GetLockStatic());
    for (int mode : {1, 2, 3}) {
      app.m_nUserMode = mode;
      UpdateUserModeIcon(bar.GetUserModeStatic());
      const std::string name = std::string("mainframe_status_") + (locked ? "locked" : "free") + "_mode" +
                               std::to_string(mode) + ".png";
      QSaveWindowPicture(frame->m_hWnd, PngBeside(name.c_str()).c_str());
    }
  }
  app.m_nUserMode = 1;
}

std::string g_opened;
std::string g_helpBoxes;

// F1 on the main frame: the active frame's page, else the document's; a menu item under the mouse
// wins. Without a help file the user is told and nothing is started.
void HelpFromTheMainFrame(CApplication& app, const fs::path& dir) {
  app.SetProgramFolder(CString::FromUtf8((dir / "bin").string().c_str()) + u"/");
  QSetHelpFileOpener([](const std::string& f) -> BOOL {
    g_opened += fs::path(f).filename().string() + " ";
    return TRUE;
  });
  SetMessageBoxHook([](const CString& text, UINT, UINT) -> int {
    g_helpBoxes += text.ToUtf8() + " ";
    return IDOK;
  });
  CMainFrame* frame = GetMainFrame();
  auto f1 = [&] {
    g_opened.clear();
    g_helpBoxes.clear();
    HELPINFO info{};
    info.cbSize = sizeof info;
    frame->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    std::fprintf(stderr, "opened=[%s] boxes=[%s]\n", g_opened.c_str(), g_helpBoxes.c_str());
  };
  f1();  // no help file yet
  fs::create_directories(dir / "Help" / "English");
  std::ofstream(dir / "Help" / "English" / "Help.chm") << "x";
  std::ofstream(dir / "Help" / "English" / "Study3DAbbottCurveInteractive.chm") << "x";
  f1();  // the document's page
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  CKXDocument* doc = view->GetDocument();
  auto* surface = new CKXMatrix16(4, 4);
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  auto* reserve = new CReserve;
  reserve->SetRect(CRect(100, 100, 300, 250));
  reserve->m_nCreatingCommand = 32916;
  reserve->m_pDocument = doc;
  reserve->m_pView = view;
  reserve->m_bActivatable = TRUE;
  doc->m_Reserves.AddTail(reserve);
  view->SetActiveReserve(reserve);
  f1();  // the active frame's own file
  frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_FILE_OPEN, 0), 0);
  g_opened.clear();
  frame->SendMessage(WM_COMMAND, ID_HELP);
  std::fprintf(stderr, "menu item opened=[%s]\n", g_opened.c_str());
  frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

// A selected frame loads the frame toolbar into the study bar; with nothing selected the bar hides.
// A button bound to a flyout drops it from the docked study bar.
void StudyBarFollowsTheSelection(CApplication&, const fs::path&) {
  CMainFrame* frame = GetMainFrame();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  CKXDocument* doc = view->GetDocument();
  CKXToolBar& bar = frame->GetStudyToolBar();
  std::fprintf(stderr, "at start shown=%d\n", bar.IsVisible());
  auto* reserve = new CRectReserve;
  reserve->SetRect(CRect(100, 100, 300, 250));
  reserve->m_pDocument = doc;
  reserve->m_pView = view;
  doc->m_Reserves.AddTail(reserve);
  view->SelectReserve(reserve, FALSE);
  view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  std::fprintf(stderr, "selected shown=%d frame toolbar=%d first=%d\n", bar.IsVisible(), bar.m_nReload,
               bar.GetItemID(0) == ID_FRAME_COLOR);
  bar.AddFloatToolbarRef(ID_FRAME_ALL_SIDES, IDR_MASTERPAGE_FRAME_TOOLBAR);
  const int index = bar.CommandToIndex(ID_FRAME_ALL_SIDES);
  CRect r;
  bar.GetItemRect(index, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  QTestPumpUntil([&] { return bar.GetFloatToolbar() != nullptr; }, 2000);
  std::fprintf(stderr, "flyout=%d\n", bar.GetFloatToolbar() != nullptr);
  if (CKXFloatToolbar* flyout = bar.GetFloatToolbar())
    bar.SendMessage(WM_KX_CLOSE_FLYOUT, 0, reinterpret_cast<LPARAM>(flyout->m_hWnd));
  view->DeselectReserves(nullptr);
  GetPageViewHost()->UpdateToolBarForReserve(view);
  std::fprintf(stderr, "deselected shown=%d\n", bar.IsVisible());
}

}  // namespace

TEST(StatusAndHelpProgram, StartedProgramsReport) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* name;
    void (*body)(CApplication&, const fs::path&);
    const char* expected;
  };
  const Case cases[] = {
      {"status", StatusWithADocument,
       "empty \\[\\] \\[Page 1 / 1\\]\n"
       "surface \\[A \\(512 x 256\\)\\] \\[Page 1 / 1\\]\n"
       "series \\[S \\(10 x 1000\\)\\] \\[Page 1 / 1\\]\n"
       "scrolled \\[S \\(10 x 1000\\)\\] \\[Page 2 / 5\\]\n"},
      {"help", HelpFromTheMainFrame,
       "opened=\\[\\] boxes=\\[No help file is installed. \\]\n"
       "opened=\\[Help.chm \\] boxes=\\[\\]\n"
       "opened=\\[Study3DAbbottCurveInteractive.chm \\] boxes=\\[\\]\n"
       "menu item opened=\\[Help.chm \\]\n"},
      {"studybar", StudyBarFollowsTheSelection,
       "at start shown=0\nselected shown=1 frame toolbar=1 first=1\n.*flyout=1\ndeselected shown=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusProgramStart start(c.name);
    EXPECT_EXIT(start.Run(c.body), testing::ExitedWithCode(0), c.expected);
  }
}
