// The screen interface switched both ways in the started program: the menu bar, the main toolbar,
// the bank window and the page extent after each switch, with pictures of the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXView.h"
#include "Reserve.h"
#include "main_window_picture.h"
#include "program_fixture.h"
#include "resource.h"

namespace {

// The interface as the user sees it.
struct Seen {
  int nPopups = 0;
  UINT nToolBar = 0;
  bool bBank = false;
  int nPageWidth = 0, nPageHeight = 0;
};

// Queued messages are handled before anything is read, so layout work a switch has left pending is
// already in the values. A frame without a menu counts as 0 popups, and a missing bank window
// reads the same as a hidden one.
Seen Look(CMainFrame* frame, CKXView* view) {
  QProcessPendingMessages();
  Seen s;
  s.nPopups = frame->GetMenu() ? frame->GetMenu()->GetMenuItemCount() : 0;
  s.nToolBar = frame->GetMainToolBarId();
  s.bBank = frame->GetBankWnd() && frame->GetBankWnd()->IsVisible();
  s.nPageWidth = view->GetDocument()->m_nPageWidth;
  s.nPageHeight = view->GetDocument()->m_nPageHeight;
  return s;
}

CKXView* PageView() {
  auto* view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
  // The process ends here with code 4, without destructors, so callers can use the returned view
  // without a null test.
  if (!view) std::_Exit(4);
  return view;
}

void ShowBank(CMainFrame* frame, bool bShow) {
  frame->ShowControlBar(frame->GetBankWnd(), bShow ? TRUE : FALSE, FALSE);
  QProcessPendingMessages();
}

void SwitchesBothWays(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXView* view = PageView();
  CKXDocument* doc = view->GetDocument();
  // The popup count and the paper size are taken before the first switch, because every return to
  // the document mode is compared with them.
  const int mainPopups = frame->GetMenu()->GetMenuItemCount();
  const CSize paper = doc->GetPrinterPageSize(nullptr);
  struct Case {
    const char* name;
    int nUserMode;       // before the switch
    bool bBankBefore;    // the bank window shown before
    // With -1 nothing is written and the profile keeps what it held, so the row that writes 0 has
    // to stay last: a row after it would still find the 0.
    int nBankProfile;    // the profile's "BankVisible", -1 when not written
    int nScreenPopups;   // the menu bar in the screen interface (0: the main menu's)
    UINT nScreenToolBar;
    bool bBankAfter;     // the bank window back in the document mode
  };
  const Case cases[] = {
      {"author", 1, true, -1, 0, IDR_MAINFRAME, true},
      {"production", 2, true, -1, 3, IDR_SCREEN_MODE, true},
      {"bank hidden before", 2, false, -1, 3, IDR_SCREEN_MODE, true},
      {"bank kept hidden", 1, false, 0, 0, IDR_MAINFRAME, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The user mode decides which interface the switch brings: with 1 the main menu and toolbar
    // stay, with 2 the bar has 3 popups and the toolbar is IDR_SCREEN_MODE.
    app.m_nUserMode = c.nUserMode;
    if (c.nBankProfile >= 0) app.WriteProfileInt(u"", u"BankVisible", c.nBankProfile);
    ShowBank(frame, c.bBankBefore);
    frame->SendMessage(WM_COMMAND, ID_SCREEN_MODE);
    const Seen screen = Look(frame, view);
    // Measured after Look has handled the messages, since a change of menu or toolbar can resize
    // the view; the page must fill exactly this area.
    CRect client;
    view->GetClientRect(&client);
    EXPECT_TRUE(app.m_bScreenMode);
    EXPECT_EQ(screen.nPopups, c.nScreenPopups ? c.nScreenPopups : mainPopups);
    EXPECT_EQ(screen.nToolBar, c.nScreenToolBar);
    EXPECT_FALSE(screen.bBank);
    EXPECT_EQ(screen.nPageWidth, client.Width());
    EXPECT_EQ(screen.nPageHeight, client.Height());
    // Two rows have mode 2, and the test of the bank picks "production" from them, so the picture
    // is written once.
    if (c.nUserMode == 2 && c.bBankBefore) SaveMainWindowPicture("screen_mode_production.png");
    frame->SendMessage(WM_COMMAND, ID_DOCUMENT_MODE);
    const Seen back = Look(frame, view);
    EXPECT_FALSE(app.m_bScreenMode);
    EXPECT_EQ(app.m_nUserMode, c.nUserMode);
    EXPECT_EQ(back.nPopups, mainPopups);
    EXPECT_EQ(back.nToolBar, static_cast<UINT>(IDR_MAINFRAME));
    // The profile decides here, not the earlier visibility: "bank hidden before" starts hidden and
    // comes back shown, while "bank kept hidden" starts hidden with 0 in the profile and stays
    // hidden.
    EXPECT_EQ(back.bBank, c.bBankAfter);
    EXPECT_EQ(back.nPageWidth, paper.cx);
    EXPECT_EQ(back.nPageHeight, paper.cy);
    if (c.nUserMode == 1 && c.bBankBefore) SaveMainWindowPicture("screen_mode_document.png");
  }
  // Takes back the 0 written by the last row.
  app.WriteProfileInt(u"", u"BankVisible", 1);
  std::fprintf(stderr, "switched\n");
}

// A document saved in the production screen interface opens in it, with all of its parts.
void OpensInTheScreenInterface(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXView* view = PageView();
  // TMPDIR must be set, as the path is built directly from what getenv returns.
  const std::string path = (std::filesystem::path(getenv("TMPDIR")) / "screen.qrl").string();
  const CString file(path.c_str());
  app.m_nUserMode = 2;
  frame->SendMessage(WM_COMMAND, ID_SCREEN_MODE);
  if (!view->GetDocument()->OnSaveDocument(file)) std::_Exit(5);
  // The program goes back to the document mode with the bank shown, so the screen interface seen
  // after the opening can come only from the file.
  frame->SendMessage(WM_COMMAND, ID_DOCUMENT_MODE);
  ShowBank(frame, true);
  const int mainPopups = frame->GetMenu()->GetMenuItemCount();
  if (!app.OpenDocumentFile(file)) std::_Exit(6);
  // The view is fetched again because opening a document can replace the one held from before.
  view = PageView();
  const Seen opened = Look(frame, view);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_TRUE(app.m_bScreenMode);
  // The mode was 2 when the document was saved; opening it in the screen interface gives 5.
  EXPECT_EQ(app.m_nUserMode, 5);
  EXPECT_EQ(opened.nPopups, 3);
  EXPECT_NE(opened.nPopups, mainPopups);
  EXPECT_EQ(opened.nToolBar, static_cast<UINT>(IDR_SCREEN_MODE));
  EXPECT_FALSE(opened.bBank);
  EXPECT_EQ(opened.nPageWidth, client.Width());
  std::fprintf(stderr, "opened\n");
}

// While a frame is dragged, a switch ends the drag where it stands: the frame keeps its new place.
void SwitchEndsADrag(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXView* view = PageView();
  CKXDocument* doc = view->GetDocument();
  app.m_nUserMode = 1;
  auto* r = new CReserve;
  r->SetRect(CRect(100, 100, 300, 250));
  r->m_pDocument = doc;
  r->m_pView = view;
  doc->m_Reserves.AddTail(r);
  // With the view scrolled to the origin, a page point differs from a client point by the margins
  // alone, which is all that the lambda below adds.
  view->ScrollToClamped(0, 0);
  auto at = [](CPoint p) { return MAKELPARAM(p.x + CKXView::kMarginX, p.y + CKXView::kMarginY); };
  // The point (200, 101) lies one unit below the top edge of the frame at (100, 100, 300, 250),
  // and the move then goes 40 units right and down. No button release is sent, so the drag is
  // still on when the switch arrives.
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(CPoint(200, 101)));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(CPoint(240, 141)));
  frame->SendMessage(WM_COMMAND, ID_SCREEN_MODE);
  // Without an end to the drag the view would still hold the mouse capture.
  EXPECT_NE(::GetCapture(), view->m_hWnd);
  EXPECT_EQ(view->GetDragMode(), 0);
  frame->SendMessage(WM_COMMAND, ID_DOCUMENT_MODE);
  std::fprintf(stderr, "drag ended\n");
}

}  // namespace

TEST(ScreenModeProgram, SwitchesBothWaysWithMenuToolbarBankAndPage) {
  program_test::ExpectProgramPrints("q-screen-mode", SwitchesBothWays, "switched");
}

TEST(ScreenModeProgram, DocumentSavedInTheScreenInterfaceOpensInIt) {
  program_test::ExpectProgramPrints("q-screen-open", OpensInTheScreenInterface, "opened");
}

TEST(ScreenModeProgram, SwitchEndsADragInProgress) {
  program_test::ExpectProgramPrints("q-screen-drag", SwitchEndsADrag, "drag ended");
}
