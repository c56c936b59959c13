// The context menu of the page view, reaching the main frame from the view: the frame under the
// point shows its own menu when it is the active frame and nothing is selected.
#include "Application.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Reserve.h"

void CMainFrame::OnContextMenu(CWnd*, CPoint point) {
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  CKXDocument* doc = view ? view->GetDocument() : nullptr;
  auto* app = dynamic_cast<CApplication*>(AfxGetApp());
  if (!view || !doc || doc->m_bLocked || (app && !app->IsCommandAllowed(50145))) return;
  CPoint client = point;
  view->ScreenToClient(&client);
  BOOL inContent = FALSE;
  CReserve* frame = doc->HitTestReserves(view->ClientToPage(client), &inContent);
  if (!frame || view->GetDragMode() != 0) return;
  if (view->GetSelection().IsEmpty() && frame == view->GetActiveReserve()) frame->ShowContextMenu(this, point.x, point.y);
}
