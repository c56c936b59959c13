// Ordinary pictures (Windows bitmap, JPEG, GIF) as surfaces whose heights are the pictures' grey levels.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXObject;

// TRUE for an existing file of a path shorter than 260 characters: the format id decides that this
// reader is used, the loader looks into the file.
BOOL IsPictureFile(const CString& strPath);
// 1 with a new surface in pResult (the caller's), 2 when the import questions were cancelled, 0
// otherwise. bSilent (or no question to ask) gives millimetre steps of 1 on the three axes.
int LoadPictureFile(CKXObject*& pResult, const CString& strPath, BOOL bSilent);
