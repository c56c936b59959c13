// The step-height frame's commands and its two popups of cursor-set mode: the number of cursor sets
// and the margin width. Their items send 54000 + the item's index.
#pragma once

#include "KXMenu.h"

// The frame's own commands (the toolbars and the string table use the same numbers).
inline constexpr UINT kStepFilterSettings = 41095;
inline constexpr UINT kStepSegmentColour = 41164;
inline constexpr UINT kStepAutomaticMethod = 41165;
inline constexpr UINT kStepManualMethod = 41166;
inline constexpr UINT kStepMarginWidth = 41168;
inline constexpr UINT kStepPositive = 41179;
inline constexpr UINT kStepNegative = 41180;
inline constexpr UINT kStepTwoBars = 41253;
inline constexpr UINT kStepIsoMethod = 41268;
inline constexpr UINT kStepSettings = 42356;
inline constexpr UINT kStepCursorSets = 42399;
inline constexpr UINT kStepAutoText = 1685;

// The margin entries, in two columns of ten: fractions of the zone, then percentages; -1 is "AUTO".
inline constexpr int kStepMarginCount = 20;
inline constexpr double kStepMargins[kStepMarginCount] = {0.33, 0.25, 0.2,  0.17, 0.14, 0.125, 0.11, 0.1,  0.0,  -1,
                                                         0.05, 0.1,  0.15, 0.2,  0.25, 0.3,   0.35, 0.4,  0.45, -1};
inline constexpr double kStepAutomaticMargin = 0.33;

// "1", "2", "3": item k asks for k + 1 cursor sets.
class CKXBarCoupleNbMenu : public CKXMenu {
 public:
  static constexpr int kItems = 3;
  BOOL Fill(int nChecked, UINT nMenuId);
};

class CKXMarginSizeMenu : public CKXMenu {
 public:
  BOOL Fill(int nChecked, UINT nMenuId);
};
