// "Series of Images": one member of a series of surfaces at a time, or the mean of the series, in one
// of five renderings (colour image, bands, curves, photograph in diffused or directed light), stepped
// by hand or played on the view's timer, with the member's number and position as a caption.
#pragma once

#include <memory>

#include "ImageFrameParts.h"
#include "ImageReserve.h"

class CKXMatrix16;
class CKXMatrix16Series;

class CImageSeriesReserve : public CImageReserve {
  DECLARE_SERIAL(CImageSeriesReserve)
 public:
  enum { RENDER_IMAGE = 1, RENDER_BANDS = 2, RENDER_CURVES = 3, RENDER_DIFFUSED = 4, RENDER_LIT = 5 };
  static constexpr UINT kCinemaPeriod = 200;
  static constexpr int kLevelItems = 19;  // 2 to 20 levels

  CImageSeriesReserve();
  CImageSeriesReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CImageSeriesReserve(const CImageSeriesReserve& other);
  // The view's timer must not outlive the animation.
  ~CImageSeriesReserve() override;

  // Schema 2; 1 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  // 1 when the animation was stopped.
  int Deactivate() override;
  void StopAnimation() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  // Makes the picture at once; FALSE without a series of surfaces.
  BOOL InvalidateResults() override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;

  CKXMatrix16Series* GetSeries() const;
  int GetMemberCount() const;
  // The matrix shown: the mean image, or the current member (clamped to the series).
  const CKXMatrix16* GetShownMatrix();
  // "Surface # 3 / 10 <axis> = 1 <unit>".
  CString GetMemberCaption() const;
  // The current member moved by one, wrapping at both ends.
  void StepMember(int nDelta);

  int m_nRendering = RENDER_IMAGE;
  BOOL m_bMeanImage = FALSE;
  int m_nCurrent = 0;
  BOOL m_bAnimation = FALSE;
  TLightSettings m_Light;
  int m_nImagePalette = 0;
  int m_nPhotoPalette = 1;
  std::unique_ptr<CKXMatrix16> m_pMin, m_pMax, m_pMean;

 private:
  void InitSeriesDefaults();
  void SetRendering(int nRendering);
  BOOL StopCinema();
  void Redraw();
};

CReserve* NewImageSeriesReserve(CView* pView, const CRect& rect, int nBankPosition);
