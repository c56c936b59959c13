// CMask's shape and outline members: the work is done by the functions of MaskShapes.h.
#include <algorithm>

#include "Collections.h"
#include "Mask.h"
#include "MaskShapes.h"

// A position outside the mask is not dropped: it is moved to the nearest cell of the border ring.
void CMask::SetCellClamped(int x, int y, BYTE value) { MaskSetCellClamped(*this, x, y, value); }

void CMask::DrawLine(int x0, int y0, int x1, int y1, BYTE value) { MaskDrawLine(*this, x0, y0, x1, y1, value); }

void CMask::DrawPolygonOutline(const CRealPoint* pPoints, int n, BYTE value) {
  MaskDrawPolygonOutline(*this, pPoints, n, value);
}

void CMask::DrawEllipseOutline(const CRealPoint& p0, const CRealPoint& p1, const CRealPoint& p2, BYTE value) {
  MaskDrawEllipseOutline(*this, p0, p1, p2, value);
}

// The array must hold at least 8 points, as entries 4 to 7 are read and no count is passed.
void CMask::DrawFrequencyPortionOutline(const CRealPoint* pPoints, BYTE value) {
  MaskDrawFrequencyPortionOutline(*this, pPoints, value);
}

// The old cells are overwritten. nOutsideCount covers the border ring as well as the interior, and
// cells of the outline count as neither inside nor outside.
void CMask::FillShape(BYTE inside, const CRealPoint* pPoints, int n, BYTE outline, BYTE outside,
                      INT_PTR& nOutsideCount) {
  MaskFillShape(*this, inside, pPoints, n, outline, outside, nOutsideCount);
}

void CMask::SetFromSnake(const CSnake* pSnake, RECT& rect, BYTE inside, BYTE outside) {
  MaskSetFromSnake(*this, pSnake, rect, inside, outside);
}

void CMask::GetShapeBoundingRect(const CRealPoint* pPoints, int n, RECT& rect) const {
  MaskGetShapeBoundingRect(*this, pPoints, n, rect);
}

// The labels replace the cells themselves, so a caller that still needs the mask uses the const
// overload with a separate grid.
BOOL CMask::LabelRegionsOfValue(BYTE value, CByteArray& labels, std::vector<POINT>& seeds) {
  return MaskLabelRegionsOfValueInPlace(*this, value, labels, seeds);
}

INT_PTR CMask::LabelRegionsOfValue(BYTE value, CMaskRegionLabels& grid, std::vector<LONG>& labels,
                                   std::vector<POINT>& seeds) const {
  return MaskLabelRegionsOfValue(*this, value, grid, labels, seeds);
}

BOOL CMask::TraceRegionContour(const RECT& rect, BYTE label, POINT start, TContour& points) const {
  return MaskTraceRegionContour(*this, rect, label, start, points);
}

int CMask::TraceOutline(const RECT& box, std::unique_ptr<POINT[]>& pPoints, int& nCount, BYTE value, int nStartX,
                        int nStartY) const {
  // Both outputs are cleared first, so a return of 0 leaves a null array and a zero count, never
  // the previous outline.
  pPoints.reset();
  nCount = 0;
  TContour points;
  // An empty outline counts as not found. When the tracer returns five corners for a single cell,
  // the fifth equal to the first, the caller gets four.
  if (!MaskTraceRegionContour(*this, box, value, POINT{nStartX, nStartY}, points) || points.empty()) return 0;
  // The polygon closes by itself: a last corner repeating the first is dropped.
  if (points.size() > 1 && points.back().x == points.front().x && points.back().y == points.front().y)
    points.pop_back();
  // The array has exactly nCount entries and belongs to the caller through pPoints.
  pPoints = std::make_unique<POINT[]>(points.size());
  std::copy(points.begin(), points.end(), pPoints.get());
  nCount = static_cast<int>(points.size());
  return 1;
}

BOOL CMask::ExtractContours(const RECT& rect, BYTE holeValue, std::vector<TContour>& contours) const {
  return MaskExtractContours(*this, rect, holeValue, contours);
}

BOOL CMask::AppendContourSnakes(CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pMatrix, const RECT& rect,
                                BYTE holeValue) const {
  return MaskAppendContourSnakes(*this, snakes, templateSnake, pMatrix, rect, holeValue);
}
