// The text a dialog's control shows, for the dialog tests.
#pragma once

#include "Dialog.h"

inline CString DialogItemText(CDialog* pDlg, UINT nID) {
  CString s;
  pDlg->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}
