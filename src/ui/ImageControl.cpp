/*
 * Shows a bitmap in a child window laid over a placeholder control. Creation takes the
 * placeholder's position and loads the bitmap; each paint looks the placeholder up again by its id
 * and stretches the bitmap to its client size. The object owns the bitmap handle until destruction
 * or the next load.
 */
#include "ImageControl.h"

#include "MsgMap.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CImageControl, CWnd)

BEGIN_MESSAGE_MAP(CImageControl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CImageControl::~CImageControl() {
  // The window goes first, so no paint can use the bitmap after its deletion.
  if (m_hWnd) DestroyWindow();
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
}

BOOL CImageControl::CreateOverControl(CWnd* pParent, UINT nID, UINT nPlaceholder, UINT nBitmap, BOOL bTransparent) {
  if (!pParent || !pParent->m_hWnd) return FALSE;
  CWnd* pPlace = pParent->GetDlgItem(static_cast<int>(nPlaceholder));
  if (!pPlace) return FALSE;
  m_nPlaceholder = nPlaceholder;
  m_nBitmap = nBitmap;
  m_bTransparent = bTransparent;
  CRect rect;
  pPlace->GetWindowRect(&rect);
  pParent->ScreenToClient(&rect);
  if (!CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, rect.left, rect.top,
                rect.Width(), rect.Height(), pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  m_hBitmap = static_cast<HBITMAP>(::LoadImage(nullptr, MAKEINTRESOURCE(nBitmap), IMAGE_BITMAP, 0, 0,
                                               LR_LOADMAP3DCOLORS | (bTransparent ? LR_LOADTRANSPARENT : 0)));
  return m_hBitmap != nullptr;
}

void CImageControl::OnPaint() {
  // Constructed before the early return: it validates the update region, without which WM_PAINT
  // would keep arriving.
  CPaintDC dc(this);
  CWnd* pParent = GetParent();
  CWnd* pPlace = pParent ? pParent->GetDlgItem(static_cast<int>(m_nPlaceholder)) : nullptr;
  if (!m_hBitmap || !pPlace) return;
  CRect rect;
  pPlace->GetClientRect(&rect);
  BITMAP bm{};
  ::GetObject(m_hBitmap, sizeof bm, &bm);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchBlt(0, 0, rect.Width(), rect.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  mem.SelectObject(old);
  if (m_bFrame) {
    dc.MoveTo(rect.left, rect.top);
    // Right and bottom are exclusive, so the last visible pixel is one less.
    dc.LineTo(rect.right - 1, rect.top);
    dc.LineTo(rect.right - 1, rect.bottom - 1);
    dc.LineTo(rect.left, rect.bottom - 1);
    dc.LineTo(rect.left, rect.top);
  }
}
