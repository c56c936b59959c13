/*
 * Registers a child window as a tool of the tooltip control by sending TTM_ADDTOOLW with a
 * description whose id is the window's own handle.
 */
#include "KXToolTipCtrl.h"

#include "Resources.h"

IMPLEMENT_DYNAMIC(CKXToolTipCtrl, CToolTipCtrl)

BOOL CKXToolTipCtrl::AddWindowTool(CWnd* pWnd, LPCTSTR lpszText) {
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
  ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
  ti.hinst = AfxGetResourceHandle();
  ti.lpszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}
