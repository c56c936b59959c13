// "Frequency Spectrum" of a surface: the centred amplitude spectrum of its Fourier transform as a
// colour image, a cross-hair that picks one frequency, its periods, wavelength, direction, magnitude
// and phase in the results, a magnifier of the pixels around the cross-hair, and the export of every
// component as text.
#pragma once

#include <memory>

#include "ImageReserve.h"
#include "StudyFrameOf.h"

class CKXComplexMatrix;
class CKXMatrix16;

class CSpectrumReserve : public CStudyFrameOf<CSpectrumReserve, CImageReserve, 200, 240> {
  DECLARE_SERIAL(CSpectrumReserve)
 public:
  enum { VALUE_COORDINATE, VALUE_WAVELENGTH, VALUE_ANGLE, VALUE_MAGNITUDE, VALUE_PHASE, VALUE_COUNT };
  static constexpr double kNoValue = -8888.0;

  CSpectrumReserve();
  CSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CSpectrumReserve(const CSpectrumReserve& other);
  ~CSpectrumReserve() override;

  // Schema 12; 1 to 11 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The transform when stale, then the spectrum image and its bitmap.
  BOOL InvalidateResults() override;
  // The read-outs at the cross-hair, then the results list.
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  BOOL CanSetVerticalScale() const override { return FALSE; }
  void GetMinimumGraphSize(int* pWidth, int* pHeight) const override;

  // The square the spectrum is drawn into, in page coordinates of the frame rectangle.
  CRect GetSpectrumSquare(const CRect& frame) const;
  // Writes every Fourier component of the surface to a text file the user chooses.
  void ExportSpectrum();

  std::unique_ptr<CKXMatrix16> m_pWorkMatrix;
  std::unique_ptr<CKXMatrix16> m_pWindowedMatrix;
  std::unique_ptr<CKXComplexMatrix> m_pTransform;
  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  int m_nMarginLeftCrop = 0, m_nMarginRightCrop = 0, m_nMarginTopCrop = 0, m_nMarginBottomCrop = 0;
  int m_nPendingCursorX = 500, m_nPendingCursorY = 500;  // per mille of the image
  int m_nCursorX = 500, m_nCursorY = 500;
  BOOL m_bCursorChosen = FALSE;  // a point was clicked or moved to: only then are values read out
  double m_dFrequencyX = 0, m_dFrequencyY = 0;  // cycles per step unit
  double m_dPhase = 0;                          // radians
  double m_dMagnitude = 0;
  double m_dWavelength = 0;
  double m_dAngle = 0;  // radians, in [-pi/2, pi/2]
  int m_nDisplayMode = 1;  // 1 amplitude; 2 and 3 kept as read, shown as 1
  BOOL m_bModeLog = TRUE;
  BOOL m_bUseWindowFunction = FALSE;
  BOOL m_bTransformStale = TRUE;

 private:
  void InitSpectrumDefaults();
  void DeleteMatrices();
};

CReserve* NewSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition);
