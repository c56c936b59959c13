// Sizing control bars: docked on a side they take the frame's length (shared with their
// neighbours), their inner edge resizes them, the close box hides them, the first child follows the
// client, and their sizes go through the profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppGui.h"
#include "DocView.h"
#include "SizingControlBar.h"
#include "WinApp.h"

namespace {

struct SizingFrame {
  CFrameWnd* f = new CFrameWnd;
  CWnd view;
  CRect client;
  SizingFrame() {
    QEnsureApplication();
    EXPECT_TRUE(f->Create(nullptr, u"f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)));
    view.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, f->m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)));
    f->EnableDocking(CBRS_ALIGN_ANY);
    f->GetClientRect(&client);
  }
  ~SizingFrame() { f->DestroyWindow(); }
  CRect Rect(CWnd& w) const {
    CRect r;
    w.GetWindowRect(&r);
    f->ScreenToClient(&r);
    return r;
  }
  void Make(CSizingControlBarCF& bar, LPCTSTR title, UINT id, CSize vert) {
    bar.m_szVert = vert;
    ASSERT_TRUE(bar.Create(title, f, id, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_SIZE_DYNAMIC));
    bar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    f->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
  }
};

}  // namespace

TEST(SizingBar, DockedOnASideItTakesTheLengthAndResizesByItsEdge) {
  SizingFrame fr;
  CSizingControlBarCF bank;
  fr.Make(bank, u"Bank of studiables", 59424, CSize(220, 300));
  EXPECT_EQ(bank.m_nDockBarID, static_cast<UINT>(AFX_IDW_DOCKBAR_RIGHT));
  EXPECT_TRUE(bank.IsVertDocked());
  EXPECT_EQ(fr.Rect(bank), CRect(fr.client.right - 220, 0, fr.client.right, fr.client.bottom));
  EXPECT_EQ(fr.Rect(fr.view), CRect(0, 0, fr.client.right - 220, fr.client.bottom));
  // The client lies below the caption and beside the edge; the first child fills it.
  bank.SetSCBStyle(SCBS_SIZECHILD);
  CWnd list;
  ASSERT_TRUE(list.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, bank.m_hWnd, nullptr));
  bank.DragEdgeBy(30);  // towards the middle: wider
  CRect rc;
  bank.GetClientRect(&rc);
  EXPECT_EQ(rc.Size(), CSize(250 - CSizingControlBarCF::kEdgeWidth, fr.client.bottom - CSizingControlBarCF::kCaptionHeight));
  CRect child;
  list.GetWindowRect(&child);
  bank.ScreenToClient(&child);
  EXPECT_EQ(child, rc);
  EXPECT_EQ(fr.Rect(fr.view).right, fr.client.right - 250);
  bank.DragEdgeBy(-1000);  // not below the minimum
  EXPECT_EQ(bank.m_szVert.cx, bank.m_szMinVert.cx);

  // A second bar on the same side shares the length in proportion to the bars' lengths.
  CSizingControlBarCF op;
  fr.Make(op, u"Current operator", 59425, CSize(200, 100));
  bank.m_szVert = CSize(220, 300);
  fr.f->RecalcLayout();
  EXPECT_EQ(fr.Rect(bank).Height() + fr.Rect(op).Height(), fr.client.Height());
  EXPECT_NEAR(fr.Rect(bank).Height(), fr.client.Height() * 3 / 4, 1);
  EXPECT_EQ(fr.Rect(op).top, fr.Rect(bank).bottom);

  // The close box hides the bar; its neighbour takes the whole side.
  bank.OnCaptionClose();
  EXPECT_FALSE(bank.IsVisible());
  EXPECT_EQ(fr.Rect(op).Height(), fr.client.Height());
  fr.f->ShowControlBar(&bank, TRUE, FALSE);
  EXPECT_TRUE(bank.IsVisible());
}

TEST(SizingBar, SizesRoundTripThroughTheProfileAndBadValuesAreIgnored) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q_scbar_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const char* previous = getenv("QUORLANDS_REGISTRY");
  const std::string saved = previous ? previous : "";
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  {
    CWinApp app(u"scbar");
    app.SetRegistryKey(u"Test");
    const CString profile = u"Settings\\ControlBars\\FloatingBank";
    {
      SizingFrame fr;
      CSizingControlBarCF bank;
      fr.Make(bank, u"Bank of studiables", 59424, CSize(260, 300));
      bank.m_szFloat = CSize(310, 410);
      bank.SaveState(profile);
      EXPECT_EQ(bank.StateSection(profile), CString(u"Settings\\ControlBars\\FloatingBank-SCBar-59424"));
    }
    const CString section = u"Settings\\ControlBars\\FloatingBank-SCBar-59424";
    app.WriteProfileInt(section, u"HorzHeight", -7);  // not positive: ignored
    app.WriteProfileInt(section, u"VertHeight", 3);   // below the minimum: raised
    SizingFrame fr;
    CSizingControlBarCF bank;
    fr.Make(bank, u"Bank of studiables", 59424, CSize(200, 200));
    CSizingControlBarCF::GlobalLoadState(fr.f, profile);
    EXPECT_EQ(bank.m_szVert, CSize(260, bank.m_szMinVert.cy));
    EXPECT_EQ(bank.m_szFloat, CSize(310, 410));
    EXPECT_EQ(bank.m_szHorz, CSize(200, 200));
    EXPECT_EQ(fr.Rect(bank).Width(), 260);
  }
  if (previous) setenv("QUORLANDS_REGISTRY", saved.c_str(), 1);
  else unsetenv("QUORLANDS_REGISTRY");
  std::filesystem::remove_all(dir);
}

TEST(SizingBar, FloatingItSitsInOneSizingToolWindowWithOneCaptionAndDocksBack) {
  SizingFrame fr;
  CSizingControlBarCF bank;
  fr.Make(bank, u"Bank of studiables", 59424, CSize(220, 300));
  bank.m_szFloat = CSize(240, 320);
  fr.f->FloatControlBar(&bank, CPoint(100, 100));
  ASSERT_TRUE(bank.IsFloating());
  ASSERT_NE(bank.m_pMiniFrame, nullptr);
  CMiniDockFrameWnd* mini = bank.m_pMiniFrame;
  EXPECT_TRUE(mini->GetStyle() & WS_THICKFRAME);
  CString title;
  mini->GetWindowText(title);
  EXPECT_EQ(title, CString(u"Bank of studiables"));
  // the tool window's caption is the only one: the bar's client is the whole bar
  CRect client, window;
  bank.GetClientRect(&client);
  bank.GetWindowRect(&window);
  EXPECT_EQ(client.Size(), CSize(240, 320)) << bank.m_szFloat.cx << "x" << bank.m_szFloat.cy;
  EXPECT_EQ(client.Size(), window.Size());
  CRect frameClient;
  mini->GetClientRect(&frameClient);
  EXPECT_EQ(frameClient.Size(), CSize(240, 320));

  // the user resizes the tool window: that is the floating size, kept above the minimum
  CRect outer;
  mini->GetWindowRect(&outer);
  const CSize border(outer.Width() - frameClient.Width(), outer.Height() - frameClient.Height());
  mini->SetWindowPos(nullptr, 0, 0, 300 + border.cx, 350 + border.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(bank.m_szFloat, CSize(300, 350));
  mini->SetWindowPos(nullptr, 0, 0, 10 + border.cx, 10 + border.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(bank.m_szFloat, bank.m_szMinFloat);
  bank.m_szFloat = CSize(300, 350);
  bank.SetWindowText(u"Bank");
  mini->GetWindowText(title);
  EXPECT_EQ(title, CString(u"Bank"));

  // docked back, its caption and edge return and the floating size stays
  fr.f->DockControlBar(&bank, AFX_IDW_DOCKBAR_RIGHT);
  EXPECT_FALSE(bank.IsFloating());
  EXPECT_EQ(bank.m_pMiniFrame, nullptr);
  EXPECT_EQ(fr.Rect(bank), CRect(fr.client.right - 220, 0, fr.client.right, fr.client.bottom));
  bank.GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(220 - CSizingControlBarCF::kEdgeWidth, fr.client.bottom - CSizingControlBarCF::kCaptionHeight));
  EXPECT_EQ(bank.m_szFloat, CSize(300, 350));
}

TEST(SizingBar, TheCaptionDroppedAwayFloatsTheBarAndItsWindowMovedToAnEdgeDocksIt) {
  SizingFrame fr;
  CSizingControlBarCF bank;
  fr.Make(bank, u"Bank of studiables", 59424, CSize(220, 300));
  CRect client = fr.client;
  fr.f->ClientToScreen(&client);
  const CPoint middle = client.CenterPoint();
  const CPoint nearLeft(client.left + 5, middle.y), nearRight(client.right - 5, middle.y), nearTop(middle.x, client.top + 5);

  // The edge zones of the sides the bar may dock on; elsewhere, and outside the frame, none.
  struct Zone {
    CPoint at;
    UINT side;
  };
  const Zone zones[] = {{nearLeft, AFX_IDW_DOCKBAR_LEFT}, {nearRight, AFX_IDW_DOCKBAR_RIGHT}, {nearTop, 0},
                        {middle, 0}, {CPoint(client.right + 40, middle.y), 0}};
  for (const Zone& z : zones) EXPECT_EQ(QDockSideAt(fr.f, &bank, z.at), z.side) << z.at.x << "," << z.at.y;

  // Dropped on its own side nothing changes; in the middle it floats in the shape it had docked.
  CRect docked;
  bank.GetWindowRect(&docked);
  bank.DropAt(nearRight, 0, 0);
  EXPECT_FALSE(bank.IsFloating());
  bank.DropAt(middle, 200, 150);
  ASSERT_TRUE(bank.IsFloating());
  ASSERT_NE(bank.m_pMiniFrame, nullptr);
  EXPECT_EQ(bank.m_szFloat.cx, docked.Width());
  CRect inside;
  bank.m_pMiniFrame->GetClientRect(&inside);
  EXPECT_EQ(inside.Width(), docked.Width());

  // Its window moved by the user: with the pointer in the middle it stays afloat, at the left edge
  // zone it docks there. The window manager's first placement is no move of the user's.
  CMiniDockFrameWnd* mini = bank.m_pMiniFrame;
  auto moveWithPointerAt = [&](CPoint pt) {
    SetCursorPos(pt.x, pt.y);
    mini->SendMessage(WM_MOVE, 0, MAKELPARAM(10, 10));
    QProcessPendingMessages();
  };
  mini->m_dwPlacedAt = GetTickCount();
  moveWithPointerAt(nearLeft);
  EXPECT_TRUE(bank.IsFloating());
  mini->m_dwPlacedAt = GetTickCount() - 1000;
  moveWithPointerAt(middle);
  EXPECT_TRUE(bank.IsFloating());
  moveWithPointerAt(nearLeft);
  EXPECT_FALSE(bank.IsFloating());
  EXPECT_EQ(bank.m_pMiniFrame, nullptr);
  ASSERT_NE(bank.m_pDockBar, nullptr);
  EXPECT_EQ(bank.m_pDockBar->m_nDockID, static_cast<UINT>(AFX_IDW_DOCKBAR_LEFT));

  // Dropped on the other side's edge zone, the docked bar moves there.
  bank.DropAt(nearRight, 0, 0);
  ASSERT_NE(bank.m_pDockBar, nullptr);
  EXPECT_EQ(bank.m_pDockBar->m_nDockID, static_cast<UINT>(AFX_IDW_DOCKBAR_RIGHT));
}
