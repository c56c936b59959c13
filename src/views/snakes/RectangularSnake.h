// Rectangle shapes on eight handles: the axis-parallel rectangle, the rectangle spanning the whole
// height (a stretch of a profile) and the vertical bar, symmetric about its centre line.
//
// Handles, 1-based, in storage order: 1 TL, 2 TM, 3 TR, 4 RM, 5 BR, 6 BM, 7 BL, 8 LM (corners and
// middles of the edges). The middles sit at the middles of their edges (integer average in device
// pixels), and the rectangle never inverts.
#pragma once

#include "Snake.h"

// Fields of the zoom dialog that CRectangularSnake::SetEdgeValue answers.
enum ERectangleEdgeField : UINT {
  RECT_EDGE_LEFT = 1071,
  RECT_EDGE_TOP = 1072,
  RECT_EDGE_RIGHT = 1034,
  RECT_EDGE_BOTTOM = 1036,
  RECT_EDGE_WIDTH = 1037,
  RECT_EDGE_HEIGHT = 1038,
};

// The y marks by which the fixed-height rectangles span the whole height in any window.
constexpr double FIXED_HEIGHT_TOP_MARK = -0.000001;
constexpr double FIXED_HEIGHT_BOTTOM_MARK = 1.000001;

class CRectangularSnake : public CSnake {
  DECLARE_SERIAL(CRectangularSnake)
 public:
  enum { TL = 0, TM, TR, RM, BR, BM, BL, LM };

  CRectangularSnake();
  CRectangularSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                    CRealPoint ptStart);
  CRectangularSnake(const CRectangularSnake& other) = default;

  // After the CSnake part: m_bFourCorners (int32), 64 reserved bytes (schema 2 on).
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CRectangularSnake(*this); }
  int GetStoredPointCount() const override { return 8; }
  // Two corners (TL, BR), or four (TL, TR, BR, BL) with m_bFourCorners.
  int GetDefiningPointCount() const override { return m_bFourCorners ? 4 : 2; }
  void CopyDefiningPoints(CRealPoint* pBuffer) const override;
  // The eight real points from the defining corners (device points left to the caller).
  void SetDefiningPoints(const CRealPoint* pPoints) override;
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  BOOL UpdateBounds() override;
  // Anywhere in the bounds, no key needed.
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  BOOL SetEdgeValue(UINT nFieldId, double dValue) override;
  // The two corners TL and BR.
  BOOL SetRealPoints(const CRealPoint* pPoints) override;
  UINT GetCursor(int nHandle) const override;
  BOOL HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) override;
  BOOL HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) override;
  BOOL AdjustGrabbedHandle(CPoint& pt) override;
  TSegmentIntersectionWithSnake IntersectLine(CRealPoint a, CRealPoint b) override;

  // From TL: width and height in real coordinates.
  void SetSize(double dWidth, double dHeight);

  int m_bFourCorners;

 protected:
  CPoint& Dev(int i) { return m_pDevicePoints[static_cast<size_t>(i)]; }
  CRealPoint& Real(int i) { return m_pRealPoints[static_cast<size_t>(i)]; }
  const CPoint& Dev(int i) const { return m_pDevicePoints[static_cast<size_t>(i)]; }
  const CRealPoint& Real(int i) const { return m_pRealPoints[static_cast<size_t>(i)]; }
  // Edges in real and device coordinates.
  void SetLeft(double x, LONG dx);
  void SetRight(double x, LONG dx);
  void SetTop(double y, LONG dy);
  void SetBottom(double y, LONG dy);
  // The middle handles back to the middles of their edges.
  void RecentreMiddles();
  void DrawOutline(CDC* pDC);
};

class CRectangularSnakeWithFixedHeight : public CRectangularSnake {
  DECLARE_SERIAL(CRectangularSnakeWithFixedHeight)
 public:
  CRectangularSnakeWithFixedHeight();
  CRectangularSnakeWithFixedHeight(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                                   CRealPoint ptStart);
  CRectangularSnakeWithFixedHeight(const CRectangularSnakeWithFixedHeight& other) = default;

  // After the rectangle's part: 64 reserved bytes (schema 2 on).
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CRectangularSnakeWithFixedHeight(*this); }
  // The corners' x with the y marks of the whole height.
  void CopyDefiningPoints(CRealPoint* pBuffer) const override;
  void SetDefiningPoints(const CRealPoint* pPoints) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  // 6 px squares; never handles 2 and 6 (the height cannot change).
  BOOL HitTestHandle(CPoint pt) override;
  UINT GetCursor(int nHandle) const override;
  BOOL AdjustGrabbedHandle(CPoint& pt) override;
  virtual void DrawSideHandles(CDC* pDC);
};

class CVerticalBarSnake : public CRectangularSnakeWithFixedHeight {
  DECLARE_SERIAL(CVerticalBarSnake)
 public:
  CVerticalBarSnake();
  CVerticalBarSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                    CRealPoint ptStart);
  CVerticalBarSnake(const CVerticalBarSnake& other) = default;

  // After the fixed-height part: 64 reserved bytes, always.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CVerticalBarSnake(*this); }
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  // Both sides move together, mirrored about the centre line, and stay within the limits.
  void MovePoint(int nPoint, CPoint pt) override;
};
