// Phase-Shift interferometer surfaces (.map): a short fixed header, then numbered blocks, the last of
// which holds the samples.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsPhaseShiftMapFile(const CString& strPath);
CKXMatrix16* LoadPhaseShiftMapFile(const CString& strPath);
