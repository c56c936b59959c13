// Small formats known by their extension: PHI and KON grey-level images, M96 text profiles, and the
// Omicron TF files that are recognised but not loaded.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;
class CProxyBarGraph;

BOOL IsPhiFile(const CString& strPath);
BOOL IsKonFile(const CString& strPath);
BOOL IsM96File(const CString& strPath);
BOOL IsOmicronTfFile(const CString& strPath);
CKXMatrix16* LoadPhiFile(const CString& strPath);
CKXMatrix16* LoadKonFile(const CString& strPath, const CProxyBarGraph& progress);
CKXMatrix16* LoadM96File(const CString& strPath);
