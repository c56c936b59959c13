#include "MainFrame.h"

#include <algorithm>

#include "Application.h"
#include "KXDocument.h"
#include "CmdUI.h"
#include "Menu.h"
#include "MsgMap.h"
#include "Resources.h"
#include "SpyLog.h"
#include "ToolTipCtrl.h"
#include "WinApp.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

constexpr int kMainMenuPopups = 11;
constexpr int kHiddenY = -50;  // a hidden frame sits above the screen with no size
constexpr int kMiniMacroPosition = 5;
constexpr UINT kZ42ToolBarId = 0xE802;
constexpr UINT_PTR kTimerSplash = 1;
constexpr UINT_PTR kTimerCommandFile = 12;
constexpr UINT kCommandFilePeriod = 3000;
constexpr char16_t kBarStateSection[] = u"Settings\\ControlBars\\MainFrame\\";

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_STUDIABLE, ID_INDICATOR_LOCK, ID_INDICATOR_ICON,
                            ID_INDICATOR_PAGE};

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &CMainFrame::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CMainFrame::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_SHOW, 0, 0xFFFF, &CMainFrame::OnToolTipShow)
ON_COMMAND(ID_SHOW_WELCOME_DIALOG, &CMainFrame::OnShowWelcomeDialog)
ON_UPDATE_COMMAND_UI(ID_SHOW_WELCOME_DIALOG, &CMainFrame::OnUpdateShowWelcomeDialog)
ON_COMMAND(ID_BACK_TO_PROFILER, &CMainFrame::OnBackToProfiler)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  m_pContextualInfoDlg = std::make_unique<CDialog>(IDD_CONTEXTUAL_INFO);
  m_pSequenceToolBar = std::make_unique<CDialogBar>();
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
  CApplication* app = GetApplication();
  const BOOL bScreenMode = app && app->m_bScreenMode;
  const DWORD barStyle = WS_CHILD | CBRS_ALIGN_TOP;

  // Main toolbar.
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, barStyle | (bScreenMode ? 0 : WS_VISIBLE),
                             CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME)) {
    SpyLogWrite(CString(u"Failed to create the mainframe toolbar.\n"));
    return -1;
  }
  m_wndToolBar.SetWindowText(u"Main Toolbar");

  // Sequence toolbar: the dialog bar of template 899 (the status bar's id, as the original frame has it).
  if (!m_pSequenceToolBar->Create(this, IDD_SEQUENCE_TOOLBAR, CBRS_ALIGN_TOP, AFX_IDW_STATUS_BAR)) return -1;
  m_pSequenceToolBar->SetWindowText(u"Sequence Toolbar");
  m_pSequenceToolBar->UpdateData(FALSE);
  m_pSequenceToolBar->EnableDocking(CBRS_ALIGN_ANY);
  m_pSequenceToolBar->SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_GRIPPER | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
  m_pSequenceToolBar->SetBorders(6, 0, 0, 0);

  // Wafer-profiler toolbar.
  if (m_wndZ42ToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, barStyle | WS_VISIBLE, CRect(6, 0, 0, 0),
                               kZ42ToolBarId))
    m_wndZ42ToolBar.LoadToolBar(IDR_Z42_TOOLBAR);
  m_wndZ42ToolBar.SetWindowText(u"Z42 Toolbar");
  m_wndZ42ToolBar.EnableDocking(CBRS_ALIGN_ANY);

  // Status bar (the sequence toolbar shares its id: the status bar is found as the status bar).
  if (!m_wndStatusBar.Create(this, WS_CHILD | CBRS_BOTTOM | (bScreenMode ? 0 : WS_VISIBLE)) ||
      !m_wndStatusBar.SetIndicators(kIndicators, std::size(kIndicators))) {
    SpyLogWrite(CString(u"Failed to create status bar\n"));
    return -1;
  }
  m_wndStatusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 100);
  m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_STUDIABLE, SBPS_NORMAL, 250);
  m_wndStatusBar.SetPaneInfo(4, ID_INDICATOR_PAGE, SBPS_NORMAL, 100);

  // Docking.
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  if (m_pSequenceToolBar->m_hWnd) {
    ShowControlBar(m_pSequenceToolBar.get(), FALSE, FALSE);
    DockControlBar(m_pSequenceToolBar.get());
  }
  if (m_wndZ42ToolBar.m_hWnd) {
    m_wndZ42ToolBar.SetBarStyle(m_wndZ42ToolBar.GetBarStyle() | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
    ShowControlBar(&m_wndZ42ToolBar, FALSE, FALSE);
    DockControlBar(&m_wndZ42ToolBar);
  }
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
  m_wndToolBar.SetSizes(CSize(28, 28), CSize(21, 21));

  m_bCommandFilePolling = TRUE;
  m_pContextualInfoDlg->Create(IDD_CONTEXTUAL_INFO, this);

  // Saved bar states.
  if (m_pSequenceToolBar->m_hWnd) ShowControlBar(m_pSequenceToolBar.get(), FALSE, FALSE);
  if (IsDockStateValid(kBarStateSection)) LoadBarState(kBarStateSection);
  RecalcLayout();
  return 0;
}

BOOL CMainFrame::IsDockStateValid(LPCTSTR lpszSection) {
  CDockState state;
  state.LoadState(lpszSection);
  if (state.m_arrBarInfo.empty()) return FALSE;
  for (CControlBarInfo* info : state.m_arrBarInfo) {
    for (void* v : info->m_arrBarID) {
      UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(v));
      if (id == 0) continue;
      if (id >= 0x10000) id &= 0xFFFF;
      if (!GetControlBar(id)) return FALSE;
    }
    if (!info->m_bFloating && !GetControlBar(info->m_nBarID)) return FALSE;
  }
  return TRUE;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The screen's size from the window layer (a memory context here measures its own bitmap).
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen > 0 && cyScreen > 0) {
    cs.cx = cxScreen - 20;
    cs.cy = cyScreen - 40;
    cs.x = 0;
    cs.y = 0;
  }
  CApplication* app = GetApplication();
  if (app && app->m_bHidden) {
    cs.x = 0;
    cs.y = kHiddenY;
    cs.cx = 0;
    cs.cy = 0;
  } else if (app && app->m_bScreenMode) {
    const RECT& r = app->m_rectWindow;
    if (r.right - r.left != 0 && r.bottom - r.top != 0) {
      cs.x = r.left;
      cs.y = r.top;
      cs.cx = r.right - r.left;
      cs.cy = r.bottom - r.top;
      if (app->m_nUserMode == 6) {
        cs.y -= 19;
        cs.cy += 19;
      }
    }
  } else if (app) {
    const CString section(MAKEINTRESOURCE(IDS_REG_SECTION_WINDOW));
    cs.x = static_cast<int>(app->GetProfileInt(section, u"x", cs.x));
    cs.y = static_cast<int>(app->GetProfileInt(section, u"y", cs.y));
    cs.cx = static_cast<int>(app->GetProfileInt(section, u"cx", cs.cx));
    cs.cy = static_cast<int>(app->GetProfileInt(section, u"cy", cs.cy));
  }
  return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMainFrame::DestroyWindow() {
  CApplication* app = GetApplication();
  if (app && m_hWnd && !IsIconic() && !app->m_bScreenMode) {
    CRect rc;
    GetWindowRect(&rc);
    const BOOL maximized = IsZoomed();
    const CString section(MAKEINTRESOURCE(IDS_REG_SECTION_WINDOW));
    // A maximised window keeps the normal rectangle saved before.
    if (!maximized && rc.top != kHiddenY) {
      app->WriteProfileInt(section, u"x", rc.left);
      app->WriteProfileInt(section, u"y", rc.top);
      app->WriteProfileInt(section, u"cx", rc.Width());
      app->WriteProfileInt(section, u"cy", rc.Height());
    }
    app->WriteProfileInt(section, CString(MAKEINTRESOURCE(IDS_REG_IS_MAXIMIZED)), maximized || rc.top == kHiddenY ? 1 : 0);
  }
  m_bCommandFilePolling = FALSE;
  if (m_hWnd) KillTimer(kTimerCommandFile);
  if (app && m_hWnd && !app->m_bScreenMode && !app->m_bHidden) SaveBarState(kBarStateSection);
  if (m_pContextualInfoDlg && m_pContextualInfoDlg->m_hWnd) m_pContextualInfoDlg->DestroyWindow();
  return CFrameWnd::DestroyWindow();
}

// The window layer attaches the resource menu once the window exists, after WM_CREATE.
BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  AdjustMainMenu();
  return TRUE;
}

void CMainFrame::AdjustMainMenu() {
  CMenu* pMenu = GetMenu();
  if (!pMenu || static_cast<int>(pMenu->GetMenuItemCount()) != kMainMenuPopups) return;
  int major = 0, minor = 0, release = 0, build = 0;
  CApplication::GetVersionDigits(major, minor, release, build);
  if (major >= 5) return;
  pMenu->DeleteMenu(kMiniMacroPosition, MF_BYPOSITION);
  DrawMenuBar();
}

void CMainFrame::ReloadMainMenu(BOOL bLoad) {
  if (bLoad) {
    CApplication* app = GetApplication();
    const UINT id = app && app->m_nUserMode == 5 ? IDR_SCREEN_MODE : IDR_MAINFRAME;
    HMENU h = ::LoadMenu(nullptr, MAKEINTRESOURCE(id));
    if (h) {
      m_hMenuDefault = h;
      SetMenu(CMenu::FromHandle(h));
    }
  } else {
    m_hMenuDefault = nullptr;
    SetMenu(nullptr);
  }
  AdjustMainMenu();
  DrawMenuBar();
}

void CMainFrame::ShowSequenceToolBar(BOOL bShow) { SetSequenceToolBarVisible(bShow); }

void CMainFrame::SetSequenceToolBarVisible(BOOL bShow) {
  if (m_pSequenceToolBar && m_pSequenceToolBar->m_hWnd) ShowControlBar(m_pSequenceToolBar.get(), bShow, FALSE);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTimerCommandFile) {
    // Killed first, so that a long run of commands cannot be re-entered by the same timer.
    KillTimer(kTimerCommandFile);
    UINT period = kCommandFilePeriod;
    RunCommandFile(period);
    if (m_hWnd && m_bCommandFilePolling) SetTimer(kTimerCommandFile, period);
    return;
  }
  if (nIDEvent != kTimerSplash) return;
  // End of the splash: then the welcome dialog, the focus to the view, the command-file poll.
  KillTimer(kTimerSplash);
  CApplication* app = GetApplication();
  if (!app) return;
  app->CloseSplashWindow();
  CDocument* doc = app->GetActiveDocument();
  if ((app->m_nUserMode == 1 || app->m_nUserMode == 6) && doc && !doc->IsModified() && !app->IsOpenedFromCommandLine())
    app->ShowWelcomeDialog();
  if (CView* v = GetActiveView()) v->SetFocus();
  UINT period = kCommandFilePeriod;
  RunCommandFile(period);
  if (m_hWnd && m_bCommandFilePolling) SetTimer(kTimerCommandFile, period);
}

BOOL CMainFrame::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
  // The control's id is the tool id, or the dialog id of a tool window.
  UINT_PTR nID = pNMHDR->idFrom;
  auto* w = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
  if (w->uFlags & TTF_IDISHWND) nID = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(nID)));
  CString text;
  std::u16string_view s;
  if (nID != 0 && QFindStringResource(static_cast<UINT>(nID), s)) {
    text = CString(s);
    const int nl = text.Find(u'\n');
    if (nl >= 0) text = text.Mid(nl + 1).Trim();
  }
  if (pNMHDR->code == TTN_NEEDTEXTA) {
    auto* a = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
    const CStringA narrow(text);
    const int n = std::min(narrow.GetLength(), 79);
    std::copy(narrow.GetString(), narrow.GetString() + n, a->szText);
    a->szText[n] = 0;
  } else {
    const int n = std::min(text.GetLength(), 79);
    std::copy(text.GetString(), text.GetString() + n, w->szText);
    w->szText[n] = 0;
  }
  *pResult = 0;
  return TRUE;
}

BOOL CMainFrame::OnToolTipShow(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
  // The tip goes on top without moving, sizing or taking the activation; it keeps its position.
  if (CWnd* tip = CWnd::FromHandle(pNMHDR->hwndFrom))
    tip->SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOP), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  *pResult = TRUE;
  return TRUE;
}

void CMainFrame::OnShowWelcomeDialog() {
  if (CApplication* app = GetApplication()) app->SetShowWelcomeDialog(!app->m_bShowWelcomeDialog);
}

void CMainFrame::OnUpdateShowWelcomeDialog(CCmdUI* pCmdUI) {
  CApplication* app = GetApplication();
  pCmdUI->SetCheck(app && app->m_bShowWelcomeDialog ? 1 : 0);
}

void CMainFrame::OnBackToProfiler() { PostMessage(WM_CLOSE); }

CMainFrame* GetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}
