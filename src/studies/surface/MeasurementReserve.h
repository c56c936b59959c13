// The distance measurement of a surface: the surface as a pseudo-colour image with one measuring
// cursor over it, a point (coordinates), a segment (horizontal distance, height difference,
// oblique distance) or three points (angles). Each move of the cursor refreshes the results list
// and the document's results.
#pragma once

#include <memory>
#include <vector>

#include "DragCursorClip.h"
#include "ExtremumPoints.h"
#include "MetrologyReserve.h"
#include "Snake.h"
#include "StudyFrameOf.h"

class CMeasurementReserve : public CStudyFrameOf<CMeasurementReserve, CMetrologyReserve, 180> {
  DECLARE_SERIAL(CMeasurementReserve)
 public:
  // The displayed values, in their archive and settings order.
  enum {
    VALUE_CURSOR1, VALUE_CURSOR2, VALUE_HORIZONTAL, VALUE_HEIGHT, VALUE_OBLIQUE, VALUE_ANGLE,
    VALUE_MIN, VALUE_MAX, VALUE_CURSOR, VALUE_ANGLE1, VALUE_ANGLE2, VALUE_COUNT
  };
  enum { DRAG_NONE = 0, DRAG_CURSOR = 1, DRAG_POINT = 2 };

  CMeasurementReserve();
  CMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CMeasurementReserve(const CMeasurementReserve& other);
  ~CMeasurementReserve() override;

  // Schema 8; 1 to 7 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void SetRect(const CRect& rect) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;

  virtual void DrawResultsList(CDC* pDC, const CRect& rect);
  virtual void ComputePointResults(int& nColumn, int& nRow);
  virtual void ComputeAngleResults(int& nColumn, int& nRow);
  virtual void ComputeDistanceResults(int& nColumn, int& nRow);

  void InitDefaults();
  BOOL CreateCursorShape(int nType);
  void UpdateCursorLimits();
  static double DirectionAngle(double x, double y);
  // The image rectangle of a frame rectangle: the graph area kept in the studiable's proportions.
  CRect GetImageRect(const CRect& frame) const;
  // The centre of the sample cell under a page point of the image rectangle.
  CPoint SnapToSample(const CRect& image, CPoint pt) const;
  // The point array again from the cursor.
  void RefreshCursorPoints();
  // Results area, results list, document's results.
  void Refresh();
  BOOL Visible(int nValue) const;

  int m_nType;
  std::unique_ptr<CSnake> m_pCursor;
  std::vector<CRealPoint> m_CursorPoints;
  CRect m_rcCursorClip;
  CDragCursorClip m_dragClip;
  CPoint m_ptLastMouse;
  int m_nDragMode = DRAG_NONE;
  CExtremumPoints m_ExtremumPoints;
  BOOL m_bDisplayExtremums = FALSE;
  double m_dHorizontalDistance = 0, m_dHeightDifference = 0, m_dObliqueDistance = 0;
  // The mouse is confined to the image by this frame until the button is released.

 protected:
  void ReleaseClip();
  void DrawCursorDecorations(CDC* pDC, const CRect& image, int d, int nFontSize);
  void RefreshAndRedraw();
  // The descriptors' text styles onto the cells of their values.
  void ApplyValueStyles();
};

CReserve* NewMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition);
