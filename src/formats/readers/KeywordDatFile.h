// Keyword text DAT files: a header of keyword lines ended by a "**" line, then one integer sample per
// line (the first field before the separator), row after row: a profile or a surface.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// TRUE when a bounded head of the file holds a FILETYPE line naming ASCIIFILE and a NUMBERDATAINLINE
// line before the end of the header.
BOOL IsKeywordDatFile(const CString& strPath);
// A new matrix, or null (traced) when the file cannot be read.
CKXMatrix16* LoadKeywordDatFile(const CString& strPath);
