// The "Palette" illustration: the colour scale of a surface's palette beside its study, as a strip
// (continuous or in bands) with its graduation and, when the surface has non-measured points, a
// swatch labelled "NM".
#pragma once

#include "MetrologyReserve.h"

class CPaletteReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CPaletteReserve)
 public:
  static constexpr UINT kSchema = 4;
  // The slices popup: "2" to "20", then "256" for the continuous scale.
  static constexpr int kSliceItems = 20;
  // Side margin, label band, and the top and bottom margins without and with a mask.
  static constexpr int kSideMargin = 10, kLabelBand = 40, kMargin = 22, kMaskMargin = 30;

  CPaletteReserve();
  // Takes the Z display of the view's current study, so that the scale shows its range.
  CPaletteReserve(CView* pView, const CRect& rect, int nBankPosition);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return 62; }
  int GetMinHeight() const override { return 80; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The frame's own toolbar in the study bar while it is active.
  void ShowPropertiesBar() override;

  // The strip's rectangle in a frame rectangle, unscaled.
  CRect GetStripRect(const CRect& frame) const;
  // Entry k of the slices popup: k + 2 bands, the last the continuous scale.
  void SetSlices(int k);

  BOOL m_bLeft = TRUE;
  int m_nBackColor = 6;
  int m_NmpColor = 25;

 private:
  void InitPaletteDefaults();
  void Redraw();
};
