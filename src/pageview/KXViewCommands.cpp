// The page view's own commands: select all, the frame order, the frames' settings, the magnetic
// grid, the clipboard, and the frame commands on the selection.
#include "Clipboard.h"
#include "CmdUI.h"
#include "KXDocument.h"
#include "KXView.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "Reserve.h"
#include "resource.h"

// Routes the page view's commands to the frames they concern and answers whether each is enabled
// or checked. An active frame comes first: an open editor takes select-all, and settings and frame
// commands go to the active frame; without one, m_pSelection decides. The order commands move a
// single selected frame within doc->m_Reserves, where the tail is the front. The magnetic grid is
// a preference, not part of the document.
void CKXView::OnEditSelectAll() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  if (m_pActiveReserve && m_pActiveReserve->HasTextEditor()) {
    m_pActiveReserve->SelectAllText();
    return;
  }
  if (!IsEditable()) return;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) SelectReserve(doc->m_Reserves.GetNext(pos), TRUE);
}

void CKXView::OnUpdateEditSelectAll(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable((m_pActiveReserve && m_pActiveReserve->HasTextSelection()) || (doc && !doc->m_Reserves.IsEmpty()));
}

// Acts only when exactly one frame is selected and it is still in the document's list.
void CKXView::OnOrderCommand(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (!doc || m_pSelection->GetCount() != 1) return;
  CReserve* r = m_pSelection->GetHead();
  CReserveList& list = doc->m_Reserves;
  POSITION pos = list.Find(r);
  if (!pos) return;
  auto redraw = [&] {
    InvalidateReserve(r);
    doc->SetModifiedFlag(TRUE);
  };
  switch (nID) {
    case ID_RESERVE_BRING_TO_FRONT:
      list.RemoveAt(pos);
      list.AddTail(r);
      redraw();
      break;
    case ID_RESERVE_SEND_TO_BACK:
      list.RemoveAt(pos);
      list.AddHead(r);
      redraw();
      break;
    case ID_RESERVE_SHUFFLE_UP:
    case ID_RESERVE_SHUFFLE_DOWN: {
      // One place at a time, until the frame just passed overlaps it, or it is at the end.
      const bool up = nID == ID_RESERVE_SHUFFLE_UP;
      // With A, B, C from back to front and A moving up, A passes B; if the two do not overlap it
      // goes on past C, giving B, C, A. Passing a frame it does not overlap would change nothing
      // visible, hence the further steps.
      for (;;) {
        // Each move removes and inserts the frame again, so its old position is no longer valid
        // and is looked up anew.
        POSITION at = list.Find(r);
        POSITION next = at;
        if (up)
          list.GetNext(next);
        else
          list.GetPrev(next);
        // A frame already at the end leaves here on the first round, and the document is not
        // marked modified.
        if (!next) break;
        CReserve* passed = list.GetAt(next);
        list.RemoveAt(at);
        if (up)
          list.InsertAfter(list.Find(passed), r);
        else
          list.InsertBefore(list.Find(passed), r);
        redraw();
        CRect out;
        if (out.IntersectRect(&passed->m_rectOuter, &r->m_rectOuter)) break;
      }
      break;
    }
    default:
      break;
  }
}

void CKXView::OnUpdateOrderCommand(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  BOOL bEnable = FALSE;
  if (doc && m_pSelection->GetCount() == 1 && !doc->m_Reserves.IsEmpty()) {
    CReserve* r = m_pSelection->GetHead();
    const bool last = doc->m_Reserves.GetTail() == r, first = doc->m_Reserves.GetHead() == r;
    const bool up = pCmdUI->m_nID == ID_RESERVE_SHUFFLE_UP || pCmdUI->m_nID == ID_RESERVE_BRING_TO_FRONT;
    // Moving up is pointless for the tail and moving down for the head, so the command is off
    // there.
    bEnable = up ? !last : !first;
  }
  pCmdUI->Enable(bEnable);
}

namespace {
// The active frame wins whatever is selected. The result is null with no frame or several
// selected, and that also disables the settings commands.
CReserve* SettingsReserve(CReserve* pActive, CReserveList& selection) {
  if (pActive) return pActive;
  return selection.GetCount() == 1 ? selection.GetHead() : nullptr;
}
}  // namespace

void CKXView::OnRetrieveDefaultSettings() {
  // InitNewFrame loads the settings stored as Memo into every new frame it prepares, so deleting
  // or saving them here affects later frames too.
  if (CReserve* r = SettingsReserve(m_pActiveReserve, *m_pSelection)) r->DeleteSettings(u"Memo");
}

void CKXView::OnSaveToolbarSettings() {
  if (CReserve* r = SettingsReserve(m_pActiveReserve, *m_pSelection)) r->SaveSettings(FALSE, u"Memo");
}

void CKXView::OnUpdateReserveSettings(CCmdUI* pCmdUI) {
  pCmdUI->Enable(SettingsReserve(m_pActiveReserve, *m_pSelection) != nullptr);
}

void CKXView::OnUseMagneticGrid() {
  CMagneticGridPrefs& grid = GetPreferences().m_MagneticGridPrefs;
  grid.m_bActivateGrid = !grid.m_bActivateGrid;
  grid.Save();
}

void CKXView::OnUpdateUseMagneticGrid(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(GetPreferences().m_MagneticGridPrefs.m_bActivateGrid ? 1 : 0);
}

namespace {
// The platform's clipboard has no owner to ask: what it holds decides.
BOOL ClipboardHoldsWhatWeEmpty(CKXDocument* pDoc) {
  const UINT own = pDoc ? pDoc->m_nClipboardFormat : 0;
  return (own && IsClipboardFormatAvailable(own)) || IsClipboardFormatAvailable(CF_TEXT) ||
         IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_ENHMETAFILE);
}
}  // namespace

void CKXView::OnEmptyClipboard() {
  if (OpenClipboard(m_hWnd)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

void CKXView::OnUpdateEmptyClipboard(CCmdUI* pCmdUI) { pCmdUI->Enable(ClipboardHoldsWhatWeEmpty(GetDocument())); }

// ---- frame commands ----

void CKXView::OnReserveRange(UINT nID) {
  if (m_pActiveReserve) {
    // The document counts as modified only when the frame reports that it handled the command.
    if (m_pActiveReserve->OnCommand(nID))
      if (CKXDocument* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
    return;
  }
  ApplyFrameCommand(nID);
}

void CKXView::OnUpdateReserveRange(CCmdUI* pCmdUI) {
  if (m_pActiveReserve) {
    m_pActiveReserve->OnUpdateCommandUI(pCmdUI);
    return;
  }
  const UINT id = pCmdUI->m_nID;
  const bool frameState = (id >= 41027 && id <= 41035) || id == 41133 || id == 41134 || id == 42371 || id == 42372;
  // For other ids, or with nothing selected, the command's state is left untouched.
  if (m_pSelection->IsEmpty() || !frameState) return;
  int ones = 0, partly = 0;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    const int state = m_pSelection->GetNext(pos)->GetFrameCommandState(pCmdUI);
    if (state == 2) ++partly;
    if (state == 1) ++ones;
  }
  const INT_PTR n = m_pSelection->GetCount();
  // Checked when all frames are on, undetermined when they differ: states 1, 1, 0 give ones = 2 of
  // 3 and so 2, while 1, 1, 1 give 1. A single frame answering 2 is enough for 2.
  pCmdUI->SetCheck(partly ? 2 : ones == n ? 1 : ones ? 2 : 0);
}

BOOL CKXView::IsFrameAttributeMixed(UINT) {
  // Mixed attributes are those of framed frames (colour, thickness, border sides), which the frame
  // classes answer through their frame commands; the root frame has none.
  return FALSE;
}

BOOL CKXView::ApplyFrameCommand(UINT nCommand) {
  if (m_pSelection->IsEmpty()) return FALSE;
  CKXDocument* doc = GetDocument();
  // These two go to the first selected frame alone, not to each frame in turn.
  if (nCommand == 41025 || nCommand == 41026)
    return m_pSelection->GetHead()->OnFrameCommand(nCommand, IsFrameAttributeMixed(nCommand));
  const bool plain = (nCommand >= 41032 && nCommand <= 41035) || nCommand == 41133 || nCommand == 41134;
  const BOOL mixed = plain ? FALSE : IsFrameAttributeMixed(nCommand);
  BOOL result = FALSE;
  // The |= calls every frame even after one has succeeded; a short-circuiting || would stop there.
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) result |= m_pSelection->GetNext(pos)->OnFrameCommand(nCommand, mixed);
  if (result && doc) doc->SetModifiedFlag(TRUE);
  return result;
}
