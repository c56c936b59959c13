// ".oms" / ".nms" measurement files: three fixed header blocks (a fourth in version "OM_MS_2.0"), a
// reserved area, unsigned 16-bit samples and an optional byte mask of measured points.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXObject;

// TRUE when the first block holds a data type 0..4 and the second block is whole.
BOOL IsNanoFocusFile(const CString& strPath);
// A new surface (only data type 2 is read), or null.
CKXObject* LoadNanoFocusFile(const CString& strPath);
