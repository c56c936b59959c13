// The one top-level window of the program: the frame of the document template with the main menu and
// the status bar.
#pragma once

#include "DocView.h"
#include "StatusBar.h"

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame() = default;
  ~CMainFrame() override;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  // Placement from the profile (or the command line's screen mode); saved again by DestroyWindow.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL DestroyWindow() override;
  // Below major version 5 the Mini-macro popup (position 5 of the eleven) leaves the menu bar.
  void AdjustMainMenu();
  CStatusBar& GetStatusBar() { return m_wndStatusBar; }

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpcs);

  CStatusBar m_wndStatusBar;
};

// The main window of the application when it is a CMainFrame, else NULL.
CMainFrame* GetMainFrame();
