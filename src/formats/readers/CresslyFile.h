// Scanning-probe images: the binary ".IMG" surface (a fixed header, an optional title and comment,
// signed 16-bit heights); the family's composite pair also takes the MicroMap surfaces.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsCresslyImgFile(const CString& strPath);
CKXMatrix16* LoadCresslyImgFile(const CString& strPath);
// The ".IMG" kind, else the MicroMap kind; the first detector that accepts chooses the loader.
BOOL IsCresslyImageFile(const CString& strPath);
CKXMatrix16* LoadCresslyImageFile(const CString& strPath);
