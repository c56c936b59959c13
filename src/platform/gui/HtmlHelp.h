// A stand-in for the help viewer: the page of a help file is shown by the desktop's handler for the
// file. Only a file inside the program's help folder is opened, through an argument vector (no shell
// reads the address); anything else is refused.
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

#define HH_DISPLAY_TOPIC 0x0000

// The folder whose files may be opened; nothing is opened until it is set.
void QSetHelpFolder(const CString& strFolder);
CString QGetHelpFolder();

// What opens a help file (its path in the file system); the default hands it to the desktop's opener.
// Returns FALSE when the opener could not be started. Null restores the default.
using PFN_HELP_FILE_OPENER = BOOL (*)(const std::string& strFile);
PFN_HELP_FILE_OPENER QSetHelpFileOpener(PFN_HELP_FILE_OPENER pfn);

// pszFile is "<help file>::<topic>" with an optional ">window" after it. The viewer is never a
// window of ours, so null comes back; the last error tells: 0 when the file was handed to the
// opener, else ERROR_FILE_NOT_FOUND (no such file, or no opener), ERROR_ACCESS_DENIED (outside the
// help folder) or ERROR_INVALID_PARAMETER (another command, or no file).
HWND HtmlHelp(HWND hwndCaller, LPCTSTR pszFile, UINT uCommand, DWORD_PTR dwData);
