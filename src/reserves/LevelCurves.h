// Level (contour) lines of a surface drawn into a new 8-bit bitmap, over a plain background or over the
// surface's pseudo-colour image. Lines follow the boundaries of the samples' pixel cells, with diagonals
// where a line passes a cell corner, so that a line never leaves the cell grid.
#pragma once

#include <memory>

#include "WinTypes.h"

class CDC;
class CDIB;
class CKXMatrix16;
class CPen;
class CZAxisDisplayPrefs;

class CLevelCurves {
 public:
  CLevelCurves();
  virtual ~CLevelCurves();
  CLevelCurves(const CLevelCurves&) = delete;
  CLevelCurves& operator=(const CLevelCurves&) = delete;

  void Setup(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pMatrix, int nWidth, int nHeight, BOOL bImage);
  // A new bitmap owned by the caller, or null. nLineColor: the standard colour of entry 253 (the single
  // line colour over an image, the background otherwise).
  CDIB* Draw(CDC* pDC, int nLineColor, int nLevelCount);

  // the most levels that keep one colour-table index per level below the background entries
  static constexpr int kMaxLevels = 248;

 protected:
  struct TCrossing {
    BOOL bCrosses = FALSE;
    int nColor = 0;
    LONG nLevel = 0;
  };
  // the band of a sample: (s - base) / level step, integer division
  long long Band(LONG s) const;
  TCrossing Crossing(LONG s1, LONG s2) const;
  TCrossing CrossingDown(LONG s, LONG lower) const;
  void TraceLevels(CDC* pDC);
  void AnalyseRing(int i, int j);
  void DrawCellSides(CDC* pDC, int i, int j);
  int SetLevelFromEdges() const;
  void DrawSegment(CDC* pDC, int nColor, int x0, int y0, int x1, int y1);
  void CellCorners(int i, int j, int& x0, int& y0, int& x1, int& y1) const;

  const CKXMatrix16* m_pMatrix = nullptr;
  int m_nWidth = 0, m_nHeight = 0;
  int m_nLevels = 0;
  LONG m_nLevelStep = 1;
  int m_nColorStep = 1;
  int m_nCurrentLevel = 0;
  double m_dXScale = 0, m_dYScale = 0;
  LONG m_nBase = 0;
  // the four sides of the cell: up, down, right, left
  TCrossing m_U, m_D, m_R, m_L;
  // the ring around it, e1 to e8 (index 0 unused)
  TCrossing m_E[9];
  std::unique_ptr<CZAxisDisplayPrefs> m_pPrefs;
  BOOL m_bImage = FALSE;
  std::unique_ptr<CPen[]> m_pPens;  // 255: 0..n-1 the levels, 253 the single line colour
};

// The level curves of a surface as a bitmap of nWidth x nHeight: bImage draws them in the single colour
// nLineColor over the surface image, else in the level colours over a background of that colour;
// |nLevelCount| - 1 levels. With a mask (and a line colour other than 7) the non-measured points take the
// standard colour nNonMeasuredColor (-1: the user's setting). A new bitmap owned by the caller, or null.
CDIB* MakeLevelCurvesImage(const CKXMatrix16* pMatrix, int nWidth, int nHeight, const CZAxisDisplayPrefs* pPrefs,
                           BOOL bImage, int nLineColor, int nLevelCount, int nNonMeasuredColor);
