// The step-height frame's commands and its two popups of cursor-set mode: the number of cursor sets
// and the margin width. Their items send 54000 + the item's index.
#pragma once

#include "KXMenu.h"
#include "resource.h"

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
