// A push button with an icon that turns mouse presses and releases into messages to its parent, so
// that a move runs while the button is held down. With both messages set, a press starts the action
// and the release always ends it, wherever the pointer is then.
#pragma once

#include "Controls.h"

class CIIRemoteButton : public CButton {
 public:
  CIIRemoteButton() = default;
  ~CIIRemoteButton() override;

  // active = !bInactive; the icon is loaded at the button's size and shown on it.
  void Configure(BOOL bInactive, int nIconId, int nPressMessage, int nReleaseMessage);
  void LoadButtonIcon();
  // The button's rectangle in its client coordinates, moved by 2 pixels right and down and grown by
  // 4 on every side.
  CRect HitArea() const;

  BOOL m_bActive = TRUE;
  BOOL m_bPressed = FALSE;
  int m_nIconId = 0;
  int m_nReleaseMessage = 0;
  int m_nPressMessage = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  HICON m_hIcon = nullptr;
};
