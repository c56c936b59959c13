// Atomic force microscope images sharing the ".afm" extension: the binary tagged-directory files, one
// square surface per image-parameter entry, and the text files of seven header lines and one
// "column,row,height" line per point.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

BOOL IsTramleyAfmFile(const CString& strPath);  // ".AFM"
BOOL IsAfmTextFile(const CString& strPath);     // ".TXT" or ".AFM"
// Both append to the array and return 1, or 0 with nothing appended.
int LoadTramleyAfmFile(const CString& strPath, CObArray& studiables);
int LoadAfmTextFile(const CString& strPath, CObArray& studiables);
