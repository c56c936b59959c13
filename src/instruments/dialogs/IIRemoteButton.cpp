/*
 * Reports mouse action on the button to the parent window, with m_bPressed tying a release message
 * to an earlier press. While inactive, the button keeps presses and releases from CButton, so it
 * neither sinks nor reports anything.
 */
#include "IIRemoteButton.h"

#include "MsgMap.h"
#include "Resources.h"
#include "WinGdi.h"

BEGIN_MESSAGE_MAP(CIIRemoteButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CIIRemoteButton::~CIIRemoteButton() {
  if (m_hWnd) DestroyWindow();
}

void CIIRemoteButton::Configure(BOOL bInactive, int nIconId, UINT nPressMessage, UINT nReleaseMessage) {
  m_bActive = !bInactive;
  m_nPressMessage = nPressMessage;
  m_nReleaseMessage = nReleaseMessage;
  // Comes last because the icon's colours depend on m_bActive. Without a window only the number is
  // kept.
  SetIconResource(nIconId);
}

void CIIRemoteButton::SetIconResource(int nIconId) {
  m_nIconId = nIconId;
  if (!m_hWnd || nIconId == 0) return;
  CRect rc;
  GetClientRect(&rc);
  const UINT load = m_bActive ? 0u : static_cast<UINT>(LR_LOADMAP3DCOLORS);
  HANDLE icon = LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(nIconId), IMAGE_ICON, rc.Width(), rc.Height(), load);
  if (icon) SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

BOOL CIIRemoteButton::InHitArea(CPoint point) const {
  CRect rc;
  GetWindowRect(&rc);
  // Mouse points are relative to the button, so the rectangle is moved to the origin: a 30 by 20
  // button accepts from (-2, -2) up to, but not including, (36, 26).
  rc.OffsetRect(-rc.left, -rc.top);
  rc.OffsetRect(2, 2);
  rc.InflateRect(4, 4);
  return rc.PtInRect(point);
}

void CIIRemoteButton::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_bActive) {
    m_bPressed = FALSE;
    return;
  }
  if (m_nPressMessage != 0) GetParent()->PostMessage(m_nPressMessage);
  m_bPressed = TRUE;
  CButton::OnLButtonDown(nFlags, point);
}

void CIIRemoteButton::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_bActive) {
    m_bPressed = FALSE;
    return;
  }
  // With a press message the release always ends the action, wherever the pointer is.
  if (m_nReleaseMessage != 0 && m_bPressed && (InHitArea(point) || m_nPressMessage != 0)) {
    GetParent()->PostMessage(m_nReleaseMessage);
    m_bPressed = FALSE;
  }
  CButton::OnLButtonUp(nFlags, point);
}

void CIIRemoteButton::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bActive) {
    const BOOL inside = InHitArea(point);
    // With a press message alone, merely moving over the button sends it, at each move.
    if (inside && !m_bPressed && m_nReleaseMessage == 0 && m_nPressMessage != 0) {
      GetParent()->SendMessage(m_nPressMessage);
    } else if (!inside && m_bPressed && m_nReleaseMessage != 0) {
      // Dragged off a held button: the motorised move must not run on out of the user's sight of it.
      m_bPressed = FALSE;
      // Sent, not posted, so the parent has handled it before this returns. With m_bPressed
      // cleared, letting go of the button later does not report a second release.
      GetParent()->SendMessage(m_nReleaseMessage);
    }
  }
  CButton::OnMouseMove(nFlags, point);
}
