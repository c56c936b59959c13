// The slices of a surface: one or two horizontal planes (thresholds) cut the relief into two or
// three slices; for each the share of the measured points whose height lies in it and the void and
// material between its planes. The surface is drawn coloured by slice beside a strip of the slice
// colours carrying a marker per threshold, which the user drags or double-clicks to type; the
// thresholds can also fall on a timer.
#pragma once

#include "DragCursorClip.h"
#include "DIB.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CSliceReserve : public CStudyFrameOf<CSliceReserve, CMetrologyReserve, 200> {
  DECLARE_SERIAL(CSliceReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_AREA, VALUE_VOID_PERCENT, VALUE_MATERIAL_PERCENT, VALUE_VOID_VOLUME, VALUE_MATERIAL_VOLUME,
         VALUE_MEAN_VOID, VALUE_MEAN_MATERIAL, VALUE_COUNT };
  static constexpr UINT kFallingTimer = 41016;

  CSliceReserve();
  CSliceReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CSliceReserve(const CSliceReserve& other);
  ~CSliceReserve() override;

  // Schema 8; 1 to 7 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL OnIdleUpdate() override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  BOOL BuildContextMenu() override;
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;
  virtual BOOL HitTestThreshold(int x, int y);

  void InitDefaults();
  void OrderThresholds();
  void BuildSlicePalette();
  void DrawColorStrip(CDC* pDC, const CRect& frame);
  void DrawThresholdMarkers(CDC* pDC, const CRect& frame);
  void DrawSliceSwatches(CDC* pDC, const CRect& frame);

  const CKXMatrix16* Surface() const;
  // The band right of the plot that holds the strip, the markers and the labels, page coordinates.
  CRect ThresholdBand() const;
  // A threshold's value as its label shows it (without the unit).
  double LabelValue(double t) const;
  // The stored form of a threshold and back (millimetres in the reference, or the fraction).
  double StoredForm(double t) const;
  BOOL FromStoredForm(double v, double& t) const;
  // One step of the falling slices.
  void FallOneStep();
  void StartFalling(UINT nPeriod);
  void StopFalling();
  void Redraw();

  int m_nLowSliceColor = 10;
  int m_nMidSliceColor = 19;
  int m_nHighSliceColor = 33;
  double m_dThreshold1 = 0.25;
  double m_dThreshold2 = 0.75;
  int m_nGrabbedThreshold = 0;
  int m_nNbSlices = 3;
  BOOL m_bFallingSlices = FALSE;
  int m_nAxisDirection = 1;
  BOOL m_bAltitudeInPercent = FALSE;
  CRect m_rcCursorClip;
  CDragCursorClip m_dragClip;
  CPoint m_ptLastMouse;
  CPoint m_ptPreviousMouse;
  BOOL m_bDragging = FALSE;
  double m_dSliceArea[3] = {};
  double m_dVoidPercent[3] = {};
  double m_dMaterialPercent[3] = {};
  double m_dVoidVolume[3] = {};
  double m_dMaterialVolume[3] = {};
  double m_dMeanVoidThickness[3] = {};
  double m_dMeanMaterialThickness[3] = {};
  CDIB m_dibColorStrip;
  // A drag moved a threshold since the last computation: the view's idle time computes.
  BOOL m_bIdleComputePending = FALSE;

 protected:
  void ReleaseClip();
  BOOL Visible(int nValue) const;
  BOOL SetSliceCount(int nSlices);
};

CReserve* NewSliceReserve(CView* pView, const CRect& rect, int nBankPosition);
