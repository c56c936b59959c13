// DSBB surfaces: a signed header with the counts and the X, Y and Z ranges, then float heights.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsDsbbFile(const CString& strPath);
CKXMatrix16* LoadDsbbFile(const CString& strPath);
