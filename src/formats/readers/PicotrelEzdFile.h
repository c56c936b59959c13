// Scanning-probe ".ezd" / ".nid" files: an INI-like text header of frames and channels, then after the
// marker "#!" the 8- or 16-bit points of every channel, one block after another.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

// The first line is "[DataSet]", whatever its case.
BOOL IsPicotrelEzdFile(const CString& strPath);
// Appends the kept channels and one flag each (1: preselected). nMode is the multi-layer mode: 0 the
// topography, 1 and 2 every channel. 1 when read, 0 on a bad file, which then appends nothing.
int LoadPicotrelEzdFile(const CString& strPath, CObArray& studiables, int nMode, CUIntArray& flags);
