// Graduated plot axes that frames draw beside their plots: a line with an arrow and an extension,
// major/middle/minor ticks, labels in the application's number format, the unit, an optional dotted grid.
// CLogAxis graduates by decades; CRotaryAxis draws the angular scale of polar graphs.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;
class CDC;

class CAxis : public CObject {
  DECLARE_SERIAL(CAxis)
 public:
  static constexpr int kMaxLabels = 500;

  CAxis();
  ~CAxis() override = default;
  CAxis(const CAxis&) = delete;

  void Serialize(CArchive& ar) override;
  // every field but m_bTitleAbove, the label texts included
  virtual CAxis& operator=(const CAxis& other);
  virtual void DrawHorizontal(CDC* pDC, LPCRECT lpPlot, LPCRECT lpClip, int nZoom, double dStartFraction);
  virtual void DrawVertical(CDC* pDC, LPCRECT lpPlot, LPCRECT lpClip, int nZoom, double dStartFraction);
  // orientation 0 vertical upwards, 1 horizontal rightwards, 2 vertical downwards, 3 horizontal leftwards
  virtual void Reset(int nOrientation);
  virtual void DrawGraduations(CDC* pDC, LPCRECT lpPlot, int nArrowLength, int nMajorLength, int nMiddleLength,
                               int nMinorLength, LPCRECT lpClip);
  virtual void PlaceLabelsAndTitle(CDC* pDC, LPCRECT lpPlot, int nMajorLength, UINT& nAlign, int& x, int& y,
                                   LPCRECT lpClip);
  virtual void ComputeGraduations(int& nCount, int& nFirst, double& dStep, BOOL bFixed);
  virtual int MeasureLabels(CDC* pDC, int& nSpacing, int nCount);

  // The extent of a label's text in the axes' font on the device (printers get their resolution).
  static SIZE GetLabelExtent(CDC* pDC, const CString& strText);
  // the visible span: start, end and |end - start|
  void GetVisibleRange(double& dStart, double& dEnd, double& dVisible) const;
  BOOL IsHorizontal() const { return m_nOrientation == 1 || m_nOrientation == 3; }

  int m_nPosition;     // side of the plot: 0 top, 1 right, 2 bottom, 3 left
  int m_nOrientation;  // see Reset
  BOOL m_bArrow;
  BOOL m_bExtension;
  int m_nExtensionLength;
  BOOL m_bMajorTicks;
  int m_nMajorTickLength;
  BOOL m_bMiddleTicks;
  int m_nMiddleTickLength;  // also the arrow's half-width and the tick-density threshold
  BOOL m_bMinorTicks;
  int m_nMinorTickLength;
  int m_nLabelSide;  // 0 above, 1 right, 2 below, 3 left
  BOOL m_bStoredFlag;
  int m_nMinLabelSpacing;
  BOOL m_bGrid;
  BOOL m_bLabels;
  BOOL m_bIntegerLabels;
  BOOL m_bFixedCount;
  int m_nFixedIntervals;
  double m_dMin;
  double m_dMax;
  CString m_strUnit;
  int m_nAxisColor;  // standard colour indexes
  int m_nTextColor;
  int m_nGridColor;
  BOOL m_bTitleAbove;  // downward vertical axis: unit title above the plot (not archived, not copied)
  int m_nZoom;
  double m_dStartFraction;
  CString m_strLabels[kMaxLabels];

 protected:
  // screen pixels to the device's (printers), by its horizontal or vertical resolution
  static int ScaleX(CDC* pDC, int n);
  static int ScaleY(CDC* pDC, int n);
  static int FontHeight();
  void SerializeAxisPart(CArchive& ar);
};

class CLogAxis : public CAxis {
  DECLARE_SERIAL(CLogAxis)
 public:
  CLogAxis();
  void Serialize(CArchive& ar) override;
  void DrawGraduations(CDC* pDC, LPCRECT lpPlot, int nArrowLength, int nMajorLength, int nMiddleLength,
                       int nMinorLength, LPCRECT lpClip) override;

  BOOL m_bLogScale;
};

class CRotaryAxis : public CAxis {
  DECLARE_SERIAL(CRotaryAxis)
 public:
  CRotaryAxis() = default;
  void Serialize(CArchive& ar) override;
  virtual void DrawRotary(CDC* pDC, LPCRECT lpRect, LPCRECT lpClip);
  virtual void DrawAngularTicks(CDC* pDC, int nPenWidth, int nTickCount, POINT centre, LPCRECT lpRect);
  virtual void DrawAngularLabels(CDC* pDC, int nFontHeight, int nLabelCount, POINT centre, LPCRECT lpRect,
                                 LPCRECT lpClip);
};
