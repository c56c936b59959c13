// The profile the roughness and waviness tests of the started program filter: 12 mm at 1 µm, Z in
// nm, sines of 0.08 mm (1 µm) and 2.5 mm (5 µm).
#pragma once

#include <cmath>

#include "KXMatrix16.h"

inline CKXMatrix16* NewTwoSinesProfile() {
  const int nx = 12001;
  auto* p = new CKXMatrix16(nx, 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetUnitRatio(AXIS_X, 1000.0);
  p->SetStep(AXIS_X, 1.0);
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->SetUnitRatio(AXIS_Z, 1000.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < nx; ++i)
    p->At(i, 0) = static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * i / 80) + 5000.0 * std::sin(2 * M_PI * i / 2500)));
  p->RecomputeZRange();
  p->SetName(u"Two sines");
  return p;
}
