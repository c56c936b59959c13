// Topometrix scans (.tfr, .zfr): a binary header whose layout follows its version, then unsigned
// 16-bit counts.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsTopometrixFile(const CString& strPath);
CKXMatrix16* LoadTopometrixFile(const CString& strPath);
