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

class CProxyBarGraph;

// Heights in micrometres, one per line (UA2) or one comma-separated row per line (UA3). A Z step unit
// that is not a length unit is told to the user and nothing is written; a failure or a cancel keeps
// a previous file of that name.
BOOL SaveUbmAsciiProfile(const CKXMatrix16* pProfile, const CString& strPath);
BOOL SaveUbmAsciiSurface(const CKXMatrix16* pSurface, const CString& strPath, const CProxyBarGraph* pProgress);
