// The step-height frame's measures on grooves of known size (the type A standards of ISO 5436-1):
// heights within one Z step, widths within two samples, in the methods that find steps themselves.
#include "step_height_fixture.h"

#include <fstream>
#include <iterator>
#include <string>

#include "NoValue.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "resource.h"

namespace step_height_test {
namespace {

TEST_F(StepHeightTest, GroovesInClosedForm) {
  // 2001 points of 1 µm (2 mm); depths in nm; Z step 1 nm = 0.001 µm.
  const struct {
    const char* name;
    std::vector<std::vector<int>> grooves;
    double slope;
    int method;
    std::vector<double> depths;  // µm, per step in order
    double width;                // mm, of the first step
  } cases[] = {
      {"one groove", {{900, 1100, 1000}}, 0, STEP_METHOD_AUTOMATIC, {1.0}, 0.2 * (1 - 2 * 0.2)},
      {"tilted groove", {{900, 1100, 1000}}, 1.0, STEP_METHOD_AUTOMATIC, {1.0}, 0.2 * (1 - 2 * 0.2)},
      {"three grooves", {{400, 440, 500}, {1000, 1040, 1000}, {1600, 1640, 2000}}, 0, STEP_METHOD_AUTOMATIC,
       {0.5, 1.0, 2.0}, 0.04 * (1 - 2 * 0.2)},
      // the ISO rule keeps the second step and measures its central third
      {"ISO on three grooves", {{400, 440, 500}, {1000, 1040, 1000}, {1600, 1640, 2000}}, 0, STEP_METHOD_ISO, {1.0},
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddGrooves(2001, c.grooves, c.slope);
    auto f = NewFrame([&](CStepHeightMeasurementReserve& s) { s.m_nStepMethod = c.method; });
    EXPECT_EQ(c.method, f->m_nStepMethod);
    ASSERT_EQ(static_cast<int>(c.depths.size()), f->m_nbSteps);
    ASSERT_GE(f->m_aStepHeights.size(), c.depths.size());
    for (size_t i = 0; i < c.depths.size(); ++i) {
      EXPECT_NEAR(c.depths[i], f->m_aStepHeights[i], 0.001) << "step " << i + 1;
      EXPECT_NEAR(c.depths[i], f->m_aStepMeanHeights[i], 0.001) << "step " << i + 1;
    }
    if (c.width > 0) {
      EXPECT_NEAR(c.width, f->m_aStepWidths[0], 0.002);
    }
    // what the list shows is what the results hold
    EXPECT_NEAR(c.depths[0], Result(*f, u"Maximum depth(1)"), 0.001);
    EXPECT_TRUE(Warnings().empty());
  }
}

TEST_F(StepHeightTest, FlatProfileFallsBackToOneCoupleWithItsWarning) {
  AddProfile(500, [](int) { return 12.0; });
  auto f = NewFrame();
  EXPECT_EQ(STEP_METHOD_MANUAL, f->m_nStepMethod);
  ASSERT_EQ(1u, Warnings().size());
  EXPECT_EQ(LoadStringById(IDS_STEP_AUTOMATIC_FAILED), CString(Warnings()[0].c_str()));
  int active = 0;
  for (const CMeasureBar& b : f->m_Bars) active += b.m_bActive ? 1 : 0;
  EXPECT_EQ(2, active);
  EXPECT_EQ("L", f->m_Bars[0].m_strLabel.ToUtf8());
  EXPECT_EQ("R", f->m_Bars[1].m_strLabel.ToUtf8());
  // one couple measured: heights relative to the reference couple, a width from the bars
  EXPECT_NEAR(0.0, f->m_aStepHeights[0], 1e-9);
  EXPECT_GT(f->m_aStepWidths[0], 0.0);

  // with no one at the screen the warning goes to the trace log
  SetAutomatedRun(TRUE);
  auto g = NewFrame();
  SetAutomatedRun(FALSE);
  EXPECT_EQ(STEP_METHOD_MANUAL, g->m_nStepMethod);
  EXPECT_EQ(1u, Warnings().size());
  std::ifstream log(GetSpyLogPath().ToUtf8());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("Masked error msg: " + LoadStringById(IDS_STEP_AUTOMATIC_FAILED).ToUtf8()));
}

TEST_F(StepHeightTest, TwoCouplesAndTwoReferenceCouplesMeasureTheirZones) {
  // two raised lines of 0.3 and 0.6 µm; reference couples on the plane at both ends
  AddGrooves(2001, {{500, 700, -300}, {1300, 1500, -600}});
  auto f = NewFrame([](CStepHeightMeasurementReserve& s) {
    s.m_nStepMethod = STEP_METHOD_MANUAL;
    s.nCoupleOfBarsNb = 2;
    s.nCoupleOfBarsForRefLineNb = 2;
  });
  const double bars[4] = {0.27, 0.33, 0.67, 0.73}, ref[4] = {0.05, 0.2, 0.8, 0.95};
  for (int i = 0; i < 4; ++i) {
    f->m_Bars[i].SetPosition(bars[i]);
    f->m_aRefLineBars[i].SetPosition(ref[i]);
  }
  f->ComputeMeasure();
  EXPECT_EQ(STEP_METHOD_MANUAL, f->m_nStepMethod);
  EXPECT_NEAR(0.3, Result(*f, u"Maximum height(1)"), 0.001);
  EXPECT_NEAR(0.6, Result(*f, u"Maximum height(2)"), 0.001);
  EXPECT_NEAR(0.6, Result(*f, u"Mean height(2)"), 0.001);
  const char* labels[4] = {"L1", "R1", "L2", "R2"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i], f->m_Bars[i].m_strLabel.ToUtf8());
}

TEST_F(StepHeightTest, CursorSetsGiveTheStepBetweenTheirZones) {
  // a 0.5 µm step up at the middle; one set: left zone, transition, right zone
  AddProfile(2001, [](int i) { return i < 1000 ? 0.0 : 500.0; });
  auto f = NewFrame([](CStepHeightMeasurementReserve& s) {
    s.m_nStepMethod = STEP_METHOD_MANUAL;
    s.m_bCursorSetMode = TRUE;
    s.nCoupleOfBarsNb = 2;
    s.nRefLineCalculationMethod = 0;
  });
  const double bars[4] = {0.2, 0.4, 0.6, 0.8};
  for (int i = 0; i < 4; ++i) f->m_Bars[i].SetPosition(bars[i]);
  f->ComputeMeasure();
  EXPECT_NEAR(0.5, Result(*f, u"StpHt"), 0.001);
  EXPECT_NEAR(0.5, Result(*f, u"TIR"), 0.001);
  EXPECT_EQ("L", f->m_Bars[0].m_strLabel.ToUtf8());
  EXPECT_EQ("R", f->m_Bars[3].m_strLabel.ToUtf8());
  EXPECT_TRUE(f->m_pRoughnessProfile && f->m_pWavinessProfile);
}

}  // namespace
}  // namespace step_height_test
