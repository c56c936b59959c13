// The palette list of the palette manager: an owner-drawn list box whose entries show colour ramps.
#pragma once

#include <memory>

#include "Controls.h"

class CDIB;
class CKXPalette;

// What an entry's item data points to: the stored palette and its edited copy (null when not edited).
struct TPalettePair {
  CKXPalette* pStored = nullptr;
  CKXPalette* pEdited = nullptr;
};

class CKXPaletteListBox : public CListBox {
  DECLARE_DYNAMIC(CKXPaletteListBox)

 public:
  static constexpr int kItemHeight = 25;
  static constexpr int kRampLength = 250;

  CKXPaletteListBox();
  ~CKXPaletteListBox() override;

  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<CDIB> m_pRamp;  // 250 x 1, pixel i holds colour index i
};

// TRUE when the entry's stored palette exists and the document keeps it.
BOOL IsItemPaletteFlagged(int nIndex, CKXPaletteListBox* pList);
