// What a study frame class is to the pages, set once where the class sets its defaults: its toolbar,
// its settings section, the ways the user works it, and the margins of its graph.
#pragma once

#include "WinTypes.h"

class CMetrologyReserve;
class CReserve;

// The ways a frame is worked; each one named is turned on, the others are left as they are.
enum : UINT {
  FRAME_INTERACTIVE = 1,          // takes the mouse while active
  FRAME_ACTIVATABLE = 2,          // a click activates it in place
  FRAME_NORMALISABLE = 4,         // its graph follows the normalisation mode
  FRAME_DOUBLE_CLICKS = 8,        // takes double clicks
  FRAME_PREFERRED_VIEW = 16,      // the frame looked for first when a studiable is shown on the pages
  FRAME_OWN_VERTICAL_SCALE = 32,  // keeps its own vertical scale: none for the user to set
};

void SetStudyFrameKind(CReserve& frame, int nToolbarId, UINT nSettingsSectionId, UINT nWays);
void SetStudyMargins(CMetrologyReserve& frame, int nLeft, int nTop, int nRight, int nBottom);
