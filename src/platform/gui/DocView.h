// Frame, view and document: CFrameWnd holds the active view; commands go view, document, frame,
// application; CSingleDocTemplate binds the three classes.
#pragma once

#include <vector>

#include "CString.h"
#include "ControlBar.h"
#include "Wnd.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;
class CMenu;
class CControlBar;
class CDockBar;
class CDockState;

class CCreateContext {
 public:
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CPrintDialog;
class CPreviewView;

// What a view is printing or previewing. The print dialog (owned) holds the chosen printer, its
// context and the page range.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;

  CPrintDialog* m_pPD = nullptr;
  BOOL m_bPreview = FALSE;
  BOOL m_bDirect = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 0;  // pages side by side in a preview; 0: two
  UINT m_nMinPage = 1;
  UINT m_nMaxPage = 0xFFFF;
  CRect m_rectDraw;
  LPVOID m_lpUserData = nullptr;
  void SetMinPage(UINT n);
  void SetMaxPage(UINT n);
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
  // The range the dialog chose (the whole document when it chose no range).
  UINT GetFromPage() const;
  UINT GetToPage() const;
};

// What the frame puts back when a preview ends.
struct CPrintPreviewState {
  CView* pViewActiveOld = nullptr;
  std::vector<CControlBar*> hiddenBars;  // the bars the preview hid
  HMENU hMenuOld = nullptr;              // the menu the preview took off
  const void* pAccelOld = nullptr;       // the accelerators, off while previewing
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument();
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  void AddView(CView* pView);
  void RemoveView(CView* pView);
  const std::vector<CView*>& Views() const { return m_views; }
  // MFC's position walk over the views.
  void* GetFirstViewPosition() const;
  CView* GetNextView(void*& rPosition) const;
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual BOOL SaveModified() { return TRUE; }
  virtual void OnChangedViewList();

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bAutoDelete = TRUE;

 protected:
  CString m_strTitle;
  CString m_strPathName;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_views;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnDraw(CDC* pDC) = 0;
  virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
  virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
  virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
  // Ends a preview: OnEndPrinting, then the frame gets this view back and the preview window goes.
  virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView);
  // The printer for pInfo: the print dialog, or the default printer without asking when previewing or
  // printing directly. FALSE when cancelled or when there is no printer context.
  BOOL DoPreparePrinting(CPrintInfo* pInfo);
  // Replaces this view in its frame by a preview window of pPreviewViewClass (a CPreviewView) showing
  // pPrintView's pages; FALSE, with the frame as it was, when the preview cannot start.
  BOOL DoPrintPreview(UINT nIDResource, CView* pPrintView, CRuntimeClass* pPreviewViewClass,
                      CPrintPreviewState* pState);
  void OnFilePrint();
  void OnFilePrintPreview();
  virtual void CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType = 0);
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override { delete this; }

  CDocument* m_pDocument = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
};

#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)
#define FWS_ADDTOTITLE 0x00008000L

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd();
  ~CFrameWnd() override;

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CDocument* GetActiveDocument();
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  // Entering a preview hides the menu and the visible bars (kept in pState); leaving shows them again.
  virtual void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState);
  BOOL IsInPreviewMode() const { return m_bPreviewMode; }
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  // Sends WM_IDLEUPDATECMDUI through the frame's bars and windows; the menu items are updated when a
  // popup opens (WM_INITMENUPOPUP).
  void OnIdleUpdateCmdUI();
  void PostNcDestroy() override { delete this; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The frame's accelerator table (a resource id), used by PreTranslateMessage.
  BOOL LoadAccelTable(LPCTSTR lpszResourceName);

  // ---- control bars and docking
  // Bars join the frame's list when they are created in it (dock sides included).
  void AddControlBar(CControlBar* pBar);
  void RemoveControlBar(CControlBar* pBar);
  CControlBar* GetControlBar(UINT nID);
  const std::vector<CControlBar*>& GetControlBars() const { return m_listControlBars; }
  // The sides (CBRS_ALIGN_*) bars may dock on.
  void EnableDocking(DWORD dwDockStyle);
  // Docks the bar on a side (0: the first side both allow, top, bottom, left, right).
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  // Moves the bar into a tool window of its own at the screen point.
  void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = CBRS_ALIGN_TOP);
  void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
  void GetDockState(CDockState& state) const;
  void SetDockState(const CDockState& state);
  void SaveBarState(LPCTSTR lpszProfileName) const;
  void LoadBarState(LPCTSTR lpszProfileName);
  CRuntimeClass* m_pFloatingFrameClass = nullptr;

  // ---- prompts in the status bar's first pane
  // The prompt of a command: its string's text before the first line feed.
  virtual void GetMessageString(UINT nID, CString& rMessage) const;
  void SetMessageText(LPCTSTR lpszText);
  void SetMessageText(UINT nID);

  static const CRect rectDefault;
  BOOL m_bAutoMenuEnable = TRUE;
  HMENU m_hMenuDefault = nullptr;
  UINT m_nIDHelp = 0;
  // The command of the menu item under the mouse while a menu is open, else 0.
  UINT m_nIDTracking = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  void OnSize(UINT nType, int cx, int cy);
  void OnClose();
  int OnCreate(LPCREATESTRUCT lpcs);
  void OnDestroy();
  void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  // The frame passes the focus on to its active view, and an activation that leaves the focus nowhere
  // inside the frame (the first, or after a dialog) gives it to the view too.
  void OnSetFocus(CWnd* pOldWnd);
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  CView* m_pViewActive = nullptr;
  CCreateContext* m_pCreateContext = nullptr;
  std::vector<CControlBar*> m_listControlBars;
  std::vector<CDockBar*> m_dockBars;  // owned; the sides EnableDocking made
  const void* m_pAccel = nullptr;
  BOOL m_bPreviewMode = FALSE;
};

// A frame with a small caption; created as a child it is a strip that carries its own bars.
class CMiniFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMiniFrameWnd)

 public:
  BOOL Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd = nullptr,
              UINT nID = 0);
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)

 public:
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
  ~CDocTemplate() override = default;
  // The parts of the template's string resource, separated by line feeds.
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
  // The template's open documents.
  virtual std::vector<CDocument*> GetDocuments() const { return {}; }
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  // A document going away tells its template, which must not keep a pointer to it.
  virtual void RemoveDocument(CDocument*) {}
  void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)

 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  CDocument* GetOnlyDocument() const { return m_pOnlyDoc; }
  std::vector<CDocument*> GetDocuments() const override {
    return m_pOnlyDoc ? std::vector<CDocument*>{m_pOnlyDoc} : std::vector<CDocument*>{};
  }
  void RemoveDocument(CDocument* pDoc) override {
    if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
  }

 protected:
  CDocument* m_pOnlyDoc = nullptr;
};
