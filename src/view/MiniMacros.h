// Mini-macros: documents kept per studiable kind in the "MiniMacro" folder beside the program's
// folder, applied to the current document from the Mini-macro menu.
#pragma once

#include "Array.h"
#include "CString.h"

class CKXDocument;

// The kind's folder ("MiniMacro\Profile\" ...), ending with a separator and created when missing;
// empty for another kind or when it cannot be made.
CString GetMiniMacroTypeFolderName(int nKind);
// The mini-macro documents (".qrl") of the kind, as full paths, in the folder's listing order, and
// their titles (the names without the extension).
void ListMiniMacros(int nKind, CStringArray& paths, CStringArray* pTitles = nullptr);
// Whether the document may become a mini-macro: exactly one bank item, loaded from a file (not made
// by an operator). Shows string 9500 when not.
BOOL CheckMiniMacroDocument(const CKXDocument* pDocument);
// A mini-macro name is one file-name component: not empty, not "." or "..", and none of the
// characters a file name cannot hold (string 9502 lists them).
BOOL IsValidMiniMacroName(const CString& strName);
