// The step-height frame's settings in the profile: written and read back, the visibility keys bound
// by position, and values the profile should not hold.
#include "step_height_fixture.h"

#include "ProfileAccess.h"
#include "RegistryHelpers.h"

namespace step_height_test {
namespace {

// The registry section that SaveSettings and LoadSettings use when given "Memo". The tests read
// and overwrite single values in it directly, without going through a frame.
const CString kMemo(u"StepHeightMeasurement\\Memo");

// Saves one frame and loads a second. The values set here (12, 0.3, 7, 2 and 2) differ from the
// 30, 0.2, 5, 1 and 1 that a new frame is seen to hold in ProfileValuesOutOfRange, so a setting
// that was not stored or not read would show.
TEST_F(StepHeightTest, SettingsComeBackAndVisibilityKeysGoByPosition) {
  AddGrooves(2001, {{900, 1100, 1000}});
  auto f = NewFrame();
  f->m_MarginColor = 12;
  f->m_dMarginSize = 0.3;
  f->m_bAutomaticMargin = TRUE;
  f->m_nStepMethod = STEP_METHOD_MANUAL;
  f->m_nNbStepMaxi = 7;
  f->nCoupleOfBarsNb = 2;
  f->nCoupleOfBarsForRefLineNb = 2;
  f->bLevelProfile = FALSE;
  f->ActivateBarCouples();
  f->m_Bars[1].SetPosition(0.45);
  f->m_aRefLineBars[3].SetPosition(0.9);
  // Indexes count from 0 here, whereas ShowOnly in the tables test counts the same values from 1:
  // "Minimum depth" is 5 here and 6 there.
  f->m_Descriptors[5]->m_bVisible = TRUE;   // "Minimum depth"
  f->m_Descriptors[12]->m_bVisible = FALSE;  // "Avg"
  f->SaveSettings(FALSE, u"Memo");
  // The fallback of -1 tells a missing key from a stored 0. Since the key follows the position,
  // reordering the descriptors would change what an already stored profile means.
  EXPECT_EQ(1u, ShellGetProfileInt(kMemo, u"StepXl", -1));
  EXPECT_EQ(0u, ShellGetProfileInt(kMemo, u"StepXr", -1));
  EXPECT_EQ(0u, ShellGetProfileInt(kMemo, u"StepSlope", -1));
  EXPECT_EQ(0.3, ReadUserRegistryDouble(kMemo, u"m_dMarginSize", 0));

  // A separate frame, so the values below can come only from the profile and not from what f still
  // holds.
  auto g = NewFrame();
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(12, g->m_MarginColor);
  EXPECT_EQ(0.3, g->m_dMarginSize);
  EXPECT_TRUE(g->m_bAutomaticMargin);
  EXPECT_EQ(STEP_METHOD_MANUAL, g->m_nStepMethod);
  EXPECT_EQ(7, g->m_nNbStepMaxi);
  EXPECT_EQ(2, g->nCoupleOfBarsNb);
  EXPECT_EQ(2, g->nCoupleOfBarsForRefLineNb);
  EXPECT_FALSE(g->bLevelProfile);
  EXPECT_EQ(0.45, g->m_Bars[1].m_dPosition);
  EXPECT_EQ(0.9, g->m_aRefLineBars[3].m_dPosition);
  EXPECT_TRUE(g->m_Descriptors[5]->m_bVisible);
  EXPECT_FALSE(g->m_Descriptors[12]->m_bVisible);

  // the view reads "Default" once and deletes it
  f->SaveSettings(FALSE, u"Default");
  f->DeleteSettings(u"Default");
  EXPECT_FALSE(NewFrame()->LoadSettings(FALSE, u"Default"));
}

// There are two ways to refuse a value. A bad step limit ends the load with FALSE; any other bad
// value here is passed over, the load returns TRUE and the frame keeps what it had.
TEST_F(StepHeightTest, ProfileValuesOutOfRange) {
  AddGrooves(2001, {{900, 1100, 1000}});
  NewFrame()->SaveSettings(FALSE, u"Memo");
  const struct {
    const char* name;
    std::function<void()> write;
    BOOL bLoads;
    std::function<void(const CStepHeightMeasurementReserve&)> check;
  } cases[] = {
      {"no step limit stops the load", [] {
         // The couple count of 3 is written beside the bad limit to show that the load stops: the
         // frame must still hold 1 afterwards.
         ShellWriteProfileInt(kMemo, u"Nb Step Maxi", 0);
         ShellWriteProfileInt(kMemo, u"nCoupleOfBarsNb", 3);
       },
       FALSE, [](const CStepHeightMeasurementReserve& f) {
         EXPECT_EQ(5, f.m_nNbStepMaxi);
         EXPECT_EQ(1, f.nCoupleOfBarsNb);
       }},
      {"a step limit at the automatic maximum", [] { ShellWriteProfileInt(kMemo, u"Nb Step Maxi", 100); }, FALSE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(5, f.m_nNbStepMaxi); }},
      {"margin beyond 0.45", [] { CRegistryHelpers::WriteUserRegistryDouble(kMemo, u"m_dMarginSize", 0.6); }, TRUE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(0.2, f.m_dMarginSize); }},
      {"margin not a number",
       [] { CRegistryHelpers::WriteUserRegistryDouble(kMemo, u"m_dMarginSize", std::nan("")); }, TRUE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(0.2, f.m_dMarginSize); }},
      {"colour past the standard ones", [] { ShellWriteProfileInt(kMemo, u"m_MarginColor", 43); }, TRUE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(30, f.m_MarginColor); }},
      {"seven couples", [] { ShellWriteProfileInt(kMemo, u"nCoupleOfBarsNb", 7); }, TRUE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(1, f.nCoupleOfBarsNb); }},
      {"three reference couples", [] { ShellWriteProfileInt(kMemo, u"nCoupleOfBarsForRefLineNb", 3); }, TRUE,
       [](const CStepHeightMeasurementReserve& f) { EXPECT_EQ(1, f.nCoupleOfBarsForRefLineNb); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the section before each case. Without it the step limit of 100 from the second case
    // would still be there and make the later loads return FALSE.
    NewFrame()->SaveSettings(FALSE, u"Memo");
    c.write();
    auto f = NewFrame();
    EXPECT_EQ(c.bLoads, f->LoadSettings(FALSE, u"Memo"));
    c.check(*f);
  }
}

}  // namespace
}  // namespace step_height_test
