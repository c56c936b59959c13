/*
 * Fills and draws two small popups, one of line samples and one of arrow head pictures. A filler
 * empties the menu, creates the popup and appends its items with consecutive commands from
 * KX_FIRST_AUTO_COMMAND, so a picked command minus that base is the row. Windows then has each
 * item measured and drawn through the overrides here.
 */
#include "IllustrationMenus.h"

#include "DC.h"
#include "GdiObject.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CLineSampleMenuItem, CKXMenuItem)
IMPLEMENT_DYNAMIC(CBitmapMenuItem, CKXMenuItem)

namespace {

constexpr int kSampleWidth = 60;
// Measuring and drawing both start the sample after this column, so a change here moves both
// together.
constexpr int kIconColumn = 30;

BOOL BuildPopup(CKXMenu& menu, UINT nMenuId) {
  menu.DestroyAll();
  menu.m_nMenuId = nMenuId;
  menu.m_bPopup = TRUE;
  return menu.CreatePopupMenu();
}

}  // namespace

void CLineSampleMenuItem::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  lpMIS->itemWidth = kIconColumn + kSampleWidth + 12;
  lpMIS->itemHeight = 20;
}

void CLineSampleMenuItem::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  DrawBackground(lpDIS, pDC, false);
  DrawIconSquare(lpDIS, pDC);
  const CRect rc(lpDIS->rcItem);
  const int y = (rc.top + rc.bottom) / 2;
  // Centres the line on the row: with y at 10 and a width of 3, it starts at 9 and covers 9 to 11.
  const int top = y - m_nWidth / 2;
  pDC->FillSolidRect(rc.left + kIconColumn, top, kSampleWidth, m_nWidth, ::GetSysColor(COLOR_MENUTEXT));
}

void CBitmapMenuItem::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  lpMIS->itemWidth = kIconColumn + 52;
  lpMIS->itemHeight = 20;
  CBitmap bmp;
  BITMAP bm{};
  // If the picture cannot be loaded, the item keeps the size of 82 by 20 set above.
  if (bmp.LoadBitmap(m_nBitmapId) && bmp.GetBitmap(&bm)) {
    lpMIS->itemWidth = static_cast<UINT>(kIconColumn + bm.bmWidth + 12);
    lpMIS->itemHeight = static_cast<UINT>(bm.bmHeight + 5);
  }
}

void CBitmapMenuItem::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  DrawBackground(lpDIS, pDC, false);
  DrawIconSquare(lpDIS, pDC);
  CBitmap bmp;
  BITMAP bm{};
  // The background is already drawn by now, so a missing picture leaves an empty row.
  if (!bmp.LoadBitmap(m_nBitmapId) || !bmp.GetBitmap(&bm)) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return;
  CBitmap* old = mem.SelectObject(&bmp);
  const CRect rc(lpDIS->rcItem);
  pDC->BitBlt(rc.left + kIconColumn, rc.top + (rc.Height() - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, &mem, 0, 0,
              SRCCOPY);
  // GDI does not delete a bitmap still selected into a device context, so the old one goes back
  // before the destructors run.
  mem.SelectObject(old);
}

BOOL FillThicknessMenu(CKXMenu& menu, UINT nMenuId) {
  if (!BuildPopup(menu, nMenuId)) return FALSE;
  BOOL ok = TRUE;
  for (int i = 0; i < kLineThicknesses; ++i) {
    CLineSampleMenuItem item(kFirstLineThickness + i);
    // A failed append clears the result, but the remaining rows are still tried.
    ok &= menu.AppendItem(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(i), &item, 0);
  }
  return ok;
}

BOOL FillArrowHeadMenu(CKXMenu& menu, UINT nMenuId) {
  if (!BuildPopup(menu, nMenuId)) return FALSE;
  BOOL ok = TRUE;
  const UINT pictures[] = {IDB_ARROW_HEAD_OPEN, IDB_ARROW_HEAD_OUTLINED, IDB_ARROW_HEAD_FILLED};
  for (UINT i = 0; i < 3; ++i) {
    CBitmapMenuItem item(pictures[i]);
    ok &= menu.AppendItem(KX_FIRST_AUTO_COMMAND + i, &item, 0);
  }
  return ok;
}
