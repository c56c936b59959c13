// The program's docked windows are sizing bars: their inner edge resizes them, the first child fills
// the inside, and the stored size comes back bounded by the minimum and the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppGui.h"
#include "DocView.h"
#include "DockingWindow.h"
#include "WinApp.h"

namespace {

constexpr char16_t kSection[] = u"Settings\\ControlBars\\Docked";

struct ProfileDir {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q_dockwnd_" + std::to_string(getpid()));
  std::string saved;
  bool had = false;
  ProfileDir() {
    std::filesystem::create_directories(dir);
    if (const char* p = getenv("QUORLANDS_REGISTRY")) had = true, saved = p;
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  }
  ~ProfileDir() {
    if (had) setenv("QUORLANDS_REGISTRY", saved.c_str(), 1);
    else unsetenv("QUORLANDS_REGISTRY");
    std::filesystem::remove_all(dir);
  }
};

struct DockedFrame {
  CFrameWnd* f = new CFrameWnd;
  CDockingWindow bar;
  CWnd child;
  DockedFrame() {
    QEnsureApplication();
    EXPECT_TRUE(f->Create(nullptr, u"f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 600)));
    f->EnableDocking(CBRS_ALIGN_ANY);
    EXPECT_TRUE(bar.CreateBar(u"Docked", f, CSize(220, 300), WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_SIZE_DYNAMIC, 59430));
    bar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    bar.SetStateSection(kSection);
    child.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, bar.m_hWnd, nullptr);
    f->DockControlBar(&bar, AFX_IDW_DOCKBAR_RIGHT);
  }
  ~DockedFrame() { f->DestroyWindow(); }
  int Width() {
    CRect r;
    bar.GetWindowRect(&r);
    return r.Width();
  }
};

void ResizedAndStoredBody() {
  ProfileDir profile;
  CWinApp app(u"dockwnd");
  app.SetRegistryKey(u"Test");
  {
    DockedFrame fr;
    EXPECT_EQ(fr.Width(), 220);
    fr.bar.DragEdgeBy(40);
    EXPECT_EQ(fr.Width(), 260);
    EXPECT_EQ(fr.bar.GetBarSize().cx, 260);
    // the child fills the inside, below the caption and beside the edge
    CRect inside, child;
    fr.bar.GetClientRect(&inside);
    fr.child.GetWindowRect(&child);
    fr.bar.ScreenToClient(&child);
    EXPECT_EQ(child, inside);
    EXPECT_EQ(inside.Width(), 260 - CSizingControlBarCF::kEdgeWidth);
    fr.bar.DragEdgeBy(-1000);
    EXPECT_EQ(fr.Width(), CDockingWindow::MinimumSize().cx);
    fr.bar.DragEdgeBy(200);
    fr.bar.SaveState();
    EXPECT_EQ(app.GetProfileInt(kSection, u"cx", -1), static_cast<UINT>(CDockingWindow::MinimumSize().cx + 200));
  }
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    int cx, cy;
    CSize expected;
  };
  const Case cases[] = {
      {300, 350, CSize(300, 350)},
      {10, 5, CDockingWindow::MinimumSize()},
      {100000, 100000, CSize(cxScreen - 100, cyScreen)},
  };
  for (const Case& c : cases) {
    app.WriteProfileInt(kSection, u"cx", c.cx);
    app.WriteProfileInt(kSection, u"cy", c.cy);
    DockedFrame fr;
    fr.bar.LoadState();
    EXPECT_EQ(fr.bar.GetBarSize(), c.expected) << c.cx;
    if (c.expected.cx < 600) {  // a width the frame has room for
      EXPECT_EQ(fr.Width(), c.expected.cx);
    }
  }
}

void ResizedAndStored() {
  ResizedAndStoredBody();  // (its profile folder goes before the exit)
  std::_Exit(testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

// In a child process: the windows and the toolkit it starts stay out of the start-up tests' way.
TEST(DockingWindow, TheUserResizesItAndTheStoredSizeComesBackBounded) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(ResizedAndStored(), testing::ExitedWithCode(0), "");
}
