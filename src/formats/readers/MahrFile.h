// Binary contour profiles (".prf", double heights) and data files (".pcd", float values of a profile,
// a surface or a series of profiles), both signed "PCD".
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CKXObject;

BOOL IsMahrPrfFile(const CString& strPath);
BOOL IsMahrPcdFile(const CString& strPath);
// A new profile or null.
CKXMatrix16* LoadMahrPrfFile(const CString& strPath);
// A new profile, surface or series of profiles, or null.
CKXObject* LoadMahrPcdFile(const CString& strPath);
