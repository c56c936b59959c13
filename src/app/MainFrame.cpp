#include "MainFrame.h"

#include "Menu.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "Application.h"
#include "WinApp.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {

constexpr int kMainMenuPopups = 11;
constexpr int kHiddenY = -50;  // a hidden frame sits above the screen with no size
constexpr int kMiniMacroPosition = 5;

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_STUDIABLE, ID_INDICATOR_LOCK, ID_INDICATOR_ICON,
                            ID_INDICATOR_PAGE};

}  // namespace

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, std::size(kIndicators))) {
    SpyLogWrite(CString(u"Failed to create status bar\n"));
    return -1;
  }
  m_wndStatusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 100);
  m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_STUDIABLE, SBPS_NORMAL, 250);
  m_wndStatusBar.SetPaneInfo(4, ID_INDICATOR_PAGE, SBPS_NORMAL, 100);
  RecalcLayout();
  return 0;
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

CMainFrame* GetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}
