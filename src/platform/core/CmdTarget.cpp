/*
 * Routes commands and notifications to handlers by walking message maps from the most derived
 * class toward the base. OnCmdMsg normalizes the code, takes the first entry that fits message, id
 * and code, then either reports it or calls its thunk. FindMessageEntry does the same walk on a
 * given map but needs an exact code. The wait-cursor calls pass through a hook that does nothing
 * while null.
 */
#include "CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void (*g_pfnQWaitCursor)(int nCode) = nullptr;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  // The null base getter ends every chain that reaches this class.
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode,
                                                     UINT nID) {
  for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
      if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT nMsg = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  // A notification arrives as MAKELONG(code, WM_NOTIFY).
  if (nCode != static_cast<int>(CN_UPDATE_COMMAND_UI) && HIWORD(code) == WM_NOTIFY) {
    nMsg = WM_NOTIFY;
    // Sign extension restores the stored form: -2 arrives as 0xFFFE and becomes 0xFFFFFFFE, as
    // (UINT)(-2) does in the table.
    code = static_cast<UINT>(static_cast<int>(static_cast<SHORT>(LOWORD(code))));
  }
  // The map keeps notification codes as UINT of their (negative) int value.
  for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
      if (e->nMessage != nMsg || e->nID > nID || nID > e->nLastID) continue;
      bool codeMatch = e->nCode == code || (nMsg == WM_NOTIFY && (e->nCode & 0xFFFF) == (code & 0xFFFF));
      if (!codeMatch) continue;
      if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pEntry = e;
        // A query stops here, so the handler does not run.
        return TRUE;
      }
      LRESULT dummy = 0;
      AFX_NOTIFY* pNotify = nMsg == WM_NOTIFY ? static_cast<AFX_NOTIFY*>(pExtra) : nullptr;
      AFX_MSGCALL call{nMsg, 0, 0, nID, code, pExtra, pNotify ? pNotify->pResult : &dummy};
      // A thunk's FALSE is returned at once; later entries and base maps are not tried.
      return e->pfn(this, call);
    }
  }
  return FALSE;
}

void CCmdTarget::BeginWaitCursor() {
  if (g_pfnQWaitCursor) g_pfnQWaitCursor(1);
}
void CCmdTarget::EndWaitCursor() {
  if (g_pfnQWaitCursor) g_pfnQWaitCursor(-1);
}
void CCmdTarget::RestoreWaitCursor() {
  if (g_pfnQWaitCursor) g_pfnQWaitCursor(0);
}
