// Selection shapes ("snakes"): outlines drawn on a studiable, kept as real points (fractions 0 to 1 of
// the studiable's X and Y extent, the persistent truth) and as device points (pixels of the view
// that shows them, recomputed from the limits, zoom and window start).
//
// This is the shape base as the data model and the kernels need it: kinds, points, coordinate
// conversions, copies and the archive form. CSnake itself is the free polygon. The fixed shapes
// (rectangle, ellipse, circle, bars, band, spectrum portion, ...) derive from it with the views,
// which also add drawing and mouse handling.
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
#include "WinTypes.h"

class CArchive;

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

  void GetRealPoints(CRealPointArray& points) const { GetDefiningPoints(points); }
  void CopyRealPoints(CRealPoint* pBuffer) const { CopyDefiningPoints(pBuffer); }

  // Assignment from another shape: every member, new arrays.
  void CopyFrom(const CSnake& other);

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

 protected:
  // Replaces both arrays by new ones of nCapacity slots holding the first nCopy points.
  void Reallocate(int nCapacity, int nCopy);
  void FreePoints();
};
