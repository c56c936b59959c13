// The windows the document reaches: the main frame and its page view, and the application's modes.
#include "Application.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"

namespace {

class CAppDocumentWindows : public IDocumentWindows {
 public:
  BOOL HasMainFrame() override { return Frame() != nullptr; }
  BOOL IsCommandAllowed(UINT nID) override {
    CApplication* app = GetApplication();
    return app ? app->IsCommandAllowed(nID) : TRUE;
  }
  int GetUserMode() override {
    CApplication* app = GetApplication();
    return app ? app->m_nUserMode : 1;
  }
  BOOL IsScreenInterface() override {
    CApplication* app = GetApplication();
    return app ? app->m_bScreenMode : FALSE;
  }
  int GetScreenInterfaceKind() override { return GetUserMode(); }
  BOOL IsDebug() override {
    CApplication* app = GetApplication();
    return app ? app->m_bDebug : FALSE;
  }
  CView* GetActivePageView(CKXDocument* pDocument) override {
    CMainFrame* frame = Frame();
    CView* view = frame ? frame->GetActiveView() : nullptr;
    return dynamic_cast<CKXView*>(view) && view->GetDocument() == pDocument ? view : nullptr;
  }
  CRect GetClientRect(CView* pView) override {
    CRect rect;
    if (pView) pView->GetClientRect(&rect);
    return rect;
  }

 private:
  static CMainFrame* Frame() {
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
  }
};

CAppDocumentWindows g_windows;

}  // namespace

void InstallDocumentWindows(BOOL bInstall) { SetDocumentWindows(bInstall ? &g_windows : nullptr); }
