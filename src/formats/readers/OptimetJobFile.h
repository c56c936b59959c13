// Optimet job surfaces: a fixed binary header, then float heights where -1 or below is not measured.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsOptimetJobFile(const CString& strPath);
CKXMatrix16* LoadOptimetJobFile(const CString& strPath);
