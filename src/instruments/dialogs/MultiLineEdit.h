// A read-only log in a multi-line edit: each message a new line, the newest kept in sight.
#pragma once

#include "Controls.h"

class CMultiLineEdit : public CEdit {
 public:
  // An empty text adds nothing.
  void AppendLine(const CString& strText);
  // The string of the id in the interface language.
  void AppendLineById(UINT nID);
};
