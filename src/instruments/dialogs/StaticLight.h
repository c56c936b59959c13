// The round lamp that tells whether the selected stylus is calibrated: an icon static.
#pragma once

#include "Controls.h"

class CStaticLight : public CStatic {
 public:
  ~CStaticLight() override = default;
};

// State 1 green (calibrated), 2 red (not calibrated), any other grey.
void SetStatusLamp(CStaticLight& lamp, int nState);
// The icon of a state.
UINT StatusLampIcon(int nState);
// A resource icon loaded once and kept for every user: nobody destroys it.
HICON LoadSharedIcon(UINT nID);
