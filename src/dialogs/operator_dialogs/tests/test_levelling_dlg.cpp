// The surface levelling dialog and its zone editor, run as a user runs them: a tilted plane with a
// bump levelled with the bump left out, the zone steps undone, inverted and excluded, the three-point
// method, the radius entry, and the choices handed back to the operator.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "ComputationContext.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FormFit.h"
#include "KXPalette.h"
#include "KXMatrix16.h"
#include "LevellingDlg.h"
#include "LevellingOperator.h"
#include "Mask.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "PointSnakes.h"
#include "RectangularSnake.h"
#include "SeriesViews.h"
#include "KXMatrix16Series.h"
#include "SurfaceViewWithSnake.h"
#include "ZoneEditor.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Side of the square surface used by the dialog tests. A fraction along an axis spans kN - 1 = 511
// intervals, not 512, which is how RectangleOverBump turns indices into fractions.
constexpr int kN = 512;
// Both bounds belong to the bump, so it covers 101 x 101 points.
constexpr int kBump0 = 200, kBump1 = 300;

// z = 3 x + 2 y, raised by 5000 on the square [200, 300] x [200, 300].
std::unique_ptr<CKXMatrix16> TiltedPlaneWithBump(int n = kN) {
  // A surface of 200 points a side or fewer has no point inside the bump bounds, so the 64 and 32
  // point surfaces used further down are bare planes.
  auto s = std::make_unique<CKXMatrix16>(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool bump = x >= kBump0 && x <= kBump1 && y >= kBump0 && y <= kBump1;
      s->At(x, y) = 3 * x + 2 * y + (bump ? 5000 : 0);
    }
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) s->SetStep(axis, 0.001);
  // The samples are written directly through At, so the z range is computed only after the last of
  // them is in place.
  s->RecomputeZRange();
  return s;
}

// A rectangle over the fractions (x0, y0) - (x1, y1), in a 100 x 100 window.
std::unique_ptr<CSnake> Rectangle(double x0, double y0, double x1, double y1) {
  const RECT limits{0, 0, 100, 100};
  auto r = std::make_unique<CRectangularSnake>(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  const CRealPoint corners[2] = {CRealPoint(x0, y0), CRealPoint(x1, y1)};
  // The corners are set first, as fractions, and the device points and bounds are then brought up
  // to date from them. The tests that move a shape inside a dialog follow the same order.
  r->SetRealPoints(corners);
  r->UpdateDevicePoints();
  r->UpdateBounds();
  return r;
}

std::unique_ptr<CMask> Filled(int n, BYTE v) {
  auto m = std::make_unique<CMask>(n, n);
  m->Fill(v);
  return m;
}

// Spread of the samples outside the bump (and its one-point margin).
LONG SpreadOutsideBump(const CKXMatrix16& s) {
  // The first sample looked at seeds both limits. Starting from 0 instead would widen the spread
  // of a surface that lies wholly above or below zero. If every point is skipped the result is 0.
  LONG lo = 0, hi = 0;
  bool first = true;
  for (int y = 0; y < s.GetNy(); ++y)
    for (int x = 0; x < s.GetNx(); ++x) {
      // Skips indices 199 to 301 on both axes, so a point touching the edge of the bump cannot
      // count as a levelling error.
      if (x >= kBump0 - 1 && x <= kBump1 + 1 && y >= kBump0 - 1 && y <= kBump1 + 1) continue;
      const LONG z = s.At(x, y);
      lo = first ? z : std::min(lo, z);
      hi = first ? z : std::max(hi, z);
      first = false;
    }
  return hi - lo;
}

}  // namespace

// ---- the zone editor -------------------------------------------------------------------------------

TEST(ZoneEditor, StepsMarkTheMaskAndUndoReplaysTheRest) {
  auto surface = TiltedPlaneWithBump(64);
  struct Case {
    const char* name;
    TZoneEditorOptions options;
    INT_PTR stepsAfterExclude;
  };
  // In the mirrored case a single RegionStep call records two steps, which is why its expected
  // count differs from the other two.
  for (const Case& c : {Case{"filled outline", {}, 1}, Case{"shape marks", {TRUE, FALSE, FALSE}, 1},
                        Case{"mirrored", {FALSE, TRUE, TRUE}, 2}}) {
    SCOPED_TRACE(c.name);
    CZoneEditor zone(c.options);
    zone.SetSource(surface.get(), nullptr);
    auto mask = Filled(64, MASK_MEASURED);
    auto shape = Rectangle(0.1, 0.1, 0.3, 0.3);
    ASSERT_TRUE(zone.RegionStep(*mask, *shape, LEVELOP_EXCLUDE));
    EXPECT_EQ(zone.GetStepCount(), c.stepsAfterExclude);
    EXPECT_EQ(zone.m_nLastStepMode, LEVELOP_EXCLUDE);
    // On 64 points the fractions 0.1 to 0.3 reach from index 6.3 to 18.9, so cell (12, 12) lies
    // inside the rectangle and (32, 12) well to its right.
    EXPECT_EQ(mask->Cell(12, 12), MASK_NOT_MEASURED);
    EXPECT_EQ(mask->Cell(32, 12), MASK_MEASURED);
    // Each step of the pair holds its own shape (the mirror is the shape's own; a rectangle has none).
    for (INT_PTR i = 0; i < zone.GetStepCount(); ++i) {
      EXPECT_EQ(zone.GetSteps()[i]->GetMode(), LEVELOP_EXCLUDE);
      EXPECT_NE(zone.GetSteps()[i]->GetSnake(), nullptr);
    }

    // Inverting swaps both cells and is recorded as one more step at the end of the list, so it
    // can be undone like a region step.
    zone.Invert(*mask);
    EXPECT_EQ(mask->Cell(12, 12), MASK_MEASURED);
    EXPECT_EQ(mask->Cell(32, 12), MASK_NOT_MEASURED);
    EXPECT_EQ(zone.GetSteps()[zone.GetStepCount() - 1]->GetMode(), LEVELOP_INVERT);

    CSnake* back = nullptr;
    CMask* rebuilt = nullptr;
    // Undo hands out the removed step's shape and a mask rebuilt from the steps that remain. The
    // checks read the rebuilt mask, not the one passed to the earlier steps.
    ASSERT_TRUE(zone.Undo(&back, &rebuilt));
    EXPECT_EQ(back, nullptr);  // the invert step holds no shape
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->Cell(12, 12), MASK_NOT_MEASURED);
    EXPECT_EQ(rebuilt->Cell(32, 12), MASK_MEASURED);
    delete rebuilt;

    // One Undo takes the region step (both halves of a mirrored pair) and gives its shape back.
    ASSERT_TRUE(zone.Undo(&back, &rebuilt));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetKind(), SNAKE_RECTANGLE);
    EXPECT_EQ(zone.GetStepCount(), 0);
    ASSERT_NE(rebuilt, nullptr);
    // With no step left, the replay starts and ends with every point included.
    EXPECT_TRUE(rebuilt->IsUniform(MASK_MEASURED));
    // The shape and the mask returned by Undo belong to the caller, so both are deleted here.
    delete back;
    delete rebuilt;
    // An empty list has nothing to take back, and Undo says so by returning FALSE.
    EXPECT_FALSE(zone.Undo(&back, &rebuilt));
  }
}

TEST(ZoneEditor, ExcludeAllAndIncludeAllRestartTheList) {
  CZoneEditor zone;
  auto mask = Filled(16, MASK_MEASURED);
  auto shape = Rectangle(0.2, 0.2, 0.6, 0.6);
  zone.RegionStep(*mask, *shape, LEVELOP_INCLUDE);
  // Excluding everything makes the earlier region step irrelevant, so the list restarts with this
  // single step instead of growing to two.
  zone.ExcludeAll(*mask);
  EXPECT_TRUE(mask->IsUniform(MASK_NOT_MEASURED));
  ASSERT_EQ(zone.GetStepCount(), 1);
  EXPECT_EQ(zone.GetSteps()[0]->GetMode(), LEVELOP_EXCLUDE_ALL);
  EXPECT_EQ(zone.m_nLastStepMode, 0);
  zone.IncludeAll(*mask);
  EXPECT_TRUE(mask->IsUniform(MASK_MEASURED));
  // Including everything needs no step at all, since an empty list already stands for a mask with
  // every point included.
  EXPECT_EQ(zone.GetStepCount(), 0);
}

TEST(ZoneEditor, AStepWithoutItsShapeGivesAnAllIncludedMaskAndKeepsTheSteps) {
  auto surface = TiltedPlaneWithBump(32);
  CZoneEditor zone;
  CLevelOpArray damaged;
  // An exclude step needs a shape to mark the mask. This one has none, as a damaged stored list
  // might.
  damaged.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE));
  zone.CopyStepsFrom(damaged);
  // The array keeps raw pointers, so the test frees its own step. The zone goes on using its steps
  // after this, which requires CopyStepsFrom to have made copies.
  delete damaged[0];
  zone.SetSource(surface.get(), nullptr);
  std::unique_ptr<CMask> mask = zone.BuildMask(32, 32);
  ASSERT_TRUE(mask);
  // The step that cannot be replayed leaves the mask fully included rather than failing the build,
  // and it stays in the list.
  EXPECT_TRUE(mask->IsUniform(MASK_MEASURED));
  EXPECT_EQ(zone.GetStepCount(), 1);
}

// ---- the dialog ------------------------------------------------------------------------------------

class LevellingDialog : public ::testing::Test {
 public:
  void SetUp() override { source = TiltedPlaneWithBump(); }
  // The record only borrows the fixture's surface, so source has to outlive the dialog. It does,
  // because the dialogs are locals of the tests.
  std::unique_ptr<CLevellingDlg> Make(CLevellingDialogRecord& record) {
    record.m_pInput = source.get();
    auto dlg = std::make_unique<CLevellingDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  // The cast is unchecked and holds only because each script here runs on a CLevellingDlg.
  static CLevellingDlg* Dlg(CDialog* p) { return static_cast<CLevellingDlg*>(p); }
  static BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
  // The source view's rectangle over the bump.
  static void RectangleOverBump(CDialog* p) {
    CLevellingDlg* dlg = Dlg(p);
    CSnake* shape = dlg->GetSourceView()->GetSnake();
    // A failed ASSERT returns from this helper only. The script that called it carries on with its
    // next step.
    ASSERT_TRUE(shape && shape->GetKind() == SNAKE_RECTANGLE);
    // Two points of margin on each side: a = 198 / 511, about 0.387, and b = 302 / 511, about
    // 0.591, so rounding at the border cannot leave a bump point in the fit.
    const double a = (kBump0 - 2.0) / (kN - 1), b = (kBump1 + 2.0) / (kN - 1);
    const CRealPoint corners[2] = {CRealPoint(a, a), CRealPoint(b, b)};
    shape->SetRealPoints(corners);
    shape->UpdateDevicePoints();
    shape->UpdateBounds();
  }
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> source;
};

TEST_F(LevellingDialog, ExcludingTheBumpLevelsThePlaneAsTheKernelDoes) {
  CLevellingDialogRecord record(u"CLevellingDlg");
  // The script needs a rectangle in the source view from the start, and RectangleOverBump asserts
  // that this choice gives one.
  record.m_nZoneChoice = 1;
  auto dlg = Make(record);
  LONG spreadBefore = -1, spreadAfter = -1;
  // Each flag starts at the opposite of its expected value, so a script step that never ran fails
  // the test.
  bool sameAsKernel = false, undoAllIncluded = false;
  BOOL okAfterExcludeAll = TRUE, okAfterInvert = FALSE, undoAfterStep = FALSE;
  std::vector<std::string> problems;
  // The calls on the script only queue steps. They run inside RunScripted, so the captured locals
  // hold their results only after it returns.
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    spreadBefore = SpreadOutsideBump(*Dlg(p)->GetResult());
    RectangleOverBump(p);
  });
  script.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    CLevellingDlg* d = Dlg(p);
    undoAfterStep = Enabled(p, IDC_LVL_UNDO);
    // The reference is levelled with the dialog's own mask, by subtraction, and then compacted, so
    // the two results can be compared sample by sample.
    std::unique_ptr<CKXMatrix16> expected(LevelMatrix16(source.get(), d->GetZoneMask(), FALSE, FALSE, FALSE,
                                                        CurrentComputationContext()));
    ASSERT_TRUE(expected);
    expected->CompactZRange(CurrentComputationContext());
    const CKXMatrix16* got = d->GetResult();
    sameAsKernel = got && std::equal(got->GetSamples(), got->GetSamples() + got->GetSampleCount(), expected->GetSamples());
    spreadAfter = SpreadOutsideBump(*got);
  });
  CRect swatch, view;
  std::vector<QRgb> included;
  script.Do([&](CDialog* p) {
    CLevellingDlg* d = Dlg(p);
    p->GetDlgItem(IDC_LVL_LEGEND_INCLUDED)->GetWindowRect(&swatch);
    // Both rectangles are taken while the windows exist and turned into client coordinates, which
    // index the pixels of the grabbed picture further down.
    p->ScreenToClient(&swatch);
    d->GetSourceView()->GetWindowRect(&view);
    p->ScreenToClient(&view);
    RGBQUAD table[250];
    ASSERT_TRUE(d->GetSourceView()->m_pPalette && d->GetSourceView()->m_pPalette->BuildColourTable(table, 250));
    for (const RGBQUAD& q : table) included.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
  });
  const std::string picture = DialogPicture("levelling-exclude-zone");
  // The picture has to be taken before the undo that follows, while the bump is still excluded and
  // drawn as such.
  script.Grab(picture);
  script.Click(IDC_LVL_UNDO).Do([&](CDialog* p) { undoAllIncluded = Dlg(p)->GetZoneMask()->IsUniform(MASK_MEASURED); });
  // With every point excluded there is nothing to fit a plane to, so OK must be disabled. The
  // inversion that follows includes every point and must enable it again.
  script.Click(IDC_LVL_EXCLUDE_ALL).Do([&](CDialog* p) { okAfterExcludeAll = Enabled(p, IDOK); });
  script.Click(IDC_LVL_INVERT).Do([&](CDialog* p) { okAfterInvert = Enabled(p, IDOK); });
  // These choices come after the comparison with the kernel, which assumes neither of them. They
  // are clicked here to be found in the record.
  script.Click(IDC_LVL_BY_ROTATION).Click(IDC_LVL_Z_ORIGIN).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  // The bump is centred at 250 while the surface is centred at 255.5, so fitting it along with the
  // rest tilts the plane and leaves a visible slope outside the bump.
  EXPECT_GT(spreadBefore, 20);
  // The remaining 2 allows for rounding to whole z units.
  EXPECT_LE(spreadAfter, 2);
  EXPECT_TRUE(sameAsKernel);
  EXPECT_TRUE(undoAfterStep);
  EXPECT_TRUE(undoAllIncluded);
  EXPECT_FALSE(okAfterExcludeAll);
  EXPECT_TRUE(okAfterInvert);

  // The legend: the palette's 250 colours in order from end to end of its swatch. The window surface
  // stores a few levels less than 8 bits per channel, so a colour matches within 3 levels.
  const QImage img(QString::fromStdString(picture));
  ASSERT_FALSE(img.isNull());
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
  };
  const int mid = (swatch.top + swatch.bottom) / 2;
  for (int x = swatch.left; x < swatch.right; ++x) {
    // Integer scaling from column to palette index. Since x stays below the right edge, the index
    // never reaches 250; in a swatch 125 wide, column 1 takes colour 2.
    const QRgb want = included[static_cast<size_t>((x - swatch.left) * 250 / swatch.Width())];
    EXPECT_TRUE(near(img.pixel(x, mid), want)) << "legend column " << x << std::hex << " " << img.pixel(x, mid)
                                               << " for " << want;
  }
  // The excluded bump is drawn in the grey ramp of excluded points, the plane around it in the colours.
  const CPoint bump = view.CenterPoint(), plane(view.left + view.Width() / 8, view.top + view.Height() / 8);
  // The centre of the view falls near index 255, inside the bump, while an eighth of the way in
  // falls near 64, clear of the rectangle.
  const QRgb b = img.pixel(bump.x, bump.y), a = img.pixel(plane.x, plane.y);
  EXPECT_TRUE(qRed(b) == qGreen(b) && qGreen(b) == qBlue(b)) << std::hex << b;
  EXPECT_TRUE(std::any_of(included.begin(), included.end(), [&](QRgb c) { return near(a, c); })) << std::hex << a;

  dlg->GetRecord(record);
  EXPECT_FALSE(record.m_bThreePoints);
  EXPECT_EQ(record.m_nZoneChoice, 1);
  EXPECT_TRUE(record.m_bRotate);
  EXPECT_TRUE(record.m_bModifyZAxisOrigin);
  // The undone region step is gone and Exclude all restarted the list, so only the last two zone
  // clicks remain.
  ASSERT_EQ(record.m_Steps.GetSize(), 2);
  EXPECT_EQ(record.m_Steps[0]->GetMode(), LEVELOP_EXCLUDE_ALL);
  EXPECT_EQ(record.m_Steps[1]->GetMode(), LEVELOP_INVERT);
  ASSERT_TRUE(record.m_pMask);
  EXPECT_TRUE(record.m_pMask->IsUniform(MASK_MEASURED));
  // The preview goes to the operator with the choices.
  ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
  const auto* handed = dynamic_cast<const CKXMatrix16*>(record.m_PreviewResults[0]);
  ASSERT_TRUE(handed && dlg->GetResult());
  EXPECT_TRUE(std::equal(handed->GetSamples(), handed->GetSamples() + handed->GetSampleCount(),
                         dlg->GetResult()->GetSamples(), dlg->GetResult()->GetSamples() + dlg->GetResult()->GetSampleCount()));
}

TEST_F(LevellingDialog, ThreePointsAwayFromTheBumpRemoveThePlane) {
  CLevellingDialogRecord record(u"CLevellingDlg");
  auto dlg = Make(record);
  LONG spread = -1;
  BOOL radiusEnabled = FALSE, includeEnabled = TRUE;
  INT_PTR inside = 0;
  CDialogScript script;
  script.Click(IDC_LVL_THREE_POINTS).Do([&](CDialog* p) {
    CLevellingDlg* d = Dlg(p);
    CSnake* shape = d->GetSourceView()->GetSnake();
    ASSERT_TRUE(shape && shape->GetKind() == SNAKE_THREE_POINTS);
    // On 512 points these fall near (51, 51), (460, 77) and (102, 460), all far from the bump, so
    // the plane through them is the original tilt.
    const CRealPoint pts[3] = {CRealPoint(0.1, 0.1), CRealPoint(0.9, 0.15), CRealPoint(0.2, 0.9)};
    shape->SetRealPoints(pts);
    shape->UpdateDevicePoints();
    shape->UpdateBounds();
    // The points were moved by code, so the mask and result are recomputed explicitly before they
    // are read.
    d->RecomputeThreePointsMask();
    spread = SpreadOutsideBump(*d->GetResult());
    inside = d->GetZoneMask()->CountValue(MASK_MEASURED);
    radiusEnabled = Enabled(p, IDC_LVL_RADIUS);
    includeEnabled = Enabled(p, IDC_LVL_INCLUDE);
  });
  script.Grab(DialogPicture("levelling-three-points")).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_LE(spread, 2);
  EXPECT_TRUE(radiusEnabled);
  EXPECT_FALSE(includeEnabled);
  // Three discs of radius 6 points: about 3 * pi * 36.
  EXPECT_GT(inside, 250);
  // The formula gives about 339. The wide limits leave room for the way a disc is cut into whole
  // points.
  EXPECT_LT(inside, 450);
  dlg->GetRecord(record);
  EXPECT_TRUE(record.m_bThreePoints);
  EXPECT_EQ(record.m_nNeighbourhood, 5);
  ASSERT_NE(record.m_pThreePointSnake, nullptr);
  // GetRealPoint counts from 1: point 2 is pts[1], whose x is 0.9, whereas pts[2] has 0.2.
  EXPECT_DOUBLE_EQ(record.m_pThreePointSnake->GetRealPoint(2).x, 0.9);
}

// The OK button calls back when it is enabled or disabled: the preview is looked at then, in the
// middle of its rebuilding, as a paint coming at that moment would see it.
class CEnableWatcher : public CWnd {
 public:
  std::function<void()> m_onEnable;

 protected:
  LRESULT OnEnableMessage(WPARAM, LPARAM) {
    // The callback runs before the default handling, while the dialog is still inside its call to
    // enable or disable the button. An empty callback is skipped.
    if (m_onEnable) m_onEnable();
    return Default();
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CEnableWatcher, CWnd)
ON_MESSAGE(WM_ENABLE, &CEnableWatcher::OnEnableMessage)
END_MESSAGE_MAP()

TEST_F(LevellingDialog, ThePreviewNeverShowsAResultTheDialogHasFreed) {
  CLevellingDialogRecord record(u"CLevellingDlg");
  auto dlg = Make(record);
  CEnableWatcher ok;
  int looks = 0, stale = 0;
  const auto look = [&] {
    ++looks;
    const CKXObject* shown = dlg->GetResultView()->GetStudiable();
    // Only the addresses are compared. The object shown is never read, so the check itself stays
    // valid even when the view holds a freed result.
    if (shown != source.get() && shown != dlg->GetResult()) ++stale;
  };
  CDialogScript script;
  script.Do([&](CDialog* p) {
    // The button exists only once the dialog is open, so it is subclassed in the first step and
    // not before the run.
    ok.SubclassDlgItem(IDOK, p);
    ok.m_onEnable = look;
  });
  // Every point excluded disables OK, every point included enables it again; then the switch of
  // method rebuilds the preview once more.
  script.Click(IDC_LVL_EXCLUDE_ALL).Click(IDC_LVL_INCLUDE_ALL).Click(IDC_LVL_THREE_POINTS);
  script.Click(IDC_LVL_LEAST_SQUARES).Click(IDC_LVL_EXCLUDE_ALL).Click(IDC_LVL_INCLUDE_ALL);
  script.Do([&](CDialog*) {
    // The callback is removed before Cancel so that closing the dialog triggers no look. The last
    // look is made by hand on the settled preview.
    ok.m_onEnable = nullptr;
    look();
  });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  // Without this a watcher that was never called would pass, since no looks also means no stale
  // ones. One of the looks is the final call by hand.
  EXPECT_GE(looks, 3);
  EXPECT_EQ(stale, 0) << "the result preview held a result the dialog had freed";
}

TEST_F(LevellingDialog, ARadiusOutsideOneToFiftyIsRefusedAndTheLastGoodOneKept) {
  struct Case {
    const char16_t* typed;
    SHORT expected;
    bool refused;
  };
  // 0 and 51 are the nearest integers outside the accepted range, and 5 is the radius the dialog
  // falls back to.
  for (const Case& c : {Case{u"0", 5, true}, Case{u"51", 5, true}, Case{u"12", 12, false}}) {
    CLevellingDialogRecord record(u"CLevellingDlg");
    record.m_bThreePoints = TRUE;
    auto dlg = Make(record);
    CMessageBoxRecorder boxes;
    CString shown;
    CDialogScript script;
    // The entry is judged when the field loses the focus. The text is read right after that and
    // before OK, so it shows what leaving the field alone restored.
    script.Type(IDC_LVL_RADIUS, c.typed).Leave(IDC_LVL_RADIUS).Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_LVL_RADIUS, shown);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    dlg->GetRecord(record);
    EXPECT_EQ(record.m_nNeighbourhood, c.expected) << CString(c.typed).ToUtf8();
    // The count must be right before the first box is read. It also proves that OK raises no
    // second message after a refused entry.
    ASSERT_EQ(boxes.m_boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), "Please enter an integer between 1 and 50.");
    EXPECT_EQ(shown.ToUtf8(), std::to_string(c.expected));
  }
}

TEST_F(LevellingDialog, CancelGivesNothingBackAndNoSourceAborts) {
  CLevellingDialogRecord record(u"CLevellingDlg");
  auto dlg = Make(record);
  EXPECT_EQ(RunScripted(*dlg, CDialogScript().Click(IDC_LVL_EXCLUDE_ALL).Click(IDCANCEL)), IDCANCEL);
  // This dialog is built without Make, which would fill in the input. A record with no surface
  // must end the run with IDABORT.
  CLevellingDialogRecord none(u"CLevellingDlg");
  CLevellingDlg empty(0, nullptr, nullptr);
  empty.SetRecord(none);
  EXPECT_EQ(RunScripted(empty, CDialogScript()), IDABORT);
}

TEST_F(LevellingDialog, TheSecondMemberOfASeriesIsLevelledWithTheSameZone) {
  auto series = std::make_unique<CKXMatrix16Series>(2);
  // release() passes the surface to the series.
  series->SetMember(0, TiltedPlaneWithBump(64).release());
  auto second = TiltedPlaneWithBump(64);
  // A plane with slopes other than the first member's. If the dialog kept the first member's
  // result or plane, a large spread would remain.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) second->At(x, y) = -5 * x + 9 * y;
  second->RecomputeZRange();
  series->SetMember(1, second.release());
  series->UpdateReferenceMember();
  series->RecomputeZRange();
  CLevellingDialogRecord record(u"CLevellingDlg");
  record.m_pInput = series.get();
  CLevellingDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  CString title;
  const CKXMatrix16* shown = nullptr;
  LONG spread = -1;
  INT_PTR excluded = -1;
  CDialogScript script;
  // Together these clicks include every point again but leave two steps in the list, so there is
  // something to carry over to the other member.
  script.Click(IDC_LVL_EXCLUDE_ALL).Click(IDC_LVL_INVERT).Do([&](CDialog* p) {
    p->GetDlgItemText(IDC_LVL_SOURCE_TITLE, title);
    static_cast<CSeriesSurfaceView*>(Dlg(p)->GetSourceView())->SelectItem(1);
    shown = Dlg(p)->m_pSource;
    const CKXMatrix16* r = Dlg(p)->GetResult();
    // The spread covers the whole surface, as a 64 point member has no bump to leave out.
    const auto [lo, hi] = std::minmax_element(r->GetSamples(), r->GetSamples() + r->GetSampleCount());
    spread = *hi - *lo;
    excluded = Dlg(p)->GetZoneMask()->CountValue(MASK_NOT_MEASURED);
  });
  script.Grab(DialogPicture("levelling-series-second-member")).Click(IDCANCEL);
  ASSERT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_EQ(title.ToUtf8(), "Source series of surfaces");
  EXPECT_EQ(shown, series->GetMember(1));
  EXPECT_LE(spread, 1);
  EXPECT_EQ(excluded, 0);
  // Changing the member replayed the steps without dropping or adding any.
  EXPECT_EQ(dlg.GetZone().GetStepCount(), 2);
}

// Every control the dialog binds is in its template; the ones it takes over are of its classes.
TEST_F(LevellingDialog, TheTemplateHoldsEveryControlTheDialogBinds) {
  CLevellingDialogRecord record(u"CLevellingDlg");
  auto dlg = Make(record);
  std::vector<UINT> missing;
  bool classes = false;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    for (int id : {IDC_LVL_LEAST_SQUARES, IDC_LVL_THREE_POINTS, IDC_LVL_RADIUS, IDC_LVL_BY_SUBTRACTION,
                    IDC_LVL_BY_ROTATION, IDC_LVL_USER_CONTOUR, IDC_LVL_RECT_CONTOUR, IDC_LVL_EXCLUDE, IDC_LVL_INCLUDE,
                    IDC_LVL_EXCLUDE_ALL, IDC_LVL_INCLUDE_ALL, IDC_LVL_UNDO, IDC_LVL_INVERT, IDC_LVL_Z_ORIGIN,
                    IDC_LVL_SOURCE_FRAME, IDC_LVL_RESULT_FRAME, IDC_LVL_SOURCE_TITLE, IDC_LVL_LEGEND_INCLUDED,
                    IDC_LVL_LEGEND_EXCLUDED, IDC_LVL_HINT_SUBTRACTION, IDC_LVL_HINT_ROTATION,
                    IDC_LVL_HINT_LEAST_SQUARES, IDC_LVL_HINT_THREE_POINTS, IDC_LVL_LINK_METHODS,
                    IDC_LVL_LINK_LEVELLING, IDC_LVL_LINK_ZONES, IDC_APPLY_OPERATOR, IDC_OPERATOR_ICON,
                    IDOK, IDCANCEL})
      if (!p->GetDlgItem(id)) missing.push_back(static_cast<UINT>(id));
    // GetDlgItem yields an object of these classes only if the dialog has attached its own to the
    // control. A plain or absent control makes the cast null.
    classes = dynamic_cast<CCustomEdit*>(p->GetDlgItem(IDC_LVL_RADIUS)) &&
              dynamic_cast<CKXHyperLink*>(p->GetDlgItem(IDC_LVL_LINK_METHODS)) &&
              dynamic_cast<CKXHyperLink*>(p->GetDlgItem(IDC_LVL_LINK_ZONES));
  });
  script.Click(IDCANCEL);
  ASSERT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_TRUE(missing.empty()) << "first missing: " << (missing.empty() ? 0u : missing[0]);
  EXPECT_TRUE(classes);
}
