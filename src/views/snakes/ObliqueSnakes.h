// Straight strips of a surface: the oblique bar, of constant width, crossing the studiable between
// its two ends (P1, P2) with its width handles (P3, P4) beside the middle of its axis; and the
// oblique band, infinite along its axis, given by a centre, an angle and a half width (P1, P2 the
// angle handles, P3, P4 the width handles, P5 the centre).
#pragma once

#include "MaskShapes.h"
#include "Snake.h"

class CObliqueBarSnake : public CSnake, public IObliqueBarGeometry {
  DECLARE_SERIAL(CObliqueBarSnake)
 public:
  CObliqueBarSnake();
  CObliqueBarSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY, CRealPoint ptStart);
  CObliqueBarSnake(const CObliqueBarSnake& other) = default;

  // After the CSnake part: the orientation (int32, 0 or 1), 64 reserved bytes always.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CObliqueBarSnake(*this); }
  int GetStoredPointCount() const override { return 4; }
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  BOOL UpdateBounds() override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  int GetBarOrientation() const override { return m_nOrientation; }

  // 1: from the top to the bottom of the studiable (the ends move in y); 0: from left to right.
  int m_nOrientation;

 private:
  // Half width in pixels.
  LONG HalfWidth() const;
};

class CObliqueBandSnake : public CSnake, public IObliqueBandGeometry {
  DECLARE_SERIAL(CObliqueBandSnake)
 public:
  CObliqueBandSnake();
  CObliqueBandSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
                    CRealPoint ptStart);
  CObliqueBandSnake(const CObliqueBandSnake& other) = default;

  // After the CSnake part: the angle and the half width (doubles), 64 reserved bytes always.
  void Serialize(CArchive& ar) override;
  CSnake* Clone() const override { return new CObliqueBandSnake(*this); }
  int GetStoredPointCount() const override { return 5; }
  void Draw(CDC* pDC, const RECT& rcTarget) override;
  // The centre stays within the limits: a component that would take it out is dropped.
  int MoveBy(CPoint delta) override;
  void MovePoint(int nPoint, CPoint pt) override;
  void SetDefaultPoints() override;
  // The limits: the band crosses the whole image.
  BOOL UpdateBounds() override;
  BOOL HitTestBody(UINT nFlags, CPoint pt) override;
  UINT GetCursor(int nHandle) const override;
  double GetBandAngle() const override { return m_dAngle; }
  double GetBandHalfWidth() const override { return m_dHalfWidth; }

  // A vertical band over the columns a..b (real x).
  void SetVerticalBand(double a, double b);

  double m_dAngle;       // radians, direction of the axis in real coordinates
  double m_dHalfWidth;   // real coordinates; at most 0.4 after a drag
  static constexpr double kMaxHalfWidth = 0.4;

 private:
  // The five points from the centre, the angle and the half width.
  void PlacePoints(const CRealPoint& c);
};
