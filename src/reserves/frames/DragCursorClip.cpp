/*
 * Saves the cursor's clip rectangle, narrows it for a drag and restores it once, however often
 * Confine was called.
 */
#include "DragCursorClip.h"

#include "DocView.h"
#include "DocWindows.h"
#include "Wnd.h"

void CDragCursorClip::Confine(CView* pView, const CRect& rcPage) {
  DocWindows().SetOwnRelease(pView, FALSE);
  // A second save would take our own clip for the previous one.
  if (m_bHeld) return;
  RECT previous{};
  m_rcPrevious = GetClipCursor(&previous) ? CRect(previous) : CRect();
  CRect clip = DocWindows().PageToClientRect(pView, rcPage);
  if (pView) static_cast<CWnd*>(pView)->ClientToScreen(&clip);
  ClipCursor(&clip);
  m_bHeld = TRUE;
}

void CDragCursorClip::Release() {
  if (!m_bHeld) return;
  // An empty rectangle means no clip could be read, so the cursor is set free.
  ClipCursor(m_rcPrevious.IsRectEmpty() ? nullptr : &m_rcPrevious);
  m_bHeld = FALSE;
}
