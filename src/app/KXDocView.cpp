/*
 * Ties the view to the floating bank window and to the application's screen and document modes,
 * and converts between scroll positions and page numbers. It draws nothing itself. Pages count
 * from 1 and have one common height, and a document without pages has no current page.
 */
#include <algorithm>

#include "Application.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "SpyLog.h"

IMPLEMENT_DYNCREATE(CKXView, CKXScrollView)

CKXDocument* CKXView::GetDocument() const { return static_cast<CKXDocument*>(m_pDocument); }

void CKXView::OnDraw(CDC*) {}

void CKXView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CKXScrollView::OnUpdate(pSender, lHint, pHint);
  CMainFrame* frame = GetMainFrame();
  CFloatingBankWnd* bank = frame ? frame->GetBankWnd() : nullptr;
  // The bank is refreshed only while it has a window and shows this view's own document.
  if (!bank || !bank->m_hWnd || bank->GetDocument() != GetDocument()) return;
  switch (lHint) {
    case HINT_ALL:
    case HINT_BANK:
    case HINT_BANK_INSERTED:
    case HINT_STUDIABLE_INSERTED:
      bank->RefreshList(TRUE);
      break;
    default:
      break;
  }
}

int CKXView::GetCurrentPage() const {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageHeight <= 0 || doc->m_nPageCount <= 0 || !m_hWnd) return -1;
  CRect client;
  GetClientRect(&client);
  const int top = GetDeviceScrollPosition().y;
  int page = top / doc->m_nPageHeight + 1;
  // The next page counts once less than 45% of the window still shows the top page. With pages of
  // 1000, a window of 600 and a scroll of 750, 250 is left, below the limit of 270, so the result
  // is page 2.
  const int topPageEnd = page * doc->m_nPageHeight - top;
  if (topPageEnd < client.Height() * 45 / 100) ++page;
  return std::clamp(page, 1, doc->m_nPageCount);
}

void CKXView::GoToPage(int nPage) {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageCount <= 0) return;
  const int page = std::clamp(nPage, 1, doc->m_nPageCount);
  ScrollToDevicePosition(CPoint(GetDeviceScrollPosition().x, (page - 1) * doc->m_nPageHeight));
}

void CKXView::SwitchToScreenMode() {
  CApplication* app = GetApplication();
  if (!app) return;
  app->m_bScreenMode = TRUE;
  // Modes 2 to 4 all become 5, which SwitchToDocumentMode turns into 2, so 3 and 4 do not survive
  // a round trip.
  if (app->m_nUserMode == 1)
    app->m_nUserMode = 6;
  else if (app->m_nUserMode >= 2 && app->m_nUserMode <= 4)
    app->m_nUserMode = 5;
  if (m_hWnd) Invalidate();
}

void CKXView::SwitchToDocumentMode() {
  CApplication* app = GetApplication();
  if (!app) return;
  app->m_bScreenMode = FALSE;
  if (app->m_nUserMode == 6)
    app->m_nUserMode = 1;
  else if (app->m_nUserMode == 5)
    app->m_nUserMode = 2;
  if (m_hWnd) Invalidate();
}

CReserve* CKXView::CreateReserve(UINT nCommand, CKXObject* pStudiable, int nBankPosition) {
  // No study frame kind is built into the program yet: the command makes nothing.
  if (pStudiable)
    SpyLogPrintf(u"WARNING: no study frame for command %u (bank position %d).\n", nCommand, nBankPosition);
  return nullptr;
}
