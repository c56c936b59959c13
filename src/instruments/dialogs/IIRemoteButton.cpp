#include "IIRemoteButton.h"

#include "MsgMap.h"
#include "WinGdi.h"

BEGIN_MESSAGE_MAP(CIIRemoteButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CIIRemoteButton::~CIIRemoteButton() {
  if (m_hWnd) DestroyWindow();
}

void CIIRemoteButton::Configure(BOOL bInactive, int nIconId, int nPressMessage, int nReleaseMessage) {
  m_bActive = !bInactive;
  m_nIconId = nIconId;
  m_nPressMessage = nPressMessage;
  m_nReleaseMessage = nReleaseMessage;
  LoadButtonIcon();
}

void CIIRemoteButton::LoadButtonIcon() {
  if (!m_hWnd || m_nIconId == 0) return;
  CRect rc;
  GetClientRect(&rc);
  const int side = std::max(1, std::min(rc.Width(), rc.Height()) - 6);
  m_hIcon = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(m_nIconId), IMAGE_ICON, side, side,
                                           m_bActive ? LR_DEFAULTCOLOR : LR_LOADMAP3DCOLORS));
  if (m_hIcon) SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_hIcon));
}

CRect CIIRemoteButton::HitArea() const {
  CRect rc;
  GetWindowRect(&rc);
  rc.OffsetRect(-rc.left + 2, -rc.top + 2);
  rc.InflateRect(4, 4);
  return rc;
}

void CIIRemoteButton::OnLButtonDown(UINT, CPoint) {
  if (!m_bActive) {
    m_bPressed = FALSE;
    Default();
    return;
  }
  if (m_nPressMessage && GetParent()) GetParent()->PostMessage(static_cast<UINT>(m_nPressMessage));
  m_bPressed = TRUE;
  Default();
}

void CIIRemoteButton::OnLButtonUp(UINT, CPoint point) {
  if (!m_bActive) {
    m_bPressed = FALSE;
    Default();
    return;
  }
  if (m_nReleaseMessage && m_bPressed && (HitArea().PtInRect(point) || m_nPressMessage)) {
    if (GetParent()) GetParent()->PostMessage(static_cast<UINT>(m_nReleaseMessage));
    m_bPressed = FALSE;
  }
  Default();
}

void CIIRemoteButton::OnMouseMove(UINT, CPoint point) {
  if (m_bActive && GetParent()) {
    const BOOL inside = HitArea().PtInRect(point);
    if (inside && !m_bPressed && !m_nReleaseMessage && m_nPressMessage)
      GetParent()->SendMessage(static_cast<UINT>(m_nPressMessage));
    else if (!inside && m_bPressed && !m_nPressMessage && m_nReleaseMessage)
      GetParent()->SendMessage(static_cast<UINT>(m_nReleaseMessage));
  }
  Default();
}
