// The start-up script of the folder above the program's: "Script/Startup.bas".
#pragma once

#include "CString.h"
#include "WinTypes.h"

// The script's path for a program folder (either separator; the parent of the folder).
CString GetStartupScriptPath(const CString& strProgramFolder);
// Whether the script may run: it and its folder are owned by the user or by root and nobody else
// can write them (no group or world write, no symbolic link). Otherwise FALSE with the reason.
BOOL IsStartupScriptTrusted(const CString& strPath, CString* pReason);
// Runs the script when it exists and is trusted; logs a WARNING otherwise. TRUE when it would run.
BOOL RunStartupScript(const CString& strProgramFolder);
