// Opening an address with the desktop's URL handler, as the shell's "open" verb: a result above 32
// is success. Only http and https addresses are handed over; anything else is refused with 2.
// A local file goes to the desktop's handler for its type, as one argument, never through a shell.
#pragma once

#include <functional>

#include "WinTypes.h"

INT_PTR ShellOpenUrl(LPCTSTR lpszUrl, int nShowCmd);
// Tests see the address instead of a browser starting (null: the desktop's handler again).
void SetUrlOpenerForTesting(std::function<BOOL(LPCTSTR)> fn);

// Opens one existing regular local file with the desktop's opener (started with the path as its only
// argument). Above 32 on success; else 2 with the last error set (no such file, or the opener failed).
INT_PTR ShellOpenLocalFile(LPCTSTR lpszPath, int nShowCmd);
// Tests see the path instead of a viewer starting (null: the desktop's opener again).
void SetFileOpenerForTesting(std::function<BOOL(LPCTSTR)> fn);
