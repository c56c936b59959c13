// Basic scripts run through an outside script engine created by class id; the program does not
// interpret Basic itself. No engine ships with the program: the creation then fails as for an engine
// that is not registered, and the script is reported as not run.
#pragma once

#include "Com.h"
#include "ScriptEngine.h"

// Runs the script file; TRUE when the engine ran it, FALSE after an error, which was reported.
BOOL RunBasicScript(const CString& strPath);
