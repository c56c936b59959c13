// Wyko OPD surfaces: a directory of named blocks, a raw data block of phase values and optional
// blocks of wavelength, multiplier and lateral spacings.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// By the extension ".OPD" alone.
BOOL IsWykoOpdFile(const CString& strPath);
CKXMatrix16* LoadWykoOpdFile(const CString& strPath);
