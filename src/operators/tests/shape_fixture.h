// Selection shapes and image counts made to order for the operator tests.
#pragma once

#include "RectangularSnake.h"

namespace op_test {

// A rectangle between two corners given in fractions of the extent.
inline CSnake* MakeRectangleSnake(double x0, double y0, double x1, double y1) {
  const RECT limits{0, 0, 1000, 1000};
  auto* s = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  s->SetDefaultPoints();
  const CRealPoint p[2] = {{x0, y0}, {x1, y1}};
  s->SetDefiningPoints(p);
  return s;
}

}  // namespace op_test

#include "DIB.h"

namespace op_test {

// Pixels of an 8-bit image whose colour index lies in [nFirst, nLast].
inline int CountIndexes(const CDIB& dib, int nFirst, int nLast) {
  int n = 0;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) {
      const int v = dib.Bits()[static_cast<size_t>(y) * dib.Stride() + x];
      n += v >= nFirst && v <= nLast;
    }
  return n;
}

}  // namespace op_test
