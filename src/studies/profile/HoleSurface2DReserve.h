// The surface of a hole or peak on a profile: between the two cursors of the two-cursor frame, a
// reference line by one of four methods (the mean line outside the cursors, the water line of the
// lower bank, the line through the bank tops, the line between the cursors' points); the area and
// depth of the profile below it and, for two of them, the area and height above it, filled in the
// graph in the hole and peak colours.
#pragma once

#include "Measurement2DReserve.h"
#include "StudyFrameOf.h"

class CMask;

// The hole frame's settings, looks and last measures: what a copy takes over.
struct THoleSurface2DOptions {
  double m_dMaxHeight = 0, m_dMaxDepth = 0, m_dOutsideArea = 0, m_dHoleArea = 0;
  CString m_strMaxHeightUnit, m_strMaxDepthUnit, m_strOutsideAreaUnit, m_strHoleAreaUnit;
  int m_HoleColor = 32;
  int m_PeakColor = 17;
  double m_dHoleStart = 0, m_dHoleEnd = 0;
  BOOL m_bWithPeaks = TRUE;
  BOOL m_bShowMaxHeight = TRUE;
  BOOL m_bShowOutsideArea = TRUE;
};

class CHoleSurface2DReserve : public CStudyFrameOf<CHoleSurface2DReserve, CMeasurement2DReserve, 200, 0>,
                              public THoleSurface2DOptions {
  DECLARE_SERIAL(CHoleSurface2DReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_MAX_DEPTH, VALUE_HOLE_AREA, VALUE_MAX_HEIGHT, VALUE_OUTSIDE_AREA, VALUE_COUNT };
  enum { METHOD_MEAN_LINE, METHOD_WATER_LINE, METHOD_PEAKS_LINE, METHOD_BETWEEN_BARS };

  CHoleSurface2DReserve();
  CHoleSurface2DReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CHoleSurface2DReserve(const CHoleSurface2DReserve& other);
  ~CHoleSurface2DReserve() override;

  // Schema 10; 1 to 9 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  BOOL ComputeMeasures() override;
  void DrawMeasures(CDC* pDC, const CRect& results, const CRect& frame) override;
  // This study leaves no frame behind on load.
  CReserve* CreateReplacementReserve(const CRect&, int, CView*) override { return nullptr; }

  void InitDefaults();
  // The hole and peak fills of the stretch, from the profile to display, clipped to the graph.
  void DrawHoleAreas(CDC* pDC, const class CKXMatrix16* pDisplayed, const CMask* pMask, const CRect& graph);
  BOOL Visible(int nValue) const;

  int m_nMeanLevel = 0;
  int m_nMethod = METHOD_MEAN_LINE;

 protected:
  void RefreshResults();
};

CReserve* NewHoleSurface2DReserve(CView* pView, const CRect& rect, int nBankPosition);
