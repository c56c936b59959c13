// Heights-only text files: ".ua2" profiles (values separated by blanks, commas, semicolons or tabs)
// and ".ua3" surfaces (one CR LF line of comma-separated values per row), in micrometres.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsUbmAsciiFile(const CString& strPath);
// The lateral size is asked through the installed load questions unless bQuiet (profiles only; a
// surface keeps the default steps). *pbCancelled, when given, is set when the question was cancelled.
CKXMatrix16* LoadUbmAsciiFile(const CString& strPath, BOOL bQuiet, BOOL* pbCancelled);
