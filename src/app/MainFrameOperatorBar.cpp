// The tool bar of an interactive operator, shown on the study bar while the operator's dialog runs:
// its buttons and the flyouts they open act on the operator, which keeps what they choose.
#include "CmdUI.h"
#include "KXToolBar.h"
#include "MainFrame.h"
#include "Operator.h"
#include "OperatorHost.h"
#include "Resources.h"

namespace {
bool ToolbarHas(UINT nToolbarId, UINT nID) {
  const QRcToolBar* bar = QFindToolBarResource(nToolbarId);
  for (UINT i = 0; bar && i < bar->nButtons; ++i)
    if (bar->pButtons[i] == nID) return true;
  return false;
}
}  // namespace

void CMainFrame::ShowOperatorToolBar(COperator* pOperator) {
  CKXToolBar& bar = m_wndStudyToolBar;
  const bool had = m_pToolBarOperator != nullptr;
  m_pToolBarOperator = nullptr;
  if (bar.m_hWnd) bar.SendMessage(WM_KX_CLOSE_FLYOUT);
  if (!pOperator || !pOperator->HasToolBar()) {
    if (had) {
      HideStudyToolBar();
      RecalcLayout();
    }
    return;
  }
  HideStudyToolBar();  // the frame that showed its bar gets it back when it is activated again
  if (!LoadStudyToolBar(static_cast<UINT>(pOperator->GetToolBarId()), FALSE)) return;
  m_pToolBarOperator = pOperator;
  pOperator->FillToolBar();
  RecalcLayout();
}

void CMainFrame::SetOperatorToolBarFlyout(UINT nButton, UINT nFlyoutBar, UINT nShownCommand) {
  CKXToolBar& bar = m_wndStudyToolBar;
  if (!m_pToolBarOperator || !bar.m_hWnd || bar.CommandToIndex(nButton) < 0) return;
  if (!bar.FindFloatToolbarRefByCommand(static_cast<int>(nButton)))
    bar.AddFloatToolbarRef(static_cast<int>(nButton), static_cast<int>(nFlyoutBar));
  ReplaceToolbarButtonImage(&bar, nButton, nFlyoutBar, nShownCommand, FALSE);
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  COperator* op = m_pToolBarOperator;
  bool own = false;
  if (op && nID != 0) {
    const UINT barId = static_cast<UINT>(op->GetToolBarId());
    own = ToolbarHas(barId, nID);
    const QRcToolBar* bar = QFindToolBarResource(barId);
    for (UINT i = 0; !own && bar && i < bar->nButtons; ++i)
      if (const TFloatToolbarRef* ref = m_wndStudyToolBar.FindFloatToolbarRefByCommand(static_cast<int>(bar->pButtons[i])))
        own = ToolbarHas(static_cast<UINT>(ref->nToolbarId), nID);
  }
  if (!own) return CKXMenuFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI)) {
    if (auto* ui = static_cast<CCmdUI*>(pExtra)) {
      ui->Enable(TRUE);
      op->OnUpdateToolBarCommand(ui);
    }
    return TRUE;
  }
  if (nCode != CN_COMMAND || pHandlerInfo) return nCode == CN_COMMAND;
  if (op->OnToolBarCommand(nID)) {
    // The buttons show the choices now made; the preview follows the new shape.
    op->FillToolBar();
    OperatorHost().PostToActivePageView(WM_OPERATOR_PREVIEW, 0, 0);
  }
  return TRUE;
}
