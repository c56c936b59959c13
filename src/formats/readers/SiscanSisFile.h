// Scanning-probe ".SIS" files: a text header ended by 0x1A, then typed blocks (parameters, channels and
// their images); each height image becomes a surface.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

// Whether the path ends with ".SIS"; the file is not opened.
BOOL IsSiscanSisFile(const CString& strPath);
// Appends the surfaces to the array: with nMultiLayerMode 0 only the first image whose Z unit is a
// length, otherwise every image that converts. 1 when read (also with nothing appended), 0 on a bad
// file, which then appends nothing.
int LoadSiscanSisFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode);
