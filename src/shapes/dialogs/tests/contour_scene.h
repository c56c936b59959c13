// The profile the contour window tests share: 10 mm of 101 samples, a rise of slope 0.5 up to 3 mm, a
// flat to 5 mm, a half-circle valley of radius 1 about 7 mm, a flat.
#pragma once

#include <algorithm>
#include <cmath>

#include "ContourAnalysis.h"

inline void FillSceneProfile(CContourAnalysis& a) {
  a.m_Points.clear();
  for (int i = 0; i <= 100; ++i) {
    const double x = i * 0.1;
    const double y = x < 3 ? 0.5 * x : x < 5 ? 1.5 : 1.5 - std::sqrt(std::max(0.0, 1 - (x - 7) * (x - 7)));
    a.m_Points.emplace_back(x, y);
  }
}

// An element made over the samples, with a new identifier, appended.
inline CArc& AddSceneArc(CContourAnalysis& a, int first, int last) {
  CArc c = a.MakeArc(first, last);
  c.m_nID = a.GetNextID();
  a.m_Arcs.push_back(c);
  return a.m_Arcs.back();
}
