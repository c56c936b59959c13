// The main frame's windows: the progress window's levels, the bank window over the document's bank,
// the docking windows' states across a restart, the scan-folder timer, menus under toolbar buttons
// and menu icons. Whole starts run in a process of their own, as the start-up tests do.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "BarGraph.h"
#include "CmdUI.h"
#include "CommonControls.h"
#include "DialogServices.h"
#include "DockingWindow.h"
#include "KXExplorer2.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXFontList.h"
#include "KXMenu.h"
#include "KXView.h"
#include "MainFrame.h"
#include "StatusBar.h"
#include "WinApp.h"
#include "resource.h"
#include "offscreen_screen.h"

namespace {

// ---- the progress window's levels (no window needed) ----

int Shown(const CBarGraph& bar) { return static_cast<int>(bar.GetValue() * CBarGraph::kBarRange); }

TEST(BarGraph, NestedLevelsFillTheStageOfTheirParent) {
  CBarGraph bar(nullptr, FALSE);
  bar.PushLevel();
  bar.SetStage(50, 100);
  EXPECT_EQ(bar.SetProgress(1, 2), 1);
  EXPECT_EQ(Shown(bar), 250);
  // An inner level spans the parent's whole current stage (0 to 500), whatever the parent reported.
  bar.PushLevel();
  bar.SetStage(100, 100);
  bar.SetProgress(1, 2);
  EXPECT_EQ(Shown(bar), 250);
  bar.PopLevel();
  EXPECT_EQ(Shown(bar), 500);
  EXPECT_EQ(bar.GetDepth(), 1);
  bar.PopLevel();
  EXPECT_EQ(bar.GetDepth(), 0);
}

TEST(BarGraph, StagesClampingAndClosingLevels) {
  struct Case {
    const char* name;
    void (*run)(CBarGraph&);
    int shown;
    int depth;
  };
  const Case cases[] = {
      {"a new stage shows its start", [](CBarGraph& b) { b.PushLevel(); b.SetStage(30, 100); b.SetStage(60, 100); }, 300, 1},
      {"more than done is full", [](CBarGraph& b) { b.PushLevel(); b.SetStage(100, 100); b.SetProgress(3, 2); }, 1000, 1},
      {"a closing level shows its last stage's end",
       [](CBarGraph& b) {
         b.PushLevel();
         b.SetStage(50, 100);
         b.PushLevel();
         b.SetStage(60, 100);
         b.PopLevel();
       },
       300, 1},
      {"a pop without level fills then resets", [](CBarGraph& b) { b.PopLevel(); }, 1000, 0},
      // The outer levels' stages are still empty: nothing shows, and nothing is written past the arrays.
      {"beyond 49 levels the innermost is reused",
       [](CBarGraph& b) {
         for (int i = 0; i < 60; ++i) b.PushLevel();
         b.SetStage(100, 100);
         b.SetProgress(1, 1);
       },
       0, CBarGraph::kMaxLevels},
  };
  for (const Case& c : cases) {
    CBarGraph bar(nullptr, FALSE);
    c.run(bar);
    EXPECT_EQ(Shown(bar), c.shown) << c.name;
    EXPECT_EQ(bar.GetDepth(), c.depth) << c.name;
  }
}

// The STOP button's handler only raises the flag.
struct ClickableBarGraph : CBarGraph {
  ClickableBarGraph() : CBarGraph(nullptr, FALSE) {}
  void ClickStop() { OnStop(); }
};

TEST(BarGraph, StopIsSeenOnceAndClearsEveryLevelAndSilence) {
  ClickableBarGraph bar;
  bar.PushLevel();
  bar.PushLevel();
  bar.SetSilent(TRUE);
  bar.ClickStop();
  EXPECT_EQ(bar.SetProgress(1, 2), 0);
  EXPECT_EQ(bar.GetDepth(), 0);
  EXPECT_FALSE(bar.IsSilent());
  EXPECT_EQ(bar.SetProgress(1, 2), 1);
}

TEST(BarGraph, ThrottledReportsEveryStepOfTheLoop) {
  CBarGraph bar(nullptr, FALSE);
  bar.PushLevel();
  bar.SetStage(100, 100);
  bar.SetProgressThrottled(3, 700, 100);  // not a multiple of 7: nothing reported
  EXPECT_EQ(Shown(bar), 0);
  bar.SetProgressThrottled(7, 700, 100);
  EXPECT_EQ(Shown(bar), 10);
  bar.SetProgressThrottled(3, 7, 100);  // 7 / 100 is 0: every i reports
  EXPECT_EQ(Shown(bar), 428);
}

TEST(MainFrameMenus, MenuOpensBelowAButtonOrBesideItOnAVerticalBar) {
  const CRect button(100, 10, 128, 38);
  EXPECT_EQ(MenuPointUnderButton(button, CRect(0, 0, 600, 40)), CPoint(100, 38));
  EXPECT_EQ(MenuPointUnderButton(button, CRect(90, 0, 130, 600)), CPoint(128, 10));
  // A square bar counts as horizontal.
  EXPECT_EQ(MenuPointUnderButton(button, CRect(0, 0, 40, 40)), CPoint(100, 38));
}

// The font button drops every installed face (each in its own face); another text list keeps its
// entries; kind 4 has no popup.
// In a child: the toolkit application must not exist in the parent of the death tests.
void StyleMenuOfTheFontButton() {
  QEnsureApplication();
  CKXFontList list;
  for (const char16_t* face : {u"Zeta", u"Alpha", u"Mid"}) {
    CKXFontList::CFontInfo info;
    for (int i = 0; face[i]; ++i) info.lf.lfFaceName[i] = face[i];
    info.lf.lfCharSet = ANSI_CHARSET;
    list.AddFamily({info});
  }
  SetAppFontList(&list);
  TPopupDesc descs[2];
  descs[0].m_nKind = descs[1].m_nKind = TPopupDesc::kText;
  descs[0].m_strText = u"first.qrl";
  descs[1].m_strText = u"second.qrl";
  std::unique_ptr<CKXMenu> fonts = BuildStyleMenu(descs, 1, ID_TEXT_FONT, 1, 0);
  ASSERT_TRUE(fonts && dynamic_cast<CKXFontMenu*>(fonts.get()));
  ASSERT_EQ(fonts->GetMenuItemCount(), 3u);
  CString name;
  fonts->GetMenuString(1, name, MF_BYPOSITION);
  EXPECT_EQ(name, CString(u"Mid"));
  EXPECT_TRUE(fonts->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED);
  std::unique_ptr<CKXMenu> files = BuildStyleMenu(descs, 2, ID_FILE_OPEN, 0, 0);
  ASSERT_TRUE(files && !dynamic_cast<CKXFontMenu*>(files.get()));
  EXPECT_EQ(files->GetMenuItemCount(), 2u);
  descs[0].m_nKind = TPopupDesc::kEmptyCell;
  EXPECT_EQ(BuildStyleMenu(descs, 1, ID_TEXT_FONT, 0, 0), nullptr);
  SetAppFontList(nullptr);
}

TEST(MainFrameMenus, StyleMenuOfTheFontButtonListsTheFaces) {
  EXPECT_EXIT(
      {
        StyleMenuOfTheFontButton();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// ---- whole starts ----

std::string TempFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("quorlands-frame-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void StartOffscreen(const std::string& registry) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  UseOffscreenScreen(registry);
}

// Starts the program on the registry, runs the body on it, closes it and ends the process.
template <class Body>
void RunStarted(const std::string& registry, Body body) {
  StartOffscreen(registry);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  body(app);
  // No one is at the screen to answer the save question: the run's changes are not kept.
  if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
  app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
  app.Run();
  std::fprintf(stderr, "timer after close=%d\n", CMainFrame::IsXmlFolderTimerRunning());
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

CString UpdateText(CMainFrame* frame, UINT nID) {
  struct TextCmdUI : CCmdUI {
    CString text;
    void SetText(LPCTSTR s) override { text = s; }
  } ui;
  ui.m_nID = nID;
  ui.DoUpdate(frame, FALSE);
  return ui.text;
}

// First start: the bank window is docked at the right and shown (no saved visibility), no operator
// window, the docked explorer made (hidden), the progress window is the current one and the scan
// timer runs. The bank is then hidden by its command before the close.
void FirstStart(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  CFloatingBankWnd* bank = frame->GetBankWnd();
  std::fprintf(stderr, "bank=%d:%s docked=%d operator=%d explorer=%d progress=%d timer=%d again=%d\n",
               bank->GetDlgCtrlID(), bank->IsVisible() ? "shown" : "hidden",
               bank->m_pDockBar != nullptr, frame->GetFloatingOperatorWnd()->m_hWnd != nullptr,
               frame->GetExplorerBar()->m_hWnd != nullptr,
               GetCurrentBarGraph() == static_cast<IBarGraph*>(frame->GetBarGraph()), CMainFrame::IsXmlFolderTimerRunning(),
               frame->StartXmlFolderTimer());
  std::fprintf(stderr, "text=%s\n", UpdateText(frame, ID_VIEW_BANK).ToUtf8().c_str());
  frame->SendMessage(WM_COMMAND, ID_VIEW_BANK);
  std::fprintf(stderr, "after toggle=%s text=%s\n", bank->IsVisible() ? "shown" : "hidden",
               UpdateText(frame, ID_VIEW_BANK).ToUtf8().c_str());
}

// The bank's visibility at this start, then shown again by its command for the next one.
void LaterStart(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  std::fprintf(stderr, "later bank=%s saved=%d\n", bank->IsVisible() ? "shown" : "hidden",
               static_cast<int>(app.GetProfileInt(u"Settings\\ControlBars\\FloatingBank-SCBar-59424", u"bIsVisible", -1)));
  if (!bank->IsVisible()) GetMainFrame()->SendMessage(WM_COMMAND, ID_VIEW_BANK);
}

CKXMatrix16* Surface(const char16_t* name) {
  auto* m = new CKXMatrix16(2, 2);
  m->SetName(name);
  return m;
}

// The bank window lists the document's bank; picking a row makes its item the current one.
void BankFollowsTheDocument(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, Surface(u"first"), FALSE);
  doc->AddToBank(nullptr, Surface(u"second"), FALSE);
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) doc->m_Bank.GetNext(pos)->RebuildName();
  doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  CListCtrl& list = bank->GetList();
  std::fprintf(stderr, "attached=%d rows=%d [%s] [%s]\n", bank->GetDocument() == doc, list.GetItemCount(),
               list.GetItemText(0, 0).ToUtf8().c_str(), list.GetItemText(1, 0).ToUtf8().c_str());
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  std::fprintf(stderr, "row=%d current=%d\n", bank->GetCurrentRow(), doc->GetCurrentBankItemId());
  // The document moves its current item: the row follows, the document is not told back.
  bank->SelectItemAt(0);
  std::fprintf(stderr, "row=%d current=%d selected=%d\n", bank->GetCurrentRow(), doc->GetCurrentBankItemId(),
               list.GetNextItem(-1, LVNI_SELECTED));
}

// A level opened through a proxy shows the progress window over the status bar's first pane with
// the composed position; the last level closed collapses it.
void ProgressOverTheStatusBar() {
  CMainFrame* frame = GetMainFrame();
  CBarGraph* bar = frame->GetBarGraph();
  CRect status, pane, placed;
  frame->GetStatusBar().GetWindowRect(&status);
  frame->GetStatusBar().GetItemRect(0, &pane);
  {
    CNewProxyBagraphLevel level;
    level.SetStage(50, 100);
    level.SetProgress(1, 2);
    bar->GetWindowRect(&placed);
    std::fprintf(stderr, "visible=%d at=%d,%d size=%d,%d pos=%d\n", bar->IsWindowVisible() != FALSE,
                 placed.left - status.left, placed.top - status.top, placed.Width() - pane.Width(),
                 placed.Height() - status.Height(), static_cast<int>(bar->GetDlgItem(IDC_BARGRAPH_BAR)->SendMessage(PBM_GETPOS)));
  }
  bar->GetWindowRect(&placed);
  std::fprintf(stderr, "closed depth=%d size=%d,%d\n", bar->GetDepth(), placed.Width(), placed.Height());
}

// Menus take the toolbar's images for the commands it shows, and "Open the help system" the Help
// button's; asking twice replaces the icons.
void MenuIcons() {
  CKXMenu menu;
  if (!menu.LoadTranslatedMenu(IDR_MAINFRAME)) std::_Exit(3);
  SetMenuIconsFromToolbars(GetMainFrame(), &menu);
  SetMenuIconsFromToolbars(GetMainFrame(), &menu);
  auto icon = [&](UINT id) {
    TPopupDesc* d = GetMenuItemDesc(FALSE, id, &menu);
    return d ? (d->m_hIcon ? "icon" : "none") : "absent";
  };
  std::fprintf(stderr, "new=%s save=%s help=%s exit=%s\n", icon(ID_FILE_NEW), icon(ID_FILE_SAVE),
               icon(ID_HELP_OPEN_SYSTEM), icon(ID_APP_EXIT));
}

// In the screen interface the pages take the view's size when the frame is resized; the caption
// and the thick frame go and the menu bar comes back as the screen interface's menu.
void ScreenPagesFollowTheWindow(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  app.m_nUserMode = 5;
  app.m_bScreenMode = TRUE;
  frame->MoveWindow(0, 0, 900, 700);
  CRect client;
  frame->GetActiveView()->GetClientRect(&client);
  std::fprintf(stderr, "page=%s\n", doc->m_nPageWidth == client.Width() && doc->m_nPageHeight == client.Height() ? "view" : "other");
  frame->SetCaptionVisible(FALSE);
  frame->SetResizable(FALSE);
  std::fprintf(stderr, "caption=%d thick=%d menu=%d\n", (frame->GetStyle() & WS_CAPTION) == WS_CAPTION,
               (frame->GetStyle() & WS_THICKFRAME) != 0, frame->GetMenu() ? frame->GetMenu()->GetMenuItemCount() : 0);
}

// One start for the services of a running frame (the screen interface last: it changes the mode).
void WindowsAtWork(CApplication& app) {
  BankFollowsTheDocument(app);
  ProgressOverTheStatusBar();
  const int bars = static_cast<int>(GetMainFrame()->GetControlBars().size());
  MenuIcons();
  std::fprintf(stderr, "bars kept=%d\n", bars == static_cast<int>(GetMainFrame()->GetControlBars().size()));
  ScreenPagesFollowTheWindow(app);
}

// ---- the frame as a desktop user meets it ----

UINT g_nHelpTopic = 0;

// Whether the frame's routing enables and checks a command, as a menu item asks before it shows.
std::string CommandState(CMainFrame* frame, UINT nID) {
  CTestCmdUI ui;
  ui.m_nID = nID;
  ui.DoUpdate(frame, TRUE);
  return std::string(ui.m_bEnabled ? "on" : "off") + (ui.m_nCheck ? "+" : "");
}

// File > Exit is enabled; F1 opens the help; Options > Language offers English alone, checked; the
// status bar's page pane shows the view's page once the bars are brought up to date. Exit then
// closes the frame the way the menu does.
void DesktopCommands(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  std::string languages;
  for (UINT id = ID_LANGUAGE_FRENCH; id <= ID_LANGUAGE_CHINESE; ++id) languages += CommandState(frame, id) + " ";
  std::fprintf(stderr, "exit=%s languages=%s\n", CommandState(frame, ID_APP_EXIT).c_str(), languages.c_str());
  SetHelpTopicHandler([](UINT nTopic) { g_nHelpTopic = nTopic; });
  MSG f1{frame->GetActiveView()->m_hWnd, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
  const BOOL taken = frame->PreTranslateMessage(&f1);
  std::fprintf(stderr, "F1 taken=%d topic=%u\n", taken, g_nHelpTopic);
  CStatusBar& status = frame->GetStatusBar();
  const int page = status.CommandToIndex(ID_INDICATOR_PAGE);
  std::fprintf(stderr, "page pane before=[%s]", status.GetPaneText(page).ToUtf8().c_str());
  frame->OnIdleUpdateCmdUI();
  std::fprintf(stderr, " after=[%s]\n", status.GetPaneText(page).ToUtf8().c_str());
  frame->PostMessage(WM_COMMAND, ID_APP_EXIT);
}

// The next start finds the placement the Exit saved.
void PlacementSaved(CApplication& app) {
  std::fprintf(stderr, "saved width=%d\n", static_cast<int>(app.GetProfileInt(CString(MAKEINTRESOURCE(IDS_REG_SECTION_WINDOW)), u"cx", -1)) > 0);
}

}  // namespace

TEST(MainFrameWindows, ExitShortcutsLanguagesAndThePagePaneAsTheMenusShowThem) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempFolder("desktop");
  EXPECT_EXIT(RunStarted(registry, DesktopCommands), testing::ExitedWithCode(0),
              "exit=on languages=on on\\+ on on on on on \n"
              "F1 taken=1 topic=100000\n"
              "page pane before=\\[Page 9999 / 9999\\] after=\\[Page 1 / 1\\]\n"
              ".*timer after close=0");
  EXPECT_EXIT(RunStarted(registry, PlacementSaved), testing::ExitedWithCode(0), "saved width=1\n");
  std::filesystem::remove_all(registry);
}

TEST(MainFrameWindows, BankListProgressWindowMenuIconsAndScreenPagesOfARunningFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempFolder("running");
  EXPECT_EXIT(RunStarted(registry, WindowsAtWork), testing::ExitedWithCode(0),
              "attached=1 rows=2 \\[1 : first\\] \\[2 : second\\]\n"
              "row=1 current=2\n"
              "row=0 current=2 selected=0\n"
              ".*visible=1 at=1,1 size=-2,-2 pos=250\n"
              "closed depth=0 size=0,0\n"
              "new=icon save=icon help=icon exit=none\n"
              "bars kept=1\n"
              "page=view\n"
              ".*caption=0 thick=0 menu=3\n");
  std::filesystem::remove_all(registry);
}

TEST(MainFrameWindows, BankWindowAndTimerAtStartAndTheBankVisibilityKeptForTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempFolder("bank");
  EXPECT_EXIT(RunStarted(registry, FirstStart), testing::ExitedWithCode(0),
              "bank=59424:shown docked=1 operator=0 explorer=1 progress=1 timer=1 again=0\n"
              "text=Hide the bank of studiables  \n"
              "after toggle=hidden text=Show the bank of studiables\n"
              ".*timer after close=0");
  EXPECT_EXIT(RunStarted(registry, LaterStart), testing::ExitedWithCode(0), "later bank=hidden saved=0\n");
  EXPECT_EXIT(RunStarted(registry, LaterStart), testing::ExitedWithCode(0), "later bank=shown saved=1\n");
  std::filesystem::remove_all(registry);
}
