// The trace log of one process among many (batch runs): its lines go to a file of its own or to the
// standard error, never to the shared log in the temporary folder, which is then neither locked,
// rotated nor created.
#pragma once

#include "CString.h"

// An empty path sends the lines to the standard error. The file is appended to and never rotated.
// FALSE (and the standard error) when the file cannot be opened for appending.
BOOL RedirectSpyLog(const CString& strPath);
BOOL IsSpyLogRedirected();
