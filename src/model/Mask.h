// The point mask of a profile or a surface: one byte per point plus a one-cell border ring, row
// after row. Point (x, y), x in 0..nx-1 and y in 0..ny-1, is cell (nx + 2) * (y + 1) + (x + 1); the
// same formula with x = -1 or nx, y = -1 or ny addresses the border. A profile has ny = 1.
//
// Cell values with a meaning: MASK_MEASURED (measured, or inside the chosen region),
// MASK_NOT_MEASURED (non-measured, or outside), MASK_OUTLINE (outline left by drawing a shape) and,
// from 33 up, temporary region labels. Any byte may be stored.
#pragma once

#include <memory>
#include <vector>

#include "Object.h"
#include "UserMessage.h"
#include "WinTypes.h"

class CArchive;
class CByteArray;
class CKXBaseMatrix;
class CMaskRegionLabels;
class CObList;
class CSnake;
struct CRealPoint;

constexpr BYTE MASK_MEASURED = 9;
constexpr BYTE MASK_NOT_MEASURED = 22;
constexpr BYTE MASK_OUTLINE = 4;
constexpr BYTE MASK_FIRST_LABEL = 33;

// A closed outline as cell corners (x, y).
typedef std::vector<POINT> TContour;

class CMask : public CObject {
  DECLARE_SERIAL(CMask)
 public:
  // Cells are left unset: the caller fills them (usually Fill). Throws std::bad_alloc.
  CMask(int nx, int ny);
  CMask(const CMask& other);
  CMask& operator=(const CMask& other);
  ~CMask() override;

  // Serial schema 10. The document of the archive gives the format version and the compression
  // level; a hostile size or stream throws CArchiveException before anything is allocated.
  void Serialize(CArchive& ar) override;
  // Same size and the same cells, border included.
  virtual BOOL IsEqual(const CMask* pOther) const;

  int GetNx() const { return m_nx; }
  int GetNy() const { return m_ny; }
  UINT GetCellCount() const { return m_nCellCount; }
  int GetRowStride() const { return m_nx + 2; }
  BYTE* GetCells() { return m_pCells.get(); }
  const BYTE* GetCells() const { return m_pCells.get(); }

  // Linear index of point (x, y); x from -1 to nx, y from -1 to ny.
  INT_PTR CellIndex(int x, int y) const {
    return static_cast<INT_PTR>(m_nx + 2) * (y + 1) + (x + 1);
  }
  BYTE& Cell(int x, int y) { return m_pCells[CellIndex(x, y)]; }
  BYTE Cell(int x, int y) const { return m_pCells[CellIndex(x, y)]; }
  BOOL IsMeasured(int x, int y) const { return Cell(x, y) == MASK_MEASURED; }

  // A new mask of another size whose interior takes the nearest old interior cell and whose border
  // the old border; a copy when the size is the same. Null when out of memory, after message 293 to
  // the caller's receiver.
  CMask* Resample(int nx, int ny, PFN_USER_MESSAGE pfnMessage) const;

  // ---- whole-mask operations (border included unless "interior" is said) ----
  void Fill(BYTE value);
  void SwapValues(BYTE a, BYTE b);
  // Where the other mask's cell is b this cell becomes a; with bGrowBox the box (x and y from -1 to
  // n) grows around every cell of this mask that holds a afterwards. FALSE when the sizes differ.
  BOOL SetWhereOtherEquals(const CMask& other, BYTE a, BYTE b, RECT* pBox, BOOL bGrowBox);
  BOOL ReplaceWhereOtherEquals(const CMask& other, BYTE a, BYTE b) {
    return SetWhereOtherEquals(other, a, b, nullptr, FALSE);
  }
  // Where not both cells equal b this cell becomes a; the box grows around the cells where both do.
  BOOL KeepWhereBothEqual(const CMask& other, BYTE a, BYTE b, RECT* pBox = nullptr);
  // Cells holding a become b and all others a; with bGrowBox the box grows around each cell set to a.
  void ToggleValue(BYTE a, BYTE b, BOOL bGrowBox, RECT* pBox);
  // True when some cell holds the value in both masks (FALSE when the sizes differ).
  BOOL HasCommonValue(const CMask& other, BYTE value) const;
  // Cells holding the value where the other mask's cell does not become the new value.
  BOOL ReplaceWhereOtherDiffers(const CMask& other, BYTE value, BYTE newValue);
  // Interior only; true for an empty interior.
  BOOL IsUniform(BYTE value) const;
  // Interior cells equal to value.
  INT_PTR CountValue(BYTE value) const;
  // Whether any interior cell holds value (stops at the first).
  BOOL ContainsValue(BYTE value) const;

  // ---- flood fills (4-connected, explicit stack: any region size) ----
  // Over all cells; nCount receives the number of cells changed (0 when the seed holds value).
  void FloodFillCount(int x, int y, BYTE value, INT_PTR& nCount);
  // Rows -1 and ny are never entered (a row run may still reach the border columns).
  void FloodFillInterior(int x, int y, BYTE value);
  // Every cell holding from that is 4-connected to the border becomes to.
  void FloodFromBorder(BYTE from, BYTE to);

  // ---- selection shapes and region outlines (MaskShapes.h tells the rules) ----
  void SetCellClamped(int x, int y, BYTE value);
  void DrawLine(int x0, int y0, int x1, int y1, BYTE value);
  void DrawPolygonOutline(const CRealPoint* pPoints, int n, BYTE value);
  void DrawEllipseOutline(const CRealPoint& p0, const CRealPoint& p1, const CRealPoint& p2, BYTE value);
  void DrawFrequencyPortionOutline(const CRealPoint* pPoints, BYTE value);
  void FillShape(BYTE inside, const CRealPoint* pPoints, int n, BYTE outline, BYTE outside, INT_PTR& nOutsideCount);
  void SetFromSnake(const CSnake* pSnake, RECT& rect, BYTE inside, BYTE outside);
  void GetShapeBoundingRect(const CRealPoint* pPoints, int n, RECT& rect) const;
  // Labels written into the cells; FALSE when the byte labels ran out.
  BOOL LabelRegionsOfValue(BYTE value, CByteArray& labels, std::vector<POINT>& seeds);
  // Labels into a separate grid, the mask unchanged; returns the number of regions.
  INT_PTR LabelRegionsOfValue(BYTE value, CMaskRegionLabels& grid, std::vector<LONG>& labels,
                              std::vector<POINT>& seeds) const;
  BOOL TraceRegionContour(const RECT& rect, BYTE label, POINT start, TContour& points) const;
  // Outline (cell corners) of the region of cells equal to the value that holds the start cell, or,
  // with a start of (-1, -1), the first such cell of the box (inclusive) in raster order. 1 with a
  // new array and its count (the array held before is freed first), 0 when no such cell is found.
  int TraceOutline(const RECT& box, std::unique_ptr<POINT[]>& pPoints, int& nCount, BYTE value, int nStartX = -1,
                   int nStartY = -1) const;
  BOOL ExtractContours(const RECT& rect, BYTE holeValue, std::vector<TContour>& contours) const;
  // The 4-connected region (border ring included) of cells equal to the start cell's takes the new
  // value; nCount is the number of cells changed, 0 when the start cell holds it already. Defined
  // with the watershed code that counts islands by it.
  void FloodRelabel(int nRow, int nColumn, BYTE newValue, INT_PTR& nCount) {
    FloodFillCount(nColumn, nRow, newValue, nCount);
  }
  // Appends to the list, for every closed outline (outer rings and holes) of the cells holding the
  // value inside the rectangle (columns and rows, inclusive), a copy of the template whose points
  // are the outline's cell corners as fractions of a matrix of nx x ny points (the mask's size when
  // 0), the mask's cell (0, 0) being point (origin.x, origin.y) of the matrix. FALSE when the
  // rectangle leaves the mask. In the watershed code (shapes).
  BOOL TraceOutlines(BYTE value, const RECT& rect, CSnake& templateSnake, CObList& list, POINT origin = {0, 0},
                     int nx = 0, int ny = 0) const;
  BOOL AppendContourSnakes(CObList& snakes, CSnake& templateSnake, const CKXBaseMatrix* pMatrix, const RECT& rect,
                           BYTE holeValue) const;

  static constexpr int RESERVED_BYTES = 64;

 protected:
  CMask();  // archive creation: a 1 x 1 mask

  void Allocate(int nx, int ny);

  int m_nx;
  int m_ny;
  UINT m_nCellCount;
  std::unique_ptr<BYTE[]> m_pCells;
};

// Grows the non-measured region: every interior cell MASK_NOT_MEASURED of a copy of the mask stamps
// an elliptical element of (2dx+1) x (2dy+1) points into the mask (targets outside the studiable
// skipped). dx = dy = 1 is the centre and its four neighbours.
void DilateMaskWithEllipse(CMask* pMask, int dx, int dy);

// Reads a mask written as an object reference (null allowed). Only a new object of class CMask is
// accepted: another class, or a reference to an object read before (which someone else owns), throws
// CArchiveException. Deletes the mask pMask held, then stores the new one.
void ReadMaskPointer(CMask*& pMask, CArchive& ar);
// The same into an owning pointer.
void ReadMaskPointer(std::unique_ptr<CMask>& pMask, CArchive& ar);

