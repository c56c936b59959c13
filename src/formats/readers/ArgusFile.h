// Binary surface files of versions 5 and 6: a signature, a list of chunk headers pointing to a
// geometry block and to the point records, which carry their own marks of invalid points.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

// TRUE for a version 5 or version 6 signature.
BOOL IsArgusFile(const CString& strPath);
// A new surface, or null. The version comes from the file's own signature.
CKXMatrix16* LoadArgusFile(const CString& strPath);
