// TOPSystem scanning-probe surfaces: a 768-byte header of counted texts and 32-bit integers, an
// optional 4096-byte block, then signed 16-bit heights with the last row first.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsTopSystemFile(const CString& strPath);
CKXMatrix16* LoadTopSystemFile(const CString& strPath, const CProxyBarGraph& progress);
