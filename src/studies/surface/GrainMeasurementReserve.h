// The measurement of one grain of a binary image: the image with its grains in one colour; a click
// selects the grain under the pointer, draws it in a highlight colour and lists its measures, which
// the document's results also receive.
#pragma once

#include "GrainMeasures.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CBinaryMatrix;

class CGrainMeasurementReserve : public CStudyFrameOf<CGrainMeasurementReserve, CMetrologyReserve, 180> {
  DECLARE_SERIAL(CGrainMeasurementReserve)
 public:
  // The displayed values, in their order.
  enum {
    VALUE_NUMBER,
    VALUE_AREA,
    VALUE_PERIMETER,
    VALUE_EQUIVALENT_DIAMETER,
    VALUE_MEAN_DIAMETER,
    VALUE_MIN_MAX_DIAMETER,
    VALUE_MIN_MAX_ANGLE,
    VALUE_FORM_FACTOR,
    VALUE_ASPECT_RATIO,
    VALUE_ROUNDNESS,
    VALUE_COMPACTNESS,
    VALUE_ORIENTATION,
    VALUE_COUNT
  };

  CGrainMeasurementReserve();
  CGrainMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CGrainMeasurementReserve(const CGrainMeasurementReserve& other);
  ~CGrainMeasurementReserve() override;

  // Schema 11; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // Rebuilds the grain image with the selection highlighted; 1 when there is an image.
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  // The grain image keeps its own colour table: a palette never reaches it.
  BOOL SetPalette(CKXPalette* pPalette) override;
  virtual void DrawResultsList(CDC* pDC, const CRect& rect);

  void InitDefaults();
  // The bound binary image, or null.
  CBinaryMatrix* BinaryImage() const;
  // Where the image is drawn, in page coordinates: the graph shrunk to the image's aspect.
  CRect GetImageRect() const;
  // The label under a page point of the image rectangle (right and bottom edges excluded); -1 outside.
  LONG LabelAt(CPoint page) const;
  BOOL Visible(int nValue) const;

  int m_GrainBkColor = 0;
  int m_FrColor = 11;
  int m_GrainColor = 24;
  CGrainMeasures m_Grain;
};

CReserve* NewGrainMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition);
