// A rough seeded profile of 10^6 points for the parameter benchmarks.
#pragma once

#include <cmath>
#include <memory>
#include <random>

#include "KXMatrix16.h"

inline std::unique_ptr<CKXMatrix16> MakeBenchProfile(int nx = 1000000) {
  auto p = std::make_unique<CKXMatrix16>(nx, 1);
  p->SetStepUnit(1, u"\u00B5m");
  p->SetLengthUnit(1, u"mm");
  p->SetUnitRatio(1, 1000.0);
  p->SetStep(1, 0.1);
  p->SetStepUnit(3, u"nm");
  p->SetLengthUnit(3, u"\u00B5m");
  p->SetUnitRatio(3, 1000.0);
  p->SetStep(3, 0.1);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 2000.0);
  double smooth = 0;
  for (int i = 0; i < nx; ++i) {
    smooth = 0.9 * smooth + noise(rng);
    // a skewed height distribution (deep narrow valleys) so that skewness and kurtosis matter
    const double h = smooth < -4000 ? 2 * smooth : smooth;
    p->GetSamples()[i] = static_cast<LONG>(std::lround(h + 3000 * std::sin(i * 2e-4)));
  }
  p->RecomputeZRange();
  return p;
}
