// "Photo Simulation" of a surface: the surface as a monochrome photograph, lit from a chosen direction
// (azimuth, elevation, contrast, intensity) or taken from above in diffused light, with a light that
// can turn on the view's timer and an indicator of its direction while it turns or the button is held.
#pragma once

#include "ImageFrameParts.h"
#include "ImageReserve.h"

class CPhotoReserve : public CImageReserve {
  DECLARE_SERIAL(CPhotoReserve)
 public:
  static constexpr UINT kTurnPeriod = 100;

  CPhotoReserve();
  CPhotoReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CPhotoReserve(const CPhotoReserve& other);
  // The view's timer must not outlive a turning light.
  ~CPhotoReserve() override;

  // Schema 3; 1 and 2 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  // 1 when the light was turning (it stops).
  int Deactivate() override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT, int, int) override {}
  void StopAnimation() override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CImageReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  // Makes the picture at once; FALSE without a surface.
  BOOL InvalidateResults() override;
  BOOL CanSetVerticalScale() const override { return FALSE; }

  // The direction indicator drawn in the bottom-right corner of the rectangle.
  static void DrawLightIndicator(CDC* pDC, const CRect& frame, int nAzimuth, int nElevation);

  TLightSettings m_Light;
  BOOL m_bAlgoMac = TRUE;  // diffused light: no light settings
  BOOL m_bTurning = FALSE;
  BOOL m_bPressed = FALSE;

 private:
  void InitPhotoDefaults();
  void StopTurning();
  void Redraw();
};

CReserve* NewPhotoReserve(CView* pView, const CRect& rect, int nBankPosition);
