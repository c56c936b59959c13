/*
 * Passes what frames ask of the main program to one installed host object, with a fallback for
 * each request when there is none. The host is kept as a bare pointer, never deleted here, so it
 * must outlive its use or be replaced by null.
 */
#include "FrameHost.h"

#include "KXMenu.h"
#include "DocWindows.h"
#include "Reserve.h"
#include "Thread.h"
#include "Wnd.h"

namespace {
IFrameHost* g_pFrameHost = nullptr;
}  // namespace

void SetFrameHost(IFrameHost* pHost) { g_pFrameHost = pHost; }
IFrameHost* GetFrameHost() { return g_pFrameHost; }

BOOL FrameIsCommandAllowed(UINT nID) {
  if (g_pFrameHost) return g_pFrameHost->IsCommandAllowed(nID);
  return DocWindows().IsCommandAllowed(nID);
}

void FramePopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength) {
  if (g_pFrameHost) {
    g_pFrameHost->PopupStyleMenu(pDescs, nCount, nCommandId, nChecked, nColumnLength);
    return;
  }
  // Without a host the menu is local and tracked at the cursor, with the main window as owner; if
  // there is no main window, nothing is shown.
  CKXMenu menu;
  if (!menu.BuildFromDescs(nCount, pDescs, nChecked, nColumnLength, TRUE, nCommandId)) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  CWinThread* thread = AfxGetThread();
  CWnd* owner = thread ? thread->m_pMainWnd : nullptr;
  if (owner) menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, owner);
}

BOOL FrameTrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu) {
  if (g_pFrameHost) return g_pFrameHost->TrackMenuUnderToolbarButton(nCommandId, pMenu);
  return FALSE;
}

void FrameShowStudyToolbar(CReserve* pReserve) {
  if (!pReserve || !g_pFrameHost || !FrameIsCommandAllowed(50227)) return;
  const UINT id = static_cast<UINT>(pReserve->m_nToolbarId);
  // Asked before loading, so a bar already bound to this frame is neither reloaded nor customised
  // again.
  if (g_pFrameHost->IsStudyToolbarShown(id, pReserve)) return;
  if (g_pFrameHost->ShowStudyToolbar(id, pReserve)) pReserve->CustomizeToolbar();
}
