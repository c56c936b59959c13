// A disc of diameters for the disc dialogs' tests: nx radii from -R to R (mm), ny lines dStep
// degrees apart, heights of a few steps that differ from line to line.
#pragma once

#include "DiscMatrix.h"

inline CDiscMatrix* MakeTestDisc(int nx, int ny, double dRadius, double dStep, const char16_t* name = u"Disc") {
  auto* d = new CDiscMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
  }
  d->SetStep(AXIS_X, 2.0 * dRadius / (nx - 1));
  d->SetAxisOffset(AXIS_X, -dRadius);
  d->SetStep(AXIS_Z, 1e-6);
  d->SetStepUnit(AXIS_Y, u"\u00B0");
  d->SetLengthUnit(AXIS_Y, u"\u00B0");
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, dStep);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) d->At(x, y) = (x * 7 + y * 3) % 50;
  d->RecomputeZRange();
  d->SetName(name);
  return d;
}
