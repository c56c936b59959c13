// Failed system calls as exceptions or log texts, debug printf, the user's desktop folder, and
// diagnostic formatters for trace lines.
#pragma once

#include "CString.h"
#include "Exceptions.h"
#include "WinTypes.h"

// Throws a CWin32ErrorException with GetLastError() and the text "%s : %s" (context, system text),
// or the system text alone when pszContext is null.
[[noreturn]] void ThrowLastWin32Error(const WCHAR* pszContext);

// The system's text for a Win32 error code, with its final line break; empty for a code without
// text.
CString FormatSystemErrorMessage(DWORD dwError);

// Formats like SpyLogPrintf and sends the text to the debug output only.
void DebugPrintf(const WCHAR* pszFormat, ...);

// The user's desktop folder: the value "Desktop" of the key "Shell Folders" of the current user's
// explorer settings when the registry holds it, else the desktop folder of the user's XDG settings
// ($HOME/Desktop by default). nFlag 1 appends a separator when the text lacks one; other flags remove
// a final separator. Returns TRUE; the output is left unchanged when no folder can be found.
BOOL GetDesktopFolder(CString& strFolder, int nFlag);

// "_statusfp() = 0x%0X\n" and one line per raised floating-point exception flag.
CString GetFPUStatusText();
// "%s: %s.\n": the class name and description of a double.
CString GetFPClassText(double x);
// Clipboard format names of the standard formats 1..14, else "unknown format".
CString GetClipboardFormatText(UINT nFormat);
// Names of the storage-medium values, else "unknown TYMED value (0x..)".
CString GetTymedName(DWORD dwTymed);
// Symbolic names and descriptions of the structured-exception codes.
CString GetExceptionCodeName(DWORD dwCode);
CString GetExceptionCodeDescription(DWORD dwCode);

// Writes the block to a new file (binary, truncating) when the path and the block are given; a
// failure is not reported.
void WriteBufferToFile(const WCHAR* pszPath, const void* pData, DWORD dwSize);
