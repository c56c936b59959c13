// The "Circle" illustration: an ellipse inscribed in the frame that rings a detail, drawn as one
// clean outline or as a hand-drawn ring of four arcs that do not quite meet.
#pragma once

#include "RectReserve.h"

class CKXMenu;

class CPotatoeReserve : public CRectReserve {
  DECLARE_SERIAL(CPotatoeReserve)
 public:
  static constexpr UINT kSchema = 2;

  CPotatoeReserve();
  CPotatoeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return 30; }
  int GetMinHeight() const override { return 30; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CRectReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void DeleteSettings(const CString& strProfile) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;

  BOOL m_bIsCircle = FALSE;
  int m_Thickness = 3;
  int m_Color = 32;

 protected:
  void InitDefaults();
  BOOL FillPopup(UINT nCommand, CKXMenu*& pMenu) const;
};
