// The main status bar: the studiable and page texts, the lock and user-mode icons, and the double and
// right clicks on the icon panes only when they may change something.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "AppGui.h"
#include "Controls.h"
#include "DocView.h"
#include "GdiQt.h"
#include "KXStatusBar.h"
#include "MsgMap.h"
#include "UiServices.h"
#include "WinApp.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// Places the picture beside the test program, found through /proc/self/exe, so the result does not
// depend on the current directory.
std::string PngPath(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Feeds the bar from public fields: a test changes a field, lets the bar idle and reads the panes.
// Clearing bView takes away the document, the studiable and the pages together, while the lock
// state is reported on its own.
class CFakeSource : public IKXStatusBarSource {
 public:
  BOOL HasActiveView() override { return bView; }
  BOOL GetCurrentStudiable(TStatusStudiable& s) override {
    if (!bView || !bStudiable) return FALSE;
    s = studiable;
    return TRUE;
  }
  BOOL GetPages(int& nCurrent, int& nCount) override {
    if (!bView) return FALSE;
    nCurrent = nPage;
    nCount = nPages;
    return TRUE;
  }
  BOOL IsActiveDocumentLocked() override { return bLocked; }
  BOOL HasActiveDocument() override { return bView; }
  // Keeps the request instead of opening a menu. nMenu stays 0 until one is asked for, so it must
  // be reset before a new check.
  void TrackContextMenu(UINT nMenuId, int x, int y) override {
    nMenu = nMenuId;
    ptMenu = CPoint(x, y);
  }
  BOOL bView = TRUE, bStudiable = TRUE, bLocked = FALSE;
  TStatusStudiable studiable;
  int nPage = 2, nPages = 5;
  UINT nMenu = 0;
  CPoint ptMenu;
};

// These are globals because the service hooks are set from lambdas without captures, which cannot
// reach the fixture.
int g_nUserMode = 1;
BOOL g_bEditingAllowed = TRUE;
std::vector<UINT> g_commands;

class CStatusFrame : public CFrameWnd {
 public:
  // Notes the two commands of the icon panes and stops them here; the rest takes the normal route.
  // The low word holds the command id, the high word the notification code.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == ID_SWITCH_USER_MODE || LOWORD(wParam) == ID_ALLOW_EDITING) {
      g_commands.push_back(LOWORD(wParam));
      return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
  }
};

// Sets up the source and the service hooks before the windows, so the bar finds both from its
// creation on. Tests then go through Idle, Pane and PaneCentre.
struct StatusFixture {
  CFakeSource source;
  CWinApp app{u"StatusBar"};
  // There is no matching delete: a frame window deletes itself once its window is destroyed.
  CStatusFrame* frame = new CStatusFrame;
  CKXStatusBar bar;
  StatusFixture() {
    QEnsureApplication();
    SetStatusBarSource(&source);
    KXUiServices().pfnGetUserMode = [] { return g_nUserMode; };
    // Only the permission to allow editing follows the test's switch; other commands are permitted
    // whatever it says.
    KXUiServices().pfnIsCommandAllowed = [](UINT nID) -> BOOL { return nID != ID_ALLOW_EDITING || g_bEditingAllowed; };
    EXPECT_TRUE(frame->Create(nullptr, u"status", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 300)));
    frame->ShowWindow(SW_SHOW);
    app.m_pMainWnd = frame;
    EXPECT_TRUE(bar.CreateBar(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM));
    frame->RecalcLayout();
    // Cleared last, so nothing sent while the windows were made counts as a test's command.
    g_commands.clear();
  }
  // The windows go first, the bar before its parent frame, and the source is detached afterwards
  // because it dies with the fixture. The globals return to their starting values for the next
  // test.
  ~StatusFixture() {
    app.m_pMainWnd = nullptr;
    bar.DestroyWindow();
    frame->DestroyWindow();
    SetStatusBarSource(nullptr);
    KXUiServices().pfnGetUserMode = nullptr;
    KXUiServices().pfnIsCommandAllowed = nullptr;
    g_nUserMode = 1;
    g_bEditingAllowed = TRUE;
  }
  // SendMessage returns after the handler has run, so the panes can be read on the next line.
  void Idle() { bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0); }
  CString Pane(UINT nID) const { return bar.GetPaneText(bar.CommandToIndex(nID)); }
  // Packs the point as a mouse message carries it, x in the low word and y in the high word, in
  // the bar's client coordinates.
  LPARAM PaneCentre(UINT nID) const {
    const CPoint c = bar.GetPaneRect(nID).CenterPoint();
    return MAKELPARAM(c.x, c.y);
  }
};

QImage IconImage(HICON h) { return h ? QGdiImageFromIcon(h) : QImage(); }

QImage ResourceIcon(UINT nId) {
  // The size must be that of the icons in the bar, as the images are compared pixel by pixel. A
  // shared icon is not destroyed by its user.
  return IconImage(static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(nId), IMAGE_ICON, 14, 14,
                                                  LR_SHARED | LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT)));
}

}  // namespace

TEST(KXStatusBar, StudiableTextGivesNameOrBankIdThenTheSize) {
  // Without a name the bank id stands in brackets. A second dimension of 0 or 1 is left out, and a
  // series puts its member count first: 10 members of 1000 x 1 give "10 x 1000", 3 of 40 x 30 give
  // "3 x 40 x 30".
  struct Case {
    const char16_t* name;
    int bank;
    BOOL series;
    LONG nx, ny, members;
    const char16_t* text;
  } cases[] = {
      {u"", 7, FALSE, 1000, 1, 0, u"(7) : (1000)"},
      {u"A", 3, FALSE, 512, 256, 0, u"A (512 x 256)"},
      {u"P", 1, FALSE, 1000, 0, 0, u"P (1000)"},
      {u"S", 2, TRUE, 1000, 1, 10, u"S (10 x 1000)"},
      {u"T", 2, TRUE, 40, 30, 3, u"T (3 x 40 x 30)"},
  };
  for (const Case& c : cases) {
    TStatusStudiable s;
    s.strShortName = c.name;
    s.nBankId = c.bank;
    s.bSeries = c.series;
    s.nx = c.nx;
    s.ny = c.ny;
    s.nMembers = c.members;
    EXPECT_EQ(StatusStudiableText(s), CString(c.text)) << CString(c.text).ToUtf8();
  }
}

TEST(KXStatusBar, PanesFollowTheViewTheStudiableAndThePages) {
  StatusFixture fx;
  fx.source.studiable.nBankId = 3;
  fx.source.studiable.strShortName = u"A";
  fx.source.studiable.nx = 512;
  fx.source.studiable.ny = 256;
  fx.Idle();
  EXPECT_EQ(fx.Pane(ID_INDICATOR_STUDIABLE), CString(u"A (512 x 256)"));
  EXPECT_EQ(fx.Pane(ID_INDICATOR_PAGE), CString(u"Page 2 / 5"));
  EXPECT_EQ(fx.bar.GetShownBankId(), 3);

  // A new name under the same bank id waits for a forced refresh; a new page shows at once.
  fx.source.studiable.strShortName = u"B";
  fx.source.nPage = 3;
  fx.Idle();
  EXPECT_EQ(fx.Pane(ID_INDICATOR_STUDIABLE), CString(u"A (512 x 256)"));
  EXPECT_EQ(fx.Pane(ID_INDICATOR_PAGE), CString(u"Page 3 / 5"));
  // The shown id is still 3, so idling would leave the old name; TRUE has the text built again
  // regardless.
  fx.bar.RefreshStudiableText(TRUE);
  EXPECT_EQ(fx.Pane(ID_INDICATOR_STUDIABLE), CString(u"B (512 x 256)"));

  // Bank id 0 means no studiable, although the source still returns TRUE and the name is still
  // "B".
  fx.source.studiable.nBankId = 0;
  fx.Idle();
  EXPECT_EQ(fx.Pane(ID_INDICATOR_STUDIABLE), CString(u"No current studiable"));

  // Without a view the source refuses both requests, and the panes go empty instead of showing the
  // "No current studiable" text.
  fx.source.bView = FALSE;
  fx.Idle();
  EXPECT_EQ(fx.Pane(ID_INDICATOR_STUDIABLE), CString());
  EXPECT_EQ(fx.Pane(ID_INDICATOR_PAGE), CString());

  // The message pane takes text set on the bar; the icon panes never show text.
  fx.bar.SetWindowText(u"Ready");
  EXPECT_EQ(fx.Pane(0), CString(u"Ready"));
  EXPECT_EQ(fx.Pane(ID_INDICATOR_LOCK), CString());
  // An unknown pane id gives an empty rectangle.
  EXPECT_EQ(fx.bar.GetPaneRect(12345), CRect());
}

TEST(KXStatusBar, IconsByLockAndUserModeSitOverTheirPanes) {
  StatusFixture fx;
  fx.source.studiable.nBankId = 7;
  fx.source.studiable.nx = 1000;
  fx.source.studiable.ny = 1;
  // The lock icon depends on the lock alone and the mode icon on the mode alone. Modes 2 and 5
  // share the expert icon, 3 has its own, and 1 and 6 show the free icon.
  struct Case {
    BOOL locked;
    int mode;
    UINT lockIcon, modeIcon;
    const char* png;
  } cases[] = {
      {FALSE, 1, IDI_STATUS_FREE, IDI_STATUS_FREE, "statusbar_free_mode1.png"},
      {TRUE, 2, IDI_DOCUMENT_LOCKED, IDI_USER_MODE_EXPERT, "statusbar_locked_mode2.png"},
      {TRUE, 3, IDI_DOCUMENT_LOCKED, IDI_USER_MODE_PRODUCTION, "statusbar_locked_mode3.png"},
      {FALSE, 5, IDI_STATUS_FREE, IDI_USER_MODE_EXPERT, "statusbar_free_mode5.png"},
      {FALSE, 6, IDI_STATUS_FREE, IDI_STATUS_FREE, "statusbar_free_mode6.png"},
  };
  // Two null images compare equal, so a failed load could go unnoticed in the comparisons below.
  ASSERT_FALSE(ResourceIcon(IDI_DOCUMENT_LOCKED).isNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    fx.source.bLocked = c.locked;
    g_nUserMode = c.mode;
    // The icons are set by these direct calls, so the source and the mode must be changed first.
    UpdateDocumentLockIcon(fx.bar.GetLockStatic());
    UpdateUserModeIcon(fx.bar.GetUserModeStatic());
    fx.Idle();
    EXPECT_EQ(IconImage(fx.bar.GetLockStatic()->GetIcon()), ResourceIcon(c.lockIcon));
    EXPECT_EQ(IconImage(fx.bar.GetUserModeStatic()->GetIcon()), ResourceIcon(c.modeIcon));
    for (UINT id : {ID_INDICATOR_LOCK, ID_INDICATOR_ICON}) {
      CRect icon;
      (id == ID_INDICATOR_LOCK ? fx.bar.GetLockStatic() : fx.bar.GetUserModeStatic())->GetWindowRect(&icon);
      // GetWindowRect answers in screen coordinates and GetPaneRect in the bar's own, so one must
      // be converted before comparing.
      fx.bar.ScreenToClient(&icon);
      EXPECT_EQ(icon, fx.bar.GetPaneRect(id));
    }
    // The picture is written for a person to look at; nothing compares it.
    QSaveWindowPicture(fx.bar.m_hWnd, PngPath(c.png).c_str());
  }
}

TEST(KXStatusBar, IconPanesAnswerClicksOnlyWhenTheyMayChangeSomething) {
  StatusFixture fx;
  // The mode pane answers in mode 2 but not in mode 1. For the lock pane one reason is enough: a
  // locked document, or a mode that forbids editing even though the document is free. The page
  // pane stays silent with all these conditions met.
  struct Case {
    const char* name;
    int mode;
    BOOL locked, allowed;
    UINT pane;
    UINT command, menu;  // 0: none
  } cases[] = {
      {"user mode 1", 1, FALSE, TRUE, ID_INDICATOR_ICON, 0, 0},
      {"user mode 2", 2, FALSE, TRUE, ID_INDICATOR_ICON, ID_SWITCH_USER_MODE, IDR_SWITCH_MODE_MENU},
      {"editable and free", 1, FALSE, TRUE, ID_INDICATOR_LOCK, 0, 0},
      {"locked", 1, TRUE, TRUE, ID_INDICATOR_LOCK, ID_ALLOW_EDITING, IDR_UNLOCK_MENU},
      {"mode forbids editing", 3, FALSE, FALSE, ID_INDICATOR_LOCK, ID_ALLOW_EDITING, IDR_UNLOCK_MENU},
      {"the page pane", 2, TRUE, FALSE, ID_INDICATOR_PAGE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_nUserMode = c.mode;
    g_bEditingAllowed = c.allowed;
    fx.source.bLocked = c.locked;
    // Source and command list live through the whole loop, so what the last case left must be
    // cleared.
    fx.source.nMenu = 0;
    g_commands.clear();
    // The double click is to send the command, the right click to ask for the menu.
    fx.bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, fx.PaneCentre(c.pane));
    fx.bar.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, fx.PaneCentre(c.pane));
    EXPECT_EQ(g_commands, c.command ? std::vector<UINT>{c.command} : std::vector<UINT>{});
    EXPECT_EQ(fx.source.nMenu, c.menu);
    if (c.menu) {
      CRect icon;
      (c.pane == ID_INDICATOR_LOCK ? fx.bar.GetLockStatic() : fx.bar.GetUserModeStatic())->GetWindowRect(&icon);
      // The menu opens 20 pixels above the icon in screen coordinates: an icon at (100, 280) gives
      // (100, 260).
      EXPECT_EQ(fx.source.ptMenu, CPoint(icon.left, icon.top - 20));
    }
  }
}
