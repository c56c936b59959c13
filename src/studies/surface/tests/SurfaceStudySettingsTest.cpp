// Both frames' settings in the registry, the bearing-ratio frame's display commands, and both
// frames computing again when their studiable is replaced in the bank.
#include "Axis.h"
#include "ComplexityReserve.h"
#include "DocWindows.h"
#include "GrainMeasurementReserve.h"
#include "HoleVolumeReserve.h"
#include "KXMenu.h"
#include "KXDocument.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "SliceReserve.h"
#include "StepHeight3DReserve.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

using SurfaceStudySettingsTest = SurfaceStudyTest;

// Exercises study frames through the document they belong to. The settings tests write under a
// "Memo" key, mostly from one frame and back into another, so that a value can only arrive by way
// of the registry. The command tests send ids to OnCommand in a fixed order, and each step starts
// from the state the previous one left. The replacement test hands its frames to the document and
// swaps the surface beneath them, and the last test compares the built context menus with ordered
// lists of ids.
TEST_F(SurfaceStudySettingsTest, MemoWithoutOwnValuesKeepsDefaults) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  // A "Memo" written by the base part only: the frames' own values are absent.
  auto abbott = NewFrame<CAbbottReserve>(LastPosition());
  // The qualified call bypasses the frame's own override, so only the base class's values land
  // under the key.
  abbott->CMetrologyReserve::SaveSettings(FALSE, u"Memo");
  auto fresh = NewFrame<CAbbottReserve>(LastPosition());
  // Set before the load, so that a load which overwrote the count in spite of the missing value
  // would be noticed.
  fresh->m_NbBars = 33;
  EXPECT_FALSE(fresh->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(33, fresh->m_NbBars);
  auto measure = NewFrame<CMeasurementReserve>(LastPosition());
  measure->CMetrologyReserve::SaveSettings(FALSE, u"Memo");
  // Changed after the save, so 12 survives only if the load leaves the colour alone.
  measure->m_BkColor = 12;
  EXPECT_FALSE(measure->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(12, measure->m_BkColor);
  EXPECT_EQ(ID_SNAKE_OBLIQUE, measure->m_nType);
}

TEST_F(SurfaceStudySettingsTest, SavedSettingsComeBackAndBadBarCountsGiveTheDefault) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto abbott = NewFrame<CAbbottReserve>(LastPosition());
  abbott->m_NbBars = 40;
  abbott->m_bBars = FALSE;
  abbott->m_pZDisplay->m_nDisplayType = 0;
  abbott->SaveSettings(FALSE, u"Memo");
  auto back = NewFrame<CAbbottReserve>(LastPosition());
  ASSERT_TRUE(back->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(40, back->m_NbBars);
  EXPECT_FALSE(back->m_bBars);
  EXPECT_EQ(0, back->m_pZDisplay->m_nDisplayType);
  // The count is written straight under the key, past SaveSettings, to plant values outside the
  // allowed range.
  const CString key = back->GetSettingsKey(FALSE, u"Memo");
  // Two counts below the range and two above it. The load still succeeds: a bad count is replaced
  // on its own and does not make the whole memo fail.
  for (int bad : {0, -4, 1002, 100000}) {
    ShellWriteProfileInt(key, u"m_NbBars", bad);
    ASSERT_TRUE(back->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(CAbbottReserve::kDefaultBars, back->m_NbBars) << bad;
    // grouping and export never divide by an empty group
    EXPECT_TRUE(back->GroupForExport(TRUE)) << bad;
  }
  auto measure = NewFrame<CMeasurementReserve>(LastPosition());
  measure->OnCommand(ID_SNAKE_THREE_POINTS);
  measure->m_Descriptors[CMeasurementReserve::VALUE_ANGLE2]->m_bVisible = TRUE;
  measure->SaveSettings(FALSE, u"Memo");
  auto measureBack = NewFrame<CMeasurementReserve>(LastPosition());
  ASSERT_TRUE(measureBack->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(ID_SNAKE_THREE_POINTS, measureBack->m_nType);
  // The stored kind has to bring its cursor with it. A frame starts with the oblique kind, so
  // three points show that the cursor was rebuilt during the load and not just the number set.
  EXPECT_EQ(3u, measureBack->m_CursorPoints.size());
  EXPECT_TRUE(measureBack->m_Descriptors[CMeasurementReserve::VALUE_ANGLE2]->m_bVisible);
}

TEST_F(SurfaceStudySettingsTest, AbbottDisplayCommands) {
  TMainWindowPresent windows;  // the commands need a main window
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto f = NewFrame<CAbbottReserve>(LastPosition());
  // All rows run on one frame, so each starts from the colours of the row above. In the first row
  // the refused white leaves the curve at its starting colour 32. In the last, 7 is already the
  // fill, so nothing changes and FALSE is expected.
  const struct {
    UINT pending, pick;
    BOOL changed;
    int curve, fill;
  } picks[] = {
      {ID_ABBOTT_CURVE_COLOR, 7, FALSE, 32, 7},   // white is no curve colour
      {ID_ABBOTT_CURVE_COLOR, 3, TRUE, 3, 7},
      {ID_ABBOTT_FILL_COLOR, 29, TRUE, 3, 29},
      {ID_ABBOTT_FILL_COLOR, 7, TRUE, 3, 7},      // white switches the filling off
      {ID_ABBOTT_FILL_COLOR, 7, FALSE, 3, 7},
  };
  for (const auto& p : picks) {
    // A colour pick arrives as a base id plus the colour's index and does not say what it is for;
    // the pending command decides between curve and fill, so it must be set before each pick.
    f->m_nPendingFillInCommand = p.pending;
    EXPECT_EQ(p.changed, f->OnCommand(KX_FIRST_AUTO_COMMAND + p.pick)) << p.pick;
    EXPECT_EQ(p.curve, f->m_CurveColor);
    EXPECT_EQ(p.fill, f->m_nFillColor);
  }
  // The first row asks for the mode already in force and reports no change; the last returns to
  // that mode from another and does. The grids follow what is drawn: the curve alone brings the
  // ratio grid, the bars alone the frequency grid, and both together neither.
  const struct {
    UINT id;
    BOOL changed, bars, curve, ratioGrid, frequencyGrid;
  } modes[] = {
      {ID_ABBOTT_CURVE_AND_BARS, FALSE, TRUE, TRUE, FALSE, FALSE},
      {ID_ABBOTT_BARS_ONLY, TRUE, TRUE, FALSE, FALSE, TRUE},
      {ID_ABBOTT_CURVE_ONLY, TRUE, FALSE, TRUE, TRUE, FALSE},
      {ID_ABBOTT_CURVE_AND_BARS, TRUE, TRUE, TRUE, FALSE, FALSE},
  };
  for (const auto& m : modes) {
    EXPECT_EQ(m.changed, f->OnCommand(m.id)) << m.id;
    EXPECT_EQ(m.bars, f->m_bBars);
    EXPECT_EQ(m.curve, f->m_bAbbott);
    EXPECT_EQ(m.ratioGrid, f->m_pRatioAxis->m_bGrid);
    EXPECT_EQ(m.frequencyGrid, f->m_pFrequencyAxis->m_bGrid);
  }
  // The return value tells whether anything changed, so the same command sent again gives FALSE.
  // Heights set orientation 0 and depths set 2.
  EXPECT_TRUE(f->OnCommand(ID_STUDY_SCALE_HEIGHTS));
  EXPECT_FALSE(f->OnCommand(ID_STUDY_SCALE_HEIGHTS));
  EXPECT_EQ(0, f->m_pHeightAxis->m_nOrientation);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_SCALE_DEPTHS));
  EXPECT_EQ(2, f->m_pHeightAxis->m_nOrientation);
}

TEST_F(SurfaceStudySettingsTest, ReplacedStudiableIsMeasuredAgain) {
  AddSurface(101, 101, [](int i, int) { return 10.0 * i; });
  const int position = LastPosition();
  auto abbott = NewFrame<CAbbottReserve>(position);
  auto measure = NewFrame<CMeasurementReserve>(position);
  // From here the document owns the frames while the unique_ptrs still point at them. The releases
  // at the end of the test keep them from being deleted twice.
  m_doc->AddReserve(abbott.get(), ID_STUDIES_ABBOTT);
  m_doc->AddReserve(measure.get(), ID_STUDIES_DISTANCE);
  // Only the number is kept; the result is looked up again by name after the replacement.
  const double before = m_doc->m_pResultManager->FindResultByName(measure->m_nReserveId, u"Height difference")->m_dValue;
  const LONG ratioBefore = abbott->m_pAbbottCurve->At(500, 0);
  // Steeper, and with a quarter of the heights at the top: both frames follow.
  auto* steeper = new CKXMatrix16(*dynamic_cast<CKXMatrix16*>(abbott->GetNodeStudiable()));
  // The slope rises from 10 to 30 per column, hence the factor 3 expected below; it needs both
  // cursor ends outside the 25 raised columns. Tripling alone would leave the heights spread over
  // their range as before, so the plateau is what alters the ratio curve. It sits at 3000, the
  // same as 30 * 100 in the last column.
  for (int j = 0; j < 101; ++j)
    for (int i = 0; i < 101; ++i) steeper->At(i, j) = i < 25 ? 3000 : 30 * i;
  // The heights were written directly, so until this call the stored range still describes the
  // copied ramp.
  steeper->RecomputeZRange();
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(position, steeper, FALSE));
  const double after = m_doc->m_pResultManager->FindResultByName(measure->m_nReserveId, u"Height difference")->m_dValue;
  // The tolerance is far below one height step, so this passes only if the measurement really ran
  // on the new surface.
  EXPECT_NEAR(3 * before, after, 1e-9);
  EXPECT_NE(ratioBefore, abbott->m_pAbbottCurve->At(500, 0));
  // the document owns them now
  static_cast<void>(abbott.release());
  static_cast<void>(measure.release());
}

}  // namespace
}  // namespace surface_test

namespace surface_test {
namespace {

// The context menus: the items in the order given (separators aside), the removed ones gone.
TEST_F(SurfaceStudySettingsTest, ContextMenus) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto abbott = NewFrame<CAbbottReserve>(LastPosition());
  auto measure = NewFrame<CMeasurementReserve>(LastPosition());
  auto step = BoundFrame<C3DStepHeightReserve>(LastPosition(), m_frameRect);
  auto hole = BoundFrame<CHoleVolumeReserve>(LastPosition(), m_frameRect);
  auto complexity = BoundFrame<CComplexityReserve>(LastPosition(), m_frameRect);
  auto slice = BoundFrame<CSliceReserve>(LastPosition(), m_frameRect);
  auto grain = BoundFrame<CGrainMeasurementReserve>(LastPosition(), m_frameRect);
  // The order list need not be the whole menu: ids in neither list are not checked and may stand
  // between the listed ones. The gone list names items that must not be there at all.
  const struct {
    const char* name;
    CMetrologyReserve* frame;
    std::vector<UINT> order, gone;
  } cases[] = {
      {"abbott", abbott.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_GRAPH_BK_COLOR, ID_STUDY_AXES_COLOR, ID_STUDY_TEXT_COLOR,
        ID_STUDY_HISTOGRAM_COLOR, ID_ABBOTT_CURVE_COLOR, ID_ABBOTT_FILL_COLOR, ID_ABBOTT_BARS_ONLY,
        ID_ABBOTT_CURVE_AND_BARS, ID_ABBOTT_CURVE_ONLY, ID_ABBOTT_BARS_SETTINGS, ID_STUDY_SCALE_HEIGHTS,
        ID_STUDY_SCALE_DEPTHS, ID_STUDY_FIXED_SCALE, ID_ABBOTT_EXPORT_DISTRIBUTION, ID_ABBOTT_EXPORT_CURVE},
       {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_CENTERED, ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST}},
      {"measurement", measure.get(),
       {ID_STUDY_PALETTE, ID_STUDY_BACKGROUND_COLOR, ID_STUDY_NM_COLOR, ID_STUDY_COLOR_SCALE, ID_SNAKE_ONE_POINT,
        ID_SNAKE_OBLIQUE, ID_SNAKE_THREE_POINTS, ID_MEASURE_EXTREMUMS, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
        ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE, ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST},
       {}},
      {"3-D step height", step.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_NM_COLOR, ID_STUDY_COLOR_SCALE, ID_HOLE_COPY_CONTOUR, ID_HOLE_PASTE_CONTOUR,
        ID_SH3D_FIRST_AREA, ID_SH3D_SECOND_AREA, ID_SH3D_SELECT_CONTOUR, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
        ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE},
       {}},
      {"hole volume", hole.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_NM_COLOR, ID_STUDY_COLOR_SCALE, ID_HOLE_COPY_CONTOUR, ID_HOLE_PASTE_CONTOUR,
        ID_HOLE_X_LINES, ID_HOLE_Y_LINES, ID_HOLE_PLANE, ID_HOLE_POLYNOMIAL, ID_HOLE_POLYNOMIAL_ORDER,
        ID_HOLE_ANALYSE_HOLES, ID_HOLE_ANALYSE_PEAKS},
       {}},
      {"complexity", complexity.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_NM_COLOR, ID_STUDY_COLOR_SCALE, ID_HOLE_COPY_CONTOUR, ID_HOLE_PASTE_CONTOUR},
       {}},
      {"slices", slice.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_STUDY_NM_COLOR, ID_STUDY_TEXT_COLOR, ID_STUDY_LOW_SLICE_COLOR, ID_SLICE_MID_COLOR,
        ID_SLICE_HIGH_COLOR, ID_SLICE_ONE_THRESHOLD, ID_SLICE_TWO_THRESHOLDS, ID_SLICE_FALLING,
        ID_SLICE_ALTITUDE_PERCENT},
       {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_FIXED_SCALE}},
      {"grain measurement", grain.get(),
       {ID_STUDY_BACKGROUND_COLOR, ID_SURFACE_GRAIN_BACKGROUND, ID_SURFACE_GRAIN_COLOR, ID_SURFACE_SELECTED_GRAIN_COLOR},
       {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
        ID_STUDY_FIXED_SCALE}},
  };
  for (const auto& c : cases) {
    // Stops the test on failure, because the menu pointer is dereferenced straight after.
    ASSERT_TRUE(c.frame->BuildContextMenu()) << c.name;
    const CKXMenu& m = *c.frame->m_pMenu;
    // Starting at -1 lets the first item sit at position 0. A missing id also gives -1, which is
    // never greater than the previous position, so absence fails the same check as wrong order.
    int previous = -1;
    for (UINT id : c.order) {
      const int at = m.FindPosition(id);
      EXPECT_GT(at, previous) << c.name << " " << id;
      // The maximum keeps the furthest position reached. After a missing item, which gives -1, the
      // next one is still compared with the last good position.
      previous = std::max(previous, at);
    }
    for (UINT id : c.gone) EXPECT_EQ(-1, m.FindPosition(id)) << c.name << " " << id;
  }
}

}  // namespace
}  // namespace surface_test
