// The filled pseudo-3-D block: every cell of the (decimated) grid a quadrilateral coloured by height,
// by a slope-and-height shading or by the lit relief, painted from the farthest cell to the nearest;
// non-measured cells become grey walls down to the floor.
#pragma once

#include <memory>

#include "Axonometric.h"

class CContinuousAxonometric : public CAxonometric {
 public:
  CContinuousAxonometric();
  ~CContinuousAxonometric() override;

  void InitContinuous(int nStep, int nHeight, const CKXMatrix16* pSurface, int nAzimuth, int nElevation,
                      int nWidth);
  // A new bitmap (owned by the caller), or null without surface or bitmap. Modes: 2 height colours with
  // the cell edges in 254, 3 height colours, 5 the lit relief (the two doubles are its exaggeration and
  // contrast), others slope-and-height shading.
  CDIB* Render(CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nBackground, int nSecond, double dExaggeration,
               double dContrast);
  void DrawSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh) override;
  // One visited sample at position nPosition of its scan line.
  virtual void DrawFacet(int i, int j, LONG nHeight, int nPosition, CDIB* pDIB);
  virtual void FillFacet(CDIB* pDIB, const TAxoPoint* pPoints, int nColour, int nOffset);
  void DrawEdgeLine(const TAxoPoint& a, const TAxoPoint& b, CDIB* pDIB, BOOL bInterpolate, int nColour);

  std::unique_ptr<CDIB> m_pLitImage;
  int m_nScanType = -1;
  int m_nPreviousColour = 0;
  BOOL m_bLineStarted = FALSE;
  int m_bSmoothing = 0;

 private:
  // Sample indices of the cell's corners: this point, the previous along the line, the previous line's.
  int m_nPrevInner = -1, m_nPrevOuter = -1, m_nInner = 0, m_nOuter = 0;
  std::vector<TAxoPoint> m_linePoints;
  std::vector<int> m_lineValid;
  void CellCorner(int nOuter, int nInner, int& i, int& j) const;
  int FacetColour(const TAxoPoint& C, const TAxoPoint& P, const TAxoPoint& L, const TAxoPoint& Q, int i, int j,
                  LONG nHeight) const;
};
