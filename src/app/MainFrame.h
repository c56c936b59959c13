// The one top-level window of the program: the frame of the document template with the main menu,
// the main and wafer-profiler toolbars, the sequence toolbar, the status bar and the
// contextual-information window; its placement and bar states are kept in the profile.
#pragma once

#include <memory>

#include "Dialog.h"
#include "DocView.h"
#include "KXToolBar.h"
#include "StatusBar.h"
#include "ToolBar.h"

struct NMHDR;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  // Placement from the profile (or the command line's screen mode); saved again by DestroyWindow.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL DestroyWindow() override;
  // Below major version 5 the Mini-macro popup (position 5 of the eleven) leaves the menu bar.
  void AdjustMainMenu();
  // With bLoad, menu 607 in user mode 5, else 101; without it, no menu.
  void ReloadMainMenu(BOOL bLoad);
  // Whether the dock state saved under the section names only bars this frame has.
  BOOL IsDockStateValid(LPCTSTR lpszSection);
  void ShowSequenceToolBar(BOOL bShow);
  void SetSequenceToolBarVisible(BOOL bShow);

  CStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CKXToolBar& GetToolBar() { return m_wndToolBar; }
  CKXToolBar& GetZ42ToolBar() { return m_wndZ42ToolBar; }
  CDialogBar* GetSequenceToolBar() { return m_pSequenceToolBar.get(); }
  CDialog* GetContextualInfoDlg() { return m_pContextualInfoDlg.get(); }
  // Runs the queued command lines, else those of the command file; nPeriod becomes the period of the
  // next poll in milliseconds (unchanged when polling is off).
  void RunCommandFile(UINT& nPeriod);
  BOOL m_bCommandFilePolling = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  BOOL OnToolTipShow(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  void OnShowWelcomeDialog();
  void OnUpdateShowWelcomeDialog(CCmdUI* pCmdUI);
  void OnBackToProfiler();

  // Destroyed in the reverse order: the sequence toolbar and the contextual window, then the bars.
  CStatusBar m_wndStatusBar;
  CKXToolBar m_wndToolBar;
  CKXToolBar m_wndZ42ToolBar;
  std::unique_ptr<CDialog> m_pContextualInfoDlg;
  std::unique_ptr<CDialogBar> m_pSequenceToolBar;
};

// The main window of the application when it is a CMainFrame, else NULL.
CMainFrame* GetMainFrame();
