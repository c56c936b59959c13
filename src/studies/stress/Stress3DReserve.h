// "Stress measurement" on a disc: the difference map of a wafer measured before and after a film was
// deposited, shown as one of four maps (difference, deflection, curvature, stress) on which the user
// draws a zone or two; the results are stresses and radii of curvature over fixed bands of the radial
// lines, along the zone and between two zones, by Stoney's formula.
#pragma once

#include <memory>

#include "DragCursorClip.h"
#include "DiscMatrix.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CSnake;

class C3DStressReserve : public CStudyFrameOf<C3DStressReserve, CMetrologyReserve, 0, 200> {
  DECLARE_SERIAL(C3DStressReserve)
 public:
  // The results, in their order.
  enum {
    RESULT_AVERAGE_STRESS,
    RESULT_MAXIMUM_STRESS,
    RESULT_CENTER_STRESS,
    RESULT_AVERAGE_RADIUS,
    RESULT_MAXIMUM_RADIUS,
    RESULT_CENTER_RADIUS,
    RESULT_LINE_DEFLECTION,
    RESULT_LINE_RADIUS,
    RESULT_LINE_STRESS,
    RESULT_DEFLECTION_DELTA,
    RESULT_RADIUS_DELTA,
    RESULT_STRESS_DELTA,
    RESULT_COUNT
  };
  enum { MAP_DIFFERENCE, MAP_DEFLECTION, MAP_CURVATURE, MAP_STRESS };
  enum { DRAG_NONE, DRAG_SHAPE, DRAG_HANDLE };
  static constexpr UINT kSchema = 4;

  C3DStressReserve();
  C3DStressReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C3DStressReserve(const C3DStressReserve& other);
  ~C3DStressReserve() override;

  // Schema 4 written; 1 to 4 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  int ExecuteTextCommand(const CString& strCommand) override;
  void SetRect(const CRect& rect) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  CKXObject* GetStudiable() const override;
  void GetMinimumGraphSize(int* pWidth, int* pHeight) const override;
  void InitAxisDescriptor() override;

  void SetDefaults();
  // The shapes of the current mode anew, limited to the graph; FALSE for a kind the mode has no shape of.
  BOOL CreateSelectionZones();
  void ComputeStressMaps();
  // K of Stoney's formula for the frame's thicknesses, constant and unit.
  double StressFactor() const;
  // The frame's disc of the kind the study computes on, or null.
  CDiscMatrix* Disc() const;
  double Result(int n) const { return m_dResults[n]; }
  CSnake* SelectionShape() const { return m_pSelection.get(); }
  CSnake* Zone(int n) const { return (n == 0 ? m_pZone1 : m_pZone2).get(); }
  const CDiscMatrix* Map(int nMap) const;
  // The Compute button: centred in the results area, half its width, 34 pixels high.
  CRect GetComputeButtonRect() const;

  int m_nSnakeType = 6;
  int m_b2ZonesMode = 0;
  std::unique_ptr<CSnake> m_pSelection, m_pZone1, m_pZone2;
  int m_bSelectionComplete = 1;
  int m_nDisplayedMap = MAP_STRESS;
  int m_bInterpolated = 1;
  int m_nDiscColor = 4;
  int m_bShowNotch = 1;
  double m_dNotchAngle = 0;
  double m_dElasticity = 1.0;
  double m_dWaferThickness = 1.0;
  double m_dFilmThickness = 0.2;
  CString m_strStressUnit;
  std::unique_ptr<CDiscMatrix> m_pDeflectionMap, m_pRadiusMap, m_pStressMap;
  double m_dResults[RESULT_COUNT];

 private:
  // The shapes the current mode draws and answers the mouse with.
  int ModeShapes(CSnake* shapes[2]) const;
  CRect GraphArea() const;
  void RebuildAfterMapChange();
  void Redraw();
  BOOL EditThicknesses();
  BOOL SelectZones(int nKind, BOOL bTwoZones);
  BOOL Visible(int n) const;

  int m_nDragMode = DRAG_NONE;
  CSnake* m_pDragged = nullptr;
  CPoint m_ptLast;
  BOOL m_bButtonPressed = FALSE;
  CRect m_rcClip;
  CDragCursorClip m_dragClip;
};

CReserve* New3DStressReserve(CView* pView, const CRect& rect, int nBankPosition);
