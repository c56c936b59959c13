// "Contour Diagram" of a surface: its level curves, coloured on a plain background or as coloured
// bands between the levels, with a chosen number of levels (m_NbColors holds minus that number).
#pragma once

#include "ImageReserve.h"

class CLevelReserve : public CImageReserve {
  DECLARE_SERIAL(CLevelReserve)
 public:
  // Items of the "Number of slices" popup: 2 to 20 and a filler that pads the second column.
  static constexpr int kLevelItems = 20;

  CLevelReserve();
  CLevelReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CLevelReserve(const CLevelReserve& other);
  ~CLevelReserve() override;

  // Schema 4; 1 to 3 read.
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

  // The number of levels drawn: minus the level count, less one.
  int GetLevelCount() const;
  // The curves of the surface for an image of w x h, as the frame draws them (null without a surface).
  CDIB* MakePicture(int w, int h) const;

  int m_Rendering = 0;  // 0 coloured curves, 1 coloured bands

 private:
  // With the full-scale range, the levels span the heights that hold the surface, not a few spikes.
  void FitRangeToTheSurface();
  void InitLevelDefaults();
  void SetCurveStyle(int nStyle);
  void AfterChange();
};

CReserve* NewLevelReserve(CView* pView, const CRect& rect, int nBankPosition);
