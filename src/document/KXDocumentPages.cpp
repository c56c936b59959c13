// The page lists of the document: frames added, found, hit and removed, pages, the master page and
// the one notification of the views and bars.
#include <algorithm>

#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"

void CKXDocument::UpdateViewsAndBars(CView* pSender, LPARAM lHint, CObject* pHint) {
  UpdateAllViews(pSender, lHint, pHint);
  IDocumentWindows& w = DocWindows();
  if (!w.HasMainFrame()) return;
  CView* view = w.GetActivePageView(this);
  if (!view) return;
  w.UpdateStatusPanes(w.GetCurrentPage(view), GetCurrentBankItemId());
}

void CKXDocument::AddReserve(CReserve* pReserve, UINT nCommandId) {
  if (!pReserve) return;
  m_Reserves.AddTail(pReserve);
  pReserve->m_pDocument = this;
  pReserve->RegisterResultTitle(nCommandId);
  SetModifiedFlag(TRUE);
}

void CKXDocument::RemoveReserve(CReserve* pReserve) {
  if (POSITION pos = m_Reserves.Find(pReserve)) {
    m_Reserves.RemoveAt(pos);
    if (m_pResultManager) m_pResultManager->RemoveResultsOfOwner(pReserve->m_nReserveId);
  }
  SetModifiedFlag(TRUE);
  UpdateViewsAndBars(nullptr, HINT_RESERVE_REMOVED, pReserve);
}

CReserve* CKXDocument::HitTestReserves(CPoint point, BOOL* pInContent) const {
  const CRect probe(point.x, point.y, point.x + 1, point.y + 1);
  if (pInContent) *pInContent = FALSE;
  for (POSITION pos = m_Reserves.GetTailPosition(); pos;) {
    CReserve* r = m_Reserves.GetPrev(pos);
    if (r->Intersects(&probe, nullptr, pInContent)) return r;
  }
  return nullptr;
}

CReserve* CKXDocument::FindReserveById(int nReserveId) const {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (r->m_nReserveId == nReserveId) return r;
  }
  return nullptr;
}

CReserve* CKXDocument::FindReserveOfClass(const CRuntimeClass* pClass, int nBankPosition) const {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (r->IsKindOf(pClass) && (nBankPosition < 0 || r->m_nBankPosition == nBankPosition)) return r;
  }
  return nullptr;
}

BOOL CKXDocument::IsPageUsed(int nPage) const {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;)
    if (m_Reserves.GetNext(pos)->m_nPage == nPage) return TRUE;
  return FALSE;
}

void CKXDocument::AssignReservePages() {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    const CKXDocument* doc = r->m_pDocument ? r->m_pDocument : this;
    // No page height yet (a screen interface without view): every frame is on page 1.
    const int page = doc->m_nPageHeight > 0 ? r->m_rect.top / doc->m_nPageHeight + 1 : 1;
    r->m_nPage = std::max(page, 1);
  }
}

void CKXDocument::InsertPage(int nPosition) {
  ++m_nPageCount;
  RecalcPageExtent(nullptr);
  if (m_pPagesInfo) m_pPagesInfo->InsertPage(nPosition == -1 ? m_nPageCount : nPosition);
}

CDocPagesInfo* CKXDocument::GetPagesInfo(BOOL bCreate) {
  if (bCreate && !m_pPagesInfo) m_pPagesInfo = new CDocPagesInfo(this);
  return m_pPagesInfo;
}

void CKXDocument::RebindReserveStudiables() {
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    CKXObject* p = r->m_nBankPosition >= 0 && r->m_pDocument
                       ? r->m_pDocument->m_Bank.GetStudiableAt(r->m_pDocument->m_Bank.FindIndex(r->m_nBankPosition))
                       : nullptr;
    r->OnStudiableReplaced(nullptr, p);
  }
}

void CKXDocument::FollowBankEntries(int nIndex, int nShift) {
  if (nIndex < 0) return;
  // Frames name their entry by its place in the bank (the file stores its id, made from the place):
  // the places after an insertion or removal move with their entries.
  const auto follow = [&](CReserve* r) {
    if (r->m_nBankPosition < nIndex) return;
    if (nShift > 0)
      r->m_nBankPosition += nShift;
    else if (r->m_nBankPosition == nIndex)
      r->m_nBankPosition = -1;  // its entry goes: the frame shows nothing rather than another one
    else
      r->m_nBankPosition += nShift;
  };
  for (CReserveList* list : {&m_Reserves, &m_MasterReserves, &m_StoredPageReserves})
    for (POSITION pos = list->GetHeadPosition(); pos;) follow(list->GetNext(pos));
  IDocumentWindows& w = DocWindows();
  if (CView* view = w.GetActivePageView(this))
    if (auto* undo = w.GetUndoList(view))
      for (POSITION pos = undo->GetHeadPosition(); pos;) follow(undo->GetNext(pos));
}

void CKXDocument::SwitchToMasterPage() {
  while (!m_Reserves.IsEmpty()) m_StoredPageReserves.AddTail(m_Reserves.RemoveHead());
  while (!m_MasterReserves.IsEmpty()) m_Reserves.AddTail(m_MasterReserves.RemoveHead());
}

void CKXDocument::SwitchToNormalPage() {
  while (!m_Reserves.IsEmpty()) m_MasterReserves.AddTail(m_Reserves.RemoveHead());
  while (!m_StoredPageReserves.IsEmpty()) m_Reserves.AddTail(m_StoredPageReserves.RemoveHead());
}

void CKXDocument::OnMasterPage() {
  if (m_bMasterPageMode) return;
  IDocumentWindows& w = DocWindows();
  SpyLogPrintf(u"INFOS: Switching from normal mode to master page mode.\n");
  m_nSavedPageCount = m_nPageCount;
  m_bMasterPageMode = TRUE;
  m_nPageCount = 1;
  m_bReservesCopied = FALSE;
  CView* view = w.GetActivePageView(this);
  if (view) w.DragAcceptFiles(view, FALSE);
  SwitchToMasterPage();
  if (view) w.SetPageOrigin(view, w.ClientToPageRect(view, w.GetClientRect(view)).TopLeft());
  RecalcPageExtent(nullptr);
  w.EnableBankMenu(FALSE);
  UpdateViewsAndBars(nullptr, HINT_PAGE_MODE, nullptr);
}

void CKXDocument::OnNormalPage() {
  if (!m_bMasterPageMode) return;
  IDocumentWindows& w = DocWindows();
  SpyLogPrintf(u"INFOS: Switching from master page mode to normal mode.\n");
  m_bMasterPageMode = FALSE;
  m_nPageCount = m_nSavedPageCount;
  m_bReservesCopied = FALSE;
  CView* view = w.GetActivePageView(this);
  if (view) w.DragAcceptFiles(view, TRUE);
  SwitchToNormalPage();
  if (view) w.SetPageOrigin(view, w.ClientToPageRect(view, w.GetClientRect(view)).TopLeft());
  RecalcPageExtent(nullptr);
  w.EnableBankMenu(TRUE);
  UpdateViewsAndBars(nullptr, HINT_PAGE_MODE, nullptr);
}

void CKXDocument::OnToggleUseMasterPage() {
  m_bUseMasterPage = !m_bUseMasterPage;
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\MasterPage", u"Use Master Page on New Document",
                                     m_bUseMasterPage ? 1 : 0);
}
