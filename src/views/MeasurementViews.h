// Profile views with measure bars: two groups of bar pairs, the half-transparent band of each pair
// from its lowest to its highest sample with the mean, bars and movers dragged by the mouse; the
// step height between the means of two regions.
#pragma once

#include <vector>

#include "List.h"
#include "MeasureBar.h"
#include "ProfileView.h"

class CMeasurementProfileView : public CProfileView {
 public:
  CMeasurementProfileView() = default;

  BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
              double dZoomStart, CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;
  void OnMouseDown(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void OnMouseUp(UINT nFlags, int x, int y) override;

  void InitBars();
  CRect GetPlotRect() const;
  CMeasureBar* GetSelectedBar();
  CBarMover* GetSelectedMover();
  CMeasureBar* HitTestBars(const CRect& rcPlot, int x, int y);
  CBarMover* HitTestMovers(const CRect& rcPlot, int x, int y);
  // Sample index of bar n (1-based) of the second group, -1 without studiable or outside the bars.
  int GetBarSampleIndex(int n) const;
  // Pixel rows of the lowest and highest sample and of the mean between the columns x1 and x2.
  BOOL ComputeBandStatistics(int x1, int x2, int& nLowest, int& nHighest, int& nMean) const;

  BOOL m_bShowSecondGroup = FALSE;
  int m_nPairs1 = 0;
  std::vector<CMeasureBar> m_arrBars1;
  std::vector<CBarMover> m_arrMovers1;
  int m_nPairs2 = 1;
  std::vector<CMeasureBar> m_arrBars2;
  std::vector<CBarMover> m_arrMovers2;
  int m_nDragState = 0;

 protected:
  void DeselectAll();
  void DrawBands(CDC* pDC, const std::vector<CMeasureBar>& bars, DWORD argb);
};

class CStepHeightMeasurementProfileView : public CMeasurementProfileView {
 public:
  CStepHeightMeasurementProfileView() { m_nPairs1 = 2; }
  void Draw(CDC* pDC) override;
  // Millimetres between the means of the regions of bars 1-2 and 3-4; 0 without studiable.
  double ComputeStepHeight() const;
};

// Index of a fraction of a profile of nx points: round(fraction x (nx - 1)) within 0..nx-1.
int FractionToSampleIndex(double dFraction, int nx);

// Helpers over a list of studiable pointers (the identity-card frame's): the data of node n (0-based),
// null past the last node; TRUE when a node holds an object of exactly that class (not derived).
CObject* GetListItemAt(const CObList& list, int n);
BOOL ListContainsClass(const CObList& list, const CRuntimeClass* pClass);
