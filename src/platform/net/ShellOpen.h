// Opening an address with the desktop's URL handler, as the shell's "open" verb: a result above 32
// is success. Only http and https addresses are handed over; anything else is refused with 2.
#pragma once

#include <functional>

#include "WinTypes.h"

INT_PTR ShellOpenUrl(LPCTSTR lpszUrl, int nShowCmd);
// Tests see the address instead of a browser starting (null: the desktop's handler again).
void SetUrlOpenerForTesting(std::function<BOOL(LPCTSTR)> fn);
