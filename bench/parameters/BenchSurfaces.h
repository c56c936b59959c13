// A rough seeded surface for the areal parameter benchmarks: smoothed noise with a texture
// direction, 0.5 um steps, 1 nm Z steps.
#pragma once

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KXMatrix16.h"

inline std::unique_ptr<CKXMatrix16> MakeBenchSurface(int n) {
  auto p = std::make_unique<CKXMatrix16>(n, n);
  for (SHORT axis : {1, 2}) {
    p->SetStepUnit(axis, u"\u00B5m");
    p->SetLengthUnit(axis, u"mm");
    p->SetUnitRatio(axis, 1000.0);
    p->SetStep(axis, 0.5);
  }
  p->SetStepUnit(3, u"nm");
  p->SetLengthUnit(3, u"\u00B5m");
  p->SetUnitRatio(3, 1000.0);
  p->SetStep(3, 1.0);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 60.0);
  std::vector<double> above(static_cast<size_t>(n), 0.0);
  for (int y = 0; y < n; ++y) {
    double left = 0;
    for (int x = 0; x < n; ++x) {
      // smoothed more along X than along Y: an oriented texture
      const double h = 0.6 * left + 0.3 * above[x] + noise(rng);
      left = above[x] = h;
      p->At(x, y) = static_cast<LONG>(std::lround(h + 2000 * std::sin(x * 0.01 + y * 0.003)));
    }
  }
  p->RecomputeZRange();
  return p;
}
