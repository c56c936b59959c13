// A contour as "(x,y)(x,y)...": failures then show the points.
#pragma once

#include <string>

#include "Mask.h"

inline std::string ContourText(const TContour& c) {
  std::string s;
  for (const POINT& p : c) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return s;
}
