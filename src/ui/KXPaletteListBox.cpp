/*
 * Paints each palette entry as a colour ramp with a black frame around the selected one. A single
 * strip of pixels, filled once with ascending colour indexes, serves all entries, so the entry's
 * palette has to be applied to it before each drawing. The item data of an entry must point to a
 * TPalettePair, or be null for an entry without a ramp.
 */
#include "KXPaletteListBox.h"

#include "DIB.h"
#include "KXPalette.h"
#include "MsgMap.h"

IMPLEMENT_DYNAMIC(CKXPaletteListBox, CListBox)

BEGIN_MESSAGE_MAP(CKXPaletteListBox, CListBox)
END_MESSAGE_MAP()

CKXPaletteListBox::CKXPaletteListBox() : m_pRamp(std::make_unique<CDIB>()) {
  // The largest index is 249, so each one fits in the byte of an 8-bit pixel.
  if (m_pRamp->Create(kRampLength, 1, 8))
    for (int i = 0; i < kRampLength; ++i) *m_pRamp->GetPixelAddress(i, 0) = static_cast<BYTE>(i);
}

CKXPaletteListBox::~CKXPaletteListBox() = default;

void CKXPaletteListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct) lpMeasureItemStruct->itemHeight = kItemHeight;
}

int CKXPaletteListBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }

void CKXPaletteListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An empty list box asks for drawing with item -1, which has no data to read.
  if (!dis || static_cast<int>(dis->itemID) < 0) return;
  CDC* pDC = CDC::FromHandle(dis->hDC);
  const auto* pPair = reinterpret_cast<const TPalettePair*>(dis->itemData);
  // The edited copy takes precedence, so the list shows changes that are not stored yet.
  const CKXPalette* pPalette = pPair ? (pPair->pEdited ? pPair->pEdited : pPair->pStored) : nullptr;
  const CRect rc(dis->rcItem);
  const bool bSelected = (dis->itemState & ODS_SELECTED) != 0;
  const bool bWhole = dis->itemAction & ODA_DRAWENTIRE;
  const bool bSelChange = dis->itemAction & ODA_SELECT;
  // The ramp: the whole entry, or an entry losing its selection (which removes the frame).
  if (pPalette && m_pRamp->Bits() && (bWhole || (bSelChange && !bSelected))) {
    ApplyPaletteToDIB(kRampLength, pPalette, m_pRamp.get());
    m_pRamp->DrawInRect(pDC, rc.left, rc.top, rc.right, rc.bottom);
  }
  // The 2-pixel pen is centred on the rectangle's edge. Shrinking by 1 keeps the frame inside the
  // entry, where redrawing the ramp covers it again on deselection.
  if (bSelected && (bWhole || bSelChange)) {
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* pOldPen = pDC->SelectObject(&pen);
    CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
    CRect frame(rc);
    frame.DeflateRect(1, 1);
    pDC->Rectangle(&frame);
    // The pen is destroyed at the end of this block, so it must be out of the device context by
    // then.
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
  }
}

BOOL IsItemPaletteFlagged(int nIndex, CKXPaletteListBox* pList) {
  if (!pList || nIndex < 0 || nIndex >= pList->GetCount()) return FALSE;
  const auto* pPair = static_cast<const TPalettePair*>(pList->GetItemDataPtr(nIndex));
  return pPair && pPair->pStored && pPair->pStored->IsKeptInDocument();
}
