// A push button with an icon that turns a mouse press into one message to its parent and the release
// into another, so that a traverse move runs exactly while the button is held down.
#pragma once

#include "Controls.h"

class CIIRemoteButton : public CButton {
 public:
  CIIRemoteButton() = default;
  ~CIIRemoteButton() override;

  // active = !bInactive; the icon loaded at the button's size (greyed when inactive).
  void Configure(BOOL bInactive, int nIconId, UINT nPressMessage, UINT nReleaseMessage);
  // Loads the icon at the button's size and shows it.
  void SetIconResource(int nIconId);
  // Inside the hit area: the button's rectangle moved 2 pixels right and down and grown 4 on each side.
  BOOL InHitArea(CPoint point) const;

  BOOL m_bActive = TRUE;
  BOOL m_bPressed = FALSE;
  int m_nIconId = 0;
  UINT m_nReleaseMessage = 0;
  UINT m_nPressMessage = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
};
