// Stylus profile files of one profile as a sequence of records: a text encoding (first line "1 2") and
// a binary one (first line "0 2", header numbers as 8-byte doubles, heights as 32-bit integers).
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// TRUE only for the binary encoding; the extension is not looked at.
BOOL IsPrfV2File(const CString& strPath);
// The text encoding: a first line with "1 " and a second naming "PRF" or "OTK".
BOOL IsAsciiPrfFile(const CString& strPath);
// Either encoding whose first line is exactly "0 2" or "1 2"; null when it cannot be read.
CKXMatrix16* LoadPrfV2File(const CString& strPath);
// The text encoding, whatever its first line says beyond "1 "; null when it cannot be read.
CKXMatrix16* LoadAsciiPrfProfile(const CString& strPath);

// The text encoding of a profile (heights as counts, X spacing and Z step in millimetres). FALSE when
// the file cannot be written; a previous file of that name is then kept.
BOOL SavePrfFile(const CString& strPath, const CKXMatrix16* pProfile);
// The binary encoding: nVariant 0 the classic variant (X step in µm only, resampled to 1 or 0.25 µm),
// 1 the Oxtel variant (the samples as they are). FALSE as for SavePrfFile.
BOOL SavePrfFileWithUnits(const CKXMatrix16* pProfile, const CString& strPath, int nVariant);
