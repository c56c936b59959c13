#include "MainFrame.h"
#include "RegistryGroup.h"
#include "HeadlessRun.h"
#include "KXExplorer.h"

#include <algorithm>

#include "Addons.h"
#include "Application.h"
#include "KXRCManagement.h"
#include "BarGraph.h"
#include "DockingWindow.h"
#include "ExternalAPIInfoDlg.h"
#include "KXExplorer2.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXView.h"
#include "Languages.h"
#include "LogFileActions.h"
#include "MessageBoxes.h"
#include "SequenceToolBar.h"
#include "SiteImport.h"
#include "CmdUI.h"
#include "DialogServices.h"
#include "PrintDialog.h"  // WM_COMMANDHELP
#include "Menu.h"
#include "MsgMap.h"
#include "Resources.h"
#include "SpyLog.h"
#include "ToolTipCtrl.h"
#include "TranslationServices.h"
#include "WinApp.h"
#include "resource.h"
#include "Saturated.h"

IMPLEMENT_DYNCREATE(CMainFrame, CKXMenuFrameWnd)

namespace {

constexpr int kMainMenuPopups = 11;
constexpr int kHiddenY = -50;  // a hidden frame sits above the screen with no size
constexpr UINT kZ42ToolBarId = 0xE802;
constexpr UINT_PTR kTimerXmlFolder = 30583;
constexpr UINT kXmlFolderPeriod = 500;
constexpr UINT ID_ALLOW_DOCUMENT_CHANGES = 50145;
constexpr UINT kCommandFilePeriod = 3000;
constexpr UINT kHelpIntroduction = 100000;
constexpr UINT kLanguageCommands = 9;
constexpr int kEnglish = 1;

// Without its translation tables the program offers English alone.
bool IsLanguageAvailable(int nIndex) {
  if (nIndex == kEnglish) return true;
  CApplication* app = GetApplication();
  return app && app->HasTranslationTables() && IsValidLanguage(nIndex);
}

int ShownLanguage() {
  const int n = GetInterfaceLanguage();
  return IsLanguageAvailable(n) ? n : kEnglish;
}
constexpr char16_t kBarStateSection[] = u"Settings\\ControlBars\\MainFrame\\";

// The XML scan-folder timer: whether it runs and the id the system gave it.
UINT_PTR g_nXmlFolderTimerId = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CKXMenuFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_INITMENU()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_ENTERIDLE()
ON_WM_COPYDATA()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, &CMainFrame::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CMainFrame::OnToolTipText)
ON_NOTIFY_EX_RANGE(TTN_SHOW, 0, 0xFFFF, &CMainFrame::OnToolTipShow)
ON_COMMAND(ID_SHOW_WELCOME_DIALOG, &CMainFrame::OnShowWelcomeDialog)
ON_COMMAND(ID_EXTERNAL_FUNCTIONS_INFO, &CMainFrame::OnExternalFunctionsInfo)
ON_UPDATE_COMMAND_UI(ID_EXTERNAL_FUNCTIONS_INFO, &CMainFrame::OnUpdateExternalFunctionsInfo)
ON_UPDATE_COMMAND_UI(ID_SHOW_WELCOME_DIALOG, &CMainFrame::OnUpdateShowWelcomeDialog)
ON_COMMAND(ID_BACK_TO_PROFILER, &CMainFrame::OnBackToProfiler)
ON_COMMAND(ID_APP_EXIT, &CMainFrame::OnAppExit)
ON_COMMAND(ID_HELP, &CMainFrame::OnCommandHelp)
ON_MESSAGE(WM_COMMANDHELP, &CMainFrame::OnCommandHelpMessage)
ON_WM_HELPINFO()
ON_COMMAND(ID_HELP_OPEN_SYSTEM, &CMainFrame::OnHelpOpenSystem)
ON_COMMAND(ID_CHECK_NEW_VERSION, &CMainFrame::OnCheckNewVersion)
ON_COMMAND_RANGE(ID_LANGUAGE_FRENCH, ID_LANGUAGE_FRENCH + kLanguageCommands - 1, &CMainFrame::OnLanguage)
ON_UPDATE_COMMAND_UI_RANGE(ID_LANGUAGE_FRENCH, ID_LANGUAGE_FRENCH + kLanguageCommands - 1, &CMainFrame::OnUpdateLanguage)
ON_COMMAND(ID_VIEW_BANK, &CMainFrame::OnToggleBank)
ON_UPDATE_COMMAND_UI(ID_VIEW_BANK, &CMainFrame::OnUpdateToggleBank)
ON_COMMAND(ID_VIEW_FLOATING_OPERATOR, &CMainFrame::OnToggleFloatingOperator)
ON_UPDATE_COMMAND_UI(ID_VIEW_FLOATING_OPERATOR, &CMainFrame::OnUpdateToggleFloatingOperator)
ON_COMMAND(ID_STUDIABLE_EXPLORER, &CMainFrame::OnExplorer)
ON_UPDATE_COMMAND_UI(ID_STUDIABLE_EXPLORER, &CMainFrame::OnUpdateExplorer)
ON_COMMAND_RANGE(ID_EXAMPLE_DOCUMENT_FIRST, ID_TUTORIAL_LAST, &CMainFrame::OnHelpDocument)
ON_COMMAND(ID_EXPORT_MENU_IDS, &CMainFrame::OnExportMenuIds)
ON_COMMAND(ID_WRITE_RESOURCE_REPORT, &CMainFrame::OnWriteResourceReport)
ON_COMMAND(ID_RUN_STRESS_3D, &CMainFrame::OnRunStress3D)
ON_COMMAND(ID_IMPORT_STRESS, &CMainFrame::OnImportStressFile)
ON_COMMAND(ID_IMPORT_SITE, &CMainFrame::OnImportSiteFile)
ON_COMMAND(ID_IMPORT_SEQUENCE, &CMainFrame::OnImportSequenceFile)
ON_COMMAND(ID_OPEN_SEQUENCE, &CMainFrame::OnOpenSequence)
ON_COMMAND(ID_TEST_3D_PARAMETERS, &CMainFrame::OnTest3DParameters)
ON_COMMAND(ID_VELK_INSPECTOR, &CMainFrame::OnVelkInspector)
ON_UPDATE_COMMAND_UI_RANGE(ID_EXAMPLE_DOCUMENT_FIRST, ID_TUTORIAL_LAST, &CMainFrame::OnUpdateHelpDocument)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  m_pContextualInfoDlg = std::make_unique<CContextualInfoDlg>(this);
  m_pFloatingBankWnd = std::make_unique<CFloatingBankWnd>();
  m_pFloatingOperatorWnd = std::make_unique<CFloatingOperatorWnd>();
  m_pExplorerBar = std::make_unique<CKXExplorer2>();
  m_pSequenceToolBar = std::make_unique<Z42::CSequenceToolBar>();
}

CMainFrame::~CMainFrame() {
  m_pSequenceToolBar.reset();
  m_pContextualInfoDlg.reset();
  m_pExplorerBar.reset();
  m_pFloatingOperatorWnd.reset();
  m_pFloatingBankWnd.reset();
}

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
  m_nMainToolBarId = IDR_MAINFRAME;
  m_wndToolBar.SetWindowText(u"Main Toolbar");

  // Sequence toolbar: the dialog bar IDD_SEQUENCE_TOOLBAR (the status bar's id, as the original frame has it).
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
  if (!CreateStatusBar(!bScreenMode)) return -1;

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
  CreateStudyToolBar();

  // The progress window over the status bar: every progress report of the program goes there.
  m_pBarGraph = new CBarGraph(this, TRUE);
  if (m_pBarGraph->CreateProgressWindow()) {
    SetCurrentBarGraph(m_pBarGraph);
  } else {
    delete m_pBarGraph;
    m_pBarGraph = nullptr;
  }
  m_bCommandFilePolling = TRUE;
  // Imported and reopened sequences go to this frame's toolbar.
  SetSequenceSink([](const Z42::Sequence& sequence) {
    if (CMainFrame* frame = GetMainFrame()) frame->SetSequence(sequence);
  });
  m_pContextualInfoDlg->Create(IDD_CONTEXTUAL_INFO, this);

  // The docking windows, sized after the screen.
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) {
    cxScreen = 1024;
    cyScreen = 768;
  }
  CDocument* doc = m_pCreateContext ? m_pCreateContext->m_pCurrentDoc : nullptr;
  if (m_pFloatingBankWnd->Create(dynamic_cast<CKXDocument*>(doc),
                                 CSize(SaturatedLong(cxScreen * 0.25), SaturatedLong(cyScreen * 0.85)), this)) {
    ShowControlBar(m_pFloatingBankWnd.get(), FALSE, FALSE);
    DockControlBar(m_pFloatingBankWnd.get(), AFX_IDW_DOCKBAR_RIGHT);
  }
  if (m_bFloatingOperatorBar) CreateFloatingOperatorWnd();
  // The docked explorer is the one of "version 5 or more". This platform reports that level for the
  // explorer whatever the version digits say (they stay those of the documents and the About box):
  // its loader makes the background thumbnails the docked bar relies on.
  if (m_pExplorerBar->Create(ID_EXPLORER_BAR, 200, 350, this)) {
    ShowControlBar(m_pExplorerBar.get(), FALSE, FALSE);
    DockControlBar(m_pExplorerBar.get(), AFX_IDW_DOCKBAR_RIGHT);
  }

  // Saved states; nothing is shown while the window is hidden.
  const BOOL bHidden = app && app->m_bHidden;
  auto restore = [&](CDockingWindow* pBar, BOOL bWasVisible) {
    if (!pBar->m_hWnd) return;
    pBar->LoadState();
    if (bWasVisible && !bHidden) ShowControlBar(pBar, TRUE, FALSE);
  };
  restore(m_pFloatingBankWnd.get(), m_pFloatingBankWnd->WasVisible());
  restore(m_pFloatingOperatorWnd.get(), m_pFloatingOperatorWnd->WasVisible());
  restore(m_pExplorerBar.get(), m_pExplorerBar->IsVisibleInProfile());
  if (m_pSequenceToolBar->m_hWnd) ShowControlBar(m_pSequenceToolBar.get(), FALSE, FALSE);
  {
    CDockState state;
    state.LoadState(kBarStateSection);
    DropBarsMadeOnDemand(state);
    if (IsDockStateValid(state)) SetDockState(state);
  }
  RecalcLayout();

  // A batch run is one of many processes side by side: it polls no folder and takes no socket.
  if (IsHeadlessRun()) return 0;
  if (!StartXmlFolderTimer())
    ShowMaskableMessageBoxById(IDS_Z42_TIMER_FAILED, MB_OK | MB_ICONERROR, FALSE);
  StartControllerInterface();
  return 0;
}

BOOL CMainFrame::StartXmlFolderTimer() {
  if (g_nXmlFolderTimerId != 0 || !m_hWnd) return FALSE;
  const UINT_PTR id = SetTimer(kTimerXmlFolder, kXmlFolderPeriod);
  if (!id) return FALSE;
  g_nXmlFolderTimerId = id;
  return TRUE;
}

void CMainFrame::StopXmlFolderTimer() {
  if (g_nXmlFolderTimerId == 0) return;
  if (m_hWnd) KillTimer(g_nXmlFolderTimerId);
  g_nXmlFolderTimerId = 0;
}

BOOL CMainFrame::IsXmlFolderTimerRunning() { return g_nXmlFolderTimerId != 0; }

void CMainFrame::OnClose() {
  // The bars, the placement and the document's settings that the close writes reach the store as
  // one replacement of its file, with what ExitInstance writes after them.
  CApplication* app = GetApplication();
  if (app && !app->m_pCloseGroup) app->m_pCloseGroup = new CRegistryWriteGroup;
  const HWND hSelf = m_hWnd;
  CFrameWnd::OnClose();  // may delete this frame
  if (app && IsWindow(hSelf) && app->m_pMainWnd && app->m_pMainWnd->m_hWnd == hSelf) {
    // the close was refused: what it wrote goes now
    delete app->m_pCloseGroup;
    app->m_pCloseGroup = nullptr;
  }
}

void CMainFrame::OnDestroy() {
  StopXmlFolderTimer();
  SetSequenceSink(nullptr);
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWnd::OnSize(nType, cx, cy);
  if (nType == SIZE_MINIMIZED) return;
  // The screen interface's pages follow the window: the frames keep their place on the page.
  CApplication* app = GetApplication();
  if (!app || app->m_nUserMode != 5) return;
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  CKXDocument* doc = view ? view->GetDocument() : nullptr;
  if (!doc) return;
  CRect client;
  view->GetClientRect(&client);
  if (client.Height() <= 20) return;
  const int page = view->GetCurrentPage();
  const int oldWidth = doc->m_nPageWidth, oldHeight = doc->m_nPageHeight;
  doc->RecalcPageExtent(nullptr);
  doc->RescaleReserves(TRUE, FALSE, 0, oldWidth, oldHeight);
  if (page != -1) view->GoToPage(page);
}

void CMainFrame::OnInitMenu(CMenu* pMenu) {
  CFrameWnd::OnInitMenu(pMenu);
  RebuildRunTimeMenus(pMenu);
  SetMenuIconsFromToolbars(this, dynamic_cast<CKXMenu*>(pMenu));
}

void CMainFrame::ToggleBar(CControlBar* pBar) {
  if (pBar && pBar->m_hWnd) ShowControlBar(pBar, !pBar->IsVisible(), FALSE);
}

void CMainFrame::OnToggleBank() { ToggleBar(m_pFloatingBankWnd.get()); }

void CMainFrame::OnUpdateToggleBank(CCmdUI* pCmdUI) {
  const BOOL shown = m_pFloatingBankWnd && m_pFloatingBankWnd->IsVisible();
  pCmdUI->Enable(TRUE);
  if (m_pFloatingBankWnd && m_pFloatingBankWnd->m_hWnd) pCmdUI->SetCheck(shown ? 1 : 0);
  pCmdUI->SetText(LoadStringById(shown ? IDS_HIDE_BANK : IDS_SHOW_BANK));
}

BOOL CMainFrame::CreateFloatingOperatorWnd() {
  if (m_pFloatingOperatorWnd->m_hWnd) return TRUE;
  int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) {
    cxScreen = 1024;
    cyScreen = 768;
  }
  const CRect rect(cxScreen - SaturatedLong(cxScreen * 0.25), SaturatedLong(cyScreen * 0.51), cxScreen,
                   SaturatedLong(cyScreen * 0.8));
  if (m_pFloatingOperatorWnd->Create(rect, this) != 1) return FALSE;
  ShowControlBar(m_pFloatingOperatorWnd.get(), FALSE, FALSE);
  DockControlBar(m_pFloatingOperatorWnd.get(), AFX_IDW_DOCKBAR_RIGHT);
  FloatControlBar(m_pFloatingOperatorWnd.get(), rect.TopLeft(), CBRS_ALIGN_TOP);
  return TRUE;
}

void CMainFrame::OnToggleFloatingOperator() { ToggleBar(m_pFloatingOperatorWnd.get()); }

void CMainFrame::OnUpdateToggleFloatingOperator(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  if (m_pFloatingOperatorWnd && m_pFloatingOperatorWnd->m_hWnd) pCmdUI->SetCheck(m_pFloatingOperatorWnd->IsVisible() ? 1 : 0);
}

// The docked explorer when there is one; the explorer frame window of older versions is not built.
void CMainFrame::OnExplorer() {
  if (m_pExplorerBar->m_hWnd) {
    ToggleBar(m_pExplorerBar.get());
    return;
  }
  // Without the docked bar: a new explorer window each time.
  if (CKXExplorer* explorer = CKXExplorer::CreateExplorer(GetActiveView())) {
    explorer->ShowWindow(SW_SHOW);
    explorer->UpdateWindow();
  }
}

void CMainFrame::OnUpdateExplorer(CCmdUI* pCmdUI) {
  CApplication* app = GetApplication();
  BOOL enable = !app || app->IsCommandAllowed(ID_STUDIABLE_EXPLORER);
  if (auto* doc = dynamic_cast<CKXDocument*>(GetActiveDocument()); doc && enable)
    enable = !doc->m_bLocked && !doc->m_bMasterPageMode && (!app || app->IsCommandAllowed(ID_ALLOW_DOCUMENT_CHANGES));
  pCmdUI->Enable(enable);
}

BOOL CMainFrame::IsDockStateValid(LPCTSTR lpszSection) {
  CDockState state;
  state.LoadState(lpszSection);
  return IsDockStateValid(state);
}

void CMainFrame::DropBarsMadeOnDemand(CDockState& state) {
  auto onDemand = [](UINT id) { return (id & 0xFFFF) == IDW_CONTOUR_DRAWING_TOOLBAR; };
  auto& infos = state.m_arrBarInfo;
  for (auto it = infos.begin(); it != infos.end();) {
    CControlBarInfo* info = *it;
    if (!info->m_bDockBar && onDemand(info->m_nBarID)) {
      delete info;
      it = infos.erase(it);
      continue;
    }
    auto& ids = info->m_arrBarID;
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](void* v) { return onDemand(static_cast<UINT>(reinterpret_cast<UINT_PTR>(v))); }),
              ids.end());
    ++it;
  }
}

BOOL CMainFrame::IsDockStateValid(const CDockState& state) {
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
    const int x = static_cast<int>(app->GetProfileInt(section, u"x", cs.x));
    const int y = static_cast<int>(app->GetProfileInt(section, u"y", cs.y));
    const int cx = static_cast<int>(app->GetProfileInt(section, u"cx", cs.cx));
    const int cy = static_cast<int>(app->GetProfileInt(section, u"cy", cs.cy));
    // The rectangle kept at the last close, when a window can have it: a size that fits the screen
    // a few times over and a title bar on it. Anything else (a damaged or hostile value) would give a
    // window nobody can reach, or edges past the coordinates' range: the default is kept.
    const long long w = cxScreen > 0 ? cxScreen : 1920, h = cyScreen > 0 ? cyScreen : 1080;
    constexpr long long kMinSide = 100, kOnScreen = 50;
    const bool sized = cx >= kMinSide && cy >= kMinSide && cx <= 8 * w && cy <= 8 * h;
    const bool reachable = static_cast<long long>(x) + cx >= kOnScreen && x <= w - kOnScreen && y >= -kOnScreen &&
                           y <= h - kOnScreen;
    if (sized && reachable) {
      cs.x = x;
      cs.y = y;
      cs.cx = cx;
      cs.cy = cy;
    }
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
  // A run cut short still answers its controlling program.
  if (m_hWnd) KillTimer(kTimerCommandRun);
  m_pCommandRun.reset();
  StopControllerInterface();
  if (app && m_hWnd && !app->m_bScreenMode && !app->m_bHidden) {
    for (CDockingWindow* bar : {static_cast<CDockingWindow*>(m_pFloatingBankWnd.get()), static_cast<CDockingWindow*>(m_pExplorerBar.get()),
                                static_cast<CDockingWindow*>(m_pFloatingOperatorWnd.get())})
      if (bar && bar->m_hWnd) bar->SaveState();
    SaveBarState(kBarStateSection);
  }
  if (m_pContextualInfoDlg && m_pContextualInfoDlg->m_hWnd) m_pContextualInfoDlg->DestroyWindow();
  // Progress reports after this point go nowhere rather than to a dead window.
  if (m_pBarGraph) {
    if (GetCurrentBarGraph() == m_pBarGraph) SetCurrentBarGraph(nullptr);
    CBarGraph* bar = m_pBarGraph;
    m_pBarGraph = nullptr;
    if (bar->m_hWnd) bar->DestroyWindow();  // deletes it
    else delete bar;
  }
  return CFrameWnd::DestroyWindow();
}

// The window layer attaches the resource menu once the window exists, after WM_CREATE.
BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
  // The resource's menu gives way to the owner-drawn one.
  if (!LoadMainMenu(nIDResource)) TranslateLoadedMenu(GetMenu(), nIDResource);
  AdjustMainMenu();
  return TRUE;
}

void CMainFrame::AdjustMainMenu() {
  CMenu* pMenu = GetMenu();
  if (!pMenu || static_cast<int>(pMenu->GetMenuItemCount()) != kMainMenuPopups) return;
  // The Mini-macro popup stays whatever the program's version: it is the one way to the mini-macros.
  AddTranslationTools(pMenu);
  DrawMenuBar();
}

// The developers' translation tools go at the end of Options (the popup before Help) in a "/DEBUG" run.
void CMainFrame::AddTranslationTools(CMenu* pMenu) {
  CApplication* app = GetApplication();
  if (!pMenu || !app || !app->m_bDebug) return;
  const int count = static_cast<int>(pMenu->GetMenuItemCount());
  CMenu* options = count >= 2 ? pMenu->GetSubMenu(count - 2) : nullptr;
  if (!options || options->GetMenuState(ID_EXPORT_TRANSLATIONS, MF_BYCOMMAND) != static_cast<UINT>(-1)) return;
  HMENU tools = ::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_TRANSLATION_TOOLS));
  if (!tools) return;
  TranslateLoadedMenu(CMenu::FromHandle(tools), IDR_TRANSLATION_TOOLS);
  CMenu* popup = CMenu::FromHandle(tools)->GetSubMenu(0);
  if (!popup) return;
  CString title;
  CMenu::FromHandle(tools)->GetMenuString(0, title, MF_BYPOSITION);
  options->AppendMenu(MF_SEPARATOR);
  options->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup->GetSafeHmenu()), title);
  DrawMenuBar();
}

void CMainFrame::ReloadMainMenu(BOOL bLoad) {
  if (bLoad) {
    CApplication* app = GetApplication();
    LoadMainMenu(app && app->m_nUserMode == 5 ? IDR_SCREEN_MODE : IDR_MAINFRAME);
  } else {
    ReplaceMenu(nullptr);
  }
  AdjustMainMenu();
  DrawMenuBar();
}

void CMainFrame::SetFrameStyle(DWORD dwStyle, BOOL bOn) {
  ModifyStyle(bOn ? 0 : dwStyle, bOn ? dwStyle : 0);
  // Taking the menu away and giving it back makes the frame lay out its borders again.
  ReloadMainMenu(m_hMenuDefault == nullptr);
  ReloadMainMenu(m_hMenuDefault == nullptr);
}

void CMainFrame::SetResizable(BOOL bResizable) { SetFrameStyle(WS_THICKFRAME, bResizable); }

void CMainFrame::SetCaptionVisible(BOOL bVisible) { SetFrameStyle(WS_CAPTION, bVisible); }

void CMainFrame::ShowSequenceToolBar(BOOL bShow) { SetSequenceToolBarVisible(bShow); }

void CMainFrame::SetSequenceToolBarVisible(BOOL bShow) {
  if (m_pSequenceToolBar && m_pSequenceToolBar->m_hWnd) ShowControlBar(m_pSequenceToolBar.get(), bShow, FALSE);
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent) {
  if (OnLinkTimer(nIDEvent)) return;
  if (nIDEvent == kTimerXmlFolder) {
    ImportXmlScanFolder();
    return;
  }
  if (nIDEvent == kTimerCommandRun) {
    KillTimer(kTimerCommandRun);
    ContinueCommandRun();
    return;
  }
  if (nIDEvent == kTimerCommandFile) {
    // Killed first, so that a long run of commands cannot be re-entered by the same timer.
    KillTimer(kTimerCommandFile);
    UINT period = kCommandFilePeriod;
    PollCommandFile(period);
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
  ScheduleSoftwareUpdateCheck();
}

BOOL CMainFrame::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
  // The control's id is the tool id, or the dialog id of a tool window.
  UINT_PTR nID = pNMHDR->idFrom;
  auto* w = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
  if (w->uFlags & TTF_IDISHWND) nID = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(nID)));
  CString text;
  // A study-bar button standing for a variant of its command shows the variant's text.
  const bool bVariant = nID != 0 && m_wndStudyToolBar.GetButtonText(static_cast<UINT>(nID), text);
  if (!bVariant && nID != 0 && LoadTranslatedString(static_cast<UINT>(nID), text)) {  // in the interface language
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

void CMainFrame::OnAppExit() { SendMessage(WM_CLOSE); }

LRESULT CMainFrame::OnCommandHelpMessage(WPARAM, LPARAM) {
  OnCommandHelp();
  return TRUE;
}

void CMainFrame::OnHelpOpenSystem() { ShowHelpTopic(kHelpIntroduction); }

void CMainFrame::OnLanguage(UINT nID) {
  int n = static_cast<int>(nID - ID_LANGUAGE_FRENCH);
  CApplication* app = GetApplication();
  if (!app || !IsLanguageAvailable(n)) return;
  const int nBefore = ShownLanguage();
  // The menu's own name of the language, read before the menu is reloaded.
  CString name;
  if (CMenu* menu = GetMenu()) menu->GetMenuString(nID, name, MF_BYCOMMAND);
  // A language whose column is empty would show English under its own name: the user is told, and
  // English is what the menu checks and the settings keep.
  const CKXRCManagement* tables = app->GetRCManagement();
  if (n != kEnglish && tables && !tables->HasTranslation(n)) {
    if (n != nBefore) {
      CString text;
      text.Format(LoadStringById(IDS_LANGUAGE_NOT_TRANSLATED).GetString(), name.GetString());
      ShowMaskableMessageBox(text, MB_OK | MB_ICONINFORMATION, TRUE);
    }
    n = kEnglish;
  }
  if (!app->SetLanguage(n)) return;
  if (!app->m_bScreenMode) ReloadMainMenu(TRUE);
  m_wndStatusBar.SetPaneText(0, LoadStringById(AFX_IDS_IDLEMESSAGE));
  if (dynamic_cast<CKXView*>(GetActiveView())) {
    m_wndStatusBar.UpdateStudiableText();
    m_wndStatusBar.UpdatePageText();
  }
}

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const {
  CFrameWnd::GetMessageString(nID, rMessage);
  rMessage = TranslateStatusPrompt(rMessage);
}

void CMainFrame::OnUpdateLanguage(CCmdUI* pCmdUI) {
  const int n = static_cast<int>(pCmdUI->m_nID - ID_LANGUAGE_FRENCH);
  pCmdUI->Enable(IsLanguageAvailable(n));
  pCmdUI->SetCheck(n == ShownLanguage() ? 1 : 0);
}

CMainFrame* GetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

// Options > "Get information about installed external functions".
namespace {

// Whether the operator or study files of any studiable kind declare a function.
BOOL AnyAddonFunctionDeclared() {
  CAddonDefinitions defs;
  for (int list = 1; list <= 2; ++list)
    for (int kind = 1; kind <= 4; ++kind) LoadAddonMenus(defs, list, kind, GetAddonLanguage());
  return !defs.m_aFunctions[0].empty() || !defs.m_aFunctions[1].empty();
}

}  // namespace

void CMainFrame::OnExternalFunctionsInfo() {
  // The active document's registry is the loading area; without a document a registry of its own.
  CAddonDefinitions local;
  CAddonDefinitions* defs = &local;
  if (auto* doc = dynamic_cast<CKXDocument*>(GetActiveDocument()); doc && doc->m_pAddonDefinitions)
    defs = doc->m_pAddonDefinitions.get();
  CExternalAPIInfoDlg dlg(*defs, this);
  dlg.DoModal();
}

void CMainFrame::OnUpdateExternalFunctionsInfo(CCmdUI* pCmdUI) { pCmdUI->Enable(AnyAddonFunctionDeclared()); }
