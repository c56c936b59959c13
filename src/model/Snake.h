// Selection shapes ("snakes"): outlines drawn on a studiable, kept as real points (fractions 0 to 1 of
// the studiable's X and Y extent, the persistent truth) and as device points (pixels of the view
// that shows them, recomputed from the limits, zoom and window start).
//
// This is the shape base: kinds, points, coordinate conversions, copies, the archive form, hit tests
// and drags. CSnake itself is the free polygon. The fixed shapes (rectangle, ellipse, circle, bars,
// band, spectrum portion, ...) derive from it in views/snakes. The model draws nothing itself: the
// base drawing slots call a table that the drawing library installs (SetSnakeDrawing), so operators
// and kernels link the shapes without any window code.
//
// Kernels read the geometry through the defining points: GetDefiningPointCount with
// GetDefiningPoints / CopyDefiningPoints (also named GetRealPoints / CopyRealPoints). GetPointCount
// is the number of stored points, which differs for some shapes (an ellipse stores two points and
// has three defining points: the end of the Y half-axis, the centre, the end of the X half-axis).
#pragma once

#include <memory>

#include "Collections.h"
#include "Geometry.h"
#include "Object.h"
#include "UserMessage.h"
#include "WinTypes.h"

class CArchive;
class CDC;
class CKXBaseMatrix;
class CMask;

struct CRealPoint {
  double x = 0.0;
  double y = 0.0;
  CRealPoint() = default;
  CRealPoint(double dx, double dy) : x(dx), y(dy) {}
  // Exact comparison, no tolerance.
  bool operator==(const CRealPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CRealPoint& o) const { return !(*this == o); }
};

typedef CArray<CRealPoint, const CRealPoint&> CRealPointArray;
class CSnake;
// The shapes a view or an operator holds.
class CSnakeArray : public CArray<CSnake*, CSnake*> {};

// Kind codes (m_nKind), by which users tell the shape classes apart.
enum ESnakeKind {
  SNAKE_FREE_POLYGON = 0,
  SNAKE_OBLIQUE_SEGMENT = 1,
  SNAKE_HORIZONTAL_SEGMENT = 2,
  SNAKE_VERTICAL_SEGMENT = 3,
  SNAKE_ONE_POINT = 4,
  SNAKE_THREE_POINTS = 5,
  SNAKE_RECTANGLE = 6,
  SNAKE_ELLIPSE = 7,
  SNAKE_RECTANGLE_FIXED_HEIGHT = 8,
  SNAKE_CIRCLE = 9,
  SNAKE_VERTICAL_BAR = 10,
  SNAKE_FREQUENCY_PORTION = 11,
  SNAKE_OBLIQUE_BAR = 12,
  SNAKE_OBLIQUE_BAND = 13,
};

// The result of CSnake::IntersectLine: whether the line crosses the shape, and the crossed stretch as
// parameters 0..1 along the line.
struct TSegmentIntersectionWithSnake {
  int bIntersects = 0;
  double dStart = 0.0;
  double dEnd = 0.0;
};

// Cursors a shape asks for over its handles: the program's cursor resources, or the system's resize
// cursors by their standard ids (the view loads either).
enum ESnakeCursor : UINT {
  SNAKE_CURSOR_SECTOR = 261,
  SNAKE_CURSOR_POINT = 710,
  SNAKE_CURSOR_SEGMENT_START = 711,
  SNAKE_CURSOR_SEGMENT_END = 712,
  SNAKE_CURSOR_BAND_ANGLE = 725,
  SNAKE_CURSOR_BAND_WIDTH = 726,
  SNAKE_CURSOR_SIZENWSE = 32642,
  SNAKE_CURSOR_SIZENESW = 32643,
  SNAKE_CURSOR_SIZEWE = 32644,
  SNAKE_CURSOR_SIZENS = 32645,
  SNAKE_CURSOR_SIZEALL = 32646,
};

// The base drawing of every shape, filled in by the drawing library. Without it the base slots draw
// nothing (and DrawDragOutline answers FALSE).
struct TSnakeDrawing {
  void (*pfnDraw)(CSnake& snake, CDC* pDC, const RECT& rcTarget);
  void (*pfnDrawHandles)(CSnake& snake, CDC* pDC, const RECT& rcTarget);
  BOOL (*pfnDrawDragOutline)(CSnake& snake, CDC* pDC, CPoint ptOffset);
};
void SetSnakeDrawing(const TSnakeDrawing* pDrawing);
const TSnakeDrawing* GetSnakeDrawing();

// Mouse flag of the Ctrl key (MK_CONTROL).
constexpr UINT SNAKE_MK_CONTROL = 0x0008;

class CSnake : public CObject {
  DECLARE_SERIAL(CSnake)
 public:
  CSnake();
  // Typical limits (0, 0, 10000, 10000) or the view's image rectangle, mark handles 1, inner margin
  // 0, zoom 1 and 1, start (0, 0).
  CSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
         CRealPoint ptStart);
  // Every member; the grabbed point becomes 0.
  CSnake(const CSnake& other);
  CSnake& operator=(const CSnake&) = delete;
  ~CSnake() override;

  // Serial schema 3: point count (int32), the points (x, y doubles), limits (4 x int32), selected
  // point, zoom X, zoom Y (int32), window start x, y (doubles), inner margin, mark handles, closed
  // (int32, schema 2 on) and 64 reserved bytes (schema 3 on). A hostile count throws
  // CArchiveException before anything is allocated.
  void Serialize(CArchive& ar) override;

  // A new shape of the same class, owned by the caller.
  virtual CSnake* Clone() const;
  virtual void AddPoints(const CRealPoint* pPoints, int n);
  virtual int GetPointCount() const { return m_nCount; }
  virtual int GetDefiningPointCount() const { return m_nCount; }
  virtual void GetDefiningPoints(CRealPointArray& points) const;
  // pBuffer holds GetDefiningPointCount points.
  virtual void CopyDefiningPoints(CRealPoint* pBuffer) const;
  // Copies the array when its size is the defining count; returns the defining count. Device points
  // and bounds are not updated (callers follow with UpdateDevicePoints and UpdateBounds).
  virtual int SetDefiningPointsFromArray(const CRealPointArray& points);
  virtual void SetDefiningPoints(const CRealPoint* pPoints);
  // Default points inside the visible window; a free polygon starts empty.
  virtual void SetDefaultPoints() {}
  // Bounds of the device points inflated by 4 px; TRUE when they changed (FALSE without points).
  virtual BOOL UpdateBounds();
  // Takes m_nCount points when all lie in the visible window; FALSE (nothing changed) otherwise.
  virtual BOOL SetRealPoints(const CRealPoint* pPoints);

  // Drawing (the table above for the base; a target rectangle other than (0, 0, 0, 0) maps the
  // real points into it without zoom or window).
  virtual void Draw(CDC* pDC, const RECT& rcTarget);
  virtual void DrawHandles(CDC* pDC, const RECT& rcTarget);
  virtual BOOL DrawDragOutline(CDC* pDC, CPoint ptOffset);

  // Moves the whole shape by delta, kept inside the limits; returns TRUE.
  virtual int MoveBy(CPoint delta);
  // An anchored drag moves by the point minus the anchor; 0 (nothing) when no drag is anchored.
  virtual int DragTo(CPoint pt);
  // Point nPoint (1-based) to the device position.
  virtual void MovePoint(int nPoint, CPoint pt);
  // Grabs the handle under the position (m_nGrabbedPoint, 1-based; 0 none).
  virtual BOOL HitTestHandle(CPoint pt);
  // TRUE when a press here moves the whole shape (the free polygon wants Ctrl held).
  virtual BOOL HitTestBody(UINT nFlags, CPoint pt);
  virtual BOOL HitTestInside(UINT nFlags, CPoint pt);
  virtual BOOL SetSelectedPointX(double x);
  virtual BOOL SetSelectedPointY(double y);
  // One edge from a field of the zoom dialog; the base has none.
  virtual BOOL SetEdgeValue(UINT nFieldId, double dValue);
  // The points again from the shape's own parameters; the base has none.
  virtual BOOL RebuildPoints() { return FALSE; }
  virtual BOOL SetSelectedPoint(const CRealPoint& pt);
  virtual void MirrorThroughCentre() {}
  // The cursor over handle nHandle (an ESnakeCursor id).
  virtual UINT GetCursor(int nHandle) const;
  // Whether some cell outside (inside) the shape, as pShapeMask marks it (22 outside, 9 inside),
  // holds the mark in pMask. Both masks have the same size.
  virtual BOOL HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark);
  virtual BOOL HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark);
  // May swap the grabbed handle when the press lies beyond the opposite side (and snap the press).
  virtual BOOL AdjustGrabbedHandle(CPoint& pt);
  virtual BOOL FitToStudiable(const CKXBaseMatrix*) { return FALSE; }
  virtual TSegmentIntersectionWithSnake IntersectLine(CRealPoint a, CRealPoint b);

  // The number of points every record of the class holds (-1: any, the free polygon). An archive
  // with another count is refused, one with none gets the default points.
  virtual int GetStoredPointCount() const { return -1; }

  BOOL RemoveSelectedPoint();
  void ReversePoints();
  // Ignored unless both zooms are positive and the start leaves a whole window inside 0..1; the
  // outline keeps its place on screen and its real points follow the new window.
  void SetZoomWindow(CRealPoint ptStart, int nZoomX, int nZoomY);
  void SetWindowStart(const CRealPoint& ptStart);
  void SetZoomDivisions(int nZoomX, int nZoomY);
  // m_rcBounds, or deflated by 4 px (the points' own extent).
  RECT GetBoundingRect(BOOL bDeflated = FALSE) const;

  void GetRealPoints(CRealPointArray& points) const { GetDefiningPoints(points); }
  void CopyRealPoints(CRealPoint* pBuffer) const { CopyDefiningPoints(pBuffer); }

  // Assignment from another shape: every member, new arrays.
  void CopyFrom(const CSnake& other);

  // Where the shape tells that its points could not grow or shrink for want of memory: the receiver
  // of the view, dialog or operator that edits it (none: the shape keeps its points untold). Copies
  // keep it; an archive does not hold it.
  void SetMessageReceiver(PFN_USER_MESSAGE pfnMessage) { m_pfnMessage = pfnMessage; }
  PFN_USER_MESSAGE GetMessageReceiver() const { return m_pfnMessage; }

  CPoint RealToDevice(const CRealPoint& pt) const;
  CRealPoint DeviceToReal(CPoint pt) const;
  BOOL IsInWindow(const CRealPoint& pt) const;
  // Appends a point (arrays grow by 10). A point at the device position of the last one is not
  // added.
  void AddPoint(const CRealPoint& pt);
  void AddDevicePoint(CPoint pt);
  // Free polygons only: frees both arrays.
  void ClearPoints();
  // 1-based; (0, 0) outside 1..count.
  CRealPoint GetRealPoint(int i) const;
  CRealPoint GetSelectedRealPoint() const { return GetRealPoint(m_nSelectedPoint); }
  const CRealPoint* GetRealPointBuffer() const { return m_pRealPoints.get(); }
  const CPoint* GetDevicePointBuffer() const { return m_pDevicePoints.get(); }
  void UpdateDevicePoints();
  void UpdateRealPoints();
  void SetLimits(const RECT& rcLimits);
  // Multiplies every real x and y, clamps them to 0..1, updates device points and bounds.
  void ScalePoints(double sx, double sy);
  const RECT& GetBounds() const { return m_rcBounds; }
  const RECT& GetLimits() const { return m_rcLimits; }
  int GetKind() const { return m_nKind; }
  BOOL IsClosed() const { return m_bClosed; }

  static constexpr int RESERVED_BYTES = 64;
  static constexpr int CAPACITY_STEP = 10;

  int m_nKind;
  std::unique_ptr<CPoint[]> m_pDevicePoints;     // m_nCapacity slots
  std::unique_ptr<CRealPoint[]> m_pRealPoints;  // m_nCapacity slots
  int m_nCount;
  CPoint m_ptDragAnchor;
  int m_bAnchoredDrag;
  int m_nCapacity;
  RECT m_rcBounds;
  RECT m_rcLimits;
  int m_nGrabbedPoint;   // 1-based, 0 none
  int m_nSelectedPoint;  // 1-based, -1 none
  int m_nZoomX;
  int m_nZoomY;
  CRealPoint m_ptStart;
  int m_bInnerMargin;
  int m_bMarkHandles;
  int m_bShowHandles;
  int m_nMarkedHandle;
  int m_nPenStyle;
  int m_nPenColor;
  int m_nPenWidth;
  int m_bClosed;
  PFN_USER_MESSAGE m_pfnMessage = nullptr;

 protected:
  // Subclass archives: before the archive base's part, the class reference of that base (always
  // written; read from documents of format 2 on, where it must name exactly that class). Returns the
  // subclass's own schema on reading (1 for older documents).
  static UINT SerializeArchiveBase(CArchive& ar, const CRuntimeClass* pBase);
  // The 64 reserved bytes after a subclass's own fields: always written; read when bAlways or the
  // schema is 2 or more.
  static void SerializeReserved(CArchive& ar, UINT nSchema, BOOL bAlways);
  // Throws an archive error unless every value is finite.
  static void RequireFinite(CArchive& ar, const double* pValues, int n);
  // The selected point as an array index, or -1 when it is not 1..count.
  int SelectedIndex() const;
  // The fixed shapes: replaces the points by these n (no point dropped as a repeat), device points
  // and bounds follow.
  void SetFixedPoints(const CRealPoint* pPoints, int n);
  // TRUE when the shape holds the point count its class indexes.
  BOOL HasFixedPoints() const { return m_nCount > 0 && m_nCount == GetStoredPointCount(); }
  // Every interior cell (j, i) with x0 <= j <= x1 and y0 <= i <= y1 (clamped to the masks) where the
  // shape mask holds shapeValue and the mask holds mark.
  // Every interior cell; the cells of the limits' pixel range.
  static BOOL HasMarkAnywhere(const CMask* pMask, const CMask* pShapeMask, BYTE shapeValue, BYTE mark);
  BOOL HasMarkOutsideInLimits(const CMask* pMask, const CMask* pShapeMask, BYTE mark);
  // The selected point's x (bX) or y, tested against the window at its start on the other axis.
  BOOL SetSelectedCoordinate(double v, bool bX);
  static BOOL ScanMasks(const CMask* pMask, const CMask* pShapeMask, BYTE shapeValue, BYTE mark, int x0, int x1,
                        int y0, int y1);

  // Replaces both arrays by new ones of nCapacity slots holding the first nCopy points.
  void Reallocate(int nCapacity, int nCopy);
  void FreePoints();
};

// Plane geometry of the line crossings, on real points.
namespace snake_geometry {
// 1 with the crossing of the lines AB and CD, 0 when they are parallel.
int IntersectLines(const CRealPoint& a, const CRealPoint& b, const CRealPoint& c, const CRealPoint& d, CRealPoint& out);
// TRUE when p lies on the segment AB (within a small tolerance).
BOOL IsPointOnSegment(const CRealPoint& p, const CRealPoint& a, const CRealPoint& b);
// The range of the points' parameters along a->b (0 at a, 1 at b, clamped to 0..1; points behind a
// give 0); 0 and 0 for no points or a on b.
void GetSegmentParameterRange(const CRealPoint& a, const CRealPoint& b, const CRealPoint* pPoints, int n,
                              double& t0, double& t1);
// The crossings of the line AB with the axis-parallel ellipse of centre c and radii rx, ry: 0, 1 or 2.
int IntersectLineWithEllipse(const CRealPoint& c, double rx, double ry, const CRealPoint& a, const CRealPoint& b,
                             CRealPoint& p1, CRealPoint& p2);
// The crossing result from the collected points, as the shapes report it.
TSegmentIntersectionWithSnake CrossingFromPoints(const CRealPoint& a, const CRealPoint& b, const CRealPoint* pPoints,
                                                 int n);
}  // namespace snake_geometry
