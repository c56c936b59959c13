// The operator dialog base run as a user runs it: mouse, wheel and keys routed to the preview under the
// cursor with the hooks around them, a burst of moves handled once, Cancel asking only while a macro
// runs, the series buttons and slider stepping through members, nested dialogs, and the operator band.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DblSlider.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LevellingOperator.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "OperatorDialogRunners.h"
#include "TestInput.h"
#include "TestOperatorDialog.h"
#include "ToolTipCtrl.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// As the program's application object: the active operator dialog sees its messages first.
class CFilterApp : public CWinApp {
 public:
  CFilterApp() : CWinApp(u"operator dialogs") {}
  BOOL ProcessMessageFilter(int nCode, LPMSG lpMsg) override {
    // TRUE means the dialog has consumed the message; the application's own filter sees only what
    // the dialog leaves.
    return FilterOperatorDialogMessage(lpMsg) ? TRUE : CWinApp::ProcessMessageFilter(nCode, lpMsg);
  }
};

// Makes a surface whose heights vary along both axes. k shifts the pattern along X, so surfaces
// made with different small k are not the same: the first height is 0 for k = 0 and 290 for k = 1.
// The heights are written point by point, so the Z range has to be recomputed at the end.
std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny, int k = 0) {
  auto s = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) s->At(i, j) = ((i * 13 + k * 29) % 50) * 10 + j * 3;
  s->RecomputeZRange();
  return s;
}

// Builds members of one size, with k from 1 so that they differ from each other. release() gives
// up the pointer, so the series has to take over each member. The reference member and the Z range
// are brought up to date once all members are in.
std::unique_ptr<CKXMatrix16Series> MakeSeries(int count) {
  auto s = std::make_unique<CKXMatrix16Series>(count);
  for (int k = 0; k < count; ++k) s->SetMember(k, MakeSurface(40, 30, k + 1).release());
  s->UpdateReferenceMember();
  s->RecomputeZRange();
  return s;
}

// A point of the dialog's client area at a fraction of a window's rectangle.
CPoint PointIn(CWnd* dlg, CWnd* w, double fx = 0.5, double fy = 0.5) {
  // The rectangle is obtained in screen coordinates and converted, because the messages sent to
  // the dialog carry points of its own client area.
  CRect rc;
  w->GetWindowRect(&rc);
  dlg->ScreenToClient(&rc);
  return CPoint(rc.left + static_cast<int>(rc.Width() * fx), rc.top + static_cast<int>(rc.Height() * fy));
}

// Turns a point of the dialog into a point of the view by way of the screen, to tell where the
// preview should have seen the mouse.
CPoint ViewPoint(CWnd* dlg, CWnd* view, CPoint ptDialog) {
  CPoint p = ptDialog;
  dlg->ClientToScreen(&p);
  view->ScreenToClient(&p);
  return p;
}

// The fixture owns the source and the series and lends plain pointers to the dialogs made by Make.
// They are built in SetUp, after the application and the palettes, and destroyed before them.
class OperatorDialog : public ::testing::Test {
 public:
  void SetUp() override {
    source = MakeSurface(60, 40);
    series = MakeSeries(3);
  }
  std::unique_ptr<CTestOperatorDlg> Make(int nMode = 0) {
    auto dlg = std::make_unique<CTestOperatorDlg>(nMode, nullptr, nullptr);
    dlg->m_pSource = source.get();
    dlg->m_pSeries = series.get();
    return dlg;
  }
  static std::vector<std::string> Without(const std::vector<std::string>& events, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& e : events)
      if (e.rfind(prefix, 0) != 0) kept.push_back(e);
    return kept;
  }

  CFilterApp app;
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> source;
  std::unique_ptr<CKXMatrix16Series> series;
};

}  // namespace

TEST_F(OperatorDialog, EachMessageReachesThePreviewUnderThePointBetweenItsHooks) {
  struct Case {
    const char* name;
    UINT message;
    bool overSource;
    std::vector<std::string> events;  // after the hit test
  };
  const Case cases[] = {
      {"move", WM_MOUSEMOVE, true, {"before 512 source", "after 512 source"}},
      {"move off", WM_MOUSEMOVE, false, {}},
      {"left down", WM_LBUTTONDOWN, true, {"before 513 source", "after 513 source"}},
      {"left up", WM_LBUTTONUP, true, {"before 514 source", "after 514 source"}},
      {"middle down", WM_MBUTTONDOWN, true, {}},
      {"middle up", WM_MBUTTONUP, true, {}},
      {"key", WM_KEYDOWN, true, {"before 256 source", "after 256 source"}},
      {"key off", WM_KEYDOWN, false, {}},
      {"wheel", WM_MOUSEWHEEL, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make();
    std::vector<std::string> events;
    CPoint asked, moved;
    double zoomBefore = 0, zoomAfter = 0;
    CWnd* focus = nullptr;
    CWnd* okButton = nullptr;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CTestOperatorDlg*>(p);
      // The point off the preview is the middle of the option control, which lies in the same
      // dialog.
      const CPoint pt = c.overSource ? PointIn(d, &d->m_SourceView, 0.25, 0.5) : PointIn(d, d->GetDlgItem(IDC_TEST_OPTION));
      asked = ViewPoint(d, &d->m_SourceView, pt);
      // Keys act at the resting mouse position.
      d->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
      // The move just sent leaves its own events and mouse position. Both are cleared, so what is
      // read afterwards comes from the tested message.
      d->m_events.clear();
      d->m_SourceView.m_ptMouse = CPoint(0, 0);
      zoomBefore = d->m_SourceView.GetZoomFactor();
      if (c.message == WM_KEYDOWN) {
        d->SendMessage(WM_KEYDOWN, VK_ADD, 1);
      } else if (c.message == WM_MOUSEWHEEL) {
        // The wheel message carries screen coordinates, unlike the button and move messages. The
        // 120 in the high word is one notch forward.
        CPoint screen = pt;
        d->ClientToScreen(&screen);
        d->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(screen.x, screen.y));
      } else {
        d->SendMessage(c.message, 0, MAKELPARAM(pt.x, pt.y));
      }
      events = d->m_events;
      moved = d->m_SourceView.m_ptMouse;
      zoomAfter = d->m_SourceView.GetZoomFactor();
      focus = CWnd::GetFocus();
      // Only the addresses are compared after the dialog has closed; the windows are not used any
      // more.
      okButton = d->GetDlgItem(IDOK);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    // The list must hold at least the hit test, or reading events[0] and starting at begin() + 1
    // would go out of bounds.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].rfind("hit " + std::to_string(c.message == WM_KEYDOWN ? 0x100 : c.message), 0), 0u) << events[0];
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()), c.events);
    if (c.message == WM_MOUSEMOVE && c.overSource) {
      EXPECT_EQ(moved, asked);
    }
    if (c.message == WM_LBUTTONDOWN) {
      // A press on the preview leaves the focus on OK.
      EXPECT_EQ(focus, okButton);
    }
    if (c.message == WM_MOUSEWHEEL) {
      EXPECT_GT(zoomAfter, zoomBefore);
    }
  }
}

TEST_F(OperatorDialog, ArrowKeysGoToThePreviewUnderTheMouseAndMoveTheFocusElsewhere) {
  struct Case {
    const char* name;
    bool overSource;
    UINT key;
    bool toPreview;
  };
  const Case cases[] = {
      {"right over preview", true, VK_RIGHT, true},
      {"delete over preview", true, VK_DELETE, true},
      {"right over a control", false, VK_RIGHT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make();
    std::vector<std::string> events;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CTestOperatorDlg*>(p);
      const CPoint pt = c.overSource ? PointIn(d, &d->m_SourceView) : PointIn(d, d->GetDlgItem(IDC_TEST_OPTION));
      // The resting mouse position decides where a key goes, so the mouse is moved before the
      // focus is set. The events of the move are cleared before the key is sent.
      QTestMouseMove(d, pt);
      // The focus is put on an ordinary control, where an arrow key would normally move it. The
      // preview can then get the key only because the mouse is over it.
      d->GotoDlgCtrl(d->GetDlgItem(IDC_TEST_OPTION));
      d->m_events.clear();
      QTestKey(d, c.key);
      // Hit tests are dropped, since the comparison is about the two hooks around the key.
      events = Without(d->m_events, "hit");
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    const std::vector<std::string> toPreview = {"before 256 source", "after 256 source"};
    EXPECT_EQ(events == toPreview, c.toPreview);
  }
}

TEST_F(OperatorDialog, ABurstOfQueuedMovesIsHandledOnceAtItsLastPoint) {
  auto dlg = Make();
  std::vector<std::string> events;
  CPoint last, moved;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CTestOperatorDlg*>(p);
    d->m_events.clear();
    for (int i = 0; i < 20; ++i) {
      const CPoint pt = PointIn(d, &d->m_SourceView, 0.1 + 0.04 * i, 0.5);
      // Posting matters: the moves wait in the queue until this step returns. Sent moves would be
      // handled one by one at once, and no burst would form. The points go from 0.1 to 0.1 + 0.04
      // * 19 = 0.86 of the width, all inside the preview.
      d->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
      last = ViewPoint(d, &d->m_SourceView, pt);
    }
  });
  // Gives the message loop time to handle the queued moves before the result is read.
  script.Wait(50);
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CTestOperatorDlg*>(p);
    events = Without(d->m_events, "hit");
    moved = d->m_SourceView.m_ptMouse;
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_EQ(events, (std::vector<std::string>{"before 512 source", "after 512 source"}));
  // Only the last point may remain, so the skipped moves must not leave an older position behind.
  EXPECT_EQ(moved, last);
}

TEST_F(OperatorDialog, CancelAsksBeforeStoppingAMacroOnly) {
  struct Case {
    int mode;
    int answer;
    bool asked;
    bool closed;
  };
  std::vector<Case> cases;
  // Every mode from 0 to 7 is tried with the answer Yes; only 2 and 3 are expected to ask. The
  // answer No is added for those two alone, since in the others no box appears.
  for (int mode = 0; mode <= 7; ++mode) cases.push_back({mode, IDYES, mode == 2 || mode == 3, true});
  cases.push_back({2, IDNO, true, false});
  cases.push_back({3, IDNO, true, false});
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.answer == IDNO ? " no" : " yes"));
    CMessageBoxRecorder boxes(c.answer);
    auto dlg = Make(c.mode);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDCANCEL));
    // The result is IDCANCEL even when the answer was No, so it cannot tell whether the click
    // closed the dialog. m_nLeftOpen does: it is 1 when the dialog was still open at the end of
    // its script.
    EXPECT_EQ(dlg->DoModal(), IDCANCEL);
    EXPECT_EQ(runner.m_nLeftOpen, c.closed ? 0 : 1);
    // Asserted before boxes[0] is read, and it also shows that the question comes once.
    ASSERT_EQ(boxes.m_boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Do you really want stop macro process ?"));
      EXPECT_EQ(boxes.m_boxes[0].nType, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
  }
}

TEST_F(OperatorDialog, SeriesButtonsWrapAndTheSliderPicksTheMember) {
  struct Case {
    const char* name;
    int start;
    UINT button;  // 0: the slider is moved to 'slider'
    int slider;
    int shown;
  };
  // The series has three members, 0 to 2, and -1 stands for the summary. Previous goes from 0 and
  // from -1 to 2, and next goes from 2 to 0.
  const Case cases[] = {
      {"previous on the first", 0, IDC_SERIES_PREVIOUS, 0, 2},
      {"previous on the summary", -1, IDC_SERIES_PREVIOUS, 0, 2},
      {"previous", 2, IDC_SERIES_PREVIOUS, 0, 1},
      {"next on the last", 2, IDC_SERIES_NEXT, 0, 0},
      {"next", 0, IDC_SERIES_NEXT, 0, 1},
      {"slider", 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dlg = Make();
    // -1 is a possible current item, so the start value that means "not read" is -2.
    int shown = -2, sliderPos = -2;
    CString position;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CTestOperatorDlg*>(p);
      d->m_SeriesView.SelectItem(c.start);
      if (c.button)
        QTestClick(d->GetDlgItem(static_cast<int>(c.button)));
      else
        d->m_SeriesView.m_slider.SetPos(c.slider);
      // The condition is never true, so this simply lets messages run for 20 ms before the view is
      // read.
      QTestPumpUntil([] { return false; }, 20);
      shown = d->m_SeriesView.m_nCurrentItem;
      sliderPos = d->m_SeriesView.m_slider.GetPos();
      d->m_SeriesView.m_position.GetWindowText(position);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(shown, c.shown);
    // The slider has to agree with the shown member after a button click as well as after its own
    // move.
    EXPECT_EQ(sliderPos, c.shown);
    CString want;
    // The text counts from 1: member 2 of the three reads "3/3".
    want.Format(u"%d/3", c.shown + 1);
    EXPECT_EQ(position, want);
  }
}

TEST_F(OperatorDialog, NestedDialogsUnwindTheActiveOperatorDialogInOrder) {
  auto outer = Make();
  auto inner = Make();
  HWND duringOuter = nullptr, duringInner = nullptr, afterInner = nullptr;
  INT_PTR innerResult = 0;
  CDialogScriptRunner runner;
  // The scripts are taken in the order in which the dialogs open: the first drives the outer
  // dialog, the second the inner one started from within it.
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    // The comparison is made while the window exists. A handle is kept only if it
                    // was the active one, so the checks below need only look for null.
                    duringOuter = GetActiveOperatorDialog() == p->m_hWnd ? p->m_hWnd : nullptr;
                    // DoModal returns once the inner dialog has closed, so the next line sees
                    // whether the outer one was made active again.
                    innerResult = inner->DoModal();
                    afterInner = GetActiveOperatorDialog() == p->m_hWnd ? p->m_hWnd : nullptr;
                  })
                  .Click(IDOK));
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) { duringInner = GetActiveOperatorDialog() == p->m_hWnd ? p->m_hWnd : nullptr; })
                  .Click(IDCANCEL));
  EXPECT_EQ(outer->DoModal(), IDOK);
  EXPECT_EQ(innerResult, IDCANCEL);
  EXPECT_NE(duringOuter, nullptr);
  EXPECT_NE(duringInner, nullptr);
  EXPECT_NE(afterInner, nullptr);
  // The outer dialog had none before it, so nothing may stay active after both have closed.
  EXPECT_EQ(GetActiveOperatorDialog(), nullptr);
}

TEST_F(OperatorDialog, NoSourceEndsTheDialogWithAbort) {
  auto dlg = Make();
  // The fixture still owns the surface; only the dialog's pointer is cleared.
  dlg->m_pSource = nullptr;
  // No script is given, because the dialog has to end by itself.
  CDialogScriptRunner runner;
  EXPECT_EQ(dlg->DoModal(), IDABORT);
  EXPECT_EQ(GetActiveOperatorDialog(), nullptr);
}

TEST_F(OperatorDialog, TheBandShowsTheIconAndTheBoldColouredLabel) {
  auto dlg = Make();
  std::vector<std::string> problems;
  CRect place, icon, label;
  const std::string picture = DialogPicture("test-operator");
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    p->GetDlgItem(IDC_OPERATOR_PICTURE_PLACE)->GetWindowRect(&place);
    // If the icon was not made, its rectangle stays empty and the comparison with the place fails
    // instead of a null pointer being used.
    if (CWnd* w = p->GetDlgItem(IDC_OPERATOR_ICON)) w->GetWindowRect(&icon);
    p->GetDlgItem(IDC_APPLY_OPERATOR)->GetWindowRect(&label);
    // The label is converted to client coordinates because it is used to address pixels of the
    // grabbed picture. The icon and its place are only compared with each other and can stay in
    // screen coordinates.
    p->ScreenToClient(&label);
  });
  script.Grab(picture).Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_EQ(icon, place);
  // The label's text pixels are exactly the band's colour, in the bold face (wider strokes than plain).
  const QImage img(QString::fromStdString(picture));
  ASSERT_FALSE(img.isNull());
  int coloured = 0, other = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) {
      const QRgb c = img.pixel(x, y);
      // The exact colour is tested first because its own grey value is (150 * 16 + 180 * 5) / 32 =
      // 103, below the limit of 120. In the other order the label's own pixels would count as
      // foreign ones. Paler pixels, such as the background, count as neither.
      if (c == qRgb(0, 150, 180))
        ++coloured;
      else if (qGray(c) < 120)
        ++other;
    }
  EXPECT_GT(coloured, 80);
  EXPECT_EQ(other, 0);
}

TEST_F(OperatorDialog, ADraggedDoubleSliderTellsTheDialogAtEachMove) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    auto dlg = Make();
    std::vector<std::string> events;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CTestOperatorDlg*>(p);
      CVerticalDblSlider v;
      CHorizontalDblSlider h;
      // The cast gives both branches the base type, so one reference can serve either slider. Both
      // are local to the step, and only the one under test gets a window.
      CDblSlider& s = vertical ? static_cast<CDblSlider&>(v) : h;
      // A failed assertion leaves only this step; the script goes on to Cancel, so the dialog
      // still closes.
      ASSERT_TRUE(vertical ? v.Create(0, 0, 60, 200, d, 1135) : h.Create(0, 0, 200, 50, d, 1565));
      const CPoint thumb = vertical ? CPoint(30, 20) : CPoint(20, 25);  // on thumb 1
      // Cleared after the creation, so the list holds only what the drag reports.
      d->m_events.clear();
      s.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(thumb.x, thumb.y));
      for (int i = 1; i <= 2; ++i)
        s.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, vertical ? MAKELPARAM(thumb.x, thumb.y + 10 * i) : MAKELPARAM(thumb.x + 10 * i, thumb.y));
      s.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(thumb.x, thumb.y));
      events = d->m_events;
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    const std::string moved = vertical ? "vertical" : "horizontal";
    // Exactly two entries: the press and the release add none.
    EXPECT_EQ(events, (std::vector<std::string>{moved, moved}));
  }
}

TEST_F(OperatorDialog, TheContextMenuOfThePreviewUnderThePointIsBuiltAndShown) {
  auto dlg = Make();
  std::vector<std::string> events;
  int items = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CTestOperatorDlg*>(p);
    // The context menu message carries screen coordinates, so the point goes back from the dialog
    // to the screen.
    CPoint screen = PointIn(d, &d->m_SourceView);
    d->ClientToScreen(&screen);
    d->m_events.clear();
    // The menu is tracked modally: it is dismissed once shown.
    QTimer::singleShot(50, [] { EndMenu(); });
    d->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(d->m_hWnd), MAKELPARAM(screen.x, screen.y));
    events = d->m_events;
    items = d->m_SourceView.GetContextMenu().GetMenuItemCount();
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  // 123 is the value of the context menu message. Only the hook before it is called, with none
  // after.
  EXPECT_EQ(events, (std::vector<std::string>{"hit 123", "before 123 source"}));
  EXPECT_GT(items, 0);
}

TEST_F(OperatorDialog, TheToolTipIsMadeOnceAndTakesTheDialogsControls) {
  auto dlg = Make();
  // Each value starts as the opposite of what is expected, so a call that was not made fails its
  // check.
  BOOL withoutTip = TRUE, first = FALSE, second = TRUE, added = FALSE, missing = TRUE;
  int tools = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CTestOperatorDlg*>(p);
    // Called before the tooltip exists, so it must refuse.
    withoutTip = d->AddToolTip(d->GetDlgItem(IDC_TEST_OPTION), IDS_APPLY_OPERATOR, 1);
    first = d->CreateToolTip(IDS_APPLY_OPERATOR);
    // The tooltip is already there, so the second call returns FALSE.
    second = d->CreateToolTip(IDS_APPLY_OPERATOR);
    added = d->AddToolTip(d->GetDlgItem(IDC_TEST_OPTION), IDS_APPLY_OPERATOR, 1);
    missing = d->AddToolTip(nullptr, IDS_APPLY_OPERATOR, 2);
    // Only the one successful addition counts; the refused ones must leave no tool behind. -1
    // would mean that no tooltip was made.
    tools = d->m_pToolTip ? d->m_pToolTip->GetToolCount() : -1;
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_FALSE(withoutTip);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(added);
  EXPECT_FALSE(missing);
  EXPECT_EQ(tools, 1);
}

// The help handler is a plain function pointer, which a capturing lambda cannot become, so the
// topic is passed through this global.
UINT g_nHelpTopic = 0;

TEST_F(OperatorDialog, F1OpensTheOperatorPageForADialogWithoutATopic) {
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT n) { g_nHelpTopic = n; });
  auto dlg = Make();
  // The focus is put on a control first, so F1 is pressed there and not on the dialog itself.
  RunScripted(*dlg, CDialogScript().Do([](CDialog* p) { p->GotoDlgCtrl(p->GetDlgItem(IDC_TEST_OPTION)); })
                        .Key(VK_F1)
                        .Click(IDCANCEL));
  // The handler is shared by the whole program, so the old one is put back before the check.
  SetHelpTopicHandler(old);
  EXPECT_EQ(g_nHelpTopic, 100001u);
}

TEST(OperatorDialogRunners, ARegisteredDialogRunsOnItsRecordAndOthersAreNotFound) {
  CFilterApp app;
  view_test::CDocumentPalettes palettes;
  auto surface = MakeSurface(50, 40);
  // Registers the test dialog under the class name that the records below carry; the runner is
  // found by that name.
  RegisterOperatorDialog<CTestOperatorDlg, CLevellingDialogRecord>(u"CLevellingDlg");
  struct Case {
    const char* name;
    UINT end;  // the button the script clicks
    INT_PTR result;
    BOOL option;
  };
  for (const Case& c : {Case{"ok", IDOK, IDOK, TRUE}, Case{"cancel", IDCANCEL, IDCANCEL, FALSE}}) {
    SCOPED_TRACE(c.name);
    CLevellingDialogRecord record(u"CLevellingDlg");
    record.m_pInput = surface.get();
    CDialogScriptRunner runner;
    // One click turns the option on. OK must write it to the record, while Cancel must leave the
    // record as it was, with the option off.
    runner.Then(CDialogScript().Click(IDC_TEST_OPTION).Click(c.end));
    INT_PTR result = 0;
    EXPECT_TRUE(RunOperatorDialog(record, &result));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(record.m_bModifyZAxisOrigin, c.option);
  }
  CLevellingDialogRecord other(u"C2DLevellingDlg");
  // 77 is no result a button gives here, so finding it again shows that a failed search leaves the
  // result untouched.
  INT_PTR result = 77;
  EXPECT_FALSE(RunOperatorDialog(other, &result));
  EXPECT_EQ(result, 77);
  // Registering a null runner removes the entry, so the test dialog does not stay registered under
  // this name for later tests.
  RegisterOperatorDialogRunner(u"CLevellingDlg", nullptr);
  EXPECT_FALSE(IsOperatorDialogRegistered(u"CLevellingDlg"));
}
