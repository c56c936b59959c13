// "Frequency Spectrum" of a profile: the one-sided amplitude spectrum as bars from the zero frequency
// up, linear or in decibels below the strongest line, zoomed on the low frequencies by powers of two,
// with a cursor line whose wavelength, magnitude and phase the results show.
#pragma once

#include <memory>

#include "DragCursorClip.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CKXComplexMatrix;
class CKXMatrix16;

class C2DSpectrumReserve : public CStudyFrameOf<C2DSpectrumReserve, CMetrologyReserve, 250, 0> {
  DECLARE_SERIAL(C2DSpectrumReserve)
 public:
  enum { VALUE_WAVELENGTH, VALUE_MAGNITUDE, VALUE_PHASE, VALUE_COUNT };
  static constexpr double kNoValue = -8888.0;

  C2DSpectrumReserve();
  C2DSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C2DSpectrumReserve(const C2DSpectrumReserve& other);
  ~C2DSpectrumReserve() override;

  // Schema 6; 1 to 5 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The message that replaces the graph, else the base's title.
  CString GetTitle() const override;
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  BOOL CanSetVerticalScale() const override { return FALSE; }
  CKXMatrix16* GetMatrix() const override { return m_pSpectrum.get(); }
  CKXObject* GetStudiable() const override;

  virtual void DrawResultsList(CDC* pDC, const CRect& frame, const CRect& results);
  // Whether the page point lies within 3 pixels of the cursor line (sets the line-hit flag).
  virtual BOOL HitTestCursorLine(const CPoint& pt);

  // The zoom submenu: one item per zoom level offered.
  CKXMenu* NewZoomMenu() const;
  void ExportSpectrum();
  // The index the cursor stands on and the highest it may reach.
  int CursorLastIndex() const;

  std::unique_ptr<CKXComplexMatrix> m_pTransform;
  std::unique_ptr<CKXMatrix16> m_pSpectrum;
  std::unique_ptr<CKXMatrix16> m_pWindowedMatrix;
  std::unique_ptr<CKXMatrix16> m_pWorkMatrix;
  int m_nStoredFlag = 1;
  BOOL m_bModeLog = FALSE;
  int m_Zoom = 2;
  int m_nMaxZoom = 0;
  BOOL m_bPeak = TRUE;
  double m_dCursorPosition = 0;
  BOOL m_bUseWindowFunction = FALSE;
  BOOL m_bTransformStale = TRUE;
  int m_nCursorIndex = 0;
  double m_dFrequency = 0;  // cycles per mm
  double m_dPhase = 0;
  double m_dMagnitude = 0;
  CPoint m_ptLast;
  int m_nDragState = 0;
  BOOL m_bLineHit = FALSE;
  CRect m_rcClip;
  CDragCursorClip m_dragClip;
  CString m_strMessage;
  std::unique_ptr<CAxis> m_pBottomAxis, m_pTopAxis, m_pLeftAxis, m_pRightAxis;

 private:
  void InitSpectrumDefaults();
  CRect GraphArea() const;
  void ReleaseClip();
};

CReserve* New2DSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition);
