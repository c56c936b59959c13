// A command whose update handler disables it is not run, however it arrives: a menu choice sent or
// posted, an accelerator's WM_COMMAND, or the key of the frame's accelerator table.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CmdUI.h"
#include "DocView.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WinApp.h"

namespace {

// One frame window has a command whose update handler passes a flag to Enable, and a handler that
// counts its runs. The test sends the command along four routes, each time first with the flag off
// and then with it on, and expects counts of 0 and 1. No menu is refreshed between the sends, so
// the update handler has to be asked when the command arrives.
constexpr UINT kCommand = 41201;

class CGatedFrame : public CFrameWnd {
 public:
  CGatedFrame() { m_pAccel = &kTable; }
  BOOL m_bAllowed = FALSE;
  int m_nRuns = 0;
  void OnCommand_() { ++m_nRuns; }
  void OnUpdateCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bAllowed); }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr QRcAccel kEntries[] = {{FVIRTKEY, VK_F5, kCommand}};
  static constexpr QRcAccelTable kTable = {1, nullptr, kEntries, 1};
};
BEGIN_MESSAGE_MAP(CGatedFrame, CFrameWnd)
ON_COMMAND(kCommand, &CGatedFrame::OnCommand_)
ON_UPDATE_COMMAND_UI(kCommand, &CGatedFrame::OnUpdateCommand)
END_MESSAGE_MAP()

TEST(DisabledCommands, ADisabledCommandIsNotRunWhicheverWayItIsSent) {
  CWinApp app(u"gated");
  auto* frame = new CGatedFrame;
  ASSERT_TRUE(frame->Create(nullptr, u"frame", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr, 0,
                            nullptr));
  struct Way {
    const char* what;
    std::function<void()> send;
  };
  const Way ways[] = {
      {"menu choice sent", [&] { frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCommand, 0), 0); }},
      {"menu choice posted",
       [&] {
         frame->PostMessage(WM_COMMAND, MAKEWPARAM(kCommand, 0), 0);
         // A posted message is only queued, so without this pump the count would be read too
         // early.
         QProcessPendingMessages();
       }},
      {"accelerator message", [&] { frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCommand, 1), 0); }},
      {"accelerator key",
       [&] {
         MSG msg{frame->m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
         EXPECT_TRUE(frame->PreTranslateMessage(&msg));
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    frame->m_nRuns = 0;
    frame->m_bAllowed = FALSE;
    w.send();
    EXPECT_EQ(0, frame->m_nRuns);
    // The counter is not reset here, so a final 1 also shows that the refused send did not run
    // late.
    frame->m_bAllowed = TRUE;
    w.send();
    EXPECT_EQ(1, frame->m_nRuns);
  }
  frame->DestroyWindow();
}

}  // namespace
