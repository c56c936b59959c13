// The gauge level meter: a vertical bar with warning zones at both ends, the level as a coloured
// mark, and an optional scale on its left. The slider's range and position carry the level; the
// meter draws itself and takes no input.
#pragma once

#include "Axis.h"
#include "Controls.h"

class CDC;

class CIIVueMetre : public CSliderCtrl {
 public:
  static constexpr COLORREF kBackground = RGB(100, 100, 100);
  static constexpr COLORREF kTopZone = RGB(170, 0, 0);
  static constexpr COLORREF kBottomZone = RGB(0, 0, 180);
  static constexpr COLORREF kHigh = RGB(255, 0, 0);
  static constexpr COLORREF kLow = RGB(0, 0, 255);
  static constexpr COLORREF kInRange = RGB(0, 255, 0);

  CIIVueMetre();
  ~CIIVueMetre() override;

  // A disabled child over the rectangle.
  BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);
  // Takes the place of the dialog's item: its rectangle and id.
  BOOL CreateOverItem(CWnd* pDialog, UINT nID);
  // Sets the position, and redraws, when it differs.
  void SetLevel(int nValue);
  void SetLevelFlag(BOOL bLevel) { m_bLevel = bLevel; }
  void SetScaleFlag(BOOL bScale) { m_bScale = bScale; }
  // The meter's rectangle inside the client rectangle (the right half below the scale's margins when
  // the scale is shown).
  CRect MeterRect(const CRect& rcClient) const;
  void Draw(CDC* pDC, const CRect& rcClient);

  CAxis m_Scale;
  BOOL m_bScale = FALSE;
  BOOL m_bLevel = TRUE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  LRESULT OnGetPos(WPARAM, LPARAM);
  LRESULT OnSetPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetRange(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetRangeMin(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetRangeMax(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetRangeMin(WPARAM, LPARAM);
  LRESULT OnGetRangeMax(WPARAM, LPARAM);

  int m_nPos = 0;
  int m_nMin = 0;
  int m_nMax = 100;
};
