/*
 * A menu item that draws its own copy of a bitmap. The measured size and the drawing both rely on
 * the width and height taken when the bitmap was copied, so these must change together with it.
 */
#include "KXBitmapMenuItem.h"

#include <algorithm>

#include "DC.h"
#include "DIB.h"

IMPLEMENT_DYNAMIC(CKXBitmapMenuItem, CKXMenuItem)

CKXBitmapMenuItem::CKXBitmapMenuItem() = default;

CKXBitmapMenuItem::CKXBitmapMenuItem(const CDIB& bitmap)
    : m_pBitmap(std::make_unique<CDIB>(bitmap)), m_nBitmapWidth(bitmap.Width()), m_nBitmapHeight(bitmap.Height()) {}

// Copies the bitmap itself, since Clone relies on this and each item owns its own.
CKXBitmapMenuItem::CKXBitmapMenuItem(const CKXBitmapMenuItem& other)
    : CKXMenuItem(other),
      m_pBitmap(other.m_pBitmap ? std::make_unique<CDIB>(*other.m_pBitmap) : nullptr),
      m_nBitmapWidth(other.m_nBitmapWidth),
      m_nBitmapHeight(other.m_nBitmapHeight) {}

CKXBitmapMenuItem::~CKXBitmapMenuItem() = default;

void CKXBitmapMenuItem::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (!lpMIS) return;
  // A 16 x 30 bitmap gives 70 x 32; an item without one gives 54 x 24.
  lpMIS->itemWidth = static_cast<UINT>(std::max(m_nBitmapWidth, 0) + 54);
  lpMIS->itemHeight = static_cast<UINT>(std::max(m_nBitmapHeight + 2, 24));
}

void CKXBitmapMenuItem::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || !lpDIS->hDC) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  DrawBackground(lpDIS, pDC, false);
  DrawIconSquare(lpDIS, pDC);
  if (m_pBitmap && m_pBitmap->GetSafeHandle() && m_nBitmapWidth > 0 && m_nBitmapHeight > 0) {
    const CRect rc(lpDIS->rcItem);
    // An item from 0 to 100 gives cx = 53, three pixels right of its middle.
    const int cx = (rc.left + rc.right + 6) / 2, cy = (rc.top + rc.bottom) / 2;
    CDC memory;
    if (memory.CreateCompatibleDC(pDC)) {
      CBitmap* old = memory.SelectObject(m_pBitmap.get());
      pDC->BitBlt(cx - m_nBitmapWidth / 2, cy - m_nBitmapHeight / 2, m_nBitmapWidth, m_nBitmapHeight, &memory, 0, 0,
                  SRCCOPY);
      memory.SelectObject(old);
    }
  }
  pDC->RestoreDC(saved);
}
