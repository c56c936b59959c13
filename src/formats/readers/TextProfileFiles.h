// Text profiles: Sigma data files (a signed header, then one height per line) and Waterman TXT files
// (heights in micrometres, then parameter lines, one of which may give the length).
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsSigmaDataFile(const CString& strPath);
CKXMatrix16* LoadSigmaDataFile(const CString& strPath);
BOOL IsWatermanTxtFile(const CString& strPath);
// Without a length in the file the X size is asked through the installed questions, unless the load
// is non-interactive (or nothing can ask): X step 1 without a unit then.
CKXMatrix16* LoadWatermanTxtFile(const CString& strPath, BOOL bNonInteractive);
