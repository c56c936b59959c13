/*
 * Connects the page view to the document, which holds the page size, page count and frames, and to
 * an optional host that supplies the interface modes, command permissions and bank window.
 * Scrolling turns device positions into 1-based page numbers and back, on pages of equal height
 * stacked from 0. Printing first lets the chosen printer resize the document's page and then draws
 * one page per call. Because the host may be null, the methods that use it test it first.
 */
#include <algorithm>

#include "CmdUI.h"
#include "DC.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MsgMap.h"
#include "PageViewHost.h"
#include "PrintDialog.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
IPageViewHost* g_pPageViewHost = nullptr;
}

// The pointer is stored without taking ownership, so the host must live as long as it is set here,
// or be replaced by null.
void SetPageViewHost(IPageViewHost* pHost) { g_pPageViewHost = pHost; }
IPageViewHost* GetPageViewHost() { return g_pPageViewHost; }

IMPLEMENT_DYNCREATE(CKXView, CKXScrollView)

BEGIN_MESSAGE_MAP(CKXView, CKXScrollView)
ON_COMMAND(ID_FILE_PRINT, &CKXView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, &CKXView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CKXView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, &CKXView::OnUpdateFilePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CKXView::OnUpdateFilePrint)
// translation tools
ON_COMMAND(ID_REBUILD_TRANSLATIONS, &CKXView::OnRebuildTranslations)
ON_COMMAND(ID_IMPORT_TRANSLATIONS, &CKXView::OnImportTranslations)
ON_COMMAND(ID_DETECT_NEW_RESOURCES, &CKXView::OnDetectNewResources)
ON_COMMAND(ID_EXPORT_TRANSLATIONS, &CKXView::OnExportTranslations)
ON_COMMAND(ID_CHECK_TRANSLATIONS, &CKXView::OnCheckTranslations)
ON_UPDATE_COMMAND_UI(ID_REBUILD_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_IMPORT_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_DETECT_NEW_RESOURCES, &CKXView::OnUpdateTranslationTool)
ON_UPDATE_COMMAND_UI(ID_EXPORT_TRANSLATIONS, &CKXView::OnUpdateTranslationTool)
ON_COMMAND(ID_OPEN_STUDIABLE, &CKXView::OnOpenStudiable)
ON_UPDATE_COMMAND_UI(ID_OPEN_STUDIABLE, &CKXView::OnUpdateOpenStudiable)
END_MESSAGE_MAP()

CKXDocument* CKXView::GetDocument() const { return static_cast<CKXDocument*>(m_pDocument); }

void CKXView::OnDraw(CDC*) {}

void CKXView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // The base class handles the hint first; the bank window is then refreshed only for hints that
  // can change the bank.
  CKXScrollView::OnUpdate(pSender, lHint, pHint);
  IPageViewHost* host = GetPageViewHost();
  if (!host) return;
  switch (lHint) {
    case HINT_ALL:
    case HINT_BANK:
    case HINT_BANK_INSERTED:
    case HINT_STUDIABLE_INSERTED:
      host->RefreshBank(GetDocument());
      break;
    default:
      break;
  }
}

int CKXView::GetCurrentPage() const {
  const CKXDocument* doc = GetDocument();
  // A page height of 0 would divide by zero below, and without a window there is no client area to
  // measure.
  if (!doc || doc->m_nPageHeight <= 0 || doc->m_nPageCount <= 0 || !m_hWnd) return -1;
  CRect client;
  GetClientRect(&client);
  const int top = GetDeviceScrollPosition().y;
  int page = top / doc->m_nPageHeight + 1;
  const int topPageEnd = page * doc->m_nPageHeight - top;
  // With pages 1000 high, a top at 1700 and a client height of 800, page 2 ends 300 below the top.
  // That is less than 360, 45 % of 800, so page 3 is the current one.
  if (topPageEnd < client.Height() * 45 / 100) ++page;
  // On the last page the step above can go one past the count, which the clamp takes back.
  return std::clamp(page, 1, doc->m_nPageCount);
}

void CKXView::GoToPage(int nPage) {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageCount <= 0) return;
  const int page = std::clamp(nPage, 1, doc->m_nPageCount);
  // Page 3 of height 1000 starts at 2000. The horizontal position is kept.
  ScrollToDevicePosition(CPoint(GetDeviceScrollPosition().x, (page - 1) * doc->m_nPageHeight));
}

void CKXView::SwitchToScreenMode() {
  IPageViewHost* host = GetPageViewHost();
  if (!host) return;
  host->SetScreenMode(TRUE);
  // Modes 2, 3 and 4 all become 5, and the way back gives 2, so a mode 3 or 4 is not restored.
  // Modes not named here stay as they are.
  const int mode = host->GetUserMode();
  if (mode == 1)
    host->SetUserMode(6);
  else if (mode >= 2 && mode <= 4)
    host->SetUserMode(5);
  if (m_hWnd) Invalidate();
}

void CKXView::SwitchToDocumentMode() {
  IPageViewHost* host = GetPageViewHost();
  if (!host) return;
  host->SetScreenMode(FALSE);
  const int mode = host->GetUserMode();
  if (mode == 6)
    host->SetUserMode(1);
  else if (mode == 5)
    host->SetUserMode(2);
  if (m_hWnd) Invalidate();
}

CReserve* CKXView::CreateReserve(UINT nCommand, CKXObject* pStudiable, int nBankPosition) {
  // No study frame kind is built into the program yet: the command makes nothing.
  if (pStudiable)
    SpyLogPrintf(u"WARNING: no study frame for command %u (bank position %d).\n", nCommand, nBankPosition);
  return nullptr;
}

void CKXView::OnUpdateFilePrint(CCmdUI* pCmdUI) {
  IPageViewHost* host = GetPageViewHost();
  const CKXDocument* doc = GetDocument();
  // Without a host the document alone decides, and printing is off while its master page is being
  // edited.
  pCmdUI->Enable((!host || host->IsCommandAllowed(pCmdUI->m_nID)) && doc && !doc->m_bMasterPageMode);
}

BOOL CKXView::OnPreparePrinting(CPrintInfo* pInfo) {
  CKXDocument* doc = GetDocument();
  if (!doc) return FALSE;
  pInfo->SetMaxPage(static_cast<UINT>(std::max(doc->m_nPageCount, 1)));
  // GetCurrentPage gives -1 when there are no pages; raising it to 1 before the cast keeps it from
  // becoming a huge unsigned number.
  if (pInfo->m_bPreview) pInfo->m_nCurPage = static_cast<UINT>(std::max(GetCurrentPage(), 1));
  // The old size must be taken before RecalcPageExtent changes it, because the frames are rescaled
  // from it.
  const int oldWidth = doc->m_nPageWidth, oldHeight = doc->m_nPageHeight;
  if (!DoPreparePrinting(pInfo)) return FALSE;

  // The document's page follows the printer chosen.
  PRINTDLG& pd = pInfo->m_pPD->m_pd;
  if (!pd.hDevMode) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), pInfo->m_pPD->m_pd.hDevMode == NULL !\n"));
    return FALSE;
  }
  const LPDEVMODE mode = pInfo->m_pPD->GetDevMode();
  if (!mode) {
    SpyLogWrite(CString(u"ERROR: CView::OnPreparePrinting(), lpDevMode == NULL !\n"));
    return FALSE;
  }
  doc->m_nOrientation = static_cast<WORD>(mode->dmOrientation);
  doc->m_nPaperSize = static_cast<WORD>(mode->dmPaperSize);
  // GetDevMode locked the handle, so it is unlocked once the fields have been copied; mode must
  // not be read after this.
  GlobalUnlock(pd.hDevMode);
  CDC* printer = CDC::FromHandle(pd.hDC);
  doc->m_sizePrinterPage = CSize(printer->GetDeviceCaps(HORZSIZE), printer->GetDeviceCaps(VERTSIZE));
  doc->RecalcPageExtent(&pd);
  if (doc->m_nPageWidth != oldWidth || doc->m_nPageHeight != oldHeight)
    doc->RescaleReserves(FALSE, TRUE, 0, oldWidth, oldHeight);
  // Pages are assigned last, when the page size and the frames are final.
  doc->AssignReservePages();
  Invalidate();
  return TRUE;
}

void CKXView::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // The frames of the printed page only, at the printer's resolution.
  doc->m_nPrintPage = static_cast<int>(pInfo->m_nCurPage);
  const CRect page(0, 0, doc->m_nPageWidth, doc->m_nPageHeight);
  // The master page is drawn first so that the page's own frames lie over it.
  if (!doc->m_bMasterPageMode && doc->m_bUseMasterPage) doc->DrawMasterPage(pDC, page);
  doc->DrawReserves(pDC, this, page);
}
