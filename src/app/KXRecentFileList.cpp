#include "KXRecentFileList.h"

#include "CmdUI.h"
#include "FileSystem.h"
#include "Menu.h"

void CKXRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  CMenu* pMenu = pCmdUI->m_pMenu;
  if (m_strOriginal.IsEmpty() && pMenu) pMenu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
  if (m_nSize == 0 || m_arrNames[0].IsEmpty()) {
    if (!m_strOriginal.IsEmpty()) pCmdUI->SetText(m_strOriginal);
    pCmdUI->Enable(FALSE);
    return;
  }
  if (!pMenu) return;
  for (int i = 0; i < m_nSize; ++i) pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
  WCHAR cur[1024] = {};
  const int nCur = static_cast<int>(GetCurrentDirectory(1024, cur));
  int added = 0;
  for (int i = 0; i < m_nSize; ++i) {
    CString name;
    if (!GetDisplayName(name, i, cur, nCur)) break;
    name.Replace(u"&", u"&&");  // an ampersand of a file name is no mnemonic
    const int n = static_cast<int>((m_nStart + static_cast<UINT>(i) + 1) % 16);
    CString prefix;
    if (n < 10) prefix.Format(u"&%d ", n);
    else if (n == 10) prefix = u"1&0 ";
    else prefix.Format(u"%d ", n);
    pMenu->InsertMenu(pCmdUI->m_nIndex + static_cast<UINT>(added), MF_STRING | MF_BYPOSITION,
                      pCmdUI->m_nID + static_cast<UINT>(i), prefix + name);
    ++added;
  }
  pCmdUI->m_nIndex += static_cast<UINT>(added) - 1;
  pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
  pCmdUI->m_bEnableChanged = TRUE;
}
