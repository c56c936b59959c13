// Orvane Tessick MAP surfaces: a 30-byte header (version, counts, steps), then rows of 16- or 32-bit
// samples, each row followed by one sample that is skipped.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsOrvaneTessickMapFile(const CString& strPath);
CKXMatrix16* LoadOrvaneTessickMapFile(const CString& strPath);
