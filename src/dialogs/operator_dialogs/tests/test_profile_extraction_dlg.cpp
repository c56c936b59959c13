// The profile extraction dialog driven by the real operator on analytic surfaces: the profile along a
// west-east line of a plane has its slope, along a circle centred on a paraboloid it is constant; the
// coordinates in points, lengths and percent; Exchange; a flat profile and a refused coordinate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SurfaceViewWithSnake.h"
#include "DialogPictures.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProfileExtractionDlg.h"
#include "ProfileExtractionOperator.h"
#include "operator_dialog_fixture.h"
#include "resource.h"

using namespace operator_dialog_test;

namespace {

// Puts the real extraction dialog behind its name on top of the base fixture, so that Define on an
// operator opens it.
class ProfileExtractionDialog : public OperatorDialogTest {
 protected:
  void SetUp() override {
    OperatorDialogTest::SetUp();
    Register<CProfExtractionDlg, CProfileExtractionDialogRecord>(u"CProfExtractionDlg");
  }
};

// nx x ny at 1 µm, heights z(i, j) in Z steps.
CKXMatrix16* Surface(int nx, int ny, const std::function<int(int, int)>& z) {
  // The Z step is left as the matrix sets it, so tests that need real heights read it back from
  // the surface.
  auto* m = new CKXMatrix16(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = z(i, j);
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  // The range is computed from the samples, so this must follow the loop that writes them.
  m->RecomputeZRange();
  m->SetName(u"S");
  return m;
}

// The dialog's current result, or null when there is none or it is not a CKXMatrix16, so callers
// test it first. The dialog keeps ownership, so the steps read what they need on the spot and keep
// no pointer.
const CKXMatrix16* Preview(CDialog* d) {
  return dynamic_cast<const CKXMatrix16*>(static_cast<CProfExtractionDlg*>(d)->m_pResult.get());
}

// Joins the two edits with a space, as in "0 25", so one comparison covers both coordinates.
std::string PointEdits(CDialog* d) {
  return (operator_dialog_test::Text(d, IDC_PX_X) + u" " + operator_dialog_test::Text(d, IDC_PX_Y)).ToUtf8();
}

}  // namespace

TEST_F(ProfileExtractionDialog, APlaneGivesItsSlopeWestEastAndAParaboloidAConstantCircle) {
  // West-east on z = 30 x (Z step over X step: the slope in mm/mm).
  {
    // Heights run from 0 in the west to 3000 in the east and are the same in each row, so the row
    // the line opens on does not matter.
    CKXMatrix16* plane = Surface(101, 51, [](int i, int) { return 30 * i; });
    CProfileExtractionOperator op(Add(plane));
    int previewPoints = 0;
    BOOL okEnabled = FALSE;
    std::vector<std::string> problems;
    const BOOL defined = Define(op, CDialogScript()
                                        .Do([&](CDialog* d) {
                                          previewPoints = Preview(d) ? Preview(d)->GetNx() : 0;
                                          okEnabled = Enabled(d, IDOK);
                                          problems = DialogLooksProblems(d);
                                        })
                                        .Click(IDOK));
    EXPECT_EQ(previewPoints, 101);
    EXPECT_TRUE(okEnabled);
    ASSERT_TRUE(defined);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    // Define only sets the operator up; the profile comes from running it.
    ASSERT_TRUE(op.RunOperator());
    const auto* p = static_cast<const CKXMatrix16*>(op.m_lstResults[0]);
    ASSERT_EQ(p->GetNx(), 101);
    // 101 points span 100 intervals, hence the division by 100: 3000 Z steps over 100 X steps is
    // 30 Z steps per X step, the value expected below.
    const double slope = (p->At(100, 0) - p->At(0, 0)) * p->GetStepMm(AXIS_Z) / (100 * p->GetStepMm(AXIS_X));
    EXPECT_NEAR(slope, 30 * plane->GetStepMm(AXIS_Z) / plane->GetStepMm(AXIS_X), 1e-12);
  }
  // A circle of radius 40 points centred on the paraboloid's axis: every height on it is the same, and a
  // flat profile is nothing to extract.
  {
    // The height is the squared distance from (64, 64), so at radius 40 it is 1600 in whichever
    // direction.
    CKXMatrix16* bowl = Surface(129, 129, [](int i, int j) { return (i - 64) * (i - 64) + (j - 64) * (j - 64); });
    CProfileExtractionOperator op(Add(bowl));
    // lo and hi start unequal, so a missing preview cannot pass as a flat one.
    int points = 0, lo = -1, hi = -2;
    BOOL okEnabled = TRUE;
    EXPECT_FALSE(Define(op, CDialogScript()
                                .ClickBox(ID_SNAKE_CIRCLE)
                                .Type(IDC_PX_X, u"64").Leave(IDC_PX_X)
                                .Type(IDC_PX_Y, u"64").Leave(IDC_PX_Y)
                                .Type(IDC_PX_RADIUS, u"40").Leave(IDC_PX_RADIUS)
                                .Do([&](CDialog* d) {
                                  if (const CKXMatrix16* p = Preview(d)) {
                                    points = p->GetNx();
                                    lo = *std::min_element(p->GetSamples(), p->GetSamples() + points);
                                    hi = *std::max_element(p->GetSamples(), p->GetSamples() + points);
                                  }
                                  okEnabled = Enabled(d, IDOK);
                                })
                                .Grab(DialogPicture("profile-extraction-circle"))
                                .Click(IDCANCEL)));
    // The circle is 2π x 40, about 251 steps of the grid, so more than 200 points means it was
    // followed nearly all the way round.
    EXPECT_GT(points, 200);
    EXPECT_EQ(lo, hi);
    EXPECT_FALSE(okEnabled);
  }
}

// The Y is typed once, in points, and then only the unit changes. The 51 rows make 50 intervals,
// so row 25 is 25 steps of length, 50 percent, and 0.5 as the operator stores it.
TEST_F(ProfileExtractionDialog, TheCurrentPointInPointsLengthsAndPercent) {
  CKXMatrix16* plane = Surface(101, 51, [](int i, int j) { return 30 * i + j; });
  // Formatted with the number preferences, so that the expected text follows them as the edit
  // does.
  const CString half = FormatNumberWithPrefs(25 * plane->GetStepInLengthUnits(AXIS_Y));
  struct Case {
    UINT nUnit;
    CString y;
  };
  // Percent comes last, so it is the unit in force at OK, stored as 2.
  const Case cases[] = {{IDC_PX_POINTS, u"25"}, {IDC_PX_LENGTHS, half}, {IDC_PX_PERCENT, u"50"}};
  CProfileExtractionOperator op(Add(plane));
  std::vector<std::string> seen;
  CDialogScript script;
  script.Type(IDC_PX_Y, u"25").Leave(IDC_PX_Y);
  for (const Case& c : cases) script.ClickBox(c.nUnit).Do([&](CDialog* d) { seen.push_back(operator_dialog_test::Text(d, IDC_PX_Y).ToUtf8()); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], cases[i].y.ToUtf8()) << i;
  ASSERT_EQ(op.m_pPoints.size(), 2u);
  EXPECT_DOUBLE_EQ(op.m_pPoints[0].y, 0.5);
  EXPECT_EQ(op.m_nUnitSelected, 2);
}

// The squared term bends the profile. On a straight ramp a reversal would look the same as a mere
// change of sign.
TEST_F(ProfileExtractionDialog, ExchangeReversesTheObliqueProfile) {
  CProfileExtractionOperator op(Add(Surface(80, 60, [](int i, int j) { return 7 * i + 3 * j * j; })));
  std::vector<int> before, after;
  // Makes a script step that stores the preview's heights relative to its first point. The vector
  // is captured by reference and must outlive the run.
  auto keep = [](std::vector<int>& v) {
    return [&v](CDialog* d) {
      v.clear();
      if (const CKXMatrix16* p = Preview(d))
        for (int i = 0; i < p->GetNx(); ++i) v.push_back(p->At(i, 0) - p->At(0, 0));
    };
  };
  ASSERT_TRUE(Define(op, CDialogScript()
                             .ClickBox(ID_SNAKE_OBLIQUE)
                             .Do(keep(before))
                             .Grab(DialogPicture("profile-extraction-oblique"))
                             .Click(IDC_PX_EXCHANGE)
                             .Do(keep(after))
                             .Click(IDOK)));
  ASSERT_GT(before.size(), 2u);
  ASSERT_EQ(after.size(), before.size());
  // Heights relative to the first point: reversed, each is the first's difference to the other end.
  const int span = before.back();
  // With heights 0, 2, 5 before, the span is 5 and the reversed profile reads 0, -3, -5: the
  // mirrored value less the span.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[before.size() - 1 - i] - span) << i;
}

// OK is off in both cases, but only the refused coordinate brings a message. Row 500 lies far
// beyond the 30 rows of the surface.
TEST_F(ProfileExtractionDialog, AFlatProfileKeepsOkOffAndARefusedCoordinateAsksOnOk) {
  struct Case {
    const char* name;
    std::function<int(int, int)> z;
    const char16_t* y;  // typed in points, null for none
    BOOL okEnabled;
    // The texts of the expected boxes, each closed by a bar; empty means no box at all.
    const char* boxes;
  };
  const Case cases[] = {
      {"flat", [](int, int) { return 5; }, nullptr, FALSE, ""},
      {"Y past the surface", [](int i, int j) { return i + j; }, u"500", FALSE,
       "Some edited values are invalid.\nThe last good values will be displayed.|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CProfileExtractionOperator op(Add(Surface(40, 30, c.z)));
    CMessageBoxRecorder boxes;
    BOOL okEnabled = TRUE;
    std::string opened, restored;
    CDialogScript script;
    script.Do([&](CDialog* d) { opened = PointEdits(d); });
    if (c.y) script.Type(IDC_PX_Y, c.y).Leave(IDC_PX_Y);
    script.Do([&](CDialog* d) {
      // The button's state is read first. The command then goes straight to the dialog, which a
      // disabled button does not prevent, so the handler has to refuse it itself. The dialog must
      // stay open for the edits to be read and for Cancel to end the script.
      okEnabled = Enabled(d, IDOK);
      d->SendMessage(WM_COMMAND, IDOK);  // Enter, as the keyboard gives it
      restored = PointEdits(d);
    });
    script.Click(IDCANCEL);
    Define(op, std::move(script));
    EXPECT_EQ(okEnabled, c.okEnabled);
    std::string texts;
    for (const auto& b : boxes.m_boxes) texts += b.strText.ToUtf8() + "|";
    EXPECT_EQ(texts, c.boxes);
    if (c.y) {
      // After the message the edits show again what they held on opening.
      EXPECT_EQ(restored, opened);
    }
  }
}

TEST_F(ProfileExtractionDialog, TheChoicesAreTheNextOperatorsDefaults) {
  // Both operators work on this one surface, so only the stored choices can carry over from the
  // first dialog to the second.
  const UINT id = Add(Surface(60, 60, [](int i, int j) { return i * j; }));
  {
    CProfileExtractionOperator op(id);
    ASSERT_TRUE(Define(op, CDialogScript()
                               .ClickBox(ID_SNAKE_CIRCLE)
                               .ClickBox(IDC_PX_PERCENT)
                               .ClickBox(IDC_PX_ANTICLOCKWISE)
                               .ClickBox(IDC_PX_SURFACE_RESOLUTION)
                               .Grab(DialogPicture("profile-extraction-circular"))
                               .Click(IDOK)));
  }
  // The profile and the dialog number the shapes differently: the circle is 9 here and 4 in
  // m_nExtractionType below. The default of 99 exposes an entry that was never written.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\ProfileExtraction", u"Snake Type", 99), 9u);
  CProfileExtractionOperator op(id);
  int type = -1, unit = -1, direction = -1, zrange = -1;
  Define(op, CDialogScript()
                 .Do([&](CDialog* d) {
                   auto* dlg = static_cast<CProfExtractionDlg*>(d);
                   type = dlg->m_nExtractionType, unit = dlg->m_nUnit;
                   direction = dlg->m_nDirection, zrange = dlg->m_nZRange;
                 })
                 .Click(IDCANCEL));
  EXPECT_EQ(type, 4);
  EXPECT_EQ(unit, 2);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(zrange, 1);
}

TEST_F(ProfileExtractionDialog, DraggingTheLineMovesItsPointAndTheProfile) {
  CProfileExtractionOperator op(Add(Surface(101, 101, [](int i, int j) { return i * j; })));
  std::string before, after;
  int firstBefore = -1, lastAfter = -1;
  CPoint grab;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    auto* dlg = static_cast<CProfExtractionDlg*>(d);
    CRect rc;
    dlg->m_pSourceView->GetWindowRect(&rc);
    d->ScreenToClient(&rc);
    // The middle of the line as the view draws it.
    const CPoint* p = dlg->GetSnake()->GetDevicePointBuffer();
    // The snake's points are relative to the view, so the view's corner in dialog coordinates is
    // added to the midpoint of the two ends.
    grab = rc.TopLeft() + CPoint((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
    before = PointEdits(d);
    firstBefore = Preview(d) ? Preview(d)->At(Preview(d)->GetNx() - 1, 0) : -1;
  });
  // The west-east line taken at its middle and moved down.
  script.Do([&](CDialog* d) {
    // The drag is built inside the step because grab is known only once the dialog is open; in the
    // outer script its value would be copied too early. The inner steps are then run by hand on
    // the same dialog.
    CDialogScript drag;
    drag.MoveTo(grab).Button(grab, 1, true);
    // Four moves of 20 pixels end 80 below the start, which is where the button is released.
    for (int k = 1; k <= 4; ++k) drag.MoveTo(grab + CPoint(0, 20 * k));
    drag.Button(grab + CPoint(0, 80), 1, false);
    for (auto& step : drag.m_steps) step(d);
  });
  script.Do([&](CDialog* d) {
    after = PointEdits(d);
    lastAfter = Preview(d) ? Preview(d)->At(Preview(d)->GetNx() - 1, 0) : -1;
  });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(before, "0 25");
  EXPECT_NE(after, before);
  // Lower rows hold larger heights at the east end: the profile followed the line.
  EXPECT_GT(lastAfter, firstBefore);
  ASSERT_EQ(op.m_pPoints.size(), 2u);
  // The line started at row 25 of 100 intervals, which is 0.25, so passing 0.3 takes a move of
  // more than five rows.
  EXPECT_GT(op.m_pPoints[0].y, 0.3);
}
