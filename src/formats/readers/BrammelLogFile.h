// ".LOG" files of integer height counts, one block of counts per measured line: one block gives a
// profile, several a surface.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// At least four lines, the fourth beginning with a count of values of at least 10.
BOOL IsBrammelLogFile(const CString& strPath);
// bNoDialog: the silent sizes and the default Z scale (0.038 µm a count).
CKXMatrix16* LoadBrammelLogFile(const CString& strPath, BOOL bNoDialog);
