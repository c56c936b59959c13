#include "KXHyperLink.h"

#include "DialogServices.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "afxres.h"

IMPLEMENT_DYNAMIC(CKXHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CKXHyperLink, CStatic)
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CKXHyperLink::SetHelpTopic(UINT nTopicId) {
  m_nHelpTopic = nTopicId;
  if (m_hWnd) GetWindowText(m_strText);
}

void CKXHyperLink::AdjustSizeToText() {
  if (!m_hWnd) return;
  GetWindowText(m_strText);
  CSize extent;
  {
    CClientDC dc(this);
    const HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOld = hFont ? dc.SelectObject(hFont) : nullptr;
    extent = dc.GetTextExtent(m_strText);
    if (hOld) dc.SelectObject(hOld);
  }
  CRect rect;
  GetWindowRect(&rect);
  if (CWnd* pParent = GetParent()) pParent->ScreenToClient(&rect);
  const DWORD align = GetStyle() & SS_TYPEMASK;
  int left = rect.left;
  if (align == SS_RIGHT)
    left = rect.right - extent.cx;
  else if (align == SS_CENTER)
    left = rect.left + (rect.Width() - extent.cx) / 2;
  const int top = rect.top + (rect.Height() - extent.cy) / 2;
  MoveWindow(left, top, extent.cx, extent.cy);
}

void CKXHyperLink::OnLButtonUp(UINT, CPoint) {
  if (m_nHelpTopic != 0) ShowHelpTopic(m_nHelpTopic);
}
