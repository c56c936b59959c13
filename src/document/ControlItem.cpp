/*
 * Keeps an embedded OLE item and the page frame that shows it in line with each other.
 * OnGetItemPosition turns the frame's page rectangle into client coordinates, and
 * OnChangeItemPosition brings a new client rectangle back to the page. SyncExtent follows the
 * item's extent or its in-place window. Without a frame these methods leave the page alone.
 */
#include "ControlItem.h"

#include "Archive.h"
#include "DocWindows.h"
#include "DocumentHeader.h"
#include "KXDocument.h"
#include "ModelArchive.h"

IMPLEMENT_SERIAL(CControlItem, COleClientItem, 2 | VERSIONABLE_SCHEMA)

CControlItem::CControlItem(COleDocument* pContainer, CReserve* pReserve)
    : COleClientItem(pContainer), m_pReserve(pReserve) {}

CControlItem::~CControlItem() { m_pReserve = nullptr; }

void CControlItem::Serialize(CArchive& ar) {
  UINT schema = 1;
  if (ar.IsLoading()) {
    // Asked before the base class reads its part. Schema 1 items have no reserved bytes, so
    // nothing is skipped for them.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = 2;
  }
  COleClientItem::Serialize(ar);
  if (ar.IsStoring())
    model_archive::WriteZeros(ar, kControlItemReservedBytes);
  else if (schema >= 2)
    model_archive::SkipBytes(ar, kControlItemReservedBytes, CArchiveException::endOfFile);
}

BOOL CControlItem::SyncExtent() {
  if (!m_pReserve) return FALSE;
  CSize extent;
  const BOOL bGot = GetExtent(&extent);
  // An item that is not active in place is left alone when its extent is unknown or unchanged.
  if ((!bGot || extent == m_sizeFrameExtent) && !IsInPlaceActive()) return FALSE;
  CRect rect = m_pReserve->m_rect;
  IDocumentWindows& w = DocWindows();
  if (IsInPlaceActive() && GetInPlaceWindow() && GetView()) {
    CRect window;
    GetInPlaceWindow()->GetWindowRect(&window);
    GetView()->ScreenToClient(&window);
    rect = w.ClientToPageRect(GetView(), window);
    // The old area is invalidated before the frame moves, or its image would stay on the page.
    if (rect != m_pReserve->m_rect) m_pReserve->InvalidateInViews();
  }
  if (bGot) m_sizeFrameExtent = extent;
  m_pReserve->SetRect(rect);
  m_pReserve->InvalidateInViews();
  return TRUE;
}

void CControlItem::OnGetItemPosition(CRect& rPosition) {
  rPosition.SetRectEmpty();
  if (!m_pReserve) return;
  if (m_pReserve->m_rect.IsRectEmpty()) SyncExtent();
  if (CView* view = GetView()) rPosition = DocWindows().PageToClientRect(view, m_pReserve->m_rect);
}

BOOL CControlItem::OnChangeItemPosition(const CRect& rectPos) {
  if (m_pReserve) {
    CView* view = GetView();
    const CRect rect = view ? DocWindows().ClientToPageRect(view, rectPos) : rectPos;
    if (rect != m_pReserve->m_rect) {
      m_pReserve->InvalidateInViews();
      m_pReserve->SetRect(rect);
      CSize extent;
      if (GetExtent(&extent)) m_sizeFrameExtent = extent;
      m_pReserve->InvalidateInViews();
    }
  }
  return COleClientItem::OnChangeItemPosition(rectPos);
}
