// Mini-macros: documents kept per studiable kind in the "MiniMacro" folder beside the program's
// folder, applied to the current document from the Mini-macro menu.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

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

// Whether the file reads as a document at all (a compound file); one that does not is listed greyed.
BOOL IsReadableMiniMacro(const CString& strPath);

// A mini-macro's keyboard shortcut: the key's character (upper case) with the Ctrl and Shift flags;
// 0 when it has none. Kept in the profile per kind and mini-macro name.
enum : DWORD { kMiniMacroCtrl = 0x10000, kMiniMacroShift = 0x20000, kMiniMacroKeyMask = 0xFFFF };
DWORD GetMiniMacroShortcut(const CString& strPath);
void SetMiniMacroShortcut(const CString& strPath, DWORD dwShortcut);
// The shortcut made of a key and the Ctrl and Shift states; 0 without key or without Ctrl and Shift.
DWORD MakeMiniMacroShortcut(WCHAR chKey, BOOL bCtrl, BOOL bShift);
// The index in ListMiniMacros(nKind) of the mini-macro with the shortcut, leaving out strExceptName;
// -1 when none has it.
int FindMiniMacroByShortcut(int nKind, DWORD dwShortcut, const CString& strExceptName = CString());
