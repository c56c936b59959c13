// The outline tracer shared by point masks and binary images: it follows the boundary of a
// 4-connected region of a grid and gives its outline as cell corners.
#pragma once

#include <algorithm>
#include <vector>

#include "MaskShapes.h"
#include "WinTypes.h"

class CObList;
class CSnake;

// Outline of the region around start in an nx by ny grid; holds(x, y) tells, for a cell of the grid,
// whether it belongs to the region. A start of (-1, -1) asks for the first cell of the region in
// the rectangle (inclusive, raster order). FALSE, with the points empty, when there is no start cell
// or the walk cannot go on.
template <class Holds>
BOOL TraceRegionContour(int nx, int ny, const RECT& rect, Holds holds, POINT start, TContour& points) {
  points.clear();
  auto inside = [&](LONG x, LONG y) { return x >= 0 && x < nx && y >= 0 && y < ny && holds(x, y); };

  if (start.x == -1 && start.y == -1) {
    bool bFound = false;
    const LONG y0 = std::max<LONG>(rect.top, 0), y1 = std::min<LONG>(rect.bottom, ny - 1);
    const LONG x0 = std::max<LONG>(rect.left, 0), x1 = std::min<LONG>(rect.right, nx - 1);
    for (LONG y = y0; y <= y1 && !bFound; ++y)
      for (LONG x = x0; x <= x1 && !bFound; ++x)
        if (holds(x, y)) {
          start = POINT{x, y};
          bFound = true;
        }
    if (!bFound) return FALSE;
  }
  if (!inside(start.x, start.y)) return FALSE;

  const LONG sx = start.x, sy = start.y;
  if (!inside(sx + 1, sy) && !inside(sx, sy + 1)) {
    points = {{sx, sy}, {sx + 1, sy}, {sx + 1, sy + 1}, {sx, sy + 1}};
    return TRUE;
  }

  static constexpr LONG kDx[4] = {1, 0, -1, 0};
  static constexpr LONG kDy[4] = {0, 1, 0, -1};
  // Corner of a cell on the outline when it is left in direction d.
  auto ox = [](int d) -> LONG { return (d == 1 || d == 2) ? 1 : 0; };
  auto oy = [](int d) -> LONG { return (d == 2 || d == 3) ? 1 : 0; };

  std::vector<POINT> list;
  list.push_back({sx, sy});
  int last = 0;
  POINT p{sx, sy};
  // Each cell is entered at most once from each side: a longer walk means the rules went wrong.
  const long long nMaxSteps = 4LL * nx * ny + 16;
  for (long long nStep = 0;; ++nStep) {
    if (nStep > nMaxSteps) return FALSE;
    int d = -1;
    for (int k = 0; k < 4; ++k) {
      const int c = (last + 3 + k) % 4;
      if (inside(p.x + kDx[c], p.y + kDy[c])) {
        d = c;
        break;
      }
    }
    if (d < 0) return FALSE;
    const int t = (d - last + 4) % 4;
    if (t == 1 || t == 2) list.push_back({p.x + kDx[last] + ox(last), p.y + kDy[last] + oy(last)});
    if (t == 2) {
      const int n = (last + 1) % 4;
      list.push_back({p.x + kDx[last] + kDx[n] + ox(last), p.y + kDy[last] + kDy[n] + oy(last)});
    }
    p = POINT{p.x + kDx[d], p.y + kDy[d]};
    list.push_back({p.x + ox(d), p.y + oy(d)});
    last = d;

    const size_t n = list.size();
    if (n > 3) {
      auto same = [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; };
      bool bClosed = false;
      for (size_t back = 2; back <= 4 && !bClosed; ++back) {
        const size_t i = n - back;
        if (i >= 1 && same(list[i], list[0]) && same(list[i + 1], list[1])) bClosed = true;
      }
      if (bClosed) break;
    }
  }

  list.pop_back();
  const size_t m = list.size();
  points.push_back(list[0]);
  for (size_t i = 1; i + 1 < m; ++i) {
    const POINT& a = points.back();
    const POINT& b = list[i];
    const POINT& c = list[i + 1];
    if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) continue;
    points.push_back(b);
  }
  if (m > 1) points.push_back(list[m - 1]);
  return TRUE;
}

// Labels the 4-connected regions of the cells of an nx by ny grid for which matches(x, y) holds:
// grid (row after row, nx * ny) receives nFirst, nFirst + 1, ... in raster order of each region's
// first cell and 0 elsewhere; labels and seeds receive each label and that first cell.
template <class Matches>
void LabelMatchingRegions(int nx, int ny, Matches matches, LONG nFirst, std::vector<LONG>& grid,
                          std::vector<LONG>& labels, std::vector<POINT>& seeds) {
  grid.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), 0);
  labels.clear();
  seeds.clear();
  auto at = [&](LONG x, LONG y) -> LONG& { return grid[static_cast<size_t>(y) * nx + x]; };
  auto open = [&](LONG x, LONG y) { return at(x, y) == 0 && matches(x, y); };
  std::vector<POINT> stack;
  LONG label = nFirst;
  for (LONG y0 = 0; y0 < ny; ++y0)
    for (LONG x0 = 0; x0 < nx; ++x0) {
      if (!open(x0, y0)) continue;
      labels.push_back(label);
      seeds.push_back({x0, y0});
      stack.assign(1, POINT{x0, y0});
      while (!stack.empty()) {
        const POINT s = stack.back();
        stack.pop_back();
        if (!open(s.x, s.y)) continue;
        at(s.x, s.y) = label;
        LONG right = s.x, left = s.x;
        while (right + 1 < nx && open(right + 1, s.y)) at(++right, s.y) = label;
        while (left - 1 >= 0 && open(left - 1, s.y)) at(--left, s.y) = label;
        for (LONG ry : {s.y + 1, s.y - 1}) {
          if (ry < 0 || ry >= ny) continue;
          for (LONG i = left; i <= right;) {
            if (open(i, ry)) {
              stack.push_back({i, ry});
              while (i <= right && open(i, ry)) ++i;
            } else {
              ++i;
            }
          }
        }
      }
      ++label;
    }
}

// Each outline becomes a copy of the template shape (a free polygon is emptied first) whose points
// are the corners as fractions x / nx, y / ny; the copies are appended to the list, which owns them.
void AppendContoursAsSnakes(const std::vector<TContour>& contours, CObList& snakes, CSnake& templateSnake, int nx,
                            int ny);
