// The step-height frame from command files and page buttons: bars moved in percent or in a length
// unit, filters set, the metrology commands passed on, the button actions; bad words change nothing.
#include "step_height_fixture.h"

#include <string>

#include "resource.h"

namespace step_height_test {
namespace {

// Gives each test a frame with four bars at known places and a way to compare them all at once.
// Most tests send the frame a text command and look at what moved.
class StepHeightScript : public StepHeightTest {
 protected:
  // Two couples of bars on a profile of 1 µm steps with one groove.
  std::unique_ptr<CStepHeightMeasurementReserve> Frame(int nx = 2001) {
    AddGrooves(nx, {{900, 1100, 1000}});
    auto f = NewFrame([](CStepHeightMeasurementReserve& s) {
      s.m_nStepMethod = STEP_METHOD_MANUAL;
      s.nCoupleOfBarsNb = 2;
    });
    // These are the positions a refused command must leave untouched; they appear as 0.600 0.650
    // 0.700 0.750 in the rows below.
    const double start[4] = {0.6, 0.65, 0.7, 0.75};
    for (int i = 0; i < 4; ++i) f->m_Bars[i].SetPosition(start[i]);
    return f;
  }
  // Three decimals let one string comparison cover the four bars without failing on rounding in
  // the last digits.
  static std::string Bars(const CStepHeightMeasurementReserve& f) {
    char line[80];
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f", f.m_Bars[0].m_dPosition, f.m_Bars[1].m_dPosition,
                  f.m_Bars[2].m_dPosition, f.m_Bars[3].m_dPosition);
    return line;
  }
};

// A length is divided by that of the profile, 2 mm for 2001 points of 1 µm: 0.1 mm gives 0.050.
// Positions outside the profile are held at its ends, so -10 percent gives 0 and 400 percent gives
// 1. One bad word refuses the whole command, including the good words before it.
TEST_F(StepHeightScript, MoveBarsInPercentOrInALengthOfTheProfilesFamily) {
  const struct {
    const char16_t* text;
    int result;
    const char* bars;
  } rows[] = {
      {u"MOVE_BARS 10 20 30 40 percent", 1, "0.100 0.200 0.300 0.400"},
      {u"MOVE_BARS 10 20 30 40 Percent", 1, "0.100 0.200 0.300 0.400"},
      {u"MOVE_BARS 0.1 0.2 0.3 0.4 mm", 1, "0.050 0.100 0.150 0.200"},
      {u"MOVE_BARS 100 200 300 400 \u00B5m", 1, "0.050 0.100 0.150 0.200"},
      {u"MOVE_BARS -10 20 30 400 percent", 1, "0.000 0.200 0.300 1.000"},
      // another family, words that are not finite numbers, too few words: nothing moves
      {u"MOVE_BARS 1 2 3 4 s", 0, "0.600 0.650 0.700 0.750"},
      {u"MOVE_BARS 10 20 nan 40 percent", 0, "0.600 0.650 0.700 0.750"},
      {u"MOVE_BARS 10 20 1e999 40 percent", 0, "0.600 0.650 0.700 0.750"},
      {u"MOVE_BARS 10 20 30x 40 percent", 0, "0.600 0.650 0.700 0.750"},
      {u"MOVE_BARS 10 20 30 percent", 0, "0.600 0.650 0.700 0.750"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(CString(r.text).ToUtf8());
    auto f = Frame();
    EXPECT_EQ(f->ExecuteTextCommand(r.text), r.result);
    EXPECT_EQ(Bars(*f), r.bars);
  }
}

// The profile's length is zero here, so a length in mm cannot be turned into a position; the
// command has to return 0 and leave the bars alone.
TEST_F(StepHeightScript, AOnePointProfileHasNoLengthToPlaceBarsOn) {
  auto f = Frame(1);
  const std::string before = Bars(*f);
  EXPECT_EQ(f->ExecuteTextCommand(u"MOVE_BARS 0.1 0.2 0.3 0.4 mm"), 0);
  EXPECT_EQ(Bars(*f), before);
}

// Cutoffs are expected in mm, so 250 µm gives 0.25, and a cutoff of 0 gives 0.8. An accepted
// command sets the index to 5; a refused one leaves type 1, cutoff 0.8 and index 2 as they were.
TEST_F(StepHeightScript, SetFilterAndCommandsThatFollowOneAnother) {
  const struct {
    const char16_t* text;
    int result;
    int type;
    double cutoff;
    int index;
  } rows[] = {
      {u"SET_FILTER 5 0.25 mm", 1, 5, 0.25, 5},
      {u"SET_FILTER 2 250 \u00B5m", 1, 2, 0.25, 5},
      {u"SET_FILTER 3 0 mm", 1, 3, 0.8, 5},
      // outside 1-6: filtered as Gaussian
      {u"SET_FILTER 9 0.5 mm", 1, 9, 0.5, 5},
      {u"SET_FILTER 1 inf mm", 0, 1, 0.8, 2},
      {u"SET_FILTER 1.5 0.5 mm", 0, 1, 0.8, 2},
      {u"MOVE_BARS 10 20 30 40 percent SET_FILTER 4 0.25 mm", 1, 4, 0.25, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(CString(r.text).ToUtf8());
    auto f = Frame();
    // The mode is switched on after the frame was made, so the filtered profiles checked below
    // come from the command and not from the first computation.
    f->m_bCursorSetMode = TRUE;
    EXPECT_EQ(f->ExecuteTextCommand(r.text), r.result);
    EXPECT_EQ(f->m_nFilterType, r.type);
    EXPECT_DOUBLE_EQ(f->m_dCutoff, r.cutoff);
    EXPECT_EQ(f->m_nCutoffIndex, r.index);
    EXPECT_EQ(r.result == 1, f->m_pRoughnessProfile && f->m_pWavinessProfile);
  }
  // the metrology commands come after the frame's own
  auto f = Frame();
  // The value must be hidden beforehand, or finding it visible after the command would prove
  // nothing.
  EXPECT_FALSE(f->m_Descriptors[4]->m_bVisible);
  EXPECT_EQ(f->ExecuteTextCommand(u"MOVE_BARS 10 20 30 40 percent ACTIVATE_PARAM Total depth p-v"), 1);
  EXPECT_TRUE(f->m_Descriptors[4]->m_bVisible);
  // The frame's own command has to take effect as well when another one follows it in the same
  // text.
  EXPECT_EQ(Bars(*f), "0.100 0.200 0.300 0.400");
}

TEST_F(StepHeightScript, PageButtonsRunTheMethods) {
  auto f = Frame();
  std::vector<CReserve::TButtonAction> actions;
  f->GetButtonActions(actions);
  ASSERT_EQ(actions.size(), 4u);
  const char* names[4] = {"Parameters", "Automatic", "2 zones", "2 bars"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(actions[i].nId, i);
    EXPECT_EQ(actions[i].strName.ToUtf8(), names[i]);
    EXPECT_EQ(actions[i].strText.ToUtf8(), names[i]);
  }
  EXPECT_TRUE(f->HasButtonActions());
  // The rows share one frame, so their order counts: action 2 sets the manual method, and the
  // actions after it return FALSE and must leave it set.
  const struct {
    int action;
    BOOL result;
    int method;
  } rows[] = {{1, TRUE, STEP_METHOD_AUTOMATIC}, {2, TRUE, STEP_METHOD_MANUAL}, {3, FALSE, STEP_METHOD_MANUAL},
              {7, FALSE, STEP_METHOD_MANUAL}, {-1, FALSE, STEP_METHOD_MANUAL}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.action);
    EXPECT_EQ(f->RunButtonAction(r.action), r.result);
    EXPECT_EQ(f->m_nStepMethod, r.method);
  }
}

}  // namespace
}  // namespace step_height_test
