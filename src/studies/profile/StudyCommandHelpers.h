// Small helpers the Rk profiles, control chart and critical size studies share: the wait cursor of a
// command, the main-window test, colour picks and archive fields.
#pragma once

#include "Archive.h"
#include "CmdTarget.h"
#include "KXFillinMenus.h"
#include "WinApp.h"
#include "Units.h"

namespace study_commands {

// The wait cursor for the time of a command.
struct TWaitCursor {
  TWaitCursor() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(1);
  }
  ~TWaitCursor() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(-1);
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

inline bool HasMainWindow() {
  CWinApp* app = AfxGetApp();
  return app && app->m_pMainWnd;
}

inline bool IsColourPick(UINT nID) {
  return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999;
}

// A colour pick for a curve: the standard colour index taken unless it is the current one, index 7
// (no colour for a curve) or past the last standard colour.
inline BOOL TakeCurveColourPick(UINT nID, int& nColour) {
  const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  if (k == nColour || k == 7 || k > 42) return FALSE;
  nColour = k;
  return TRUE;
}

// The command an update is about: a colour pick in a colour popup stands for the popup's command,
// with the colour index in nIndex (-1 otherwise).
template <class TMenu, class TCmdUI>
UINT UpdatedCommand(TCmdUI* pCmdUI, int& nIndex) {
  nIndex = -1;
  auto* menu = dynamic_cast<TMenu*>(pCmdUI->m_pMenu);
  if (!IsColourPick(pCmdUI->m_nID) || !menu) return pCmdUI->m_nID;
  nIndex = static_cast<int>(pCmdUI->m_nID - KX_FIRST_AUTO_COMMAND);
  return menu->m_nMenuId;
}

inline double UnitFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0 ? f : 1.0;
}

[[noreturn]] inline void Fail(CArchive& ar, int nCause) { AfxThrowArchiveException(nCause, ar.m_strFileName); }

inline LONG ReadLong(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  return n;
}

}  // namespace study_commands
