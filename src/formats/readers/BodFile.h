// BOD text grids: four lines of index bounds, then one value per line; values of 0 or less are
// non-measured points.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsBodFile(const CString& strPath);
CKXMatrix16* LoadBodFile(const CString& strPath);
