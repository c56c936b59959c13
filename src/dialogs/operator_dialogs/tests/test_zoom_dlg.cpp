// The surface zoom dialog run as a user runs it: the rectangle's sides and sizes in the edits, a drag
// that moves the whole rectangle keeps its size, a circle leaves the outside not measured (background
// on a binary image, which keeps no mask), and OK hands back the region.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BinaryMatrix.h"
#include "CZoomDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProxyBarGraph.h"
#include "SeriesViews.h"
#include "MessageBoxes.h"
#include "SurfaceViewWithSnake.h"
#include "TestInput.h"
#include "WinApp.h"
#include "ZoomOperator.h"
#include "resource.h"

namespace {

// The tests store a rectangle as fractions of the surface in a record, open the zoom dialog on it
// and let a script type, click or drag while it reads the edits and the zoomed preview. Most of
// them use one rectangle, points 10 to 109 by 20 to 59, so the same six numbers come back in
// several checks. Accepting the dialog lets GetRecord write the region back into the fixture's
// record. The source is only pointed to and has to outlive the dialog, and a progress window set
// for a test must be taken away again before it ends.
std::unique_ptr<CKXMatrix16> MakeZoomSurface(int n = 256) {
  auto s = std::make_unique<CKXMatrix16>(n, n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) s->At(i, j) = (i * 37 + j * 11) % 200;
  // The zoomed sizes follow from this step: 100 points span 99 steps of 5, shown as 0.495 mm.
  s->SetStep(AXIS_X, 5.0);
  s->SetStep(AXIS_Y, 5.0);
  s->RecomputeZRange();
  return s;
}

// Joins the texts with single spaces in the order of the ids, so one string comparison covers
// several controls.
std::string Texts(CDialog* d, std::initializer_list<UINT> ids) {
  std::string out;
  for (UINT id : ids) {
    CString s;
    d->GetDlgItemText(static_cast<int>(id), s);
    out += (out.empty() ? "" : " ") + s.ToUtf8();
  }
  return out;
}

// Start, end and size along X, then the same along Y, which makes the sizes the third and sixth
// words.
std::string RectangleEdits(CDialog* d) {
  return Texts(d, {IDC_ZOOM_X_START, IDC_ZOOM_X_END, IDC_ZOOM_X_SIZE, IDC_ZOOM_Y_START, IDC_ZOOM_Y_END, IDC_ZOOM_Y_SIZE});
}

class SurfaceZoomDialog : public ::testing::Test {
 public:
  // The rectangle from point (x0, y0) to point (x1, y1) of a 256 x 256 surface.
  std::unique_ptr<CZoomDlg> Make(CKXObject* source, double x0, double y0, double x1, double y1, int nType = -1,
                                 CSnake* pSnake = nullptr) {
    record = std::make_unique<CZoomDialogRecord>(u"CZoomDlg");
    record->m_pInput = source;
    // With the defaults, type -1 and no snake, the dialog is left to start with a rectangle of its
    // own.
    record->m_nSnakeType = nType;
    record->m_pSnake = pSnake;
    // A corner is a fraction of the last index, not of the number of points: 0 is the first point
    // and 255 / 255 the last, and point 109 is stored as 109 / 255.
    record->m_Corners[0] = CRealPoint(x0 / 255, y0 / 255);
    record->m_Corners[1] = CRealPoint(x1 / 255, y1 / 255);
    auto dlg = std::make_unique<CZoomDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"surface zoom"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CZoomDialogRecord> record;
};

// A click on a radio button's circle: the toolkit's button takes clicks on its circle and text only.
CDialogScript::Step ClickRadio(UINT nID) {
  return [nID](CDialog* p) {
    CWnd* radio = p->GetDlgItem(static_cast<int>(nID));
    CRect rc;
    radio->GetClientRect(&rc);
    // Six pixels from the left edge at half height lands on the circle.
    QTestClick(radio, CPoint(6, rc.Height() / 2));
  };
}

}  // namespace

TEST_F(SurfaceZoomDialog, TheEditsShowTheRectangleAndOkGivesItsRegion) {
  auto surface = MakeZoomSurface();
  auto dlg = Make(surface.get(), 10, 20, 109, 59);
  std::string edits, sizes, percent;
  int nx = 0, ny = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    edits = RectangleEdits(p);
    sizes = Texts(p, {IDC_ZOOM_SOURCE_X_SIZE, IDC_ZOOM_ZOOMED_X_SIZE, IDC_ZOOM_ZOOMED_Y_SIZE});
    auto* d = static_cast<CZoomDlg*>(p);
    // Without a preview the size reads as 0, which fails the check below instead of reading
    // through a null pointer.
    nx = d->GetZoomed() ? d->GetZoomed()->GetNx() : 0;
    ny = d->GetZoomed() ? d->GetZoomed()->GetNy() : 0;
  });
  script.Grab(DialogPicture("surface-zoom"));
  script.Do(ClickRadio(IDC_ZOOM_PERCENT));
  script.Do([&](CDialog* p) { percent = RectangleEdits(p); });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  // Both end points count, so 10 to 109 is 100 points and 20 to 59 is 40.
  EXPECT_EQ(edits, "10 109 100 20 59 40");
  EXPECT_EQ(nx, 100);
  EXPECT_EQ(ny, 40);
  EXPECT_EQ(sizes, "256 points 0.495 mm (100 Points) 0.195 mm (40 Points)");
  // Percentages are of the 255 steps and rounded: 10 / 255 is 3.9 and shows as 4, 109 / 255 is
  // 42.7 and shows as 43. The size is taken from the 99 steps between them, 38.8, shown as 39.
  EXPECT_EQ(percent, "4 43 39 8 23 15");
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nSnakeType, ZOOM_RECTANGLE);
  EXPECT_EQ(record->m_nUnitSelected, ZOOM_FREE);
  // Showing percentages rounds only the display; the corners come back unrounded.
  EXPECT_NEAR(record->m_Corners[0].x, 10.0 / 255, 1e-9);
  EXPECT_NEAR(record->m_Corners[1].y, 59.0 / 255, 1e-9);
  // The record was filled without a snake, so this one was put there by the dialog.
  ASSERT_NE(record->m_pSnake, nullptr);
}

TEST_F(SurfaceZoomDialog, DraggingTheWholeRectangleKeepsItsSize) {
  auto surface = MakeZoomSurface();
  auto dlg = Make(surface.get(), 10, 20, 109, 59);
  std::string before, after;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CZoomDlg*>(p);
    before = RectangleEdits(d);
    const CPoint* dev = d->GetSnake()->GetDevicePointBuffer();
    // Points 0 and 4 are opposite corners, and their middle lies inside the shape, away from its
    // sides. The points are relative to the source view, so its corner is added to get the
    // dialog's coordinates. The result is a copy and stays put while the drag moves the buffer's
    // points.
    const CPoint from((dev[0].x + dev[4].x) / 2 + d->m_rcSource.left, (dev[0].y + dev[4].y) / 2 + d->m_rcSource.top);
    d->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    // The drag goes in four small moves, and the button is released where the last one ended, at
    // 40 and 28 pixels.
    for (int k = 1; k <= 4; ++k)
      d->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + 10 * k, from.y + 7 * k));
    d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(from.x + 40, from.y + 28));
    after = RectangleEdits(d);
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_EQ(before, "10 109 100 20 59 40");
  // Without this check a drag that did nothing would pass the two size checks.
  EXPECT_NE(after, before);
  // The sizes, third and sixth, stay.
  EXPECT_EQ(after.substr(after.find(' ', after.find(' ') + 1) + 1, 3), "100");
  // The Y size is whatever follows the last space; the X size is found by stepping over the first
  // two.
  EXPECT_EQ(after.substr(after.rfind(' ') + 1), "40");
}

TEST_F(SurfaceZoomDialog, ACircleLeavesTheOutsideNotMeasured) {
  struct Case {
    const char* name;
    bool binary;
  };
  for (const Case c : {Case{"surface", false}, Case{"binary image", true}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CKXMatrix16> source = MakeZoomSurface();
    if (c.binary) {
      auto b = std::make_unique<CBinaryMatrix>(256, 256);
      // Every sample is set, so a 0 in the corner can only come from the circle.
      for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) b->At(i, j) = BINARY_SET;
      source = std::move(b);
    }
    auto dlg = Make(source.get(), 0, 0, 255, 255);
    // The start values are the wrong answers, so they have to be overwritten by the look.
    bool corner = true, centre = false, hasMask = true, resampleShown = true;
    LONG cornerValue = 1;
    CDialogScript script;
    script.Do(ClickRadio(IDC_ZOOM_CIRCULAR));
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CZoomDlg*>(p);
      const CKXMatrix16* z = d->GetZoomed();
      // A failed assertion here leaves the lambda only; the script and the test go on.
      ASSERT_NE(z, nullptr);
      hasMask = z->GetMask() != nullptr;
      const int cx = z->GetNx() / 2, cy = z->GetNy() / 2;
      // A result without a mask counts as measured everywhere. For the binary image the corner is
      // therefore judged by its value instead.
      corner = !z->GetMask() || z->GetMask()->IsMeasured(0, 0);
      centre = !z->GetMask() || z->GetMask()->IsMeasured(cx, cy);
      cornerValue = z->At(0, 0);
      resampleShown = p->GetDlgItem(IDC_ZOOM_RESAMPLE)->IsWindowVisible();
    });
    if (!c.binary) script.Grab(DialogPicture("surface-zoom-circle"));
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_TRUE(centre);
    if (c.binary) {
      EXPECT_FALSE(hasMask);
      EXPECT_EQ(cornerValue, 0);
      // Resampling is offered for the surface and hidden for the binary image.
      EXPECT_FALSE(resampleShown);
    } else {
      EXPECT_FALSE(corner);
      EXPECT_TRUE(resampleShown);
    }
    dlg->GetRecord(*record);
    EXPECT_EQ(record->m_nSnakeType, ZOOM_CIRCLE);
  }
}

TEST_F(SurfaceZoomDialog, AnotherKindOfSourceAbortsTheDialog) {
  // A single row is a profile, not a surface.
  auto profile = std::make_unique<CKXMatrix16>(200, 1);
  profile->RecomputeZRange();
  auto dlg = Make(profile.get(), 2, 0, 9, 0);
  // The script is empty because the dialog has to end by itself, without a click.
  EXPECT_EQ(RunScripted(*dlg, CDialogScript()), IDABORT);
}

TEST_F(SurfaceZoomDialog, AValueOutsideTheSurfaceIsRefusedOnOkAndTheLastGoodOnesComeBack) {
  struct Case {
    const char* name;
    UINT edit;
    const char16_t* typed;
    const char* boxes;  // every box, in order
    const char* after;  // the edits after OK
    // IDCANCEL means that the refused OK left the dialog open until the script cancelled it. IDOK
    // means that OK closed it, even though a box came up.
    INT_PTR result;
  };
  const Case cases[] = {
      {"end past the surface", IDC_ZOOM_X_END, u"300",
       "Some edited values are invalid.\nThe last good values will be displayed.|", "10 109 100 20 59 40", IDCANCEL},
      {"start not a number", IDC_ZOOM_Y_START, u"x",
       "Some edited values are invalid.\nThe last good values will be displayed.|", "10 109 100 20 59 40", IDCANCEL},
      {"one point wide", IDC_ZOOM_X_END, u"10", "Not enough points to zoom this studiable!|", "", IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = MakeZoomSurface();
    auto dlg = Make(surface.get(), 10, 20, 109, 59);
    CMessageBoxRecorder boxes;
    std::string after;
    CDialogScript script;
    script.Type(c.edit, c.typed).Leave(c.edit);
    script.Do([&](CDialog* p) {
      // OK is sent from inside a step so that the same step can look at what it left behind.
      p->SendMessage(WM_COMMAND, IDOK);
      // After an accepted OK there are no edits to read, and after stays empty.
      if (!p->m_hWnd || !p->IsWindowVisible()) return;
      after = RectangleEdits(p);
    });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), c.result);
    std::string texts;
    // A bar follows each text, so the comparison covers the number and the order of the boxes too.
    for (const auto& b : boxes.m_boxes) texts += b.strText.ToUtf8() + "|";
    EXPECT_EQ(texts, c.boxes);
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(SurfaceZoomDialog, TypedSidesMoveTheRectangle) {
  auto surface = MakeZoomSurface();
  auto dlg = Make(surface.get(), 0, 0, 255, 255);
  std::string after;
  int nx = 0, ny = 0;
  CDialogScript script;
  // The sides are typed one at a time from the full surface inwards, so every rectangle on the way
  // is valid: X runs from 10 to 255 before it ends at 109.
  script.Type(IDC_ZOOM_X_START, u"10").Leave(IDC_ZOOM_X_START);
  script.Type(IDC_ZOOM_X_END, u"109").Leave(IDC_ZOOM_X_END);
  script.Type(IDC_ZOOM_Y_START, u"20").Leave(IDC_ZOOM_Y_START);
  script.Type(IDC_ZOOM_Y_END, u"59").Leave(IDC_ZOOM_Y_END);
  script.Do([&](CDialog* p) {
    after = RectangleEdits(p);
    auto* d = static_cast<CZoomDlg*>(p);
    nx = d->GetZoomed() ? d->GetZoomed()->GetNx() : 0;
    ny = d->GetZoomed() ? d->GetZoomed()->GetNy() : 0;
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(after, "10 109 100 20 59 40");
  EXPECT_EQ(nx, 100);
  EXPECT_EQ(ny, 40);
}

namespace {

// A progress window that remembers whether it was silent while a level was open.
class CRecordingBarGraph : public IBarGraph {
 public:
  // Latches: one level opened while silent sets it for good.
  void PushLevel() override { ++m_nDepth, m_bSilentInside |= m_bSilent; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0; }
  // Latches as well, on any stage set while the window is not silent.
  void SetStage(double, double) override { m_bStageWhileLoud |= !m_bSilent; }
  // A result other than 0 lets the work go on.
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return m_bSilent; }
  void SetSilent(BOOL b) override { m_bSilent = b; }
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0;
  BOOL m_bSilent = FALSE;
  bool m_bSilentInside = false, m_bStageWhileLoud = false;
};

}  // namespace

// A series of surfaces: the member shown is the one zoomed, and the zoom follows the slider; the
// progress window stays silent while the preview is computed and speaks again afterwards.
TEST_F(SurfaceZoomDialog, ASeriesZoomsTheMemberShownWithTheProgressWindowSilent) {
  auto series = std::make_unique<CKXMatrix16Series>(3);
  for (int k = 0; k < 3; ++k) {
    auto m = MakeZoomSurface(64);
    // The heights are replaced by a slope of 1, 2 or 3 per point along X, so the difference of two
    // neighbours tells which member was zoomed.
    for (int j = 0; j < 64; ++j)
      for (int i = 0; i < 64; ++i) m->At(i, j) = (k + 1) * i;
    m->RecomputeZRange();
    // Ownership passes to the series with release.
    series->SetMember(k, m.release());
  }
  CRecordingBarGraph progress;
  // Made current before the dialog is opened, so the first preview is recorded too, and taken away
  // again before the local object goes.
  IBarGraph* previous = SetCurrentBarGraph(&progress);
  record = std::make_unique<CZoomDialogRecord>(u"CZoomDlg");
  record->m_pInput = series.get();
  record->m_nSnakeType = -1;
  // These members have 64 points a side, so the fractions are of 63 and the record is filled here
  // rather than by Make. Points 10 to 29 make the 20 columns expected below.
  record->m_Corners[0] = CRealPoint(10.0 / 63, 5.0 / 63);
  record->m_Corners[1] = CRealPoint(29.0 / 63, 24.0 / 63);
  CZoomDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(*record);
  LONG first = -1, third = -1;
  int nx = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CZoomDlg*>(p);
    ASSERT_NE(d->GetZoomed(), nullptr);
    nx = d->GetZoomed()->GetNx();
    first = d->GetZoomed()->At(1, 0) - d->GetZoomed()->At(0, 0);
    ASSERT_NE(d->m_pSeriesView, nullptr);
    d->m_pSeriesView->SelectItem(2);
    // Read straight after the selection, so the new preview has to be ready when SelectItem
    // returns.
    third = d->GetZoomed() ? d->GetZoomed()->At(1, 0) - d->GetZoomed()->At(0, 0) : -1;
  });
  script.Grab(DialogPicture("surface-zoom-series"));
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(dlg, script), IDOK);
  SetCurrentBarGraph(previous);
  EXPECT_EQ(nx, 20);
  // The members differ by their slope along X.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(third, 3);
  EXPECT_TRUE(progress.m_bSilentInside);
  EXPECT_FALSE(progress.m_bStageWhileLoud);
  // Silence must be lifted again, and with the depth back at 0 each opened level has been closed.
  EXPECT_FALSE(progress.m_bSilent);
  EXPECT_EQ(progress.m_nDepth, 0);
}

// With the real-time preview a press on the shape starts the preview timer; each tick zooms the
// shape where it is and the period follows the time a zoom takes, within 2 to 100 ms; the release
// stops it.
TEST_F(SurfaceZoomDialog, TheRealTimePreviewFollowsTheDragOnItsTimer) {
  auto surface = MakeZoomSurface();
  auto dlg = Make(surface.get(), 10, 20, 109, 59);
  record->m_bRealTimePreview = TRUE;
  // Make has already passed the record on, so it is set a second time to bring in the real-time
  // choice.
  dlg->SetRecord(*record);
  int during = 0, after = 0;
  DWORD period = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CZoomDlg*>(p);
    const CPoint* dev = d->GetSnake()->GetDevicePointBuffer();
    // The right side, dragged 30 pixels to the right.
    const CPoint from(dev[2].x + d->m_rcSource.left, (dev[2].y + dev[4].y) / 2 + d->m_rcSource.top);
    d->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    d->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(from.x + 30, from.y));
    // The tick is sent by hand under the timer's number, so the test does not wait for the clock.
    // The button is still down, so the zoom seen next comes from the tick and not from the
    // release.
    d->SendMessage(WM_TIMER, 1025, 0);
    during = d->GetZoomed() ? d->GetZoomed()->GetNx() : 0;
    period = d->m_nPreviewPeriod;
    d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(from.x + 30, from.y));
    after = d->GetZoomed() ? d->GetZoomed()->GetNx() : 0;
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  // The rectangle was 100 points wide before its right side was pulled outwards.
  EXPECT_GT(during, 100);
  // The release happens where the last move ended, so it must leave the same width.
  EXPECT_EQ(after, during);
  EXPECT_GE(period, 2u);
  EXPECT_LE(period, 100u);
}
