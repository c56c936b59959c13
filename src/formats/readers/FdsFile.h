// FDS files: a signed header, then either a grid of 16-bit heights in 4-byte records with X and Z
// scales (type 1), or a grid of 16-bit heights with a valid range, gridded again (type 2).
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsFdsFile(const CString& strPath);
CKXMatrix16* LoadFdsFile(const CString& strPath, const CProxyBarGraph& progress);
