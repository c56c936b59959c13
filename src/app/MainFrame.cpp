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
