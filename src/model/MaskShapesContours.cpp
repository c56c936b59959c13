// Regions of a mask: labelling, outline tracing, and outlines turned back into selection shapes.
#include <algorithm>
#include <memory>

#include "KXBaseMatrix.h"
#include "MaskShapes.h"
#include "MaskShapesTrace.h"
#include "Snake.h"

// Negative sizes count as zero, so even an empty grid has its 2 x 2 border cells; a 3 by 2 mask
// gets 5 * 4 = 20 cells. The assign also wipes earlier labels, so one grid can serve several
// labellings in turn.
void CMaskRegionLabels::Reset(int nx, int ny) {
  m_nx = std::max(nx, 0);
  m_ny = std::max(ny, 0);
  m_cells.assign(static_cast<size_t>(m_nx + 2) * static_cast<size_t>(m_ny + 2), MASK_NO_LABEL);
}

namespace {

// Scan-line fill of the grid with the label over the unlabelled cells of the mask holding the value,
// 4-connected, rows 0..ny-1 and columns -1..nx (as CMask::FloodFillInterior goes).
void FillRegion(const CMask& mask, BYTE value, CMaskRegionLabels& grid, int x, int y, LONG label) {
  const int nx = mask.GetNx(), ny = mask.GetNy();
  // The mask is not changed, so the label test is what keeps a cell from being taken twice and
  // lets the loop end.
  auto open = [&](int cx, int cy) { return mask.Cell(cx, cy) == value && grid.At(cx, cy) == MASK_NO_LABEL; };
  std::vector<POINT> stack;
  stack.push_back({x, y});
  while (!stack.empty()) {
    const POINT s = stack.back();
    stack.pop_back();
    // A run filled from another entry may have labelled this cell while it waited on the stack.
    if (!open(s.x, s.y)) continue;
    grid.At(s.x, s.y) = label;
    int right = s.x;
    while (right + 1 <= nx && open(right + 1, s.y)) grid.At(++right, s.y) = label;
    int left = s.x;
    while (left - 1 >= -1 && open(left - 1, s.y)) grid.At(--left, s.y) = label;
    // Stacks only the first cell of each open run between left and right; the rest follows when
    // that cell is popped and widened. Below a run 2..8, open cells 2..3 and 6..8 give two
    // entries, 2 and 6.
    auto scan = [&](int ry) {
      int i = left;
      while (i <= right) {
        if (open(i, ry)) {
          stack.push_back({i, ry});
          while (i <= right && open(i, ry)) ++i;
        } else {
          ++i;
        }
      }
    };
    // Rows -1 and ny stay closed, so two regions cannot join round the top or bottom border.
    if (s.y + 1 < ny) scan(s.y + 1);
    if (s.y - 1 >= 0) scan(s.y - 1);
  }
}

}  // namespace

INT_PTR MaskLabelRegionsOfValue(const CMask& mask, BYTE value, CMaskRegionLabels& grid, std::vector<LONG>& labels,
                                std::vector<POINT>& seeds) {
  labels.clear();
  seeds.clear();
  grid.Reset(mask.GetNx(), mask.GetNy());
  LONG label = MASK_FIRST_REGION_LABEL - 1;
  for (int y = 0; y < mask.GetNy(); ++y) {
    for (int x = 0; x < mask.GetNx(); ++x) {
      if (mask.Cell(x, y) != value || grid.At(x, y) != MASK_NO_LABEL) continue;
      ++label;
      labels.push_back(label);
      // The seed is the leftmost cell of the region's top row. The tracer depends on this: its
      // single-cell test looks only right and below, which is enough because no interior cell of
      // the region lies to the left or above.
      seeds.push_back({x, y});
      FillRegion(mask, value, grid, x, y, label);
    }
  }
  return static_cast<INT_PTR>(labels.size());
}

BOOL MaskLabelRegionsOfValueInPlace(CMask& mask, BYTE value, CByteArray& labels, std::vector<POINT>& seeds) {
  labels.RemoveAll();
  seeds.clear();
  // Labels 33 to 255 allow 223 regions, or 222 when the value itself lies in that range: for value
  // 40, label 39 is followed by 41.
  int label = MASK_FIRST_REGION_LABEL - 1;
  for (int y = 0; y < mask.GetNy(); ++y) {
    for (int x = 0; x < mask.GetNx(); ++x) {
      if (mask.Cell(x, y) != value) continue;
      ++label;
      if (label == value) ++label;  // a label equal to the value would never leave the scan
      // Nothing is rolled back here: the regions labelled so far keep their labels, and labels and
      // seeds describe just those.
      if (label > 255) return FALSE;
      labels.Add(static_cast<BYTE>(label));
      seeds.push_back({x, y});
      // Overwriting the value is what makes the scan pass over the rest of this region; no
      // separate grid records it.
      mask.FloodFillInterior(x, y, static_cast<BYTE>(label));
    }
  }
  return TRUE;
}

BOOL MaskTraceRegionContour(const CMask& mask, const RECT& rect, BYTE label, POINT start, TContour& points) {
  return TraceRegionContour(
      mask.GetNx(), mask.GetNy(), rect, [&](int x, int y) { return mask.Cell(x, y) == label; }, start, points);
}

BOOL MaskTraceRegionContour(const CMaskRegionLabels& grid, const RECT& rect, LONG label, POINT start,
                            TContour& points) {
  return TraceRegionContour(
      grid.GetNx(), grid.GetNy(), rect, [&](int x, int y) { return grid.At(x, y) == label; }, start, points);
}

namespace {

// Traces every labelled region from its first cell and appends it shifted by (dx, dy).
void AppendTracedRegions(const CMaskRegionLabels& grid, const std::vector<LONG>& labels,
                         const std::vector<POINT>& seeds, int dx, int dy, std::vector<TContour>& contours) {
  const RECT whole{0, 0, grid.GetNx() - 1, grid.GetNy() - 1};
  for (size_t k = 0; k < labels.size(); ++k) {
    TContour c;
    // A region whose trace fails is left out, and the others are still delivered.
    if (!MaskTraceRegionContour(grid, whole, labels[k], seeds[k], c)) continue;
    for (POINT& p : c) {
      p.x += dx;
      p.y += dy;
    }
    contours.push_back(std::move(c));
  }
}

}  // namespace

BOOL MaskExtractContours(const CMask& mask, const RECT& rect, BYTE holeValue, std::vector<TContour>& contours) {
  const int nx = mask.GetNx(), ny = mask.GetNy();
  RECT r = rect;
  // For a 10 by 8 mask, (0, 0, 10, 8) becomes (0, 0, 9, 7); other rectangles must already be
  // inclusive.
  if (r.left == 0 && r.top == 0 && r.right == nx && r.bottom == ny) r = RECT{0, 0, nx - 1, ny - 1};
  if (r.left < 0 || r.top < 0 || r.right > nx - 1 || r.bottom > ny - 1 || r.left > r.right || r.top > r.bottom)
    return FALSE;

  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  // Working on a copy of the rectangle cuts regions at its edge, so measured cells beyond it
  // cannot link two parts inside.
  CMask sub(w, h);
  sub.Fill(MASK_NOT_MEASURED);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sub.Cell(x, y) = mask.Cell(r.left + x, r.top + y);
  CMask holes(sub);

  CMaskRegionLabels grid;
  std::vector<LONG> labels;
  std::vector<POINT> seeds;
  MaskLabelRegionsOfValue(sub, MASK_MEASURED, grid, labels, seeds);
  // Corners are relative to the copy and are shifted back: with left 5 and top 3, corner (2, 1)
  // becomes (7, 4).
  AppendTracedRegions(grid, labels, seeds, r.left, r.top, contours);

  // What the border reaches through non-measured cells is outside; the rest are enclosed holes.
  holes.FloodFromBorder(MASK_NOT_MEASURED, holeValue);
  // Labelling clears grid, labels and seeds, so the measured outlines had to be appended before
  // these are reused for the holes.
  MaskLabelRegionsOfValue(holes, MASK_NOT_MEASURED, grid, labels, seeds);
  AppendTracedRegions(grid, labels, seeds, r.left, r.top, contours);
  return TRUE;
}

BOOL MaskAppendContourSnakes(const CMask& mask, CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pMatrix,
                             const RECT& rect, BYTE holeValue) {
  if (pMatrix == nullptr) return FALSE;
  std::vector<TContour> contours;
  // Extraction finishes before the list is touched, so a failure leaves both the list and the
  // template as they were.
  if (!MaskExtractContours(mask, rect, holeValue, contours)) return FALSE;
  AppendContoursAsSnakes(contours, snakes, templateSnake, pMatrix->m_nx, pMatrix->m_ny);
  return TRUE;
}

void AppendContoursAsSnakes(const std::vector<TContour>& contours, CObList& snakes, CSnake& templateSnake, int nx,
                            int ny) {
  // The template serves as the work object: after the call it still holds the points of the last
  // outline. A corner at x = nx gives exactly 1.0, and a zero size gives 0.0 instead of a division
  // by zero.
  for (const TContour& c : contours) {
    if (templateSnake.GetKind() == SNAKE_FREE_POLYGON) templateSnake.ClearPoints();
    for (const POINT& p : c)
      templateSnake.AddPoint(
          CRealPoint(nx ? static_cast<double>(p.x) / nx : 0.0, ny ? static_cast<double>(p.y) / ny : 0.0));
    // The pointer keeps ownership until AddTail has returned, so an exception there does not leak
    // the copy; after release the list owns it.
    std::unique_ptr<CSnake> pCopy(templateSnake.Clone());
    snakes.AddTail(pCopy.get());
    pCopy.release();
  }
}
