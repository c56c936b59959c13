// A 2048 x 2048 surface of bumps of several wavelengths with seeded noise, the same on every run.
#pragma once

#include <cmath>
#include <memory>
#include <random>

#include "KXMatrix16.h"

inline std::unique_ptr<CKXMatrix16> MakeBenchSurface(int n = 2048) {
  auto m = std::make_unique<CKXMatrix16>(n, n);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> noise(-200, 200);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      m->At(x, y) = static_cast<LONG>(10000 * (std::sin(x * 0.05) + std::cos(y * 0.043)) +
                                      3000 * std::sin((x + y) * 0.21) + noise(rng));
  m->RecomputeZRange();
  return m;
}
