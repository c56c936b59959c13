// Z42 binary MAP surfaces: a header of counts and steps, then 32-bit float heights in Z steps, rows
// stored bottom-up. Reader and writer.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsZ42MapFile(const CString& strPath);
CKXMatrix16* LoadPelzorMapSurface(const CString& strPath);
// A profile (one row) or a surface; FALSE, with the previous file kept, when it cannot be written.
BOOL SaveZ42MapFile(const CKXMatrix16* pMatrix, const CString& strPath);
// The bytes of that file.
std::vector<BYTE> BuildZ42MapBytes(const CKXMatrix16& matrix);
