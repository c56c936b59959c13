// MicroMap surfaces: a directory of 30-byte entries naming data blocks by keyword (pixel sizes, Z
// scale, bad-pixel threshold, the grid of float heights), then the blocks in the entries' order.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsMicroMapFile(const CString& strPath);
CKXMatrix16* LoadMicroMapFile(const CString& strPath);
