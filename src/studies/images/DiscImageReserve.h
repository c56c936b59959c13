// A disc studiable as a square image, filled with interpolated points or with its measured points
// only, inside a rotary graduation. The default study of discs.
#pragma once

#include <memory>

#include "Axis.h"
#include "ImageReserve.h"

class CDiscImageReserve : public CImageReserve {
  DECLARE_SERIAL(CDiscImageReserve)
 public:
  CDiscImageReserve();
  CDiscImageReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CDiscImageReserve(const CDiscImageReserve& other);
  ~CDiscImageReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CImageReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  // The picture is made at the next drawing.
  BOOL InvalidateResults() override;
  virtual void SetInterpolated(BOOL bInterpolated);

  // The picture of the disc for a plot of w x h (null without a disc).
  CDIB* MakePicture(int w, int h) const;

  int m_BkCenterColor = 0;
  BOOL m_bInterpolated = TRUE;
  std::unique_ptr<CRotaryAxis> m_pRotaryAxis;

 private:
  void InitDiscDefaults();
  void Redraw();
};

CReserve* NewDiscImageReserve(CView* pView, const CRect& rect, int nBankPosition);
