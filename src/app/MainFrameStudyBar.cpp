// The main frame's study bar: the toolbar a frame loads into it (the active frame's own, a selected
// frame's frame toolbar), with the flyouts of its buttons; and the host through which frames reach the main frame.
#include "Application.h"
#include "FlatOrNotchSelectionDlg.h"
#include "FrameHost.h"
#include "KXMenu.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Reserve.h"
#include "SelectParamStyleDlg.h"
#include "resource.h"

namespace {

constexpr UINT kStudyToolBarId = 0xE803;

class CMainFrameHost : public IFrameHost {
 public:
  BOOL IsCommandAllowed(UINT nID) override {
    CApplication* app = GetApplication();
    return app ? app->IsCommandAllowed(nID) : TRUE;
  }
  // The frames keep their descriptors: the popup is built from them and they stay the caller's. It
  // drops under the command's button, else at the cursor.
  void PopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength) override {
    CKXMenu menu;
    if (!pDescs || nCount <= 0 || !menu.BuildFromDescs(nCount, pDescs, nChecked, nColumnLength, TRUE, nCommandId)) return;
    if (TrackMenuUnderToolbarButton(nCommandId, &menu)) return;
    CMainFrame* frame = GetMainFrame();
    POINT at{};
    ::GetCursorPos(&at);
    if (frame) menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, frame);
  }
  // Under the command's button on the main toolbar or the study bar; FALSE when neither shows it.
  BOOL TrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu) override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !pMenu || !pMenu->m_hMenu) return FALSE;
    if (frame->TrackMenuUnderToolbarButton(nCommandId, pMenu)) return TRUE;
    CKXToolBar& study = frame->GetStudyToolBar();
    const int index = study.m_hWnd && study.IsVisible() ? study.CommandToIndex(nCommandId) : -1;
    if (index < 0) return FALSE;
    CRect button, bar;
    study.GetItemRect(index, &button);
    study.ClientToScreen(&button);
    study.GetWindowRect(&bar);
    const CPoint at = MenuPointUnderButton(button, bar);
    return pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, frame);
  }
  BOOL ShowFrameToolbar(UINT nToolbarId) override {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->LoadStudyToolBar(nToolbarId, TRUE) : FALSE;
  }
  BOOL IsFrameToolbarShown() override {
    CMainFrame* frame = GetMainFrame();
    if (!frame) return FALSE;
    CKXToolBar& bar = frame->GetStudyToolBar();
    return bar.m_hWnd && bar.IsVisible() && bar.m_nReload == 1;
  }
  BOOL ShowStudyToolbar(UINT nToolbarId, const CReserve* pOwner) override {
    CMainFrame* frame = GetMainFrame();
    m_pStudyOwner = nullptr;
    if (!frame || !frame->LoadStudyToolBar(nToolbarId, FALSE)) return FALSE;
    m_pStudyOwner = pOwner;
    m_nStudyToolbarId = nToolbarId;
    return TRUE;
  }
  BOOL IsStudyToolbarShown(UINT nToolbarId, const CReserve* pOwner) override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !pOwner || pOwner != m_pStudyOwner || nToolbarId != m_nStudyToolbarId) return FALSE;
    CKXToolBar& bar = frame->GetStudyToolBar();
    return bar.m_hWnd && bar.IsVisible() && bar.m_nReload == 0;
  }
  CKXToolBar* GetStudyToolBar(const CReserve* pOwner) override {
    CMainFrame* frame = GetMainFrame();
    return frame && IsStudyToolbarShown(m_nStudyToolbarId, pOwner) ? &frame->GetStudyToolBar() : nullptr;
  }
  BOOL EditDisplayedValues(CObArray& values) override {
    auto& descriptors = static_cast<TDisplayedValueDescriptorArray&>(values);
    CSelectParamStyleDlg dlg(descriptors, GetMainFrame());
    if (dlg.DoModal() != IDOK) return FALSE;
    dlg.GetDescriptors(descriptors);
    return TRUE;
  }
  BOOL SelectFlatOrNotch(double& dAngle, BOOL& bAligned, BOOL& bNotch) override {
    return RunFlatOrNotchSelection(GetMainFrame(), dAngle, bAligned, bNotch);
  }
  // Forgotten whenever the bar is hidden, so that a frame made later at the same address loads anew.
  void ForgetStudyOwner() { m_pStudyOwner = nullptr; }

 private:
  const CReserve* m_pStudyOwner = nullptr;
  UINT m_nStudyToolbarId = 0;
};

CMainFrameHost g_frameHost;

}  // namespace

BOOL CMainFrame::CreateStudyToolBar() {
  SetFrameHost(&g_frameHost);
  if (!m_wndStudyToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                                  WS_CHILD | CBRS_ALIGN_TOP | CBRS_GRIPPER | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC,
                                  CRect(6, 0, 0, 0), kStudyToolBarId))
    return FALSE;
  m_wndStudyToolBar.SetWindowText(u"Study Toolbar");
  m_wndStudyToolBar.EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndStudyToolBar);
  ShowControlBar(&m_wndStudyToolBar, FALSE, FALSE);
  return TRUE;
}

BOOL CMainFrame::LoadStudyToolBar(UINT nToolbarId, BOOL bFrameToolbar) {
  CKXToolBar& bar = m_wndStudyToolBar;
  if (!bar.m_hWnd) return FALSE;
  bar.RemoveAllFloatToolbarRefs();
  bar.RemoveAllButtonTexts();
  if (!bar.LoadToolBar(nToolbarId)) {
    ShowControlBar(&bar, FALSE, FALSE);
    return FALSE;
  }
  bar.m_nReload = bFrameToolbar ? 1 : 0;
  ShowControlBar(&bar, TRUE, FALSE);
  return TRUE;
}

void CMainFrame::HideStudyToolBar() {
  g_frameHost.ForgetStudyOwner();
  if (!m_wndStudyToolBar.m_hWnd || !m_wndStudyToolBar.IsVisible()) return;
  m_wndStudyToolBar.RemoveAllFloatToolbarRefs();
  m_wndStudyToolBar.RemoveAllButtonTexts();
  m_wndStudyToolBar.m_nReload = 0;
  ShowControlBar(&m_wndStudyToolBar, FALSE, FALSE);
}

// The screen interface of the production modes has a toolbar of its own.
void CMainFrame::UpdateMainToolBar() {
  CApplication* app = GetApplication();
  const UINT id = app && app->m_nUserMode == 5 ? IDR_SCREEN_MODE : IDR_MAINFRAME;
  if (id == m_nMainToolBarId || !m_wndToolBar.m_hWnd) return;
  const BOOL shown = m_wndToolBar.IsVisible();
  if (shown) ShowControlBar(&m_wndToolBar, FALSE, FALSE);
  if (m_wndToolBar.LoadToolBar(id)) m_nMainToolBarId = id;
  m_wndToolBar.SetSizes(CSize(28, 28), CSize(21, 21));
  if (shown) ShowControlBar(&m_wndToolBar, TRUE, FALSE);
  RecalcLayout();
}

// Nothing selected and no active frame: no frame shows its toolbar.
void UpdateStudyToolBarForView(CView* pView) {
  CMainFrame* frame = GetMainFrame();
  auto* view = dynamic_cast<CKXView*>(pView);
  if (!frame) return;
  frame->UpdateMainToolBar();
  if (!view || (!view->GetActiveReserve() && view->GetSelection().IsEmpty())) frame->HideStudyToolBar();
}
