// Selection shapes drawn into point masks, and regions of a mask traced back into outlines.
//
// Coordinates are mask cells: x from -1 to nx and y from -1 to ny, the border ring included. Shape
// points are fractions 0..1 of the studiable's X and Y extent. Drawing writes MASK_OUTLINE where a
// shape's contour lies; the flood fills are those of CMask.
//
// Region labels are LONG, not bytes: a mask may hold any number of regions, and no label is ever
// mistaken for a cell value (MASK_MEASURED, MASK_NOT_MEASURED, MASK_OUTLINE). The byte form of the
// labelling (labels written into the cells) exists for callers that want them there; it stops when
// the byte labels run out instead of wrapping.
//
// CMask offers each of these as a member of the same name without the "Mask" prefix (the byte
// labelling as LabelRegionsOfValue with a CByteArray).
#pragma once

#include <vector>

#include "Collections.h"
#include "Mask.h"
#include "WinTypes.h"

class CKXBaseMatrix;
class CSnake;
struct CRealPoint;

// What the rasteriser reads of the shapes whose geometry is more than their points. The shape
// classes that draw and edit them implement these; a shape without them is taken as a new one.
class IObliqueBarGeometry {
 public:
  virtual ~IObliqueBarGeometry() = default;
  // 1 for a bar running along Y, 0 along X.
  virtual int GetBarOrientation() const = 0;
};

class IObliqueBandGeometry {
 public:
  virtual ~IObliqueBandGeometry() = default;
  // Direction of the band's axis in radians, and its half width as a fraction.
  virtual double GetBandAngle() const = 0;
  virtual double GetBandHalfWidth() const = 0;
};

constexpr double OBLIQUE_BAND_DEFAULT_ANGLE = 0.78539816339744830962;  // pi / 4
constexpr double OBLIQUE_BAND_DEFAULT_HALF_WIDTH = 0.1;

// ---- points and drawing --------------------------------------------------------------------------

// Index of the polygon vertex at fraction f of n points: -1 for f at the start (the border cell
// before the first point), n for f >= 1 (the border cell after the last).
int FractionToMaskIndex(double f, int n);

// x clamped into -1..nx and y into -1..ny, then that cell becomes the value.
void MaskSetCellClamped(CMask& mask, int x, int y, BYTE value);
// An 8-connected digital line that a 4-connected fill cannot cross; every cell clamped.
void MaskDrawLine(CMask& mask, int x0, int y0, int x1, int y1, BYTE value);
// Closed outline through n vertices (fractions), from the last vertex to the first and on.
void MaskDrawPolygonOutline(CMask& mask, const CRealPoint* pPoints, int n, BYTE value);
// p0 the end of the Y half-axis, p1 the centre, p2 the end of the X half-axis (fractions).
void MaskDrawEllipseOutline(CMask& mask, const CRealPoint& p0, const CRealPoint& p1, const CRealPoint& p2, BYTE value);
// The annular sector of a spectrum portion: the eight defining points of its shape.
void MaskDrawFrequencyPortionOutline(CMask& mask, const CRealPoint* pPoints, BYTE value);

// Every cell becomes inside, the outline is drawn with outline, then what is connected to the border
// becomes outside; nOutsideCount receives the cells (border included) holding outside.
void MaskFillShape(CMask& mask, BYTE inside, const CRealPoint* pPoints, int n, BYTE outline, BYTE outside,
                   INT_PTR& nOutsideCount);

// The cells the points cover: left and top truncated from the smallest fractions, right and bottom
// one past the rounded largest ones, clipped to (0, 0, nx - 1, ny - 1); for a profile the clip
// bottom is 1 and the result's bottom is lowered by one.
void MaskGetShapeBoundingRect(const CMask& mask, const CRealPoint* pPoints, int n, RECT& rect);

// Rasterises a selection shape: cells inside get inside, the others outside (the outline of the
// shapes drawn as outlines keeps MASK_OUTLINE). rect receives the bounding rectangle for polygons,
// ellipses and circles and is left alone otherwise. A null shape changes nothing.
void MaskSetFromSnake(CMask& mask, const CSnake* pSnake, RECT& rect, BYTE inside, BYTE outside);

// ---- regions and contours ------------------------------------------------------------------------

// Labels of the regions of a mask, in the mask's layout (border ring included). Cells outside every
// labelled region hold MASK_NO_LABEL.
constexpr LONG MASK_NO_LABEL = 0;
constexpr LONG MASK_FIRST_REGION_LABEL = 33;

class CMaskRegionLabels {
 public:
  CMaskRegionLabels() = default;
  int GetNx() const { return m_nx; }
  int GetNy() const { return m_ny; }
  // x from -1 to nx, y from -1 to ny.
  LONG At(int x, int y) const { return m_cells[Index(x, y)]; }
  LONG& At(int x, int y) { return m_cells[Index(x, y)]; }
  void Reset(int nx, int ny);

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(m_nx + 2) * static_cast<size_t>(y + 1) + static_cast<size_t>(x + 1);
  }
  int m_nx = 0;
  int m_ny = 0;
  std::vector<LONG> m_cells;
};

// Every 4-connected region of the value gets its own label, 33, 34, ... in raster order of its first
// cell; each label goes to labels and that first cell to seeds. A region grows through the interior
// rows and may pass through the border columns, as CMask::FloodFillInterior does. The mask itself
// is not changed. Returns the number of regions.
INT_PTR MaskLabelRegionsOfValue(const CMask& mask, BYTE value, CMaskRegionLabels& grid, std::vector<LONG>& labels,
                                std::vector<POINT>& seeds);
// The same, writing the labels into the cells (33 upward, never the value itself). When more
// regions remain than byte labels, they keep the value and the result is FALSE.
BOOL MaskLabelRegionsOfValueInPlace(CMask& mask, BYTE value, CByteArray& labels, std::vector<POINT>& seeds);

// Outline of the region holding the label around start (x, y), as a closed polygon of cell corners
// with the points of straight runs left out. A start of (-1, -1) asks for the first cell holding the
// label in the rectangle (left..right, top..bottom inclusive). FALSE, with the points empty, when no
// such cell exists or the start does not hold the label.
BOOL MaskTraceRegionContour(const CMask& mask, const RECT& rect, BYTE label, POINT start, TContour& points);
BOOL MaskTraceRegionContour(const CMaskRegionLabels& grid, const RECT& rect, LONG label, POINT start, TContour& points);

// Outlines of all regions of MASK_MEASURED inside the rectangle (left..right, top..bottom inclusive;
// (0, 0, nx, ny) stands for the whole mask), then of the holes they enclose (cells of
// MASK_NOT_MEASURED not connected to the rectangle's edge; holeValue marks the outside meanwhile and
// must differ from MASK_NOT_MEASURED). Corners are in the mask's coordinates. FALSE, with nothing
// added, when the rectangle leaves the mask.
BOOL MaskExtractContours(const CMask& mask, const RECT& rect, BYTE holeValue, std::vector<TContour>& contours);

// Each outline of MaskExtractContours becomes a copy of the template shape (a free polygon is
// emptied first) with the corners as fractions x / nx, y / ny of the matrix; the copies, owned by
// the list, are appended to it. FALSE when the matrix is null or the extraction fails.
BOOL MaskAppendContourSnakes(const CMask& mask, CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pMatrix,
                             const RECT& rect, BYTE holeValue);
