/*
 * Creates a text frame's edit control, as a child of the owner's view or as a popup without one,
 * and destroys its window with the object.
 */
#include "RichEditCtrlForTextReserve.h"

#include "DocView.h"
#include "TextReserve.h"

IMPLEMENT_DYNAMIC(CRichEditCtrlForTextReserve, CRichEditCtrl20)

CRichEditCtrlForTextReserve::~CRichEditCtrlForTextReserve() {
  // The owner is cleared first, so messages sent while the window is being destroyed find no frame
  // to call back.
  m_pOwner = nullptr;
  if (m_hWnd) DestroyWindow();
}

BOOL CRichEditCtrlForTextReserve::Create(DWORD dwStyle, const RECT& rect, CTextReserve* pOwner, UINT nID) {
  return CreateEx(0, dwStyle, rect, pOwner, nID);
}

BOOL CRichEditCtrlForTextReserve::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CTextReserve* pOwner,
                                           UINT nID) {
  m_pOwner = pOwner;
  CWnd* parent = pOwner && pOwner->m_pView && pOwner->m_pView->GetSafeHwnd() ? pOwner->m_pView : nullptr;
  // Without a view the control waits hidden on its own until the frame is shown in one.
  if (!parent) dwStyle = (dwStyle & ~WS_CHILD) | WS_POPUP;
  // If the newer control's library does not load or its window cannot be made, the base control is
  // created with the same adjusted style and parent.
  if (RichEd20State().EnsureLoaded() && CRichEditCtrl20::CreateEx(dwExStyle, dwStyle, rect, parent, nID)) return TRUE;
  return CRichEditCtrl::Create(dwStyle, rect, parent, nID);
}

void CRichEditCtrlForTextReserve::ShowOwnerNumber(BOOL bShow) {
  if (!m_hWnd) return;
  CString label;
  if (bShow && m_pOwner) label.Format(u" %d ", m_pOwner->m_nReserveId);
  RichEditSetCornerLabel(m_hWnd, label.IsEmpty() ? nullptr : label.GetString());
}
