// What the status bar shows of the main frame's active document and its page view.
#include "Application.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXStatusBar.h"
#include "KXView.h"
#include "MainFrame.h"
#include "SpyLog.h"

namespace {

// Null when there is no main frame, no active view, or an active view of another class:
// dynamic_cast gives null for the last two.
CKXView* ActiveView() {
  CMainFrame* frame = GetMainFrame();
  return frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
}

CKXDocument* ActiveDocument() {
  CMainFrame* frame = GetMainFrame();
  return frame ? dynamic_cast<CKXDocument*>(frame->GetActiveDocument()) : nullptr;
}

// Holds no data of its own: each query starts again from the main frame, so an answer follows the
// view or document active at that moment.
class CMainFrameStatusSource : public IKXStatusBarSource {
 public:
  BOOL HasActiveView() override { return ActiveView() != nullptr; }
  // On FALSE the caller's s is left as it was.
  BOOL GetCurrentStudiable(TStatusStudiable& s) override {
    CKXView* view = ActiveView();
    CKXDocument* doc = view ? view->GetDocument() : nullptr;
    CKXObject* obj = doc ? doc->m_pCurrentStudiable : nullptr;
    if (!obj) return FALSE;
    // Clears earlier values, since the branches below fill only some fields: a series without a
    // reference member sets neither nx nor ny.
    s = TStatusStudiable();
    s.nBankId = doc->GetCurrentBankItemId();
    s.strShortName = obj->GetShortName();
    if (auto* series = dynamic_cast<CKXMatrix16Series*>(obj)) {
      s.bSeries = TRUE;
      s.nMembers = static_cast<LONG>(series->GetMemberArraySize());
      if (const CKXMatrix16* ref = series->GetReferenceMember()) {
        s.nx = ref->GetNx();
        s.ny = ref->GetNy();
      }
    } else if (auto* matrix = dynamic_cast<CKXMatrix16*>(obj)) {
      s.nx = matrix->GetNx();
      s.ny = matrix->GetNy();
    } else {
      // Other kinds give only nx; ny keeps its reset value.
      s.nx = obj->GetNx();
    }
    return TRUE;
  }
  BOOL GetPages(int& nCurrent, int& nCount) override {
    CKXView* view = ActiveView();
    const CKXDocument* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return FALSE;
    // The current page belongs to the view, the page count to the document.
    nCurrent = view->GetCurrentPage();
    nCount = doc->m_nPageCount;
    return TRUE;
  }
  BOOL IsActiveDocumentLocked() override {
    // Asks the frame for the document, so the answer doesn't need an active CKXView.
    const CKXDocument* doc = ActiveDocument();
    return doc && doc->m_bLocked;
  }
  BOOL HasActiveDocument() override { return ActiveDocument() != nullptr; }
  void TrackContextMenu(UINT nMenuId, int x, int y) override {
    if (CMainFrame* frame = GetMainFrame()) TrackContextMenuResource(frame, x, y, nMenuId);
  }
};

// Static lifetime, because the status bar code receives its address.
CMainFrameStatusSource g_statusSource;

}  // namespace

BOOL CMainFrame::CreateStatusBar(BOOL bVisible) {
  // Set before the window is created, so a query made during creation can already find the source.
  SetStatusBarSource(&g_statusSource);
  if (!m_wndStatusBar.CreateBar(this, WS_CHILD | CBRS_BOTTOM | (bVisible ? WS_VISIBLE : 0))) {
    SpyLogWrite(CString(u"Failed to create status bar\n"));
    return FALSE;
  }
  return TRUE;
}
