// "Averaged Power Spectrum Density" of a profile or a surface: the density averaged over sections,
// against the wavelength, its first part shown by a zoom in powers of two with the area under the
// curve filled, and up to ten peaks labelled with their wavelength and amplitude above the graph.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CKXMatrix16;

// The density frame's filling, averaging, zoom and peaks: what a copy takes over.
struct TDSPOptions {
  int m_FillingColor = 27;
  int m_Iterations = 5;
  int m_Smoothing = -1;
  int m_bWithDimensions = 1;
  int m_Zoom = -1;
  int m_nMaxZoom = 0;
  int m_nPeakCount = 0;
  int m_bUseWindowFunction = 0;
};

class CDSPReserve : public CStudyFrameOf<CDSPReserve, CMetrologyReserve, 400, 200>, public TDSPOptions {
  DECLARE_SERIAL(CDSPReserve)
 public:
  static constexpr int kMaxPeaks = 10;
  static constexpr int kSmoothingWidths[9] = {0, 3, 5, 7, 11, 17, 25, 37, 55};

  CDSPReserve();
  CDSPReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  // The copy computes at once.
  CDSPReserve(const CDSPReserve& other);
  ~CDSPReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  CString GetTitle() const override;
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  BOOL CanSetVerticalScale() const override { return FALSE; }
  CKXMatrix16* GetMatrix() const override { return m_pZoomedSpectrum.get(); }
  CKXObject* GetStudiable() const override;
  virtual void DrawPeakDimensions(CDC* pDC, int left, int top, int right, int bottom, const CRect& results);

  // 1 on success or when there is nothing to compute; 0 when the density could not be computed.
  BOOL ComputePowerSpectrum();
  BOOL ComputeDisplay();
  void FindSpectrumPeaks();
  // The area between the curve and the bottom of the rectangle in the filling colour.
  void FillUnderCurve(CDC* pDC, const CRect& rect);
  // The popups of the zoom, loops and smoothing commands.
  CKXMenu* NewChoiceMenu(UINT nID) const;
  // The width of the smoothing index (0 for none or an index outside the table).
  static int SmoothingWidth(int nIndex);

  int m_Peaks[kMaxPeaks] = {};
  CString m_strMessage;
  std::unique_ptr<CKXMatrix16> m_pSpectrum;
  std::unique_ptr<CKXMatrix16> m_pZoomedSpectrum;
  std::unique_ptr<CKXMatrix16> m_pMovingAverage;
  std::unique_ptr<CKXMatrix16> m_pPeakMask;
  std::unique_ptr<CAxis> m_pBottomAxis, m_pTopAxis, m_pLeftAxis, m_pRightAxis;

 private:
  void SetDefaults();
  // Values outside what the popups offer take "not chosen" or the default.
  void CheckChoices();
  BOOL IsProfile() const;
};

CReserve* NewDSPReserve(CView* pView, const CRect& rect, int nBankPosition);
