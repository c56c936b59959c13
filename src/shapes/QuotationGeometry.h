// Geometry of dimension drawing. Dimensions are built in millimetres of the output device, so that
// their lines, gaps and arrows keep one physical size on screen, in bitmaps and on paper. Profile
// millimetres map into device pixels through the window's view; device pixels into device
// millimetres through the device's size and resolution. Angles are in degrees, counter-clockwise on
// the screen (device Y grows downwards).
#pragma once

#include "Snake.h"
#include "WinTypes.h"

class CDC;

// How the user's number settings write a number (significant digits, no trailing zeros): the window
// that shows dimensions reads them.
struct TQuotationNumbers {
  int nSignificantDigits = 3;
  BOOL bNoPad = TRUE;
};

// What a drawing knows of the window and the device.
struct TQuotationView {
  CRealPoint ptCentre;          // profile mm at the middle of the client rectangle
  double dVisibleWidth = 0;     // profile mm
  double dVisibleHeight = 0;    // profile mm
  RECT rcClient{0, 0, 0, 0};    // device pixels
  RECT rcLabels{0, 0, 0, 0};    // where labels are kept (clear of the window's axes); empty: rcClient
  BOOL bIsotropic = TRUE;       // one scale for both axes
  double dMmPerPixelX = 0;      // HORZSIZE / HORZRES
  double dMmPerPixelY = 0;      // VERTSIZE / VERTRES
  TQuotationNumbers numbers;    // of the labels

  // Takes the device's millimetres per pixel; FALSE when it reports 0 for a size or resolution.
  BOOL SetDevice(CDC* pDC);
  // FALSE when a visible extent, the client width or a device factor is not positive: nothing can
  // be drawn without dividing by zero.
  BOOL CanDraw() const;
  // The rectangle labels are kept inside.
  RECT LabelArea() const;
  // Pixels per profile mm.
  double ScaleX() const;
  double ScaleY() const;
};

// Halves away from zero with a 1e-9 bias.
LONG RoundToPixel(double dValue);

CRealPoint ProfileToDeviceMm(const TQuotationView& view, const CRealPoint& p);
CRealPoint DeviceMmToProfile(const TQuotationView& view, const CRealPoint& p);
// A profile displacement scaled into device mm; Y is not turned.
CRealPoint VectorToDeviceMm(const TQuotationView& view, const CRealPoint& v);
double LengthXToDeviceMm(const TQuotationView& view, double dLength);
// A device-mm point to its pixel.
POINT DeviceMmToPixel(const TQuotationView& view, const CRealPoint& p);
// Pixel lengths into device mm, per axis.
CRealPoint PixelsToDeviceMm(const TQuotationView& view, double dx, double dy);

// (o.x + d cos a, o.y - d sin a), a in degrees.
CRealPoint PointAtAngle(double dDistance, double dAngle, const CRealPoint& origin);
// Screen angle of the line from a to b, radians. Quadrant-corrected: (-pi, pi]; else the angle of
// the line within (-pi/2, pi/2). A vertical line gives +pi/2 when b lies above a on the screen,
// -pi/2 when below.
double LineAngleRad(const CRealPoint& a, const CRealPoint& b, BOOL bQuadrant);
// With the current pen, between two device-mm points rounded to pixels.
void DrawLineMm(CDC* pDC, const TQuotationView& view, const CRealPoint& a, const CRealPoint& b);

CRealPoint AddVectors(const CRealPoint& a, const CRealPoint& b);
CRealPoint SubtractVectors(const CRealPoint& a, const CRealPoint& b);
CRealPoint ScaleVector(const CRealPoint& v, double dFactor);
CRealPoint NegateVector(const CRealPoint& v);
double VectorLength(const CRealPoint& v);
// v over its length; (0, 0) stays (0, 0).
CRealPoint NormaliseVector(const CRealPoint& v);
// The unit bisector of two unit directions: (u + v) / 2 normalised; u turned by 90 degrees when the
// two are opposite (both coordinates of the sum below 1e-6).
CRealPoint BisectorOfPair(const CRealPoint& u, const CRealPoint& v);
// Angle of a unit vector in [0, 2 pi) (mathematical orientation of its coordinates); FALSE when its
// length is not 1 within a relative 1e-6.
BOOL VectorAngle(const CRealPoint& v, double& dAngle);
