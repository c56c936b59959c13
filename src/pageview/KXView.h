// The page view: a scroll view over the document's pages, stacked from y = 0. It draws the pages with
// their paper, grid, master page and frames, scrolls smoothly between them, prints and previews them,
// and lets the user select, move, resize, nudge and reorder the frames with the mouse and the keys.
#pragma once

#include <vector>

#include "KXScrollView.h"
#include "List.h"

class CKXDocument;
class CKXObject;
class CKXToolTipCtrl;
class CReserve;
class CResList;
class CGLWnd;
class CViewOleDropTarget;
class COleDataSource;
class COleDataObject;
class CKXPalette;
class COperator;
class CMenu;
class CZAxisDisplayPrefs;
using CReserveList = CTypedPtrList<CResList, CReserve*>;

class CKXView : public CKXScrollView {
  DECLARE_DYNCREATE(CKXView)

 public:
  // The screen margins around the page origin: pages start at client (7, 4) unscrolled.
  static constexpr int kMarginX = 7, kMarginY = 4;
  static constexpr UINT kSmoothScrollTimer = 555;

  CKXView();
  ~CKXView() override;
  CKXDocument* GetDocument() const;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // ---- drawing (KXViewDraw.cpp) ----
  void OnDraw(CDC* pDC) override;
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  // Paper, grid, master page and frames of the page rectangle into the client rectangle, through one
  // off-screen bitmap when buffered (never when printing).
  virtual void DrawPage(CDC* pDC, CRect rectPage, CRect rectClient, BOOL bDrawPaper, BOOL bBuffered, BOOL bShifted);
  // Grid points and centimetre lines of the pages crossing the page rectangle (screen only); pDC
  // draws with the rectangle's top-left corner at its origin.
  void DrawGrid(CDC* pDC, const CRect& rectPage);

  // ---- printing ----
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
  void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView) override;

  // ---- document ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
  BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
  // Idle time: drag-scroll replay, the cursor following Shift; TRUE while more idle time is wanted.
  virtual BOOL OnIdleUpdate();

  // ---- coordinates: page points <-> client points (always with the screen margins) ----
  CPoint PageToClient(CPoint point) const;
  CPoint ClientToPage(CPoint point) const;
  CRect PageToClientRect(const CRect& rect) const;  // normalised
  CRect ClientToPageRect(const CRect& rect) const;
  CPoint GetDefaultFrameOrigin() const;

  // ---- pages and scrolling ----
  // The 1-based page shown: the page at the top of the client area, or the next one when the top
  // page ends above 45 % of the client height (never past the last); -1 without pages.
  int GetCurrentPage() const;
  // Smooth-scrolls to the top of page n, clamped to 1..page count.
  void GoToPage(int nPage);
  // Accelerates and decelerates to the scroll position (x, y) in 10 ms ticks; at once when immediate
  // or when the AnimatedScroll preference is off.
  void SmoothScrollTo(int x, int y, BOOL bImmediate = FALSE);
  // The steps that sum to nDistance: squares up to the middle, then the same backwards.
  static std::vector<int> ComputeScrollSteps(int nDistance);
  void OnSmoothScrollStep();
  int GetSmoothScrollTicks() const { return m_nScrollStepCount; }

  // ---- the interface (screen and document modes) ----
  void SwitchToScreenMode();
  void SwitchToDocumentMode();

  // ---- new frames (KXViewCreate.cpp) ----
  // The default frame sizes: W1 narrow width, W2 wide width, H height, E half height of wide frames.
  struct TSizeBasis {
    int W1 = 0, W2 = 0, H = 0, E = 0;
  };
  // Three frames a row in screen mode, two on paper; P the page width, m the page margin.
  static TSizeBasis ComputeSizeBasis(int nPageWidth, int nMargin, BOOL bScreenMode);
  TSizeBasis GetSizeBasis() const;
  int GetPageMargin() const { return m_nFiveMillimetres; }
  // The frame of command nCommand for the studiable at bank position nBankPosition (a study, an
  // illustration or a statistics frame), made, initialised, placed on the page and selected; null
  // when nothing was made (also for legends, which place themselves).
  CReserve* CreateReserve(UINT nCommand, CKXObject* pStudiable, int nBankPosition);
  CReserve* CreateProfileStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition);
  CReserve* CreateSurfaceStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition);
  CReserve* CreateBinaryImageStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition);
  // nKind 4 series of profiles, 5 series of surfaces.
  CReserve* CreateSeriesStudy(UINT nCommand, int nKind, const TSizeBasis& basis, int nBankPosition);
  CReserve* CreateDiscStudy(UINT nCommand, const TSizeBasis& basis, int nBankPosition);
  CReserve* CreateIllustration(UINT nCommand, const TSizeBasis& basis, CKXObject* pStudiable, CKXDocument* pDoc,
                               int nBankPosition);
  CReserve* CreateStatistics(UINT nCommand, const TSizeBasis& basis);
  // Moves the new frame to a free place of the pages (appending a page when needed), scrolls to it
  // and sets its page number.
  void PlaceNewReserve(CReserve* pReserve);
  // The display study that suits the studiable: the last one the user activated when its kind offers
  // it, else the kind's own.
  void AddDefaultStudy(CKXObject* pStudiable, int nBankPosition);
  // The studiable's kind as studies see it (a series by its reference member); 0 for none.
  static int GetStudyKind(const CKXObject* pStudiable);
  // The display study of a kind (0 outside 1..7), and whether the Studies menu offers the command.
  static UINT GetDefaultStudyCommand(int nKind);
  static BOOL IsStudyOffered(int nKind, UINT nCommand);
  // A study the Studies menu leaves out outside debug mode: another of the same text supersedes it.
  static BOOL IsSupersededStudy(int nKind, UINT nCommand);
  // Whether the command would make a frame for the studiable (its class is built and registered).
  static BOOL HasFrameClass(UINT nCommand, const CKXObject* pStudiable);
  // The commands of the kind's studies that have a frame class, in menu order, with the default one.
  static void GetOfferedStudies(int nKind, std::vector<UINT>& commands);

  // ---- selection and the active frame (KXViewEdit.cpp) ----
  virtual void SetActiveReserve(CReserve* pReserve);
  CReserve* GetActiveReserve() const { return m_pActiveReserve; }
  // The OpenGL window the 3-D frames of the page share.
  CGLWnd* GetGLWnd() const { return m_pGLWnd; }
  // While a print preview draws its pages.
  BOOL IsInPrintPreview() const { return m_nPreview != 0; }
  int DeactivateActiveReserve();
  void EndEditForModeSwitch();
  void InvalidateReserve(CReserve* pReserve);
  BOOL IsSelected(const CObject* pItem) const;
  void SelectReserve(CReserve* pReserve, BOOL bAdd);
  void DeselectReserve(CReserve* pReserve);
  // With null: everything, with the active frame deactivated.
  void DeselectReserves(CReserve* pReserve);
  void SelectInRect(const CRect& rectClient, BOOL bAdd);
  void ClickSelectReserve(CReserve* pReserve);
  // After an operator: the newest frame of the current studiable is the one selected.
  void SelectNewestReserveOfCurrentStudiable();
  BOOL ShowReserveOfBankItem(int nBankId);
  // The topmost selected frame holding the point, how many selected frames hold it, and whether it
  // lies on the border band of a movable one.
  CReserve* HitTestSelection(CPoint pointPage, int* pCount, BOOL* pOnBand) const;
  BOOL GetSelectionBounds(CRect& rect) const;
  CReserveList& GetSelection() { return *m_pSelection; }
  // Every selected frame can be copied (and there is one).
  BOOL SelectionCanBeCopied() const;
  CReserveList& GetRemovedReserves() { return *m_pRemoved; }
  int GetDragMode() const { return m_nDragMode; }
  void SetOwnRelease(BOOL bOwn) { m_bOwnRelease = bOwn; }
  BOOL GetOwnRelease() const { return m_bOwnRelease; }
  // A frame that confines the cursor itself during its own drag marks the view's confinement, so that
  // neither undoes the other's.
  BOOL IsCursorClipped() const { return m_bCursorClipped; }
  void SetCursorClipped(BOOL bClipped) { m_bCursorClipped = bClipped; }
  void SetLastStudyCommand(int nCommand) { m_nLastStudyCommand = nCommand; }
  int GetLastStudyCommand() const { return m_nLastStudyCommand; }
  void SetSavedPagePosition(CPoint point) { m_ptSavedPage[1] = point; }

  // ---- grid and placement ----
  // x and y on the grid (moved by whole steps); the grid restarts at every page top.
  CPoint SnapToGrid(CPoint point, int nStepsX, int nStepsY) const;
  BOOL HasMovedBeyondGrid(CPoint point, CPoint pointDown) const;
  void AdjustNewFrameRect(CRect& rect) const;
  int FindIntersectingReserve(CRect& rect, POSITION& pos) const;
  // pBlocking receives the master frame met, laid on its page.
  BOOL OverlapsMasterPage(const CRect& rect, CRect* pBlocking = nullptr) const;

  // ---- the clipboard, deletion and undo (KXViewClipboard.cpp) ----
  // The logo bitmap at the bottom-left corner of rect, its last table colour transparent.
  BOOL StampLogo(CDC* pDC, const CRect& rect);
  // Reads this program's frames from the clipboard into the selection; TRUE when one was pasted.
  BOOL PasteReserves(COleDataObject* pData);
  // A picture or text frame made from another program's data; TRUE when one was made.
  BOOL PasteAsNewFrame();
  void DuplicateSelectedReserves();
  BOOL CanPasteClipboard();
  // The "External commands" submenu: the commands the definition file declares now, or its
  // placeholder.
  void RebuildExternalCommandsMenu(CMenu& popup);
  BOOL IsPasting() const { return m_bPasting; }

  // ---- results and pictures into files (KXViewExport.cpp) ----
  // The three filters of the results export, with the system's list separator.
  static CString BuildResultsFilter();
  // The typed name in lower case with the chosen filter's extension (1 csv, 2 xls, 3 txt) unless it
  // holds it already.
  static CString ResultsFileName(const CString& strTyped, int nFilterIndex);
  // A long stored export path as its first folder, "..." and its file name.
  static CString ShortExportPath(const CString& strPath);
  // The results as a new table replacing the file; a failed export leaves the old file.
  BOOL ExportResultsReplacing(const CString& strPath);

  // ---- one vertical scale for several study frames (KXViewVerticalScale.cpp) ----
  // The frames' settings merged: permissions and absolute reference as all frames allow them, the
  // first frame's unit, the widest bounds, and the type and range mode most frames have that all
  // allow. FALSE with "Incompatible units" or "Incompatible axis orientation".
  static BOOL MergeVerticalScales(const std::vector<CZAxisDisplayPrefs*>& frames, CZAxisDisplayPrefs& merged,
                                  CString& strRefusal);

  // ---- document commands (KXViewDocument.cpp) ----
  // Deletes every frame of the 1-based page.
  void DeleteReservesOfPage(int nPage);
  // Inserts page nPage (1-based) and moves the frames at and below it one page down.
  void InsertPageAt(int nPage);
  // Removes pages nFrom..nTo with their frames and records; the frames below move up.
  void RemovePages(int nFrom, int nTo);

  // ---- frame commands on the selection ----
  BOOL ApplyFrameCommand(UINT nCommand);
  BOOL IsFrameAttributeMixed(UINT nCommand);

  // ---- editing steps (the mouse and key handlers run these) ----
  void MoveSelection(CPoint pointPage);
  void ResizeSelection(CPoint pointPage);
  void NudgeSelection(UINT nKey);
  void ScaleSelection(BOOL bGrow, BOOL bShift);
  void BeginRubberBand(CPoint pointPage, UINT nFlags);
  void TrackRubberBand(CPoint pointPage);
  void EndRubberBand();
  BOOL IsOnClientEdge(CPoint pointClient) const;
  void DragScrollStep(CPoint pointClient);
  void UpdateHoverCursor(UINT nFlags, CPoint pointClient);
  BOOL ActiveReserveHasPress() const;
  // The tooltip over frames: the title of the frame under the mouse.
  CKXToolTipCtrl* GetToolTip() const { return m_pToolTip; }

 protected:
  DECLARE_MESSAGE_MAP()
  // KXView.cpp
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnSize(UINT nType, int cx, int cy);
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
  LRESULT OnRecallOperator(WPARAM wParam, LPARAM lParam);
  LRESULT OnRegenerateStatResults(WPARAM wParam, LPARAM lParam);
  void OnCancelEditSrvr();
  // KXViewDraw.cpp
  void OnUpdateFilePrint(CCmdUI* pCmdUI);

  // ---- translation tools (KXViewTranslations.cpp)
  void OnRebuildTranslations();
  void OnImportTranslations();
  void OnDetectNewResources();
  void OnExportTranslations();
  void OnCheckTranslations();
  void OnUpdateTranslationTool(CCmdUI* pCmdUI);
  // ---- studiable files: "Open a Studiable..." (KXViewStudiableOpen.cpp)
  void OnOpenStudiable();
  void OnUpdateOpenStudiable(CCmdUI* pCmdUI);
  void OnSaveStudiable();
  void OnUpdateSaveStudiable(CCmdUI* pCmdUI);
  // ---- command ranges and single commands (KXViewRouting.cpp)
  // The active frame, else the only selected one.
  CReserve* GetTargetReserve() const;
  // Add-on functions (44050-44099) and external commands (44100-44149; 44100 "No external command").
  void OnAddonCall(UINT nID);
  // KXViewAddons.cpp (an add-on operator's script may run a study function as the menu does)
  friend class CAddonOperator;
  void OnAddonFunction(UINT nID, int nBankPosition);
  void OnExternalCommand(UINT nID);
  // The add-on operator of the function whose command is nID, on the current studiable; null when
  // no function has that command.
  COperator* NewAddonOperator(UINT nID);
  void OnUpdateAddonCall(CCmdUI* pCmdUI);
  void OnMiniMacro(UINT nID);

 public:
  // The mini-macro of the current studiable's kind whose shortcut is the key (a virtual key) with
  // Ctrl and Shift as given, applied; FALSE when none has it or the keys belong to a text being edited.
  BOOL RunMiniMacroByShortcut(UINT nVirtKey, BOOL bCtrl, BOOL bShift);

 protected:
  void OnUpdateMiniMacro(CCmdUI* pCmdUI);
  void OnNewStudy(UINT nID);
  void OnUpdateNewStudy(CCmdUI* pCmdUI);
  void OnNewIllustration(UINT nID);
  void OnUpdateNewIllustration(CCmdUI* pCmdUI);
  void OnNewStatistics(UINT nID);
  void OnUpdateNewStatistics(CCmdUI* pCmdUI);
  void OnPasteAsBitmap();
  void OnUpdatePasteAsBitmap(CCmdUI* pCmdUI);
  // Bank item number nID - 33501 becomes the current studiable (none past the end).
  void OnBankCommand(UINT nID);
  void OnUpdateBankCommand(CCmdUI* pCmdUI);
  void OnDeleteUnusedStudiables();
  void OnRenameStudiable();
  void OnDeleteStudiable();
  void OnUpdateBankEdit(CCmdUI* pCmdUI);
  void OnPagesInfo();
  void OnUpdateAlwaysEnabled(CCmdUI* pCmdUI);
  // Document Mode and Screen Mode: the frames are rescaled to the new page.
  void OnInterfaceMode(UINT nID);
  void OnUpdateInterfaceMode(CCmdUI* pCmdUI);
  // The main frame's toolbar, status bar and topmost state.
  void OnFrameOption(UINT nID);
  void OnUpdateFrameOption(CCmdUI* pCmdUI);
  // "Position and Size" of the only selected frame.
  void OnReserveProperties();
  void OnUpdateReserveProperties(CCmdUI* pCmdUI);
  void OnPaletteManager();
  void OnUpdatePaletteManager(CCmdUI* pCmdUI);
  // Asks first, then the program looks for a newer version of itself.
  // ---- operator commands and the add-on functions (KXViewOperators.cpp)
  void OnNewOperator(UINT nID);
  void OnUpdateNewOperator(CCmdUI* pCmdUI);
  // KXViewEdit.cpp
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnRButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnDropFiles(HDROP hDropInfo);
  // KXViewClipboard.cpp
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditClear();
  void OnDeleteReserves();
  void OnUndo();
  void OnDuplicate() { DuplicateSelectedReserves(); }
  void OnInsertOleObject();
  void OnUpdateEditCopy(CCmdUI* pCmdUI);
  void OnUpdateEditCut(CCmdUI* pCmdUI);
  void OnUpdateEditPaste(CCmdUI* pCmdUI);
  void OnUpdateUndo(CCmdUI* pCmdUI);
  void OnUpdateDuplicate(CCmdUI* pCmdUI);
  void OnUpdateDeleteReserves(CCmdUI* pCmdUI);
  void AddSingleFrameFormats(CReserve* pReserve, COleDataSource* pSource);
  BOOL CheckPastedPalettes(const CReserveList& pasted, const std::vector<CKXPalette*>& before);
  void SharePastedPalettes(const CReserveList& pasted, const std::vector<CKXPalette*>& before);
  // KXViewPopulations.cpp
  void OnDefinePopulationsSource();
  void OnUpdatePopulationsSource(CCmdUI* pCmdUI);
  void OnApplyAnalysisToPopulation();
  // After the population's statistics results changed: frames recompute from them, or the missing
  // results are generated again first.
  void RefreshPopulationResults(const CString& strPopulation, const CString& strMessage);
  // KXViewSegmentation.cpp
  void OnTestSegmentation();
  // KXViewVerticalScale.cpp
  void OnSetVerticalScale();
  void OnUpdateSetVerticalScale(CCmdUI* pCmdUI);
  void OnNormalizeImage();
  void OnUpdateNormalizeImage(CCmdUI* pCmdUI);
  // KXViewMiniMacros.cpp
  void OnSaveAsMiniMacro();
  void OnManageMiniMacros();
  void OnExecuteCommandFile();
  // KXViewExport.cpp
  void OnExportResultsNewFile();
  void OnExportResultsCurrentFile();
  void OnUpdateExportResultsNewFile(CCmdUI* pCmdUI);
  void OnUpdateExportResultsCurrentFile(CCmdUI* pCmdUI);
  void OnFileExportInBitmapFormat();
  void OnUpdateFileExportInBitmapFormat(CCmdUI* pCmdUI);
  // KXViewDocument.cpp
  void OnLockDocument();
  void OnUpdateLockDocument(CCmdUI* pCmdUI);
  void OnSwitchUserMode();
  void OnUpdateSwitchUserMode(CCmdUI* pCmdUI);
  void OnUpdateUserModeItem(CCmdUI* pCmdUI);
  void OnAppendPage();
  void OnGotoPage();
  void OnInsertPage();
  void OnRemovePages();
  void OnRemoveThisPage();
  void OnUpdateAppendOrInsertPage(CCmdUI* pCmdUI);
  void OnUpdateSeveralPages(CCmdUI* pCmdUI);
  void OnToggleWindowPart(UINT nID);
  void OnUpdateWindowPart(CCmdUI* pCmdUI);
  void OnToggleFullScreen();
  // KXViewCommands.cpp
  void OnEditSelectAll();
  void OnUpdateEditSelectAll(CCmdUI* pCmdUI);
  void OnOrderCommand(UINT nID);
  void OnUpdateOrderCommand(CCmdUI* pCmdUI);
  void OnRetrieveDefaultSettings();
  void OnSaveToolbarSettings();
  void OnUpdateReserveSettings(CCmdUI* pCmdUI);
  void OnUseMagneticGrid();
  void OnUpdateUseMagneticGrid(CCmdUI* pCmdUI);
  void OnEmptyClipboard();
  void OnUpdateEmptyClipboard(CCmdUI* pCmdUI);
  void OnReserveRange(UINT nID);
  void OnUpdateReserveRange(CCmdUI* pCmdUI);
  // Reserve commands and fill-in picks: the active frame first, then the selection or the pending
  // document list (KXViewReserveCommands.cpp).
  void OnReserveCommand(UINT nID);
  // A text frame's edit control asks for the size of its text: the frame owning it takes the answer.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnTextRequestResize(NMHDR* pNotify, LRESULT* pResult);
  // A pick of the Open button's document list opens that document as a template; FALSE when no
  // list waits for this pick.
  BOOL OpenPickedDocument(UINT nID);

 public:
  // The Open button's document list of the folder is shown: its pick (54000 + index) opens one.
  void SetPendingDocumentList(const CString& strFolder);
  BOOL IsDocumentListPending() const;

 protected:

  // Whether editing input counts: the document is not locked and the user mode allows editing.
  BOOL IsEditable() const;
  // The reserve the view keeps a pointer to is going away: forget it everywhere.
  void ForgetReserve(CReserve* pReserve);
  void SetScrollSizesForDocument();
  void ClipCursorToView();
  void RestoreCursorClip();
  void BeginMove(CReserve* pPressed);
  void RedrawSelection();
  CReserve* ReferenceReserve() const;

  CReserveList* m_pSelection;
  CReserveList* m_pRemoved;
  CReserve* m_pActiveReserve = nullptr;
  CReserve* m_pPressedReserve = nullptr;
  CPoint m_ptButtonDown, m_ptLastClient, m_ptAnchorPage, m_ptLastPage;
  CRect m_rectClip, m_rectClipBefore;
  int m_nDragMode = 0;
  int m_nFiveMillimetres;
  BOOL m_bOwnRelease = FALSE;
  BOOL m_bCursorClipped = FALSE;
  BOOL m_bClipRemembered = FALSE;
  int m_nPreview = 0;
  CReserve* m_pPrintDeactivated = nullptr;
  int m_nPrintDeactivatedState = 0;
  std::vector<int> m_scrollStepsX, m_scrollStepsY;
  int m_nScrollStepCount = 0, m_nScrollStepIndex = 0;
  UINT_PTR m_nScrollTimer = 0;
  int m_nLastStudyCommand = 32900;
  CPoint m_ptSavedPage[2];
  int m_nShiftState = 0;
  int m_nNormalisationChoice = -1;
  int m_nPasteCount = 0;
  BOOL m_bPasting = FALSE;
  int m_nPendingDropDown = 0;
  CString m_strDropDownFolder;  // the folder of the pending document list
  CKXToolTipCtrl* m_pToolTip = nullptr;
  CPoint m_ptLastHover{-1, -1};
  CViewOleDropTarget* m_pDropTarget = nullptr;
  CGLWnd* m_pGLWnd = nullptr;
};
