/*
 * Records each window's handle with its C++ class name, looked up among the permanent window
 * objects, so that RemoveClosed can compare a fresh node with the stored one. A window without
 * such an object is listed with an empty name and dropped at the next RemoveClosed.
 */
#include "ModalDialogList.h"

CModalDialogList g_ModalDialogList;

CModalDialogList::WndNode CModalDialogList::MakeNode(HWND hWnd) {
  WndNode node;
  node.m_hWnd = hWnd;
  if (CWnd* w = CWnd::FromHandlePermanent(hWnd)) node.m_strClassName = CString::FromUtf8(w->GetRuntimeClass()->m_lpszClassName);
  return node;
}

BOOL CModalDialogList::Add(CWnd* pWnd) {
  if (!pWnd) return FALSE;
  for (POSITION pos = m_listWnd.GetHeadPosition(); pos;)
    if (m_listWnd.GetNext(pos).m_hWnd == pWnd->m_hWnd) return TRUE;
  m_listWnd.AddTail(MakeNode(pWnd->m_hWnd));
  return TRUE;
}

void CModalDialogList::RemoveClosed() {
  for (POSITION pos = m_listWnd.GetTailPosition(); pos;) {
    // GetPrev moves pos on first, so removing the node at the saved position does not break the
    // walk.
    POSITION at = pos;
    const WndNode& node = m_listWnd.GetPrev(pos);
    if (!::IsWindow(node.m_hWnd) || node.m_strClassName.IsEmpty() || !(MakeNode(node.m_hWnd) == node)) m_listWnd.RemoveAt(at);
  }
}
