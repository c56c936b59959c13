// Point clouds with a byte-order mark: "II" or "MM", a short header with the counts of the
// instrument's grid, then records of x, y, z floats (little-endian whatever the mark) gridded into a
// surface.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsByteOrderImageFile(const CString& strPath);
// A quiet load grids coarser (a quarter of the counts instead of a third).
CKXMatrix16* LoadByteOrderImageFile(const CString& strPath, BOOL bQuiet, const CProxyBarGraph& progress);
