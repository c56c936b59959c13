// The page lists of the document: frames added, found, hit and removed, pages, the master page and
// the one notification of the views and bars.
#include <algorithm>
#include <vector>

#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Utilities.h"

// Keeps the document's frames in lists, finds them by point, id, class or page, moves them so that
// they fit the pages, and swaps the normal frames with those of the master page. m_Reserves holds
// the frames of the current mode, while m_StoredPageReserves and m_MasterReserves hold those set
// aside. Changes to frames or mode are reported through UpdateViewsAndBars, which updates the
// views first and then the status panes, if there is a main frame and an active page view.
void CKXDocument::UpdateViewsAndBars(CView* pSender, LPARAM lHint, CObject* pHint) {
  UpdateAllViews(pSender, lHint, pHint);
  IDocumentWindows& w = DocWindows();
  if (!w.HasMainFrame()) return;
  CView* view = w.GetActivePageView(this);
  if (!view) return;
  w.UpdateStatusPanes(w.GetCurrentPage(view), GetCurrentBankItemId());
}

// A new frame goes to the tail, the end that HitTestReserves looks at first.
void CKXDocument::AddReserve(CReserve* pReserve, UINT nCommandId) {
  if (!pReserve) return;
  m_Reserves.AddTail(pReserve);
  pReserve->m_pDocument = this;
  pReserve->RegisterResultTitle(nCommandId);
  SetModifiedFlag(TRUE);
}

// The frame is unlinked and its results dropped, but the object is not deleted here: it is still
// passed to the views as the hint.
void CKXDocument::RemoveReserve(CReserve* pReserve) {
  if (POSITION pos = m_Reserves.Find(pReserve)) {
    m_Reserves.RemoveAt(pos);
    if (m_pResultManager) m_pResultManager->RemoveResultsOfOwner(pReserve->m_nReserveId);
  }
  SetModifiedFlag(TRUE);
  UpdateViewsAndBars(nullptr, HINT_RESERVE_REMOVED, pReserve);
}

// The point becomes a rectangle of one pixel, and the list is walked from the tail, so of two
// overlapping frames the one later in the list is hit.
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

// A negative nBankPosition accepts a frame of the class whatever its bank entry; the first match
// from the head is returned.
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
    // With a page height of 1000, a top of 2500 gives page 3. A top of -1200 would give 0, so the
    // lower limit keeps it on page 1.
    r->m_nPage = std::max(page, 1);
  }
}

void CKXDocument::FitTextFramesToTheirTexts() {
  if (m_bOpening) return;
  // A frame that grows may move those after it: the list is taken first.
  std::vector<CReserve*> texts;
  for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = m_Reserves.GetNext(pos);
    if (r && r->HasTextEditor()) texts.push_back(r);
  }
  for (CReserve* r : texts)
    if (m_Reserves.Find(r)) r->RequestTextResize();
}

// Works through a queue that starts with pFrame and its rectangle before the change. Each frame
// taken is first moved off a page break, then the frames it now covers are pushed below it and
// queued in turn.
void CKXDocument::KeepFramesOnPages(CReserve* pFrame, const CRect& before) {
  if (!pFrame || m_bOpening || !m_Reserves.Find(pFrame) || m_nPageHeight <= 0) return;
  // The page view's margin of 5 mm, in page pixels.
  constexpr int m = SaturatedLong(96 * 5 / 25.4);
  const int G = m_nPageHeight;
  // Pages are a printing matter: the screen interface lays frames on one long sheet.
  const BOOL bPages = !DocWindows().IsScreenInterface();
  std::vector<std::pair<CReserve*, CRect>> moved{{pFrame, before}};
  // Pushed frames can cover others again and again, so the number of steps is limited: 3 frames
  // allow 16.
  const size_t bound = 4 * static_cast<size_t>(m_Reserves.GetCount()) + 4;
  BOOL bChanged = FALSE;
  for (size_t k = 0; k < moved.size() && k < bound; ++k) {
    CReserve* r = moved[k].first;
    const CRect was = moved[k].second;
    CRect now = r->m_rect;
    // A frame taller than a page less its two margins would cross a break anywhere, so it stays
    // where it is.
    if (bPages && now.Height() <= G - 2 * m) {
      const int page = std::max(0, static_cast<int>(now.top) / G);
      // The bottom edge is exclusive. With pages of 1000, a frame from 800 to 1000 stays on the
      // first page, while one from 900 to 1100 moves to 1000 + m.
      if ((now.bottom - 1) / G != page) {
        while (page + 1 >= m_nPageCount) InsertPage(-1);
        now.OffsetRect(0, (page + 1) * G + m - now.top);
      }
    }
    if (now != r->m_rect) {
      // The views are notified before and after SetRect, so both the old and the new place are
      // reported.
      UpdateViewsAndBars(nullptr, HINT_RESERVE, r);
      r->SetRect(now);
      bChanged = TRUE;
    }
    r->m_nPage = std::max(1, static_cast<int>(r->m_rect.top) / G + 1);
    UpdateViewsAndBars(nullptr, HINT_RESERVE, r);
    // What it covers now and lay below its top goes under it.
    for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) {
      CReserve* o = m_Reserves.GetNext(pos);
      CRect common;
      // The comparison uses the top the frame had before it moved, so frames that began above it
      // stay put even when they overlap.
      if (o == r || o->m_rect.top < was.top || !common.IntersectRect(&o->m_rect, &r->m_rect)) continue;
      const CRect old = o->m_rect;
      CRect down = old;
      down.OffsetRect(0, r->m_rect.bottom + m - old.top);
      UpdateViewsAndBars(nullptr, HINT_RESERVE, o);
      o->SetRect(down);
      bChanged = TRUE;
      // Queued with its old rectangle, so that its own followers are judged by where it used to
      // lie.
      moved.emplace_back(o, old);
    }
  }
  if (!bChanged) return;
  if (m_nTotalHeight > 0) {
    // A frame pushed below the last page takes pages of its own.
    LONG lowest = 0;
    for (POSITION pos = m_Reserves.GetHeadPosition(); pos;) lowest = std::max(lowest, m_Reserves.GetNext(pos)->m_rect.bottom);
    while (bPages && lowest > static_cast<LONG>(m_nPageCount) * G) InsertPage(-1);
  }
  SetModifiedFlag(TRUE);
  UpdateViewsAndBars(nullptr, HINT_PAGE_SIZE, nullptr);
}

// The count goes up first, so -1 names the new last page: from 3 pages it passes 4.
void CKXDocument::InsertPage(int nPosition) {
  ++m_nPageCount;
  RecalcPageExtent(nullptr);
  if (m_pPagesInfo) m_pPagesInfo->InsertPage(nPosition == -1 ? m_nPageCount : nPosition);
}

// Can return null when bCreate is false and no page information has been made yet.
CDocPagesInfo* CKXDocument::GetPagesInfo(BOOL bCreate) {
  if (bCreate && !m_pPagesInfo) m_pPagesInfo = new CDocPagesInfo(this);
  return m_pPagesInfo;
}

// Frames without a bank entry or a document are given null.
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
  // An unattached frame holds -1, so a negative index would make an insertion shift it onto an
  // entry.
  if (nIndex < 0) return;
  // Frames name their entry by its place in the bank (the file stores its id, made from the place):
  // the places after an insertion or removal move with their entries.
  const auto follow = [&](CReserve* r) {
    // Inserting one entry at 2 turns places 1, 2, 3 into 1, 3, 4; removing it with a shift of -1
    // turns them into 1, -1, 2.
    if (r->m_nBankPosition < nIndex) return;
    if (nShift > 0)
      r->m_nBankPosition += nShift;
    else if (r->m_nBankPosition == nIndex)
      r->m_nBankPosition = -1;  // its entry goes: the frame shows nothing rather than another one
    else
      r->m_nBankPosition += nShift;
  };
  // The lists set aside and the undo list are followed too, so a frame that comes back later still
  // names its own entry.
  for (CReserveList* list : {&m_Reserves, &m_MasterReserves, &m_StoredPageReserves})
    for (POSITION pos = list->GetHeadPosition(); pos;) follow(list->GetNext(pos));
  IDocumentWindows& w = DocWindows();
  if (CView* view = w.GetActivePageView(this))
    if (auto* undo = w.GetUndoList(view))
      for (POSITION pos = undo->GetHeadPosition(); pos;) follow(undo->GetNext(pos));
}

// The normal frames must leave m_Reserves before the master frames enter, or the two sets would
// mix. Moving head to tail keeps their order, and with it the order of hits.
void CKXDocument::SwitchToMasterPage() {
  while (!m_Reserves.IsEmpty()) m_StoredPageReserves.AddTail(m_Reserves.RemoveHead());
  while (!m_MasterReserves.IsEmpty()) m_Reserves.AddTail(m_MasterReserves.RemoveHead());
}

void CKXDocument::SwitchToNormalPage() {
  while (!m_Reserves.IsEmpty()) m_MasterReserves.AddTail(m_Reserves.RemoveHead());
  while (!m_StoredPageReserves.IsEmpty()) m_Reserves.AddTail(m_StoredPageReserves.RemoveHead());
}

void CKXDocument::OnMasterPage() {
  // A second call must stop here: it would save the master page's count of 1 over the real one and
  // swap the lists wrongly.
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
  // Restored before RecalcPageExtent, which would otherwise run with the single master page.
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

// Stored at once, but the open pages stay as they are; OnFileNewWithDefaultMasterPage reads the
// flag for the next document.
void CKXDocument::OnToggleUseMasterPage() {
  m_bUseMasterPage = !m_bUseMasterPage;
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, u"Settings\\MasterPage", u"Use Master Page on New Document",
                                     m_bUseMasterPage ? 1 : 0);
}
