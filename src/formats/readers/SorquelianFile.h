// Sorquelian surfaces: a 512-byte header, then the heights as 32-bit reals.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsSorquelianFile(const CString& strPath);
CKXMatrix16* LoadSorquelianFile(const CString& strPath);
