/*
 * Helpers for dialogs that show an include/exclude zone: they find template controls by ID and use
 * their rectangles as places for previews, legend swatches and icons. The painting functions draw
 * on the DC the caller passes, so they belong in its paint handling. UndoZoneStepInView links the
 * zone editor to the view, passing on whatever shape and mask the undone step yields.
 */
#include "ZoneDialogParts.h"

#include <map>
#include <utility>

#include "DIB.h"
#include "Dialog.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "SurfaceViewWithSnake.h"
#include "Wnd.h"
#include "ZoneEditor.h"

// On FALSE, rc is left untouched, so callers must test the result before using it.
BOOL ControlRectInDialog(const CWnd* pDialog, UINT nID, RECT& rc) {
  CWnd* item = pDialog ? pDialog->GetDlgItem(static_cast<int>(nID)) : nullptr;
  if (!item) return FALSE;
  CRect r;
  item->GetWindowRect(&r);
  pDialog->ScreenToClient(&r);
  rc = r;
  return TRUE;
}

void EnableDialogItem(CWnd* pDialog, UINT nID, BOOL bEnable) {
  if (CWnd* item = pDialog ? pDialog->GetDlgItem(static_cast<int>(nID)) : nullptr) item->EnableWindow(bEnable);
}

// The point is changed only on a hit: with the frame at (40, 30), a point at (55, 42) becomes (15,
// 12).
CSurfaceView* HitPreviewFrame(const CWnd* pDialog, UINT nFrame, CSurfaceView* pView, POINT* pPoint) {
  RECT rc;
  if (!pView || !pView->m_hWnd || !ControlRectInDialog(pDialog, nFrame, rc) || !CRect(rc).PtInRect(*pPoint))
    return nullptr;
  pPoint->x -= rc.left;
  pPoint->y -= rc.top;
  return pView;
}

namespace {

// Builds a one-row bitmap in which each pixel's index equals its x, so stretching it over the
// control's place shows the palette's ramp from left to right.
void PaintSwatch(CWnd* pDialog, CDC* pDC, UINT nID, const CKXPalette* pPalette) {
  RECT rc;
  if (!pPalette || !ControlRectInDialog(pDialog, nID, rc)) return;
  CDIB dib;
  if (!dib.Create(250, 1, 8)) return;
  for (int x = 0; x < 250; ++x) *dib.GetPixelAddress(x, 0) = static_cast<BYTE>(x);
  RGBQUAD table[250];
  if (!pPalette->BuildColourTable(table, 250)) return;
  dib.SetColorTable(0, 250, table);
  dib.DrawInRect(pDC, rc.left, rc.top, rc.right, rc.bottom, 1, nullptr, FALSE, 253, SRCCOPY, COLORONCOLOR);
}

}  // namespace

void PaintZoneLegend(CWnd* pDialog, CDC* pDC, UINT nIncluded, UINT nExcluded, const CSurfaceViewWithSnakeAndMask* pView) {
  const CKXPalette* included = pView && pView->m_pPalette ? pView->m_pPalette : GetDefaultPseudoColorPalette();
  const CKXPalette* excluded = pView && pView->m_pSecondaryPalette ? pView->m_pSecondaryPalette : GetDefaultPhotoPalette();
  PaintSwatch(pDialog, pDC, nIncluded, included);
  PaintSwatch(pDialog, pDC, nExcluded, excluded);
}

void HideDialogItems(CWnd* pDialog, const UINT* pIds, int n) {
  for (int i = 0; i < n; ++i)
    if (CWnd* w = pDialog->GetDlgItem(static_cast<int>(pIds[i]))) w->ShowWindow(SW_HIDE);
}

BOOL UndoZoneStepInView(CZoneEditor& zone, CSurfaceViewWithSnakeAndMask* pView, int* pShapeKind) {
  // Set before the early return, so the caller reads -1 when nothing was undone.
  if (pShapeKind) *pShapeKind = -1;
  CSnake* shape = nullptr;
  CMask* rebuilt = nullptr;
  if (!pView || !zone.Undo(&shape, &rebuilt)) return FALSE;
  if (shape) {
    // The kind is read before the shape is handed to the view.
    if (pShapeKind) *pShapeKind = shape->GetKind();
    pView->SetSnake(shape);
  }
  if (rebuilt) pView->SetImageMask(rebuilt);
  return TRUE;
}

void PaintDialogIcons(CDialog* pDialog, CDC* pDC, const DialogIcon* pIcons, int n) {
  for (int i = 0; i < n; ++i) {
    // Loaded at their own size once (the default size would blur them), kept for the program's life.
    const int size = pIcons[i].nSize;
    static std::map<std::pair<UINT, int>, HICON> loaded;
    // A new key starts as a null handle, and a failed load leaves it null, so the load is tried
    // again at the next paint.
    HICON& icon = loaded[{pIcons[i].nIcon, size}];
    if (!icon)
      icon = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(pIcons[i].nIcon), IMAGE_ICON, size, size, 0));
    // Only the corner goes through the dialog-unit conversion; the size stays in pixels.
    RECT place{pIcons[i].x, pIcons[i].y, pIcons[i].x, pIcons[i].y};
    pDialog->MapDialogRect(&place);
    if (icon) ::DrawIconEx(pDC->GetSafeHdc(), place.left, place.top, icon, size, size, 0, nullptr, DI_NORMAL);
  }
}
