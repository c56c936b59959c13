// "Texture Isotropy" of a surface: the upper half of the normalised autocorrelation of its form-removed
// heights cut at a threshold into two colours, the outline of the central lobe, a half-disc direction
// grid, and a colour strip on which the user drags the threshold; isotropy, periodicity, period and
// direction of period in the results.
#pragma once

#include <memory>

#include "DragCursorClip.h"
#include "Collections.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CBinaryMatrix;
class CDIB;
class CKXMatrix16;

// The isotropy frame's colours, threshold and last values: what a copy takes over.
struct TIsotropyOptions {
  // A value not computed yet.
  static constexpr double kNotComputed = -1.0;

  int m_nCentralLobeColor = 32;
  int m_nLowSliceColor = 11;
  int m_nHighSliceColor = 10;
  double m_nHighThreshold = 0.2;
  int m_nStored1 = 2, m_nStored2 = 1;
  double m_dIsotropy = kNotComputed;
  double m_dPeriodicity = kNotComputed;
  double m_dPeriod = kNotComputed;
  double m_dDirection = kNotComputed;
};

class CIsotropyReserve : public CStudyFrameOf<CIsotropyReserve, CMetrologyReserve, 200, 200>,
                         public TIsotropyOptions {
  DECLARE_SERIAL(CIsotropyReserve)
 public:
  enum { VALUE_ISOTROPY, VALUE_PERIODICITY, VALUE_PERIOD, VALUE_DIRECTION, VALUE_COUNT };
  static constexpr int kStripTextWidth = 60;

  CIsotropyReserve();
  CIsotropyReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CIsotropyReserve(const CIsotropyReserve& other);
  ~CIsotropyReserve() override;

  // Schema 5; 1 to 4 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;
  BOOL CanSetVerticalScale() const override { return FALSE; }
  // Whether the page point lies within 5 pixels of the threshold's height on the strip's area.
  virtual BOOL HitTestThreshold(const CPoint& pt);

  BOOL ComputeAutocorrelation();
  BOOL BuildCentralLobe();
  BOOL ComputeIsotropyResults();
  // Column and row of the highest point above the centre row outside the central lobe (of equal
  // ones, the nearest the centre); (0, 0) and pFound FALSE when there is none.
  CPoint FindSecondaryPeak(BOOL* pFound = nullptr) const;
  void UpdateSliceColourTable();
  // The Z range of the half autocorrelation in its Z length unit, and its lowest and highest level.
  double ThresholdRange() const;
  double ThresholdMin() const;
  double ThresholdMax() const;
  // The strip's split: round(threshold / range x 249), 0 for a range of 0.
  int SliceSplit() const;
  // The full graph area (the strip's margin kept inside it), page coordinates.
  CRect FullGraphArea() const;
  // The threshold's height in the full graph area, as the marker draws it.
  int MarkerY(const CRect& area) const;
  void PlaceLobeOutlines(const CRect& image);

  std::unique_ptr<CKXMatrix16> m_pAutocorrelation;
  std::unique_ptr<CKXMatrix16> m_pClamped;
  std::unique_ptr<CKXMatrix16> m_pHalf;
  std::unique_ptr<CBinaryMatrix> m_pLobeImage;
  CObList m_LobeOutlines;
  std::unique_ptr<CDIB> m_pStrip;
  int m_nDragState = 0;
  BOOL m_bHover = FALSE;
  CPoint m_ptLast, m_ptPrevious;
  CRect m_rcDrag;
  CDragCursorClip m_dragClip;

 private:
  void SetDefaults(BOOL bDescriptors);
  void DeleteAutocorrelations();
  void ReleaseClip();
};

CReserve* NewIsotropyReserve(CView* pView, const CRect& rect, int nBankPosition);
