#include "MultiLineEdit.h"

#include "MessageBoxes.h"

void CMultiLineEdit::AppendLine(const CString& strText) {
  if (strText.IsEmpty() || !m_hWnd) return;
  const int length = GetWindowTextLength();
  // Put at the end, the caret follows and the view scrolls to the newest line.
  SetSel(length, length);
  ReplaceSel(length > 0 ? CString(u"\r\n") + strText : strText);
}

void CMultiLineEdit::AppendLineById(UINT nID) { AppendLine(LoadStringById(nID)); }
