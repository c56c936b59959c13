// Reading BMP data into a DIB section: the file form (14-byte file header first) or the packed form
// (header, colour table and rows in a row). Every size is checked against the data before anything
// is allocated.
#pragma once

#include <cstddef>

#include "WinGdi.h"

enum class BmpResult { Ok, BadFormat, Compressed, NoMemory };

// hOut: a new bottom-up DIB section of the file's depth with its colour table (top-down files are
// turned round); colours-used beyond the depth's table is a bad format
BmpResult CreateDIBFromBmpBytes(const BYTE* pData, size_t nSize, bool bPacked, HBITMAP& hOut);
