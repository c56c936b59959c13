// Ombrelisk RS3 and RT3 surfaces: a header file with the grid in one of three layouts by version and
// a companion data file of doubles (".ms3") or 32-bit integers (".mt3"), rows stored bottom first.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsOmbreliskRs3File(const CString& strPath);
CKXMatrix16* LoadOmbreliskRs3File(const CString& strPath);
