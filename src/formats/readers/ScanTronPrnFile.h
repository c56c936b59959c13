// ScanTron point files: x y z lines in millimetres, scan line after scan line; the grid size comes
// from the turns of X along the file.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsScanTronPrnFile(const CString& strPath);
CKXMatrix16* LoadScanTronPrnFile(const CString& strPath, const CProxyBarGraph& progress);
