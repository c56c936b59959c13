// "Colored Binary Image": a binary image's grains in one colour on a background of another, labelled
// the first time a flat (unlabelled) image is shown. The default study of binary images.
#pragma once

#include "ImageReserve.h"

class CBinaryImageReserve : public CImageReserve {
  DECLARE_SERIAL(CBinaryImageReserve)
 public:
  CBinaryImageReserve();
  CBinaryImageReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CBinaryImageReserve(const CBinaryImageReserve& other);
  ~CBinaryImageReserve() override;

  // Schema 2; 1 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CImageReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  // Makes the picture at once; always TRUE.
  BOOL InvalidateResults() override;
  // The grain picture keeps its own colours whatever the palette.
  BOOL SetPalette(CKXPalette* pPalette) override;
  BOOL CanSetVerticalScale() const override { return FALSE; }

  int m_GrainBkColor = 0;
  int m_FrColor = 11;

 private:
  void InitBinaryDefaults();
};

CReserve* NewBinaryImageReserve(CView* pView, const CRect& rect, int nBankPosition);
