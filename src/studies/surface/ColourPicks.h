// What the bearing-curve study frames share of their colour popups: the swatch commands, and the
// command whose popup a swatch belongs to.
#pragma once

#include "CmdUI.h"
#include "KXMenu.h"

inline bool IsColourPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

// The command an update stands for: a swatch stands for its popup's command, with its colour index
// in nIndex; any other item for itself, nIndex -1.
inline UINT CommandOfUpdate(const CCmdUI& ui, int& nIndex) {
  nIndex = -1;
  const auto* menu = dynamic_cast<const CKXMenu*>(ui.m_pMenu);
  if (!IsColourPick(ui.m_nID) || !menu) return ui.m_nID;
  nIndex = static_cast<int>(ui.m_nID - KX_FIRST_AUTO_COMMAND);
  return menu->m_nMenuId;
}
