// Text files of scattered (x, y, z) points, gridded into a surface.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;
struct TPointXYZ;

// Three numbers, each after characters that are not part of a number, separated by at least one such
// character. FALSE for fewer than three.
BOOL ParseXYZLine(const char* pszLine, TPointXYZ& point);
// The first four lines each hold a point.
BOOL IsXyzAsciiFile(const CString& strPath);
CKXMatrix16* LoadXyzAsciiFile(const CString& strPath, const CString& strXUnit, const CString& strYUnit,
                              const CString& strZUnit, const CProxyBarGraph* pProgress, int nDefaultNeighbourhood);
