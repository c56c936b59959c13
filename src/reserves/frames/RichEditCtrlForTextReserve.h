// The in-place edit control of a text frame: a rich edit control that knows the frame owning it.
#pragma once

#include "SmallControls.h"

class CTextReserve;

class CRichEditCtrlForTextReserve : public CRichEditCtrl20 {
  DECLARE_DYNAMIC(CRichEditCtrlForTextReserve)
 public:
  CRichEditCtrlForTextReserve() = default;
  ~CRichEditCtrlForTextReserve() override;

  // A child of the owner's page view window (a hidden window of its own while the frame has no
  // view); the rich edit control of the class library when the newer one cannot be made.
  BOOL Create(DWORD dwStyle, const RECT& rect, CTextReserve* pOwner, UINT nID);
  BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CTextReserve* pOwner, UINT nID);

  // The owner's number in the control's top-right corner while the owner is active.
  void ShowOwnerNumber(BOOL bShow);

  CTextReserve* m_pOwner = nullptr;  // not owned
};
