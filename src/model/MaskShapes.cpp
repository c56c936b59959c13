// Drawing selection shapes into point masks.
#include "MaskShapes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "Geometry.h"
#include "Snake.h"
#include "Utilities.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// One chord spans 360 / 3000 = 0.12 degrees.
constexpr int kEllipseChords = 3000;

// Toward zero, saturated to the int range (NaN gives 0): shape points come from documents.
int Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // The lowest int is written as a difference because the literal 2147483648 does not fit an int.
  if (v <= -2147483648.0) return -2147483647 - 1;
  return SaturatedLong(v);
}

}  // namespace

int FractionToMaskIndex(double f, int n) {
  // A shape that touches an edge is put on the border ring, which leaves the outermost points free
  // to be inside. With n = 101, f = 0.5 gives 50, f = 0.004 gives 0.4, rounds to 0 and becomes -1,
  // and f = 1 gives 101. Index 0 is therefore never returned.
  if (f >= 1.0) return n;
  const int r = (n == 1) ? Trunc(f) : RoundToLong(f * (n - 1));
  if (r <= 0) return -1;
  if (r > n) return n + 1;
  return r;
}

void MaskSetCellClamped(CMask& mask, int x, int y, BYTE value) {
  x = std::clamp(x, -1, mask.GetNx());
  y = std::clamp(y, -1, mask.GetNy());
  mask.Cell(x, y) = value;
}

void MaskDrawLine(CMask& mask, int x0, int y0, int x1, int y1, BYTE value) {
  if (x0 == x1 && y0 == y1) {
    MaskSetCellClamped(mask, x0, y0, value);
    return;
  }
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // The difference of two ints can exceed an int, so the lengths and the running position are kept
  // in 64 bits.
  const long long dx = std::llabs(static_cast<long long>(x0) - x1);
  const long long dy = std::llabs(static_cast<long long>(y0) - y1);
  // A vertical line starts at -1 because 0 would make its first move go in X and shift the whole
  // line by one column.
  long long err = dx != 0 ? 0 : -1;
  long long prev = 0;
  long long x = x0, y = y0;
  // Moves go in X or in Y only; the cell where an X move meets a Y move is left out, so the line
  // is 8-connected and blocks a 4-connected fill.
  auto put = [&] {
    if (prev < 0 || err >= 0)
      MaskSetCellClamped(mask, static_cast<int>(std::clamp<long long>(x, -1, mask.GetNx())),
                         static_cast<int>(std::clamp<long long>(y, -1, mask.GetNy())), value);
  };
  // Each pass moves one cell along one axis, dx + dy moves in all. From (0, 0) to (2, 2) the walk
  // is (0, 0), (1, 0), (1, 1), (2, 1), (2, 2); at (1, 0) and (2, 1) prev is 0 and err is -2, so
  // these two are left out and the diagonal remains.
  for (long long k = dx + dy; k > 0; --k) {
    put();
    prev = err;
    if (err < 0) {
      y += sy;
      err += dx;
    } else {
      x += sx;
      err -= dy;
    }
  }
  // The end cell is set in every case: err is back at 0 when dx is not 0, and prev is -1 on a
  // vertical line.
  put();
}

void MaskDrawPolygonOutline(CMask& mask, const CRealPoint* pPoints, int n, BYTE value) {
  if (n < 1 || pPoints == nullptr) return;
  const int nx = mask.GetNx(), ny = mask.GetNy();
  // Starting from the last point closes the polygon with no extra line, and a single point draws
  // one cell.
  int px = FractionToMaskIndex(pPoints[n - 1].x, nx);
  int py = FractionToMaskIndex(pPoints[n - 1].y, ny);
  for (int i = 0; i < n; ++i) {
    const int x = FractionToMaskIndex(pPoints[i].x, nx);
    const int y = FractionToMaskIndex(pPoints[i].y, ny);
    MaskDrawLine(mask, px, py, x, y, value);
    px = x;
    py = y;
  }
}

void MaskDrawEllipseOutline(CMask& mask, const CRealPoint& p0, const CRealPoint& p1, const CRealPoint& p2, BYTE value) {
  const int nx = mask.GetNx(), ny = mask.GetNy();
  // Fractions are scaled by the full size and shifted by half a cell, unlike polygon points, which
  // use n - 1. With nx = 101, a centre at 0.5 and p2.x = 0.75, cx is 50.5 and rx is 25.25, so the
  // outline runs from column 25 (24.75 rounded) to column 75.
  const double cx = nx * p1.x;
  const double rx = nx * p2.x - cx;
  const double cy = ny * p1.y;
  const double ry = ny * p0.y - cy;
  int px = std::clamp<int>(RoundToLong(cx + rx - 0.5), -1, nx);
  int py = std::clamp<int>(RoundToLong(cy - 0.5), -1, ny);
  const double dStep = 2.0 * kPi / kEllipseChords;
  for (int i = 1; i <= kEllipseChords; ++i) {
    const double a = i * dStep;
    const int x = std::clamp<int>(RoundToLong(cx + rx * std::cos(a) - 0.5), -1, nx);
    const int y = std::clamp<int>(RoundToLong(cy - ry * std::sin(a) - 0.5), -1, ny);
    MaskDrawLine(mask, px, py, x, y, value);
    px = x;
    py = y;
  }
}

void MaskDrawFrequencyPortionOutline(CMask& mask, const CRealPoint* p, BYTE value) {
  if (p == nullptr) return;
  const int nx = mask.GetNx(), ny = mask.GetNy();
  const double kTenths = 1800.0 / kPi;
  // Angles are whole tenths of a degree, taken about (0, 0) from p[6] for the end and p[7] for the
  // start.
  int end = RoundToLong(std::atan2(p[6].y, p[6].x) * kTenths);
  int start = RoundToLong(std::atan2(p[7].y, p[7].x) * kTenths);
  if (end < 0) end += 3600;
  if (start < 0) start += 3600;
  // A sector across the zero direction needs its end one turn further on: a start of -10 degrees
  // becomes 3500 and an end of 10 degrees is 100, so the sweep runs from 3500 to 3700.
  if (end < start) end += 3600;
  const int cx = nx / 2;
  const int cy = ny / 2;

  bool bFirst = true;
  int fx = 0, fy = 0, px = 0, py = 0;
  auto visit = [&](int x, int y) {
    if (bFirst) {
      fx = x;
      fy = y;
      bFirst = false;
    } else {
      MaskDrawLine(mask, px, py, x, y, value);
    }
    px = x;
    py = y;
  };
  for (int t = start; t <= end; ++t) {
    const double a = t * kPi / 1800.0;
    visit(RoundToLong(cx + (p[4].x - 0.5) * nx * std::cos(a)), RoundToLong(cy + (p[4].y - 0.5) * ny * std::sin(a)));
  }
  // The second arc runs backwards so that it begins at the angle where the first one stopped. The
  // joining line is then one side of the sector, and the last call draws the other.
  for (int t = end; t >= start; --t) {
    const double a = t * kPi / 1800.0;
    visit(RoundToLong(cx + (nx * p[5].x - cx) * std::cos(a)), RoundToLong(cy + (ny * p[5].y - cy) * std::sin(a)));
  }
  if (!bFirst) MaskDrawLine(mask, fx, fy, px, py, value);
}

void MaskFillShape(CMask& mask, BYTE inside, const CRealPoint* pPoints, int n, BYTE outline, BYTE outside,
                   INT_PTR& nOutsideCount) {
  // The interior is found by exclusion: what the flood from the border cannot reach stays inside.
  // The outline value must differ from inside, or the flood would pass through it. In a 5 x 5 mask
  // a square from 0.25 to 0.75 has corners at 1 and 3, so 8 cells are outline, 1 is inside and 49
  // - 9 = 40 are outside.
  mask.Fill(inside);
  MaskDrawPolygonOutline(mask, pPoints, n, outline);
  mask.FloodFromBorder(inside, outside);
  const BYTE* c = mask.GetCells();
  nOutsideCount = std::count(c, c + mask.GetCellCount(), outside);
}

void MaskGetShapeBoundingRect(const CMask& mask, const CRealPoint* pPoints, int n, RECT& rect) {
  SetRectEmpty(&rect);
  if (pPoints == nullptr || n < 1) return;
  double minX = pPoints[0].x, maxX = pPoints[0].x, minY = pPoints[0].y, maxY = pPoints[0].y;
  for (int i = 1; i < n; ++i) {
    minX = std::min(minX, pPoints[i].x);
    maxX = std::max(maxX, pPoints[i].x);
    minY = std::min(minY, pPoints[i].y);
    maxY = std::max(maxY, pPoints[i].y);
  }
  const int nx = mask.GetNx(), ny = mask.GetNy();
  const RECT shape{Trunc(minX * (nx - 1)), Trunc(minY * (ny - 1)), RoundToLong(maxX * (nx - 1)) + 1,
                   RoundToLong(maxY * (ny - 1)) + 1};
  // A profile would give a clip of height 0, for which IntersectRect returns an empty rectangle.
  // It is clipped with height 1 instead, and the extra row is taken off afterwards.
  const RECT clip{0, 0, nx - 1, ny == 1 ? 1 : ny - 1};
  IntersectRect(&rect, &shape, &clip);
  if (ny == 1) rect.bottom -= 1;
}

namespace {

// The three defining points of an ellipse or circle (end of the Y half-axis, centre, end of the X
// half-axis) and its two stored points; false when the shape holds neither.
bool GetEllipsePoints(const CSnake& snake, CRealPoint d[3], CRealPoint& P, CRealPoint& Q) {
  // The stored points are read only if there are two of them; with three defining points they may
  // be missing, and the ends of the half-axes stand in for P and Q.
  const bool bStored = snake.GetPointCount() >= 2 && snake.GetRealPointBuffer() != nullptr;
  if (snake.GetDefiningPointCount() == 3) {
    snake.CopyDefiningPoints(d);
    if (bStored) {
      P = snake.GetRealPointBuffer()[0];
      Q = snake.GetRealPointBuffer()[1];
    } else {
      P = d[0];
      Q = d[2];
    }
    return true;
  }
  if (!bStored) return false;
  P = snake.GetRealPointBuffer()[0];
  Q = snake.GetRealPointBuffer()[1];
  d[0] = P;
  d[1] = CRealPoint(P.x, Q.y);
  d[2] = Q;
  return true;
}

void FillObliqueBar(CMask& mask, const CRealPoint* P, int nOrientation, BYTE inside) {
  const int nx = mask.GetNx(), ny = mask.GetNy();
  if (nOrientation == 1) {
    const double w = P[3].x - P[2].x;
    const double start = Trunc(nx * (P[0].x - w / 2));
    // The slope is turned from fractions into cells per row. With nx = ny = 128, P[0] = (0.25, 0),
    // P[1] = (0.75, 1) and w = 0.125, start is 24, slope 0.5 and width 16, so row 10 begins at 24
    // + 5 + 1 = 30 and fills columns 30 to 45. If both y values are equal the division has no
    // finite result, but then y0 equals y1 and no row is visited.
    const double slope = ((P[1].x - P[0].x) / (P[1].y - P[0].y)) * (static_cast<double>(nx) / ny);
    const int width = Trunc(w * nx);
    const int y0 = Trunc(ny * P[0].y), y1 = Trunc(ny * P[1].y);
    for (int y = std::max(y0, 0); y < std::min(y1, ny); ++y) {
      const int first = Trunc(start + (y - y0) * slope) + 1;
      for (int x = std::max(first, 0); x < std::min(nx, first + width); ++x) mask.Cell(x, y) = inside;
    }
  } else if (nOrientation == 0) {
    // The same construction with the axes exchanged: the bar is filled column by column and w is
    // its height.
    const double w = P[2].y - P[3].y;
    const double start = Trunc(ny * (P[0].y - w / 2));
    const double slope = ((P[1].y - P[0].y) / (P[1].x - P[0].x)) * (static_cast<double>(ny) / nx);
    const int width = Trunc(w * ny);
    const int x0 = Trunc(nx * P[0].x), x1 = Trunc(nx * P[1].x);
    for (int x = std::max(x0, 0); x < std::min(x1, nx); ++x) {
      const int first = Trunc(start + (x - x0) * slope) + 1;
      for (int y = std::max(first, 0); y < std::min(ny, first + width); ++y) mask.Cell(x, y) = inside;
    }
  }
}

void FillObliqueBand(CMask& mask, const CRealPoint& c, double a, double h, BYTE inside) {
  const int nx = mask.GetNx(), ny = mask.GetNy();
  const double ca = std::cos(a), sa = std::sin(a);
  for (int y = 0; y < ny; ++y) {
    const double dv = static_cast<double>(y) / ny - c.y;
    for (int x = 0; x < nx; ++x) {
      const double du = static_cast<double>(x) / nx - c.x;
      // s is the part of the offset along the band's direction, so removing its square leaves the
      // squared distance to the centre line. Distances are in fractions of the mask, not cells:
      // with a = 0, c.y = 0.5, h = 0.125 and ny = 64, rows 25 to 39 are filled.
      const double s = du * ca + dv * sa;
      if (h > std::sqrt(dv * dv + du * du - s * s)) mask.Cell(x, y) = inside;
    }
  }
}

}  // namespace

// rect is written only for ellipses, circles and the default kinds, so a caller must give it a
// value beforehand for the others. The early returns leave the mask as it was. Where an outline is
// drawn its cells stay MASK_OUTLINE, so inside must be another value.
void MaskSetFromSnake(CMask& mask, const CSnake* pSnake, RECT& rect, BYTE inside, BYTE outside) {
  if (pSnake == nullptr) return;
  const int nDefining = pSnake->GetDefiningPointCount();
  std::vector<CRealPoint> points(static_cast<size_t>(std::max(nDefining, 0)));
  if (nDefining > 0) pSnake->CopyDefiningPoints(points.data());

  switch (pSnake->GetKind()) {
    case SNAKE_ELLIPSE:
    case SNAKE_CIRCLE: {
      CRealPoint d[3], P, Q;
      if (!GetEllipsePoints(*pSnake, d, P, Q)) return;
      const CRealPoint c(P.x, Q.y);
      const double a = std::fabs(P.x - Q.x), b = std::fabs(P.y - Q.y);
      mask.Fill(inside);
      MaskDrawEllipseOutline(mask, d[0], d[1], d[2], MASK_OUTLINE);
      mask.FloodFromBorder(inside, outside);
      const CRealPoint corners[4] = {{c.x - a, c.y - b}, {c.x + a, c.y - b}, {c.x + a, c.y + b}, {c.x - a, c.y + b}};
      MaskGetShapeBoundingRect(mask, corners, 4, rect);
      return;
    }
    case SNAKE_FREQUENCY_PORTION:
      if (nDefining < 8) return;
      mask.Fill(inside);
      MaskDrawFrequencyPortionOutline(mask, points.data(), MASK_OUTLINE);
      mask.FloodFromBorder(inside, outside);
      return;
    case SNAKE_OBLIQUE_BAR: {
      if (nDefining < 4) return;
      // A bar without the geometry interface is treated as orientation 1, which fills row by row.
      const auto* pBar = dynamic_cast<const IObliqueBarGeometry*>(pSnake);
      mask.Fill(outside);
      FillObliqueBar(mask, points.data(), pBar ? pBar->GetBarOrientation() : 1, inside);
      return;
    }
    case SNAKE_OBLIQUE_BAND: {
      if (nDefining != 5) return;
      const auto* pBand = dynamic_cast<const IObliqueBandGeometry*>(pSnake);
      mask.Fill(outside);
      FillObliqueBand(mask, points[4], pBand ? pBand->GetBandAngle() : OBLIQUE_BAND_DEFAULT_ANGLE,
                      pBand ? pBand->GetBandHalfWidth() : OBLIQUE_BAND_DEFAULT_HALF_WIDTH, inside);
      return;
    }
    default: {
      // The stored points: a rectangle defined by two corners still has its eight handles.
      const int n = pSnake->GetPointCount();
      const CRealPoint* pPoints = pSnake->GetRealPointBuffer();
      INT_PTR nOutside = 0;
      MaskFillShape(mask, inside, pPoints, n, MASK_OUTLINE, outside, nOutside);
      MaskGetShapeBoundingRect(mask, pPoints, n, rect);
      return;
    }
  }
}
