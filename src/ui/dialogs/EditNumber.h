// A number as the user typed it in an edit, and its exchange with the edit: the typed text is kept as
// long as it still reads as the value, so "1.50" does not turn into "1.5" while the user works.
#pragma once

#include "CString.h"

class CDataExchange;

struct TEditNumber {
  double value = 0;
  int mode = 0;  // 0 an integer, 1 a real number
  CString text = u"0";
};

// Saving: at most 31 characters of the edit's text must read as a finite number (a lone sign or point
// reads 0); otherwise "Please enter a number." and the exchange fails with the focus on the edit.
// Loading: the kept text when it still reads as the value, else the value formatted with the user's
// number settings; the edit's text is replaced only when it differs.
void DDX_EditNumber(CDataExchange* pDX, int nIDC, TEditNumber& number);

// The reading of the saving half on a text: FALSE when it is refused; else the kept text and value.
BOOL ReadEditNumber(const CString& strTyped, int nMode, CString& strKept, double& dValue);
