// TechLab result files (.res): a 256-byte header with the grid size, the steps and the Z unit text,
// then 16-bit heights.
#pragma once

#include <string>

#include "CString.h"
#include "WinTypes.h"

class CKXMatrix16;

BOOL IsTechLabResFile(const CString& strPath);
CKXMatrix16* LoadTechLabResFile(const CString& strPath);
// The Z unit named by the header's free text.
CString TechLabZUnitFromText(const std::string& strText);
