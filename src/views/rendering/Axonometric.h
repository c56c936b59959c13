// Pseudo-3-D drawings of a surface into 8-bit bitmaps without OpenGL: the projection of sample
// positions to pixels, its fit into 90 % of the bitmap at any azimuth, the scan-line fill of projected
// quadrilaterals, the block's walls and graduated scales, and the anchors of the extent labels.
// Colour entries: 0..249 heights or shades, 250 walls and non-measured cells, 251 scale bands, 252 box
// edges and ticks, 253 background, 254 floor, mesh and second colour, 255 black wires.
#pragma once

#include <vector>

#include "WinTypes.h"

class CDC;
class CDIB;
class CKXMatrix16;
class CZAxisDisplayPrefs;

// A projected point: bitmap x, bitmap row counted from the bottom, height colour.
struct TAxoPoint {
  int x = 0, y = 0, colour = 0;
};

class CAxonometric {
 public:
  CAxonometric();
  CAxonometric(const CAxonometric&) = delete;
  CAxonometric& operator=(const CAxonometric&) = delete;

  virtual void OnProjectionChanged(int, int, int) {}
  // The colour of the extent labels: the label colour, which the frames set to the contrast colour of
  // their background (the contrast table lives with the window helpers, above this library).
  virtual int GetLabelColour(int nBackground) const;
  virtual ~CAxonometric();
  virtual void DrawSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh) = 0;

  void Init(const CKXMatrix16* pStudiable, int nAzimuth, int nElevation, int nWidth, int nHeight, int nStep);
  // The projection for the angles (degrees) with the current X scale and Z divisor.
  void SetAngles(int nAzimuth, int nElevation);
  void ScaleProjection(double sx, double sy);
  // X and Y rounded to integers; the colour of the height in 0..249 (0 for a flat surface).
  TAxoPoint ProjectPoint(double dColumn, double dRow, double dHeight) const;
  // Projected X and Y to a bitmap column and a row counted from the bottom.
  TAxoPoint ToBitmap(const TAxoPoint& p) const;
  TAxoPoint ProjectToBitmap(double dColumn, double dRow, double dHeight) const {
    return ToBitmap(ProjectPoint(dColumn, dRow, dHeight));
  }
  void ComputeMaxExtent();
  // Z divisor, the fit into 90 % of the bitmap and the centring; FALSE when the surface has a single
  // sample or the bitmap no pixel.
  BOOL FitDrawing(double dCentreHeight);
  // Scan-line fill of the quadrilateral p0 p1 p2 p3 (rows inclusive, columns up to the right bound).
  // With bInnerRows only the rows strictly between the top and bottom rows are filled.
  void FillQuad(CDIB* pDIB, const TAxoPoint* pPoints, int nColour, BOOL bInnerRows = FALSE);
  // Projects the sample at its height and at Z min and, unless it starts a wall, fills the wall
  // between the previous vertical segment and this one in 250.
  void DrawWallSegment(int i, int j, LONG nHeight, CDIB* pDIB, BOOL bStart);
  void DrawScales(CDIB* pDIB, CDC* pDC);
  // The side drawing both drawings share: the front walls in 250, the three visible box edges in 252,
  // the scales, and the background reached from the bitmap's edges in 253.
  void DrawBlockSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh);
  // Anchors in thousandths of the bitmap: Z label, first and second horizontal extent labels.
  void GetLabelAnchors(const CDIB* pDIB, POINT* pAnchors) const;
  // Background reached from the top or bottom of each column, as the first pixel's value, takes nColour.
  static void ReplaceEdgeBackground(CDIB* pDIB, int nColour);
  // The pixel walk of edges: 4-connected, stepping in y while the error term is negative. f(x, y, k, n)
  // is called for step k of n at every pixel, inside the bitmap or not.
  template <class F>
  static void WalkLine(int x0, int y0, int x1, int y1, F&& f);
  // Sets a pixel (row from the bottom) when it lies in the bitmap.
  static void PutPixel(CDIB* pDIB, int x, int y, int nColour);
  static void DrawLine(CDIB* pDIB, const TAxoPoint& a, const TAxoPoint& b, int nColour);

  // The samples visited along one axis: every nStep from 0, and always the last.
  static std::vector<int> ScanIndexes(int n, int nStep);
  // The azimuth in 0..359 (negative azimuths counted from 360).
  int NormalisedAzimuth() const { return ((m_nAzimuth % 360) + 360) % 360; }
  // The height drawn for a sample: Z min at a non-measured point, clamped to lo..hi.
  LONG HeightAt(int i, int j, LONG nLow, LONG nHigh) const;
  BOOL IsMeasuredAt(int i, int j) const;
  // Z range, colour offset and height clamps from the display settings; FALSE without surface.
  BOOL PrepareHeights(const CZAxisDisplayPrefs* pPrefs, LONG& nLow, LONG& nHigh);
  // The heights' clamps and a new bitmap of the output size, every pixel nFill, with the background
  // and second colours in 253 and 254; null without surface, size or memory.
  CDIB* StartRender(const CZAxisDisplayPrefs* pPrefs, int nBackground, int nSecond, int nFill, LONG& nLow,
                    LONG& nHigh);

  const CKXMatrix16* m_pStudiable = nullptr;
  double m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_e = 0;
  std::vector<TAxoPoint> m_rowPoints;
  std::vector<int> m_rowValid;
  int m_nAzimuth = 0, m_nElevation = 0, m_nStep = 1, m_nWidth = 0, m_nHeight = 0;
  int m_nExtentX = 0, m_nExtentY = 0, m_nExtentColour = 0;
  int m_nCentreX = 0, m_nCentreY = 0;
  int m_nOriginX = 0, m_nOriginY = 0, m_nFlipBase = 0;
  double m_dZDivisor = 1.0;
  double m_dXScale = 1.0;
  TAxoPoint m_ptCurrent, m_ptPrevious, m_ptPreviousRow;
  int m_bFirstLine = 1, m_bLineStart = 1, m_bValid = 1;
  int m_nBackgroundColour = 0, m_nLabelColour = 0, m_nSecondColour = 0;
  std::vector<int> m_left, m_right;
  TAxoPoint m_ptWallTop, m_ptWallBottom;
  POINT m_anchors[3]{};
  int m_nPrintScale = 1;
  LONG m_nZRange = 0;
  // The Z min the colours count from (the display's low bound for centred display).
  LONG m_nZMin = 0;
  int m_nRenderingMode = 0;
  int m_bWithScales = 0;
  SHORT m_nColourOffset = 0;
};

template <class F>
void CAxonometric::WalkLine(int x0, int y0, int x1, int y1, F&& f) {
  const long long dx = x1 > x0 ? static_cast<long long>(x1) - x0 : static_cast<long long>(x0) - x1;
  const long long dy = y1 > y0 ? static_cast<long long>(y1) - y0 : static_cast<long long>(y0) - y1;
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  const long long n = dx + dy;
  long long err = dx - dy;
  int x = x0, y = y0;
  for (long long k = 0;; ++k) {
    f(x, y, k, n);
    if (k == n) break;
    if (err < 0) {
      y += sy;
      err += 2 * dx;
    } else {
      x += sx;
      err -= 2 * dy;
    }
  }
}
