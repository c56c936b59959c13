// The surface-to-series dialog run as a user runs it: the counts of a rectangle and what OK allows,
// the increment capped while the rectangle shrinks, the preview's profiles being the surface's rows,
// and what OK hands the operator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogItemText.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "ImageControl.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesConversionOperators.h"
#include "SurfaceToSeriesDlg.h"
#include "SurfaceViewWithSnake.h"
#include "afxres.h"
#include "resource.h"

namespace surface_to_series_test {

// Every row different from the others (its own slope), every column too.
std::unique_ptr<CKXMatrix16> RowsSurface(int nx, int ny) {
  auto s = std::make_unique<CKXMatrix16>(nx, ny);
  // Row y starts at 500 + 11 * y and changes by (y % 7 - 3) * 5 per point, from -15 to 15. Row 0
  // falls by 15 per point from 500, and row 3 is flat at 533.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) s->At(x, y) = 500 + x * (y % 7 - 3) * 5 + y * 11;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) s->SetStep(axis, 0.001);
  s->RecomputeZRange();
  return s;
}

BOOL ItemEnabled(CDialog* d, UINT id) { return d->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

// The cast is unchecked, so it may be used only on the dialog that these tests run.
CSurfaceToSeriesDlg* S2sDlg(CDialog* p) { return static_cast<CSurfaceToSeriesDlg*>(p); }

// A press, moves and a release through the dialog's own routing, from one view point to another.
void DragOnSource(CDialog* p, CPoint from, CPoint to) {
  // The points are given relative to the view, the mouse messages relative to the dialog, so the
  // corner of the source frame is added to both ends.
  const CPoint origin = S2sDlg(p)->m_rcSourceFrame.TopLeft();
  const CPoint a = from + origin, b = to + origin;
  p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
  // Four moves at quarters of the way; at k = 4 the last one lands exactly on b. Multiplying
  // before dividing keeps the integer steps from losing the remainder early.
  for (int k = 1; k <= 4; ++k) {
    const CPoint m = a + CSize((b.x - a.x) * k / 4, (b.y - a.y) * k / 4);
    p->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(m.x, m.y));
  }
  p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
}

// Asks the snake for the current place of a point, in view coordinates as DragOnSource expects
// them. A drag moves the points, so callers ask again instead of reusing an older answer.
CPoint SnakeCorner(CDialog* p, int nPoint) {
  CSnake* snake = S2sDlg(p)->m_pSourceView->GetSnake();
  return snake->RealToDevice(snake->GetRealPoint(nPoint));
}

class SurfaceToSeriesDialogTest : public ::testing::Test {
 public:
  // The record's region is the whole surface unless the test gives one.
  std::unique_ptr<CSurfaceToSeriesDlg> Make(CSurfaceToSeriesDialogRecord& record, const CKXMatrix16* surface) {
    // The record holds a plain pointer, so the surface has to stay alive as long as the dialog
    // uses it.
    record.m_pInput = surface;
    // Two equal corners mean that the test set no rectangle. Corners are fractions of the surface,
    // so (1, 1) is the far end.
    if (record.m_ptRect[0] == record.m_ptRect[1]) record.m_ptRect[1] = CRealPoint(1.0, 1.0);
    auto dlg = std::make_unique<CSurfaceToSeriesDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  view_test::CDocumentPalettes palettes;
};

}  // namespace surface_to_series_test

using namespace surface_to_series_test;

TEST_F(SurfaceToSeriesDialogTest, CountsOfTheRectangleAndWhenOkIsAllowed) {
  struct TCase {
    const char* name;
    int nx, ny;
    CRealPoint tl, br;
    BOOL bWestEast;
    int nIncrement;
    int nChoice;  // the profile choice the dialog opens with
    const char* series;
    BOOL bOk;
  };
  // The rectangle from 0.25 to 0.75 of 120 and 0.1 to 0.6 of 80 covers 60 points by 40 rows, and
  // one row in 3 gives 13 profiles. An increment of 41 exceeds half of 80 and falls back to 1, as
  // does -4. OK needs profiles of at least 5 points and a nonempty series: 0.01 of 80 rows gives
  // none.
  const TCase cases[] = {
      {"whole, rows", 120, 80, {0, 0}, {1, 1}, TRUE, 1, 0, "The series will contain 80 profiles of 120 points.", TRUE},
      {"whole, columns", 120, 80, {0, 0}, {1, 1}, FALSE, 1, 0, "The series will contain 120 profiles of 80 points.",
       TRUE},
      {"a rectangle, one every 3", 120, 80, {0.25, 0.1}, {0.75, 0.6}, TRUE, 3, 1,
       "The series will contain 13 profiles of 60 points.", TRUE},
      {"increment above half the rows", 120, 80, {0, 0}, {1, 1}, TRUE, 41, 0,
       "The series will contain 80 profiles of 120 points.", TRUE},
      {"increment not positive", 120, 80, {0, 0}, {1, 1}, TRUE, -4, 0,
       "The series will contain 80 profiles of 120 points.", TRUE},
      {"profiles of 4 points", 4, 80, {0, 0}, {1, 1}, TRUE, 1, 0, "The series will contain 80 profiles of 4 points.",
       FALSE},
      {"profiles of 5 points", 5, 80, {0, 0}, {1, 1}, TRUE, 1, 0, "The series will contain 80 profiles of 5 points.",
       TRUE},
      {"less than two rows", 120, 80, {0, 0.5}, {1, 0.51}, TRUE, 1, 0,
       "The series will contain 0 profiles of 120 points.", FALSE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = RowsSurface(c.nx, c.ny);
    CSurfaceToSeriesDialogRecord record;
    record.m_ptRect[0] = c.tl, record.m_ptRect[1] = c.br;
    record.m_bHorizontal = c.bWestEast;
    record.m_nProfilesIncrement = c.nIncrement;
    auto dlg = Make(record, surface.get());
    CString series, size;
    BOOL ok = FALSE, every = FALSE, all = FALSE;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      series = DialogItemText(p, IDC_S2S_SERIES_SIZE), size = DialogItemText(p, IDC_S2S_SURFACE_SIZE);
      ok = ItemEnabled(p, IDOK);
      all = p->IsDlgButtonChecked(IDC_S2S_ALL_PROFILES), every = p->IsDlgButtonChecked(IDC_S2S_EVERY_N);
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(series.ToUtf8(), c.series);
    // This text describes the whole surface, so it ignores the rectangle, the direction and the
    // increment.
    CString expectedSize;
    expectedSize.Format(u"Surface size: %d profiles of %d points.", c.ny, c.nx);
    EXPECT_EQ(size, expectedSize);
    EXPECT_EQ(ok, c.bOk);
    // Choice 0 expects the "all profiles" button to be checked, choice 1 the "every N" button.
    EXPECT_EQ(c.nChoice == 0 ? all : every, TRUE);
  }
}

TEST_F(SurfaceToSeriesDialogTest, ThePreviewProfilesAreTheRowsAndOkHandsThemWithTheMean) {
  auto surface = RowsSurface(64, 24);
  CSurfaceToSeriesDialogRecord record;
  record.m_bCreateMeanProfile = TRUE;
  auto dlg = Make(record, surface.get());
  std::vector<std::string> problems;
  int pictures = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    for (UINT id : {IDC_S2S_PICTURE_WEST_EAST, IDC_S2S_PICTURE_NORTH_SOUTH}) {
      auto* picture = dynamic_cast<CImageControl*>(p->GetDlgItem(static_cast<int>(id)));
      // A control of another class gives a null pointer and counts as 0, like a picture without a
      // bitmap, so the sum is 2 only if both are in place.
      pictures += picture && picture->GetBitmap() ? 1 : 0;
    }
  });
  script.Grab(DialogPicture("surface-to-series-rows"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(pictures, 2);
  // The series and the mean profile are collected after OK, from the dialog object that still
  // exists.
  dlg->GetRecord(record);
  ASSERT_TRUE(record.m_pSeries);
  ASSERT_TRUE(record.m_pMeanProfile);
  EXPECT_EQ(record.m_pMeanProfile->GetNx(), 64);
  const CKXMatrix16Series& series = *record.m_pSeries;
  // Checked with ASSERT, because the loop below indexes 24 members.
  ASSERT_EQ(series.GetMemberArraySize(), 24);
  // Each member has the row's shape (its own Z origin may differ).
  for (int y = 0; y < 24; ++y) {
    const CKXMatrix16* m = series.GetMember(y);
    ASSERT_EQ(m->GetNx(), 64);
    // Both sides are taken relative to the first point of the row, which cancels a constant
    // difference in height. For row 0 both must give -15 * x.
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(m->At(x, 0) - m->At(0, 0), surface->At(x, y) - surface->At(0, y)) << "row " << y << " x " << x;
  }
}

TEST_F(SurfaceToSeriesDialogTest, ShrinkingTheRectangleCapsTheIncrementAndOnlyAMovedReleaseRecomputes) {
  auto surface = RowsSurface(100, 100);
  CSurfaceToSeriesDialogRecord record;
  // With 100 rows the limit is 50, so 20 is accepted when the dialog opens and any later change
  // comes from the drag.
  record.m_nProfilesIncrement = 20;
  auto dlg = Make(record, surface.get());
  CString afterShrink, afterGrow, series;
  // These pointers are only compared with one another, to tell whether the preview series was
  // replaced.
  const CKXMatrix16Series* beforeClick = nullptr;
  const CKXMatrix16Series* afterClick = nullptr;
  int membersAfterShrink = 0, rowsLeft = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // The bottom-right corner dragged up to about a tenth of the height: half the rows left is the cap.
    const CPoint br = SnakeCorner(p, 5), tl = SnakeCorner(p, 1);
    // X is kept and only the bottom edge moves up, leaving about 10 of the 100 rows, which brings
    // the limit down to about 5.
    DragOnSource(p, br, CPoint(br.x, tl.y + (br.y - tl.y) / 10));
    afterShrink = DialogItemText(p, IDC_S2S_INCREMENT);
    CSnake* snake = S2sDlg(p)->m_pSourceView->GetSnake();
    // Screen pixels make the exact height uncertain, so the number of rows is read back from the
    // snake instead of being assumed to be 10.
    rowsLeft = static_cast<int>((snake->GetRealPoint(5).y - snake->GetRealPoint(1).y) * 100);
    series = DialogItemText(p, IDC_S2S_SERIES_SIZE);
    membersAfterShrink = static_cast<int>(S2sDlg(p)->GetPreviewSeries()->GetMemberArraySize());
    // Growing again never raises it.
    const CPoint br2 = SnakeCorner(p, 5);
    // The edge goes back to its first height, where an increment of 20 would be allowed again.
    DragOnSource(p, br2, CPoint(br2.x, br.y));
    afterGrow = DialogItemText(p, IDC_S2S_INCREMENT);
    // A press and release without a move keeps the preview as it was.
    beforeClick = S2sDlg(p)->GetPreviewSeries();
    // The messages are sent directly here, without DragOnSource, so the corner of the frame has to
    // be added by hand.
    const CPoint c = SnakeCorner(p, 5) + S2sDlg(p)->m_rcSourceFrame.TopLeft();
    p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    afterClick = S2sDlg(p)->GetPreviewSeries();
  });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  // These bounds keep the test meaningful: below 20 rows, half of them is less than the initial
  // 20, so the cap must act; above 3, the cap is at least 2.
  ASSERT_GT(rowsLeft, 3);
  ASSERT_LT(rowsLeft, 20);
  EXPECT_EQ(afterShrink.ToUtf8(), std::to_string(rowsLeft / 2));
  EXPECT_EQ(afterGrow, afterShrink);
  // Only the 24 fixed characters before the number are compared, as the counts depend on where the
  // drag ended.
  EXPECT_EQ(series.Left(24), u"The series will contain ");
  // An increment of at most half the rows leaves at least two profiles: 10 rows with an increment
  // of 5 give 2.
  EXPECT_GE(membersAfterShrink, 2);
  EXPECT_EQ(beforeClick, afterClick);
}

TEST_F(SurfaceToSeriesDialogTest, ChoicesTypedAndClickedAndTheMacroLock) {
  auto surface = RowsSurface(120, 80);
  CSurfaceToSeriesDialogRecord record;
  record.m_nProfilesIncrement = 4;
  auto dlg = Make(record, surface.get());
  CMessageBoxRecorder boxes;
  CString typed, refused, all;
  BOOL okAfterRefusal = TRUE;
  CDialogScript script;
  // The text is renewed when the field is left: one row in 8 out of 80 gives the 10 profiles
  // expected below.
  script.Type(IDC_S2S_INCREMENT, u"8").Leave(IDC_S2S_INCREMENT).Do([&](CDialog* p) {
    typed = DialogItemText(p, IDC_S2S_SERIES_SIZE);
  });
  // 41 is above half of the 80 rows: refused with its prompt, 8 kept, OK off.
  script.Type(IDC_S2S_INCREMENT, u"41").Leave(IDC_S2S_INCREMENT).Do([&](CDialog* p) {
    refused = DialogItemText(p, IDC_S2S_INCREMENT);
    okAfterRefusal = ItemEnabled(p, IDOK);
  });
  // Choosing all profiles sets the increment to 1, which also ends the refused state, so the OK
  // click that follows can work.
  script.ClickRadio(IDC_S2S_ALL_PROFILES).Do([&](CDialog* p) { all = DialogItemText(p, IDC_S2S_INCREMENT); });
  script.ClickRadio(IDC_S2S_NORTH_SOUTH).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(typed, u"The series will contain 10 profiles of 120 points.");
  EXPECT_EQ(refused, u"8");
  EXPECT_FALSE(okAfterRefusal);
  ASSERT_FALSE(boxes.m_boxes.empty());
  // The upper limit is half of the 80 rows.
  EXPECT_EQ(boxes.m_boxes.front().strText, u"Please enter an integer between 1 and 40.");
  EXPECT_EQ(all, u"1");
  dlg->GetRecord(record);
  EXPECT_FALSE(record.m_bHorizontal);
  EXPECT_EQ(record.m_nProfilesIncrement, 1);
  ASSERT_TRUE(record.m_pSeries);
  // After the switch to north-south the profiles are columns, and with an increment of 1 all 120
  // of them are in the series.
  EXPECT_EQ(record.m_pSeries->GetMemberArraySize(), 120);

  // A second dialog on the same surface, differing in macro mode, where the choice of what to
  // create is locked.
  CSurfaceToSeriesDialogRecord macro;
  macro.m_bMacroMode = TRUE;
  auto locked = Make(macro, surface.get());
  // Both start as TRUE, so the expectations fail if the script step does not run.
  BOOL seriesBox = TRUE, meanBox = TRUE;
  CDialogScript second;
  second.Do([&](CDialog* p) {
    seriesBox = ItemEnabled(p, IDC_S2S_CREATE_SERIES), meanBox = ItemEnabled(p, IDC_S2S_CREATE_MEAN);
  });
  second.Click(IDCANCEL);
  RunScripted(*locked, second);
  EXPECT_FALSE(seriesBox);
  EXPECT_FALSE(meanBox);
}
