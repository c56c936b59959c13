// The furrows sorting choice: the caller's depths open in their mode, a network without depth keeps
// 100 % whatever is typed, the three modes give their (lower, mode, upper), and the slider, the edits
// and the mode buttons move one another.
#include <gtest/gtest.h>

#include "FurrowsSortingValues.h"

TEST(FurrowsSorting, TheCallersDepthsOpenInTheirModeAndComeBackAsTheModeGives) {
  const struct {
    const char* name;
    double full;
    BOOL hasThreshold;
    double lower, upper;
    int mode;
    double threshold, percentage;
    double outLower, outUpper;
  } rows[] = {
      {"no threshold", 8, FALSE, 2, 3, FURROWS_ALL, 8, 100, 0, 8},
      {"the whole depth", 8, TRUE, 0, 8, FURROWS_ALL, 8, 100, 0, 8},
      {"small furrows", 8, TRUE, 0, 2, FURROWS_SMALL, 2, 25, 0, 2},
      {"deep furrows", 8, TRUE, 6, 8, FURROWS_DEEP, 6, 75, 6, 8},
      {"no depth", 0, TRUE, 0, 3, FURROWS_SMALL, 3, 100, 0, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TFurrowsSorting f;
    f.Init(r.full, r.hasThreshold, r.lower, r.upper);
    EXPECT_EQ(f.m_nMode, r.mode);
    EXPECT_DOUBLE_EQ(f.m_dThreshold, r.threshold);
    EXPECT_DOUBLE_EQ(f.m_dPercentage, r.percentage);
    EXPECT_DOUBLE_EQ(f.SliderPosition(), r.percentage * 0.01);
    double lower = -1, upper = -1;
    int mode = -1;
    f.GetResults(lower, mode, upper);
    EXPECT_EQ(mode, r.mode);
    EXPECT_DOUBLE_EQ(lower, r.outLower);
    EXPECT_DOUBLE_EQ(upper, r.outUpper);
  }
}

TEST(FurrowsSorting, EditsSliderAndModesMoveOneAnother) {
  TFurrowsSorting f;
  f.Init(8, FALSE, 0, 0);
  // The slider below 100 % leaves "all the furrows" for the small ones.
  f.OnSliderMoved(0.5);
  EXPECT_EQ(f.m_nMode, FURROWS_SMALL);
  EXPECT_DOUBLE_EQ(f.m_dThreshold, 4);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 50);
  f.OnPercentageEdited(150);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 100);
  EXPECT_DOUBLE_EQ(f.m_dThreshold, 8);
  f.OnDepthEdited(-1);
  EXPECT_DOUBLE_EQ(f.m_dThreshold, 0);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 0);
  f.OnDepthEdited(2);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 25);
  f.OnModeChosen(FURROWS_DEEP, 0.75);
  EXPECT_DOUBLE_EQ(f.m_dThreshold, 6);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 75);
  f.OnModeChosen(FURROWS_ALL, 0.75);
  EXPECT_DOUBLE_EQ(f.m_dThreshold, 8);
  EXPECT_DOUBLE_EQ(f.m_dPercentage, 100);

  // A network without depth: 100 % whatever depth is typed.
  TFurrowsSorting flat;
  flat.Init(0, TRUE, 0, 0);
  for (double typed : {0.0, 5.0, -3.0}) {
    flat.OnDepthEdited(typed);
    EXPECT_DOUBLE_EQ(flat.m_dPercentage, 100) << typed;
  }
}

TEST(FurrowsSorting, TheColourEntriesSplitAtTheKeptPercentage) {
  const struct {
    double percentage;
    int split;  // round((100 - percentage) x 2.49)
  } rows[] = {{100, 0}, {0, 249}, {50, 125}, {80, 50}, {33, 167}};
  for (const auto& r : rows) {
    TFurrowsSorting f;
    f.Init(10, FALSE, 0, 0);
    f.OnPercentageEdited(r.percentage);
    EXPECT_EQ(f.SplitIndex(), r.split) << r.percentage;
  }
}
