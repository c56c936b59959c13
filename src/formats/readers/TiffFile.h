// Plain TIFF images and Tropel files read as surfaces, and PSIA TIFF surfaces (one per data layer).
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CObArray;

// A TIFF header, a readable first IFD and at least one byte after it.
BOOL IsTiffFile(const CString& strPath);
// Plain TIFF or Tropel; null for a PSIA file (read by LoadPsiaTiffFile) or a failure.
CKXMatrix16* LoadTiffFile(const CString& strPath);
CKXMatrix16* LoadTiffSurface(const CString& strPath);
CKXMatrix16* LoadTropelSurface(const CString& strPath);

// The PSIA mark (tag 50432 holding 0x0E031301) in the first IFD.
BOOL IsPsiaTiffFile(const CString& strPath);
// Appends one surface per data layer; layers read before a failure stay.
void LoadPsiaTiffFile(const CString& strPath, CObArray& results);
