// Generic scanning-tunnelling-microscope surfaces (.bcr): key = value header lines, then 16-bit
// samples from byte 2048.
#pragma once

#include <string>
#include <string_view>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsBcrStmFile(const CString& strPath);
CKXMatrix16* LoadBcrStmFile(const CString& strPath);
// The text after the line's first "=", empty when there is none or when the line starts with it.
std::string GetBcrStmKeyValue(std::string_view line);
