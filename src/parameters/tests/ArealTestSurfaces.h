// Surfaces made by the areal parameter tests: X and Y steps in micrometres, Z steps in nanometres,
// every length unit the micrometre, so heights and lengths compare directly.
#pragma once

#include <cmath>
#include <functional>
#include <memory>

#include "KXMatrix16.h"

inline std::unique_ptr<CKXMatrix16> MakeTestSurface(int nx, int ny, double dxUm, double dzNm,
                                                    const std::function<double(int, int)>& f) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  for (SHORT axis : {1, 2}) {
    p->SetStepUnit(axis, u"\u00B5m");
    p->SetLengthUnit(axis, u"\u00B5m");
    p->SetUnitRatio(axis, 1.0);
    p->SetStep(axis, dxUm);
  }
  p->SetStepUnit(3, u"nm");
  p->SetLengthUnit(3, u"\u00B5m");
  p->SetUnitRatio(3, 1000.0);
  p->SetStep(3, dzNm);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) p->At(x, y) = static_cast<LONG>(std::lround(f(x, y)));
  p->RecomputeZRange();
  return p;
}

// z = t x (t dimensionless): samples t * x * 1000 with 1 um and 1 nm steps.
inline std::unique_ptr<CKXMatrix16> MakeTiltedPlane(int nx, int ny, double t) {
  return MakeTestSurface(nx, ny, 1.0, 1.0, [=](int x, int) { return t * x * 1000.0; });
}

// a sin(2 pi x / L) sin(2 pi y / L) in samples, L in points.
inline std::unique_ptr<CKXMatrix16> MakeEggBox(int n, double L, double a) {
  return MakeTestSurface(n, n, 1.0, 1.0,
                         [=](int x, int y) { return a * std::sin(2 * M_PI * x / L) * std::sin(2 * M_PI * y / L); });
}
