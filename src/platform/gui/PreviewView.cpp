/*
 * Prints a view page by page and shows the same pages on screen as a preview. Each path works on a
 * CPrintInfo, which carries the page range, the current page and the print dialog holding the
 * device context, and calls the view's OnPreparePrinting, OnBeginPrinting, OnPrepareDC, OnPrint
 * and OnEndPrinting in that order. DoPrintPreview puts a CPreviewView in place of the frame's
 * pane; it draws a page by letting the print view print into an image. OnEndPrintPreview undoes
 * the swap, using the CPrintPreviewState filled on the way in.
 */
#include "PreviewView.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include "GdiQt.h"
#include "Menu.h"
#include "MsgMap.h"
#include "PrintDialog.h"
#include "Saturated.h"
#include "WinApp.h"

namespace {

constexpr int kGap = 10;     // around and between pages
constexpr int kShadow = 3;   // the page's shadow
constexpr int kScreenDpi = 96;

struct PreviewButton {
  UINT nID;
  const char16_t* pszCaption;
  int nWidth;
};
constexpr PreviewButton kButtons[] = {
    {AFX_ID_PREVIEW_PRINT, u"&Print...", 64},      {AFX_ID_PREVIEW_NEXT, u"&Next Page", 76},
    {AFX_ID_PREVIEW_PREV, u"Pre&v Page", 76},      {AFX_ID_PREVIEW_NUMPAGE, u"&One Page", 76},
    {AFX_ID_PREVIEW_ZOOMIN, u"Zoom &In", 68},      {AFX_ID_PREVIEW_ZOOMOUT, u"Zoom &Out", 68},
    {AFX_ID_PREVIEW_CLOSE, u"&Close", 60},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPrintInfo

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
  m_pPD->m_pd.nMinPage = 1;
  // 0xFFFF stands for a last page not yet known; CView::OnPrepareDC tests for it.
  m_pPD->m_pd.nMaxPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() { delete m_pPD; }

void CPrintInfo::SetMinPage(UINT n) {
  m_nMinPage = n;
  m_pPD->m_pd.nMinPage = static_cast<WORD>(std::min<UINT>(n, 0xFFFF));
}

void CPrintInfo::SetMaxPage(UINT n) {
  m_nMaxPage = n;
  m_pPD->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(n, 0xFFFF));
}

UINT CPrintInfo::GetFromPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : m_nMinPage; }
UINT CPrintInfo::GetToPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : m_nMaxPage; }

// ---------------------------------------------------------------------------------------------
// Printing and previewing from a view

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo) {
  // Without a known last page only the first one is printed.
  if (pInfo) pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

// Preview and direct printing take the default printer without showing the dialog; otherwise the
// user may cancel, which gives FALSE. TRUE means that hDC is set.
BOOL CView::DoPreparePrinting(CPrintInfo* pInfo) {
  CPrintDialog* pd = pInfo->m_pPD;
  pd->m_pd.nMinPage = static_cast<WORD>(std::min<UINT>(pInfo->GetMinPage(), 0xFFFF));
  pd->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(pInfo->GetMaxPage(), 0xFFFF));
  pd->m_pd.Flags |= PD_RETURNDC;
  if (m_pDocument != nullptr && pd->m_strDocName.IsEmpty()) pd->m_strDocName = m_pDocument->GetTitle();
  if (pInfo->m_bPreview || pInfo->m_bDirect) {
    if (!pd->GetDefaults()) return FALSE;
  } else {
    pd->m_pParentWnd = this;
    pd->m_pd.nFromPage = pd->m_pd.nMinPage;
    pd->m_pd.nToPage = pd->m_pd.nMaxPage;
    if (pd->DoModal() != IDOK) return FALSE;
  }
  return pd->m_pd.hDC != nullptr;
}

void CView::OnFilePrint() {
  CPrintInfo info;
  const MSG* pMsg = GetCurrentMessage();
  if (pMsg && pMsg->message == WM_COMMAND && LOWORD(pMsg->wParam) == ID_FILE_PRINT_DIRECT) info.m_bDirect = TRUE;
  if (!OnPreparePrinting(&info) || info.m_pPD->m_pd.hDC == nullptr) return;

  CDC dc;
  dc.Attach(info.m_pPD->m_pd.hDC);  // the print dialog keeps the handle
  CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = title;
  // OnBeginPrinting runs before the range is read, so a view can still set its page count there.
  OnBeginPrinting(&dc, &info);
  bool bOk = dc.StartDoc(&di) > 0;
  const UINT nFrom = info.GetFromPage(), nTo = info.GetToPage();
  for (UINT nPage = nFrom; bOk && nPage <= nTo; ++nPage) {
    info.m_nCurPage = nPage;
    info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    // With an unknown last page the base clears m_bContinuePrinting for page 2, which leaves the
    // loop with bOk still true, so the job ends normally.
    OnPrepareDC(&dc, &info);
    if (!info.m_bContinuePrinting) break;
    if (dc.StartPage() <= 0) {
      bOk = false;
      break;
    }
    OnPrint(&dc, &info);
    if (dc.EndPage() <= 0) bOk = false;
    // The last UINT value would wrap to 0 on increment and the loop would never end.
    if (nPage == 0xFFFFFFFFu) break;
  }
  // A failed StartDoc, StartPage or EndPage lands in AbortDoc; OnEndPrinting follows in either
  // case, to pair with OnBeginPrinting.
  if (bOk) dc.EndDoc();
  else dc.AbortDoc();
  OnEndPrinting(&dc, &info);
  dc.Detach();
}

void CView::OnFilePrintPreview() {
  auto* pState = new CPrintPreviewState;
  // On success the preview view owns the state and deletes it in its destructor.
  if (!DoPrintPreview(0, this, RUNTIME_CLASS(CPreviewView), pState)) delete pState;
}

BOOL CView::DoPrintPreview(UINT, CView* pPrintView, CRuntimeClass* pPreviewViewClass, CPrintPreviewState* pState) {
  CFrameWnd* pFrame = GetParentFrame();
  if (!pFrame || !pPrintView || !pPreviewViewClass || !pState || pFrame->IsInPreviewMode()) return FALSE;
  CObject* pObject = pPreviewViewClass->CreateObject();
  auto* pView = dynamic_cast<CPreviewView*>(pObject);
  if (!pView) {
    delete pObject;
    return FALSE;
  }
  if (!pView->SetPrintView(pPrintView)) {
    delete pView;
    return FALSE;
  }
  pState->pViewActiveOld = pFrame->GetActiveView();
  pFrame->OnSetPreviewMode(TRUE, pState);
  CWnd* pPane = pFrame->GetDlgItem(AFX_IDW_PANE_FIRST);
  if (pPane) {
    // The hidden pane gives up its ID so that the preview can take it; AFX_IDW_PANE_SAVE is how
    // OnEndPrintPreview finds the pane again.
    pPane->SetDlgCtrlID(AFX_IDW_PANE_SAVE);
    pPane->ShowWindow(SW_HIDE);
  }
  CRect rc;
  pFrame->GetClientRect(&rc);
  if (!pView->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW)), u"", WS_CHILD | WS_VISIBLE,
                       rc.left, rc.top, rc.Width(), rc.Height(), pFrame->m_hWnd,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)))) {
    // The preview window deleted itself; put the frame back. The caller keeps the state.
    if (pPane) {
      pPane->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
      pPane->ShowWindow(SW_SHOW);
    }
    pFrame->OnSetPreviewMode(FALSE, pState);
    pFrame->RecalcLayout();
    return FALSE;
  }
  // Set only after the window exists: on the failure path above the state must stay with the
  // caller, or it would be deleted twice.
  pView->m_pPreviewState = pState;
  pFrame->SetActiveView(pView);
  pFrame->RecalcLayout();
  pView->SetFocus();
  pView->UpdateWindow();
  return TRUE;
}

void CView::OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT, CPreviewView* pView) {
  OnEndPrinting(pDC, pInfo);
  CFrameWnd* pFrame = pView->GetParentFrame();
  CPrintPreviewState* pState = pView->m_pPreviewState;
  pView->ShowWindow(SW_HIDE);
  pView->SetDlgCtrlID(0);
  if (pFrame) {
    if (CWnd* pSaved = pFrame->GetDlgItem(AFX_IDW_PANE_SAVE)) {
      pSaved->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
      pSaved->ShowWindow(SW_SHOW);
    }
    if (pState) pFrame->OnSetPreviewMode(FALSE, pState);
    pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);  // the preview's page count goes with it
    CView* pOld = pState && pState->pViewActiveOld ? pState->pViewActiveOld : this;
    pFrame->SetActiveView(pOld);
    pFrame->RecalcLayout();
    pOld->SetFocus();
  }
  pView->DestroyWindow();  // deletes the preview and its state
}

void CFrameWnd::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* pState) {
  // BOOL may hold any nonzero value, hence the conversion. A second call with the same mode is
  // ignored, which keeps the saved bars, menu and accelerators from being overwritten.
  if (!pState || bool(bPreview) == bool(m_bPreviewMode)) return;
  m_bPreviewMode = bPreview;
  if (bPreview) {
    pState->hiddenBars.clear();
    // Recording just the visible bars means that those already hidden stay hidden afterwards.
    for (CControlBar* pBar : m_listControlBars)
      if (pBar->IsVisible()) {
        pState->hiddenBars.push_back(pBar);
        ShowControlBar(pBar, FALSE, FALSE);
      }
    CMenu* pMenu = GetMenu();
    pState->hMenuOld = pMenu ? pMenu->m_hMenu : nullptr;
    if (pMenu) SetMenu(nullptr);
    // No command may replace the document under the preview.
    pState->pAccelOld = m_pAccel;
    m_pAccel = nullptr;
  } else {
    // Bars destroyed meanwhile have left the frame's list.
    for (CControlBar* pBar : pState->hiddenBars)
      if (std::find(m_listControlBars.begin(), m_listControlBars.end(), pBar) != m_listControlBars.end())
        ShowControlBar(pBar, TRUE, FALSE);
    pState->hiddenBars.clear();
    // The menu may have been destroyed during the preview, so the handle is checked before it is
    // attached.
    if (pState->hMenuOld && ::IsMenu(pState->hMenuOld)) SetMenu(CMenu::FromHandle(pState->hMenuOld));
    pState->hMenuOld = nullptr;
    m_pAccel = pState->pAccelOld;
    pState->pAccelOld = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// CPreviewView

IMPLEMENT_DYNCREATE(CPreviewView, CView)

BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_ERASEBKGND()
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, &CPreviewView::OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOut)
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView() {
  // The handle belongs to the dialog in m_pPreviewInfo, as in OnFilePrint.
  m_dcPrint.Detach();
  m_pDocument = nullptr;  // borrowed from the print view, never joined the document's views
  delete m_pPreviewState;
}

// Has to succeed before the window is created, since OnCreate already sets the buttons and shows
// the page number from what is filled here.
BOOL CPreviewView::SetPrintView(CView* pPrintView) {
  if (!pPrintView) return FALSE;
  m_pPrintView = pPrintView;
  m_pDocument = pPrintView->GetDocument();
  m_pPreviewInfo = std::make_unique<CPrintInfo>();
  CPrintInfo* pInfo = m_pPreviewInfo.get();
  pInfo->m_bPreview = TRUE;
  if (!pPrintView->OnPreparePrinting(pInfo) || pInfo->m_pPD->m_pd.hDC == nullptr) return FALSE;
  m_dcPrint.Attach(pInfo->m_pPD->m_pd.hDC);
  m_sizePrinter = CSize(m_dcPrint.GetDeviceCaps(HORZRES), m_dcPrint.GetDeviceCaps(VERTRES));
  m_nPrinterDpi = m_dcPrint.GetDeviceCaps(LOGPIXELSY);
  if (m_sizePrinter.cx <= 0 || m_sizePrinter.cy <= 0 || m_nPrinterDpi <= 0) return FALSE;
  if (pInfo->GetMaxPage() < pInfo->GetMinPage()) pInfo->SetMaxPage(pInfo->GetMinPage());
  m_nCurrentPage = std::clamp(pInfo->m_nCurPage, pInfo->GetMinPage(), pInfo->GetMaxPage());
  pInfo->m_nCurPage = m_nCurrentPage;
  pInfo->m_rectDraw.SetRect(0, 0, m_sizePrinter.cx, m_sizePrinter.cy);
  pPrintView->OnBeginPrinting(&m_dcPrint, pInfo);
  // A one-page range gives one; no wish from the view (0) gives two; otherwise its wish is limited
  // to 1 or 2, so 5 becomes 2. This runs after OnBeginPrinting, which may change the range.
  m_nPages = pInfo->GetMinPage() == pInfo->GetMaxPage() ? 1
             : pInfo->m_nNumPreviewPages == 0          ? 2
                                                        : std::clamp<UINT>(pInfo->m_nNumPreviewPages, 1, 2);
  return TRUE;
}

int CPreviewView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  int x = 4;
  for (const PreviewButton& b : kButtons) {
    auto p = std::make_unique<CButton>();
    // The first button spans x 4 to 68, the next starts at 72. Returning -1 makes CreateEx in
    // DoPrintPreview fail, which restores the frame.
    if (!p->Create(b.pszCaption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(x, 4, x + b.nWidth, kBarHeight - 4), this,
                   b.nID))
      return -1;
    x += b.nWidth + 4;
    m_buttons.push_back(std::move(p));
  }
  UpdateButtons();
  ShowPageStatus();
  return 0;
}

// Never below the first page, even if the view lowered the maximum in OnBeginPrinting;
// SetCurrentPage needs that for its clamp.
UINT CPreviewView::LastPage() const {
  return m_pPreviewInfo ? std::max(m_pPreviewInfo->GetMaxPage(), m_pPreviewInfo->GetMinPage()) : 1;
}

void CPreviewView::UpdateButtons() {
  if (!m_pPreviewInfo) return;
  const UINT nMin = m_pPreviewInfo->GetMinPage();
  for (auto& p : m_buttons) {
    switch (p->GetDlgCtrlID()) {
      // Enabled while pages follow the last one shown: at page 3 with two shown and 4 pages, 3 + 2
      // - 1 is not below 4, so it is off.
      case AFX_ID_PREVIEW_NEXT: p->EnableWindow(m_nCurrentPage + PagesShown() - 1 < LastPage()); break;
      case AFX_ID_PREVIEW_PREV: p->EnableWindow(m_nCurrentPage > nMin); break;
      case AFX_ID_PREVIEW_NUMPAGE:
        p->SetWindowText(m_nPages == 2 ? u"&One Page" : u"&Two Page");
        p->EnableWindow(m_nZoomState == ZOOM_OUT && LastPage() > nMin);
        break;
      case AFX_ID_PREVIEW_ZOOMIN: p->EnableWindow(m_nZoomState != ZOOM_IN); break;
      case AFX_ID_PREVIEW_ZOOMOUT: p->EnableWindow(m_nZoomState != ZOOM_OUT); break;
      default: break;
    }
  }
}

void CPreviewView::ShowPageStatus() {
  CFrameWnd* pFrame = GetParentFrame();
  if (!pFrame) return;
  CString text;
  // With two pages shown at the last page, 5 of 5, the cap turns 6 into 5 and the text reads Page
  // 5.
  const UINT nLast = std::min(m_nCurrentPage + PagesShown() - 1, LastPage());
  if (nLast > m_nCurrentPage) text.Format(u"Pages %u-%u", m_nCurrentPage, nLast);
  else text.Format(u"Page %u", m_nCurrentPage);
  pFrame->SetMessageText(text);
}

CSize CPreviewView::PageSizeOnScreen() const {
  if (m_nPrinterDpi <= 0) return CSize(0, 0);
  // Size at 100 percent: 4800 printer dots at 600 dpi are 768 pixels at 96 dpi.
  const double w = double(m_sizePrinter.cx) * kScreenDpi / m_nPrinterDpi;
  const double h = double(m_sizePrinter.cy) * kScreenDpi / m_nPrinterDpi;
  CRect rc;
  GetClientRect(&rc);
  const UINT n = PagesShown();
  const double availW = double(rc.Width()) - (n + 1) * kGap, availH = double(rc.Height()) - kBarHeight - 2 * kGap;
  // The tighter direction decides. A window too small for bar and gaps gives 0, and OnDraw skips
  // such empty pages.
  const double fit = std::max(0.0, std::min(availW / n / w, availH / h));
  // ZOOM_IN keeps 1.0; the middle step lies halfway, so a fit of 0.5 gives 0.75.
  double scale = 1.0;
  if (m_nZoomState == ZOOM_OUT) scale = fit;
  else if (m_nZoomState == ZOOM_MIDDLE) scale = (fit + 1.0) / 2;
  return CSize(SaturatedRound(w * scale), SaturatedRound(h * scale));
}

CRect CPreviewView::GetPageRect(UINT nSlot) const {
  if (nSlot >= PagesShown()) return CRect();
  const CSize page = PageSizeOnScreen();
  CRect rc;
  GetClientRect(&rc);
  const int n = static_cast<int>(PagesShown());
  const int totalW = n * page.cx + (n - 1) * kGap;
  const int availW = rc.Width() - 2 * kGap, availH = rc.Height() - kBarHeight - 2 * kGap;
  // A page that fits is centred, and otherwise the scroll offset moves it: a single 768 wide page
  // in a 1000 wide window starts at 10 + (980 - 768) / 2 = 116.
  int x = kGap + (totalW < availW ? (availW - totalW) / 2 : -m_ptScroll.x);
  int y = kBarHeight + kGap + (page.cy < availH ? (availH - page.cy) / 2 : -m_ptScroll.y);
  x += static_cast<int>(nSlot) * (page.cx + kGap);
  return CRect(x, y, x + page.cx, y + page.cy);
}

void CPreviewView::ClampScroll() {
  const CSize page = PageSizeOnScreen();
  CRect rc;
  GetClientRect(&rc);
  // Uses the same free area as GetPageRect: a 768 wide page in a 500 wide window can scroll 768 -
  // 480 = 288 pixels.
  const int maxX = std::max(0, page.cx - (rc.Width() - 2 * kGap));
  const int maxY = std::max(0, page.cy - (rc.Height() - kBarHeight - 2 * kGap));
  m_ptScroll.x = std::clamp<int>(m_ptScroll.x, 0, maxX);
  m_ptScroll.y = std::clamp<int>(m_ptScroll.y, 0, maxY);
}

BOOL CPreviewView::OnEraseBkgnd(CDC*) { return TRUE; }

void CPreviewView::OnDraw(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(0, 0, rc.Width(), kBarHeight, GetSysColor(COLOR_BTNFACE));
  pDC->FillSolidRect(0, kBarHeight, rc.Width(), rc.Height() - kBarHeight, GetSysColor(COLOR_APPWORKSPACE));
  if (!m_pPrintView || !m_pPreviewInfo) return;
  CPrintInfo* pInfo = m_pPreviewInfo.get();
  for (UINT nSlot = 0; nSlot < PagesShown(); ++nSlot) {
    const UINT nPage = m_nCurrentPage + nSlot;
    if (nPage > LastPage()) break;
    const CRect pr = GetPageRect(nSlot);
    if (pr.Width() <= 0 || pr.Height() <= 0) continue;
    // The image has the page's size on screen, while the DC on it gets the printer's dpi and page
    // size, so the print view works with the same measures as on paper.
    QImage image(pr.Width(), pr.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dcPage;
    if (!dcPage.Attach(QGdiCreatePreviewDC(&image, m_nPrinterDpi, m_sizePrinter.cx, m_sizePrinter.cy))) continue;
    pInfo->m_nCurPage = nPage;
    pInfo->m_rectDraw.SetRect(0, 0, m_sizePrinter.cx, m_sizePrinter.cy);
    m_pPrintView->OnPrepareDC(&dcPage, pInfo);
    const bool bPrinted = pInfo->m_bContinuePrinting;
    if (bPrinted) m_pPrintView->OnPrint(&dcPage, pInfo);
    dcPage.DeleteDC();  // ends the drawing on the image
    if (!bPrinted) {
      // The view knows no such page: the document ends before it.
      pInfo->SetMaxPage(std::max(pInfo->GetMinPage(), nPage - 1));
      // If page 4 is refused, the maximum becomes 3; a current page of 4 steps back and is painted
      // anew, while a current page of 3 with 4 beside it just stays. Refusing the first page moves
      // nothing, so painting can't repeat for ever.
      if (m_nCurrentPage > LastPage()) {
        m_nCurrentPage = LastPage();
        Invalidate(FALSE);
      }
      UpdateButtons();
      ShowPageStatus();
      break;
    }
    pDC->FillSolidRect(pr.left + kShadow, pr.top + kShadow, pr.Width(), pr.Height(), RGB(0, 0, 0));
    HBITMAP hbm = QGdiBitmapFromImage(image);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    HGDIOBJ hOld = mem.SelectObject(static_cast<HGDIOBJ>(hbm));
    pDC->BitBlt(pr.left, pr.top, pr.Width(), pr.Height(), &mem, 0, 0, SRCCOPY);
    // GDI won't delete a bitmap that is still selected into a DC, so the old one goes back first.
    mem.SelectObject(hOld);
    mem.DeleteDC();
    ::DeleteObject(hbm);
  }
  // The loop left the number of the last page tried in here.
  pInfo->m_nCurPage = m_nCurrentPage;
}

void CPreviewView::OnSize(UINT, int, int) {
  ClampScroll();
  Invalidate(FALSE);
}

void CPreviewView::SetCurrentPage(UINT nPage) {
  if (!m_pPreviewInfo) return;
  nPage = std::clamp(nPage, m_pPreviewInfo->GetMinPage(), LastPage());
  m_nCurrentPage = nPage;
  m_pPreviewInfo->m_nCurPage = nPage;
  m_ptScroll = CPoint(0, 0);
  UpdateButtons();
  ShowPageStatus();
  Invalidate(FALSE);
}

void CPreviewView::SetZoomState(int nZoom) {
  // The clamp and the steps of one in OnZoomIn and OnZoomOut rely on the states being numbered in
  // a row from ZOOM_OUT to ZOOM_IN.
  m_nZoomState = std::clamp(nZoom, static_cast<int>(ZOOM_OUT), static_cast<int>(ZOOM_IN));
  ClampScroll();
  UpdateButtons();
  ShowPageStatus();
  Invalidate(FALSE);
}

void CPreviewView::OnNextPage() {
  if (m_nCurrentPage + PagesShown() - 1 < LastPage()) SetCurrentPage(m_nCurrentPage + 1);
}

void CPreviewView::OnPrevPage() {
  if (m_pPreviewInfo && m_nCurrentPage > m_pPreviewInfo->GetMinPage()) SetCurrentPage(m_nCurrentPage - 1);
}

void CPreviewView::OnNumPageChange() {
  m_nPages = m_nPages == 2 ? 1 : 2;
  if (m_pPreviewInfo) m_pPreviewInfo->m_nNumPreviewPages = m_nPages;
  // Setting the same page again refreshes buttons, status and drawing for the new page count and
  // resets the scroll offset.
  SetCurrentPage(m_nCurrentPage);
}

void CPreviewView::OnZoomIn() {
  if (m_nZoomState != ZOOM_IN) SetZoomState(m_nZoomState + 1);
}

void CPreviewView::OnZoomOut() {
  if (m_nZoomState != ZOOM_OUT) SetZoomState(m_nZoomState - 1);
}

// Ends in DestroyWindow, which deletes this object, so callers must not touch a member afterwards.
void CPreviewView::ClosePreview() {
  if (m_pPrintView) m_pPrintView->OnEndPrintPreview(&m_dcPrint, m_pPreviewInfo.get(), CPoint(0, 0), this);
}

void CPreviewView::OnPreviewClose() { ClosePreview(); }

void CPreviewView::OnPreviewPrint() {
  // Copied to a local because the member is gone after ClosePreview.
  CView* pView = m_pPrintView;
  ClosePreview();  // destroys this window
  if (pView) pView->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}

void CPreviewView::OnKeyDown(UINT nChar, UINT, UINT) {
  switch (nChar) {
    case VK_ESCAPE: ClosePreview(); break;
    case VK_NEXT:
    case VK_RIGHT: OnNextPage(); break;
    case VK_PRIOR:
    case VK_LEFT: OnPrevPage(); break;
    default: break;
  }
}

BOOL CPreviewView::OnMouseWheel(UINT, short zDelta, CPoint) {
  // Whole pages turn one page per message, whatever the size of zDelta.
  if (m_nZoomState == ZOOM_OUT) {
    if (zDelta < 0) OnNextPage();
    else if (zDelta > 0) OnPrevPage();
  } else {
    // Rolling away from the user gives a positive zDelta and moves toward the top: 120 takes 40
    // pixels off the offset.
    m_ptScroll.y -= zDelta / 3;
    ClampScroll();
    Invalidate(FALSE);
  }
  return TRUE;
}
