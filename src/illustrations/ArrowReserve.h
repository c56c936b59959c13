// The "Arrow" illustration: a straight or curved line across the frame, horizontal, vertical or
// diagonal, with a head at either end, both or none; the heads are kept inside the frame.
#pragma once

#include "RectReserve.h"

class CKXMenu;

// Where an arrow of a rectangle is drawn: the line's ends (moved so that the heads stay inside and,
// for closed heads, stopped at their base), its control points and the two heads' point lists.
struct TArrowGeometry {
  POINT A{}, B{};    // the ends, moved to keep the heads inside
  POINT C1{}, C2{};  // the curve's control points
  double dHeadLength = 0;
  POINT headA[4]{}, headB[4]{};
  POINT lineA{}, lineB{};  // where the line starts and stops
};

class CArrowReserve : public CRectReserve {
  DECLARE_SERIAL(CArrowReserve)
 public:
  static constexpr UINT kSchema = 2;

  CArrowReserve();
  CArrowReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return 5 * m_Thickness + 20; }
  int GetMinHeight() const override { return 5 * m_Thickness + 20; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CRectReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void DeleteSettings(const CString& strProfile) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;

  // The arrow of these settings in the rectangle with pen width t.
  TArrowGeometry ComputeGeometry(int left, int top, int right, int bottom, int t) const;
  // Heads position 0-3 to the two flags (another value counts as 2).
  void SetArrowPosition(int nPosition);

  int m_KindOfArrow = 1;
  int m_Orientation = 1;
  int m_KindOfHead = 0;
  int m_ArrowPosition = 2;
  BOOL m_bStartHead = FALSE;
  BOOL m_bFinishHead = TRUE;
  int m_Thickness = 3;
  int m_Color = 32;

 protected:
  void InitDefaults();
  BOOL FillPopup(UINT nCommand, CKXMenu*& pMenu) const;
  BOOL Pick(UINT nPopup, int n);
};
