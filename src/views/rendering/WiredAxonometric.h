// The wire pseudo-3-D drawing: a mesh or a family of curves drawn from the nearest scan line to the
// farthest, with hidden lines removed by a floating horizon (a pixel is drawn only where it rises above
// every line drawn before it in its bitmap column).
#pragma once

#include "Axonometric.h"

class CWiredAxonometric : public CAxonometric {
 public:
  CWiredAxonometric();
  ~CWiredAxonometric() override;

  void InitWired(const CKXMatrix16* pSurface, int nAzimuth, int nElevation, int nWidth, int nHeight, int nStep);
  // A new bitmap (owned by the caller), or null without surface or bitmap. Modes 1 and 6 draw the mesh,
  // the others curves along the scan lines; 6 and 7 in black (255), the others in height colours.
  CDIB* Render(CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nMode, int nBackground, int nSecond);
  void DrawSides(CDIB* pDIB, CDC* pDC, int nStep, LONG nLow, LONG nHigh) override;
  // The horizon-tested walk from a to b; bVisible clear: a segment falling to the floor at a
  // non-measured point.
  void DrawWireSegment(const TAxoPoint& a, CDIB* pDIB, const TAxoPoint& b, BOOL bDraw, BOOL bVisible);
  void AdvanceHorizon(int nFirst, int nLast);

  std::vector<int> m_lowerHorizon, m_upperHorizon;

 private:
  BOOL IsMesh() const { return m_nRenderingMode == 1 || m_nRenderingMode == 6; }
  // A segment between two samples: to the floor when one end is non-measured, nothing when both are.
  void DrawSampleSegment(const TAxoPoint& a, BOOL aValid, const TAxoPoint& a0, const TAxoPoint& b, BOOL bValid,
                         const TAxoPoint& b0, CDIB* pDIB);
  int m_nLineLeft = 0, m_nLineRight = -1;
};
