// The messages a document collects while boxes are masked, kept in one text: each message with its
// backslashes and semicolons escaped, then joined by ";", so that a message holding ";" (a file name,
// a reader's account) comes back whole.
#pragma once

#include "Array.h"
#include "CString.h"

void AppendMaskedMessage(CString& strErrors, const CString& strMessage);
void SplitMaskedMessages(const CString& strErrors, CStringArray& messages);
