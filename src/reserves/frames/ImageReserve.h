// The image frame: a surface as a pseudo-colour image through the frame's palette, kept in the
// studiable's proportions, with graduated axes around it and a colour scale strip. The base of the
// image-like study frames.
#pragma once

#include <memory>

#include "MetrologyReserve.h"

class CAxis;

class CImageReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CImageReserve)
 public:
  CImageReserve();
  CImageReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CImageReserve(const CImageReserve& other);
  ~CImageReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override;
  int GetMinHeight() const override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void CustomizeToolbar() override {}
  // Rebuilds the image; FALSE (no image) unless the studiable is a matrix.
  BOOL InvalidateResults() override;
  void DrawPaletteScale(CDC* pDC, const CRect& strip, int nBkColor, const CRect& frame, int nNMColor) override;
  void UpdateAxes() override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;

  virtual void RefreshImage();
  virtual void CreateImageAxes();

  std::unique_ptr<CAxis> m_pXAxis;
  std::unique_ptr<CAxis> m_pXFrameAxis;
  std::unique_ptr<CAxis> m_pYAxis;
  std::unique_ptr<CAxis> m_pYFrameAxis;
  int m_nLegacyValue = 10;
  BOOL m_bWithGrid = TRUE;

  // Items of the slices submenu: 2 to 20 slices, then continuous colours.
  static constexpr int kSliceItems = 20;

 private:
  void InitImageDefaults();
  // This class's margins, whatever the object's class.
  void OwnMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const;
  void AfterToggle();
};

CReserve* NewImageReserve(CView* pView, const CRect& rect, int nBankPosition);
