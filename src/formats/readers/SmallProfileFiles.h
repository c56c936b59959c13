// ES text profiles (name, count, heights of 10 nm at 4 µm) with their writer, and Rodenstock RD2
// profiles and RD3 surfaces (16-bit lines stored from the last line of the image).
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsEsFile(const CString& strPath);
CKXMatrix16* LoadEsFile(const CString& strPath);
// The profile levelled and compacted as for motifs, heights in 0.01 µm; FALSE (with the unit
// message for a Z that is no length) when it cannot be written, the previous file then kept.
BOOL SaveEsFile(const CString& strPath, const CKXMatrix16* pProfile);
BOOL IsRodenstockFile(const CString& strPath);
CKXMatrix16* LoadRodenstockFile(const CString& strPath);
