// A profile frame measured between bars in the started program: made by a factory on a document
// holding a profile, activated by a click, its bars added by double clicks and moved by the keys
// and by mouse drags through the page view; its picture kept. Whole starts run in a process of their
// own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Axis.h"
#include "Application.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"
#include "ProfileMeasureReserve.h"
#include "frame_placing.h"
#include "main_window_picture.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "study_frame_steps.h"
#include "resource.h"

namespace {

std::filesystem::path g_dir;
std::string g_log;

void Note(const char* format, int a, int b = -1) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

using study_frame_steps::CloseNextPopup;
using study_frame_steps::Send;

// A measuring frame that counts its measures, as the step-height frames will compute theirs.
class CCountingMeasureFrame : public CProfileMeasureReserve {
 public:
  using CProfileMeasureReserve::CProfileMeasureReserve;
  void ComputeMeasure() override { ++m_nMeasures; }
  int m_nMeasures = 0;
};

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  auto* profile = new CKXMatrix16(400, 1);
  for (int i = 0; i < 400; ++i) profile->At(i, 0) = static_cast<LONG>(900 * std::sin(i / 25.0) + 120 * std::sin(i / 3.0));
  profile->SetStep(AXIS_X, 1.0);
  profile->SetStep(AXIS_Z, 1.0);
  profile->RecomputeZRange();
  doc->AddToBank(nullptr, profile, FALSE);

  auto* frame = PlaceFrame(doc, view, new CCountingMeasureFrame(view, CRect(30, 30, 530, 330), 0), CRect(30, 30, 530, 330));
  view->Invalidate();
  const CRect g = frame->GetGraphArea();
  auto at = [&](double f) { return CPoint(g.left + static_cast<int>(std::lround(f * g.Width())), g.CenterPoint().y); };

  Send(view, WM_LBUTTONDOWN, at(0.5), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.5));
  Note("active=%d\n", view->GetActiveReserve() == frame);
  for (double f : {0.6, 0.2, 0.4}) {
    Send(view, WM_LBUTTONDBLCLK, at(f), MK_LBUTTON);
    Send(view, WM_LBUTTONUP, at(f));
  }
  int active = 0;
  for (const CMeasureBar& b : frame->m_Bars) active += b.m_bActive ? 1 : 0;
  Note("bars=%d sorted=%d\n", active,
       frame->m_Bars[0].m_dPosition < frame->m_Bars[1].m_dPosition &&
           frame->m_Bars[1].m_dPosition < frame->m_Bars[2].m_dPosition);
  // The arrows move the selected bar by one point; Left stops at the start.
  for (CMeasureBar& b : frame->m_Bars) b.m_bSelected = FALSE;
  frame->m_Bars[0].m_bSelected = TRUE;
  frame->m_Bars[0].SetPosition(0.0);
  view->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
  Note("left at the start=%d measured=%d\n", frame->m_Bars[0].m_dPosition == 0.0, frame->m_nMeasures > 0);
  view->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  Note("right by points=%d\n", static_cast<int>(std::lround(frame->m_Bars[0].m_dPosition * 400)));
  // Bars dragged by the mouse through the view, the second one past the frame's right edge; the
  // button-up ends the drag, so a later move without the button leaves them.
  auto positions = [&] {
    std::vector<long> v;
    for (const CMeasureBar& b : frame->m_Bars)
      if (b.m_bActive) v.push_back(std::lround(b.m_dPosition * 100));
    std::sort(v.begin(), v.end());
    std::string text;
    for (long p : v) text += " " + std::to_string(p);
    return text;
  };
  const CPoint beyond(frame->GetRect().right + 40, g.CenterPoint().y);
  const struct {
    CPoint from, to;
  } drags[] = {{at(0.4), at(0.5)}, {at(0.5), beyond}};
  for (const auto& d : drags) {
    Send(view, WM_MOUSEMOVE, d.from);
    Send(view, WM_LBUTTONDOWN, d.from, MK_LBUTTON);
    for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, d.from + CSize((d.to.x - d.from.x) * i / 4, 0), MK_LBUTTON);
    Send(view, WM_LBUTTONUP, d.to);
    g_log += "dragged to" + positions() + "\n";
  }
  Send(view, WM_MOUSEMOVE, at(0.3));
  g_log += "hovered" + positions() + "\n";
  SaveMainWindowPicture("profile_measure_frame.png");
  // Its context menu, and a command of it through the main frame.
  CPoint screen = view->PageToClient(at(0.8));
  view->ClientToScreen(&screen);
  CloseNextPopup("profile_measure_frame_menu.png");
  view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(screen.x, screen.y));
  QProcessPendingMessages();
  const BOOL grid = frame->m_pXAxis->m_bGrid;
  main->SendMessage(WM_COMMAND, ID_STUDY_LINES);
  Note("menus=%d lines toggled=%d\n", study_frame_steps::PopupsShown(), frame->m_pXAxis->m_bGrid != grid);
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace

TEST(ProfileMeasureFrame, BarsByMouseAndKeysThroughThePageView) {
  GTEST_FLAG_SET(death_test_style, "fast");
  g_dir = program_child::Folder("quorlands-measure-frame", "");
  EXPECT_EXIT(program_child::RunProgramAtHome(g_dir.string(), Drive), testing::ExitedWithCode(0),
      "active=1\nbars=3 sorted=1\nleft at the start=1 measured=1\nright by points=1\n"
      "dragged to 0 50 60\ndragged to 0 60 100\nhovered 0 60 100\nmenus=1 lines toggled=1\n");
  std::filesystem::remove_all(g_dir);
}
