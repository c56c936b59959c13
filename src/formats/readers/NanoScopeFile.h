// NanoScope scanning-probe images: version 3 (a text header of "*File list" sections, then the
// images) and version 2 (key = value lines, then one image at byte 2048).
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

class CObArray;

BOOL IsNanoScopeFile(const CString& strPath);
// 1 read (the array holds what was kept), 0 failed (the array emptied of what it put there).
int LoadNanoScopeFile(const CString& strPath, CObArray& results, BOOL bQuiet);

// The value of a key in the upper-cased header text: after the first colon that follows the key, up
// to the line feed, without the character before the line feed and the leading blanks; "999999"
// when the key, the colon or the line feed is missing.
std::string GetNanoScopeValue(size_t nStart, const std::string& strKey, const std::string& strText);
