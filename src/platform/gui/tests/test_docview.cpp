// Command routing through view, document, frame and application.
#include <gtest/gtest.h>

#include <string>

#include <QWidget>

#include "CmdUI.h"
#include "DocView.h"
#include "Menu.h"
#include "MsgMap.h"
#include "StatusBar.h"
#include "WinApp.h"
#include "WndImpl.h"

namespace {

std::string g_trace;
constexpr UINT kAll = 41001, kDocFrameApp = 41002, kFrameApp = 41003, kAppOnly = 41004, kNobody = 41005;

class CRouteDoc : public CDocument {
 public:
  void OnAll() { g_trace += "doc "; }
  void OnDocFrameApp() { g_trace += "doc "; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteDoc, CDocument)
ON_COMMAND(kAll, &CRouteDoc::OnAll)
ON_COMMAND(kDocFrameApp, &CRouteDoc::OnDocFrameApp)
END_MESSAGE_MAP()

class CRouteView : public CView {
  DECLARE_DYNCREATE(CRouteView)

 public:
  void OnDraw(CDC*) override {}
  void OnAll() { g_trace += "view "; }

 protected:
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CRouteView, CView)
BEGIN_MESSAGE_MAP(CRouteView, CView)
ON_COMMAND(kAll, &CRouteView::OnAll)
END_MESSAGE_MAP()

class CRouteFrame : public CFrameWnd {
 public:
  void OnHandled() { g_trace += "frame "; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteFrame, CFrameWnd)
ON_COMMAND(kAll, &CRouteFrame::OnHandled)
ON_COMMAND(kDocFrameApp, &CRouteFrame::OnHandled)
ON_COMMAND(kFrameApp, &CRouteFrame::OnHandled)
END_MESSAGE_MAP()

class CRouteApp : public CWinApp {
 public:
  CRouteApp() : CWinApp(u"route") {}
  void OnHandled() { g_trace += "app "; }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRouteApp, CWinApp)
ON_COMMAND(kAll, &CRouteApp::OnHandled)
ON_COMMAND(kDocFrameApp, &CRouteApp::OnHandled)
ON_COMMAND(kFrameApp, &CRouteApp::OnHandled)
ON_COMMAND(kAppOnly, &CRouteApp::OnHandled)
END_MESSAGE_MAP()

// A frame with a view of the document, shown to the document as its frame.
CRouteFrame* MakeFrameOf(CRouteDoc* doc) {
  auto* frame = new CRouteFrame;
  CCreateContext ctx;
  ctx.m_pNewViewClass = RUNTIME_CLASS(CRouteView);
  ctx.m_pCurrentDoc = doc;
  if (!frame->Create(nullptr, u"frame", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0, &ctx))
    return nullptr;
  frame->InitialUpdateFrame(doc, FALSE);
  return frame;
}

}  // namespace

TEST(DocView, CommandReachesFirstHandlerInViewDocumentFrameAppOrder) {
  CRouteApp app;
  auto* doc = new CRouteDoc;
  doc->m_bAutoDelete = FALSE;
  CRouteFrame* frame = MakeFrameOf(doc);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetActiveView(), nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  for (UINT id : {kAll, kDocFrameApp, kFrameApp, kAppOnly, kNobody}) {
    frame->SendMessage(WM_COMMAND, id, 0);
    g_trace += "| ";
  }
  EXPECT_EQ(g_trace, "view | doc | frame | app | | ");

  // Menu items: handled commands enabled, the command nobody handles greyed.
  CMenu popup;
  popup.CreatePopupMenu();
  popup.AppendMenu(MF_STRING, kAppOnly, u"App");
  popup.AppendMenu(MF_STRING, kNobody, u"Nobody");
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), 0);
  EXPECT_FALSE(popup.GetMenuState(kAppOnly, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(popup.GetMenuState(kNobody, MF_BYCOMMAND) & MF_GRAYED);
  frame->DestroyWindow();
  delete doc;
}

// A document that takes a new path or title (Save As) renames its frame at once.
TEST(DocView, FrameCaptionFollowsTheDocumentsTitle) {
  CRouteApp app;
  auto* doc = new CRouteDoc;
  doc->m_bAutoDelete = FALSE;
  doc->SetTitle(u"Untitled");
  CRouteFrame* frame = MakeFrameOf(doc);
  ASSERT_NE(frame, nullptr);
  CString caption;
  frame->GetWindowText(caption);
  EXPECT_EQ(caption, CString(u"Untitled - route"));
  doc->SetPathName(u"/data/saved.qrl", FALSE);
  frame->GetWindowText(caption);
  EXPECT_EQ(caption, CString(u"saved.qrl - route"));
  frame->DestroyWindow();
  delete doc;
}

namespace {

constexpr UINT kPane = 39999;  // no string resource has this id
int g_paneState = 0;

class CPaneFrame : public CFrameWnd {
 public:
  void OnUpdatePane(CCmdUI* p) {
    p->SetText(u"Page 3");
    p->Enable(g_paneState == 0);
    p->SetCheck(1);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaneFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(kPane, &CPaneFrame::OnUpdatePane)
END_MESSAGE_MAP()

}  // namespace

TEST(DocView, StatusBarPanesFollowTheirUpdateHandlersAndTakeTheBottomRow) {
  auto* frame = new CPaneFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
  CStatusBar bar;
  ASSERT_TRUE(bar.Create(frame));
  const UINT ids[] = {ID_SEPARATOR, kPane};
  // Indicators name string resources; a missing one fails, as the resource loader would.
  EXPECT_FALSE(bar.SetIndicators(ids, 2));
  ASSERT_TRUE(bar.SetIndicators(ids, 1));
  frame->RecalcLayout();
  CRect rcBar, rcFrame;
  bar.GetWindowRect(&rcBar);
  frame->GetClientRect(&rcFrame);
  frame->ClientToScreen(&rcFrame);
  EXPECT_EQ(rcBar.bottom, rcFrame.bottom);
  EXPECT_EQ(rcBar.Height(), 22);

  // A pane bound to a command: text, disabled (no text) and pushed out through CCmdUI.
  bar.SetPaneInfo(0, kPane, SBPS_NORMAL, 60);
  g_paneState = 1;
  frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
  EXPECT_EQ(bar.GetPaneText(0), CString(u"Page 3"));
  EXPECT_TRUE(bar.GetPaneStyle(0) & SBPS_DISABLED);
  EXPECT_TRUE(bar.GetPaneStyle(0) & SBPS_POPOUT);
  g_paneState = 0;
  frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
  EXPECT_FALSE(bar.GetPaneStyle(0) & SBPS_DISABLED);
  bar.DestroyWindow();
  frame->DestroyWindow();
}

TEST(DocView, AFrameShownAgainKeepsTheRectangleItWasGivenSince) {
  // A new document shows the main frame again: it must not go back to its first placement.
  auto* pFrame = new CFrameWnd;  // deleted with its window
  CFrameWnd& frame = *pFrame;
  ASSERT_TRUE(frame.Create(nullptr, u"frame", WS_OVERLAPPEDWINDOW, CRect(40, 30, 640, 430), nullptr, nullptr, 0, nullptr));
  frame.ShowWindow(SW_SHOW);
  CRect first;
  frame.GetWindowRect(&first);
  EXPECT_EQ(first.Size(), CSize(600, 400));
  // The user (or the window manager) makes it smaller.
  QWndImpl::FromHandle(frame.m_hWnd)->outer->resize(500, 300);
  QProcessPendingMessages();
  CRect resized;
  frame.GetWindowRect(&resized);
  frame.ShowWindow(SW_SHOW);
  QProcessPendingMessages();
  CRect after;
  frame.GetWindowRect(&after);
  EXPECT_EQ(after, resized);
  EXPECT_NE(after.Size(), first.Size());
  frame.DestroyWindow();
}
