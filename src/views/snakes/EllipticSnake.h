// The axis-parallel ellipse and the circle, whose X and Y radii keep a fixed ratio so that it stays a
// true circle on a studiable whose X and Y extents differ. Both keep the rectangle's member and
// archive part, not its eight handles: they hold two points, the top of the ellipse (centre x, top
// y) and its right end (right x, centre y).
#pragma once

#include "RectangularSnake.h"

class CEllipticSnake : public CRectangularSnake {
  DECLARE_SERIAL(CEllipticSnake)
 public:
  enum { TOP = 0, RIGHT = 1 };

  CEllipticSnake();
  CEllipticSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  CEllipticSnake(const CEllipticSnake& other) = default;

  // After the rectangle's part: 64 reserved bytes (schema 2 on).
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CEllipticSnake(*this); }
  int GetStoredPointCount() const override { return 2; }
  // Takes points 0 and 1 of two, 0 and 2 of three (the defining points).
  void AddPoints(const CRealPoint* pPoints, int n) override;
  // The top, the centre and the right end.
  int GetDefiningPointCount() const override { return 3; }
  void CopyDefiningPoints(CRealPoint* pBuffer) const override;
  void SetDefiningPoints(const CRealPoint* pPoints) override;
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  BOOL UpdateBounds() override;
  // The top and the right end.
  BOOL SetRealPoints(const CRealPoint* pPoints) override;
  UINT GetCursor(int nHandle) const override;
  // Only the cells of the limits (the rectangle's inside test, over every cell, holds as it is).
  BOOL HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) override;
  // Two handles, no sides to cross and no edges to set.
  BOOL AdjustGrabbedHandle(CPoint&) override { return TRUE; }
  BOOL SetEdgeValue(UINT, double) override { return FALSE; }
  TSegmentIntersectionWithSnake IntersectLine(CRealPoint a, CRealPoint b) override;

  void SetRadii(double rx, double ry);
  void SetDeviceRadii(int ry, int rx);
  // FALSE (nothing moved) unless the centre lies within the X radius of 0..1 on both axes.
  BOOL MoveCentreTo(CRealPoint c);

 protected:
  RECT BoxOfPoints() const;
  void DrawEllipse(CDC* pDC);
  void TakePoints(const CRealPoint& top, const CRealPoint& right);
};

class CCircularSnake : public CEllipticSnake {
  DECLARE_SERIAL(CCircularSnake)
 public:
  CCircularSnake();
  CCircularSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  CCircularSnake(const CCircularSnake& other) = default;

  // The reference of CRectangularSnake, the whole ellipse part, 64 reserved bytes (schema 2 on); the
  // aspect comes from the points read.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CCircularSnake(*this); }
  void AddPoints(const CRealPoint* pPoints, int n) override;
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  // Moves without any limit.
  int MoveBy(CPoint delta) override;
  // Either radius drags the other along, in the aspect.
  void MovePoint(int nPoint, CPoint pt) override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  // The first and third of the three defining points, without the window test.
  BOOL SetRealPoints(const CRealPoint* pPoints) override;
  TSegmentIntersectionWithSnake IntersectLine(CRealPoint a, CRealPoint b) override;

  // The Y radius follows the new ratio.
  void SetAspect(double dAspect);

  // X radius over Y radius in real coordinates.
  double m_dAspect;

 private:
  // The device aspect of the image (width over height of the limits), 1 for empty limits.
  double DeviceAspect() const;
  void SetAspectFromPoints();
  void ApplyRadii(LONG b, LONG c);
};
