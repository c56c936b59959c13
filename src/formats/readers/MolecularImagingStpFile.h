// Scanning-probe ".STP" files: a "UK SOFT" text header of keys and values describing buffers (one per
// signal), then the buffers as raw 16-bit samples stored bottom-up.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

// Whether the first line of the file is exactly "UK SOFT"; FALSE on any error.
BOOL IsMolecularImagingStpFile(const CString& strPath);
// Appends a surface per kept buffer, named "<file> - <signal>": with nMultiLayerMode 1 or 2 every
// buffer, with 0 only the topography, with any other value none. 1 when read, 0 on a bad file, which
// then appends nothing.
int LoadMolecularImagingStpFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode);
