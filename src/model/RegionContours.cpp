#include "RegionContours.h"

#include <cstddef>
#include <vector>

#include "Collections.h"
#include "KXMatrix16.h"
#include "MaskShapesTrace.h"
#include "Snake.h"

void DeleteContourList(CObList& outlines) {
  while (!outlines.IsEmpty()) delete outlines.RemoveHead();
}

namespace {

// The corners only: points on a straight run between their neighbours (around the closed outline)
// and repeated points go.
void KeepCorners(TContour& points) {
  auto straight = [](const POINT& a, const POINT& b, const POINT& c) {
    return (a.x == b.x && a.y == b.y) || (a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y);
  };
  // One pass along the outline, then the same test again across its closing point.
  TContour kept;
  kept.reserve(points.size());
  for (const POINT& p : points) {
    while (kept.size() >= 2 && straight(kept[kept.size() - 2], kept.back(), p)) kept.pop_back();
    if (kept.empty() || kept.back().x != p.x || kept.back().y != p.y) kept.push_back(p);
  }
  while (kept.size() > 3 && straight(kept[kept.size() - 2], kept.back(), kept.front())) kept.pop_back();
  while (kept.size() > 3 && straight(kept.back(), kept.front(), kept[1])) kept.erase(kept.begin());
  points.swap(kept);
}

}  // namespace

int TraceRegionContours(const CKXMatrix16* pImage, CObList& outlines) {
  DeleteContourList(outlines);
  if (!pImage) return 0;
  const CKXMatrix16& m = *pImage;
  const int nx = m.GetNx(), ny = m.GetNy();
  std::vector<LONG> grid, labels;
  std::vector<POINT> seeds;
  LabelMatchingRegions(nx, ny, [&](LONG x, LONG y) { return m.At(x, y) != 0; }, 1, grid, labels, seeds);
  std::vector<TContour> contours;
  const RECT all{0, 0, nx - 1, ny - 1};
  for (size_t k = 0; k < labels.size(); ++k) {
    const LONG label = labels[k];
    TContour points;
    auto holds = [&](LONG x, LONG y) { return grid[static_cast<size_t>(y) * nx + x] == label; };
    if (!TraceRegionContour(nx, ny, all, holds, seeds[k], points)) continue;
    KeepCorners(points);
    contours.push_back(std::move(points));
  }
  // Fine limits, so that no corner falls on the device point of the one before.
  const RECT limits{0, 0, 10000, 10000};
  CSnake polygon(&limits, 0, 0, 1, 1, CRealPoint(0, 0));
  polygon.m_bClosed = 1;
  polygon.m_nPenStyle = 0;  // a solid line
  AppendContoursAsSnakes(contours, outlines, polygon, nx, ny);
  return static_cast<int>(contours.size());
}
