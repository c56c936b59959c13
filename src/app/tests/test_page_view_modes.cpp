// What the document asks of the page view through the program's windows: the interface switch with
// its user modes, the version string captioning its questions, and study frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Application.h"
#include "DocWindows.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

struct WindowsInstalled {
  fs::path dir = fs::temp_directory_path() / ("q_app_view_modes_" + std::to_string(getpid()));
  WindowsInstalled() {
    fs::create_directories(dir);
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
    InstallDocumentWindows(TRUE);
  }
  ~WindowsInstalled() {
    InstallDocumentWindows(FALSE);
    fs::remove_all(dir);
  }
};

}  // namespace

TEST(PageViewModes, SwitchesCarryTheUserModeBetweenTheInterfaces) {
  WindowsInstalled installed;
  CApplication app;
  CKXView view;
  IDocumentWindows& w = DocWindows();
  struct Case {
    int nMode, nScreenMode, nDocumentMode;  // the mode, after a switch to the screen, then back
  };
  const Case cases[] = {{1, 6, 1}, {2, 5, 2}, {3, 5, 2}, {4, 5, 2}, {5, 5, 2}, {6, 6, 1}, {0, 0, 0}, {7, 7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nMode);
    app.m_nUserMode = c.nMode;
    app.m_bScreenMode = FALSE;
    w.SwitchToScreenMode(&view);
    EXPECT_TRUE(app.m_bScreenMode);
    EXPECT_TRUE(w.IsScreenInterface());
    EXPECT_EQ(app.m_nUserMode, c.nScreenMode);
    w.SwitchToDocumentMode(&view);
    EXPECT_FALSE(app.m_bScreenMode);
    EXPECT_EQ(app.m_nUserMode, c.nDocumentMode);
  }
  // A view of another kind is not the page view: nothing changes.
  struct COtherView : CView {
    void OnDraw(CDC*) override {}
  } other;
  app.m_nUserMode = 1;
  w.SwitchToScreenMode(&other);
  EXPECT_FALSE(app.m_bScreenMode);
  EXPECT_EQ(app.m_nUserMode, 1);
}

TEST(PageViewModes, QuestionsAreCaptionedWithTheVersionStringAndNoStudyFrameIsMadeYet) {
  WindowsInstalled installed;
  EXPECT_TRUE(DocWindows().GetVersionString().IsEmpty());  // no application yet
  CApplication app;
  EXPECT_EQ(DocWindows().GetVersionString(), app.GetVersionString());
  EXPECT_FALSE(app.GetVersionString().IsEmpty());
  CKXView view;
  CKXMatrix16 surface(4, 4);
  EXPECT_EQ(DocWindows().CreateReserve(&view, ID_STUDIES_PSEUDO_COLOR, &surface, 0), nullptr);
}
