// Zygo phase-map files (.dat): a big-endian header, then the phase map as the file's last block.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsZygoDatFile(const CString& strPath);
CKXMatrix16* LoadZygoDatFile(const CString& strPath);
