// Text files of scattered (x, y, z) points, gridded into a surface.
#pragma once

#include <functional>
#include <span>

#include "CString.h"
#include "WinTypes.h"

class CCloud;
class CKXMatrix16;
class CProxyBarGraph;
struct TPointXYZ;

// Three numbers, each after characters that are not part of a number, separated by at least one such
// character. FALSE for fewer than three.
BOOL ParseXYZLine(const char* pszLine, TPointXYZ& point);
// The points of the text lines (lines without three numbers skipped) appended to the cloud, progress
// reported every 128 points past each 64 KB (a cancel fails); fnPoint sees each point first and may
// fail the load.
void ReadXyzLinesIntoCloud(std::span<const BYTE> data, CCloud& cloud, const CProxyBarGraph& progress,
                           const std::function<void(const TPointXYZ&)>& fnPoint);
// The first four lines each hold a point.
BOOL IsXyzAsciiFile(const CString& strPath);
CKXMatrix16* LoadXyzAsciiFile(const CString& strPath, const CString& strXUnit, const CString& strYUnit,
                              const CString& strZUnit, const CProxyBarGraph* pProgress, int nDefaultNeighbourhood);
