// The popups the drawn illustrations share: line samples for the thickness and the arrow's head
// pictures, owner-drawn items picked as 54000 and on.
#pragma once

#include "KXMenu.h"

// A horizontal line of the item's pen width.
class CLineSampleMenuItem : public CKXMenuItem {
  DECLARE_DYNAMIC(CLineSampleMenuItem)
 public:
  explicit CLineSampleMenuItem(int nWidth = 1) : m_nWidth(nWidth) {}
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  TPopupDesc* Clone() const override { return new CLineSampleMenuItem(*this); }
  int m_nWidth;
};

// A bitmap of the resources.
class CBitmapMenuItem : public CKXMenuItem {
  DECLARE_DYNAMIC(CBitmapMenuItem)
 public:
  explicit CBitmapMenuItem(UINT nBitmapId = 0) : m_nBitmapId(nBitmapId) {}
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  TPopupDesc* Clone() const override { return new CBitmapMenuItem(*this); }
  UINT m_nBitmapId;
};

// The widths 2, 3 and 4 as items 54000 to 54002.
inline constexpr int kFirstLineThickness = 2;
inline constexpr int kLineThicknesses = 3;
BOOL FillThicknessMenu(CKXMenu& menu, UINT nMenuId);
// The open, outlined and filled heads as items 54000 to 54002.
BOOL FillArrowHeadMenu(CKXMenu& menu, UINT nMenuId);
