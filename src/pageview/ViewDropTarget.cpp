/*
 * Shows a text beside the cursor while a drag moves over the page view, and answers the OLE drop
 * with no effect. Each move to a new point reads the first dragged file's name, lets DragText
 * choose the words and passes them to the view host in screen coordinates. Leaving empties the
 * text and resets the remembered point.
 */
#include "ViewDropTarget.h"

#include <vector>

#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "Wnd.h"
#include "resource.h"

namespace {
// The first file of a CF_HDROP, at most MAX_PATH characters of it.
CString FirstDraggedFile(COleDataObject* pDataObject) {
  if (!pDataObject) return CString();
  HGLOBAL h = pDataObject->GetGlobalData(CF_HDROP);
  if (!h) return CString();
  auto drop = static_cast<HDROP>(h);
  WCHAR name[MAX_PATH + 1] = {};
  const UINT n = DragQueryFile(drop, 0, name, MAX_PATH + 1);
  // Files travel as a drop handle.
  if (GlobalFree(h) != nullptr) DragFinish(drop);
  return n ? CString(name) : CString();
}
}  // namespace

CString CViewOleDropTarget::DragText(const CString& strFirstFile) {
  IPageViewHost* host = GetPageViewHost();
  const CString file = strFirstFile.Left(MAX_PATH);
  if (host && host->IsDocumentFile(file)) return FormatStringById(IDS_DRAG_LOAD_DOCUMENT, file.GetString());
  return LoadStringById(IDS_DRAG_ADD_STUDIABLE);
}

DROPEFFECT CViewOleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  // OLE repeats this call while the mouse rests, so the drag data is read again only when the
  // point has changed.
  if (point != m_ptLast) {
    m_ptLast = point;
    if (IPageViewHost* host = GetPageViewHost()) {
      CPoint screen = point;
      if (pWnd) pWnd->ClientToScreen(&screen);
      host->ShowContextualText(DragText(FirstDraggedFile(pDataObject)), screen);
    }
  }
  // DROPEFFECT_NONE is 0, so the mask gives 0 whatever effect the base class returns.
  return COleDropTarget::OnDragOver(pWnd, pDataObject, dwKeyState, point) & DROPEFFECT_NONE;
}

void CViewOleDropTarget::OnDragLeave(CWnd* pWnd) {
  m_ptLast = CPoint(-1, -1);
  if (IPageViewHost* host = GetPageViewHost()) host->ShowContextualText(CString(), CPoint());
  COleDropTarget::OnDragLeave(pWnd);
}
