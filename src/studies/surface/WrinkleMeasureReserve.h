// "Measurement of a wrinkle": the surface as an image on which the user clicks a polygon around a
// furrow; "Measure..." then gives the horizontal and developed areas inside it, the complexity, the
// depth and volume below a cover laid over it, and the perimeter of the polygon.
#pragma once

#include "ContourStudyFrame.h"
#include "StudyFrameOf.h"

class CWrinkleMeasureReserve : public CStudyFrameOf<CWrinkleMeasureReserve, CContourStudyFrame, 210> {
  DECLARE_SERIAL(CWrinkleMeasureReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_HORIZONTAL, VALUE_DEVELOPED, VALUE_COMPLEXITY, VALUE_DEPTH, VALUE_VOLUME, VALUE_PERIMETER, VALUE_COUNT };

  CWrinkleMeasureReserve();
  CWrinkleMeasureReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CWrinkleMeasureReserve(const CWrinkleMeasureReserve& other);
  ~CWrinkleMeasureReserve() override;

  // Schema 12; 1 to 11 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  int GetMinHeight() const override { return GetResultsBandHeight() + 130; }
  BOOL InvalidateResults() override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  virtual BOOL RebuildImage();

  void InitDefaults();
  // Measures the region of the contour; FALSE without a surface or a contour.
  BOOL Measure();
  // The complexity in percent, -8888 when the horizontal area is 0.
  double Complexity() const;
  double Value(int nValue) const override;

  double m_dVolume = 0, m_dDepth = 0, m_dHorizontalArea = 0, m_dDevelopedArea = 0, m_dPerimeter = 0;
  BOOL m_bMeasured = FALSE;

 protected:
  void ContourPasted() override;
  // "Measure...".
  void ButtonReleased() override;
  BOOL HasResults() const override { return m_bMeasured; }
  std::span<const TValueRow> GetValueRows() const override;
  CString ValueUnit(int nValue, const CKXMatrix16* m) const override;
  void ContourEdited() override { m_bMeasured = FALSE; }
  void RefreshResults();
};

CReserve* NewWrinkleMeasureReserve(CView* pView, const CRect& rect, int nBankPosition);
