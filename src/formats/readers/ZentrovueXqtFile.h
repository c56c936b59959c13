// Zentrovue height images (.xqt): a binary header at fixed offsets, then signed 16-bit heights.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsZentrovueXqtFile(const CString& strPath);
CKXMatrix16* LoadZentrovueXqtFile(const CString& strPath);
