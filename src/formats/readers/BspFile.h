// BSP point grids: one x y z line per point, in millimetres, on a regular grid that the reader
// rebuilds from the cloud.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsBspFile(const CString& strPath);
CKXMatrix16* LoadBspFile(const CString& strPath);
