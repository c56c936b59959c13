// A menu item that shows a picture beside the icon strip (a pattern, a sample of a drawing style).
#pragma once

#include <memory>

#include "KXMenu.h"

class CDIB;

class CKXBitmapMenuItem : public CKXMenuItem {
  DECLARE_DYNAMIC(CKXBitmapMenuItem)

 public:
  CKXBitmapMenuItem();
  // The item keeps a copy of the bitmap.
  explicit CKXBitmapMenuItem(const CDIB& bitmap);
  CKXBitmapMenuItem(const CKXBitmapMenuItem& other);
  ~CKXBitmapMenuItem() override;

  // Bitmap width + 54 by the larger of its height + 2 and 24.
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  // Background, icon strip, then the bitmap unscaled, centred a little right of the item's middle.
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  TPopupDesc* Clone() const override { return new CKXBitmapMenuItem(*this); }

  std::unique_ptr<CDIB> m_pBitmap;
  int m_nBitmapWidth = 0;
  int m_nBitmapHeight = 0;
};
