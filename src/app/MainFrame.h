// The one top-level window of the program: the frame of the document template with the main menu,
// the main and wafer-profiler toolbars, the sequence toolbar, the status bar, the progress window,
// the docking windows of the bank, the operator and the explorer, and the contextual-information
// window; its placement and bar states are kept in the profile.
#pragma once

#include <memory>

#include "Array.h"
#include "ContextMenus.h"
#include "Dialog.h"
#include "ValueDialogs.h"
#include "DocView.h"
#include "KXMenuFrameWnd.h"
#include "KXToolBar.h"
#include "KXStatusBar.h"
#include "SequenceToolBar.h"
#include "ToolBar.h"

struct NMHDR;
class CBarGraph;
class CFloatingBankWnd;
class CFloatingOperatorWnd;
class CKXExplorer2;
class CApplication;
class CKXDocument;
class CKXMenu;
class CLogFileActions;
class CKXView;
class CReserve;
class TPopupDesc;
class COperator;
struct CAcquisitionRefreshing;
struct TFrameLinks;
// Frees the frame's links to other programs (MainFrameIpc.cpp).
struct TFrameLinksDeleter {
  void operator()(TFrameLinks* p) const;
};

class CMainFrame : public CKXMenuFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  // Timer 1: the end of the splash (the application arms it, the frame ends the splash on it).
  static constexpr UINT_PTR kTimerSplash = 1;
  CMainFrame();
  ~CMainFrame() override;

  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  // Placement from the profile (or the command line's screen mode); saved again by DestroyWindow.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL DestroyWindow() override;
  // Below major version 5 the Mini-macro popup (position 5 of the eleven) leaves the menu bar.
  void AdjustMainMenu();
  // With "/DEBUG", the translation tools at the end of Options (once).
  void AddTranslationTools(CMenu* pMenu);
  // With bLoad, menu 607 in user mode 5, else 101; without it, no menu.
  void ReloadMainMenu(BOOL bLoad);
  // Status prompts in the interface language.
  void GetMessageString(UINT nID, CString& rMessage) const override;
  // Whether the dock state saved under the section names only bars this frame has.
  BOOL IsDockStateValid(LPCTSTR lpszSection);
  // The same check on a state already read.
  BOOL IsDockStateValid(const CDockState& state);
  // Bars made only when a frame needs them (the contour drawing bar) are not there yet at start:
  // their saved entries go, so that the rest of the saved layout still applies.
  static void DropBarsMadeOnDemand(CDockState& state);
  // The screen modes: the thick frame, the caption; the menu is taken away and given back so that
  // the frame lays out its borders again.
  void SetResizable(BOOL bResizable);
  void SetCaptionVisible(BOOL bVisible);
  void ShowSequenceToolBar(BOOL bShow);
  void SetSequenceToolBarVisible(BOOL bShow);
  // Drops the menu under the main toolbar's button of the command (beside it on a vertical bar).
  BOOL TrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu);
  // Timer 30583 of the XML scan folder: FALSE when it was running already or could not start.
  BOOL StartXmlFolderTimer();
  void StopXmlFolderTimer();
  static BOOL IsXmlFolderTimerRunning();

  CKXStatusBar& GetStatusBar() { return m_wndStatusBar; }
  CKXToolBar& GetToolBar() { return m_wndToolBar; }
  // The main toolbar for the user mode (607 in the production screen interface, else 101).
  void UpdateMainToolBar();
  // After the accelerators, the mini-macros' shortcuts on the page view.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  UINT GetMainToolBarId() const { return m_nMainToolBarId; }
  CKXToolBar& GetZ42ToolBar() { return m_wndZ42ToolBar; }
  // The study bar: hidden until a frame loads its toolbar (MainFrameStudyBar.cpp); bFrameToolbar
  // records that it shows the frame toolbar rather than a study's own.
  CKXToolBar& GetStudyToolBar() { return m_wndStudyToolBar; }
  BOOL LoadStudyToolBar(UINT nToolbarId, BOOL bFrameToolbar);
  void HideStudyToolBar();
  // The tool bar of an interactive operator on the study bar while its dialog runs (null: hidden);
  // its buttons and their flyouts' commands then go to the operator.
  void ShowOperatorToolBar(COperator* pOperator);
  void SetOperatorToolBarFlyout(UINT nButton, UINT nFlyoutBar, UINT nShownCommand);
  COperator* GetToolBarOperator() const { return m_pToolBarOperator; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  Z42::CSequenceToolBar* GetSequenceToolBar() { return m_pSequenceToolBar.get(); }
  // Hands a sequence to the toolbar (when it has its window) and shows it, with the profiler's
  // toolbar, when the sequence has a slot.
  void SetSequence(const Z42::Sequence& sequence);
  CContextualInfoDlg* GetContextualInfoDlg() { return m_pContextualInfoDlg.get(); }
  CFloatingBankWnd* GetBankWnd() { return m_pFloatingBankWnd.get(); }
  // The toolbar (50230) and status bar (50231) switches (MainFrameViewOptions.cpp).
  BOOL IsFrameOptionOn(UINT nCommand);
  void ToggleFrameOption(UINT nCommand);
  CFloatingOperatorWnd* GetFloatingOperatorWnd() { return m_pFloatingOperatorWnd.get(); }
  // Creates the operator window hidden, floated at the right of the screen; TRUE when it exists.
  // Normal runs never ask for it; a "/DEBUG" run shows it to try its strip.
  BOOL CreateFloatingOperatorWnd();
  CKXExplorer2* GetExplorerBar() { return m_pExplorerBar.get(); }
  CBarGraph* GetBarGraph() { return m_pBarGraph; }
  // Runs the queued command lines, else those of the command file; nPeriod becomes the period of the
  // next poll in milliseconds (unchanged when polling is off).
  void RunCommandFile(UINT& nPeriod);
  // The poll of timer 12: nothing runs while a modal dialog is open.
  void PollCommandFile(UINT& nPeriod);
  BOOL m_bCommandFilePolling = FALSE;
  // A command file's run goes on in slices (timer 14) with the user's events between them; no other
  // file or queue is taken before it has ended.
  BOOL IsCommandRunPending() const;

  // ---- other programs (MainFrameIpc.cpp) ----
  // Serves a controlling program of the same user; FALSE when another program has the name.
  BOOL StartControllerInterface();
  void StopControllerInterface();
  // A request of the controller: the code, the payload; the result goes back to it.
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  // Reply 34 to the controller: the names of the active document's pages, each followed by "$$$".
  void SendPageNames();
  CAcquisitionRefreshing* GetAcquisitionRefreshing() const;
  // The connection of the controller that sent the last request (0 before any).
  UINT_PTR m_hControllerWnd = 0;

  // ---- timers 2, 13, 2998 and the software-update check (MainFrameTimers.cpp) ----
  // TRUE when the timer was one of them.
  BOOL OnLinkTimer(UINT_PTR nIDEvent);
  BOOL ShowTimedInfoWindow(const CString& strCaption, const CString& strText, LPCTSTR lpszIcon, UINT nElapse,
                           BOOL bShowOk);
  void CloseTimedInfoWindow();
  CWnd* GetTimedInfoWindow() const;
  BOOL ScheduleSoftwareUpdateCheck();
  BOOL CheckSoftwareUpdate(BOOL bReportUpToDate);
  // Help > "Verify if a new version is available...": the question, then the check that reports.
  void OnCheckNewVersion();

 protected:
  DECLARE_MESSAGE_MAP()
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT nType, int cx, int cy);
  void OnInitMenu(CMenu* pMenu);
  // The popups of the main menu that follow the current studiable (MainFrameOperatorsMenu.cpp).
  void RebuildRunTimeMenus(CMenu* pMenu);
  void OnTimer(UINT_PTR nIDEvent);
  // The page view's context menu: an active frame under the point shows its own.
  void OnContextMenu(CWnd* pWnd, CPoint point);
  // A popup of the active frame's context menu that opens becomes the frame's pending popup command,
  // so that the pick made in it goes to that command (as when it drops under a toolbar button).
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
 public:
  // The page view's context menus (frame 575, selection 574, page 546), loaded, translated and
  // put in the state the view gives them; FALSE when the resource does not load.
  static BOOL PrepareContextMenu(CKXMenu& menu, UINT nIDResource, CKXView* pView, CReserve* pReserve);
  void TrackReserveMenu(CWnd* pOwner, int x, int y, CReserve* pReserve);
  void TrackSelectionMenu(CWnd* pOwner, int x, int y);
  void TrackPageMenu(CWnd* pOwner, int x, int y);

 protected:
  void OnEnterIdle(UINT nWhy, CWnd* pWho);
  BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  BOOL OnToolTipShow(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  void OnShowWelcomeDialog();
  void OnExternalFunctionsInfo();
  void OnUpdateExternalFunctionsInfo(CCmdUI* pCmdUI);
  void OnUpdateShowWelcomeDialog(CCmdUI* pCmdUI);
  void OnBackToProfiler();
  // File > Exit: the frame closes as by its close box (the document is offered for saving first).
  void OnAppExit();
  // The status bar over the frame's bottom edge, with the program's document as its source
  // (MainFrameStatus.cpp); FALSE, logged, when it cannot be made.
  BOOL CreateStatusBar(BOOL bVisible);
  // The study bar, docked and hidden, and the host through which frames reach it.
  BOOL CreateStudyToolBar();
  // Help (F1, the Help button, the framework's command help): the topic of the highlighted menu
  // item, else of the active frame, else of the document (MainFrameHelp.cpp).
  void OnCommandHelp();
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  LRESULT OnCommandHelpMessage(WPARAM wParam, LPARAM lParam);
  void OnHelpOpenSystem();
  // The documents of the Help popup (examples, quick reference, tutorials) opened by their item's text.
  void OnHelpDocument(UINT nID);
  void OnExportMenuIds();
  void OnWriteResourceReport();
  // The 3-D stress button: its two scans and thicknesses imported into the stress template.
  void OnRunStress3D();
  // "[debug] Import a stress measurement from xml ...": a calculation file picked by the user.
  void OnImportStressFile();
  // "[debug] Import a site from xml ...": a site file picked by the user, its files left in place.
  void OnImportSiteFile();
  void OnImportSequenceFile();
  void OnOpenSequence();
  void OnTest3DParameters();
  void OnVelkInspector();
  void OnUpdateHelpDocument(CCmdUI* pCmdUI);
  // Options > Language: interface language n is command 33400 + n.
  void OnLanguage(UINT nID);
  void OnUpdateLanguage(CCmdUI* pCmdUI);
  void OnToggleBank();
  void OnUpdateToggleBank(CCmdUI* pCmdUI);
  void OnToggleFloatingOperator();
  void OnUpdateToggleFloatingOperator(CCmdUI* pCmdUI);
  void OnExplorer();
  void OnUpdateExplorer(CCmdUI* pCmdUI);
  // One step of the XML scan-folder import (timer 30583).
  void ImportXmlScanFolder();
  // Shows a hidden bar, hides a shown one; nothing without a window.
  void ToggleBar(CControlBar* pBar);
  void SetFrameStyle(DWORD dwStyle, BOOL bOn);

  // Destroyed in the reverse order: the sequence toolbar and the contextual window, then the bars.
  CKXStatusBar m_wndStatusBar;
  CKXToolBar m_wndToolBar;
  UINT m_nMainToolBarId = 0;
  CKXToolBar m_wndZ42ToolBar;
  CKXToolBar m_wndStudyToolBar;
  COperator* m_pToolBarOperator = nullptr;  // not owned: the operator whose dialog runs
  std::unique_ptr<CContextualInfoDlg> m_pContextualInfoDlg;
  std::unique_ptr<CFloatingBankWnd> m_pFloatingBankWnd;
  std::unique_ptr<CFloatingOperatorWnd> m_pFloatingOperatorWnd;
  // Set by nothing: the floating operator window is not created.
  BOOL m_bFloatingOperatorBar = FALSE;
  std::unique_ptr<CKXExplorer2> m_pExplorerBar;
  std::unique_ptr<Z42::CSequenceToolBar> m_pSequenceToolBar;
  // Deletes itself with its window.
  CBarGraph* m_pBarGraph = nullptr;
  std::unique_ptr<TFrameLinks, TFrameLinksDeleter> m_pLinks;
  TFrameLinks& Links();
  // The command file's run in slices, and the poll period its commands set.
  std::unique_ptr<CLogFileActions> m_pCommandRun;
  UINT m_nCommandRunPeriod = 0;
  // A command file that cannot be taken over is reported once, not at every poll.
  BOOL m_bCommandFileStuckReported = FALSE;
  static constexpr UINT_PTR kTimerCommandRun = 14;
  static constexpr UINT_PTR kTimerCommandFile = 12;
  void ContinueCommandRun();
  // Timer 13: one refresh step of an acquisition another program feeds.
  static constexpr UINT_PTR kTimerAcquisition = 13;
  // Code 1: the window's image into the shared file, then reply 2.
  BOOL CaptureToSection();
  // Code 22: language n - 1, the document saved aside and reopened under its own path.
  void SwitchLanguageKeepingDocument(int n);
  // Codes 31 and 32: the first bank entry takes the surface file's studiable of the same kind.
  BOOL ReplaceMeasuredStudiable(const CString& strPath, BOOL bNameFromFile);
};

// The main window of the application when it is a CMainFrame, else NULL.
CMainFrame* GetMainFrame();

// Where a menu dropped from a toolbar button opens (screen coordinates): beside the button's right
// edge on a vertical bar (narrower than high), else below its left edge.
CPoint MenuPointUnderButton(const CRect& rectButton, const CRect& rectToolBar);
// Refills popup with the operator commands for the family of the document's current studiable
// ("No operators" without one); the debug-only operators only with bDebug.
void FillOperatorsMenu(CMenu& popup, const CKXDocument* pDocument, BOOL bDebug);
// The main menu's popup positions (the Mini-macro popup is taken out of the bar).
inline constexpr int kOperatorsPopup = 3;
// Separators that ended up together or at an end go.
void RemoveExtraSeparators(CMenu& popup);
// Items of the run-time popups, owner-drawn (with the icon resource, 0 none) in the owner-drawn bar.
void AppendMenuCommand(CMenu& popup, UINT nFlags, UINT nID, const CString& strText, UINT nIcon);
void AppendMenuSeparator(CMenu& popup);
void DeleteMenuItem(CMenu& popup, UINT nItem, UINT nFlags);
// The kind of the document's current studiable, 0 without one.
int CurrentStudiableKind(const CKXDocument* pDocument);
// The document's add-on functions of a kind (1 operators, 2 studies, 3 external commands) reloaded for
// the current studiable and appended after a separator; FALSE without document or for another kind.
BOOL AddAddonItems(const CKXDocument* pDocument, int nAddonKind, CMenu& popup);
// The studies the current studiable's kind offers, in the catalogue's order (debug ones only with
// bDebug); "No studies" without.
void FillStudiesMenu(CMenu& popup, const CKXDocument* pDocument, BOOL bDebug);
// The debug-only frames go outside a "/DEBUG" run.
void FillIllustrationsMenu(CMenu& popup, BOOL bDebug);
// The bank's items after the fixed ones (names trimmed, cut after 50 characters), the current one
// checked; "Empty" without.
void FillBankMenu(CMenu& popup, const CKXDocument* pDocument);
CString BankMenuText(const CString& strName);
// The mini-macros after the five fixed items (48 at most); the count listed.
int FillMiniMacrosMenu(CMenu& popup, const CStringArray& names);
// The fixed popups: items the program does not offer go, the others get their icons.
void FillFileMenu(CMenu& popup);
void FillEditMenu(CMenu& popup);
void FillReservesMenu(CMenu& popup);
// The Help popup's quick reference, tutorials and example documents after the help topics (each once),
// and the welcome dialog's switch unless the bar has it elsewhere.
void FillHelpMenu(CMenu& popup, const CApplication* pApp, BOOL bWelcomeItemElsewhere);
// The document a Help popup item names ("<folder><item text>.qrl"), empty when the item or its text
// is missing.
CString HelpDocumentPath(CMenu* pMenuBar, const CApplication* pApp, UINT nID);
// Starts a new column at the item that passes the height limit.
void BreakMenuIntoColumns(CMenu& popup, int nLimit);
// 90 % of the desktop's height.
int GetMenuColumnLimit();
// The help handler, the help file of the interface language and the studiable kind the help topics
// ask for, installed at start-up (MainFrameHelp.cpp).
void InstallHelpHandlers();
// Hides the study bar when the view has neither an active nor a selected frame.
void UpdateStudyToolBarForView(CView* pView);
// A popup of the descriptors (kind of the first: 1 fonts, 2, 3 and 5 colours, 4 none) dropped under
// the main toolbar's button of the command; the descriptor array (new[]) is always freed.
void PopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength);
// The popup PopupStyleMenu drops (the font popup for the text font command), or null when there is
// none; the descriptors stay the caller's.
std::unique_ptr<CKXMenu> BuildStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked,
                                        int nColumnLength);
