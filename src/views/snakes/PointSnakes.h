// Small shapes on their own points: one point, three points, a segment and its horizontal and vertical
// variants. They draw and move as the free polygon does; they differ in their default points, their
// body tests, the constrained drags and their cursors.
#pragma once

#include "Snake.h"

class COnePointSnake : public CSnake {
  DECLARE_SERIAL(COnePointSnake)
 public:
  COnePointSnake();
  COnePointSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  COnePointSnake(const COnePointSnake& other) = default;
  // After the CSnake part: 64 reserved bytes (schema 2 on); the same for the classes below.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new COnePointSnake(*this); }
  int GetStoredPointCount() const override { return 1; }
  void SetDefaultPoints() override;
};

class CThreePointsSnake : public CSnake {
  DECLARE_SERIAL(CThreePointsSnake)
 public:
  CThreePointsSnake();
  CThreePointsSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                    CRealPoint ptStart);
  CThreePointsSnake(const CThreePointsSnake& other) = default;
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CThreePointsSnake(*this); }
  int GetStoredPointCount() const override { return 3; }
  void SetDefaultPoints() override;
  // Within 4 px of the line through points 1 and 2 or 2 and 3 (3 and 1 when closed), in the bounds.
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
};

class CObliqueSnake : public CSnake {
  DECLARE_SERIAL(CObliqueSnake)
 public:
  CObliqueSnake();
  CObliqueSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  CObliqueSnake(const CObliqueSnake& other) = default;
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CObliqueSnake(*this); }
  int GetStoredPointCount() const override { return 2; }
  void SetDefaultPoints() override;
  // Within 4 px of the line through the two points, in the bounds.
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  UINT GetCursor(int nHandle) const override;

 protected:
  // Both points as the window fractions (x0, y0) and (x1, y1) give them.
  void SetWindowPoints(double x0, double y0, double x1, double y1);
  // One coordinate of a point follows the mouse (the constrained segments' drags).
  void MoveCoordinate(int nPoint, CPoint pt, bool bX);
  // The whole line to x (bX) or y, within the window.
  BOOL SetLineCoordinate(double v, bool bX);
};

class CHorizontalSnake : public CObliqueSnake {
  DECLARE_SERIAL(CHorizontalSnake)
 public:
  CHorizontalSnake();
  CHorizontalSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                   CRealPoint ptStart);
  CHorizontalSnake(const CHorizontalSnake& other) = default;
  // After the whole oblique part: 64 reserved bytes (schema 2 on).
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CHorizontalSnake(*this); }
  // Only x follows the mouse.
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  // Moves the whole line to y.
  BOOL SetSelectedPointY(double y) override;
};

class CVerticalSnake : public CObliqueSnake {
  DECLARE_SERIAL(CVerticalSnake)
 public:
  CVerticalSnake();
  CVerticalSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  CVerticalSnake(const CVerticalSnake& other) = default;
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CVerticalSnake(*this); }
  // Only y follows the mouse.
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  // Moves the whole line to x.
  BOOL SetSelectedPointX(double x) override;
};
