/*
 * Paints a number in a window's top-right corner in a paint cycle of its own. The label is
 * measured in a memory context first, because its rectangle must be invalidated before BeginPaint
 * fixes the clipping region.
 */
#include "KXCornerNumber.h"

#include "GdiObject.h"
#include "MessageBoxes.h"
#include "WndDC.h"
#include "resource.h"

int DrawCornerNumber(CWnd* pWnd, int nNumber) {
  if (!pWnd || !IsWindow(pWnd->m_hWnd)) return 0;
  CDC mem;
  if (!mem.CreateCompatibleDC(nullptr)) return 0;
  CString text;
  text.Format(u" %d ", nNumber);
  CString face = LoadStringById(IDS_FONT_FACE_SANS);
  if (face.IsEmpty()) face = u"ARIAL";
  CFont font;
  font.CreateFont(-10, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, face);
  CFont* old = mem.SelectObject(&font);
  CSize sz = mem.GetTextExtent(text, text.GetLength());
  mem.SelectObject(old);
  CRect rcWnd;
  pWnd->GetWindowRect(&rcWnd);
  // Moves the window rectangle to the origin, so that right and bottom equal its width and height.
  rcWnd.OffsetRect(-rcWnd.left, -rcWnd.top);
  CRect label(rcWnd.right - sz.cx, 0, rcWnd.right, sz.cy);
  // Without this, BeginPaint would clip the text away wherever the corner was not already due for
  // repainting.
  pWnd->InvalidateRect(&label, FALSE);
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(pWnd->m_hWnd, &ps);
  CDC* pDC = hdc ? CDC::FromHandle(hdc) : nullptr;
  if (!pDC) return 0;
  if (pDC->IsPrinting()) {
    ::EndPaint(pWnd->m_hWnd, &ps);
    return 0;
  }
  int saved = pDC->SaveDC();
  pDC->SetBkColor(PALETTERGB(255, 255, 0));
  pDC->SetTextColor(PALETTERGB(0, 0, 255));
  pDC->SetBkMode(TRANSPARENT);
  pDC->SelectObject(&font);
  if (sz.cx < rcWnd.Width() && sz.cy < rcWnd.Height()) pDC->TextOut(rcWnd.Width() - sz.cx, 0, text);
  // Deselects the font before its object is destroyed.
  pDC->RestoreDC(saved);
  ::EndPaint(pWnd->m_hWnd, &ps);
  pWnd->ValidateRect(&label);
  return 1;
}
