/*
 * Runs the life of documents, views, frames and templates. Opening starts in
 * CSingleDocTemplate::OpenDocumentFile, which makes the document and then its frame; a
 * CCreateContext travels with the window creation, so the frame's OnCreate makes the view and the
 * view's OnCreate joins the document. The data is loaded after that, and InitialUpdateFrame then
 * activates, updates and shows the result. Commands enter at the frame and try the active view,
 * its document and the template before the frame itself and the application. Frames and views
 * delete themselves in PostNcDestroy, so the objects clear their pointers to each other as they
 * go.
 */
#include "DocView.h"
#include "PreviewView.h"

#include <algorithm>

#include "Archive.h"
#include "CmdUI.h"
#include "Exceptions.h"
#include "File.h"
#include "Menu.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WinApp.h"
#include "StatusBar.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// ---------------------------------------------------------------------------------------------
// CDocument

CDocument::CDocument() = default;

// Views may outlive the document. Their back pointers are cleared so that ~CView does not call
// RemoveView on a deleted object.
CDocument::~CDocument() {
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
  for (CView* v : m_views) v->m_pDocument = nullptr;
}

// A null title counts as empty. A frame without an active view ignores the call, so during a first
// open the caption normally waits for InitialUpdateFrame.
void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle ? lpszTitle : u"";
  // The frames showing the document name it in their caption.
  for (CView* v : m_views)
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  m_strPathName = lpszPathName ? lpszPathName : u"";
  if (bAddToMRU && !m_strPathName.IsEmpty())
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
  CString title = m_strPathName;
  // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
  // either kind. "C:\docs/a.txt" gives 7 and the title "a.txt"; a bare "a.txt" gives -1 and is
  // kept whole.
  int slash = std::max(title.ReverseFind(u'/'), title.ReverseFind(u'\\'));
  if (slash >= 0) title = title.Mid(slash + 1);
  SetTitle(title);
}

// A null view or one already listed is ignored, so a view is held at most once and
// OnChangedViewList runs only for a real change.
void CDocument::AddView(CView* pView) {
  if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end()) return;
  m_views.push_back(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_views.begin(), m_views.end(), pView);
  if (it == m_views.end()) return;
  m_views.erase(it);
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {}

// A position is a one-based index stored in a pointer, which leaves null free to mean the end. It
// is never dereferenced.
void* CDocument::GetFirstViewPosition() const {
  return m_views.empty() ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(1));
}

// With two views, position 1 returns the first view and becomes 2; position 2 returns the second
// and becomes null. A position beyond the list ends the walk. Since it is an index, removing a
// view already passed moves the rest down and the walk skips one.
CView* CDocument::GetNextView(void*& rPosition) const {
  auto i = reinterpret_cast<uintptr_t>(rPosition);
  if (i == 0 || i > m_views.size()) {
    rPosition = nullptr;
    return nullptr;
  }
  CView* v = m_views[i - 1];
  rPosition = i < m_views.size() ? reinterpret_cast<void*>(i + 1) : nullptr;
  return v;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  // The loop runs over a copy, so an OnUpdate that adds or removes a view does not invalidate the
  // iteration. The copy holds plain pointers: a handler must not destroy a view that is still to
  // be called.
  std::vector<CView*> views = m_views;
  for (CView* v : views)
    if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  CFile file;
  // The file is opened before DeleteContents, so a missing or locked file leaves the current
  // contents as they were.
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  DeleteContents();
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = this;
    Serialize(ar);
    // Closing inside the try block makes an error raised at this point count as a failed open too.
    ar.Close();
  } catch (...) {
    // Bad data: the document is emptied and the open fails; nothing on disk changed.
    DeleteContents();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  // Written beside its name by the output layer and renamed over it when closed, so that a failure
  // never loses the document already saved.
  CFile file;
  if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  try {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = this;
    Serialize(ar);
    // The archive is closed before the file because it still has buffered data to write. Both
    // closes are inside the try block, so a failure in the last write also fails the save.
    ar.Close();
    file.Close();
  } catch (...) {
    file.Abort();
    return FALSE;
  }
  // Reached only after the file has closed, so a failed save leaves the modified flag as it was.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Destroying a frame destroys its views, and ~CView takes them out of m_views through
  // RemoveView; hence the copy.
  std::vector<CView*> views = m_views;
  for (CView* v : views) {
    if (CFrameWnd* f = v->GetParentFrame()) {
      // As the main window goes, the application forgets it (the document is emptied afterwards).
      CWinApp* app = AfxGetApp();
      if (app && app->m_pMainWnd == f) app->m_pMainWnd = nullptr;
      f->DestroyWindow();
    }
  }
  DeleteContents();
  // With m_bAutoDelete set the object is gone after this line, and the caller must not touch it.
  // Otherwise the emptied document remains for its owner to delete.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------------------------------------
// CView

CView::CView() = default;

// When the document went first, its destructor has already set the pointer to null and nothing is
// done here.
CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// The first update has no sender and no hint, so an override of OnUpdate must accept null for
// both.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }
void CView::OnActivateView(BOOL, CView*, CView*) {}
BOOL CView::OnPreparePrinting(CPrintInfo*) { return TRUE; }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::CalcWindowRect(LPRECT, UINT) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  // OnPrepareDC comes first so that whatever it sets on the context is in force when OnDraw runs.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// Joining during window creation puts the view in the document's list before CreateEx returns, and
// so before the template loads any data. A view created without a context has no document.
int CView::OnCreate(LPCREATESTRUCT lpcs) {
  auto* pContext = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  // The frame must not keep a pointer to a view about to delete itself. FALSE suppresses
  // OnActivateView, which would otherwise be called on a window being destroyed.
  if (CFrameWnd* f = GetParentFrame(); f && f->GetActiveView() == this) f->SetActiveView(nullptr, FALSE);
  Default();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFrameWnd* CWnd::GetParentFrame() const {
  // The search starts at the parent, so a frame never counts as its own parent frame.
  for (CWnd* p = GetParent(); p; p = p->GetParent())
    if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(p);
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* f = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                    : GetParentFrame();
  while (f && f->GetParentFrame()) f = f->GetParentFrame();
  return f;
}

// ---------------------------------------------------------------------------------------------
// CFrameWnd

const CRect CFrameWnd::rectDefault(static_cast<LONG>(0x80000000), static_cast<LONG>(0x80000000), 0, 0);

CFrameWnd::CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  m_pCreateContext = pContext;
  int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  // The left edge alone marks rectDefault; the window then gets 800 by 600 at the origin.
  if (rect.left == static_cast<LONG>(0x80000000)) {
    x = 0;
    y = 0;
    cx = 800;
    cy = 600;
  }
  // FWS_ADDTOTITLE is a framework flag and is kept out of the window's style. The context goes
  // along as the creation parameter, so OnCreate, and with it the making of the view, runs inside
  // this call.
  if (!CreateEx(dwExStyle, lpszClassName ? lpszClassName : AfxRegisterWndClass(CS_DBLCLKS), lpszWindowName,
                dwStyle & ~FWS_ADDTOTITLE, x, y, cx, cy, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, pContext))
    return FALSE;
  if (lpszMenuName) {
    HMENU h = ::LoadMenu(nullptr, lpszMenuName);
    if (h) {
      m_hMenuDefault = h;
      SetMenu(CMenu::FromHandle(h));
    }
  }
  return TRUE;
}

BOOL CMiniFrameWnd::Create(LPCTSTR lpClassName, LPCTSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                           CWnd* pParentWnd, UINT nID) {
  // A child strip gets no extended style; a top-level one becomes a tool window with the small
  // caption.
  const DWORD exStyle = (dwStyle & WS_CHILD) ? 0 : WS_EX_TOOLWINDOW;
  if (!CFrameWnd::Create(lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nullptr, exStyle)) return FALSE;
  if (nID) SetDlgCtrlID(static_cast<int>(nID));
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  CString title;
  std::u16string_view text;
  // The caption is the first line of the string resource: "Editor\nText" gives "Editor". A missing
  // string, menu or accelerator table is not an error; the frame is created without it.
  if (QFindStringResource(nIDResource, text)) {
    title = CString(text);
    int nl = title.Find(u'\n');
    if (nl >= 0) title = title.Left(nl);
  }
  if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, QFindMenuResource(nIDResource) ? MAKEINTRESOURCE(nIDResource) : nullptr,
              0, pContext))
    return FALSE;
  if (QFindAcceleratorResource(nIDResource)) LoadAccelTable(MAKEINTRESOURCE(nIDResource));
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  auto* pContext = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
  // Returning -1 from WM_CREATE cancels the window, so a view that cannot be made fails the
  // creation of the whole frame. The layout follows because it needs the view to exist.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  if (!pContext || !pContext->m_pNewViewClass) return nullptr;
  CObject* o = pContext->m_pNewViewClass->CreateObject();
  // Any CWnd class will do, not just a CView. An object of another kind has no window to clean it
  // up, so it is deleted here.
  auto* pView = dynamic_cast<CWnd*>(o);
  if (!pView) {
    delete o;
    return nullptr;
  }
  CRect rc;
  GetClientRect(&rc);
  if (!pView->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW)), u"",
                       AFX_WS_DEFAULT_VIEW, rc.left, rc.top, rc.Width(), rc.Height(), m_hWnd,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext)) {
    return nullptr;  // the view deleted itself in PostNcDestroy
  }
  return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pOld = m_pViewActive;
  if (pOld == pViewNew) return;
  // The new view is stored before the notifications, so handlers calling GetActiveView already see
  // it. The old view is told first, then the new one.
  m_pViewActive = pViewNew;
  if (bNotify && pOld) pOld->OnActivateView(FALSE, pViewNew, pOld);
  if (bNotify && pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, pOld);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::OnSize(UINT nType, int, int) {
  // Under the icon nothing is laid out: the bars keep their places for the restore.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  CDocument* pDoc = GetActiveDocument();
  if (!bAddToTitle || !pDoc) return;
  CString title = pDoc->GetTitle();
  CWinApp* app = AfxGetApp();
  if (app) title += CString(u" - ") + app->m_pszAppName;
  SetWindowText(title);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  if (!m_pViewActive) {
    // The view is found by the control id CreateView gave it. This has to come before the title
    // update, which takes the document from the active view.
    if (auto* v = dynamic_cast<CView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) SetActiveView(v, FALSE);
  }
  if (pDoc) {
    // This walks the document's own list, so OnInitialUpdate must not add or remove views.
    for (CView* v : pDoc->Views()) v->OnInitialUpdate();
  }
  OnUpdateFrameTitle(TRUE);
  if (bMakeVisible) ShowWindow(SW_SHOW);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  if (m_pViewActive && m_pViewActive->m_hWnd && m_pViewActive->IsWindowVisible()) {
    m_pViewActive->SetFocus();
    return;
  }
  CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CWnd::OnActivate(nState, pWndOther, bMinimized);
  if (nState == WA_INACTIVE || bMinimized || !m_pViewActive || !m_pViewActive->m_hWnd) return;
  // The toolkit gives an activated window back the focus it last had in it; with none, the keys
  // would go nowhere until a click.
  static bool s_bGiving = false;
  CWnd* focus = GetFocus();
  // Focus already in the frame or one of its children is left there. The flag stops a second pass
  // if SetFocus activates the window again.
  if (s_bGiving || (focus && (focus == this || focus->GetTopLevelParent() == this))) return;
  s_bGiving = true;
  m_pViewActive->SetFocus();
  s_bGiving = false;
}

void CFrameWnd::OnClose() {
  // Closing while previewing ends the preview only.
  if (m_bPreviewMode) {
    if (auto* pPreview = dynamic_cast<CPreviewView*>(GetDlgItem(AFX_IDW_PANE_FIRST))) pPreview->ClosePreview();
    return;
  }
  if (CDocument* pDoc = GetActiveDocument(); pDoc && !pDoc->SaveModified()) return;
  CWinApp* app = AfxGetApp();
  // Taken before the document closes: OnCloseDocument clears m_pMainWnd and may delete this frame,
  // after which only locals can be used.
  bool main = app && app->m_pMainWnd == this;
  HWND hSelf = m_hWnd;
  if (CDocument* pDoc = GetActiveDocument()) {
    // Closing the document destroys its frames, this one included (which deletes this object).
    pDoc->OnCloseDocument();
    if (!IsWindow(hSelf)) {
      if (main) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
      }
      return;
    }
  }
  // Reached without a document, or when closing it left this window standing. The object deletes
  // itself here as well, so the lines below use locals only.
  DestroyWindow();
  if (main) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
}


void CFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
  if (bSysMenu || !pPopupMenu) return;
  UpdatePopupMenuItems(pPopupMenu, this, m_bAutoMenuEnable);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // View (and through it the document), then the frame, then the application.
  if (CView* v = m_pViewActive; v && v->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName) {
  // A pointer value that fits in 16 bits is a numeric resource id, not a string. A failed lookup
  // also drops the table loaded earlier.
  if (IS_INTRESOURCE(lpszResourceName))
    m_pAccel = QFindAcceleratorResource(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
  else
    m_pAccel = QFindAcceleratorResource(std::u16string_view(lpszResourceName));
  return m_pAccel != nullptr;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  // Accelerators of the frame: key downs matching an entry become WM_COMMAND with code 1.
  if (!m_pAccel || (pMsg->message != WM_KEYDOWN && pMsg->message != WM_SYSKEYDOWN)) return FALSE;
  auto* table = static_cast<const QRcAccelTable*>(m_pAccel);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  for (UINT i = 0; i < table->nEntries; ++i) {
    const QRcAccel& a = table->pEntries[i];
    if (!(a.fVirt & FVIRTKEY) || a.key != pMsg->wParam) continue;
    // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S, which can
    // have an entry of its own.
    if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FALT) != 0) != alt)
      continue;
    SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return TRUE;
  }
  return FALSE;
}

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_WM_MENUSELECT()
ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
ON_WM_INITMENUPOPUP()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_CREATE()
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------------------------
// Templates

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  rString.Empty();
  std::u16string_view text;
  if (!QFindStringResource(m_nIDResource, text)) return FALSE;
  size_t start = 0;
  // Each pass skips one part. For "Editor\nText\n\nText files\n.txt", filterExt (4) skips four
  // line feeds and takes ".txt" up to the end, while fileNewName (2) is empty and gives FALSE, as
  // does an index beyond the last part.
  for (int i = 0; i < static_cast<int>(index); ++i) {
    const size_t nl = text.find(u'\n', start);
    if (nl == std::u16string_view::npos) return FALSE;
    start = nl + 1;
  }
  const size_t end = text.find(u'\n', start);
  rString = CString(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
  return !rString.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* o = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* pDoc = dynamic_cast<CDocument*>(o);
  if (!pDoc) {
    delete o;
    return nullptr;
  }
  // The link lets the document pass commands on to the template and report its own destruction
  // through RemoveDocument.
  pDoc->m_pDocTemplate = this;
  return pDoc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd*) {
  // The context is local to this call; the frame and view read it while LoadFrame creates their
  // windows.
  CCreateContext context;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* o = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* pFrame = dynamic_cast<CFrameWnd*>(o);
  if (!pFrame) {
    delete o;
    return nullptr;
  }
  if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  if (pFrame) pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

CSingleDocTemplate::~CSingleDocTemplate() {
  // A template that goes first detaches the document, whose destructor would otherwise call
  // RemoveDocument on it. The document itself is not deleted.
  if (m_pOnlyDoc) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  // One document: it is reused (emptied and reloaded) once it exists.
  bool created = false;
  CFrameWnd* pFrame = nullptr;
  if (!m_pOnlyDoc) {
    m_pOnlyDoc = CreateNewDocument();
    if (!m_pOnlyDoc) return nullptr;
    created = true;
    // The frame and its view exist before anything is loaded, so a view must cope with a document
    // that is still empty.
    pFrame = CreateNewFrame(m_pOnlyDoc, nullptr);
    if (!pFrame) {
      delete m_pOnlyDoc;
      m_pOnlyDoc = nullptr;
      return nullptr;
    }
  } else {
    // A refusal here leaves the open document and its frame untouched.
    if (!m_pOnlyDoc->SaveModified()) return nullptr;
    if (!m_pOnlyDoc->Views().empty()) pFrame = m_pOnlyDoc->Views().front()->GetParentFrame();
  }
  BOOL ok = lpszPathName ? m_pOnlyDoc->OnOpenDocument(lpszPathName) : m_pOnlyDoc->OnNewDocument();
  if (!ok) {
    // The frame goes first, so that its views leave the document while it still exists. A reused
    // document and its frame stay in place after a failure.
    if (created && pFrame) pFrame->DestroyWindow();
    if (created) {
      m_pOnlyDoc->m_bAutoDelete = FALSE;
      delete m_pOnlyDoc;
      m_pOnlyDoc = nullptr;
    }
    return nullptr;
  }
  // The path is set only after a successful load, so a file that failed to open does not enter the
  // recent list.
  if (lpszPathName) m_pOnlyDoc->SetPathName(lpszPathName);
  else if (m_pOnlyDoc->GetTitle().IsEmpty()) m_pOnlyDoc->SetTitle(u"Untitled");
  if (created) {
    CWinApp* app = AfxGetApp();
    if (app && !app->m_pMainWnd) app->m_pMainWnd = pFrame;
  }
  // This runs for a reused document too, so OnInitialUpdate is called again on the same views at
  // each open or new.
  InitialUpdateFrame(pFrame, m_pOnlyDoc, bMakeVisible);
  return m_pOnlyDoc;
}
