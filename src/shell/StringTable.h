// The string table's texts, translated into the interface language.
#pragma once

#include "CString.h"
#include "WinTypes.h"

// The string-table entry nID into strText, translated when the interface language is not English
// and a translator is installed. FALSE (and an empty text) when the table has no entry.
BOOL LoadTranslatedString(UINT nID, CString& strText);
// The same as a new string; empty for an id without entry.
CString LoadStringById(UINT nID);

// printf into a new string with the translated format of string nID.
CString FormatStringById(UINT nFormatID, ...);
