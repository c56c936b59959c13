// Binary Z42 profiles (".DAT"), Varnlift profiles in binary (".RWB") or text (".RWT") form, and
// ".3DD" surfaces in their two header layouts. The steps stay in the default step units.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsZ42DatFile(const CString& strPath);
CKXMatrix16* LoadZ42DatFile(const CString& strPath);
BOOL IsVarnliftRwbFile(const CString& strPath);
CKXMatrix16* LoadVarnliftRwbFile(const CString& strPath);
BOOL IsQrmPelzor3ddFile(const CString& strPath);
CKXMatrix16* LoadQrmPelzor3ddFile(const CString& strPath);
