// Binary profiles (".ub2") and surfaces (".ub3") of one or more channels: topography first, then
// reflection.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CObArray;

BOOL IsUbmBinaryFile(const CString& strPath);
// Appends the topography and, when the file has one, the reflection channel (later channels are
// read and dropped); 1 when the file was read, 0 with nothing appended otherwise. Unless quiet, a
// file with a reflection goes through the fusion question and the fusion with the stored settings
// ("Settings\Fusion"), and the reflection is kept only when they ask for it.
int LoadUbmBinaryFile(const CString& strPath, CObArray& results, BOOL bQuiet);
