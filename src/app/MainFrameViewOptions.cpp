// The window switches of the View options: toolbar and status bar (the platform has no topmost
// windows: that switch stays off).
#include "MainFrame.h"
#include "resource.h"

BOOL CMainFrame::IsFrameOptionOn(UINT nCommand) {
  switch (nCommand) {
    case ID_DISPLAY_TOOLBAR: return m_wndToolBar.m_hWnd && m_wndToolBar.IsVisible();
    case ID_DISPLAY_STATUS_BAR: return m_wndStatusBar.m_hWnd && m_wndStatusBar.IsVisible();
    default: return FALSE;
  }
}

void CMainFrame::ToggleFrameOption(UINT nCommand) {
  switch (nCommand) {
    case ID_DISPLAY_TOOLBAR: ToggleBar(&m_wndToolBar); break;
    case ID_DISPLAY_STATUS_BAR: ToggleBar(&m_wndStatusBar); break;
    default: break;
  }
}
