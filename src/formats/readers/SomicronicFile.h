// Surfaces of raw samples with a companion catalogue of the same name (".MES" + ".CAT"), and
// profiles in two generations: a text form opened by "V2" and a form whose text part ends at a
// "surfascan profile v3+" line before a binary block.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsSomicronicMesFile(const CString& strPath);
CKXMatrix16* LoadSomicronicMesFile(const CString& strPath);
BOOL IsSomicronicProV3File(const CString& strPath);
CKXMatrix16* LoadSomicronicProV3File(const CString& strPath);
BOOL IsSomicronicProV2File(const CString& strPath);
CKXMatrix16* LoadSomicronicProV2File(const CString& strPath);
