// The windows the document reaches: the main frame and its page view, and the application's modes.
#include "Application.h"

#include <algorithm>

#include "CmdUI.h"
#include "KXToolBar.h"
#include "Languages.h"
#include "CommandFile.h"
#include "LogFileActions.h"
#include "SpyLog.h"
#include "KXObject.h"
#include "BarGraph.h"
#include "DocWindows.h"
#include "DocumentDialogsHost.h"
#include "PreferenceCommands.h"
#include "FloatingBankWnd.h"
#include "FrameHost.h"
#include "InstrumentDialogsRegistry.h"
#include "KXDocument.h"
#include "Reserve.h"
#include "KXStatusBar.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MultiTemplateDlg.h"
#include "OperatorDialogRunners.h"
#include "OperatorHost.h"
#include "StudyFrameRegistrations.h"
#include "ValueDialogs.h"
#include "PageViewDialogsHost.h"
#include "PageViewHost.h"
#include "PageViewWindows.h"
#include "PopulationRegeneration.h"
#include "ResultsExport.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "VelkBridge.h"
#include "resource.h"

namespace {

// The status bar's panes (page, current studiable) brought up to date now rather than at the next
// idle pass.
void RefreshStatusPanes(BOOL bStudiable) {
  // May be called before the frame or its status bar has a window; there is then nothing to
  // refresh.
  CMainFrame* frame = GetMainFrame();
  if (!frame || !frame->m_hWnd || !frame->GetStatusBar().m_hWnd) return;
  frame->GetStatusBar().UpdatePageText();
  if (bStudiable) frame->GetStatusBar().UpdateStudiableText();
}

// Answers the document's questions about the program's windows. It stores nothing itself: the
// application and the frame are looked up during the call, so one static object serves before the
// frame exists and after it has gone. Where they are missing, the methods give a neutral answer or
// do nothing.
class CAppDocumentWindows : public CPageViewWindows {
 public:
  // Tells only that the frame object exists; its window may not have been created yet, which is
  // why RunPendingCommands tests m_hWnd as well.
  BOOL HasMainFrame() override { return Frame() != nullptr; }
  BOOL IsCommandAllowed(UINT nID) override {
    CApplication* app = GetApplication();
    // Without an application object there is nobody to forbid a command, so it is allowed.
    return app ? app->IsCommandAllowed(nID) : TRUE;
  }
  void OpenDocumentWithOperator() override {
    if (CApplication* app = GetApplication()) app->OpenDocumentWithOperator(CString());
  }
  void RunPreferences(CKXDocument* pDocument, int nSet) override {
    // Any set other than PREFERENCES_GENERAL opens the metrological preferences.
    if (nSet == PREFERENCES_GENERAL)
      RunGeneralPreferences(pDocument);
    else
      RunMetrologicalPreferences(pDocument);
  }
  BOOL HasPreferencesSheet() override { return ::HasPreferencesSheet(); }
  int GetUserMode() override {
    CApplication* app = GetApplication();
    // Mode 1 stands in when there is no application; CAppPageViewHost::GetUserMode uses the same
    // value, and the two should stay equal.
    return app ? app->m_nUserMode : 1;
  }
  BOOL IsScreenInterface() override {
    CApplication* app = GetApplication();
    return app ? app->m_bScreenMode : FALSE;
  }
  int GetScreenInterfaceKind() override { return GetUserMode(); }
  CString GetVersionString() override {
    CApplication* app = GetApplication();
    return app ? app->GetVersionString() : CString();
  }
  void QueueCommands(const CStringList& lines) override {
    CApplication* app = GetApplication();
    if (!app) return;
    // GetNext returns the line and advances pos, so the lines keep their order behind those
    // already queued. Nothing is executed here.
    for (POSITION pos = lines.GetHeadPosition(); pos;) app->m_listCommandQueue.AddTail(lines.GetNext(pos));
  }
  void RunPendingCommands() override {
    CMainFrame* frame = Frame();
    if (!frame || !frame->m_hWnd) return;
    // RunCommandFile takes the period by reference; this call has no use for the value and drops
    // it.
    UINT period = 0;
    frame->RunCommandFile(period);
  }
  BOOL IsDebug() override {
    CApplication* app = GetApplication();
    return app ? app->m_bDebug : FALSE;
  }
  CView* GetActivePageView(CKXDocument* pDocument) override {
    CMainFrame* frame = Frame();
    CView* view = frame ? frame->GetActiveView() : nullptr;
    // The view must be a page view and must show this very document, otherwise the answer is null.
    // The cast of a null view gives null, so GetDocument is never reached without a view.
    return dynamic_cast<CKXView*>(view) && view->GetDocument() == pDocument ? view : nullptr;
  }

  // Both numbers are ignored, and the page pane and the studiable pane are refreshed together.
  void UpdateStatusPanes(int, int) override { RefreshStatusPanes(TRUE); }
  void UpdateToolBarForReserve(CView* pView) override { UpdateStudyToolBarForView(pView); }
  CKXToolBar* GetStudyToolBar(const CReserve* pReserve) override {
    IFrameHost* host = GetFrameHost();
    return host ? host->GetStudyToolBar(pReserve) : nullptr;
  }

  // ---- bank window
  void BankSetDocument(CKXDocument* pDocument) override {
    // Bank() returns null unless the bank has a live window, so these calls need no further test.
    if (CFloatingBankWnd* bank = Bank()) bank->SetDocument(pDocument);
  }
  void BankRefreshList() override {
    if (CFloatingBankWnd* bank = Bank()) bank->RefreshList(TRUE);
  }
  void BankRedrawItem(int nIndex) override {
    if (CFloatingBankWnd* bank = Bank()) bank->UpdateRow(nIndex);
  }
  void BankSelectItem(int nIndex) override {
    if (CFloatingBankWnd* bank = Bank()) bank->SelectItemAt(nIndex);
  }

  // ---- progress window
  void ProgressPushLevel() override { CProxyBarGraph().PushLevel(); }
  // The stage is given on a scale of 100. The proxy is a temporary that lasts for one statement,
  // so pairing each PushLevel with a PopLevel is up to the caller.
  void ProgressSetStage(int nPercent) override { CProxyBarGraph().SetStage(nPercent, 100); }
  void ProgressPopLevel() override { CProxyBarGraph().PopLevel(); }
  void ProgressReset() override { CProxyBarGraph().Reset(); }
  void ProgressHide() override { CProxyBarGraph().SetSilent(TRUE); }

  INT_PTR ChooseTemplateSubstitutes(CKXDocument* pDocument, CBankItemList& substitutes, BOOL* pbWithOperator,
                                    BOOL* pbExport) override {
    CWinApp* app = AfxGetApp();
    CMultiTemplateDlgWithADocument dlg(app ? app->m_pMainWnd : nullptr, pDocument);
    const INT_PTR answer = dlg.DoModal();
    // On any answer but OK the caller's list and flags stay untouched, so they must hold sensible
    // values beforehand.
    if (answer != IDOK) return answer;
    // The dialog's substitutes leave with it: the caller owns them.
    while (!dlg.m_Substitutes.IsEmpty()) substitutes.AddTail(dlg.m_Substitutes.RemoveHead());
    *pbWithOperator = dlg.m_bWithOperator;
    *pbExport = dlg.m_bExport;
    return answer;
  }
  INT_PTR ChooseTemplateSubstituteLists(CKXDocument* pDocument, CPtrArray& lists, BOOL* pbExport) override {
    // The parent is the active page view only if it shows this document; otherwise the dialog is
    // given a null parent.
    CMultiTemplateDlgWithADirectory dlg(GetActivePageView(pDocument), pDocument);
    const INT_PTR answer = dlg.DoModal();
    if (answer != IDOK) return answer;
    // release() hands each list over as a raw pointer. The dialog no longer frees it when it goes
    // out of scope, so the caller has to delete the lists.
    for (auto& list : dlg.m_Lists) lists.Add(list.release());
    *pbExport = dlg.m_bExport;
    return answer;
  }
  BOOL OpenDocumentFile(const CString& strPath) override {
    CWinApp* app = AfxGetApp();
    // TRUE only when the application returns a document for the path.
    return app && app->OpenDocumentFile(strPath) != nullptr;
  }
  BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath, BOOL bAsk) override {
    return ::ExportDocumentResults(pDocument, strPath, bAsk);
  }
  void ShowTimedInfo(const CString& strTitle, const CString& strText, UINT nMilliseconds) override {
    // A message without a title of its own goes under the program's name.
    const LPCTSTR app = AfxGetAppName();
    // If the program has no name either, the title stays empty.
    const CString title = strTitle.IsEmpty() && app ? CString(app) : strTitle;
    // Without a main frame the message is written to the log instead, under the title as it was
    // passed.
    if (CMainFrame* frame = Frame())
      frame->ShowTimedInfoWindow(title, strText, MAKEINTRESOURCE(32516), nMilliseconds, FALSE);
    else
      SpyLogWrite(u"INFOS: " + strTitle + u": " + strText + u"\n");
  }

 private:
  static CFloatingBankWnd* Bank() {
    CMainFrame* frame = Frame();
    // A bank object without a window is reported as none, so that callers never send list calls to
    // a window that does not exist.
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    return bank && bank->m_hWnd ? bank : nullptr;
  }
  static CMainFrame* Frame() {
    CWinApp* app = AfxGetApp();
    // The cast gives null when the application's main window is of another class, which callers
    // treat like having no frame.
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
  }
};

CAppDocumentWindows g_windows;

// The page view's counterpart of CAppDocumentWindows. Several questions are the same in both (user
// mode, screen mode, allowed commands, export), so a change to a fallback answer in one usually
// belongs in the other too.
class CAppPageViewHost : public IPageViewHost {
 public:
  int GetUserMode() override {
    CApplication* app = GetApplication();
    return app ? app->m_nUserMode : 1;
  }
  void SetUserMode(int nMode) override {
    // Only stores the mode. The status bar icons change when RefreshModeIcons is called.
    if (CApplication* app = GetApplication()) app->m_nUserMode = nMode;
  }
  BOOL IsScreenMode() override {
    CApplication* app = GetApplication();
    return app ? app->m_bScreenMode : FALSE;
  }
  void SetScreenMode(BOOL bScreen) override {
    if (CApplication* app = GetApplication()) app->m_bScreenMode = bScreen;
  }
  BOOL IsCommandAllowed(UINT nID) override {
    CApplication* app = GetApplication();
    return app ? app->IsCommandAllowed(nID) : TRUE;
  }
  void RefreshBank(CKXDocument* pDocument) override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // Refreshes the list only if the bank shows this document; BankRefreshList above does so
    // whatever document it shows.
    if (bank && bank->m_hWnd && bank->GetDocument() == pDocument) bank->RefreshList(TRUE);
  }
  void UpdatePagePane(int, int) override { RefreshStatusPanes(FALSE); }
  void UpdateToolBarForReserve(CView* pView) override { UpdateStudyToolBarForView(pView); }
  int GetSelectedBankIndex() override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // -1 means that no bank window exists, so callers must test for it before using the result as
    // an index.
    return bank && bank->m_hWnd ? bank->GetCurrentRow() : -1;
  }
  void SelectBankItem(int nIndex) override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    if (bank && bank->m_hWnd) bank->SelectItemAt(nIndex);
  }
  BOOL FocusBank() override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // A hidden list must not take the keyboard focus. FALSE tells the caller that the focus has
    // not moved.
    if (!bank || !bank->m_hWnd || !bank->IsWindowVisible()) return FALSE;
    bank->GetList().SetFocus();
    return TRUE;
  }
  BOOL RenameCurrentStudiable() override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // FALSE covers both a missing bank window and a renaming that the bank did not carry out.
    return bank && bank->m_hWnd && bank->RenameCurrentStudiable();
  }
  BOOL DeleteCurrentStudiable() override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    return bank && bank->m_hWnd && bank->DeleteCurrentStudiable();
  }
  BOOL IsBankWindowVisible() override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    return bank && bank->m_hWnd && bank->IsVisible();
  }
  void ShowBankWindow(BOOL bShow) override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // The last argument turns off the delayed showing, so the bar appears or disappears at once
    // and not at the next idle time.
    if (bank && bank->m_hWnd) frame->ShowControlBar(bank, bShow, FALSE);
  }
  int GetProfileBankVisible() override {
    CWinApp* app = AfxGetApp();
    // A profile without the entry counts as visible, as does a missing application.
    return app ? static_cast<int>(app->GetProfileInt(u"", u"BankVisible", 1)) : 1;
  }
  BOOL IsFrameOptionOn(UINT nCommand) override {
    CMainFrame* frame = GetMainFrame();
    return frame && frame->IsFrameOptionOn(nCommand);
  }
  void ToggleFrameOption(UINT nCommand) override {
    if (CMainFrame* frame = GetMainFrame()) frame->ToggleFrameOption(nCommand);
  }
  CString GetInterfaceLanguageCode() override { return GetCurrentLanguageAbbreviation(); }
  // The lock and user-mode icons follow a change at once, not at the next idle time.
  void RefreshModeIcons() override {
    CMainFrame* frame = GetMainFrame();
    // The icons are child windows of the status bar, so its window has to exist first.
    if (!frame || !frame->GetStatusBar().m_hWnd) return;
    UpdateDocumentLockIcon(frame->GetStatusBar().GetLockStatic());
    UpdateUserModeIcon(frame->GetStatusBar().GetUserModeStatic());
  }
  CKXPaletteArray* GetApplicationPalettes() override {
    CApplication* app = GetApplication();
    // Hands out the application's own array, not a copy: changes made through the pointer reach
    // the whole program, and the caller must not delete it.
    return app ? &app->GetPalettes() : nullptr;
  }
  int* GetApplicationPaletteCount() override {
    CApplication* app = GetApplication();
    return app ? app->GetPaletteCountPointer() : nullptr;
  }
  void SetBankThumbnailPalette(CKXPalette* pPalette) override {
    CMainFrame* frame = GetMainFrame();
    CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
    // A null palette is ignored and leaves the thumbnails with the one they have.
    if (bank && bank->m_hWnd && pPalette) bank->GetList().SetPalette(pPalette);
  }
  BOOL IsWindowPartOn(UINT nCommand) override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->m_hWnd) return FALSE;
    // The menu is not a window style, so its state is read from the frame's default menu handle.
    // Of the other commands, the title is tested by the caption style and whatever remains by the
    // sizing border.
    if (nCommand == ID_DISPLAY_MENU) return frame->m_hMenuDefault != nullptr;
    return (frame->GetStyle() & (nCommand == ID_DISPLAY_WINDOW_TITLE ? WS_CAPTION : WS_THICKFRAME)) != 0;
  }
  void ToggleWindowPart(UINT nCommand) override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->m_hWnd) return;
    // The state is read once before anything changes, and its opposite is then requested: a
    // visible title gives on = TRUE and so SetCaptionVisible(FALSE).
    const BOOL on = IsWindowPartOn(nCommand);
    if (nCommand == ID_DISPLAY_MENU)
      frame->ReloadMainMenu(!on);
    else if (nCommand == ID_DISPLAY_WINDOW_TITLE)
      frame->SetCaptionVisible(!on);
    else
      frame->SetResizable(!on);
  }
  BOOL IsDebugRun() override {
    CApplication* app = GetApplication();
    return app && app->m_bDebug;
  }
  int GetScreenDpi() override {
    CApplication* app = GetApplication();
    // 96 is the normal Windows resolution and replaces a missing or non-positive setting, so
    // callers can divide by the result.
    return app && app->m_nScreenDpi > 0 ? app->m_nScreenDpi : 96;
  }
  void ToggleFullScreen() override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->m_hWnd) return;
    // The caption itself serves as the full-screen flag; no separate state is kept. If the title
    // was already hidden through ToggleWindowPart, this call therefore takes the other branch,
    // brings title and border back and maximises the frame.
    if (frame->GetStyle() & WS_CAPTION) {
      frame->SetCaptionVisible(FALSE);
      frame->SetResizable(FALSE);
      // Covers the whole primary screen, on 1920 x 1080 from (0, 0) with exactly that size.
      frame->SetWindowPos(nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER);
    } else {
      frame->SetCaptionVisible(TRUE);
      frame->SetResizable(TRUE);
      frame->ShowWindow(SW_SHOWMAXIMIZED);
    }
  }
  void RunCommandFile(CKXDocument* pDocument, const CString& strPath) override {
    CStringList lines;
    // A missing document, an unreadable file and a file without lines all end here, before the
    // start is logged.
    if (!pDocument || !ReadCommandFile(lines, strPath) || lines.IsEmpty()) return;
    SpyLogWrite(u"INFOS: Starting execution of log file: " + strPath);
    UINT period = 3000;  // the interpreter may change it; only the main frame's poll reads it
    CLogFileActions actions;
    // The lines run at once on the given document; they do not pass through the application's
    // command queue.
    actions.RunCommands(lines, &period, pDocument);
  }
  void ReloadMainMenu() override {
    // TRUE asks for the menu to be present, the same value ToggleWindowPart passes to switch it
    // on.
    if (CMainFrame* frame = GetMainFrame()) frame->ReloadMainMenu(TRUE);
  }
  BOOL OpenDocumentForCommands(const CString& strPath) override {
    CWinApp* app = AfxGetApp();
    return app && app->OpenDocumentFile(strPath) != nullptr;
  }
  void CycleMainWindow(BOOL bRestore) override {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->m_hWnd) return;
    // SW_SHOW displays a window in its current state, here minimised, so the frame returns to its
    // former size only when bRestore adds the last step.
    frame->ShowWindow(SW_HIDE);
    frame->ShowWindow(SW_MINIMIZE);
    frame->ShowWindow(SW_SHOW);
    if (bRestore) frame->ShowWindow(SW_RESTORE);
  }
  // Only posts the quit message: the call returns, and the program ends when its message loop
  // reaches it.
  void PostQuitToApplication(int nExitCode) override { PostQuitMessage(nExitCode); }
  BOOL ExportDocumentResults(CKXDocument* pDocument, const CString& strPath) override {
    // The same export as the document's own, but with the asking switched off.
    return ::ExportDocumentResults(pDocument, strPath, FALSE);
  }
  // Left of the cursor with a 10-pixel gap, centred on it; above it (5 pixels) when that leaves the
  // screen on the left, below it when it would leave the top.
  void ShowContextualText(const CString& strText, CPoint ptScreen) override {
    CMainFrame* frame = GetMainFrame();
    CContextualInfoDlg* info = frame ? frame->GetContextualInfoDlg() : nullptr;
    if (!info || !info->m_hWnd) return;
    // An empty text is the way to hide the box.
    if (strText.IsEmpty()) {
      info->ShowWindow(SW_HIDE);
      return;
    }
    info->ShowText(strText);
    // Measured only after ShowText, because the placement depends on the box as it is with this
    // text.
    CRect box;
    info->GetWindowRect(&box);
    // For a box of 200 x 40, the cursor at (500, 300) gives (290, 280). At (150, 300) x would be
    // -60, so the box goes to (0, 255). At (150, 30) that rule gives y = -15, and the box ends
    // below the cursor at (0, 35).
    CPoint at(ptScreen.x - 10 - box.Width(), ptScreen.y - box.Height() / 2);
    if (at.x < 0) at = CPoint(0, ptScreen.y - 5 - box.Height());
    if (at.y < 0) at.y = ptScreen.y + 5;
    // A pop-up is placed on the screen, a child in its parent's client area.
    if (info->GetStyle() & WS_CHILD) frame->ScreenToClient(&at);
    // SWP_NOSIZE makes the two zero sizes irrelevant. Neither this call nor the showing activates
    // the box, so the window being worked in keeps the focus.
    info->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    info->ShowWindow(SW_SHOWNOACTIVATE);
  }
  void RegenerateStatPopulationResults(const CString& strPopulationFile, BOOL bOnlyMissing) override {
    CApplication* app = GetApplication();
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app ? app->GetActiveDocument() : nullptr;
    // The document is required, while the view is optional and passed as null when the active view
    // is not a page view.
    if (!doc) return;
    ::RegenerateStatPopulationResults(strPopulationFile, bOnlyMissing, doc,
                                      frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr);
  }
  BOOL IsDocumentFile(const CString& strPath) override { return IsDocumentFileName(strPath); }
  void OpenDocumentFile(const CString& strPath) override {
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(strPath);
  }
  int LoadStudiablesInto(CKXDocument* pDocument, const CString& strPath) override {
    // Options bound to the document the files go to, as its own loads bind them.
    CLoadingStudiableParams params(pDocument ? pDocument->m_nLoadingValue : 0);
    CObArray loaded;
    const int result = LoadStudiablesFromFile(strPath, loaded, FALSE, FALSE, 0, params);
    if (result != 1) {
      // A load that fails may already have produced objects. The array holds plain pointers and
      // does not free them, so they are deleted here before the loader's code is passed on.
      for (INT_PTR i = 0; i < loaded.GetSize(); ++i) delete loaded[i];
      return result;
    }
    CTypedPtrArray<CObArray, CKXObject*> studiables;
    for (INT_PTR i = 0; i < loaded.GetSize(); ++i) studiables.Add(dynamic_cast<CKXObject*>(loaded[i]));
    // 1 reports success, as the loader does; 3 says that the file was read but the document did
    // not accept the studiables.
    return pDocument->InsertStudiables(studiables) ? 1 : 3;
  }
};

CAppPageViewHost g_pageViewHost;

// What the operators reach of the program: the active document, the page view that opens the
// default study of each result, and the operator dialogs. A dialog not built yet keeps the host's
// answer (OK with the operator's stored settings).
class CAppOperatorHost : public IOperatorHost {
 public:
  BOOL RunDialog(COperatorDialogRecord& record) override {
    // An operator with a tool bar has it on the study bar while its dialog runs.
    COperator* withBar = record.m_pOperator && record.m_pOperator->HasToolBar() ? record.m_pOperator : nullptr;
    if (withBar) UpdateOperatorToolBar(withBar);
    // Preset to OK; the value counts only if RunOperatorDialog reports that it showed a dialog.
    INT_PTR nResult = IDOK;
    const BOOL shown = RunOperatorDialog(record, &nResult);
    // The bar is taken away before the result is examined, so it disappears on both return paths
    // below.
    if (withBar) UpdateOperatorToolBar(nullptr);
    if (!shown) return IOperatorHost::RunDialog(record);
    return nResult == IDOK;
  }
  void UpdateOperatorToolBar(COperator* pOperator) override {
    if (CMainFrame* frame = GetMainFrame()) frame->ShowOperatorToolBar(pOperator);
  }
  void SetToolBarFlyout(UINT nButton, UINT nFlyoutBar, UINT nShownCommand) override {
    if (CMainFrame* frame = GetMainFrame()) frame->SetOperatorToolBarFlyout(nButton, nFlyoutBar, nShownCommand);
  }
  void CheckToolBarCommand(CCmdUI* pCmdUI, const UINT* pCommands, int nCommands, const UINT* pChecked,
                           int nChecked) override {
    // The flyout's owner shows the chosen variant as its image, not as a check.
    if (!pCmdUI || dynamic_cast<CKXToolBar*>(pCmdUI->m_pOther)) return;
    // A command outside the operator's set is left untouched for others to decide. With commands
    // 10, 11, 12 and 11 checked, 11 gets the check, 10 and 12 lose it, and 13 is not changed.
    if (std::find(pCommands, pCommands + nCommands, pCmdUI->m_nID) == pCommands + nCommands) return;
    pCmdUI->SetCheck(std::find(pChecked, pChecked + nChecked, pCmdUI->m_nID) != pChecked + nChecked ? 1 : 0);
  }
  void PostToActivePageView(UINT nMessage, WPARAM wParam, LPARAM lParam) override {
    CMainFrame* frame = GetMainFrame();
    CView* view = frame ? frame->GetActiveView() : nullptr;
    // Posted, not sent: the view handles it after this call has returned, so anything lParam
    // points to must live until then.
    if (view && view->m_hWnd) view->PostMessage(nMessage, wParam, lParam);
  }
  CKXDocument* GetActiveDocument() override {
    CApplication* app = GetApplication();
    return app ? app->GetActiveDocument() : nullptr;
  }
  BOOL AddDefaultStudy(CView* pView, CKXObject* pResult, int nPosition) override {
    auto* view = dynamic_cast<CKXView*>(pView);
    // Only a page view can take a study; other views are passed over.
    if (view) view->AddDefaultStudy(pResult, nPosition);
    return TRUE;
  }
  // A page button of the operator takes its operator again and shows the new caption.
  void RefreshButtonFrame(CKXDocument* pDocument, LONG nId) override {
    CReserve* r = pDocument ? pDocument->FindReserveById(static_cast<int>(nId)) : nullptr;
    // Looked up by its run-time name, so the class need not be declared here. FromName gives null
    // when no such class is registered, and IsKindOf also accepts classes derived from it.
    const CRuntimeClass* button = CRuntimeClass::FromName("CButtonReserve");
    if (!r || !button || !r->IsKindOf(button)) return;
    // Has to come before the repaint, which would otherwise show the old caption.
    r->InitReserve();
    r->InvalidateInViews();
  }
};

CAppOperatorHost g_operatorHost;

}  // namespace

// The maskable message boxes keep their texts in the main window's document while messages are off.
static IMessageTargetDocument* ActiveMessageDocument() {
  // Null when no document is active or when it does not implement the message interface.
  CApplication* app = GetApplication();
  return app ? dynamic_cast<IMessageTargetDocument*>(app->GetActiveDocument()) : nullptr;
}

// Connects the program's windows to the document, page view and operator code, or disconnects them
// with FALSE. The hosts are static objects of which only the address is handed out, so nothing is
// created or freed here.
void InstallDocumentWindows(BOOL bInstall) {
  // A function is installed, not a document pointer, so the document is looked up when asked for
  // and follows a change of the active one.
  SetCurrentDocumentProvider(bInstall ? &ActiveMessageDocument : nullptr);
  SetDocumentWindows(bInstall ? &g_windows : nullptr);
  InstallDocumentDialogs(bInstall);
  SetPageViewHost(bInstall ? &g_pageViewHost : nullptr);
  InstallPageViewDialogs(bInstall);
  SetOperatorHost(bInstall ? &g_operatorHost : nullptr);
  // The registrations are made on installing only and follow the setting of the hosts; FALSE
  // leaves them in place.
  if (bInstall) {
    RegisterOperatorDialogs();
    RegisterStudyFrames();
    RegisterInstruments();
  }
  InstallPageViewScrolling(bInstall);
}
