// The program's tooltip control: attaches a text to a whole child window.
#pragma once

#include "ToolTipCtrl.h"

class CKXToolTipCtrl : public CToolTipCtrl {
  DECLARE_DYNAMIC(CKXToolTipCtrl)

 public:
  CKXToolTipCtrl() = default;
  // Registers the whole window as one subclassed tool (owner and id its handle, 0 without a window)
  // with the 44-byte description; the control's answer, non-zero on success.
  BOOL AddWindowTool(CWnd* pWnd, LPCTSTR lpszText);
};
