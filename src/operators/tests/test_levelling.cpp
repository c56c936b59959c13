// The levelling operator: zones, bars, three points, minimum zone, series, the command file's bars,
// its records old and new, and its life in a document (saved, opened, rebuilt, new data).
#include "Archive.h"
#include "ComputationContext.h"
#include "DocumentServices.h"
#include "LevellingOperator.h"
#include "WinGdi.h"
#include "DIB.h"
#include "ModelArchive.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "objects_fixture.h"
#include "operator_fixture.h"

using namespace op_test;

namespace {

// A polygon zone over the rectangle (fractions).
CSnake* Zone(double x0, double y0, double x1, double y1) {
  // The corners are fractions of the data's width and height, listed in order around the rectangle
  // so that each joins the next by a side. The shape comes from new, and its callers hand it
  // straight to a CLevelOperation.
  const RECT limits{0, 0, 10000, 10000};
  auto* s = new CSnake(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  const CRealPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  s->AddPoints(corners, 4);
  return s;
}

// Largest minus smallest height (µm) over the points where keep(x, y).
double Spread(const CKXMatrix16& m, const std::function<bool(int, int)>& keep) {
  // The start values lie beyond real heights, so the first kept point replaces both. keep must
  // accept at least one point: with none the result is -2e300, which would satisfy an upper bound
  // without testing anything.
  double lo = 1e300, hi = -1e300;
  for (int y = 0; y < m.GetNy(); ++y)
    for (int x = 0; x < m.GetNx(); ++x)
      if (keep(x, y)) {
        // The stored value times the Z step gives millimetres, and the factor 1000 turns them into
        // µm, the unit in which the tests state heights and tolerances.
        const double z = m.At(x, y) * m.GetStepMm(AXIS_Z) * 1000.0;
        lo = std::min(lo, z), hi = std::max(hi, z);
      }
  return hi - lo;
}

// Half-open ranges: x 25 to 34 and y 5 to 14, a block of 10 by 10 points.
bool InStep(int x, int y) { return x >= 25 && x < 35 && y >= 5 && y < 15; }

// The x of a bar's left (0) or right (1) edge.
double BarX(const CSnake* s, int i) {
  // -1 stands for no bar or a shape with fewer than two points. Bar edges are fractions from 0 to
  // 1, so a missing bar cannot be mistaken for a real edge.
  if (!s) return -1.0;
  CRealPointArray points;
  // The first two defining points are the ends of one horizontal side, in the corner order OldBar
  // uses, so their x values are the bar's left and right edges.
  s->GetDefiningPoints(points);
  return points.GetSize() >= 2 ? points[i].x : -1.0;
}

// A bar as documents written before the shape classes held it: a base shape of the fixed-height kind
// with its four corners.
CSnake* OldBar(double x0, double x1) {
  const RECT limits{0, 0, 100, 30};
  auto* bar = new CSnake(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  // The kind and the closed flag are set by hand because the object is a plain CSnake. The old
  // record test needs that class in the stream to check that the reader still finds the right bar
  // edges in it.
  bar->m_nKind = SNAKE_RECTANGLE_FIXED_HEIGHT;
  bar->m_bClosed = TRUE;
  const CRealPoint corners[4] = {{x0, 0.0}, {x1, 0.0}, {x1, 1.0}, {x0, 1.0}};
  bar->AddPoints(corners, 4);
  return bar;
}

}  // namespace

// Runs the levelling command on a real document, with m_host.m_script standing in for the dialog.
// In a fresh document the source is entry 1 and its levelled result entry 2, which is why many
// tests ask for OperatorOf(2).
class LevellingTest : public OperatorTest {
 protected:
  // Levels the current studiable through the command with the scripted dialog; the new result.
  CKXObject* LevelCurrent() {
    // A new entry's id is the old count plus one: with only a source in the bank the count is 1
    // and the result gets id 2. A refused command, or one that adds no entry, gives null, so
    // callers assert on the result first.
    const INT_PTR before = m_doc->m_Bank.GetCount();
    if (!RunOperatorCommand(m_doc.get(), ID_LEVELLING, nullptr)) return nullptr;
    return m_doc->m_Bank.GetCount() > before ? m_doc->m_Bank.FindStudiableById(static_cast<int>(before) + 1) : nullptr;
  }
  // The entry must exist, as it is dereferenced unchecked. An entry whose operator is of another
  // class gives null.
  CLevellingOperator* OperatorOf(int id) {
    return dynamic_cast<CLevellingOperator*>(m_doc->m_Bank.FindItemById(id)->m_pOperator);
  }
};

TEST_F(LevellingTest, ATiltedPlaneWithAnExcludedStepLevelsFlatBySubtractionAndRotation) {
  for (BOOL bRotate : {FALSE, TRUE}) {
    SCOPED_TRACE(bRotate);
    // The framework has already called SetUp once. Each pass sets up again and tears down at its
    // end, so it works on a fresh document and its result is entry 2 again.
    SetUp();
    // A tilt small enough for the rotation to leave the step where it was.
    AddSource(MakeSurface(40, 30, [](int x, int y) { return 0.02 * x + 0.01 * y + (InStep(x, y) ? 20.0 : 0.0); }));
    // The script runs in place of the dialog: it edits the record and returns TRUE for OK. The
    // cast to a reference throws if the command opened a dialog with another kind of record.
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
      EXPECT_EQ(rec.m_strDialog, CString(u"CLevellingDlg"));
      rec.m_bRotate = bRotate;
      // The steps the record arrives with are dropped, so the exclusion added next is the only
      // one; the check for a single stored operation relies on this.
      DeleteAllObjects(rec.m_Steps);
      // The zone covers the step with a margin of a point.
      rec.m_Steps.Add(new CLevelOperation(Zone(24.0 / 40, 4.0 / 30, 36.0 / 40, 16.0 / 30), LEVELOP_EXCLUDE));
      // The mask is derived from the steps, so it has to be built after they are final. The
      // record's smart pointer takes over the new mask.
      rec.m_pMask.reset(BuildMaskFromLevelOperations(rec.m_pInput, rec.m_Steps, nullptr, nullptr));
      return TRUE;
    };
    auto* result = dynamic_cast<CKXMatrix16*>(LevelCurrent());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), CString(bRotate ? u"S > Levelled (LS) by rotation (resampled)" : u"S > Levelled (LS)"));
    // The excluded margin is left out as well as the step: x 24 to 35 and y 4 to 15. Rotation gets
    // the wider tolerance because it resamples the heights, while subtraction only takes the
    // fitted plane away.
    EXPECT_LT(Spread(*result, [](int x, int y) { return !InStep(x, y) && !(x >= 24 && x < 36 && y >= 4 && y < 16); }),
              bRotate ? 0.05 : 0.01);
    // The step keeps its height above the plane.
    EXPECT_NEAR(HeightUm(*result, 30, 10) - HeightUm(*result, 10, 20), 20.0, bRotate ? 0.1 : 0.01);
    EXPECT_EQ(OperatorOf(2)->m_aLevelOperations.GetSize(), 1);
    TearDown();
  }
  // Leaves the fixture set up again, since the framework calls TearDown once more after the test
  // body.
  SetUp();
}

// Subtraction must leave X and Y alone. For a slope of 0.5 the length along the slope is sqrt(1 +
// 0.25) = 1.118 times the horizontal one, so a stretched step of 0.001 mm would read 0.001118 mm,
// which the exact comparison of the steps catches.
TEST_F(LevellingTest, SubtractionKeepsTheStepsOfASteepTilt) {
  // A tilt of 27 degrees: a step stretched by the slope would grow by 12 %.
  struct TCase {
    const char* name;
    bool bProfile;
    int nMethod;
  } cases[] = {{"surface, least squares", false, LEVELLING_LEAST_SQUARES},
               {"surface, three points", false, LEVELLING_THREE_POINTS},
               {"profile, least squares", true, LEVELLING_LEAST_SQUARES},
               {"profile, two bars", true, LEVELLING_TWO_BARS}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.bProfile)
      AddSource(MakeProfile(60, [](int x) { return 0.5 * x; }));
    else
      AddSource(MakeSurface(40, 30, [](int x, int y) { return 0.5 * x - 0.3 * y; }));
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
      rec.m_bRotate = FALSE;
      // A profile picks its method by number. A surface asks for three points through the flag
      // m_bThreePoints instead, and its least squares case leaves the record's method as it came.
      if (c.bProfile) {
        rec.m_nMethod = c.nMethod;
        if (c.nMethod == LEVELLING_TWO_BARS) {
          rec.m_pBars[0] = NewLevellingBar(0.05, 0.3);
          rec.m_pBars[1] = NewLevellingBar(0.7, 0.95);
        }
      } else if (c.nMethod == LEVELLING_THREE_POINTS) {
        rec.m_bThreePoints = TRUE;
        rec.m_nNeighbourhood = 2;
        const RECT unit{0, 0, 1, 1};
        rec.m_pThreePointSnake = new CSnake(&unit, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
        const CRealPoint pts[3] = {{0.1, 0.1}, {0.3, 0.9}, {0.9, 0.5}};
        rec.m_pThreePointSnake->AddPoints(pts, 3);
      }
      return TRUE;
    };
    auto* result = dynamic_cast<CKXMatrix16*>(LevelCurrent());
    ASSERT_NE(result, nullptr);
    // The sources are exact lines and planes without any step, so every point takes part and must
    // end at one height.
    EXPECT_LT(Spread(*result, [](int, int) { return true; }), 0.01);
    EXPECT_EQ(result->GetStepMm(AXIS_X), 0.001);
    if (!c.bProfile) EXPECT_EQ(result->GetStepMm(AXIS_Y), 0.001);
    EXPECT_EQ(result->GetName().Find(u"by rotation"), -1);
    TearDown();
  }
  SetUp();
}

// Bars at 0.05 to 0.3 and 0.7 to 0.95 of 200 points cover about points 10 to 60 and 139 to 189.
// Both stay clear of the raised points 80 to 119, so the line through them is the tilt alone.
TEST_F(LevellingTest, TwoBarsLevelAProfileOnTheirPointsOnly) {
  AddSource(MakeProfile(200, [](int x) { return 0.3 * x + (x >= 80 && x < 120 ? 10.0 : 0.0); }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
    EXPECT_EQ(rec.m_strDialog, CString(u"C2DLevellingDlg"));
    rec.m_nMethod = LEVELLING_TWO_BARS;
    rec.m_pBars[0] = NewLevellingBar(0.05, 0.3);
    rec.m_pBars[1] = NewLevellingBar(0.7, 0.95);
    CLevelOpArray ops;
    // The order counts: the first operation has no shape and excludes everything, then the two
    // inclusions bring back the points under the bars. The operations get clones because the
    // record keeps using its own bars.
    CLevelOperation none(nullptr, LEVELOP_EXCLUDE_ALL), a(rec.m_pBars[0]->Clone(), LEVELOP_INCLUDE),
        b(rec.m_pBars[1]->Clone(), LEVELOP_INCLUDE);
    // The array holds addresses of local objects, so it must not go through DeleteAllObjects as
    // the arrays of heap objects do.
    ops.Add(&none), ops.Add(&a), ops.Add(&b);
    rec.m_pMask.reset(BuildMaskFromLevelOperations(rec.m_pInput, ops, nullptr, nullptr));
    return TRUE;
  };
  auto* result = dynamic_cast<CKXMatrix16*>(LevelCurrent());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), CString(u"P > Levelled (2 bars)"));
  EXPECT_LT(Spread(*result, [](int x, int) { return x < 80 || x >= 120; }), 0.01);
  CLevellingOperator* op = OperatorOf(2);
  EXPECT_TRUE(op->IsInteractive());
  EXPECT_EQ(op->GetEditableSnakeCount(), 2);
  // Profile icons are numbered 645 plus the method, so two bars, method 2, gives 647.
  EXPECT_EQ(op->GetIconId(), 647);
  // Dragged bars rebuild the preview mask and ask the view to redraw.
  CTypedPtrArray<CObArray, CSnake*> moved;
  moved.Add(NewLevellingBar(0.0, 0.1));
  moved.Add(NewLevellingBar(0.5, 0.6));
  // The shapes are deleted right after the call, and the mask is read only afterwards, so the
  // operator must not depend on the caller's objects.
  op->SetEditedSnakes(moved);
  DeleteAllObjects(moved);
  // The moved bars cover about points 0 to 20 and 100 to 119. Point 50 lay under the first bar
  // before the move, so finding it unmeasured shows that the mask was rebuilt and not merely added
  // to.
  EXPECT_EQ(op->GetPreviewMask()->Cell(5, 0), MASK_MEASURED);
  EXPECT_EQ(op->GetPreviewMask()->Cell(50, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(op->GetPreviewMask()->Cell(110, 0), MASK_MEASURED);
  // One edit posts exactly one redraw message, however many bars it moves.
  EXPECT_EQ(m_host.m_posted, std::vector<UINT>{WM_OPERATOR_REDRAW});
}

TEST_F(LevellingTest, ThreePointsLevelASurfaceThroughTheirNeighbourhoods) {
  // A bump away from the points must not tilt the plane.
  const int id = AddSource(MakeSurface(50, 40, [](int x, int y) {
    // The bump covers x 31 to 49 and y 6 to 19. The points used for the run fall near (5, 4), (15,
    // 35) and (44, 31), so a neighbourhood of 2 around each stays off it.
    return 0.2 * x - 0.4 * y + (x > 30 && y > 5 && y < 20 ? 15.0 : 0.0);
  }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
    rec.m_bThreePoints = TRUE;
    rec.m_nNeighbourhood = 2;
    const RECT unit{0, 0, 1, 1};
    rec.m_pThreePointSnake = new CSnake(&unit, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
    const CRealPoint pts[3] = {{0.1, 0.1}, {0.3, 0.9}, {1.4, 0.8}};  // the last one clamped to 1
    rec.m_pThreePointSnake->AddPoints(pts, 3);
    return TRUE;
  };
  // The operator is driven by hand here, without the command: InitOperator, then DefineOperator,
  // which runs the script, then RunOperator. That leaves room to inspect and edit it between the
  // steps.
  CLevellingOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  ASSERT_TRUE(op.DefineOperator(nullptr));
  // The dialog's flag m_bThreePoints has become the operator's method number.
  EXPECT_EQ(op.m_nMethod, LEVELLING_THREE_POINTS);
  EXPECT_EQ(op.m_ptThree[2].x, 1.0);
  // The clamped point is moved inside the surface before the shapes are taken, so the snake and
  // the run both use the new place.
  op.m_ptThree[2] = CRealPoint(0.9, 0.8);
  CTypedPtrArray<CObArray, CSnake*> shapes;
  // All three points travel in a single shape. The array's objects belong to the caller, which
  // deletes them after handing them back through SetEditedSnakes.
  ASSERT_EQ(op.GetSnakes(shapes), 1);
  EXPECT_STREQ(shapes[0]->GetRuntimeClass()->m_lpszClassName, "CThreePointsSnake");
  op.SetEditedSnakes(shapes);
  DeleteAllObjects(shapes);
  const CMask* mask = op.GetPreviewMask();
  EXPECT_EQ(mask->Cell(5, 4), MASK_MEASURED);
  // This point lies in the bump and far from all three neighbourhoods, so it must not count
  // towards the plane.
  EXPECT_EQ(mask->Cell(40, 10), MASK_NOT_MEASURED);
  ASSERT_TRUE(op.RunOperator());
  auto* result = static_cast<CKXMatrix16*>(op.m_lstResults[0]);
  EXPECT_LT(Spread(*result, [](int x, int y) { return !(x > 30 && y > 5 && y < 20); }), 0.05);
  EXPECT_EQ(op.GetDescription(2, result), CString(u"Levelled (3 points)"));
  // No document takes the results of an operator run by hand, so the test has to delete them.
  DeleteAllObjects(op.m_lstResults);
}

TEST_F(LevellingTest, TheMinimumZoneOfAKnownProfile) {
  // Alternating heights 0 and 1 µm on a tilt: the zone is 1 µm wide.
  AddSource(MakeProfile(401, [](int x) { return 0.05 * x + (x % 2 ? 1.0 : 0.0); }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    dynamic_cast<CLevellingDialogRecord&>(r).m_nMethod = LEVELLING_MINIMUM_ZONE;
    return TRUE;
  };
  auto* result = dynamic_cast<CKXMatrix16*>(LevelCurrent());
  ASSERT_NE(result, nullptr);
  // The zone is held in millimetres: 1 µm is 0.001. Measured across a line of slope 0.05 it
  // shrinks by a factor of about 0.9988, which is well inside the tolerance of 0.00002.
  EXPECT_NEAR(OperatorOf(2)->m_dMinimumZone, 0.001, 0.00002);
  // Even points carry only the tilt and so lie on one straight line. They must come out level,
  // while the odd ones stay 1 µm higher.
  EXPECT_LT(Spread(*result, [](int x, int) { return x % 2 == 0; }), 0.01);
  // Only the start of the name is compared; what follows the opening bracket is left open.
  EXPECT_EQ(result->GetName().Find(u"P > Levelled with the Minimum Zone ("), 0);
  EXPECT_EQ(OperatorOf(2)->GetDescription(3, result), CString(u"Levelled (MZ)"));
}

// The members' slopes differ: along x they are 0.7, 1.4 and 2.1 µm per point. Taking the first
// member's tilt from the third would leave 1.4 µm per point, about 40 µm over 30 points, so one
// shared fit could not pass.
TEST_F(LevellingTest, EveryMemberOfASeriesIsLevelledOnItsOwnTilt) {
  // One row makes a series of profiles, six rows a series of surfaces. Both passes share one
  // document: the first fills entries 1 and 2, the second entries 3 and 4.
  for (int ny : {1, 6}) {
    SCOPED_TRACE(ny);
    auto* series = new CKXMatrix16Series(3);
    for (int i = 0; i < 3; ++i)
      series->SetMember(i, MakeSurface(30, ny, [i](int x, int y) { return (i + 1) * 0.7 * x - i * 0.2 * y; }));
    series->UpdateReferenceMember();
    series->SetName(u"Series");
    const int id = AddSource(series);
    auto* result = dynamic_cast<CKXMatrix16Series*>(LevelCurrent());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetStudiableType(), ny == 1 ? STUDIABLE_PROFILE_SERIES : STUDIABLE_SURFACE_SERIES);
    for (int i = 0; i < 3; ++i) EXPECT_LT(Spread(*result->GetMember(i), [](int, int) { return true; }), 0.01) << i;
    // The result is the newest entry, so its id equals the count. A fixed id would be right in one
    // pass only.
    const CBankItem* derived = m_doc->m_Bank.FindItemById(static_cast<int>(m_doc->m_Bank.GetCount()));
    EXPECT_EQ(derived->m_SourceIds[0], static_cast<UINT>(m_doc->m_Bank.GetIdOfStudiable(series)));
    EXPECT_EQ(derived->m_pStudiable, result);
    (void)id;
  }
}

TEST_F(LevellingTest, AMinimumZoneFailureOnASeriesMemberRestoresTheSwitchAndTheProgress) {
  CDepthBarGraph bars;
  // The current bar graph is global state. The counting one is a local object, so the previous one
  // has to be put back before the test ends.
  IBarGraph* previous = SetCurrentBarGraph(&bars);
  auto* series = new CKXMatrix16Series(2);
  // This member can be levelled and comes first, so the failure strikes when the run already has
  // work behind it. That partial work must not show up as a result.
  series->SetMember(0, MakeProfile(300, [](int x) { return 0.1 * x + (x % 3); }));
  // Too short for the convex hull.
  series->SetMember(1, MakeProfile(4, [](int x) { return 0.1 * x; }));
  series->UpdateReferenceMember();
  const int id = AddSource(series);
  CLevellingOperator op(static_cast<UINT>(id));
  op.m_nMethod = LEVELLING_MINIMUM_ZONE;
  // The switch must start on, or finding it on after the failed run would prove nothing about its
  // being restored.
  ASSERT_TRUE(CurrentComputationContext().units.bAutomaticConversion);
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_FALSE(op.RunOperator());
  EXPECT_EQ(op.GetResultCount(), 0);
  EXPECT_TRUE(CurrentComputationContext().units.bAutomaticConversion);
  // At least one push shows that the run did open a progress level; a depth of 0 afterwards shows
  // that each opened level was closed again despite the failure.
  EXPECT_GE(bars.m_nPushes, 1);
  EXPECT_EQ(bars.m_nDepth, 0);
  // Method 3 copies a series of profiles without a progress level.
  op.m_nMethod = LEVELLING_NONE;
  const int nPushes = bars.m_nPushes;
  EXPECT_TRUE(op.RunOperator());
  EXPECT_EQ(bars.m_nPushes, nPushes);
  DeleteAllObjects(op.m_lstResults);
  SetCurrentBarGraph(previous);
}

TEST_F(LevellingTest, MoveBarsFromACommandFile) {
  // a and b are the expected edges of the first bar, c and d those of the second, as fractions of
  // the length. Rows that are not handled carry -1, which is never compared.
  struct Case {
    const char16_t* args;
    double a, b, c, d;
    BOOL bHandled;
  };
  // A profile 4 mm long with an X step of 0.01 mm.
  const Case cases[] = {
      {u"MOVE_BARS 10 20 70 100 percent", 0.1, 0.2, 0.7, 1.0, TRUE},
      {u"MOVE_BARS 1 2 3 4 N", 0.2, 0.4, 0.6, 0.8, TRUE},  // a force: the starting places
      {u"MOVE_BARS 0 1 4 4 mm", 0.0, 0.25, 0.9975, 1.0, TRUE},
      {u"MOVE_BARS 0 25 100 100 PERCENT", 0.0, 0.25, 1.0, 1.0, TRUE},
      {u"MOVE_BARS   1000 2000 3000 4000   µm  ", 0.25, 0.5, 0.75, 1.0, TRUE},
      {u"MOVE_BARS nan inf 1e999 -5 percent", 0.0, 0.0, 0.0, 0.0, TRUE},  // non-finite: 0; clamped
      {u"MOVE_BARS 50 x60 70 200 percent", 0.5, 0.0, 0.7, 1.0, TRUE},    // unreadable: 0
      {u"MOVE_BARS 10", 0.2, 0.4, 0.6, 0.8, TRUE},                        // no unit
      {u"MOVE_BAR 10 20 30 40 percent", -1, -1, -1, -1, FALSE},
      {u"SET_2_VERTICAL_BANDS 1 2", -1, -1, -1, -1, FALSE},
  };
  // 401 points span 400 intervals of 0.01 mm, so 1 mm is the fraction 0.25 and 1000 µm the same.
  // In the row "0 1 4 4 mm" the second bar has no width and is opened by one interval: its left
  // edge becomes 1 - 1/400 = 0.9975. The same bar given in percent stays at 1.0 and 1.0.
  auto* profile = MakeProfile(401, [](int x) { return 0.02 * x; });
  profile->SetStep(AXIS_X, 0.01);
  AddSource(profile);
  ASSERT_NE(LevelCurrent(), nullptr);
  // One operator serves all rows, so each command meets the bars the row before it left. The rows
  // with an unusable or absent unit must still give 0.2, 0.4, 0.6 and 0.8, not the previous
  // places.
  CLevellingOperator* op = OperatorOf(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.args).GetString());
    EXPECT_EQ(op->ExecuteModifyCommand(c.args), c.bHandled);
    if (!c.bHandled) continue;
    EXPECT_EQ(op->m_nMethod, LEVELLING_TWO_BARS);
    // Each command replaces the two bars; were they appended, the count would grow from row to
    // row.
    ASSERT_EQ(op->m_aLevelOperations.GetSize(), 2);
    EXPECT_NEAR(BarX(op->GetOperationSnake(0), 0), c.a, 1e-9);
    EXPECT_NEAR(BarX(op->GetOperationSnake(0), 1), c.b, 1e-9);
    EXPECT_NEAR(BarX(op->GetOperationSnake(1), 0), c.c, 1e-9);
    EXPECT_NEAR(BarX(op->GetOperationSnake(1), 1), c.d, 1e-9);
    for (int i : {0, 1}) {
      const CSnake* bar = op->GetOperationSnake(i);
      EXPECT_STREQ(bar->GetRuntimeClass()->m_lpszClassName, "CRectangularSnakeWithFixedHeight");
      EXPECT_EQ(bar->GetLimits().right, 100);
      EXPECT_EQ(bar->GetLimits().bottom, 30);
    }
  }
  // The document ran it again: the entry holds a new result named for the bars.
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2)->GetName(), CString(u"P > Levelled (2 bars)"));
  // Not a profile: not handled.
  AddSource(MakeSurface(10, 10, [](int x, int) { return x; }));
  // The profile and its result are entries 1 and 2 and the surface is entry 3, so this levelling
  // is entry 4.
  ASSERT_NE(LevelCurrent(), nullptr);
  EXPECT_FALSE(OperatorOf(4)->ExecuteModifyCommand(u"MOVE_BARS 10 20 30 40 percent"));
}

// ---- document life ---------------------------------------------------------------------------------

TEST_F(LevellingTest, SavedOpenedAndRebuiltADocumentGivesIdenticalResults) {
  AddSource(MakeSurface(30, 20, [](int x, int y) { return 0.3 * x + 0.1 * y + (x > 20 ? 4.0 : 0.0); }));
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
    DeleteAllObjects(rec.m_Steps);
    // The zone starts at 0.65 of the width, about point 19, and so takes in all the raised points
    // from 21 on.
    rec.m_Steps.Add(new CLevelOperation(Zone(0.65, 0.0, 1.0, 1.0), LEVELOP_EXCLUDE));
    rec.m_pMask.reset(BuildMaskFromLevelOperations(rec.m_pInput, rec.m_Steps, nullptr, nullptr));
    rec.m_bModifyZAxisOrigin = TRUE;
    return TRUE;
  };
  auto* first = dynamic_cast<CKXMatrix16*>(LevelCurrent());
  ASSERT_NE(first, nullptr);
  // A name given by the user has to outlive the rebuild, which would otherwise name the result
  // after the method.
  OperatorOf(2)->SetResultName(first, FALSE, u"Mine");

  // The archive must know its document before the bank is serialized, for writing as for reading;
  // the operator read back is later expected to point at the document it was loaded into.
  auto save = [](CKXDocument& doc) {
    return objects_test::Store([&](CArchive& ar) {
      ar.m_pDocument = &doc;
      doc.m_Bank.Serialize(ar);
    });
  };
  // Opening has two stages: the bank is read first, then the operators are rebuilt on it. The
  // return value is that of the rebuild.
  auto open = [](const objects_test::Bytes& bytes, CKXDocument& doc) {
    objects_test::Load(bytes, [&](CArchive& ar) {
      ar.m_pDocument = &doc;
      doc.m_Bank.Serialize(ar);
    });
    BOOL bContinue = TRUE;
    return doc.RebuildOperators(&bContinue);
  };
  CKXDocument second, third;
  ASSERT_TRUE(open(save(*m_doc), second));
  auto* rebuilt = dynamic_cast<CKXMatrix16*>(second.m_Bank.FindStudiableById(2));
  ASSERT_NE(rebuilt, nullptr);
  // The heights, origin and mask of the first run; reading normalises the source's unit names only.
  EXPECT_EQ(rebuilt->m_dZOffset, first->m_dZOffset);
  EXPECT_EQ(rebuilt->GetMask() != nullptr, first->GetMask() != nullptr);
  // The heights are compared exactly, without a tolerance, because the same steps on the same
  // source must give the same numbers.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(rebuilt->At(x, y), first->At(x, y)) << x << "," << y;
  EXPECT_EQ(rebuilt->GetName(), CString(u"Mine"));
  auto* op = dynamic_cast<CLevellingOperator*>(second.m_Bank.FindItemById(2)->m_pOperator);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_pDocument, &second);
  EXPECT_TRUE(op->m_bModifyZAxisOrigin);
  EXPECT_EQ(op->m_aLevelOperations.GetSize(), 1);
  // Once more: the same document, byte for byte, and the same result.
  const objects_test::Bytes bytes = save(second);
  ASSERT_TRUE(open(bytes, third));
  EXPECT_TRUE(third.m_Bank.FindStudiableById(2)->IsEqual(rebuilt));
  // The second and third documents are compared, not the first and second: the first reading may
  // normalise the source's unit names, after which saving has to be stable.
  EXPECT_EQ(save(third), bytes);
}

TEST_F(LevellingTest, NewSourceDataRunsTheLevellingAgain) {
  AddSource(MakeSurface(20, 20, [](int x, int) { return 0.5 * x; }));
  ASSERT_NE(LevelCurrent(), nullptr);
  // The 0 is the entry's position in the bank, not its id, which is 1. The tilt turns from x to y,
  // so the old plane, if it were used again, would leave slopes in both directions, about 15 µm
  // along y alone.
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(0, MakeSurface(20, 20, [](int x, int y) { return -0.8 * y + (x == 3 ? 0.0 : 0.0); }), FALSE));
  auto* result = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(2));
  ASSERT_NE(result, nullptr);
  // Checked before the spread, since a result without usable heights would say nothing about the
  // fit.
  EXPECT_FALSE(result->HasNoUsableHeights());
  EXPECT_LT(Spread(*result, [](int, int) { return true; }), 0.01);
  EXPECT_EQ(result->GetName(), CString(u"S > Levelled (LS)"));
}

// ---- old records -----------------------------------------------------------------------------------

namespace {

// The class records and the object as the archive maps them, then the base record with input id 1.
// The class record carries the current schema; SetRecordSchema puts another one in its place.
void WriteHead(CArchive& ar) {
  // Stands for the operator in the archive's map of objects, so that later objects get the numbers
  // the reader counts. It is static because the map goes by address: were the address freed and
  // used by a shape, that shape would be written as a reference to an object already stored.
  static CSnake s_placeholder;
  ar.WriteClass(RUNTIME_CLASS(CLevellingOperator));
  ar.MapObject(&s_placeholder);
  ar.WriteClass(RUNTIME_CLASS(COperator));
  ar << DWORD(1) << DWORD(1) << DWORD(0);
  model_archive::WriteZeros(ar, 64);
}

// Works only while the class record opens the bytes: a two-byte tag comes first, then the schema
// as a 16-bit number, low byte first. Schema 27 gives 0x1B and 0x00.
void SetRecordSchema(objects_test::Bytes& bytes, unsigned nSchema) {
  bytes[2] = static_cast<BYTE>(nSchema & 0xFF);
  bytes[3] = static_cast<BYTE>(nSchema >> 8);
}

// A levelling record of the given schema: base with input id 1, then its fields as that schema has
// them (mask null; method, zone, zone choice, three points, neighbourhood; steps; flags).
objects_test::Bytes LevellingRecord(unsigned nSchema, LONG nMethod, WORD nSnake, SHORT nNeighbourhood,
                                    const std::vector<const CSnake*>& snakes = {}) {
  // The fields are written in the layout of nSchema while the class record still has the current
  // number, so the number is patched afterwards. The two must agree, or the reader would split the
  // bytes at the wrong places.
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteHead(ar);
    ar.WriteObject(nullptr);  // no mask
    if (nSchema >= 10) {
      ar << nMethod << 0.0 << nSnake;
      // Six numbers, the x and y of three points, present only when nSnake is 2 and from schema 11
      // on.
      if (nSnake == 2 && nSchema >= 11) ar << 0.1 << 0.1 << 0.9 << 0.1 << 0.5 << 0.9;
      ar << nNeighbourhood;
    }
    if (nSchema >= 27) {
      // A count of steps replaces the two shape fields of the older layouts, so shapes passed for
      // schema 27 are not written.
      ar << static_cast<DWORD>(0);
    } else {
      if (nSchema >= 12) ar.WriteObject(snakes.size() > 0 ? snakes[0] : nullptr);
      if (nSchema >= 15) ar.WriteObject(snakes.size() > 1 ? snakes[1] : nullptr);
    }
    if (nSchema >= 26) ar << LONG(1);
    if (nSchema >= 14) {
      // From schema 14 a four-byte flag and 60 zero bytes fill the place of the 64 zero bytes
      // before it, so the tail keeps its length.
      ar << LONG(1);
      model_archive::WriteZeros(ar, 60);
    } else if (nSchema >= 2) {
      model_archive::WriteZeros(ar, 64);
    }
  });
  SetRecordSchema(bytes, nSchema);
  return bytes;
}

}  // namespace

TEST_F(LevellingTest, OldRecordsReadAsTheirSchemasHadThem) {
  std::unique_ptr<CSnake> bar1(NewLevellingBar(0.1, 0.2)), bar2(NewLevellingBar(0.7, 0.8));
  std::unique_ptr<CSnake> old1(OldBar(0.1, 0.2)), old2(OldBar(0.7, 0.8));
  // The neighbourhood is given as stored and as expected after reading: 10 becomes 5 in schema 19
  // but stays 10 in schema 26. The row for 19 does store both bars, yet its method is 0 and no
  // steps are expected: the shapes become steps only for method 2.
  struct Case {
    unsigned nSchema;
    LONG nMethod;
    WORD nSnake;
    SHORT nNeighbourhood;
    SHORT nExpectedNeighbourhood;
    INT_PTR nSteps;
    BOOL bRotate, bModifyZ;
    bool bOldShapes = false;  // the bars as base shapes of older documents
  };
  const Case cases[] = {
      {10, 2, 0, 6, 3, 0, FALSE, FALSE},   // before schema 20 the neighbourhood is halved
      {11, 0, 2, 8, 4, 0, FALSE, FALSE},   // three points from schema 11
      {15, 2, 0, 4, 2, 2, TRUE, FALSE},    // two bar shapes from schema 15
      {19, 0, 0, 10, 5, 0, TRUE, FALSE},
      {26, 2, 0, 10, 10, 1, TRUE, TRUE},   // only the first shape is stored
      {27, 1, 2, 7, 7, 0, TRUE, TRUE},
      {15, 2, 0, 4, 2, 2, TRUE, FALSE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema);
    const bool bOldShapes = c.bOldShapes;
    // Both shapes are offered for every schema, and LevellingRecord drops those the layout has no
    // place for. Schema 26 gets a null second shape, which must not turn into an empty step.
    std::vector<const CSnake*> snakes{bOldShapes ? old1.get() : bar1.get(),
                                      c.nSchema == 26 ? nullptr : bOldShapes ? old2.get() : bar2.get()};
    std::unique_ptr<CLevellingOperator> op;
    objects_test::Load(LevellingRecord(c.nSchema, c.nMethod, c.nSnake, c.nNeighbourhood, snakes), [&](CArchive& ar) {
      ar.m_pDocument = m_doc.get();
      // The archive creates the class named in the record and checks it against COperator, so the
      // static cast holds. The smart pointer takes ownership of the new object.
      op.reset(static_cast<CLevellingOperator*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
    });
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nNeighbourhood, c.nExpectedNeighbourhood);
    EXPECT_EQ(op->m_aLevelOperations.GetSize(), c.nSteps);
    EXPECT_EQ(op->m_bRotate, c.bRotate);
    EXPECT_EQ(op->m_bModifyZAxisOrigin, c.bModifyZ);
    EXPECT_TRUE(op->m_bReuseParameters);
    for (INT_PTR i = 0; i < c.nSteps; ++i) {
      EXPECT_NEAR(BarX(op->GetOperationSnake(static_cast<int>(i)), 0), i == 0 ? 0.1 : 0.7, 1e-12);
      EXPECT_NEAR(BarX(op->GetOperationSnake(static_cast<int>(i)), 1), i == 0 ? 0.2 : 0.8, 1e-12);
    }
  }
  // A surface read with method 0 and three stored points runs as three points.
  AddSource(MakeSurface(10, 10, [](int x, int y) { return x + y; }));
  std::unique_ptr<CLevellingOperator> op;
  objects_test::Load(LevellingRecord(11, 0, 2, 4), [&](CArchive& ar) {
    ar.m_pDocument = m_doc.get();
    op.reset(static_cast<CLevellingOperator*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
  });
  // The surface added above has id 1, the input id WriteHead stores. Reading leaves the method at
  // 0; the test looks for three points only once InitOperator has met the source.
  ASSERT_TRUE(op->InitOperator(FALSE));
  EXPECT_EQ(op->m_nMethod, LEVELLING_THREE_POINTS);
  EXPECT_EQ(op->GetDescription(2, m_doc->m_Bank.FindStudiableById(1)), CString(u"Levelled (3 points)"));
}

TEST_F(LevellingTest, HostileRecordsFailAsArchiveErrors) {
  // Returns the cause of the archive exception that reading the bytes raises, so each case can
  // check the exact kind of failure.
  auto cause = [&](const objects_test::Bytes& bytes) {
    return objects_test::ArchiveCause([&] {
      objects_test::Load(bytes, [&](CArchive& ar) {
        ar.m_pDocument = m_doc.get();
        std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(COperator)));
      });
    });
  };
  objects_test::Bytes newer = LevellingRecord(27, 0, 0, 5);
  // 28 is one above the newest layout. The rest of the record is well formed, so the schema number
  // alone must cause the refusal.
  SetRecordSchema(newer, 28);
  EXPECT_EQ(cause(newer), CArchiveException::badSchema);
  // A step count beyond what remains.
  objects_test::Bytes steps = LevellingRecord(27, 0, 0, 5);
  // Counts back from the end: the step count (4 bytes), two flags (4 each) and 60 zero bytes, 72
  // in all. Setting the count's highest byte to 0x40 claims 1,073,741,824 steps, and the reader
  // has to report the end of the data.
  const size_t at = steps.size() - 4 - 4 - 60 - 4;
  steps[at + 3] = 0x40;
  EXPECT_EQ(cause(steps), CArchiveException::endOfFile);
  // A shape where a step is expected.
  objects_test::Bytes wrongClass = objects_test::Store([&](CArchive& ar) {
    WriteHead(ar);
    ar.WriteObject(nullptr);
    // The last value announces one step. The record ends after the shape, without the flags, so
    // the wrong class has to be noticed before the reader gets that far.
    ar << LONG(0) << 0.0 << WORD(0) << SHORT(5) << DWORD(1);
    std::unique_ptr<CSnake> s(NewLevellingBar(0, 1));
    ar.WriteObject(s.get());
  });
  EXPECT_EQ(cause(wrongClass), CArchiveException::badClass);
  objects_test::Bytes truncated = LevellingRecord(27, 0, 0, 5);
  // The cut falls inside the 60 zero bytes at the end, so every meaningful field is still there
  // and even a short reserve must be reported.
  truncated.resize(truncated.size() - 30);
  EXPECT_EQ(cause(truncated), CArchiveException::endOfFile);
}

TEST_F(LevellingTest, ProfileMethodsShowTheirIconsAndSurfacesNone) {
  const int id = AddSource(MakeProfile(50, [](int x) { return 0.1 * x; }));
  CLevellingOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_TRUE(op.HasToolBar());
  EXPECT_TRUE(op.HasButtonIcon());
  for (int method = 0; method <= 3; ++method) {
    op.m_nMethod = method;
    ASSERT_EQ(op.GetIconId(), 645 + method);
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(op.GetIconId()));
    ASSERT_NE(icon, nullptr) << method;
    ICONINFO info{};
    // GetIconInfo creates two bitmaps that belong to the caller, which is why both are deleted
    // along with the icon in each pass.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    ASSERT_NE(GetObject(info.hbmColor, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  const int surface = AddSource(MakeSurface(8, 8, [](int x, int) { return x; }));
  CLevellingOperator other(static_cast<UINT>(surface));
  ASSERT_TRUE(other.InitOperator(FALSE));
  EXPECT_EQ(other.GetIconId(), -1);
  EXPECT_FALSE(other.HasToolBar());
  EXPECT_FALSE(other.HasButtonIcon());
}

TEST_F(LevellingTest, DialogChoicesAreTheNextOperatorsDefaultsAndTheBaseHostKeepsThem) {
  const int id = AddSource(MakeProfile(60, [](int x) { return 0.2 * x; }));
  {
    // Shows the values before any dialog has been answered. The block ends this operator's life
    // before the script changes the defaults.
    CLevellingOperator fresh(static_cast<UINT>(id));
    EXPECT_EQ(fresh.m_nMethod, LEVELLING_LEAST_SQUARES);
    EXPECT_EQ(fresh.m_nNeighbourhood, 5);
  }
  m_host.m_script = [](COperatorDialogRecord& r) {
    auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
    rec.m_nMethod = LEVELLING_NONE;
    rec.m_bRotate = TRUE;
    rec.m_bModifyZAxisOrigin = TRUE;
    return TRUE;
  };
  ASSERT_NE(LevelCurrent(), nullptr);
  // Defaults are taken when an operator is constructed, so this one has to be created after the
  // dialog was answered to show its choices.
  CLevellingOperator next(static_cast<UINT>(id));
  EXPECT_EQ(next.m_nMethod, LEVELLING_NONE);
  EXPECT_TRUE(next.m_bRotate);
  EXPECT_TRUE(next.m_bModifyZAxisOrigin);
  // Without a program's dialogs the base host answers OK: the operator keeps what it read.
  SetOperatorHost(nullptr);
  // The operator gets its document by hand here, since the fixture's host is no longer in place.
  next.BindDocument(m_doc.get());
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_TRUE(next.DefineOperator(nullptr));
  EXPECT_EQ(next.m_nMethod, LEVELLING_NONE);
  ASSERT_TRUE(next.RunOperator());
  EXPECT_EQ(next.GetDescription(2, next.m_lstResults[0]), CString(u"Not Levelled"));
  DeleteAllObjects(next.m_lstResults);
  // The fixture's host goes back before the test ends, so that later steps do not meet the base
  // host.
  SetOperatorHost(&m_host);
}

TEST_F(LevellingTest, SurfaceThumbnailShowsTheExcludedZoneOnTheSecondHalf) {
  const int id = AddSource(MakeSurface(20, 10, [](int x, int y) { return x + y; }));
  CLevellingOperator op(static_cast<UINT>(id));
  op.m_nMethod = LEVELLING_LEAST_SQUARES;
  op.m_aLevelOperations.Add(new CLevelOperation(Zone(0.0, 0.0, 0.5, 1.0), LEVELOP_EXCLUDE));
  ASSERT_TRUE(op.InitOperator(FALSE));
  // The rectangle has one pixel for each of the 20 by 10 points, so columns 2 and 17 fall clearly
  // in the excluded left half and the used right half.
  const RECT rect{0, 0, 20, 10};
  std::unique_ptr<CDIB> thumb(op.MakeSurfaceThumbnail(&m_doc->m_Bank, rect, m_doc->m_Palettes.GetAt(0), 3));
  ASSERT_NE(thumb, nullptr);
  for (int y = 0; y < 10; ++y) {
    EXPECT_GE(*thumb->GetPixelAddress(2, y), 125) << y;   // excluded
    EXPECT_LT(*thumb->GetPixelAddress(17, y), 125) << y;  // used
  }
  // The operator's source is a surface, so a thumbnail of the profile kind gives null.
  EXPECT_EQ(op.MakeProfileThumbnail(&m_doc->m_Bank, nullptr, rect, nullptr, 3), nullptr);
}

// On OK the operator takes the dialog's levelled preview as its result; where the preview cannot be
// the result (minimum zone measured by the run, another size) it fits, and a later run fits again.
TEST_F(LevellingTest, OkAdoptsTheDialogsPreviewInsteadOfFittingAgain) {
  struct Case {
    const char* name;
    bool bProfile;
    int nMethod;
    int nPreviewNx;
    bool bAdopted;
  };
  const Case cases[] = {
      {"surface, least squares", false, LEVELLING_LEAST_SQUARES, 40, true},
      {"profile, least squares", true, LEVELLING_LEAST_SQUARES, 40, true},
      {"profile, minimum zone", true, LEVELLING_MINIMUM_ZONE, 40, false},
      {"surface, preview of another size", false, LEVELLING_LEAST_SQUARES, 39, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // With a single row MakeSurface yields the profile for the profile cases, so one generator
    // serves the source and the preview alike.
    const int ny = c.bProfile ? 1 : 30;
    const int id = AddSource(MakeSurface(40, ny, [](int x, int) { return 0.2 * x; }));
    // A preview no fit of the tilted source gives: flat with a 50 µm spike.
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CLevellingDialogRecord&>(r);
      rec.m_nMethod = c.nMethod;
      rec.m_PreviewResults.Add(MakeSurface(c.nPreviewNx, ny, [](int x, int) { return x == 5 ? 50.0 : 0.0; }));
      return TRUE;
    };
    auto* result = dynamic_cast<CKXMatrix16*>(LevelCurrent());
    ASSERT_NE(result, nullptr);
    // Between points 4 and 5 the adopted preview rises by the spike's 50 µm, while a fit of the
    // plain tilt leaves about 0. This one difference tells which of the two became the result.
    EXPECT_NEAR(HeightUm(*result, 5, 0) - HeightUm(*result, 4, 0), c.bAdopted ? 50.0 : 0.0, 0.5);
    CLevellingOperator* op = OperatorOf(id + 1);
    ASSERT_NE(op, nullptr);
    // The preview serves only the run that follows OK. A repeated run, as after new source data,
    // must fit the source itself, so the spike has to be gone in every case.
    ASSERT_TRUE(op->RunOperator());
    auto* again = dynamic_cast<CKXMatrix16*>(op->m_lstResults[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(HeightUm(*again, 5, 0) - HeightUm(*again, 4, 0), 0.0, 0.5);
    DeleteAllObjects(op->m_lstResults);
    TearDown();
  }
  SetUp();
}
