// Text files of OG gauges, in two variants: a regular grid (X positions, Y positions, then the heights)
// and measured points (x y z a line, rows of equal y) that are gridded into a surface.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

// The first two lines are exactly "0. 0. 0.".
BOOL IsOgtGridFile(const CString& strPath);
// Line 1 holds "Data file saved", line 2 "Units: ", and the file ends with "END".
BOOL IsOgtPointFile(const CString& strPath);
BOOL IsOgTechnologyFile(const CString& strPath);

// The point variant when detected, else the grid variant when detected, else null. bSilent: no units
// question.
CKXMatrix16* LoadOgTechnologyFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress);
CKXMatrix16* LoadOgtGridFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress);
CKXMatrix16* LoadOgtPointFile(const CString& strPath, BOOL bSilent, const CProxyBarGraph& progress);
