// The distance frame: its defaults, the list it writes and the results it publishes, the fits left
// out while a bar is dragged, the coordinates of points, its commands and its profile settings.
#include "distance_fixture.h"

#include <cmath>

#include "AngleFormat.h"
#include "CmdUI.h"
#include "Mask.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace distance_test {
namespace {

using Frame = C2DDistanceMeasurementReserve;
using Rowset = std::vector<std::string>;

// The settings section of the frame: a fixed prefix followed by the name handed to SaveSettings
// and LoadSettings. Tests read and write it directly to check single entries or plant unusual
// ones.
const CString kMemo(u"2DDistanceMeasurementRes\\Memo");

// Changes the number of pairs. The count has to be set first, because ActivatePairs switches bars
// on by it, and the movers are rebuilt last, from the bars as they then stand.
void SetPairs(Frame& f, int n) {
  f.m_nNbMeasures = n;
  f.ActivatePairs();
  f.RebuildBarMovers();
}

TEST_F(DistanceTest, ListsAndResultNames) {
  // z = 0.001 x: a rise of 1 µm per mm
  AddProfile(2001, [](int i) { return i; });
  auto f = NewFrame();
  // the first pair at 0.5 / N and 1.5 / N of the profile, the others waiting
  ASSERT_EQ(20u, f->m_Bars.size());
  EXPECT_DOUBLE_EQ(0.025, f->m_Bars[0].m_dPosition);
  EXPECT_DOUBLE_EQ(0.075, f->m_Bars[1].m_dPosition);
  // All twenty bars exist from the start; those beyond the first pair are only inactive.
  for (size_t k = 0; k < f->m_Bars.size(); ++k) EXPECT_EQ(k < 2, f->m_Bars[k].m_bActive != FALSE) << k;
  EXPECT_TRUE(f->m_BarMovers[0].m_bActive);
  // Rows() joins the cells of a row with a bar sign; the heading row starts with an empty cell
  // above the value names.
  EXPECT_EQ((Rowset{"|0-1", "Horizontal distance : |0.1 mm", "Height difference : |0.1 µm"}), Rows(*f));
  ASSERT_TRUE(Find(*f, u"Horizontal distance (0-1)"));
  EXPECT_NEAR(0.1, Find(*f, u"Horizontal distance (0-1)")->m_dValue, 1e-12);
  // Only values shown in the list are published as results.
  EXPECT_FALSE(Find(*f, u"Oblique distance (0-1)"));

  Show(*f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The second pair lies at 2.5 / 20 and 3.5 / 20, or 0.25 and 0.35 mm, which gives its mean
  // height of 0.3 µm. A straight line has no radius to fit, hence the stars.
  SetPairs(*f, 3);
  // A rise of 1 µm per mm, shown as every angle is.
  const std::string a = (FormatAngleWithPrefs(std::atan(1e-3) * 180 / M_PI) + u"\u00B0").ToUtf8().c_str();
  EXPECT_EQ((Rowset{"|0-1|2-3|4-5", "Horizontal distance : |0.1 mm|0.1 mm|0.1 mm",
                    "Height difference : |0.1 µm|0.1 µm|0.1 µm", "Oblique distance : |0.1 mm|0.1 mm|0.1 mm",
                    "Slope : |1 µm/mm|1 µm/mm|1 µm/mm", "Angle : |" + a + "|" + a + "|" + a,
                    "Mean height : |0.1 µm|0.3 µm|0.5 µm", "Radius : |*****|*****|*****",
                    "LS Slope : |1 µm/mm|1 µm/mm|1 µm/mm", "LS Angle : |" + a + "|" + a + "|" + a,
                    "Left abscissa : |0.05 mm|0.25 mm|0.45 mm", "Right abscissa : |0.15 mm|0.35 mm|0.55 mm",
                    "Left height : |0.05 µm|0.25 µm|0.45 µm", "Right height : |0.15 µm|0.35 µm|0.55 µm"}),
            Rows(*f));
  const struct {
    const char16_t* name;
    const char16_t* unit;
  } published[] = {{u"Slope (4-5)", u"\u00B5m/mm"}, {u"Angle (2-3)", u"\u00B0"}, {u"Radius (0-1)", u"mm"},
                   {u"LS Angle (4-5)", u"\u00B0"}, {u"Right height (2-3)", u"\u00B5m"}};
  for (const auto& p : published) {
    const CResultHolder* h = Find(*f, p.name);
    ASSERT_TRUE(h) << CString(p.name).ToUtf8();
    EXPECT_EQ(CString(p.unit), h->m_strUnit);
  }
  // a radius that cannot be fitted is still published, as no value
  EXPECT_EQ(NO_VALUE, Find(*f, u"Radius (0-1)")->m_dValue);
  EXPECT_FALSE(Find(*f, u"Slope (6-7)"));

  // three significant digits with padding
  CNumbersPrefs& prefs = GetNumbersPrefs();
  // These settings are shared by the whole program, so they are copied and put back before the
  // assertions below, which may leave the test early.
  const CNumbersPrefs saved = prefs;
  prefs.m_nSignificantDigits = 3;
  prefs.m_bDeleteLeadingZerosAlways = FALSE;
  SetPairs(*f, 1);
  f->ComputeMeasure();
  const Rowset padded = Rows(*f);
  prefs = saved;
  ASSERT_FALSE(padded.empty());
  // The bar numbers in headings and result names are formatted like any other number, so the
  // settings change the names too. The results keep the names given by ComputeMeasure even after
  // the settings are restored.
  EXPECT_EQ("|0.00-1.00", padded[0]);
  EXPECT_TRUE(Find(*f, u"Horizontal distance (0.00-1.00)"));
  EXPECT_FALSE(Find(*f, u"Horizontal distance (0-1)"));
}

TEST_F(DistanceTest, CellsWithoutAValue) {
  CKXMatrix16* p = AddProfile(2001, [](int i) { return i; });
  CMask* mask = AddMeasuredMask(*p);
  auto f = NewFrame();
  // Indexes follow the order of the list: 2 oblique distance, 3 slope, 4 angle, 5 mean height, 9
  // to 12 abscissas and heights of both bars. Distance and height difference are shown already.
  Show(*f, {2, 3, 4, 5, 9, 10, 11, 12});
  SetPairs(*f, 3);
  // pair 0: the right bar on an unmeasured sample; pair 1: the right bar left of the left one;
  // pair 2: both bars on one sample
  mask->Cell(150, 0) = MASK_NOT_MEASURED;
  // Pair 2 shows that positions and samples are separate things: 0.50002 x 2000 = 1000.04 falls on
  // sample 1000 like the left bar, while the distance stays 0.00002 x 2 mm = 4e-05 mm.
  const double positions[6] = {0.05, 0.075, 0.3, 0.25, 0.5, 0.50002};
  for (int k = 0; k < 6; ++k) f->m_Bars[k].m_dPosition = positions[k];
  // The mask and the positions were changed directly, so the frame has to be told to measure
  // again.
  f->ComputeMeasure();
  const Rowset rows = Rows(*f);
  const std::string a = (FormatAngleWithPrefs(std::atan(1e-3) * 180 / M_PI) + u"\u00B0").ToUtf8().c_str();
  // The horizontal distance needs only positions and is present in each pair. The mean height of
  // pair 0 leaves out the unmeasured sample: samples 100 to 149 average 124.5 nm. Pair 1 keeps
  // signed differences and a slope, as both signs cancel, but has no mean height. Pair 2 has no
  // slope or angle, having no width in samples.
  const Rowset expected = {"|0-1|2-3|4-5",
                           "Horizontal distance : |0.05 mm|-0.1 mm|4e-05 mm",
                           "Height difference : |*****|-0.1 µm|0 µm",
                           "Oblique distance : |*****|0.1 mm|4e-05 mm",
                           "Slope : |*****|1 µm/mm|*****",
                           "Angle : |*****|" + a + "|*****",
                           "Mean height : |0.124 µm|*****|1 µm",
                           "Left abscissa : |0.1 mm|0.6 mm|1 mm",
                           "Right abscissa : |0.15 mm|0.5 mm|1 mm",
                           "Left height : |0.1 µm|0.6 µm|1 µm",
                           "Right height : |*****|0.5 µm|1 µm"};
  EXPECT_EQ(expected, rows);
  // A value that cannot be computed is still published, as NO_VALUE, so its name does not vanish
  // from the results.
  EXPECT_EQ(NO_VALUE, Find(*f, u"Slope (0-1)")->m_dValue);
}

// A progress window that only counts the levels opened.
class CLevelCounter : public IBarGraph {
 public:
  // The total tells whether a fit opened a level at all; the depth tells whether each opened level
  // was closed again.
  void PushLevel() override {
    ++m_nPushed;
    ++m_nDepth;
  }
  void PopLevel() override { --m_nDepth; }
  // The total of opened levels is left alone here; the test clears it itself before each case.
  void Reset() override { m_nDepth = 0; }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nPushed = 0;
  int m_nDepth = 0;
};

TEST_F(DistanceTest, FitsWaitForTheEndOfADrag) {
  AddProfile(2001, [](int i) {
    const double x = (i - 1000) * 0.001;
    // An arc of 5 mm radius over x from -1 to 1 mm, turned from mm into nm. It is symmetric, so
    // with the bars at both ends the least squares slope and angle are 0.
    return (std::sqrt(25.0 - x * x) - 5.0) * 1e6;
  });
  auto f = NewFrame();
  f->m_Bars[0].m_dPosition = 0.0;
  f->m_Bars[1].m_dPosition = 1.0;
  CLevelCounter counter;
  // The counter is a local object, so the previous window is kept and set again at the end of the
  // test.
  IBarGraph* previous = SetCurrentBarGraph(&counter);
  const struct {
    const char* name;
    std::vector<int> shown;
    int drag;
    bool fitted;
  } cases[] = {
      {"none of the fits shown", {}, 0, false},
      {"the radius shown", {DISTANCE_RADIUS}, 0, true},
      {"the LS angle shown", {DISTANCE_LS_ANGLE}, 0, true},
      {"a bar dragged", {DISTANCE_RADIUS, DISTANCE_LS_SLOPE, DISTANCE_LS_ANGLE}, 1, false},
      {"a pair dragged", {DISTANCE_RADIUS, DISTANCE_LS_SLOPE, DISTANCE_LS_ANGLE}, 2, false},
      {"the drag over", {DISTANCE_RADIUS, DISTANCE_LS_SLOPE, DISTANCE_LS_ANGLE}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The three fits are hidden first, so that a case does not inherit what the one before it
    // showed.
    Show(*f, {DISTANCE_RADIUS, DISTANCE_LS_SLOPE, DISTANCE_LS_ANGLE}, FALSE);
    for (int v : c.shown) f->m_Descriptors[v]->m_bVisible = TRUE;
    f->m_nDragState = c.drag;
    counter.m_nPushed = 0;
    f->ComputeMeasure();
    // An opened progress level is the sign that the fits ran. They run when at least one of them
    // is shown and nothing is being dragged.
    EXPECT_EQ(c.fitted, counter.m_nPushed > 0);
    EXPECT_EQ(0, counter.m_nDepth);
    // all three computed, or none
    if (c.fitted) {
      EXPECT_NEAR(5.0, f->m_Values[DISTANCE_RADIUS][0], 0.005);
      EXPECT_NEAR(0.0, f->m_Values[DISTANCE_LS_SLOPE][0], 1e-6);
      EXPECT_NEAR(0.0, f->m_Values[DISTANCE_LS_ANGLE][0], 1e-6);
    } else {
      for (int v : {DISTANCE_RADIUS, DISTANCE_LS_SLOPE, DISTANCE_LS_ANGLE}) EXPECT_EQ(NO_VALUE, f->m_Values[v][0]);
    }
    for (int v : c.shown) {
      const std::u16string name =
          std::u16string(f->m_Descriptors[v]->m_strName.GetString()) + u" (0-1)";
      // During a drag a shown fit is not published at all, unlike a radius that was tried and
      // could not be fitted, which is published as NO_VALUE.
      EXPECT_EQ(c.fitted, Find(*f, name) != nullptr);
    }
  }
  // the button let go ends the drag and measures again
  f->m_nDragState = 1;
  f->ComputeMeasure();
  EXPECT_FALSE(Find(*f, u"Radius (0-1)"));
  // Letting go of the button must both clear the drag state and measure again, without a call to
  // ComputeMeasure from here.
  f->OnLButtonUp(0, 0, 0);
  ASSERT_TRUE(Find(*f, u"Radius (0-1)"));
  EXPECT_NEAR(5.0, Find(*f, u"Radius (0-1)")->m_dValue, 0.005);
  SetCurrentBarGraph(previous);
}

TEST_F(DistanceTest, CoordinatesOfPoints) {
  // Sample 300 is the lowest and 700 the highest; the others lie between 0 and 6, so both
  // extremums are unique.
  CKXMatrix16* p = AddProfile(1001, [](int i) { return i == 300 ? -50 : i == 700 ? 900 : i % 7; });
  // With an offset of 2 mm and absolute abscissas on, the expected X values below still count from
  // the start of the profile: 0.5 mm and not 2.5.
  p->SetAxisOffset(AXIS_X, 2.0);
  p->m_bXAbsolute = TRUE;
  CMask* mask = AddMeasuredMask(*p);
  // The cursor of a new frame stands in the middle, at 0.5 x 1000 = sample 500, so its height is
  // missing while its X and point number remain.
  mask->Cell(500, 0) = MASK_NOT_MEASURED;
  auto f = NewFrame();
  ASSERT_TRUE(f->OnCommand(ID_DISTANCE_COORDINATES));
  EXPECT_TRUE(f->m_bCursorMode);
  for (const CMeasureBar& b : f->m_Bars) EXPECT_FALSE(b.m_bActive);
  // the extremums hidden: the cursor alone, on an unmeasured sample
  EXPECT_EQ((Rowset{"Cursor", "X = 0.5 mm", "Z = *****", "X (points) = 500"}), Rows(*f));
  EXPECT_EQ(NO_VALUE, Find(*f, u"Cursor Z")->m_dValue);
  EXPECT_FALSE(Find(*f, u"Min Height X"));

  ASSERT_TRUE(f->OnCommand(ID_MEASURE_EXTREMUMS));
  const Rowset three = Rows(*f);
  ASSERT_EQ(4u, three.size());
  EXPECT_EQ("Min Height|Max Height|Cursor", three[0]);
  EXPECT_EQ("X = 0.3 mm|X = 0.7 mm|X = 0.5 mm", three[1]);
  EXPECT_EQ("X (points) = 300|X (points) = 700|X (points) = 500", three[3]);
  // heights as the frame's vertical scale shows them
  const std::string low(FormatDisplayValue(f->m_pZDisplay->RawToDisplayValue(p, -50)).ToUtf8());
  const std::string high(FormatDisplayValue(f->m_pZDisplay->RawToDisplayValue(p, 900)).ToUtf8());
  EXPECT_EQ("Z = " + low + " µm|Z = " + high + " µm|Z = *****", three[2]);
  // Results hold the height as converted by the frame's vertical scale, not the raw sample.
  EXPECT_DOUBLE_EQ(f->m_pZDisplay->RawToDisplayValue(p, -50), Find(*f, u"Min Height Z")->m_dValue);
  // The space at the end belongs to the result name; the lookup finds nothing without it.
  ASSERT_TRUE(Find(*f, u"Max Height X (points) "));
  EXPECT_EQ(700, Find(*f, u"Max Height X (points) ")->m_dValue);
  EXPECT_EQ(CString(u"points"), Find(*f, u"Max Height X (points) ")->m_strUnit);

  const struct {
    double cursor;
    // The index is the position times the number of intervals, 1000, so 1.0 gives the last sample
    // and 0.25 gives 250.
    int index;
    double x;
  } cursors[] = {{0.0, 0, 0.0}, {1.0, 1000, 1.0}, {0.25, 250, 0.25}};
  for (const auto& c : cursors) {
    f->m_dCursorPos = c.cursor;
    f->ComputeMeasure();
    EXPECT_EQ(c.index, Find(*f, u"Cursor X (points) ")->m_dValue);
    EXPECT_NEAR(c.x, Find(*f, u"Cursor X")->m_dValue, 1e-12);
  }

  // hiding the extremums shows the cursor again and drops their results
  f->m_Descriptors[Frame::VALUE_CURSOR]->m_bVisible = FALSE;
  ASSERT_TRUE(f->OnCommand(ID_MEASURE_EXTREMUMS));
  EXPECT_TRUE(f->m_Descriptors[Frame::VALUE_CURSOR]->m_bVisible);
  EXPECT_FALSE(Find(*f, u"Min Height X"));
  EXPECT_FALSE(Find(*f, u"Max Height Z"));
  EXPECT_EQ(4u, Rows(*f).size());
  EXPECT_EQ("Cursor", Rows(*f)[0]);
}

TEST_F(DistanceTest, Commands) {
  AddProfile(2001, [](int i) { return i; });
  auto f = NewFrame();
  SetPairs(*f, 2);
  // Gives the state of a command as three digits: radio mark, check mark, enabled. "101" is the
  // chosen, enabled mode and "000" a disabled command.
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    f->OnUpdateCommandUI(&ui);
    return std::to_string(ui.m_bRadio) + std::to_string(ui.m_nCheck) + std::to_string(ui.m_bEnabled);
  };
  const struct {
    UINT command;
    BOOL handled;
    int type;
    BOOL extremums;
    int activeBars;
    // The steps run in order on one frame, each starting from the state left by the last. Asking
    // for the current mode returns FALSE and changes nothing; the extremums command is enabled
    // only in coordinate mode; and returning to pairs brings back 2 x 2 active bars.
    const char *coordinates, *multiple, *extremumsState;  // radio, check, enabled
  } steps[] = {
      {ID_DISTANCE_MULTIPLE, FALSE, 0, FALSE, 4, "001", "101", "000"},
      {ID_DISTANCE_COORDINATES, TRUE, 1, FALSE, 0, "101", "001", "001"},
      {ID_DISTANCE_COORDINATES, FALSE, 1, FALSE, 0, "101", "001", "001"},
      {ID_MEASURE_EXTREMUMS, TRUE, 1, TRUE, 0, "101", "001", "011"},
      {ID_MEASURE_EXTREMUMS, TRUE, 1, FALSE, 0, "101", "001", "001"},
      {ID_DISTANCE_MULTIPLE, TRUE, 0, FALSE, 4, "001", "101", "000"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(s.handled, f->OnCommand(s.command));
    EXPECT_EQ(s.type, f->m_nType);
    EXPECT_EQ(s.extremums, f->m_bDisplayExtremums);
    int active = 0;
    for (const CMeasureBar& b : f->m_Bars) active += b.m_bActive ? 1 : 0;
    EXPECT_EQ(s.activeBars, active);
    EXPECT_EQ(s.coordinates, state(ID_DISTANCE_COORDINATES));
    EXPECT_EQ(s.multiple, state(ID_DISTANCE_MULTIPLE));
    EXPECT_EQ(s.extremumsState, state(ID_MEASURE_EXTREMUMS));
  }
  // the pairs come back where they were
  EXPECT_TRUE(f->m_BarMovers[1].m_bActive);
  EXPECT_FALSE(f->m_BarMovers[2].m_bActive);
  EXPECT_TRUE(Find(*f, u"Height difference (2-3)"));
}

TEST_F(DistanceTest, ProfileSettings) {
  AddProfile(2001, [](int i) { return i; });
  {
    auto f = NewFrame();
    SetPairs(*f, 3);
    Show(*f, {DISTANCE_SLOPE, DISTANCE_MEAN_HEIGHT});
    Show(*f, {DISTANCE_HEIGHT}, FALSE);
    f->OnCommand(ID_DISTANCE_COORDINATES);
    f->SaveSettings(FALSE, u"Memo");
  }
  // The default of -1 differs from each expected number, so a missing entry fails the check.
  EXPECT_EQ(1u, ShellGetProfileInt(kMemo, u"m_nType", -1));
  EXPECT_EQ(3u, ShellGetProfileInt(kMemo, u"Nb Measures", -1));
  EXPECT_EQ(1u, ShellGetProfileInt(kMemo, u"MeanHeight", -1));
  // A hidden value is written as 0 and not left out, so loading can also switch off what a new
  // frame shows.
  EXPECT_EQ(0u, ShellGetProfileInt(kMemo, u"Variation in height", -1));
  EXPECT_EQ(1u, ShellGetProfileInt(kMemo, u"Point", -1));
  {
    // The settings are loaded in the callback, while the frame is being prepared, so its first
    // results already use them.
    auto g = NewFrame([](Frame& s) { EXPECT_TRUE(s.LoadSettings(FALSE, u"Memo")); });
    EXPECT_EQ(1, g->m_nType);
    EXPECT_EQ(3, g->m_nNbMeasures);
    EXPECT_TRUE(g->IsValueVisible(DISTANCE_SLOPE));
    EXPECT_FALSE(g->IsValueVisible(DISTANCE_HEIGHT));
    EXPECT_TRUE(g->m_bCursorMode);
  }
  // counts outside 1 to 5 leave everything but the type as it was
  for (int stored : {0, 6}) {
    SCOPED_TRACE(stored);
    // The entries saved above, slope included, are still there. With a bad count LoadSettings
    // returns FALSE after taking the type, and leaves the single pair and the hidden slope of a
    // new frame.
    ShellWriteProfileInt(kMemo, u"Nb Measures", stored);
    ShellWriteProfileInt(kMemo, u"m_nType", 1);
    auto g = NewFrame([](Frame& s) { EXPECT_FALSE(s.LoadSettings(FALSE, u"Memo")); });
    EXPECT_EQ(1, g->m_nType);
    EXPECT_EQ(1, g->m_nNbMeasures);
    EXPECT_FALSE(g->IsValueVisible(DISTANCE_SLOPE));
  }
}

// The bars a profile setting asks for: an even count of at least two, else twenty; never more pairs
// than there are bars for.
TEST_F(DistanceTest, BarCountFromTheStepSettings) {
  AddProfile(2001, [](int i) { return i; });
  const struct {
    // Five pairs are asked for each time. 12 bars could hold 6, so 5 stay; 4 bars cut them to 2
    // and 2 bars to 1. An odd count, 0 and 1 fall back to 20 bars.
    int stored, bars, pairs;
  } cases[] = {{4, 4, 2}, {12, 12, 5}, {3, 20, 5}, {0, 20, 5}, {1, 20, 5}, {2, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The number of bars comes from the section of the step height study, not from the frame's
    // own.
    ShellWriteProfileInt(u"Settings\\Step height", u"NbStepsBeforeMean", c.stored);
    ShellWriteProfileInt(kMemo, u"m_nType", 0);
    ShellWriteProfileInt(kMemo, u"Nb Measures", 5);
    auto f = NewFrame([](Frame& s) { s.LoadSettings(FALSE, u"Memo"); });
    EXPECT_EQ(static_cast<size_t>(c.bars), f->m_Bars.size());
    EXPECT_EQ(c.pairs, f->m_nNbMeasures);
    // There is one slot for each pair the bars could form, active or not.
    EXPECT_EQ(static_cast<size_t>(c.bars / 2), f->m_Values[DISTANCE_HEIGHT].size());
    int active = 0;
    for (const CMeasureBar& b : f->m_Bars) active += b.m_bActive ? 1 : 0;
    EXPECT_EQ(2 * c.pairs, active);
    const Rowset rows = Rows(*f);
    ASSERT_FALSE(rows.empty());
    // The heading row has one separator before each pair, so their number is the number of pairs
    // listed.
    EXPECT_EQ(c.pairs, std::count(rows[0].begin(), rows[0].end(), '|'));
  }
}

}  // namespace
}  // namespace distance_test
